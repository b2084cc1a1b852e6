// links: QuillmereTasksSyncClient
// The store's read queries on a store of 10,000 to-dos (10 areas, 100 projects with 3 headings
// each, 20 tags, 2,000 completed over the last 30 days): each working list, the counts, a Logbook
// page and a text search, in microseconds per query, under the "Daily" logbook mode (the list
// texts carry the bound policy parameters) and, for Today, also under "Immediately". Baseline in
// the same run: a plain SELECT of the same 26 columns of every live to-do by primary key.
#include "StoreBenchSupport.h"

#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Foundation::Instant;

namespace {

// Times the store's list, count and search queries one by one on a single shared store, next to a
// plain read of all live to-dos. The fixture spreads projects, headings, dates, tags and
// completions over the to-dos by remainders of their index, so the content is the same on every
// run. Queries that return a list go through Run, which also reports the number of rows, and
// counts go through RunScalar. The store stands under the "Daily" logbook policy, and the one
// benchmark that changes it puts it back. The date passed to the queries is fixed too, so results
// don't depend on the day of the run.
constexpr int TodoCount = 10'000;
constexpr int Completed = 2'000;
const auto Today = BenchToday;

struct Fixture : StoreBuilder {
    Fixture()
    {
        for (int t = 0; t < 20; ++t) {
            const QString id = QStringLiteral("tag%1").arg(t);
            Put(u"tag"_qs, id, u"title"_qs, FieldJson::Of(id));
            // Two levels of tags: tag0 to tag4 have no parent and the other 15 hang below them, so
            // tag3 is the parent of tag8, tag13 and tag18.
            if (t >= 5)
                Put(u"tag"_qs, id, u"parent_id"_qs, FieldJson::Of(QStringLiteral("tag%1").arg(t % 5)));
        }
        for (int a = 0; a < 10; ++a) {
            const QString id = QStringLiteral("area%1").arg(a);
            Put(u"area"_qs, id, u"title"_qs, FieldJson::Of(id));
            Put(u"area"_qs, id, u"rank"_qs, FieldJson::Of(Rank(a)));
        }
        for (int p = 0; p < 100; ++p) {
            const QString id = QStringLiteral("project%1").arg(p);
            Put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project number %1").arg(p)));
            Put(u"project"_qs, id, u"project_placement"_qs,
                FieldJson::Of(ProjectPlacement{QStringLiteral("area%1").arg(p % 10), Rank(p)}));
            // Heading ranks start again at 0 in each project, so they order headings only within
            // their project.
            for (int h = 0; h < 3; ++h) {
                const QString heading = id + QStringLiteral("h%1").arg(h);
                Put(u"heading"_qs, heading, u"title"_qs, FieldJson::Of(heading));
                Put(u"heading"_qs, heading, u"heading_placement"_qs, FieldJson::Of(HeadingPlacement{id, Rank(h)}));
            }
        }
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
            Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Task %1 about item %2").arg(i).arg(i % 997)));
            if (i % 4 == 0)
                Put(u"todo"_qs, id, u"notes"_qs, FieldJson::Of(QStringLiteral("Some notes for %1\nsecond line").arg(i)));
            // Three cases follow from p: below 100 a project and heading, 100 to 109 an area only,
            // 110 to 119 neither but the inbox flag. To-do 107 goes straight into area7, to-do 115
            // into the inbox.
            const int p = i % 120; // a sixth without project
            TodoPlacement placement;
            placement.Rank = Rank(i);
            if (p < 100) {
                placement.ProjectId = QStringLiteral("project%1").arg(p);
                // 120 is a multiple of 3, so i % 3 is the same for all to-dos of one project:
                // to-dos 7, 127, 247 and so on are all under project7h1.
                placement.HeadingId = QStringLiteral("project%1h%2").arg(p).arg(i % 3);
            } else if (p < 110) {
                placement.AreaId = QStringLiteral("area%1").arg(p % 10);
            }
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
            if (p >= 110)
                Put(u"todo"_qs, id, u"inbox"_qs, u"true"_qs);
            // Each fifth of the to-dos gets its own kind: 1 has a date, 2 is "someday", 4 is
            // completed below, and 0 and 3 get no date. With kind 1, i % 20 is 1, 6, 11 or 16, so
            // the dates lie 9 or 4 days before today or 1 or 6 days after it.
            const int kind = i % 5;
            if (kind == 1)
                Put(u"todo"_qs, id, u"when_date"_qs, FieldJson::Of(Today.AddDays(i % 20 - 10).ToIso()));
            else if (kind == 2)
                Put(u"todo"_qs, id, u"when_date"_qs, u"\"someday\""_qs);
            // The offsets run from 15 days before today to 14 days after it, so there are overdue
            // deadlines as well as coming ones.
            if (i % 7 == 0)
                Put(u"todo"_qs, id, u"deadline"_qs, FieldJson::Of(Today.AddDays(i % 30 - 15).ToIso()));
            if (i % 3 == 0)
                Put(u"todo"_qs, id, u"tags"_qs, FieldJson::Of(QStringList{QStringLiteral("tag%1").arg(i % 20)}));
            if (i % 5 == 4 && i / 5 < Completed) {
                Put(u"todo"_qs, id, u"status"_qs, u"\"completed\""_qs);
                // To-do 64 is completed 4 days before today at 09:04. As i % 5 is 4 here, i % 30
                // is at least 4 and no completion falls on today.
                const Instant at = Instant::FromDateAndTime(Today.AddDays(-(i % 30)), 9, i % 60, 0);
                Put(u"todo"_qs, id, u"completed_at"_qs, FieldJson::Of(at.ToUtcText()));
            }
        }
        Flush();
        store->SetLogbookPolicy(LogbookPolicy(QStringLiteral("Daily")));
    }
};

