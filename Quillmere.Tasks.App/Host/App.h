#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.App/Host/LastSession.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace Quillmere::Tasks::App {

namespace Platform {
class UiDispatcher;
}

// The program's process-wide start-up parts: the language and texts, the log, the previous
// session, the crash paths, the start and clean-exit lines, the deferred action after the shell's
// first frame and the restart after a restore. The window's sequences are in MainWindow.
class App {
public:
    // In this order: the UI language, the text lookup, the log in the data file's log folder, the
    // previous session (and the launch instant), the "App" logger, the crash paths. Once per process.
    static void Start();
    // The previous session read by Start, or none; whether it ended unexpectedly.
    static std::optional<PreviousSession> Previous();
    static bool PreviousEndedUnexpectedly();
    static Foundation::Instant LaunchInstant();
    // The logger of category "App" (the null logger before Start).
    static Logging::Logger Log();
    // The data file's name without its folder, of the resolved data path.
    static QString DataFileName();

    // Event 100 with the version, the system, the window's display scale, the stored theme, the
    // resolved UI language, the process id and the data file's name.
    static void WriteStartLine(QWidget* window);
    // The window's display scale in percent: logical DPI x device pixel ratio x 100 / 96, rounded down.
    static std::int64_t ScalePercent(double logicalDpi, double devicePixelRatio);
    // On a worker, when the previous session ended unexpectedly with a known start: looks for a
    // native crash of it and records it, then flushes. Not awaited.
    static void RecoverPreviousNativeCrash();

    // The crash paths. Remember keeps the last exception our logged helpers and task layer caught
    // (any thread, under a lock); LogCrash writes "Crashed" with the source, then "ThrownBefore" when a
    // remembered exception is another one, then flushes.
    static void RememberThrown(std::exception_ptr error);
    static std::exception_ptr LastThrown();
    static void LogCrash(const QString& source, std::exception_ptr error);
    // The terminate handler's path ("AppDomain"); installed by Start.
    static void InstallTerminateHandler();
    // Work started without awaiting it: a failure is remembered, written as "UnobservedTask" and
    // flushed; the process goes on.
    static void Forget(const QFuture<void>& work);

    // Runs the action once after the element's first painted frame, queued onto the dispatcher; the
    // answer cancels it (before it ran; afterwards it does nothing). A dispatcher that refuses the
    // step fails with "Cannot queue deferred startup after the shell frame.".
    static std::function<void()> AfterShellFrame(QWidget* element, std::function<void()> action,
                                                 Platform::UiDispatcher& ui);

    // "CleanExit" with the data file's name, then a flush.
    static void LogCleanExit();

    // Starts the program's own executable with the process's arguments (without the program path)
    // through the starter (QProcess::startDetached when none): true when a process was started.
    // Failures are written as "RestoreRestartFailed".
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    static bool TryRestartAfterRestore(const ProcessStarter& starter = {});

    // The fully qualified type name of a failure ("Quillmere::Foundation::IOException").
    static QString QualifiedTypeName(std::exception_ptr error);
    // The short type name of a failure, without its namespace.
    static QString TypeName(std::exception_ptr error);
};

// The command line of a restart, by the Windows parsing rules, always quoted.
class RestartArguments {
public:
    static QString CommandLine(const QStringList& arguments);
    static QString Quote(const QString& argument);
};

} // namespace Quillmere::Tasks::App
