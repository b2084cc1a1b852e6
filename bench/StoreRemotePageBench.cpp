// links: QuillmereTasksSyncClient
// Applying pulled pages: LocalStore::ApplyRemotePage with pages of 500 operations into a store that
// already holds 100,000, folded (LocalStore::SetBulkPages, off by default) and operation by operation
// (the default and the reference path), against the raw SQLite baseline of inserting the same rows
// into one plain table (same file settings: WAL) in one transaction per page, measured in the same run;
// the ratios also from the median page of each.
#include "StoreBenchSupport.h"

#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <cstdio>
#include <vector>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::Seconds;
using Quillmere::Foundation::ImmediateTransaction;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::OperationCodec;

namespace {

// The store is filled with 100,000 / 500 = 200 pages, then 40 more are measured, 20,000 operations
// in all. Existing must stay a multiple of PageSize, or the last filling page would overlap the
// first measured one.
constexpr int PageSize = 500;
constexpr int Existing = 100'000;
constexpr int MeasuredPages = 40;

// A pulled mix over 20,000 to-dos: titles, notes, status, dates, placements and tags.
QList<Operation> Page(int first)
{
    return Quillmere::Bench::PulledPage(first, PageSize, QStringLiteral("\"- first\\n- second\\nPrice: 12 \\u20AC\""));
}

// Filled by the three benchmarks and read by main; 0 stands for a benchmark that did not run.
struct Figures {
    double storeOpsPerSecond = 0;
    double perOperationOpsPerSecond = 0;
    double plainOpsPerSecond = 0;
    // From the median page of each.
    double storeMedianOpsPerSecond = 0;
    double perOperationMedianOpsPerSecond = 0;
    double plainMedianOpsPerSecond = 0;
} figures;

// Runs one mode from an empty store: fill it, build the measured pages, then time one page per
// iteration. The two modes share no file, so neither sees rows written by the other.
void ApplyPages(benchmark::State& state, bool bulk, double& opsPerSecond, double& medianOpsPerSecond)
{
    // Declared before the store, so it is destroyed after it and the directory is removed only
    // once this function's store handle is gone.
    QTemporaryDir folder;
    auto store = LocalStore::Open(folder.filePath(QStringLiteral("tasks.db")));
    // Both switches are set before the filling, so the existing operations go in by the same mode
    // as the measured pages.
    store->SetBulkApply(bulk);
    store->SetBulkPages(bulk);
    for (int first = 0; first < Existing; first += PageSize)
        store->ApplyRemotePage(Page(first), first / PageSize + 1);
    // Built ahead of the loop so that making the operations is not timed. The pages start at
    // 100,000, 100,500 and so on up to 119,500, right after those already applied.
    QList<QList<Operation>> pages;
    for (int p = 0; p < MeasuredPages; ++p)
        pages.append(Page(Existing + p * PageSize));
    int next = 0;
    std::chrono::steady_clock::duration spent{};
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The filling used 1 to 200 as the second argument; the measured pages go on from 1000, so
        // no value comes twice and the order still rises. DoNotOptimize keeps the result in use.
        benchmark::DoNotOptimize(store->ApplyRemotePage(pages[next % MeasuredPages], 1000 + next));
        const auto took = std::chrono::steady_clock::now() - start;
        spent += took;
        times.push_back(Seconds(took));
        ++next;
    }
    state.SetItemsProcessed(state.iterations() * PageSize);
    // 40 pages of 500 are 20,000 operations; in 0.1 s together that is 200,000 operations/s.
    opsPerSecond = double(state.iterations()) * PageSize / Seconds(spent);
    // The rate of the median page: a median of 4 ms gives 500 / 0.004 = 125,000 operations/s.
    medianOpsPerSecond = PageSize / Quillmere::Bench::Median(times);
    state.counters["journal_rows"] = double(store->JournalLength());
}

void BM_ApplyRemotePage(benchmark::State& state)
{
    ApplyPages(state, true, figures.storeOpsPerSecond, figures.storeMedianOpsPerSecond);
}
// As many iterations as pages, so each page is applied exactly once. With more, the modulo would
// hand out pages that the store already holds.
BENCHMARK(BM_ApplyRemotePage)->Iterations(MeasuredPages)->Unit(benchmark::kMillisecond);

void BM_ApplyRemotePage_PerOperation(benchmark::State& state)
{
    ApplyPages(state, false, figures.perOperationOpsPerSecond, figures.perOperationMedianOpsPerSecond);
}
BENCHMARK(BM_ApplyRemotePage_PerOperation)->Iterations(MeasuredPages)->Unit(benchmark::kMillisecond);

