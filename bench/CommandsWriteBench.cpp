// links: QuillmereTasksSyncClient
// The cost of one click through the real path: the undo log's entry point (or the Quick Entry job),
// the planner, the StoreWriter job and its commit, until the writer raises Settled. Two stores of
// 10,000 to-dos are built and measured in the same run, one write of each store in turn:
//   small: 40 repeat series, a project of 50 to-dos;
//   large: 1,000 repeat series, a project of 2,000 to-dos.
// The small store is the baseline: the figures of interest are large / small per write (set title,
// complete, reopen, cancel, complete a repeating to-do, move into the project, create in the project).
// A third store, the large one without the index of the instances that carry a rule
// (todos_instance_rules), shows what that index is worth (data files from before it).
// Each write is undone outside the timed span (reopen, move back, delete), so every sample sees the
// same store. Figures: median and 90th percentile in milliseconds per write and store; then the reads
// behind the clicks alone (no commit): the narrow reads the commands make beside the wide ones they
// replace.
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/LocalFieldChanges.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntry.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusChange.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "StoreBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::StoreBuilder;
using Clock = std::chrono::steady_clock;

namespace {

// Counts each to-do a store holds, series templates and instances included, because Build tops up
// with plain inbox to-dos until it gets there. The small store has 83 series to-dos and 50 project
// steps, so 9,867 fillers; the large one has 2,067 and 2,000, so 5,933. Round picks its targets
// among the fillers, so enough of them must remain.
constexpr int Todos = 10'000;
// Also passed as the round number of the warm-up, one past the counted rounds 0 to 39, so the
// warm-up edits a plain to-do (t00121) that no counted round touches.
constexpr int Rounds = 40;

// Stored as the raw JSON value of repeat_rule, on the templates only. The start is a Monday, and
// the instance dates in Build, 2024-04-29 and 2024-05-06, fall exactly four and five weeks after
// it, so they fit the rule.
const QString WeeklyMonday =
    QStringLiteral("{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"days\":[\"mon\"]}");

// Field values are handed to the store as JSON text, so strings must go through here to be quoted,
// while numbers, true, null and whole objects are written as they stand.
QString S(const QString& text)
{
    return FieldJson::Of(text);
}
// An empty project leaves the to-do outside any project.
QString Placement(const std::optional<QString>& project, const QString& rank)
{
    return FieldJson::Of(TodoPlacement{project, std::nullopt, std::nullopt, rank});
}

// One store of the run, its writer, undo log and the ids the writes use.
struct Subject {
    const char* name;
    int series;
    int projectSize;
    bool ruleIndex = true;
    StoreBuilder builder;
    std::shared_ptr<DeviceClock> clock;
    std::unique_ptr<StoreWriter> writer;
    // Built on a reference to the writer, so it has to go first; Stop resets it before disposing
    // the writer.
    std::unique_ptr<History::UndoLog> undo;
    std::mutex mutex;
    std::condition_variable settled;
    // Guarded by mutex, since the Settled handler raises it while the benchmark thread waits in
    // Timed. It only grows, which lets a waiter compare it with an earlier reading.
    long settledCount = 0;
    // Milliseconds by write or read name. The keys must match the entries of Writes exactly,
    // because the report looks them up by those strings.
    std::map<std::string, std::vector<double>> samples;

    Subject(const char* n, int s, int p, bool index = true) : name(n), series(s), projectSize(p), ruleIndex(index) {}

    // The next order key of the store, after every key handed out so far.
    QString NextRank()
    {
        // The empty upper bound means no limit above, so each key sorts after the last one. The
        // first call starts from an empty lastRank, which likewise means no limit below.
        lastRank = Quillmere::Tasks::Sync::Core::Rank::Between(lastRank, QString(), u'1');
        return lastRank;
    }
    QString lastRank;

