// links: QuillmereTasksSyncClient
// A re-stamp after the server refused this device's stamps (LocalStore::RestampAhead, a job of the
// StoreWriter as the sync client runs it) on a store of 520,000 journal operations, for 1, 5 and 25
// pending edits stamped an hour ahead of the server. Baselines in the same run, on the same store
// and through the same writer: one local edit of a to-do's title (AppendLocal), and the rebuild of
// the whole projection (RebuildProjection), which a re-stamp used to run. Each figure is the median
// time from queueing a job to its completion; a re-stamp should take under 100 ms.
#include "StoreBenchSupport.h"

#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include <cstdio>
#include <map>
#include <vector>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::Median;
using Quillmere::Bench::Seconds;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

constexpr int JournalSize = 520'000;
constexpr int PageSize = 1'000;
// The pulled operations are stamped one millisecond apart from here (StoreBenchSupport).
constexpr std::int64_t PulledFrom = 1'718'000'000'000;
constexpr std::int64_t ServerNow = PulledFrom + JournalSize + 60'000;
constexpr std::int64_t DeviceAhead = 3'600'000;

std::map<QString, double> medians; // milliseconds, by figure

struct Bench {
    QTemporaryDir folder;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<StoreWriter> writer;
    std::shared_ptr<DeviceClock> clock; // this device's, an hour ahead of the server
    std::int64_t serverMs = ServerNow;
    int edits = 0;

    Bench()
    {
        const QString file = folder.filePath(QStringLiteral("tasks.db"));
        store = LocalStore::Open(file);
        for (int first = 0; first < JournalSize; first += PageSize)
            store->ApplyRemotePage(Quillmere::Bench::PulledPage(first, PageSize, QStringLiteral("\"notes\"")),
                                   first / PageSize + 1);
        writer = std::make_unique<StoreWriter>(store);
    }

    // A clock of this device an hour ahead of the server (a re-stamp realigns the one before).
    void ClockAhead()
    {
        clock = std::make_shared<DeviceClock>(
            store->DeviceId(),
            std::make_shared<FakeTimeProvider>(Instant::FromUnixMilliseconds(ServerNow + DeviceAhead)));
    }
    ~Bench() { writer->Dispose(); }

    template <typename T> T Run(std::function<T(LocalStore&)> work) { return writer->Run<T>(std::move(work)).result(); }

    // count edits of this device on pulled to-dos, pending, stamped by its clock (ahead).
    QStringList EditAhead(int count)
    {
        QList<Operation> edits;
        for (int i = 0; i < count; ++i, ++this->edits)
            edits.append(clock->Stamp(
                QStringLiteral("todo"), QStringLiteral("t%1").arg(this->edits * 37 % 20'000, 5, 10, QChar(u'0')),
                this->edits % 2 ? QStringLiteral("title") : QStringLiteral("status"),
                this->edits % 2 ? QStringLiteral("\"Edited here\"") : QStringLiteral("\"completed\"")));
        Run<int>([edits](LocalStore& s) { return s.AppendLocalBatch(edits); });
        QStringList ids;
        for (const Operation& op : edits)
            ids.append(op.OpId);
        return ids;
    }

    // Takes every pending operation as acknowledged (the next benchmark starts with none pending).
    void AcknowledgeAll()
    {
        Run<int>([](LocalStore& s) {
            QStringList ids;
            for (const Operation& op : s.PendingOperations(100'000))
                ids.append(op.OpId);
            s.Acknowledge(ids);
            return 0;
        });
    }
};

Bench& Shared()
{
    static Bench bench;
    return bench;
}

void Record(benchmark::State& state, const QString& figure, const std::vector<double>& times)
{
    medians[figure] = Median(times) * 1000;
    state.counters["median_ms"] = medians[figure];
    state.counters["journal"] = double(Shared().store->JournalLength());
}

// The server refuses the pending edits (named, as its refusal names them) with its time; each
// re-stamp moves them to just above what the server holds, one second later each time.
void BM_RestampAhead(benchmark::State& state)
{
    Bench& bench = Shared();
    const int pending = int(state.range(0));
    bench.ClockAhead();
    QStringList ids = bench.EditAhead(pending);
    std::vector<double> times;
    for (auto _ : state) {
        bench.serverMs += 1'000;
        const auto start = std::chrono::steady_clock::now();
        const auto pairs = bench.Run<QList<std::pair<Operation, Operation>>>(
            [&bench, ids](LocalStore& s) { return s.RestampAhead(*bench.clock, bench.serverMs, 0, ids); });
        times.push_back(Seconds(std::chrono::steady_clock::now() - start));
        ids.clear();
        for (const auto& [old, restamped] : pairs)
            ids.append(restamped.OpId);
        if (pairs.size() != pending)
            state.SkipWithError("not every pending edit was re-stamped");
    }
    Record(state, QStringLiteral("restamp of %1 pending").arg(pending), times);
    bench.AcknowledgeAll();
}
BENCHMARK(BM_RestampAhead)->Arg(1)->Arg(5)->Arg(25)->Iterations(30)->Unit(benchmark::kMillisecond);

// Baseline: one local edit of a to-do's title.
void BM_Baseline_LocalEdit(benchmark::State& state)
{
    Bench& bench = Shared();
    DeviceClock clock(bench.store->DeviceId());
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        const Operation edit =
            clock.Stamp(QStringLiteral("todo"), QStringLiteral("t%1").arg(i++ * 101 % 20'000, 5, 10, QChar(u'0')),
                        QStringLiteral("title"), QStringLiteral("\"Edited again\""));
        const auto start = std::chrono::steady_clock::now();
        bench.Run<bool>([edit](LocalStore& s) { return s.AppendLocal(edit); });
        times.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    Record(state, QStringLiteral("local edit"), times);
    bench.AcknowledgeAll();
}
BENCHMARK(BM_Baseline_LocalEdit)->Iterations(30)->Unit(benchmark::kMillisecond);

// Baseline: the whole projection rebuilt from the journal.
void BM_Baseline_RebuildProjection(benchmark::State& state)
{
    Bench& bench = Shared();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.Run<int>([](LocalStore& s) {
            s.RebuildProjection();
            return 0;
        });
        times.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    Record(state, QStringLiteral("projection rebuild"), times);
}
BENCHMARK(BM_Baseline_RebuildProjection)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!medians.empty()) {
        std::printf("\nMedian time through the writer, on a store of %d journal operations:\n", JournalSize);
        for (const auto& [figure, ms] : medians)
            std::printf("  %-28s %10.2f ms\n", qPrintable(figure), ms);
        std::printf("Target: a re-stamp of a few pending edits under 100 ms.\n");
    }
    return 0;
}
