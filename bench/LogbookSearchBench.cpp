// links: QuillmereTasksApp
// The Logbook's first page and a search for a common word on a store of 10,000 to-dos (2,000 of
// them logged over the last 200 days; 10 areas, 50 projects; every fifth title holds "report"),
// milliseconds per build of the list definitions beside the store queries they start from
// (Logbook and SearchTodos alone), measured in the same run.
#include "StoreBenchSupport.h"

#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

#include <QCoreApplication>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::App::Views::LogbookList;
using Quillmere::Tasks::App::Views::SearchList;

namespace {

constexpr int TodoCount = 10'000;
constexpr int LoggedCount = 2'000;
// Used for the titles as well as for both searches, so changing it here keeps the searches
// matching.
const QString Word = QStringLiteral("report");

struct Fixture : StoreBuilder {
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
            // Five projects fall to each area: project 23 goes to area3.
            Put(u"project"_qs, id, u"project_placement"_qs,
                FieldJson::Of(ProjectPlacement{QStringLiteral("area%1").arg(p % 10), Rank(p)}));
        }
        const Instant noon = Instant::FromDateAndTime(BenchToday, 12, 0, 0);
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
            // Every fifth title holds the word, 2,000 in all, such as "Write the report 10". Of
            // these, 400 are also among the logged to-dos.
            const QString title = i % 5 == 0 ? QStringLiteral("Write the %1 %2").arg(Word).arg(i)
                                             : QStringLiteral("Task %1").arg(i);
            Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(title));
            TodoPlacement placement;
            placement.Rank = Rank(i);
            // A third of the to-dos get a project, the rest only a rank: 51 goes to project1, 52
            // to none.
            if (i % 3 == 0)
                placement.ProjectId = QStringLiteral("project%1").arg(i % 50);
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
            if (i < LoggedCount) {
                Put(u"todo"_qs, id, u"status"_qs, FieldJson::Of(QStringLiteral("completed")));
                // Completion times step back two hours per to-do, twelve to a day. The last one,
                // 1,999, lies 3,998 hours before noon of BenchToday, about 166 days.
                const Instant at = noon.AddTicks(-Instant::TicksPerHour * 2 * i);
                Put(u"todo"_qs, id, u"completed_at"_qs, FieldJson::Of(at.ToUtcText()));
            }
        }
        // Comes after the last Put, so the benchmarks read a store that holds the whole data set.
        Flush();
    }
};

// Built on the first call. The benchmarks call it while preparing the arguments of RunRead, so
// filling the store stays out of the measured reads.
Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// Called inside the measured lambdas, so the lookup of the culture is part of each build's time.
const Quillmere::Foundation::Culture* Culture()
{
    return Quillmere::Foundation::Culture::Find(QStringLiteral("en-US"));
}

void Baseline_LogbookQuery(benchmark::State& state)
{
    Quillmere::Bench::RunRead(state, *Data().store, [](LocalStore& store) { return store.Logbook(101, 0); });
}

void LogbookFirstPage(benchmark::State& state)
{
    // The list is made once and only Build is repeated. The lambda ignores the store it is handed,
    // because the list was given the same store here.
    LogbookList list(Data().store, Data().time);
    Quillmere::Bench::RunRead(state, *Data().store, [&](LocalStore&) { return list.Build(BenchToday, Culture()); });
}

void Baseline_SearchQuery(benchmark::State& state)
{
    // The row limit is taken from SearchList, so the baseline follows if that constant changes.
    Quillmere::Bench::RunRead(state, *Data().store,
                              [](LocalStore& store) { return store.SearchTodos(Word, {}, SearchList::MaxRows); });
}

void SearchBuild(benchmark::State& state)
{
    SearchList list(Data().store, Word);
    Quillmere::Bench::RunRead(state, *Data().store, [&](LocalStore&) { return list.Build(BenchToday, Culture()); });
}

} // namespace

BENCHMARK(Baseline_LogbookQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(LogbookFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_SearchQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchBuild)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The texts of the list headers come from the embedded string tables.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
