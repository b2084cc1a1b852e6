// links: QuillmereTasksApp
// Row commands on a store of 10,000 open to-dos. Figures: completing one to-do through RowCommands
// (status change, undo entry, one local action) measured from the call to Written and to the row read
// back and applied to its row model, median and 99th percentile; trashing 200 selected rows in one
// batch, from the call to Written. Baseline in the same run: the raw three-field local action
// (LocalActions::WriteLocalAction posted to the writer), from Post to Written.
#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "StoreBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::App::RowCommands;
using Quillmere::Tasks::App::TodoItem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Todos = 10'000;
constexpr int Completions = 300;
// 20 batches of 200 take 4,000 of the 10,000 to-dos, so each batch finds rows that no earlier one
// has trashed.
constexpr int Batches = 20;
constexpr int BatchRows = 200;

QString TodoId(int i)
{
    return QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
}

struct Figures {
    double medianMs = 0;
    double p99Ms = 0;
};
// Filled by the benchmarks and read by main after the run; a median still at 0 means that the
// benchmark did not run.
Figures completeWritten, completeRefreshed, rawWritten, trashWritten;

// Sorts its own copy and picks by index, without interpolation: 300 values give places 150 and
// 297, and 20 values give 10 and 19, so for the batches the 99th percentile is simply the slowest
// one. The list must not be empty, or the index falls outside it.
Figures Percentiles(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return Figures{ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A store of open Inbox to-dos with its writer and undo log, and a wait for the next Written.
class Bench {
    StoreBuilder m_builder; // first: its folder outlives the store

public:
    Bench()
    {
        for (int i = 0; i < Todos; ++i) {
            const QString id = TodoId(i);
            m_builder.Put(QStringLiteral("todo"), id, QStringLiteral("title"),
                          FieldJson::Of(QStringLiteral("Errand ") + id));
            m_builder.Put(QStringLiteral("todo"), id, QStringLiteral("placement"),
                          FieldJson::Of(TodoPlacement{{}, {}, {}, StoreBuilder::Rank(i)}));
            m_builder.Put(QStringLiteral("todo"), id, QStringLiteral("inbox"), FieldJson::Of(true));
        }
        m_builder.Flush();
        store = m_builder.store;
        time = m_builder.time;
        store->SetLogbookPolicy(LogbookPolicy(QStringLiteral("Manually")));
        // Built in order of need: the undo log takes the writer by reference and the commands take
        // the undo log, so the destructor drops them the other way round.
        writer = std::make_shared<StoreWriter>(store);
        clock = std::make_shared<DeviceClock>(store->DeviceId(), m_builder.time);
        undo = std::make_shared<History::UndoLog>(
            *writer, store, [c = clock] { return c; }, [] { return true; });
        commands = std::make_unique<RowCommands>(undo, m_builder.time);
        // Subscribed once the store is filled. The count changes under the mutex, since the writer
        // may raise Written on another thread than the one waiting in WaitPast.
        writer->Written().Subscribe([this] {
            std::lock_guard lock(m_mutex);
            ++m_written;
            m_changed.notify_all();
        });
    }
    // The writer is disposed here, while the mutex and the condition still exist: its Written
    // handler uses them through this, and as members declared later they would be destroyed before
    // the writer pointer.
    ~Bench()
    {
        commands.reset();
        undo.reset();
        writer->Dispose();
    }

    long Written() const
    {
        std::lock_guard lock(m_mutex);
        return m_written;
    }
    // Compares counts instead of waiting for a signal, so a Written that comes between the action
    // and this call is not missed: with 5 read before, it returns at once if the count is already
    // 6. It has no time limit, so call it only after an action that leads to a write.
    void WaitPast(long before)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_written > before; });
    }

    // The id must be in the store, as Refresh dereferences the row it reads without a check.
    std::unique_ptr<TodoItem> Item(const QString& id)
    {
        auto item = std::make_unique<TodoItem>(id);
        Refresh(*item);
        return item;
    }
    // The row read back and applied, as a list refresh does for one row.
    void Refresh(TodoItem& item) { item.Update(*store->TodoById(item.Id()), BenchToday, m_culture); }

    std::shared_ptr<LocalStore> store;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time;
    std::shared_ptr<StoreWriter> writer;
    std::shared_ptr<DeviceClock> clock;
    std::shared_ptr<History::UndoLog> undo;
    std::unique_ptr<RowCommands> commands;

private:
    const Quillmere::Foundation::Culture* m_culture = Quillmere::Foundation::Culture::Find(QStringLiteral("en-US"));
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_written = 0;
};

