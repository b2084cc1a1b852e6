/*
 * Runs the application's startup, failure logging and restart. Start prepares language, logs and
 * settings once and keeps what it learned of the previous session in one process-wide state, which
 * the accessors read under its mutex. Failures of background work reach the log through Forget,
 * and those that end the process through the terminate handler; both flush at once.
 * AfterShellFrame holds deferred work back until the window has painted, and the restart and
 * quoting helpers hand arguments to a new process.
 */
#include "Quillmere.Tasks.App/Host/App.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Host/LanguageStartup.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Lists/CompletionPauses.h"
#include "Quillmere.Tasks.App/Logging/LogFiles.h"
#include "Quillmere.Tasks.App/Host/NativeCrashDiagnostics.h"
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"
#include "Quillmere.Tasks.App/Host/ProductInfo.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace Quillmere::Tasks::App {

namespace {

// Shared by all threads; every field is read and written with Mutex held. The mutex isn't
// recursive, so no accessor may be called while holding it.
struct State {
    std::mutex Mutex;
    std::optional<PreviousSession> Previous;
    Foundation::Instant Launched;
    std::exception_ptr LastThrown;
    bool Started = false;
};

State& S()
{
    // Built on first use, which C++ guarantees happens once even with several threads.
    static State state;
    return state;
}

[[noreturn]] void OnTerminate()
{
    // Terminate can also be called with no exception in flight; then there is nothing to log and
    // the process just aborts.
    if (const std::exception_ptr error = std::current_exception())
        App::LogCrash(QStringLiteral("AppDomain"), error);
    std::abort();
}

// Runs the action once after the first paint of the element, queued onto the dispatcher.
class ShellFrameWatch final : public QObject {
public:
    // The element is the parent, so the watch goes with it; if the element dies unpainted, the
    // action never runs.
    ShellFrameWatch(QWidget* element, std::function<void()> action, Platform::UiDispatcher& ui)
        : QObject(element), m_action(std::move(action)), m_ui(ui), m_cancelled(std::make_shared<bool>(false))
    {
        element->installEventFilter(this);
    }

