// links: QuillmereTasksSyncClient
// Local edits through the StoreWriter on a store of 10,000 to-dos. Until local actions exist, a job
// stamps three fields of one to-do with the device clock and appends them with AppendLocalBatch (one
// transaction, as a local action will). Figures: jobs per second with a full queue, and the median
// and 99th-percentile latency from Post to Written for jobs posted one at a time. Baseline in the
// same run: the same three-row write as one raw SQLite transaction on the calling thread.
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ImmediateTransaction;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Tasks::Sync::Core::Operation;
using Clock = std::chrono::steady_clock;

namespace {

// The ids are padded to five digits, which hold 00000 to 09999. One run makes 300 + 1,000 = 1,300
// edits, fewer than there are to-dos.
constexpr int Todos = 10'000;
constexpr int LatencyJobs = 300;
constexpr int ThroughputJobs = 1'000;

QString TodoId(int i) { return QStringLiteral("todo%1").arg(i % Todos, 5, 10, QChar(u'0')); }

// One set of results for each side. main treats jobsPerSecond of 0 as a benchmark that did not
// run.
struct Summary {
    double jobsPerSecond = 0;
    double medianMs = 0;
    double p99Ms = 0;
};
Summary storeFigures, rawFigures;

// Takes its own copy to sort, so the caller's samples keep their order. It needs at least one
// sample. For 300 samples the median is index 150, the upper of the two middle values, and the
// 99th percentile is index 297, the third slowest.
void Percentiles(std::vector<double> ms, Summary& into)
{
    std::sort(ms.begin(), ms.end());
    into.medianMs = ms[ms.size() / 2];
    into.p99Ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// Three fields of one to-do, as an edit of title, When date and tags.
QList<Operation> Edit(DeviceClock& clock, int i)
{
    const QString id = TodoId(i * 7919);
    // A braced list is evaluated from left to right, so the stamps are taken in the order title,
    // date, tags. The day runs from 01 to 28 (i = 27 gives 28, i = 28 gives 01), which keeps the
    // date valid.
    return {clock.Stamp(QStringLiteral("todo"), id, QStringLiteral("title"), FieldJson::Of(QStringLiteral("Edited %1").arg(i))),
            clock.Stamp(QStringLiteral("todo"), id, QStringLiteral("when_date"),
                        FieldJson::Of(QStringLiteral("2024-07-%1").arg(i % 28 + 1, 2, 10, QChar(u'0')))),
            clock.Stamp(QStringLiteral("todo"), id, QStringLiteral("tags"),
                        FieldJson::Of(QStringList{QStringLiteral("tag%1").arg(i % 9)}))};
}

// Fills a store directly, then sends every edit through the writer in two phases: single jobs for
// the latency, then a burst for the throughput.
void BM_StoreWriter_LocalEdit(benchmark::State& state)
{
    QTemporaryDir folder;
    auto store = LocalStore::Open(folder.filePath(QStringLiteral("tasks.db")));
    // Shared, because each posted job keeps its own reference to the clock and runs later than the
    // statement that posted it.
    auto clock = std::make_shared<DeviceClock>(store->DeviceId());
    {
        // Four operations for each to-do, 40,000 in all, appended as one batch before the writer
        // exists, so the filling does not pass through the queue.
        QList<Operation> setup;
        for (int i = 0; i < Todos; ++i) {
            const QString id = TodoId(i);
            setup.append(clock->Stamp(QStringLiteral("todo"), id, QStringLiteral("title"), FieldJson::Of(id)));
            setup.append(clock->Stamp(QStringLiteral("todo"), id, QStringLiteral("placement"),
                                      FieldJson::Of(TodoPlacement{{}, {}, {}, QStringLiteral("a%1").arg(i)})));
            setup.append(clock->Stamp(QStringLiteral("todo"), id, QStringLiteral("status"), FieldJson::Of(QStringLiteral("open"))));
            setup.append(clock->Stamp(QStringLiteral("todo"), id, QStringLiteral("inbox"), FieldJson::Of(true)));
        }
        store->AppendLocalBatch(setup);
    }
    StoreWriter writer(store);
    std::mutex mutex;
    std::condition_variable written;
    long writtenCount = 0;
    // Subscribed before the first Post, so no completion is missed. The callback refers to the
    // mutex, the condition and the counter above, and the counter changes only under the mutex.
    writer.Written().Subscribe([&] {
        std::lock_guard lock(mutex);
        ++writtenCount;
        written.notify_all();
    });
    int next = 0;
    for (auto _ : state) {
        // latency: one job at a time, Post to Written
        std::vector<double> latencies;
        for (int j = 0; j < LatencyJobs; ++j) {
            long before;
            {
                std::lock_guard lock(mutex);
                // Read before the job is posted. Read afterwards, it could already include this
                // job's completion, and the wait below would then have nothing left to wait for.
                before = writtenCount;
            }
            const auto start = Clock::now();
            // The edit number is taken when the job is posted, so each job has its own. Stamping
            // happens inside the job and counts towards the latency.
            writer.Post([clock, i = next++](LocalStore& s) { s.AppendLocalBatch(Edit(*clock, i)); });
            std::unique_lock lock(mutex);
            // The condition is checked before sleeping and after every wake-up, so neither a
            // completion that came before the wait nor a spurious wake-up does harm.
            written.wait(lock, [&] { return writtenCount > before; });
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        Percentiles(latencies, storeFigures);
        // throughput: a full queue
        const auto start = Clock::now();
        for (int j = 0; j < ThroughputJobs; ++j)
            writer.Post([clock, i = next++](LocalStore& s) { s.AppendLocalBatch(Edit(*clock, i)); });
        // The clock may stop only when the queued jobs are done. Without this wait, the figure
        // would be the speed of Post alone.
        writer.Flush().waitForFinished();
        // 1,000 jobs in 0.5 s give 2,000 jobs/s.
        storeFigures.jobsPerSecond = ThroughputJobs / std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["jobs_per_s"] = storeFigures.jobsPerSecond;
    state.counters["median_ms"] = storeFigures.medianMs;
    state.counters["p99_ms"] = storeFigures.p99Ms;
    // Called while the objects that the callback refers to still exist. They are declared after
    // the writer, so they would be destroyed before it at the end of the function.
    writer.Dispose();
}
// One iteration holds both phases, so the time that the library reports is their sum; the counters
// carry the separate figures.
BENCHMARK(BM_StoreWriter_LocalEdit)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Baseline_RawThreeRowTransaction(benchmark::State& state)
{
    QTemporaryDir folder;
    SqliteConnection db(folder.filePath(QStringLiteral("plain.db")));
    // One row for each field of a to-do, keyed by both columns and stored in the key's own order,
    // with no separate rowid.
    db.ExecuteScript(QStringLiteral("CREATE TABLE plain (entity_id TEXT NOT NULL, field TEXT NOT NULL, value TEXT "
                                    "NOT NULL, PRIMARY KEY (entity_id, field)) WITHOUT ROWID"));
    // There is no store here to supply a device id, so a fixed one is used.
    DeviceClock clock(QStringLiteral("0a1b2c3d4e5f"));
    // Returns only after the commit, so the time of a call is the full latency of an edit.
    auto write = [&](const QList<Operation>& ops) {
        ImmediateTransaction transaction(db);
        // Replacing is needed because the title row already exists from the filling. The date and
        // tags rows are new, as no to-do is edited twice in one run.
        auto upsert = db.Prepare(
            QStringLiteral("INSERT OR REPLACE INTO plain (entity_id, field, value) VALUES ($e, $f, $v)"));
        for (const Operation& op : ops) {
            upsert.Bind(u"$e", op.EntityId).Bind(u"$f", op.Field).Bind(u"$v", op.Value);
            upsert.Execute();
            upsert.Reset();
        }
        transaction.Commit();
    };
    {
        // The same four fields for each to-do as in the store benchmark, 40,000 rows in one
        // transaction, with null as every value.
        QList<Operation> setup;
        for (int i = 0; i < Todos; ++i)
            for (const char16_t* field : {u"title", u"placement", u"status", u"inbox"})
                setup.append(clock.Stamp(QStringLiteral("todo"), TodoId(i), QString::fromUtf16(field), QStringLiteral("null")));
        write(setup);
    }
    int next = 0;
    for (auto _ : state) {
        std::vector<double> latencies;
        for (int j = 0; j < LatencyJobs; ++j) {
            const auto start = Clock::now();
            // The edit is made and stamped within the timed part, as it is in a posted job.
            write(Edit(clock, next++));
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        Percentiles(latencies, rawFigures);
        const auto start = Clock::now();
        // There is no queue to drain: each call has committed before the next one begins.
        for (int j = 0; j < ThroughputJobs; ++j)
            write(Edit(clock, next++));
        rawFigures.jobsPerSecond = ThroughputJobs / std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["jobs_per_s"] = rawFigures.jobsPerSecond;
    state.counters["median_ms"] = rawFigures.medianMs;
    state.counters["p99_ms"] = rawFigures.p99Ms;
}
BENCHMARK(BM_Baseline_RawThreeRowTransaction)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// Prints the comparison after the run, from the two summaries that the benchmarks filled.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both rates are needed, as the baseline's is a divisor. The two ratios read in opposite ways:
    // above 1 the store does more jobs per second, but for the latency above 1 means that it takes
    // longer.
    if (storeFigures.jobsPerSecond > 0 && rawFigures.jobsPerSecond > 0)
        std::printf("\nThree-field edits through StoreWriter (%d to-dos): %.0f jobs/s, latency to Written median "
                    "%.3f ms, p99 %.3f ms\n"
                    "Baseline, raw three-row transaction on the caller: %.0f jobs/s, median %.3f ms, p99 %.3f ms\n"
                    "Store / baseline: %.2f jobs/s, %.2f median latency\n",
                    Todos, storeFigures.jobsPerSecond, storeFigures.medianMs, storeFigures.p99Ms,
                    rawFigures.jobsPerSecond, rawFigures.medianMs, rawFigures.p99Ms,
                    storeFigures.jobsPerSecond / rawFigures.jobsPerSecond, storeFigures.medianMs / rawFigures.medianMs);
    return 0;
}
