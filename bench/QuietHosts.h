/*
 * Answers the host calls at once with fixed results: the void calls do nothing, and the futures
 * come back already completed, so a caller that waits for a stop or for the sources to be prepared
 * goes straight on. The state queries agree with hosts that were never started: no sync exists, no
 * update is ready, and the sources are stopped and not stopping.
 */
#pragma once
// Application hosts that start nothing, for benchmarks that measure the window, the shell and the
// store on their own.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Host/AppHosts.h"

namespace Quillmere::Bench {

class QuietHosts final : public Tasks::App::AppHosts {
public:
    void PrepareSync(Tasks::App::Platform::UiDispatcher&) override {}
    bool SyncExists() const override { return false; }
    void StartSyncTransport() override {}
    // The time limit is ignored, as there is nothing to wait for.
    QFuture<void> StopSyncAsync(std::optional<std::chrono::milliseconds>) override { return Done(); }
    QFuture<void> StopSyncForReplacementAsync() override { return Done(); }
    void DisposeSync() override {}
    QString SyncBannerText() const override { return {}; }
    void StartUpdates(Tasks::App::Platform::UiDispatcher&) override {}
    std::optional<QString> ReadyUpdateVersion() const override { return std::nullopt; }
    void ApplyUpdateAndRestart() override {}
    QFuture<bool> PrepareSourcesAsync(Tasks::App::Platform::UiDispatcher&) override
    {
        return Foundation::Async::FromResult(true);
    }
    void StartSources(QWidget*) override {}
    QFuture<void> StopSourcesAsync() override { return Done(); }
    bool SourcesStopped() const override { return true; }
    bool SourcesStopping() const override { return false; }
    bool TryRestartAfterRestore() override { return false; }

private:
    static QFuture<void> Done() { return Foundation::Async::Completed(); }
};

} // namespace Quillmere::Bench
