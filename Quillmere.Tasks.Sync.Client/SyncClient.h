#pragma once

#include "Quillmere.Foundation/AsyncGate.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Foundation/WakeSignal.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/ITokenProtector.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/ServerCapabilities.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"
#include "Quillmere.Tasks.Sync.Client/SyncClientOptions.h"
#include "Quillmere.Tasks.Sync.Client/SyncServerRequests.h"
#include "Quillmere.Tasks.Sync.Client/SyncState.h"

#include <QFuture>

#include <atomic>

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

    // ---- push and pull (called by the synchronisation, under the sync gate) ----
    // Pushes batches of pending operations until none is left; each acknowledged batch adds to
    // Sent and publishes the new pending count. "clock_ahead" with a server time re-stamps the
    // batch (at most MaxRestamps times per call); "schema_too_new" and "device_mismatch" halt.
    void PushAll(std::stop_token token);
    QFuture<void> PushAllAsync(std::stop_token token);
    // Pulls pages after the stored cursor until the server has no more (wait: seconds of a long
    // poll, 0 for none); "snapshot_required" applies the snapshot and pulls on from it. A long
    // poll answered at once with nothing new pauses 30 seconds on the time provider.
    void PullAll(std::stop_token token, int waitSeconds);
    QFuture<void> PullAllAsync(std::stop_token token, int waitSeconds);
    // Realigns the device clock to the server time and replaces the batch by its re-stamped form.
    void Restamp(const QList<Core::Operation>& batch, std::int64_t serverTimeMs, std::stop_token token = {});
    // Observes the stamps of other devices, then applies the page and stores the cursor in one
    // writer job; adds the page's size to Received.
    void ApplyPage(const QList<Core::StoredOperationDto>& page, std::int64_t cursor, std::stop_token token = {});
    // The log counters of the current synchronisation.
    std::int64_t Sent() const { return m_sent.load(); }
    std::int64_t Received() const { return m_received.load(); }
    void ResetCounters()
    {
        m_sent = 0;
        m_received = 0;
    }

    // ---- devices ----
    // The account's devices in server order, after the cached list was replaced by them. A
    // signed-out answer (or no credentials) publishes the signed-out state and fails with it.
    QList<Core::DeviceDto> Devices(std::stop_token token = {});
    QFuture<QList<Core::DeviceDto>> DevicesAsync(std::stop_token token = {});
    // Revokes a device of the account (an empty id: ArgumentException "deviceId"). Nothing local
    // changes.
    void RevokeDevice(const QString& deviceId, std::stop_token token = {});
    QFuture<void> RevokeDeviceAsync(QString deviceId, std::stop_token token = {});
    static QString RevokePath(const QString& deviceId) { return SyncServerRequests::RevokePath(deviceId); }

    ServerCapabilities& Capabilities() { return *m_capabilities; }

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

    std::unique_ptr<ServerCapabilities> m_capabilities;
    std::atomic<std::int64_t> m_sent{0};
    std::atomic<std::int64_t> m_received{0};

    mutable std::mutex m_stateMutex;
    SyncState m_state;
    StoreEvent<SyncState> m_stateChanged;
};

} // namespace Quillmere::Tasks::Sync::Client
