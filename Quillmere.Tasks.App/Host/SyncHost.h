#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Host/WakeTriggers.h"
#include "Quillmere.Tasks.App/Settings/AccountSyncHost.h"
#include "Quillmere.Tasks.Sync.Client/SyncAccount.h"
#include "Quillmere.Tasks.Sync.Client/SyncDevices.h"
#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"
#include "Quillmere.Tasks.Sync.Client/SyncState.h"

#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Quillmere::Foundation {
class HttpClient;
}

namespace Quillmere::Tasks::Sync::Client {
class JournalCompactor;
class SyncClient;
class SyncRequestDelay;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

namespace Platform {
class SystemEvents;
class UiDispatcher;
class UiTimer;
} // namespace Platform

// The application's side of synchronisation: owns the HTTP client, the sync client and the journal
// compactor; picks the server, rebuilds the client when it changes, runs the sync loop while signed
// in, turns settled local changes (after a quiet second), the network's return and resumes into sync
// requests, keeps the sync indicator current, and offers the account operations to the settings
// pages as results that never throw server or network failures at them.
//
// Threads: the host lives on the UI thread of its dispatcher; its own state, Changed and the account
// operations' steps that touch it run there. The store writer's Settled, the system notifications
// and the request delay act from their own threads on a copy of the current client (a shared pointer
// swapped under a lock), and a disposed client ignores their requests. The account operations run
// their waits on worker threads and come back through the dispatcher, so the UI thread must keep
// running its queue while it awaits them.
class SyncHost final : public QObject {
    Q_OBJECT

public:
    // The confirmation asked before signing in to another account (AccountSyncHost::ConfirmMerge).
    using ConfirmMerge = AccountSyncHost::ConfirmMerge;

    static constexpr std::chrono::milliseconds DefaultStopLimit{3000};
    // The HTTP client's stall limit, for a request that brings none of its own: nothing sent or
    // received for this long fails it, whatever its total time. The sync client's requests carry
    // their own (the same limit; a long poll, its wait more).
    static constexpr std::chrono::milliseconds RequestStallLimit{30000};

    // Makes the host on the dispatcher's thread and stores it in Current; subscribes to the store
    // writer's Settled and to the system events (none: no network or resume trigger). Nothing
    // connects yet. time: the request delay's timer and "now" (the system clock when none). A
    // missing dispatcher: ArgumentNullException ("dispatcher"); a store not open yet:
    // AppData::NotOpen. The dispatcher and the system events must outlive the host.
    static std::unique_ptr<SyncHost> Prepare(Platform::UiDispatcher* dispatcher,
                                             Platform::SystemEvents* systemEvents = nullptr,
                                             std::shared_ptr<Foundation::TimeProvider> time = nullptr);
    ~SyncHost() override;

    // The host made by the last Prepare, until its Dispose.
    static SyncHost* Current();
    // The option "--sync-server", else QUILLMERE_SYNC_SERVER when set and not blank, else the
    // setting "sync_server", else "".
    static QString ServerText();
    // Whether the address is fixed for the session (the option or the variable is given).
    static bool ServerFromLaunch();

    // Connects (when a server address is configured) and starts the loop when signed in; logs
    // event 205. Does nothing once stopped. UI thread.
    void StartTransport();

    // The client's current state, or the signed-out state ("signed_out") without a client.
    Sync::Client::SyncState State() const;
    // Without a client: whether the store holds credentials (AppData::NotOpen before it opens).
    bool IsSignedIn() const;
    const Sync::Client::SyncIndicatorView& Indicator() const { return m_indicator; }
    // The sync client in use, or none (the footer's "sync now" asks it for a synchronisation).
    std::shared_ptr<Sync::Client::SyncClient> Client() const;
    // The server address in use, or none when no valid address is configured.
    std::optional<QUrl> Server() const;