Fixture& Store()
{
    static Fixture fixture;
    return fixture;
}

// Fetches the store before RunRead starts its loop, so filling it is never part of a measurement.
// The result of read must have a size().
template <typename Read>
void Run(benchmark::State& state, Read read)
{
    Quillmere::Bench::RunRead(state, *Store().store, read);
}

// For reads that return a single value: there is no size to report, so this loop sets no "rows"
// counter.
template <typename Read>
void RunScalar(benchmark::State& state, Read read)
{
    Fixture& f = Store();
    for (auto _ : state)
        benchmark::DoNotOptimize(read(*f.store));
}

void Baseline_AllLiveTodosByPrimaryKey(benchmark::State& state)
{
    // Filters only on trashed and deleted, so completed to-dos are read too. The text is static,
    // which lets the lambda below use it without a capture.
    static const QString sql = QStringLiteral("SELECT ") + TodoRow::Columns()
        + QStringLiteral(" FROM todos t WHERE t.id >= '' AND t.trashed = 0 AND t.deleted = 0 ORDER BY t.id");
    Run(state, [](LocalStore& s) { return s.Query<TodoRow>(sql, &TodoRow::Read); });
}
BENCHMARK(Baseline_AllLiveTodosByPrimaryKey)->Unit(benchmark::kMicrosecond);

void Inbox(benchmark::State& state) { Run(state, [](LocalStore& s) { return s.Inbox(Today); }); }
void TodayDaily(benchmark::State& state) { Run(state, [](LocalStore& s) { return s.Today(Today); }); }
// Switches the shared store to the default policy for this benchmark only. The policy must be set
// back at the end, because the benchmarks that follow read the same store. Both switches lie
// outside the timed loop.
void TodayImmediately(benchmark::State& state)
{
    Store().store->SetLogbookPolicy(LogbookPolicy());
    Run(state, [](LocalStore& s) { return s.Today(Today); });
    Store().store->SetLogbookPolicy(LogbookPolicy(QStringLiteral("Daily")));
}
void Anytime(benchmark::State& state) { Run(state, [](LocalStore& s) { return s.Anytime(Today); }); }
void Someday(benchmark::State& state) { Run(state, [](LocalStore& s) { return s.Someday(Today); }); }
void Upcoming(benchmark::State& state) { Run(state, [](LocalStore& s) { return s.Upcoming(Today); }); }
void DeadlineTodos(benchmark::State& state) { Run(state, [](LocalStore& s) { return s.DeadlineTodos(); }); }
void OpenTodos(benchmark::State& state) { Run(state, [](LocalStore& s) { return s.OpenTodos(); }); }
void LogbookPage(benchmark::State& state) { Run(state, [](LocalStore& s) { return s.Logbook(100, 0); }); }
// The fixture puts nothing in the trash, so this times the query with no trashed to-dos to find.
void Trash(benchmark::State& state) { Run(state, [](LocalStore& s) { return s.Trash(); }); }
void InboxCount(benchmark::State& state) { RunScalar(state, [](LocalStore& s) { return s.InboxCount(Today); }); }
void TodayCount(benchmark::State& state) { RunScalar(state, [](LocalStore& s) { return s.TodayCount(Today); }); }
void ProjectContents(benchmark::State& state)
{
    // The lambda returns the list by value, so it outlives the temporary contents object. The call
    // is timed as a whole, though only the to-dos are counted.
    Run(state, [](LocalStore& s) { return *s.ProjectContents(QStringLiteral("project7")).Todos; });
}
void TagFilter(benchmark::State& state)
{
    // The list to filter is read once, before the loop, so only the filtering is timed.
    const QList<TodoRow> rows = Store().store->Anytime(Today);
    Run(state, [&](LocalStore& s) { return s.FilterByTags(rows, {QStringLiteral("tag3")}); });
}
void SearchQuickFind(benchmark::State& state)
{
    Store().store->SearchTodos(QStringLiteral("warm"), {}, 1); // fills the scope cache
    // Titles end in i % 997, so the text occurs for the remainders 42 and 420 to 429, which makes
    // 110 titles.
    Run(state, [](LocalStore& s) { return s.SearchTodos(QStringLiteral("item 42"), {}, 3); });
}
void SearchList(benchmark::State& state)
{
    // Aims at the notes, which every fourth to-do has. The text occurs where the index begins with
    // 1, as in 12, 16, 100 or 1996: 277 notes.
    Run(state, [](LocalStore& s) { return s.SearchTodos(QStringLiteral("notes for 1"), {}, 1000); });
}

BENCHMARK(Inbox)->Unit(benchmark::kMicrosecond);
BENCHMARK(TodayDaily)->Unit(benchmark::kMicrosecond);
BENCHMARK(TodayImmediately)->Unit(benchmark::kMicrosecond);
BENCHMARK(Anytime)->Unit(benchmark::kMicrosecond);
BENCHMARK(Someday)->Unit(benchmark::kMicrosecond);
BENCHMARK(Upcoming)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeadlineTodos)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenTodos)->Unit(benchmark::kMicrosecond);
BENCHMARK(LogbookPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(Trash)->Unit(benchmark::kMicrosecond);
BENCHMARK(InboxCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(TodayCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProjectContents)->Unit(benchmark::kMicrosecond);
BENCHMARK(TagFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(SearchQuickFind)->Unit(benchmark::kMicrosecond);
BENCHMARK(SearchList)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
