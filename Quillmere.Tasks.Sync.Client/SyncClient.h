#pragma once

#include "Quillmere.Foundation/AsyncGate.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Foundation/WakeSignal.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/ITokenProtector.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/PushBodySizes.h"
#include "Quillmere.Tasks.Sync.Client/ServerCapabilities.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"
#include "Quillmere.Tasks.Sync.Client/SyncAccount.h"
#include "Quillmere.Tasks.Sync.Client/SyncClientOptions.h"
#include "Quillmere.Tasks.Sync.Client/SyncServerRequests.h"
#include "Quillmere.Tasks.Sync.Client/SyncState.h"

#include <QFuture>
#include <QHash>
#include <QSet>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Quillmere::Tasks::Sync::Client {

// The sync engine of one account on one sync server: one background loop pushes this device's
// operations, pulls the other devices' and long-polls between changes, backing off after failures;
// every state it reaches is published. The account operations (register, sign in, sign out) and
// the device list are members too.
//
// Ownership: the loop runs only on a client held by a std::shared_ptr (make_shared or Create), and
// the loop holds a share of the client until it ends. Dispose therefore never waits: it cancels
// the loop, wakes its waits and stops publishing, and whatever the late loop still touches stays
// alive until it has ended.
//
// Threads: any thread may read State, publish, write and call RequestSync. StateChanged is raised
// on the thread that publishes (the loop's, or the caller's for account operations); a listener
// that touches the user interface moves there itself, without waiting for that thread (Dispose
// waits for a raise under way).
class SyncClient : public std::enable_shared_from_this<SyncClient> {
public:
    using StoreAction = std::function<void(LocalStore&)>;

