// links: QuillmereTasksSyncClient
// Rebuilding the projection from a journal of 100,000 operations (LocalStore::RebuildProjection),
// folded (the default) and operation by operation (the reference path), against the raw SQLite
// baseline of reading the same journal payloads and inserting one row per operation into one plain
// table in one transaction, measured in the same run; the ratio also from the median iteration of each.
#include "StoreBenchSupport.h"

#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <cstdio>
#include <vector>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ImmediateTransaction;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::OperationCodec;

namespace {

// The journal is filled in whole pages, so this must stay a multiple of PageSize: 100,000 / 500
// gives 200 pages. Another size would add a last full page past it, while the summary would still
// print this number.
constexpr int JournalSize = 100'000;
constexpr int PageSize = 500;

// Each benchmark writes its own fields and main reads them after the run. A field left at 0 means
// that its benchmark did not run, for example because a filter left it out.
struct Figures {
    double storeOpsPerSecond = 0;
    double perOperationOpsPerSecond = 0;
    double plainOpsPerSecond = 0;
    // From the median iteration of each.
    double storeMedianOpsPerSecond = 0;
    double plainMedianOpsPerSecond = 0;
} figures;

// Created on first use and kept until the program exits, when QTemporaryDir removes the directory
// and the journal in it.
QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

// One journal of 100,000 operations, made once and shared by both measurements.
QString JournalFile()
{
    // The initialiser runs once, for whichever benchmark asks first. Callers ask before their
    // timed loop, so filling the journal is in no measurement.
    static const QString path = [] {
        const QString file = Folder().filePath(QStringLiteral("tasks.db"));
        auto store = LocalStore::Open(file);
        // The second argument counts pages from 1: first = 0 gives 1, and the last page, first =
        // 99,500, gives 200.
        for (int first = 0; first < JournalSize; first += PageSize)
            store->ApplyRemotePage(
                Quillmere::Bench::PulledPage(first, PageSize, QStringLiteral("\"- first\\n- second\"")),
                first / PageSize + 1);
        return file;
    }();
    return path;
}

// Shared body of both store benchmarks: bulk picks the folded or the reference path, and the
// results go out through the references. medianOpsPerSecond may be null when the caller has no use
// for a median.
void Rebuild(benchmark::State& state, bool bulk, double& opsPerSecond, double* medianOpsPerSecond)
{
    auto store = LocalStore::Open(JournalFile());
    store->SetBulkApply(bulk);
    std::chrono::steady_clock::duration spent{};
    std::vector<double> times;
    // Each iteration is also timed by hand, because the median needs the single durations and not
    // just their sum.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        store->RebuildProjection();
        const auto took = std::chrono::steady_clock::now() - start;
        spent += took;
        times.push_back(Quillmere::Bench::Seconds(took));
    }
    state.SetItemsProcessed(state.iterations() * store->JournalLength());
    // The mean rate, all operations over all the time: 5 rebuilds of 100,000 operations in 2 s
    // together give 250,000 operations/s. One slow iteration lowers it.
    opsPerSecond =
        double(state.iterations()) * double(store->JournalLength()) / std::chrono::duration<double>(spent).count();
    if (medianOpsPerSecond)
        *medianOpsPerSecond = double(store->JournalLength()) / Quillmere::Bench::Median(times);
}

void BM_RebuildProjection(benchmark::State& state)
{
    Rebuild(state, true, figures.storeOpsPerSecond, &figures.storeMedianOpsPerSecond);
}
// The count is fixed, so the library does not choose one from the elapsed time, and the median
// rests on five rebuilds.
BENCHMARK(BM_RebuildProjection)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RebuildProjection_PerOperation(benchmark::State& state)
{
    Rebuild(state, false, figures.perOperationOpsPerSecond, nullptr);
}
BENCHMARK(BM_RebuildProjection_PerOperation)->Iterations(3)->Unit(benchmark::kMillisecond);