    // Never fail for server or network failures: they answer Failed with the failure's kind and log
    // event 203. A missing confirmation: the future fails with ArgumentNullException ("confirmMerge").
    QFuture<SignInResult> SignInAsync(const QString& email, const QString& password, ConfirmMerge confirmMerge);
    QFuture<SignInResult> RegisterAsync(const QString& email, const QString& password, ConfirmMerge confirmMerge);
    // Stops the loop and the compactor, signs out locally, logs event 202 and reconnects signed out.
    // A failure reaches the caller (after the host has reconnected).
    QFuture<void> SignOutAsync();
    // The device rows, or none after a failure (event 208 "list") or without a client.
    QFuture<std::optional<QList<Sync::Client::DeviceRow>>> DevicesAsync();
    // True once the device is revoked; false after a failure (event 208 "revoke") or without a client.
    QFuture<bool> RevokeDeviceAsync(const QString& deviceId);
    // Stores a new server address ("" clears it) and reconnects in the background; false while
    // signed in, when the address comes from the launch, or for an address the settings may not
    // hold (insecure "http:" off loopback). UI thread.
    bool SetServer(const QString& text);

    // Marks the host stopped (published states and StartTransport are ignored from now on) and stops
    // the loop and the compactor, waiting at most the limit (3 seconds when none). Past the limit it
    // logs event 204 and completes; the stops go on in the background on their own. Within it, a
    // failure of either stop fails the future.
    QFuture<void> StopAsync(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // StopAsync without a limit (a backup restore).
    QFuture<void> StopForReplacementAsync();
    // Leaves the store writer and the system events, stops the indicator timer and the request
    // delay, disposes client, compactor and HTTP client, and clears Current when it is this host.
    // UI thread; repeatable.
    void Dispose();

    bool IsStopped() const { return m_stopped.load(); }
    // How many sync requests the host made (settles, network returns, resumes); for tests.
    std::int64_t SyncRequests() const { return m_shared->Requests.load(); }

Q_SIGNALS:
    // The indicator changed or a state was published; on the UI thread.
    void Changed();

private:
    // What the host's threads share: the client slot and what the handlers on other threads need.
    struct Shared {
        std::mutex Mutex;
        std::shared_ptr<Sync::Client::SyncClient> Client;
        std::shared_ptr<Sync::Client::SyncRequestDelay> Delay;
        std::atomic<std::int64_t> Requests{0};
        // The store's count of this device's own appends at the last settle looked at.
        std::atomic<std::int64_t> SeenAppends{0};
        std::shared_ptr<Sync::Client::SyncClient> CurrentClient();
        void RequestSync();
        // A request whose synchronisation also tries at once what the client holds back.
        void RetryHeldBack();
        void OnStoreSettled();
    };
    struct Parts;

    SyncHost(Platform::UiDispatcher* dispatcher, Platform::SystemEvents* systemEvents,
             std::shared_ptr<Foundation::TimeProvider> time);

    void Connect();
    QFuture<void> ReconnectAsync();
    void ReconnectLogged();
    QFuture<void> Stop(std::optional<std::chrono::milliseconds> limit);
    void OnState(const Sync::Client::SyncState& state);
    void Recompute(bool forced);
    void SetClient(std::shared_ptr<Sync::Client::SyncClient> client);
    Foundation::Instant Now() const;
    // Runs the action on the UI thread and waits for it there from a worker; the host is null when it
    // is gone by then.
    template <typename T>
    static T OnUi(Platform::UiDispatcher* dispatcher, std::shared_ptr<SyncHost*> self,
                  std::function<T(SyncHost*)> action);

    Platform::UiDispatcher* m_dispatcher;
    Platform::SystemEvents* m_systemEvents;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    Logging::Logger m_logger;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    // Actions queued onto the UI thread hold this, not the host: null once the host is gone.
    std::shared_ptr<SyncHost*> m_self;
    std::unique_ptr<Platform::UiTimer> m_timer;
    std::shared_ptr<Foundation::HttpClient> m_http;
    std::shared_ptr<Sync::Client::JournalCompactor> m_compactor;
    Sync::Client::SyncHistory m_history;
    Sync::Client::SyncIndicatorView m_indicator;
    std::optional<QUrl> m_server;
    std::function<void()> m_unsubscribeSettled;
    WakeTriggers m_wakeTriggers;
    QFuture<void> m_lastReconnect;
    std::atomic<bool> m_stopped{false};
    bool m_disposed = false;
};

} // namespace Quillmere::Tasks::App
