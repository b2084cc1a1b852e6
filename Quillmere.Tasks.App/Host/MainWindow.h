#pragma once

#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"
#include "Quillmere.Tasks.App/Shell/ShellSeam.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace Quillmere::Tasks::App {

class AppHosts;
struct WindowPlacement;

namespace Controls {
class InfoBar;
}

// The program's one main window: the native title bar with the product name, the notices (the
// previous session's unexpected end, a failed store write, a store that could not open, a ready
// update, the sync banner) above the content host, whose only child is the shell page. It opens the
// store once shown, builds the shell when the sources are prepared, runs the deferred start-up after
// the shell's first frame, stops sources and sync in order before it closes, and restores a backup
// by starting a new process.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    // The session-end stop: sync's limit inside it, and how long the UI thread waits for it.
    static constexpr std::chrono::milliseconds SessionEndSyncLimit{1000};
    static constexpr std::chrono::milliseconds SessionEndWait{1500};

    // The hosts and services outlive the window.
    MainWindow(AppHosts& hosts, IShellServices& services, ShellPageFactory shellFactory, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens or closes the shell's pane; false while a restore runs or without a shell.
    bool TogglePane();
    // Selects fixed list 0 to 5 (Inbox to Logbook) in the shell page; false while a restore runs,
    // without a shell page, or when the page selected nothing.
    bool SelectShortcutList(int index);
    // Makes the shell page, wires its pane toggle and restore callback, and makes it the content
    // host's only child.
    void CreateShell();
    // Opens the update notice with the ready release's version; without one changes nothing.
    void ShowUpdateNotice();
    // Restores the backup: stops Quick Entry, the shell, sources and sync, replaces the data file and
    // starts a new process; on failure one dialog tells which step failed. Finishes, never fails.
    QFuture<void> RestoreAsync(const QString& backupPath);
    // The desktop session ends: sources, then sync (SessionEndSyncLimit) stop while the UI thread
    // waits at most SessionEndWait in all, then the exit actions run. No close request is made.
    void OnSessionEnding();
    // The update notice's restart button: nothing while restoring; otherwise asks for the update's
    // restart and closes.
    void OnRestartNow();

    // State for the host and tests.
    bool CloseAllowed() const { return m_closeAllowed; }
    bool Stopping() const { return m_stopping; }
    bool RestartRequested() const { return m_restartRequested; }
    bool Minimized() const { return m_minimized; }
    bool Restoring() const { return m_restoring; }
    bool ExitActionsDone() const { return m_exitDone; }
    IShellPage* Shell() const { return m_shell.get(); }
    QWidget* ContentHost() const { return m_contentHost; }
    QWidget* SyncBanner() const { return m_syncBanner; }
    Controls::InfoBar* PreviousSessionNotice() const { return m_previousNotice; }
    Controls::InfoBar* WriteFailureNotice() const { return m_writeNotice; }
    Controls::InfoBar* StoreFailureNotice() const { return m_storeNotice; }
    Controls::InfoBar* UpdateNotice() const { return m_updateNotice; }
    // The focus diagnostics' notice ("FocusNotice") with its copy button ("CopyFocusPath").
    Controls::InfoBar* FocusNotice() const { return m_focusNotice; }
    Platform::UiDispatcher& Dispatcher() { return m_ui; }

    // The placement a window of this frame position and client size stores (device-independent
    // pixels), and whether a stored one applies: a positive size on some screen's geometry.
    static WindowPlacement PlacementOf(const QPoint& framePosition, const QSize& clientSize);
    static bool PlacementApplies(const WindowPlacement& placement);
    // Whether the platform hides window positions (Wayland): then only the size is applied.
    static bool PositionsHidden();

Q_SIGNALS:
    // The deferred start-up ended: the store opened (and the shell was built or not), or it failed.
    void StartupFinished(bool storeOpen);
    // The shell's first-frame action ran.
    void ShellStarted();
    // The exit actions ran (once).
    void ExitActionsRan();
    // A restore ended: its dialog was closed, or the new process was started.
    void RestoreEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void RestorePlacement();
    void FinishStartup();
    void ContinueStartup();
    void OnStoreOpenFailed();
    void OnWriteFailed();
    void StartOrderlyStop();
    void ExitCleanly();
    void RunExitOnce();
    void CancelDeferred();
    void StoreCurrentKey();
    void OnSizeForFocus(bool minimized, bool restoredOrMaximized);
    void OnInputLanguageChanged();
    void RemoveShell();
    void StopForRestore(std::function<void()> done);
    void ResumeAfterFailedRestore(std::function<void()> done);
    void FinishRestore(const std::shared_ptr<struct RestoreRun>& run);
    void ShowRestoreFailure(bool restartFailed, bool prepared, std::function<void()> done);

    AppHosts& m_hosts;
    IShellServices& m_services;
    ShellPageFactory m_shellFactory;
    Platform::QtUiDispatcher m_ui;

    QVBoxLayout* m_layout = nullptr;
    Controls::InfoBar* m_previousNotice = nullptr;
    Controls::InfoBar* m_writeNotice = nullptr;
    Controls::InfoBar* m_storeNotice = nullptr;
    Controls::InfoBar* m_updateNotice = nullptr;
    Controls::InfoBar* m_focusNotice = nullptr;
    QWidget* m_syncBanner = nullptr;
    QWidget* m_contentHost = nullptr;

    std::unique_ptr<IShellPage> m_shell;
    std::optional<QFuture<void>> m_opening;
    std::function<void()> m_deferredCancel;
    std::uint64_t m_writeFailedToken = 0;
    // The write-failure handler runs on the writer thread; it reaches the window through this.
    std::shared_ptr<QPointer<MainWindow>> m_self;

    bool m_shown = false;
    bool m_closeAllowed = false;
    bool m_stopping = false;
    bool m_restartRequested = false;
    bool m_minimized = false;
    bool m_restoring = false;
    bool m_exitDone = false;
};

} // namespace Quillmere::Tasks::App
