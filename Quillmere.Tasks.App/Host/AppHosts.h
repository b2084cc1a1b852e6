#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QWidget;

namespace Quillmere::Tasks::App {

namespace Platform {
class UiDispatcher;
}

// What the main window's start, stop and restore sequences reach beyond the store: the one sync
// host, the update host, the sources of the process and the restart after a restore. The program
// passes the hosts of the process; tests pass fakes. UI thread, except where a member says otherwise.
class AppHosts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppHosts() override = default;

    // Sync: makes the one host over the open store (SyncHost.Prepare); whether one exists now.
    virtual void PrepareSync(Platform::UiDispatcher& ui) = 0;
    virtual bool SyncExists() const = 0;
    // Connects the prepared host (its transport: the first sync and the long poll).
    virtual void StartSyncTransport() = 0;
    // Stops sync with the limit (none: the host's own default). Finishes, never fails. The session
    // end blocks the UI thread while it waits for it, so its work must not need the UI thread.
    virtual QFuture<void> StopSyncAsync(std::optional<std::chrono::milliseconds> limit) = 0;
    // Stops sync for a restore, without a limit; then DisposeSync forgets the host.
    virtual QFuture<void> StopSyncForReplacementAsync() = 0;
    virtual void DisposeSync() = 0;
    // The banner text of the current host's indicator (empty: no banner); SyncBannerChanged follows it.
    virtual QString SyncBannerText() const = 0;

    // Updates: starts the one update host; the version of a downloaded release ready to apply, if
    // any (UpdateChanged follows it); applies that release and restarts.
    virtual void StartUpdates(Platform::UiDispatcher& ui) = 0;
    virtual std::optional<QString> ReadyUpdateVersion() const = 0;
    virtual void ApplyUpdateAndRestart() = 0;

    // Sources: prepares the process's source events (true when the shell may be built); starts them
    // for the window; stops them once (every call answers the same task, which always completes);
    // whether they are known to have stopped, and whether a stop was asked.
    virtual QFuture<bool> PrepareSourcesAsync(Platform::UiDispatcher& ui) = 0;
    virtual void StartSources(QWidget* window) = 0;
    virtual QFuture<void> StopSourcesAsync() = 0;
    virtual bool SourcesStopped() const = 0;
    virtual bool SourcesStopping() const = 0;

    // Starts a new instance of the program with the process's arguments after a restore replaced
    // the data file; false when none could be started (logged).
    virtual bool TryRestartAfterRestore() = 0;

Q_SIGNALS:
    // Any thread; listeners move to the UI thread themselves.
    void SyncBannerChanged();
    void UpdateChanged();
};

} // namespace Quillmere::Tasks::App
