// links: QuillmereTasksSyncClient
// The dated lists on a store of 10,000 to-dos: 9,200 ordinary ones (10 areas, 50 projects; a third
// dated over the coming 200 days, every seventh with a deadline) and 200 repeating series, each a
// template with three instances (the newest dated ahead, the older two completed). A quarter of the
// series repeat after completion, a quarter are paused, a quarter have ended and a quarter run on a
// plain weekly schedule. Milliseconds per build of Upcoming and of the Deadlines view, beside the
// plain store queries they start from (Upcoming and DeadlineTodos alone), measured in the same run,
// and each build's ratio to its query (aim: within 2x).
#include "StoreBenchSupport.h"

#include <chrono>
#include <cstdio>

#include "Quillmere.Tasks.Sync.Client/Commands/StandardListView.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::Sync::Client::Commands::StandardListView;

namespace {

// Compares the cost of building two list views with the cost of the bare store queries beneath
// them. The fixture fills one store, and the four benchmarks share that same filled and already
// read instance. Each benchmark hands its read to a common timing helper, which leaves the mean
// time in a shared set of figures, and main turns those into ratios once the library has finished.
// Both halves of a pair must therefore run in one process, or no ratio is printed for it.
constexpr int TodoCount = 10'000;
constexpr int SeriesCount = 200;
constexpr int InstancesPerSeries = 3;
const auto Today = BenchToday;

// Picked by s % 4, so the order matters: entry 1 is also the one the fixture pauses, and entry 2
// ends after 3, the same number as InstancesPerSeries. The texts are stored as they stand, so they
// must already be valid JSON.
const QString Rules[] = {
    QStringLiteral("{\"mode\":\"after_completion\",\"unit\":\"day\",\"every\":3,\"start\":\"2024-01-01\"}"),
    QStringLiteral("{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-01-01\"}"),
    QStringLiteral("{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-01-01\",\"ends\":{\"after\":3}}"),
    QStringLiteral("{\"mode\":\"schedule\",\"unit\":\"month\",\"every\":1,\"start\":\"2024-01-15\",\"month_day\":15}"),
};

struct Fixture : StoreBuilder {
    // Writes only the two fields that ordinary to-dos, templates and instances have in common;
    // callers add dates, deadlines and series fields under the same id.
    void Todo(const QString& id, int i, const TodoPlacement& placement)
    {
        Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Task %1").arg(i)));
        Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
    }