    // Call once, before any Round or Reads. The rows are put and flushed first, then the index is
    // dropped if asked, and only then are the clock, writer and undo log created, so the timed
    // path starts on a finished store.
    void Build()
    {
        int made = 0;
        // Writes one to-do field by field and counts it once, whatever its number of fields. The
        // project's own fields go straight to the builder and so stay out of the count that the
        // filler loop checks.
        auto put = [&](const QString& id, const QList<std::pair<QString, QString>>& fields) {
            for (const auto& [field, value] : fields)
                builder.Put(QStringLiteral("todo"), id, field, value);
            ++made;
        };
        builder.Put(QStringLiteral("project"), QStringLiteral("proj"), QStringLiteral("title"),
                    S(QStringLiteral("Move here")));
        builder.Put(QStringLiteral("project"), QStringLiteral("proj"), QStringLiteral("status"),
                    S(QStringLiteral("open")));
        builder.Put(QStringLiteral("project"), QStringLiteral("proj"), QStringLiteral("project_placement"),
                    QStringLiteral("{\"area_id\":null,\"rank\":\"a0\"}"));
        // Every series: its template with the rule and an open instance; one in fifteen also has a
        // completed first instance before the open one.
        for (int k = 0; k < series; ++k) {
            const QString sid = QStringLiteral("s%1").arg(k, 4, 10, QChar(u'0'));
            put(sid + QStringLiteral("#0"), {{QStringLiteral("title"), S(QStringLiteral("Water plants"))},
                                             {QStringLiteral("repeat_rule"), WeeklyMonday},
                                             {QStringLiteral("series_id"), S(sid)},
                                             {QStringLiteral("occurrence"), QStringLiteral("0")},
                                             {QStringLiteral("when_date"), S(QStringLiteral("someday"))},
                                             {QStringLiteral("placement"), Placement({}, NextRank())}});
            // With k = 15, s0015 is the completed first instance and s0015#2 the open one; with k
            // = 16, s0016 itself is the open one. Round repeats this test to find the open
            // instance, so the two must change together.
            const bool older = k % 15 == 0;
            if (older)
                put(sid, {{QStringLiteral("title"), S(QStringLiteral("Water plants"))},
                          {QStringLiteral("series_id"), S(sid)},
                          {QStringLiteral("occurrence"), QStringLiteral("1")},
                          {QStringLiteral("when_date"), S(QStringLiteral("2024-04-29"))},
                          {QStringLiteral("status"), S(QStringLiteral("completed"))},
                          {QStringLiteral("completed_at"), S(QStringLiteral("2024-04-29T08:00:00Z"))}});
            put(older ? sid + QStringLiteral("#2") : sid,
                {{QStringLiteral("title"), S(QStringLiteral("Water plants"))},
                 {QStringLiteral("series_id"), S(sid)},
                 {QStringLiteral("occurrence"), older ? QStringLiteral("2") : QStringLiteral("1")},
                 {QStringLiteral("when_date"), S(QStringLiteral("2024-05-06"))},
                 {QStringLiteral("placement"), Placement({}, NextRank())},
                 {QStringLiteral("status"), S(QStringLiteral("open"))}});
        }
        // Every fourth step is completed, starting with the first: 13 of 50 in the small store,
        // 500 of 2,000 in the large one.
        for (int i = 0; i < projectSize; ++i)
            put(QStringLiteral("p%1").arg(i, 5, 10, QChar(u'0')),
                {{QStringLiteral("title"), S(QStringLiteral("Project step %1").arg(i))},
                 {QStringLiteral("placement"), Placement(QStringLiteral("proj"), NextRank())},
                 {QStringLiteral("status"), S(i % 4 == 0 ? QStringLiteral("completed") : QStringLiteral("open"))}});
        // Runs on the running total rather than a fixed count, so all stores end at the same size
        // whatever their series and project. Every third filler has no date; for the others i % 28
        // + 1 keeps the day between 1 and 28, so i = 29 gives 2024-06-02.
        for (int i = 0; made < Todos; ++i)
            put(QStringLiteral("t%1").arg(i, 5, 10, QChar(u'0')),
                {{QStringLiteral("title"), S(QStringLiteral("Call the plumber %1").arg(i))},
                 {QStringLiteral("placement"), Placement({}, NextRank())},
                 {QStringLiteral("inbox"), QStringLiteral("true")},
                 {QStringLiteral("when_date"),
                  i % 3 ? S(QStringLiteral("2024-06-%1").arg(i % 28 + 1, 2, 10, QChar(u'0'))) : QStringLiteral("null")},
                 {QStringLiteral("status"), S(i % 5 == 0 ? QStringLiteral("completed") : QStringLiteral("open"))}});
        builder.Flush();
        // The statement returns no rows; the int type and the lambda are there only because Query
        // wants a row reader.
        if (!ruleIndex)
            Store().Query<int>(QStringLiteral("DROP INDEX todos_instance_rules"),
                               [](const Quillmere::Foundation::SqliteStatement&) { return 0; });

        clock = std::make_shared<DeviceClock>(builder.store->DeviceId(), builder.time);
        writer = std::make_unique<StoreWriter>(builder.store);
        // The handler captures this, so a Subject must stay where it was built for as long as the
        // writer can raise Settled. It takes the mutex before counting, so the change cannot slip
        // between Timed's check and its sleep.
        writer->Settled().Subscribe([this] {
            std::lock_guard lock(mutex);
            ++settledCount;
            settled.notify_all();
        });
        // The closure holds its own share of the clock, the same one that Move takes rank digits
        // from and that the Quick Entry job uses.
        undo = std::make_unique<History::UndoLog>(
            *writer, builder.store, [c = clock] { return c; }, [] { return true; });
    }