void BM_RowCommands_Complete(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        std::vector<double> toWritten, toRefreshed;
        for (int i = 0; i < Completions; ++i) {
            // Steps of 31 spread the rows over the list; the largest product, 299 * 31 = 9,269,
            // stays below 10,000, so no to-do is completed twice. The model is read before the
            // clock starts.
            auto item = bench.Item(TodoId(i * 31 % Todos));
            const long before = bench.Written();
            const auto start = Clock::now();
            bench.commands->Complete(item.get(), false, OffsetInstant{bench.time->UtcNow(), 0});
            bench.WaitPast(before);
            toWritten.push_back(Since(start));
            // Measured from the same start, so the second figure contains the first plus the read
            // back and the update of the model.
            bench.Refresh(*item);
            toRefreshed.push_back(Since(start));
            benchmark::DoNotOptimize(item->Status());
        }
        completeWritten = Percentiles(toWritten);
        completeRefreshed = Percentiles(toRefreshed);
    }
    state.counters["median_ms"] = completeWritten.medianMs;
    state.counters["p99_ms"] = completeWritten.p99Ms;
}
// One iteration already holds 300 samples, and a second would meet to-dos that are completed by
// then.
BENCHMARK(BM_RowCommands_Complete)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Baseline_RawThreeFieldLocalAction(benchmark::State& state)
{
    // A store of its own, so the changes made by the other benchmarks do not weigh on this one.
    Bench bench;
    for (auto _ : state) {
        std::vector<double> toWritten;
        for (int i = 0; i < Completions; ++i) {
            const QString id = TodoId(i * 31 % Todos);
            const QList<LocalField> fields{
                {QStringLiteral("todo"), id, QStringLiteral("title"),
                 FieldJson::Of(QStringLiteral("Edited %1").arg(i))},
                {QStringLiteral("todo"), id, QStringLiteral("when_date"), FieldJson::Of(QStringLiteral("2024-07-01"))},
                {QStringLiteral("todo"), id, QStringLiteral("tags"),
                 FieldJson::Of(QStringList{QStringLiteral("tag")})}};
            const long before = bench.Written();
            const auto start = Clock::now();
            // The job may run after this statement has ended, so it holds its own copies of the
            // clock pointer and the fields.
            bench.writer->Post([clock = bench.clock, fields](LocalStore& store) {
                LocalActions::WriteLocalAction(&store, clock.get(), fields, LocalActionTag{});
            });
            bench.WaitPast(before);
            toWritten.push_back(Since(start));
        }
        rawWritten = Percentiles(toWritten);
    }
    state.counters["median_ms"] = rawWritten.medianMs;
    state.counters["p99_ms"] = rawWritten.p99Ms;
}
BENCHMARK(BM_Baseline_RawThreeFieldLocalAction)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RowCommands_Trash200InOneBatch(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        std::vector<double> toWritten;
        for (int b = 0; b < Batches; ++b) {
            std::vector<std::unique_ptr<TodoItem>> owned;
            QList<TodoItem*> selected;
            for (int i = 0; i < BatchRows; ++i) {
                // Batch 3, row 5 takes to-do 605. The owned models must outlive the batch, since
                // selected holds only bare pointers to them.
                owned.push_back(bench.Item(TodoId(b * BatchRows + i)));
                selected.append(owned.back().get());
            }
            const long before = bench.Written();
            const auto start = Clock::now();
            bench.commands->Batch(selected, [&](TodoItem* item) { bench.commands->Trash(item); });
            // Ends at the first Written after the count was read, so the figure stands for all 200
            // rows only as long as the batch makes a single write.
            bench.WaitPast(before);
            toWritten.push_back(Since(start));
        }
        trashWritten = Percentiles(toWritten);
    }
    state.counters["median_ms"] = trashWritten.medianMs;
    state.counters["p99_ms"] = trashWritten.p99Ms;
}
BENCHMARK(BM_RowCommands_Trash200InOneBatch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both medians are needed for the ratio; with a benchmark filtered out its median is 0 and the
    // lines are left out, which also avoids dividing by zero.
    if (completeWritten.medianMs > 0 && rawWritten.medianMs > 0)
        std::printf("\nComplete one to-do through RowCommands (%d to-dos): to Written median %.3f ms, p99 %.3f ms; "
                    "to the refreshed row median %.3f ms, p99 %.3f ms\n"
                    "Baseline, raw three-field local action through the writer: median %.3f ms, p99 %.3f ms\n"
                    "RowCommands / baseline (median to Written): %.2f\n",
                    Todos, completeWritten.medianMs, completeWritten.p99Ms, completeRefreshed.medianMs,
                    completeRefreshed.p99Ms, rawWritten.medianMs, rawWritten.p99Ms,
                    completeWritten.medianMs / rawWritten.medianMs);
    if (trashWritten.medianMs > 0)
        std::printf("Trash %d selected rows in one batch: to Written median %.3f ms, p99 %.3f ms\n", BatchRows,
                    trashWritten.medianMs, trashWritten.p99Ms);
    return 0;
}