    // Shared with the queued step, which can outlive the watch.
    std::shared_ptr<bool> Cancelled() const { return m_cancelled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the paint event before the widget handles it, hence the queue instead of
        // a direct call.
        if (event->type() == QEvent::Paint && !m_fired) {
            m_fired = true;
            watched->removeEventFilter(this);
            auto cancelled = m_cancelled;
            auto action = std::move(m_action);
            // Queued after the paint, so the frame is on screen before the action's work begins.
            if (!m_ui.Enqueue([cancelled, action] {
                    // Read when the step runs, so a cancel between paint and step still counts.
                    if (!*cancelled)
                        action();
                }))
                throw Foundation::InvalidOperationException(
                    QStringLiteral("Cannot queue deferred startup after the shell frame."));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
    Platform::UiDispatcher& m_ui;
    std::shared_ptr<bool> m_cancelled;
    bool m_fired = false;
};

} // namespace

void App::Start()
{
    {
        std::lock_guard lock(S().Mutex);
        if (S().Started)
            return;
        // Set before the work starts, so a second call returns at once, even while the first is
        // still running.
        S().Started = true;
    }
    LanguageStartup::Apply();
    // Needs the language chosen by the line above it.
    Strings::Use(Strings::EmbeddedLookup(LanguageStartup::Language()));
    const QString dataPath = AppData::ResolvePath();
    Logging::AppLog::Start(Logging::LogFiles::DirectoryFor(dataPath));
    SettingsFile::ReportPending();
    Views::CompletionPauses::SetLength(Launch::CompletionPause());

    const Foundation::Instant launched = Foundation::Instant::FromQDateTime(QDateTime::currentDateTimeUtc());
    std::optional<PreviousSession> previous;
    try {
        previous = LastSession::Read(Logging::LogFiles::DirectoryFor(dataPath), DataFileName());
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on; any other failure leaves the previous session empty
        // and startup goes on.
        throw;
    } catch (...) {
        // An unreadable log folder tells nothing about the previous session.
    }
    {
        std::lock_guard lock(S().Mutex);
        S().Launched = launched;
        S().Previous = previous;
    }
    InstallTerminateHandler();
}

std::optional<PreviousSession> App::Previous()
{
    std::lock_guard lock(S().Mutex);
    return S().Previous;
}

bool App::PreviousEndedUnexpectedly()
{
    std::lock_guard lock(S().Mutex);
    // False also when nothing is known of the previous session.
    return S().Previous && S().Previous->EndedUnexpectedly;
}

Foundation::Instant App::LaunchInstant()
{
    std::lock_guard lock(S().Mutex);
    return S().Launched;
}

Logging::Logger App::Log()
{
    return Logging::AppLog::For(QStringLiteral("App"));
}

QString App::DataFileName()
{
    return QFileInfo(AppData::ResolvePath()).fileName();
}

std::int64_t App::ScalePercent(double logicalDpi, double devicePixelRatio)
{
    // 96 dpi counts as 100 percent: 96 at ratio 1.25 gives 125, and 144 at ratio 1 gives 150. The
    // tiny addition keeps a product just under a whole number from being floored one too low.
    return static_cast<std::int64_t>(std::floor(logicalDpi * devicePixelRatio * 100.0 / 96.0 + 1e-9));
}

void App::WriteStartLine(QWidget* window)
{
    // Without a window or screen the line reports these defaults, 100 percent.
    double dpi = 96.0;
    double ratio = 1.0;
    if (window) {
        if (const QScreen* screen = window->screen())
            dpi = screen->logicalDotsPerInch();
        ratio = window->devicePixelRatioF();
    }
    Logging::AppLog::Started(Log(), ProductInfo::StampedVersion().value_or(QStringLiteral("?")),
                             QSysInfo::prettyProductName(), ScalePercent(dpi, ratio), AppSettings::Current().Theme,
                             LanguageStartup::Language(), QCoreApplication::applicationPid(), DataFileName());
}

void App::RecoverPreviousNativeCrash()
{
    const std::optional<PreviousSession> previous = Previous();
    // Recovery needs both an unexpected end and a known start time.
    if (!previous || !previous->EndedUnexpectedly || !previous->StartedUtc)
        return;
    const Foundation::Instant launched = LaunchInstant();
    // The lambda owns copies of both values, so it needs no lock; a failure inside it is logged by
    // Forget.
    Forget(Foundation::Async::Run<void>([previous = *previous, launched] {
        NativeCrashDiagnostics::Recover(Log(), previous, launched);
        Logging::AppLog::Flush();
    }));
}

void App::RememberThrown(std::exception_ptr error)
{
    std::lock_guard lock(S().Mutex);
    S().LastThrown = std::move(error);
}

std::exception_ptr App::LastThrown()
{
    std::lock_guard lock(S().Mutex);
    return S().LastThrown;
}

// Also logs the last remembered exception if it is a different object, since an earlier background
// failure may explain the crash. The flush comes last because the caller may abort right after.
void App::LogCrash(const QString& source, std::exception_ptr error)
{
    const Logging::Logger logger = Log();
    Logging::AppLog::Crashed(logger, source, error);
    const std::exception_ptr before = LastThrown();
    if (before && before != error)
        Logging::AppLog::ThrownBefore(logger, before);
    Logging::AppLog::Flush();
}

void App::InstallTerminateHandler()
{
    std::set_terminate(&OnTerminate);
}

// Reports a failure of work nobody waits for. The exception is remembered for a later crash entry
// and logged as unobserved; success leaves no trace.
void App::Forget(const QFuture<void>& work)
{
    // A watcher of its own (never a continuation: the future's one slot stays its owner's), living
    // on the application's thread; it reads the outcome and goes away.
    QCoreApplication* app = QCoreApplication::instance();
    const auto report = [](const QFuture<void>& done) {
        try {
            QFuture<void> copy = done;
            // Rethrows the exception stored in the future; this is how the failure gets here.
            copy.waitForFinished();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            RememberThrown(error);
            Logging::AppLog::UnobservedTask(Log(), error);
            Logging::AppLog::Flush();
        }
    };
    if (!app) {
        // With no application there is no event loop to deliver a signal, so this waits on the
        // calling thread until the work ends.
        report(work);
        return;
    }
    auto* watcher = new QFutureWatcher<void>();
    // Moved before the future is set, so that its events are delivered on the application's thread
    // whichever thread called.
    watcher->moveToThread(app->thread());
    QObject::connect(watcher, &QFutureWatcherBase::finished, app, [watcher, report] {
        report(watcher->future());
        watcher->deleteLater();
    });
    // Set only after connecting; work that has already finished would otherwise signal to no one.
    watcher->setFuture(work);
}

// Returns a function that cancels the action. Calling it after the action has run, or after the
// element is gone, has no effect.
std::function<void()> App::AfterShellFrame(QWidget* element, std::function<void()> action,
                                           Platform::UiDispatcher& ui)
{
    if (!element)
        throw Foundation::ArgumentNullException(QStringLiteral("element"));
    if (!action)
        throw Foundation::ArgumentNullException(QStringLiteral("action"));
    auto* watch = new ShellFrameWatch(element, std::move(action), ui);
    const std::shared_ptr<bool> cancelled = watch->Cancelled();
    const QPointer<ShellFrameWatch> guard(watch);
    return [cancelled, guard] {
        *cancelled = true;
        // Null once the element has taken the watch with it.
        if (guard) {
            // Unsubscribed now, so a frame painted from here on queues nothing.
            if (QObject* element = guard->parent())
                element->removeEventFilter(guard);
            guard->deleteLater();
        }
    };
}

void App::LogCleanExit()
{
    Logging::AppLog::CleanExit(Log(), DataFileName());
    Logging::AppLog::Flush();
}

bool App::TryRestartAfterRestore(const ProcessStarter& starter)
{
    QStringList arguments = Launch::Arguments();
    // The first entry is left out because the program path is passed separately.
    if (!arguments.isEmpty())
        arguments.removeFirst();
    const auto storeLogger = Logging::AppLog::For(QStringLiteral("Store"));
    try {
        const QString program = QCoreApplication::applicationFilePath();
        if (program.isEmpty())
            return false;
        const ProcessStarter start =
            starter ? starter : [](const QString& path, const QStringList& args) {
                // No shell: each argument reaches the new process as it is.
                return QProcess::startDetached(path, args);
            };
        // Tells only whether the new process was started; a thrown failure is logged and also
        // answers false.
        return start(program, arguments);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        Logging::AppLog::RestoreRestartFailed(storeLogger, TypeName(std::current_exception()));
        return false;
    }
}

QString App::QualifiedTypeName(std::exception_ptr error)
{
    return error ? Foundation::ErrorTypeName(error, true) : QStringLiteral("(null)");
}

QString App::TypeName(std::exception_ptr error)
{
    return error ? Foundation::ErrorTypeName(error) : QStringLiteral("(null)");
}

QString RestartArguments::CommandLine(const QStringList& arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString& argument : arguments)
        quoted.append(Quote(argument));
    return quoted.join(u' ');
}

// Follows the Windows argument rules, where backslashes are special only in front of a quote. They
// are counted first and written once the next character is known. An empty argument becomes a pair
// of quotes, so it isn't lost.
QString RestartArguments::Quote(const QString& argument)
{
    QString text;
    text.reserve(argument.size() + 2);
    text.append(u'"');
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled, plus one to escape the quote: one backslash becomes
        // three. Before any other character it stays as it was, so C:\x is unchanged.
        text.append(QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\'));
        text.append(c);
        backslashes = 0;
    }
    text.append(QString(backslashes * 2, u'\\'));
    text.append(u'"');
    return text;
}

} // namespace Quillmere::Tasks::App
