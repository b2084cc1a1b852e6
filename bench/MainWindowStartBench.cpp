// links: QuillmereTasksApp QuillmereAppTestSupport
// The window's start on a store of 10,000 to-dos, offscreen: from constructing the main window to the
// store open (AppData's worker done, back on the UI thread) and to the placeholder page's first frame.
// Baseline in the same run: LocalStore::Open of the same file.
#include "QuietHosts.h"
#include "StoreBenchSupport.h"
#include "WidgetBenchSupport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/AppHosts.h"
#include "Quillmere.Tasks.App/Host/MainWindow.h"
#include "Quillmere.Tasks.App/Host/PartsWiring.h"
#include "Quillmere.Tasks.App/Host/ShellServices.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/Operation.h"
#include "tests/support/PlaceholderShellPage.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Bench::QuietHosts;
using Quillmere::Bench::Seconds;

namespace {

constexpr int Todos = 10'000;

struct Fixture {
    // Must stay above Path: members are initialised in the order of their declaration, and Path is
    // made from this folder.
    QTemporaryDir Folder;
    QString Path = Folder.filePath(QStringLiteral("tasks.db"));

    Fixture()
    {
        // One device's operations with increasing stamps, appended as local batches.
        auto store = LocalStore::Open(Path);
        QList<Operation> batch;
        qint64 counter = 0;
        const auto put = [&](const QString& id, const QString& field, const QString& json) {
            // Both numbers have a fixed width, so the stamps sort as text in the order they were
            // made. Counter 2,500 gives "001700000000002-000500-benchdevice0": the first part
            // grows by one every 1,000 operations, the second counts within it.
            const QString hlc = QStringLiteral("%1-%2-benchdevice0")
                                    .arg(1'700'000'000'000 + counter / 1000, 15, 10, QChar(u'0'))
                                    .arg(counter % 1000, 6, 10, QChar(u'0'));
            ++counter;
            // The counter grows with each call, so no two stamps are equal and the operation ids
            // made from them are unique.
            batch.append(Operation{hlc + u':' + field, QStringLiteral("benchdevice0"), hlc, QStringLiteral("todo"), id,
                                   field, json});
            // Writing in batches limits how many operations are held in memory.
            if (batch.size() >= 5'000) {
                store->AppendLocalBatch(batch);
                batch.clear();
            }
        };
        for (int i = 0; i < Todos; ++i) {
            const QString id = QStringLiteral("t%1").arg(i, 5, 10, QChar(u'0'));
            put(id, QStringLiteral("title"), QStringLiteral("\"Water the plants on the balcony %1\"").arg(i));
            // Every ninth to-do is completed, 1,112 of 10,000. The values are JSON texts, hence
            // the inner quotes.
            put(id, QStringLiteral("status"), i % 9 == 0 ? QStringLiteral("\"completed\"") : QStringLiteral("\"open\""));
        }
        // Writes what is left below a full batch. With 10,000 to-dos the 20,000 operations fill
        // exactly four batches, so this one is empty; another count would leave a rest here.
        store->AppendLocalBatch(batch);
        store->Dispose();
        // The window is given no path, so the environment has to name the store and the settings
        // before the first window is made.
        qputenv("QUILLMERE_DATA_PATH", Path.toUtf8());
        qputenv("QUILLMERE_SETTINGS_PATH", Folder.filePath(QStringLiteral("settings.json")).toUtf8());
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_LocalStoreOpen(benchmark::State& state)
{
    const QString path = Shared().Path;
    for (auto _ : state) {
        // Opening and disposing are both inside the loop, so the baseline is the cost of the pair.
        auto store = LocalStore::Open(path);
        benchmark::DoNotOptimize(store.get());
        store->Dispose();
    }
}
BENCHMARK(BM_LocalStoreOpen)->Unit(benchmark::kMillisecond);

void BM_WindowToFirstFrame(benchmark::State& state)
{
    // Called for its effect: it fills the store and sets the paths before the hosts and services
    // are made.
    Shared();
    QuietHosts hosts;
    ShellServices services(hosts);
    double toStore = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        // Set by StartupFinished. The time to the open store is right only because that signal is
        // expected before ShellStarted, which ends the wait below.
        std::chrono::steady_clock::time_point opened{};
        bool framed = false;
        {
            // The inner block destroys the window before AppData::Close() runs. The end time is
            // taken inside the block, so tearing down is not counted.
            MainWindow window(hosts, services,
                              [] { return std::make_unique<Quillmere::Testing::PlaceholderShellPage>(); });
            QObject::connect(&window, &MainWindow::StartupFinished,
                             [&] { opened = std::chrono::steady_clock::now(); });
            QObject::connect(&window, &MainWindow::ShellStarted, [&] { framed = true; });
            window.show();
            // Both signals set locals of this iteration, and only ShellStarted ends the loop.
            // Pumping events here lets the store's worker report back to this thread.
            while (!framed)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(Seconds(end - began));
            toStore += Seconds(opened - began);
        }
        // Closes the data after each pass, so the next window has to open the store again instead
        // of finding it open.
        AppData::Close();
    }
    // The sum in seconds becomes milliseconds, and kAvgIterations divides it by the iterations:
    // 0.6 s over 3 passes is reported as 200.
    state.counters["to_store_open_ms"] = benchmark::Counter(toStore * 1000.0, benchmark::Counter::kAvgIterations);
}
// Manual time makes the benchmark use the value given to SetIterationTime, which leaves out
// closing the window and the data.
BENCHMARK(BM_WindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The host hands the parts the settings file and its other hooks, as the program does at start.
    return Quillmere::Bench::RunWithApplication(argc, argv, [] { PartsWiring::Install(); });
}
