/*
 * Checks what the app does around its start and end: building the restart command, computing the
 * display scale, logging crashes and lost work, deferring startup until the first paint, and
 * turning process signals into an event. The log, the launch arguments and the remembered
 * exception are reached through static calls, so steps inside a test build on one another. Tests
 * that read the log use a fixture that points it at a temporary folder. Results that arrive
 * through the Qt event loop are polled while events are pumped, and the fake dispatcher holds
 * queued steps until a test runs them.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/App.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"
#include "Quillmere.Tasks.App/Platform/SessionSignals.h"

#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Foundation::IOException;
using Quillmere::Testing::TempFolder;
using namespace std::chrono_literals;

namespace {

// Pumps the Qt event loop until the condition holds, giving up after ten seconds. The condition is
// tested before the first pump, so one that already holds returns true without processing events.
template <typename F> bool Eventually(F condition)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class LoggedTest : public ::testing::Test {
protected:
    TempFolder m_folder;
    void SetUp() override { Logging::AppLog::Start(m_folder.Path()); }
    void TearDown() override { Logging::AppLog::ResetForTesting(); }
    QByteArray Logs() const
    {
        // Flushing comes first because the files are read straight from disk and would otherwise
        // lack buffered lines.
        Logging::AppLog::Flush();
        QByteArray all;
        for (const QString& name : QDir(m_folder.Path()).entryList(QDir::Files)) {
            QFile file(m_folder.File(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
};

// Counts the paints an element receives.
struct PaintCounter : QObject {
    // The filter goes on the element itself, so a paint is counted before the element handles it.
    explicit PaintCounter(QWidget* element) { element->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        // Returning false lets the paint go on to the element; true would swallow it.
        return false;
    }
    int Count = 0;
};

std::exception_ptr Failure(const QString& message)
{
    return std::make_exception_ptr(IOException(message));
}

} // namespace

// A run of backslashes is doubled only when a quote follows it, including the closing quote that
// Quote adds. In a\"b the single backslash becomes two and the quote gets one more as its escape,
// giving three; in a\\b no quote follows, so both stay as they are. A trailing backslash would
// otherwise escape the closing quote.
TEST(RestartArguments, QuoteFollowsTheCommandLineRulesAndAlwaysQuotes)
{
    struct Case {
        QString Argument;
        QString Quoted;
    };
    const Case cases[] = {
        {QString(), QStringLiteral(R"("")")},
        {QStringLiteral("plain"), QStringLiteral(R"("plain")")},
        {QStringLiteral("with space"), QStringLiteral(R"("with space")")},
        {QStringLiteral(R"(C:\data\)"), QStringLiteral(R"("C:\data\\")")},
        {QStringLiteral(R"(say "hi")"), QStringLiteral(R"("say \"hi\"")")},
        {QStringLiteral(R"(a\"b)"), QStringLiteral(R"("a\\\"b")")},
        {QStringLiteral(R"(a\\b)"), QStringLiteral(R"("a\\b")")},
        {QStringLiteral(R"(\\)"), QStringLiteral(R"("\\\\")")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Argument.toStdString());
        EXPECT_EQ(RestartArguments::Quote(c.Argument), c.Quoted);
    }
    // Arguments are joined with one space, and the empty one survives as a pair of quotes instead
    // of vanishing.
    EXPECT_EQ(RestartArguments::CommandLine({QStringLiteral("--data-path"), QStringLiteral("my tasks.db"), QString()}),
              QStringLiteral(R"("--data-path" "my tasks.db" "")"));
    EXPECT_EQ(RestartArguments::CommandLine({}), QString());
}

TEST_F(LoggedTest, TheRestartStartsTheOwnExecutableWithTheArgumentsAsGiven)
{
    // The launch arguments outlive this test, so they are kept here and put back at the end.
    const QStringList original = Launch::Arguments();
    Launch::SetArguments({QStringLiteral("/opt/quillmere-tasks"), QStringLiteral("--data-path"),
                          QStringLiteral("my \"tasks\".db; rm -rf ~")});
    QString program;
    QStringList arguments;
    EXPECT_TRUE(App::TryRestartAfterRestore([&](const QString& path, const QStringList& args) {
        program = path;
        arguments = args;
        return true;
    }));
    // The program path comes from the running executable, not from the first launch argument,
    // which is dropped. The rest arrive as separate list entries, so spaces, quotes and semicolons
    // need no escaping.
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("--data-path"), QStringLiteral("my \"tasks\".db; rm -rf ~")}));

    // A launcher that reports failure and one that throws both give false; the exception does not
    // escape, but its type goes to the log.
    EXPECT_FALSE(App::TryRestartAfterRestore([](const QString&, const QStringList&) { return false; }));
    EXPECT_FALSE(App::TryRestartAfterRestore(
        [](const QString&, const QStringList&) -> bool { throw IOException(QStringLiteral("no exec")); }));
    EXPECT_TRUE(Logs().contains("Restore restart failed: IOException"));
    Launch::SetArguments(original);
}

TEST(AppStart, TheScaleIsTheEffectiveDotsPerInchInWholePercent)
{
    struct Case {
        double Dpi;
        double Ratio;
        std::int64_t Percent;
    };
    // The percentage is dpi times ratio over 96, with the fraction cut off: 120 x 1.5 is 180, 180
    // / 96 is 1.875, and 187.5 becomes 187.
    const Case cases[] = {{96, 1, 100}, {96, 1.25, 125}, {144, 1, 150}, {120, 1.5, 187}, {96, 1.75, 175}, {72, 1, 75}};
    for (const Case& c : cases)
        EXPECT_EQ(App::ScalePercent(c.Dpi, c.Ratio), c.Percent) << c.Dpi << " x " << c.Ratio;
}

TEST_F(LoggedTest, ACrashWritesTheThrownBeforeLineOnlyForAnotherRememberedException)
{
    const std::exception_ptr earlier = Failure(QStringLiteral("earlier"));
    const std::exception_ptr crash = Failure(QStringLiteral("crash"));
    App::LogCrash(QStringLiteral("XAML"), crash);
    QByteArray logs = Logs();
    EXPECT_TRUE(logs.contains("Unhandled exception (XAML)"));
    EXPECT_FALSE(logs.contains("The last exception thrown before it"));

    // Remembering the crash itself must add no extra line, since it would only repeat the same
    // exception.
    App::RememberThrown(crash);
    App::LogCrash(QStringLiteral("AppDomain"), crash);
    EXPECT_FALSE(Logs().contains("The last exception thrown before it"));

    App::RememberThrown(earlier);
    App::LogCrash(QStringLiteral("AppDomain"), crash);
    logs = Logs();
    EXPECT_TRUE(logs.contains("Unhandled exception (AppDomain)"));
    // Logs returns everything written since the test began, so a count of one also covers the two
    // earlier crashes.
    EXPECT_EQ(logs.count("The last exception thrown before it"), 1);
    EXPECT_TRUE(logs.contains("earlier"));
}

TEST_F(LoggedTest, WorkStartedWithoutAwaitingItLogsItsFailureAndTheProcessGoesOn)
{
    // Work that completes normally must leave no trace; the count of one below belongs to the
    // failing job alone.
    App::Forget(Quillmere::Foundation::Async::Completed());
    App::Forget(Quillmere::Foundation::Async::Run<void>([] { throw IOException(QStringLiteral("lost job")); }));
    ASSERT_TRUE(Eventually([this] { return Logs().contains("Unobserved task exception, the process goes on"); }));
    EXPECT_EQ(Logs().count("Unobserved task exception"), 1);
    // The forgotten failure is also remembered as the last thrown exception, which a later crash
    // report can mention.
    ASSERT_TRUE(App::LastThrown());
    EXPECT_EQ(App::TypeName(App::LastThrown()), QStringLiteral("IOException"));
}

TEST(AppStart, FailureTypeNamesAreQualified)
{
    EXPECT_EQ(App::QualifiedTypeName(Failure(QStringLiteral("x"))), QStringLiteral("Quillmere::Foundation::IOException"));
    EXPECT_EQ(App::TypeName(Failure(QStringLiteral("x"))), QStringLiteral("IOException"));
    // Something thrown that is not a class still gets a name.
    EXPECT_EQ(App::QualifiedTypeName(std::make_exception_ptr(42)), QStringLiteral("int"));
}

TEST(AfterShellFrame, RunsOnceAfterTheFirstPaintThroughTheQueue)
{
    Platform::FakeUiDispatcher ui;
    QWidget element;
    int runs = 0;
    const auto cancel = App::AfterShellFrame(&element, [&] { ++runs; }, ui);
    // Pumping events before the widget is shown proves that registering alone queues nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.PendingCount(), 0); // not painted yet
    element.resize(100, 50);
    element.show();
    ASSERT_TRUE(Eventually([&] { return ui.PendingCount() == 1; }));
    EXPECT_EQ(runs, 0); // queued, not run inside the paint
    ui.RunPending();
    EXPECT_EQ(runs, 1);
    // Further paints must not queue the step again, so the second RunPending finds nothing that
    // raises the count.
    element.update();
    element.repaint();
    ui.RunPending();
    EXPECT_EQ(runs, 1);
    cancel(); // after it ran: nothing
    EXPECT_EQ(runs, 1);
}

TEST(AfterShellFrame, CancelledBeforeTheFrameOrBeforeTheQueuedStepNeverRuns)
{
    Platform::FakeUiDispatcher ui;
    int runs = 0;
    {
        QWidget element;
        PaintCounter painted(&element);
        // The trailing parentheses call the returned cancel function at once, before any paint can
        // happen.
        App::AfterShellFrame(&element, [&] { ++runs; }, ui)();
        element.show();
        // Waiting for a real paint matters: without it an empty queue would prove nothing.
        ASSERT_TRUE(Eventually([&] { return painted.Count > 0; }));
        EXPECT_EQ(ui.RunPending(), 0);
    }
    {
        QWidget element;
        const auto cancel = App::AfterShellFrame(&element, [&] { ++runs; }, ui);
        element.show();
        ASSERT_TRUE(Eventually([&] { return ui.PendingCount() == 1; }));
        cancel();
        // Cancelling does not take the step out of the queue. It is still run and counted, but it
        // no longer calls the callback.
        EXPECT_EQ(ui.RunPending(), 1);
    }
    EXPECT_EQ(runs, 0);
}

TEST(AfterShellFrame, ARefusedQueueFailsWithItsMessage)
{
    Platform::FakeUiDispatcher ui;
    ui.Refuse();
    QWidget element;
    App::AfterShellFrame(&element, [] {}, ui);
    // The paint is sent directly, so the exception thrown while handling it surfaces in this call
    // instead of inside the event loop.
    QPaintEvent paint(QRect(0, 0, 10, 10));
    EXPECT_THROW_MESSAGE(QCoreApplication::sendEvent(&element, &paint), InvalidOperationException,
                         QStringLiteral("Cannot queue deferred startup after the shell frame."));
}

TEST(SessionSignals, TermAndHangUpReachTheEventLoopAsTheSessionsEnd)
{
    Platform::SessionSignals watch;
    // A second watcher is refused while the first one exists.
    EXPECT_THROW(Platform::SessionSignals(), InvalidOperationException);
    int endings = 0;
    QObject::connect(&watch, &Platform::SessionSignals::SessionEnding, [&] { ++endings; });
    // Without the watcher in place, raising this signal would end the test process by default.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    // Each signal is awaited before the next is raised, so LastSignal can be checked before it is
    // overwritten.
    ASSERT_TRUE(Eventually([&] { return endings == 1; }));
    EXPECT_EQ(watch.LastSignal(), SIGTERM);
    ASSERT_EQ(std::raise(SIGHUP), 0);
    ASSERT_TRUE(Eventually([&] { return endings == 2; }));
    EXPECT_EQ(watch.LastSignal(), SIGHUP);
}