// Follows the same plan as ApplyPages, with the same filling and the same measured pages, so that
// both write into a table of comparable size.
void BM_Baseline_PlainTableInsert(benchmark::State& state)
{
    QTemporaryDir folder;
    SqliteConnection db(folder.filePath(QStringLiteral("plain.db")));
    db.ExecuteScript(QStringLiteral("CREATE TABLE plain (op_id TEXT PRIMARY KEY, entity_id TEXT NOT NULL, field TEXT NOT "
                                    "NULL, hlc TEXT NOT NULL, value TEXT NOT NULL, payload BLOB NOT NULL)"));
    // Used for the filling and for the measured pages. The statement is prepared anew for each
    // page, so its compilation is part of a page's time, and one transaction spans the page.
    auto insertPage = [&](const QList<Operation>& page) {
        ImmediateTransaction transaction(db);
        auto insert = db.Prepare(QStringLiteral(
            "INSERT INTO plain (op_id, entity_id, field, hlc, value, payload) VALUES ($o, $e, $f, $h, $v, $p)"));
        for (const Operation& op : page) {
            insert.Bind(u"$o", op.OpId).Bind(u"$e", op.EntityId).Bind(u"$f", op.Field).Bind(u"$h", op.Hlc);
            // The payload is encoded inside the timed part, so the baseline pays for the encoding
            // as well as for the insert.
            insert.Bind(u"$v", op.Value).Bind(u"$p", OperationCodec::Encode(op));
            insert.Execute();
            insert.Reset();
        }
        transaction.Commit();
    };
    for (int first = 0; first < Existing; first += PageSize)
        insertPage(Page(first));
    QList<QList<Operation>> pages;
    for (int p = 0; p < MeasuredPages; ++p)
        pages.append(Page(Existing + p * PageSize));
    int next = 0;
    std::chrono::steady_clock::duration spent{};
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each page may go in only once: op_id is the primary key, so a page handed out again
        // would violate it. The iteration count below equals the number of pages for this reason.
        insertPage(pages[next++ % MeasuredPages]);
        const auto took = std::chrono::steady_clock::now() - start;
        spent += took;
        times.push_back(Seconds(took));
    }
    state.SetItemsProcessed(state.iterations() * PageSize);
    figures.plainOpsPerSecond = double(state.iterations()) * PageSize / Seconds(spent);
    figures.plainMedianOpsPerSecond = PageSize / Quillmere::Bench::Median(times);
}
BENCHMARK(BM_Baseline_PlainTableInsert)->Iterations(MeasuredPages)->Unit(benchmark::kMillisecond);

} // namespace

// Runs the benchmarks first and then prints the ratios from the figures they left behind.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Without a folded figure and a baseline figure there is no ratio to print, and a zero
    // baseline would be a divisor.
    if (figures.storeOpsPerSecond > 0 && figures.plainOpsPerSecond > 0)
        std::printf("\nApplyRemotePage (pages of %d into %d operations), folded: %.0f operations/s\n"
                    "The same, operation by operation (the default):   %.0f operations/s\n"
                    "Baseline, plain table insert of the same rows:      %.0f operations/s\n"
                    "Folded / baseline: %.2f (operation by operation: %.2f; target: 100,000 operations/s and 0.5)\n",
                    PageSize, Existing, figures.storeOpsPerSecond, figures.perOperationOpsPerSecond,
                    figures.plainOpsPerSecond, figures.storeOpsPerSecond / figures.plainOpsPerSecond,
                    figures.perOperationOpsPerSecond / figures.plainOpsPerSecond);
    // Checked on its own fields, since this line divides by the median of the baseline and not by
    // its mean.
    if (figures.storeMedianOpsPerSecond > 0 && figures.plainMedianOpsPerSecond > 0)
        std::printf("Median pages: folded %.0f, operation by operation %.0f, baseline %.0f operations/s; "
                    "folded / baseline %.2f, operation by operation / baseline %.2f\n",
                    figures.storeMedianOpsPerSecond, figures.perOperationMedianOpsPerSecond,
                    figures.plainMedianOpsPerSecond, figures.storeMedianOpsPerSecond / figures.plainMedianOpsPerSecond,
                    figures.perOperationMedianOpsPerSecond / figures.plainMedianOpsPerSecond);
    return 0;
}