    // store and http are required (ArgumentNullException "store", "http"). Defaults: options a
    // fresh SyncClientOptions; time the system provider; protector
    // TokenProtector::ForCurrentPlatform(); clock the store's NewClock on this time
    // provider (the server time header of every answer of the sync server's own checks it,
    // DeviceClock::CheckServerTime; a proxy's or a captive portal's answer has none);
    // logger the null logger. The initial state: when the store holds
    // credentials, SyncState::Initial with the store's pending count; otherwise SignedOut with
    // "Not signed in." and "signed_out".
    SyncClient(std::shared_ptr<LocalStore> store, std::shared_ptr<const Foundation::HttpClient> http,
               std::optional<SyncClientOptions> options = std::nullopt,
               std::shared_ptr<Foundation::TimeProvider> time = nullptr,
               std::shared_ptr<ITokenProtector> protector = nullptr, std::shared_ptr<DeviceClock> clock = nullptr,
               std::shared_ptr<Foundation::ILogger> logger = nullptr);
    // The same, shared-owned, as Start needs.
    static std::shared_ptr<SyncClient> Create(std::shared_ptr<LocalStore> store,
                                              std::shared_ptr<const Foundation::HttpClient> http,
                                              std::optional<SyncClientOptions> options = std::nullopt,
                                              std::shared_ptr<Foundation::TimeProvider> time = nullptr,
                                              std::shared_ptr<ITokenProtector> protector = nullptr,
                                              std::shared_ptr<DeviceClock> clock = nullptr,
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
    // job fails the future); without a Writer, runs it at once on the calling thread, one action
    // at a time. Does not change the state.
    QFuture<void> WriteAsync(StoreAction action);
    // The same, blocking until the job has run (cancellable wait; the job itself still runs).
    void Write(StoreAction action, std::stop_token token = {});

    // Replaces the state and raises StateChanged; a new Status is logged ("SyncStatus"). The state
    // is replaced under a lock and the event raised outside it; of concurrent publishers the last
    // one wins.
    void Publish(const SyncState& state);
    // A copy of the current state: SignedOut, the store's pending and set-aside counts, the
    // failure's message and code, no next attempt.
    void PublishSignedOut(const SyncSignedOutException& failure);
    // After sign-out: SignedOut with the current LastSuccess, the store's pending count,
    // "Signed out.", "signed_out" and no next attempt.
    void PublishSignedOut();

    // ---- the engine ----
    // Starts the loop once: requests made before are dropped, the capabilities are refreshed by
    // force and the operations set aside for push are offered again at the first synchronisation. Does nothing once a loop exists (running or ended, also
    // after a halt or a stop) or after Dispose. A client not held by a std::shared_ptr fails with
    // InvalidOperationException.
    void Start();
    // Asks for a synchronisation soon: wakes the loop unless a wake-up is already waiting, so any
    // number of requests between two synchronisations cause exactly one more. Any thread; never
    // blocks.
    void RequestSync();
    // The same, and that synchronisation also tries what is held back without waiting for its
    // retry time: the user asked for a sync, or the network came back. At once, unless a retry
    // found it still held back less than HeldBackRetry ago: then at that retry's minute, so that
    // asking again and again costs a server that keeps refusing no more than a retry a minute.
    // Any thread; never blocks.
    void RetryHeldBack();
    // Ends the loop; completes when it has ended (at once when none was started). Never fails.
    QFuture<void> StopAsync();
    // Cancels the loop, releases the wake signal, the sync gate and the capabilities' gates (their
    // waiters fail with the disposed error) and stops publishing. Does not wait for the loop: stop
    // it first. Repeatable.
    void Dispose();

    // The back-off delay after that many failures in a row: min(RetryBase * 2^min(n - 1, 30),
    // RetryCap). Fewer than 1: ArgumentOutOfRangeException ("consecutiveFailures").
    static std::chrono::milliseconds RetryDelay(std::int32_t consecutiveFailures, const SyncClientOptions& options);
    std::chrono::milliseconds RetryDelay(std::int32_t consecutiveFailures) const
    {
        return RetryDelay(consecutiveFailures, m_options);
    }

    // One synchronisation under the sync gate: waitSeconds 0 is a full one (publishes Syncing,
    // pushes, pulls), 30 a long poll (pulls with that wait). The first full one after a start or a
    // sign-in first takes back the operations set aside for push, so that they are offered once
    // more. A push runs on a task of its own: once it has taken PullBesidePushAfter, pages are
    // pulled beside it (what waits, then one long poll after another, each on its own request)
    // until it ends, so that an upload that stalls keeps no other device's edit waiting; the pull
    // of the synchronisation follows the push. Pulling beside a push stops at its first failure
    // (the pull after the push tries again), and a sign-out it meets ends the push too; the
    // push's halt or sign-out ends the pulls beside it. Operations held back (the network keeps
    // breaking their upload, or the server's clock is behind) do not fail it: the pull runs and
    // Idle is published with their count, cause and reason, and once their retry is due
    // (HeldBackRetry after the last try on the time provider's monotonic clock, or sooner after RetryHeldBack, see
    // there) they go after the pull, with pulls beside them as beside any push; a timer wakes the
    // loop for it. A push that fails for any other reason but a sign-out, a halt or the token's
    // cancellation still lets the pull run; the synchronisation then fails with the push's
    // failure. Publishes Idle on success; on failure publishes Halted, SignedOut or Error
    // (nothing when the token was cancelled) and rethrows; every published state carries the
    // store's set-aside count as it is then (a page applied before the failure may have set some
    // aside) and the held-back count.
    void Synchronize(int waitSeconds, std::stop_token token);
    QFuture<void> SynchronizeAsync(int waitSeconds, std::stop_token token);
    // Races a wake-up against a long poll under a token linked to runToken; true when the wake-up
    // came (also when both ended together). Failures of the long poll other than its expected
    // cancellation are raised.
    bool WaitForChanges(std::stop_token runToken);

    // ---- account ----
    // Creates an account; the new account id. Nothing is stored. An empty e-mail or password:
    // ArgumentException ("email", "password"); a refusal: SyncServerException
    // "Registration refused (code): message"; 15 seconds of the system clock end it cancelled.
    QString Register(const QString& email, const QString& password, std::stop_token token = {});
    QFuture<QString> RegisterAsync(QString email, QString password, std::stop_token token = {});
    // Logs this device in; nothing is stored and nothing published. Refusals (a 401 included):
    // SyncServerException "Sign-in refused (code): message".
    PendingSignIn Authenticate(const QString& email, const QString& password, std::stop_token token = {});
    QFuture<PendingSignIn> AuthenticateAsync(QString email, QString password, std::stop_token token = {});
    // Stores the sign-in (the token protected; the pull cursor set to 0 when the account differs
    // from the store's last one), refreshes the capabilities and the device list by force
    // (best-effort: a failure there is logged, "SignInStepFailed"), publishes Idle and requests a
    // synchronisation, whose push offers the operations set aside for push once more. Only protecting the token or storing the account can fail it, and then
    // nothing is stored. An empty sign-in: ArgumentNullException ("signIn").
    void CompleteSignIn(const PendingSignIn& signIn);
    QFuture<void> CompleteSignInAsync(PendingSignIn signIn);
    // Revokes the declined login on the server with its own token. Nothing local changes. An
    // empty sign-in: ArgumentNullException ("signIn").
    void DeclineSignIn(const PendingSignIn& signIn, std::stop_token token = {});
    QFuture<void> DeclineSignInAsync(PendingSignIn signIn, std::stop_token token = {});
    // Wakes the loop, takes the sync gate, revokes this device at the server with its stored
    // token (best-effort, 5 seconds), clears the credentials and publishes "Signed out.". A
    // failing store job reaches the caller, and then nothing is published.
    void SignOut();
    QFuture<void> SignOutAsync();

    static constexpr std::chrono::milliseconds AccountRequestLimit{15000};
    static constexpr std::chrono::milliseconds SignOutRevokeLimit{5000};
    // How long sign-out waits for the sync gate before it wakes the loop again.
    static constexpr std::chrono::milliseconds SignOutGateRound{250};
    static constexpr int LongPollSeconds = 30;
    // How long a push runs before pages are pulled beside it (on the system clock). A push that
    // ends sooner, as nearly every one does, costs no request beside it.
    static constexpr std::chrono::milliseconds PullBesidePushAfter{2000};
    // Breaks in a row of one batch's upload before the batch is halved. A stall is not sent again
    // at the same size: it halves at once.
    static constexpr int PushBreaksBeforeSplit = 2;
    // Stalls one push meets before it fails: each costs the stall limit, so this bounds what a dead
    // link costs one try; what they taught (the body size that goes) is kept for the next try.
    static constexpr int PushStallsPerTry = 3;
    // The breaks a push meets without an acknowledged batch before it fails: enough to halve a
    // full batch down to one operation and hold it back, few enough that a network that breaks
    // every upload costs a handful of requests per attempt.
    static int PushBreakBudget(int pushBatch);

    // Test seam: runs before every store action of WriteAsync, on the thread that runs the action;
    // a throwing hook fails that write.
    void SetWriteHook(std::function<void()> hook);
    // Test seam: runs for every operation whose encoded size a push measures.
    void SetPushMeasureHook(std::function<void(const Core::Operation&)> hook);

    // ---- push and pull (called by the synchronisation, under the sync gate) ----
    // Pushes batches of pending operations until none is left; each acknowledged batch adds to
    // Sent and publishes the new pending count. "clock_ahead" with a server time re-stamps the
    // pending operations from the first one that must move on (Restamp; at most MaxRestamps times
    // per call), keeping those the server may hold; a
    // refusal after the last re-stamp means the server's time is behind this device's stamps:
    // every pending operation is held back (HoldCause::ServerClock when the server's time is behind
    // this device's own clock, else HoldCause::StampsAhead) until the held-back retry, and
    // the push fails with the still-refuses SyncServerException, which a synchronisation takes as
    // that hold. "schema_too_new" and "device_mismatch" halt.
    // A batch refused as too large (413) is halved and sent again, down to one operation; one
    // operation refused so is set aside (kept in the journal, no longer offered) and logged, and
    // the push goes on with the rest in full batches. When the server stated a push limit
    // (capabilities), no body over it is sent: a batch takes the operations that fit (each
    // operation's size measured once per push), and one operation over it alone is set aside the
    // same way. A 400 "invalid_request" that names operations of the batch (rejected_op_ids) sets
    // those aside the same way, and the rest is pushed again.
    // A failure before anything of the upload left (no connection, no byte of the body sent, as the
    // transport tells it) is being offline, not a break: nothing is halved or held back, and the push
    // fails with it at once. A transfer that breaks off without any status is the network's failure
    // and never sets anything aside: it is sent again at once; a batch that breaks
    // PushBreaksBeforeSplit times in a row is halved, and one operation that does is held back
    // (still pending) while everything behind it goes on. An upload that stalls (the transport ends
    // it as a cancellation that is not the token's) or that the server gives up on as too slow (408)
    // is such a break too, but is not sent again at the same size: its batch is halved at once, and
    // no batch body over half the stalled one is sent (one operation over that goes alone) until,
    // once HeldBackRetry has passed since the last stall, batches that go through filling at least
    // half of that cap double it back to the stalled size, where it ends; one operation that stalls
    // alone is held back at once. From then on, pushes
    // hold back unsent every operation at least as large as the smallest one that broke alone; what
    // is held back does not fail the push, and the state carries its count and why. Once the
    // rest went and the retry is due (HeldBackRetry after the last try), the smallest of them goes
    // alone once: when it goes through nothing is held back any longer and the rest follows; when
    // it breaks, it waits for the next retry. A push fails with its last break when it met breaks
    // (the retry's aside) and got no batch through, with the break that exhausts PushBreakBudget
    // breaks without an acknowledged batch, and at its PushStallsPerTry-th stall.
    void PushAll(std::stop_token token);
    QFuture<void> PushAllAsync(std::stop_token token);
    // Pulls pages after the stored cursor until the server has no more (wait: seconds of a long
    // poll, 0 for none); "snapshot_required" applies the snapshot and pulls on from it. A long
    // poll answered at once with nothing new pauses 30 seconds on the time provider.
    void PullAll(std::stop_token token, int waitSeconds);
    QFuture<void> PullAllAsync(std::stop_token token, int waitSeconds);
    // After a "clock_ahead" refusal of the batch (its server time required: ArgumentException
    // "refusal"), in one writer job: realigns the device clock to the server's time and re-stamps,
    // in journal order, every pending operation of this device from the first one that must move on
    // (named in the refusal, or every one of the batch when it names none; before it, one never sent
    // that the server's rule refuses), held back and set aside ones included, above every stamp the
    // server may hold that this device has seen. The rows of the batch it did not name, and those
    // whose upload got no answer that lie at or below the greatest stamp the refusal states the
    // account held (from a server that does not state it: the greatest this device has seen it
    // hold), are ones the server may hold and keep their stamps (LocalStore::RestampAhead). A
    // stated greatest stamp that does not read: SyncServerException, nothing moved. The pairs (old,
    // re-stamped).
    QList<std::pair<Core::Operation, Core::Operation>>
    Restamp(const Core::SyncError& refusal, const QList<Core::Operation>& batch, std::stop_token token = {});
    // In one writer job, observes the stamps of the page (this device's own included), applies the
    // page and stores the cursor: the clock moves only on the writer, so that a re-stamp running
    // there (a push beside this pull) never loses what a page taught it. Adds the page's size to
    // Received. An operation this device cannot apply (its stamp does not read, or its content
    // fails in the store) is set aside, logged once ("OperationSetAside") and passed over: it never
    // holds the cursor.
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
    void RunLoop(std::stop_token runToken);
    // The push of PushAll; mayRetryHeldBack: whether the held-back retry may run when it is due.
    void PushPending(std::stop_token token, bool mayRetryHeldBack);
    // PushPending for a synchronisation: none when it went, or when it left the server-clock hold;
    // the failure otherwise. A sign-out, a halt and the token's cancellation are raised.
    std::exception_ptr TryPush(std::stop_token token, bool mayRetryHeldBack);
    // TryPush on a task of its own, with pages pulled beside it once it has run for
    // PullBesidePushAfter; returns when both have ended, with TryPush's result. A sign-out met by
    // the pulls beside it ends the push and is raised; the token's cancellation ends both.
    std::exception_ptr PushBesidePulls(std::stop_token token, bool mayRetryHeldBack);
    // Pulls (what waits, then long polls) on a task of its own until the push has ended; a sign-out
    // the pulls meet is raised, any other failure of theirs ends them quietly.
    void PullWhilePushing(const QFuture<std::exception_ptr>& push, std::stop_token token);
    // Whether anything is held back (for the network or the server's clock).
    bool Holding() const;
    // Whether operations are held back and their retry is due by the time provider's monotonic clock.
    bool HeldBackRetryDue() const;
    // RetryHeldBack's ask, taken by a full synchronisation: the retry of what is held back falls due
    // at once, or HeldBackRetry after the last retry when that is later.
    void AskHeldBackRetry();
    // What is held back is being tried again (the retry, not the push that held it back).
    void NoteHeldBackRetry();
    // Keeps what this push holds back and why, for the published states; logs each operation held
    // back anew with its size.
    void KeepHeldBack(const QList<Core::Operation>& heldBack, const std::optional<QString>& reason,
                      PushBodySizes& sizes);
    // An acknowledged batch: logs the held-back operations it carried, ends the server-clock hold
    // and lets the upload cap grow back.
    void Acknowledged(const QList<Core::Operation>& batch, std::int64_t body);
    // A batch of more than one operation stalled with that body: no larger body goes for a while.
    void CapUploads(std::int64_t stalledBody);
    // Every pending operation waits: the server refuses their stamps after every re-stamp. The
    // cause is the server's clock only when the refusal's time is behind this device's own clock
    // beyond the server's tolerance, else the stamps they follow (HoldCause::StampsAhead).
    void HoldForServerClock(const Core::SyncError& refusal);
    // The state with the held-back count, cause and reason as the last push left them.
    SyncState WithHeldBack(SyncState state) const;
    // Wakes the loop when the held-back retry falls due; stops the timer when nothing is held back.
    void ScheduleHeldBackRetry();
    // A share of this client for work that may outlive the caller (none when not shared-owned).
    std::shared_ptr<SyncClient> Keep();
    void LogSignInStepFailed(const QString& step, std::exception_ptr error);
    // Sets the pushed operations aside, logs them and publishes the new counts.
    void SetAsidePushed(const QList<Core::Operation>& operations, const QString& reason, std::stop_token token);
    // One "OperationSetAside" warning per entry, with the store's count after them.
    void LogSetAside(const QList<SetAsideOperation>& entries);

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
    // Held while a state is raised; Dispose takes it so that no raise runs after it returns.
    std::recursive_mutex m_publishMutex;
    std::atomic<bool> m_disposed{false};

    std::mutex m_loopMutex;
    std::stop_source m_runSource;
    std::optional<QFuture<void>> m_loop;
    std::atomic<bool> m_forceCapabilities{true};
    // Set at construction, Start and sign-in; the next full synchronisation takes back the
    // operations set aside for push and clears it.
    std::atomic<bool> m_offerSetAsideAgain{true};

    // The body of the smallest single operation whose upload the network kept breaking, while it
    // does: pushes hold back every operation at least that large (only the push, under the sync
    // gate, touches it).
    std::optional<std::int64_t> m_breakingBody;
    // Half the body of the smallest batch whose upload stalled: no larger batch body is sent, so
    // that a path that drops large uploads is not paid a stall again and again. From
    // m_uploadCapGrowsAt (HeldBackRetry after the last stall) every acknowledged batch that filled
    // half of it doubles it; it ends once it would reach m_uploadCapEnd (the first body that
    // stalled), or when a held-back operation goes through again.
    std::optional<std::int64_t> m_uploadCap;
    std::int64_t m_uploadCapEnd = 0;
    std::chrono::milliseconds m_uploadCapGrowsAt{0};
    // What the last push held back and why (under the sync gate), and when the smallest of them is
    // sent alone again (or, while the server's clock is behind, everything pending). Every moment
    // of these spacings is a reading of the time provider's monotonic clock: a wall clock set back
    // or ahead moves none of them.
    std::int64_t m_heldBackCount = 0;
    std::optional<QString> m_heldBackReason;
    std::chrono::milliseconds m_heldBackRetryAt{0};
    // The op ids of pending operations whose upload ended without an answer (no connection as far
    // as this device could tell, a gateway's page, a break, a stall): the server may hold them, so a
    // re-stamp keeps them unless the server names them or they lie above the greatest stamp its
    // refusal states it held. Dropped once acknowledged, re-stamped or named in a clock_ahead
    // refusal (the server takes any stamp it holds, so it holds none it names).
    QSet<QString> m_unanswered;
    // The server refused the pending stamps after every re-stamp: nothing is pushed before the retry.
    bool m_serverClockBehind = false;
    // Why, as the last refusal told it: HoldCause::ServerClock or HoldCause::StampsAhead.
    HoldCause m_serverTimeCause = HoldCause::ServerClock;
    // Set by RetryHeldBack; the next full synchronisation takes it (AskHeldBackRetry).
    std::atomic<bool> m_retryHeldBackNow{false};
    // When what is held back was last tried again, until it goes through: however often the user
    // or the system asks, a server that keeps refusing (or a link that keeps breaking) gets at most
    // one retry a minute. A hold that ended forgets it, so the next hold's first ask goes at once.
    std::optional<std::chrono::milliseconds> m_lastHeldBackRetry;
    // The operations logged as held back, with their upload size, until they go or are no longer held.
    QHash<QString, std::int64_t> m_heldBackLogged;
    // Wakes the loop when the held-back retry falls due (on the time provider).
    std::mutex m_retryTimerMutex;
    std::unique_ptr<Foundation::ITimer> m_retryTimer;

    std::function<void(const Core::Operation&)> PushMeasureHook();
    // Without a Writer, the store actions of WriteAsync run on their callers' threads: one at a
    // time, as the Writer runs them, since a push and the pulls beside it write at once.
    std::mutex m_directWriteMutex;
    std::mutex m_hookMutex;
    std::function<void()> m_writeHook;
    std::function<void(const Core::Operation&)> m_pushMeasureHook;
};

} // namespace Quillmere::Tasks::Sync::Client