    LocalStore& Store() { return *builder.store; }

    // Runs start (which posts one job) and waits until the writer has settled after it.
    double Timed(const std::function<void()>& start)
    {
        long before;
        {
            std::lock_guard lock(mutex);
            // Read before start runs: if the job settles before the wait begins, the count is
            // already higher and the wait returns at once. The writer must be idle here, or an
            // earlier job's Settled would end the wait too soon. A start that leads to no Settled
            // would block forever.
            before = settledCount;
        }
        // The clock starts before start is called, so reads and planning done on the calling
        // thread count as part of the click, as well as the job and its commit.
        const auto begin = Clock::now();
        start();
        std::unique_lock lock(mutex);
        settled.wait(lock, [&] { return settledCount > before; });
        return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    }
    // Waits just as Timed does and drops the figure; the wait is what leaves the writer idle for
    // the next sample.
    void Untimed(const std::function<void()>& start) { Timed(start); }

    TodoState State(const QString& id)
    {
        // The id must exist in the store, as the result is dereferenced unchecked. The row is read
        // afresh on each call, so a status change is planned from what the previous write left.
        const TodoRow row = *Store().TodoById(id);
        TodoState state;
        state.Id = row.Id;
        state.WhenDate = row.WhenDate;
        state.SeriesId = row.SeriesId;
        state.RepeatRule = row.RepeatRule;
        state.Status = row.Status;
        state.CompletedAt = row.CompletedAt;
        state.Inbox = row.Inbox;
        return state;
    }

    // Both flags false completes the to-do, reopen alone reopens it, and cancel alone cancels it.
    // The lookup in State runs inside the timed span when the caller is timed.
    void Status(const QString& id, bool reopen, bool cancel)
    {
        const QList<TodoStatusChange> changes{TodoStatusChange{State(id), reopen, cancel, {}}};
        undo->ChangeTodoStatuses(&changes, Quillmere::Foundation::OffsetInstant{builder.time->UtcNow(), 0}, BenchToday,
                                 builder.time);
    }

    void Move(const QString& id, const MoveTarget& target)
    {
        const TodoRow row = *Store().TodoById(id);
        const std::optional<QString> last = MoveCommands::LastRank(&Store(), &target);
        // Puts the to-do after the last one of the target. A target without any rank gives an
        // empty lower bound, so the first key is made without limits. Moving back to the inbox
        // therefore also assigns a new rank at its end; Round is not affected, as it picks to-dos
        // by id.
        const QString rank =
            Quillmere::Tasks::Sync::Core::Rank::Between(last.value_or(QString()), QString(), clock->RankDigit());
        const FieldChange change = MoveCommands::Operations(&target, &row, rank, BenchToday);
        undo->WriteAction({id}, LocalFieldChanges::Of(QStringLiteral("todo"), change),
                          LocalActionTag{LocalActionKind::User, std::nullopt});
    }

