#pragma once

#include "Quillmere.Foundation/AsyncGate.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Foundation/WakeSignal.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/ITokenProtector.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"
#include "Quillmere.Tasks.Sync.Client/SyncClientOptions.h"
#include "Quillmere.Tasks.Sync.Client/SyncServerRequests.h"
#include "Quillmere.Tasks.Sync.Client/SyncState.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The sync engine of one account on one sync server. This is its shell: construction, the
// published state, store writes and the request layer; the loop, push and pull, the capabilities
// and the account operations build on these.
//
// Threads: any thread may read State, publish and write. StateChanged is raised on the thread
// that publishes (the loop's, or the caller's for account operations); a listener that touches
// the user interface moves there itself.
class SyncClient {
public:
    using StoreAction = std::function<void(LocalStore&)>;

    // store and http are required (ArgumentNullException "store", "http"). Defaults: options a
    // fresh SyncClientOptions; time the system provider; protector
    // TokenProtector::ForCurrentPlatform(); clock a new DeviceClock for the store's device id on
    // this time provider; logger the null logger. The initial state: when the store holds
    // credentials, SyncState::Initial with the store's pending count; otherwise SignedOut with
    // "Not signed in." and "signed_out".
    SyncClient(std::shared_ptr<LocalStore> store, std::shared_ptr<const Foundation::HttpClient> http,
               std::optional<SyncClientOptions> options = std::nullopt,
               std::shared_ptr<Foundation::TimeProvider> time = nullptr,
               std::shared_ptr<ITokenProtector> protector = nullptr, std::shared_ptr<DeviceClock> clock = nullptr,
               std::shared_ptr<Foundation::ILogger> logger = nullptr);
    SyncClient(const SyncClient&) = delete;
    SyncClient& operator=(const SyncClient&) = delete;
    ~SyncClient();

    // The last published state.
    SyncState State() const;
    // Raised with every new state, on the publishing thread.
    StoreEvent<SyncState>& StateChanged() { return m_stateChanged; }

    const QString& DeviceId() const { return m_store->DeviceId(); }
    // True when the store holds credentials (an account id and a protected token).
    bool IsSignedIn() const;

    // Runs the action as a job of the options' Writer and completes when it has run (a failing
    // job fails the future); without a Writer, runs it at once on the calling thread. Does not
    // change the state.
    QFuture<void> WriteAsync(StoreAction action);
    // The same, blocking until the job has run (cancellable wait; the job itself still runs).
    void Write(StoreAction action, std::stop_token token = {});

    // Replaces the state and raises StateChanged; a new Status is logged ("SyncStatus"). The state
    // is replaced under a lock and the event raised outside it; of concurrent publishers the last
    // one wins.
    void Publish(const SyncState& state);
    // A copy of the current state: SignedOut, the store's pending count, the failure's message and
    // code, no next attempt.
    void PublishSignedOut(const SyncSignedOutException& failure);
    // After sign-out: SignedOut with the current LastSuccess, the store's pending count,
    // "Signed out.", "signed_out" and no next attempt.
    void PublishSignedOut();

    // Releases the wake signal and the sync gate (their waiters fail with the disposed error).
    // Does not wait for anything. Repeatable.
    void Dispose();

    const SyncServerRequests& Requests() const { return m_requests; }
    const std::shared_ptr<LocalStore>& Store() const { return m_store; }
    const std::shared_ptr<const Foundation::HttpClient>& Http() const { return m_http; }
    const SyncClientOptions& Options() const { return m_options; }
    Foundation::TimeProvider& Time() const { return *m_time; }
    const std::shared_ptr<DeviceClock>& Clock() const { return m_clock; }
    const std::shared_ptr<Foundation::ILogger>& Logger() const { return m_logger; }
    // Counting wake-ups for the loop (starts at 0).
    const std::shared_ptr<Foundation::WakeSignal>& Wake() const { return m_wake; }
    // Held by each synchronisation, long poll and sign-out.
    const std::shared_ptr<Foundation::AsyncGate>& SyncGate() const { return m_syncGate; }

private:
    std::shared_ptr<LocalStore> m_store;
    std::shared_ptr<const Foundation::HttpClient> m_http;
    SyncClientOptions m_options;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::shared_ptr<ITokenProtector> m_protector;
    std::shared_ptr<DeviceClock> m_clock;
    std::shared_ptr<Foundation::ILogger> m_logger;
    SyncServerRequests m_requests;
    std::shared_ptr<Foundation::WakeSignal> m_wake;
    std::shared_ptr<Foundation::AsyncGate> m_syncGate;

    mutable std::mutex m_stateMutex;
    SyncState m_state;
    StoreEvent<SyncState> m_stateChanged;
};

} // namespace Quillmere::Tasks::Sync::Client
