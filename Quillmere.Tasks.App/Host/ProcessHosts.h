#pragma once

#include "Quillmere.Tasks.App/Host/AppHosts.h"

#include <memory>
#include <mutex>

namespace Quillmere::Tasks::App {

class SourceEvents;
class SyncHost;

namespace Platform {
class SystemEvents;
}

// The hosts of the running program: the one sync host (SyncHost::Prepare, kept in SyncHost::Current)
// with its indicator's banner in the words of SyncTexts, the update host (UpdateHost::Start), the process's source events and the restart of the program's
// own executable. The system events must outlive it.
class ProcessHosts final : public AppHosts {
    Q_OBJECT
public:
    explicit ProcessHosts(Platform::SystemEvents* systemEvents, QObject* parent = nullptr);
    ~ProcessHosts() override;

    void PrepareSync(Platform::UiDispatcher& ui) override;
    bool SyncExists() const override;
    void StartSyncTransport() override;
    QFuture<void> StopSyncAsync(std::optional<std::chrono::milliseconds> limit) override;
    QFuture<void> StopSyncForReplacementAsync() override;
    void DisposeSync() override;
    QString SyncBannerText() const override;

    void StartUpdates(Platform::UiDispatcher& ui) override;
    std::optional<QString> ReadyUpdateVersion() const override;
    void ApplyUpdateAndRestart() override;

    QFuture<bool> PrepareSourcesAsync(Platform::UiDispatcher& ui) override;
    void StartSources(QWidget* window) override;
    QFuture<void> StopSourcesAsync() override;
    bool SourcesStopped() const override;
    bool SourcesStopping() const override;

    bool TryRestartAfterRestore() override;

private:
    std::shared_ptr<SyncHost> CurrentSync() const;

    Platform::SystemEvents* m_systemEvents;
    mutable std::mutex m_mutex;
    // Shared: the session-end stop asks the host from a worker and keeps it alive while it does.
    std::shared_ptr<SyncHost> m_sync;
    std::unique_ptr<SourceEvents> m_sources;
};

} // namespace Quillmere::Tasks::App
