// What the benchmarks of windows, lists and cards share: the English texts, the UI thread's CPU time,
// waiting on the event loop, and the main that runs them inside an application.
#pragma once

#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QString>

#include <chrono>
#include <ctime>
#include <functional>

namespace Quillmere::Bench {

// English texts and the US culture, so that what is laid out and measured does not depend on the
// machine's language.
inline void UseEnglishTexts()
{
    QLocale::setDefault(QLocale(QStringLiteral("en-US")));
    Tasks::App::Strings::Use(Tasks::App::Strings::EmbeddedLookup(QStringLiteral("en-US")));
}

// CPU seconds of the calling thread: the UI thread's work, unmoved by other programs on a shared machine.
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the event loop until the condition holds; false once the limit has passed.
inline bool Settle(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(2))
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The benchmarks' main: a QApplication on the offscreen platform unless the environment names another,
// `setUp` before the first benchmark (a shared fixture built outside every timing), the registered
// benchmarks, then `tearDown` while the application still exists (fixtures holding widgets or the
// application's data must go before it).
inline int RunWithApplication(int argc, char** argv, const std::function<void()>& setUp = {},
                              const std::function<void()>& tearDown = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (setUp)
        setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (tearDown)
        tearDown();
    return 0;
}

} // namespace Quillmere::Bench