    // One pass of seven timed writes, each waiting for the writer before the next starts. The
    // order matters: reopen needs the completion before it, and the untimed steps clear the way
    // for the write that follows them.
    void Round(int r)
    {
        // The index is always one more than a multiple of three, so the chosen filler has a date:
        // r = 2 gives t00007, dated 2024-06-08. The wrap at 500 keeps the index at or below 1498.
        const QString plain = QStringLiteral("t%1").arg(1 + 3 * (r % 500), 5, 10, QChar(u'0'));
        samples["set title"].push_back(Timed([&] {
            undo->WriteAction({plain},
                              {LocalField{QStringLiteral("todo"), plain, QStringLiteral("title"),
                                          S(QStringLiteral("Edited %1").arg(r))}},
                              LocalActionTag{LocalActionKind::User, std::nullopt});
        }));
        samples["complete"].push_back(Timed([&] { Status(plain, false, false); }));
        samples["reopen"].push_back(Timed([&] { Status(plain, true, false); }));
        samples["cancel"].push_back(Timed([&] { Status(plain, false, true); }));
        Untimed([&] { Status(plain, true, false); });

        // Steps through the series by seven. As 7 and 40 share no factor, the 40 rounds visit each
        // series of the small store once; in the large store they reach up to series 273 without
        // repeating.
        const int k = (r * 7) % series;
        const QString sid = QStringLiteral("s%1").arg(k, 4, 10, QChar(u'0'));
        const QString instance = k % 15 == 0 ? sid + QStringLiteral("#2") : sid;
        samples["complete repeating"].push_back(Timed([&] { Status(instance, false, false); }));
        Untimed([&] { Status(instance, true, false); });

        const MoveTarget project{MoveKind::Project, QStringLiteral("proj"), QStringLiteral("Move here"), std::nullopt};
        const MoveTarget inbox{MoveKind::Inbox, std::nullopt, QStringLiteral("Inbox"), std::nullopt};
        samples["move into project"].push_back(Timed([&] { Move(plain, project); }));
        Untimed([&] { Move(plain, inbox); });

        QString created;
        samples["create in project"].push_back(Timed([&] {
            // The job fills created through a reference to a local of Round. That works because
            // Timed returns only after the writer has settled, so the variable outlives the job
            // and holds the id before the delete below copies it.
            writer->Post([this, &created, r](LocalStore& store) {
                QuickEntryDraft draft;
                draft.Title = QStringLiteral("Quick %1").arg(r);
                draft.Place = QuickEntryPlace::Project;
                draft.PlaceId = QStringLiteral("proj");
                created = QuickEntry(&store, clock.get()).Save(draft, BenchToday);
            });
        }));
        Untimed([&] {
            writer->Post([this, created](LocalStore& store) {
                // Removes the new to-do by writing its deleted field as a normal local action, so
                // the project does not gain an entry from round to round.
                LocalActions::WriteLocalAction(
                    &store, clock.get(),
                    {LocalField{QStringLiteral("todo"), created, QStringLiteral("deleted"), QStringLiteral("true")}},
                    LocalActionTag{LocalActionKind::User, std::nullopt});
            });
        });
    }

    // The reads behind the clicks alone, on the caller's thread with the writer idle (no commit):
    // the narrow reads the commands make, beside the wide reads they replace.
    void Reads()
    {
        // Takes 200 samples per read, against 40 per write, and stores them in the same map so
        // that the report treats both alike. DoNotOptimize in the callers keeps the compiler from
        // discarding results nobody uses.
        const auto time = [&](const char* what, const std::function<void()>& read) {
            for (int i = 0; i < 200; ++i) {
                const auto begin = Clock::now();
                read();
                samples[what].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            }
        };
        time("read: series with instance rules", [&] { benchmark::DoNotOptimize(Store().SeriesInstancesWithRules()); });
        time("read: every series instance", [&] { benchmark::DoNotOptimize(Store().SeriesInstances()); });
        time("read: last rank of project",
             [&] { benchmark::DoNotOptimize(Store().LastProjectTodoRank(QStringLiteral("proj"), std::nullopt)); });
        time("read: project contents",
             [&] { benchmark::DoNotOptimize(Store().ProjectContents(QStringLiteral("proj"))); });
    }