    Fixture()
    {
        for (int a = 0; a < 10; ++a) {
            const QString id = QStringLiteral("area%1").arg(a);
            Put(u"area"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Area %1").arg(a)));
            Put(u"area"_qs, id, u"rank"_qs, FieldJson::Of(Rank(a)));
        }
        for (int p = 0; p < 50; ++p) {
            const QString id = QStringLiteral("project%1").arg(p);
            Put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1").arg(p)));
            Put(u"project"_qs, id, u"project_placement"_qs,
                FieldJson::Of(ProjectPlacement{QStringLiteral("area%1").arg(p % 10), Rank(p)}));
        }
        // A series takes its template plus three instances, so 10,000 - 200 * 4 leaves 9,200
        // ordinary to-dos. Raising either series constant shrinks this share and keeps the total
        // unchanged.
        const int plain = TodoCount - SeriesCount * (InstancesPerSeries + 1);
        for (int i = 0; i < plain; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
            TodoPlacement placement;
            placement.Rank = Rank(i);
            // Half of the to-dos, those with i % 4 of 2 or 3, get neither project nor area.
            // Because i is a multiple of 4 in the first branch, only even-numbered projects
            // receive to-dos (i = 52 goes to project2); likewise the second branch reaches only
            // odd-numbered areas.
            if (i % 4 == 0)
                placement.ProjectId = QStringLiteral("project%1").arg(i % 50);
            else if (i % 4 == 1)
                placement.AreaId = QStringLiteral("area%1").arg(i % 10);
            Todo(id, i, placement);
            // Dates run from 1 to 200 days ahead, so none falls on Today or earlier. Deadlines run
            // from 30 days ago to 59 days ahead: i = 7 gives 7 - 30, which is 23 days overdue.
            if (i % 3 == 0)
                Put(u"todo"_qs, id, u"when_date"_qs, FieldJson::Of(Today.AddDays(1 + i % 200).ToIso()));
            if (i % 7 == 0)
                Put(u"todo"_qs, id, u"deadline"_qs, FieldJson::Of(Today.AddDays(i % 90 - 30).ToIso()));
        }
        for (int s = 0; s < SeriesCount; ++s) {
            const QString series = QStringLiteral("series%1").arg(s, 3, 10, QChar(u'0'));
            const QString templ = series + u"#0"_qs;
            Todo(templ, s, TodoPlacement{std::nullopt, std::nullopt, QStringLiteral("area%1").arg(s % 10), Rank(s)});
            Put(u"todo"_qs, templ, u"series_id"_qs, FieldJson::Of(series));
            // Values passed without FieldJson::Of must already be JSON text: a bare number here, a
            // bare true for the paused flag, and a status further down that carries its own
            // quotes.
            Put(u"todo"_qs, templ, u"occurrence"_qs, u"0"_qs);
            Put(u"todo"_qs, templ, u"repeat_rule"_qs, Rules[s % 4]);
            if (s % 4 == 1)
                Put(u"todo"_qs, templ, u"repeat_paused"_qs, u"true"_qs);
            for (int n = 1; n <= InstancesPerSeries; ++n) {
                // The first instance has the bare series id, the same text as its series_id field.
                // Series 7 thus yields series007, series007#2 and series007#3, beside the template
                // series007#0.
                const QString id = n == 1 ? series : series + QStringLiteral("#%1").arg(n);
                Todo(id, s, TodoPlacement{std::nullopt, std::nullopt, QStringLiteral("area%1").arg(s % 10), Rank(s)});
                Put(u"todo"_qs, id, u"series_id"_qs, FieldJson::Of(series));
                Put(u"todo"_qs, id, u"occurrence"_qs, QString::number(n));
                // Instances lie a week apart and the newest is 1 to 30 days ahead. For s = 0 the
                // three dates are 13 days ago, 6 days ago and tomorrow.
                Put(u"todo"_qs, id, u"when_date"_qs,
                    FieldJson::Of(Today.AddDays(7 * (n - InstancesPerSeries) + 1 + s % 30).ToIso()));
                // Even s means rule entries 0 and 2, so paused series never have deadlines. Each
                // deadline falls two days after the instance's own date.
                if (s % 2 == 0)
                    Put(u"todo"_qs, id, u"deadline"_qs,
                        FieldJson::Of(Today.AddDays(7 * (n - InstancesPerSeries) + 3 + s % 30).ToIso()));
                if (n < InstancesPerSeries) {
                    Put(u"todo"_qs, id, u"status"_qs, u"\"completed\""_qs);
                    Put(u"todo"_qs, id, u"completed_at"_qs,
                        FieldJson::Of(Instant::FromDateAndTime(Today.AddDays(-n), 9, 0, 0).ToUtcText()));
                }
            }
        }
        Flush();
    }
};

// Both statics are initialised once, in this order, on the first call: the warm-up reads need the
// finished fixture. Later calls return the same store, so a benchmark that changed it would affect
// the ones after it.
Fixture& Store()
{
    static Fixture fixture;
    static const bool warm = [] {
        // One read of each list first, so that no measurement pays for the first touch of the file.
        StandardListView::Build(fixture.store.get(), u"upcoming"_qs, Today);
        StandardListView::BuildTemporary(fixture.store.get(), u"deadlines"_qs, Today, QString());
        return true;
    }();
    (void)warm;
    return fixture;
}

// Milliseconds per read of the last run of each benchmark.
struct Figures {
    double upcomingQuery = 0, upcomingBuild = 0, deadlinesQuery = 0, deadlinesBuild = 0;
} figures;

// Store() is called before the clock starts, which keeps filling and warming the store out of the
// figure. The library may call a benchmark several times with growing iteration counts, and each
// call overwrites the last result. 500 ms over 200 iterations gives 2.5; with no iterations the
// old value stays.
template <typename Read>
void Run(benchmark::State& state, double& milliseconds, Read read)
{
    LocalStore& store = *Store().store;
    const auto start = std::chrono::steady_clock::now();
    Quillmere::Bench::RunRead(state, store, read);
    const auto spent = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0)
        milliseconds = std::chrono::duration<double, std::milli>(spent).count() / double(state.iterations());
}

void Baseline_UpcomingQuery(benchmark::State& state)
{
    Run(state, figures.upcomingQuery, [](LocalStore& s) { return s.Upcoming(Today); });
}
void Baseline_DeadlineTodosQuery(benchmark::State& state)
{
    Run(state, figures.deadlinesQuery, [](LocalStore& s) { return s.DeadlineTodos(); });
}
void UpcomingBuild(benchmark::State& state)
{
    Run(state, figures.upcomingBuild,
        [](LocalStore& s) { return StandardListView::Build(&s, u"upcoming"_qs, Today).Entries; });
}
void DeadlinesBuild(benchmark::State& state)
{
    Run(state, figures.deadlinesBuild, [](LocalStore& s) {
        return StandardListView::BuildTemporary(&s, u"deadlines"_qs, Today, QString()).Entries;
    });
}

BENCHMARK(Baseline_UpcomingQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(UpcomingBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_DeadlineTodosQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(DeadlinesBuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The library takes its own flags out of argv first. If a filter leaves out one benchmark of a
    // pair, its figure stays 0, and the checks below then skip the line and avoid dividing by
    // zero.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures.upcomingQuery > 0 && figures.upcomingBuild > 0)
        std::printf("\nUpcoming: build %.2f ms, plain query %.2f ms, build / query %.2f (aim: 2 or less)\n",
                    figures.upcomingBuild, figures.upcomingQuery, figures.upcomingBuild / figures.upcomingQuery);
    if (figures.deadlinesQuery > 0 && figures.deadlinesBuild > 0)
        std::printf("Deadlines: build %.2f ms, plain query %.2f ms, build / query %.2f (aim: 2 or less)\n",
                    figures.deadlinesBuild, figures.deadlinesQuery, figures.deadlinesBuild / figures.deadlinesQuery);
    return 0;
}