// Works on the store's own file through a plain connection, so it reads the very payloads that the
// rebuild reads. Its table "plain" is added to that file and stays there after the last iteration.
void BM_Baseline_ReadJournalIntoPlainTable(benchmark::State& state)
{
    SqliteConnection db(JournalFile());
    std::chrono::steady_clock::duration spent{};
    std::vector<double> times;
    qint64 rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Covers the drop, the create, the reads and the inserts, so an iteration pays for one
        // commit and not for one per row.
        ImmediateTransaction transaction(db);
        // Each iteration starts from an empty table. Without the drop, the second CREATE would
        // fail on the existing table.
        db.ExecuteScript(QStringLiteral("DROP TABLE IF EXISTS plain; CREATE TABLE plain (op_id TEXT PRIMARY KEY, "
                                        "entity_id TEXT NOT NULL, field TEXT NOT NULL, hlc TEXT NOT NULL, value TEXT "
                                        "NOT NULL)"));
        auto read = db.Prepare(QStringLiteral("SELECT payload FROM journal ORDER BY seq"));
        // Prepared after the script because SQLite resolves table names when it compiles a
        // statement, and the table has to exist by then.
        auto insert = db.Prepare(
            QStringLiteral("INSERT INTO plain (op_id, entity_id, field, hlc, value) VALUES ($o, $e, $f, $h, $v)"));
        // Counts one iteration only. The rate below multiplies it by the number of iterations, so
        // a running total would count rows twice.
        rows = 0;
        while (read.Step()) {
            const Operation op = OperationCodec::Decode(read.Blob(0));
            insert.Bind(u"$o", op.OpId).Bind(u"$e", op.EntityId).Bind(u"$f", op.Field).Bind(u"$h", op.Hlc);
            insert.Bind(u"$v", op.Value);
            insert.Execute();
            // SQLite takes new bindings only on a statement that has been reset.
            insert.Reset();
            ++rows;
        }
        // Committed before the clock is read, so that the cost of the commit is part of the
        // figure.
        transaction.Commit();
        const auto took = std::chrono::steady_clock::now() - start;
        spent += took;
        times.push_back(Quillmere::Bench::Seconds(took));
    }
    state.SetItemsProcessed(state.iterations() * rows);
    figures.plainOpsPerSecond = double(state.iterations()) * double(rows) / std::chrono::duration<double>(spent).count();
    figures.plainMedianOpsPerSecond = double(rows) / Quillmere::Bench::Median(times);
}
BENCHMARK(BM_Baseline_ReadJournalIntoPlainTable)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

// Written out in place of the library's own main so that the ratios can be printed once all
// benchmarks are done.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both sides of the ratio are needed, and the check also keeps the division from a zero
    // baseline. If only the per-operation benchmark was left out, its rate prints as 0.
    if (figures.storeOpsPerSecond > 0 && figures.plainOpsPerSecond > 0)
        std::printf("\nRebuildProjection of a %d-operation journal: %.0f operations/s\n"
                    "The same, operation by operation:            %.0f operations/s\n"
                    "Baseline, decode the journal into one plain table: %.0f operations/s\n"
                    "Store / baseline: %.2f (operation by operation: %.2f; target: 200,000 operations/s and 0.8)\n",
                    JournalSize, figures.storeOpsPerSecond, figures.perOperationOpsPerSecond,
                    figures.plainOpsPerSecond, figures.storeOpsPerSecond / figures.plainOpsPerSecond,
                    figures.perOperationOpsPerSecond / figures.plainOpsPerSecond);
    if (figures.storeMedianOpsPerSecond > 0 && figures.plainMedianOpsPerSecond > 0)
        std::printf("Median iterations: store %.0f, baseline %.0f operations/s, store / baseline %.2f\n",
                    figures.storeMedianOpsPerSecond, figures.plainMedianOpsPerSecond,
                    figures.storeMedianOpsPerSecond / figures.plainMedianOpsPerSecond);
    return 0;
}