    // Call before the Subject is destroyed. The mutex and condition variable are declared after
    // the writer and so are destroyed before it, yet the Settled handler uses them. Pending jobs
    // are finished first, then the undo log goes, then the writer it refers to.
    void Stop()
    {
        writer->Flush().waitForFinished();
        undo.reset();
        writer->Dispose();
    }
};

struct Figure {
    double median = 0;
    double p90 = 0;
};
// Takes a copy, so sorting leaves the samples in their order. The list must not be empty. For 40
// samples the median is the 21st smallest, the upper of the two middle ones, and p90 the 37th;
// nothing is interpolated.
Figure Of(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)]};
}

// Sets the rows of the report and their order. A name without samples would hand Of an empty list,
// so add an entry here only together with the code that records it.
const char* const Writes[] = {"set title",
                              "complete",
                              "reopen",
                              "cancel",
                              "complete repeating",
                              "move into project",
                              "create in project",
                              "read: series with instance rules",
                              "read: every series instance",
                              "read: last rank of project",
                              "read: project contents"};
struct Figures {
    Figure small, large, unindexed;
};
// Filled by the benchmark and read by main once the run is over, which is why it lives outside
// both.
std::map<std::string, Figures> figures;

void FlushWriter(Subject& subject)
{
    subject.writer->Flush().waitForFinished();
}

// Building the three stores happens before the state loop and stays out of its time. The time the
// library reports still covers warm-up, undo steps and reads together, so the counters and the
// table from main are the figures to use.
void BM_Commands_SmallAndLargeStore(benchmark::State& state)
{
    Subject small("small", 40, 50);
    Subject large("large", 1'000, 2'000);
    Subject unindexed("large, no rule index", 1'000, 2'000, false);
    small.Build();
    large.Build();
    unindexed.Build();
    for (auto _ : state) {
        // warm-up: one round each, not counted
        for (Subject* subject : {&small, &large, &unindexed}) {
            subject->Round(Rounds);
            subject->samples.clear();
        }
        // The stores take turns round by round instead of running one after the other, so a slow
        // spell of the machine falls on all three and distorts the ratios less.
        for (int r = 0; r < Rounds; ++r)
            for (Subject* subject : {&small, &large, &unindexed})
                subject->Round(r);
        for (Subject* subject : {&small, &large, &unindexed}) {
            // The reads are timed on this thread, so the last job must be finished first or it
            // would compete with them.
            FlushWriter(*subject);
            subject->Reads();
        }
    }
    for (const char* write : Writes) {
        figures[write] = {Of(small.samples[write]), Of(large.samples[write]), Of(unindexed.samples[write])};
        state.counters[std::string(write) + " x"] = figures[write].large.median / figures[write].small.median;
    }
    small.Stop();
    large.Stop();
    unindexed.Stop();
}
// A single iteration, since the loop body repeats the writes itself; a second pass would clear the
// samples of the first during its warm-up.
BENCHMARK(BM_Commands_SmallAndLargeStore)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Empty when the command line filtered the benchmark out, for example to list the names; there
    // is then no table to print.
    if (figures.empty())
        return 0;
    std::printf("\nOne write, entry point to Settled, stores of %d to-dos (%d rounds; ms median / p90)\n"
                "%-34s %22s %24s %8s %24s %8s\n",
                Todos, Rounds, "write", "40 series, project 50", "1,000 series, project 2,000", "x",
                "the same, no rule index", "x");
    for (const char* write : Writes) {
        const auto& [small, large, unindexed] = figures[write];
        // Both x columns divide by the small store's median, also the one for the store without
        // the index. Medians of 2, 3 and 6 ms print 1.50 and 3.00; the gain from the index is the
        // second ratio over the first, here 2.
        std::printf("%-34s %10.3f / %8.3f %12.3f / %8.3f %8.2f %12.3f / %8.3f %8.2f\n", write, small.median, small.p90,
                    large.median, large.p90, large.median / small.median, unindexed.median, unindexed.p90,
                    unindexed.median / small.median);
    }
    return 0;
}
