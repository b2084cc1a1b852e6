// links: QuillmereTasksApp
// The application log's costs: what a logging thread pays per line, and how fast the pump empties the
// queue into the files. Baseline in the same run: one QFile loop appending the same lines.
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"
#include "Quillmere.Tasks.App/Logging/LogFiles.h"
#include "Quillmere.Tasks.App/Logging/LogLine.h"

#include "Quillmere.Foundation/Utf8.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

using namespace Quillmere::Tasks::App::Logging;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::LogLevel;
using Quillmere::Foundation::TimeProvider;

namespace {

constexpr int Batch = 10'000; // at most what the queue holds, so no line is dropped

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The line the log writes for the benchmark's event (468, three placeholders).
QString SampleLine(int i)
{
    return LogLine::Format(TimeProvider::System().UtcNow(), LogLevel::Information, QStringLiteral("Focus"),
                           QStringLiteral("Pane transition accepted-%1: open True, requested False").arg(i));
}

void BM_Baseline_QFileAppend(benchmark::State& state)
{
    QStringList lines;
    for (int i = 0; i < Batch; ++i)
        lines.append(SampleLine(i));
    QFile file(Folder().filePath(QStringLiteral("baseline.log")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (auto _ : state) {
        for (const QString& line : lines) {
            file.write(Quillmere::Foundation::ToUtf8(line));
            file.write("\r\n", 2);
        }
        file.flush();
        state.PauseTiming();
        file.resize(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_Baseline_QFileAppend)->Unit(benchmark::kMillisecond);

// Posting and the pump together: lines per second until the pump has written the last one.
void BM_AppLog_PumpDrain(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        const QString folder = Folder().filePath(QStringLiteral("pump-%1").arg(round++));
        auto provider =
            std::make_shared<FileLoggerProvider>(std::make_unique<LogFiles>(folder, LogFiles::DefaultSizeLimit));
        const Logger logger = FileLoggerProvider::CreateLogger(provider, QStringLiteral("Focus"));
        for (int i = 0; i < Batch; ++i)
            AppLog::PaneTransition(logger, QStringLiteral("accepted-%1").arg(i), true, false);
        provider->Dispose(); // waits for the pump to write everything
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_AppLog_PumpDrain)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four threads logging at once: the caller's time per line (the pump runs meanwhile).
std::mutex g_sharedMutex;
std::shared_ptr<FileLoggerProvider> g_shared;

void BM_AppLog_FourThreadsPost(benchmark::State& state)
{
    Logger logger;
    {
        std::lock_guard lock(g_sharedMutex);
        if (!g_shared)
            g_shared = std::make_shared<FileLoggerProvider>(
                std::make_unique<LogFiles>(Folder().filePath(QStringLiteral("threads")), LogFiles::DefaultSizeLimit));
        logger = FileLoggerProvider::CreateLogger(g_shared, QStringLiteral("Focus"));
    }
    int i = 0;
    for (auto _ : state)
        AppLog::PaneTransition(logger, QStringLiteral("accepted"), (++i & 1) != 0, false);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) { // the loop ends for all threads together
        std::lock_guard lock(g_sharedMutex);
        state.counters["dropped"] = double(g_shared->DroppedLines());
        g_shared->Dispose();
        g_shared.reset();
        QDir(Folder().filePath(QStringLiteral("threads"))).removeRecursively();
    }
}
BENCHMARK(BM_AppLog_FourThreadsPost)->Threads(4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
