/*
 * Sets up the sync client, runs its store actions, publishes its states and shuts it down. The
 * constructor derives a first state from the stored credentials without raising it; after that,
 * the methods here replace the state through Publish, which takes the publish lock first and the
 * state lock inside it. Store actions go through WriteAsync, as a job of the Writer or on the
 * caller's thread under a mutex, and the capabilities write by the same route. Dispose silences
 * publishing before it cancels anything, so the wind-down reaches no listener.
 */
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentNullException;

namespace {

// Checks inside the initializer list, so a null store is refused before a later initializer such
// as the default clock's calls into it.
template <typename T> T Required(T value, const char* name)
{
    if (!value)
        throw ArgumentNullException(QString::fromLatin1(name));
    return value;
}

} // namespace

// Members initialize in the order the header declares them, not the order written here. The
// default clock reads m_store and m_time and the requests take five earlier members, so moving a
// declaration can break this list.
SyncClient::SyncClient(std::shared_ptr<LocalStore> store, std::shared_ptr<const Foundation::HttpClient> http,
                       std::optional<SyncClientOptions> options, std::shared_ptr<Foundation::TimeProvider> time,
                       std::shared_ptr<ITokenProtector> protector, std::shared_ptr<DeviceClock> clock,
                       std::shared_ptr<Foundation::ILogger> logger)
    : m_store(Required(std::move(store), "store")), m_http(Required(std::move(http), "http")),
      m_options(options ? std::move(*options) : SyncClientOptions()),
      m_time(time ? std::move(time) : Foundation::TimeProvider::SystemShared()),
      m_protector(protector ? std::move(protector) : TokenProtector::ForCurrentPlatform()),
      m_clock(clock ? std::move(clock) : m_store->NewClock(m_time)),
      m_logger(logger ? std::move(logger) : Foundation::NullLogger::Instance()),
      m_requests(m_store, m_http, m_protector, m_time, m_options.StallLimit,
                 // The time of every answer of the sync server's own checks the clock: a wall clock
                 // off by more than the server's tolerance, either way, is corrected, and a
                 // correction lasts only while it is.
                 [clock = m_clock](std::int64_t serverMilliseconds, std::chrono::milliseconds took) {
                     // The callback owns a share of the clock instead of capturing this, so it
                     // doesn't depend on the client's lifetime.
                     clock->CheckServerTime(serverMilliseconds, took);
                 }),
      m_wake(Foundation::WakeSignal::Create(QStringLiteral("SyncClient"))),
      m_syncGate(Foundation::AsyncGate::Create(QStringLiteral("SyncClient")))
{
    // Both callbacks hold a plain this, so they must not run once the client is gone.
    m_capabilities = std::make_unique<ServerCapabilities>(
        m_store, m_http, m_time, [this](StoreAction action) { return WriteAsync(std::move(action)); },
        [this](std::stop_token token) { return DevicesAsync(token); }, m_logger);
    const std::int64_t pending = m_store->PendingCount();
    if (IsSignedIn()) {
        m_state = SyncState::Initial(pending, m_store->SetAsideCount());
    } else {
        m_state.Status = SyncStatus::SignedOut;
        m_state.PendingCount = pending;
        m_state.SetAsideCount = m_store->SetAsideCount();
        m_state.Error = QStringLiteral("Not signed in.");
        m_state.ErrorCode = QStringLiteral("signed_out");
    }
}

SyncClient::~SyncClient()
{
    Dispose();
}

SyncState SyncClient::State() const
{
    std::lock_guard lock(m_stateMutex);
    return m_state;
}

bool SyncClient::IsSignedIn() const
{
    // Asks the store on each call, so the answer can differ from the last published Status until
    // the next Publish.
    return m_store->LoadCredentials().Found;
}

QFuture<void> SyncClient::WriteAsync(StoreAction action)
{
    // Checked before the hook wraps the action, since the wrapper would never test as empty. This
    // throws to the caller directly, whereas a failing action fails the future.
    if (!action)
        throw ArgumentNullException(QStringLiteral("action"));
    std::function<void()> hook;
    {
        std::lock_guard lock(m_hookMutex);
        hook = m_writeHook;
    }
    // The closure takes over the old action before the assignment replaces it. If the hook throws,
    // the action does not run.
    if (hook)
        action = [hook = std::move(hook), action = std::move(action)](LocalStore& store) {
            hook();
            action(store);
        };
    if (m_options.Writer) {
        // A job of no result: its future is the caller's to wait for as it is.
        return m_options.Writer->Run<void>([action = std::move(action)](LocalStore& store) { action(store); });
    }
    try {
        // Not recursive: without a Writer, an action must not call WriteAsync on this client from
        // inside itself.
        std::lock_guard one(m_directWriteMutex);
        action(*m_store);
    } catch (...) {
        return Foundation::Async::FromException<void>(std::current_exception());
    }
    return Foundation::Async::Completed();
}

void SyncClient::Write(StoreAction action, std::stop_token token)
{
    Foundation::Async::Await(WriteAsync(std::move(action)), token);
}

// The publish mutex is recursive, so a listener may publish or dispose on the raising thread
// without blocking itself.
void SyncClient::Publish(const SyncState& state)
{
    // Held through the raise, so that Dispose returns only when no listener runs any more.
    std::lock_guard publishing(m_publishMutex);
    if (m_disposed)
        return;
    SyncStatus previous;
    {
        std::lock_guard lock(m_stateMutex);
        previous = m_state.Status;
        m_state = state;
    }
    // The status is compared with the state this call replaced, so each change is logged once. A
    // failure without a machine code (the network's, say) is logged with its message instead, so
    // that the line still says why.
    if (previous != state.Status) {
        const bool failed = state.Status == SyncStatus::Error || state.Status == SyncStatus::Halted ||
                            state.Status == SyncStatus::SignedOut;
        // An Error state with no code and the message "Host unreachable" logs that message; an
        // Idle state logs its code even when that is empty.
        StoreLog::SyncStatus(m_logger, SyncStatusName(state.Status),
                             state.ErrorCode || !failed ? state.ErrorCode : state.Error, state.PendingCount);
    }
    m_stateChanged.Raise(state);
}

void SyncClient::PublishSignedOut(const SyncSignedOutException& failure)
{
    SyncState next = State();
    next.Status = SyncStatus::SignedOut;
    next.PendingCount = m_store->PendingCount();
    next.SetAsideCount = m_store->SetAsideCount();
    next.Error = failure.Message();
    next.ErrorCode = failure.Code();
    next.NextAttempt.reset();
    Publish(next);
}

// Starts from a default state, so whatever is not set below, the next attempt included, is reset
// rather than carried over.
void SyncClient::PublishSignedOut()
{
    SyncState next;
    next.Status = SyncStatus::SignedOut;
    next.LastSuccess = State().LastSuccess;
    next.SetAsideCount = State().SetAsideCount;
    next.PendingCount = m_store->PendingCount();
    next.Error = QStringLiteral("Signed out.");
    next.ErrorCode = QStringLiteral("signed_out");
    Publish(next);
}

void SyncClient::Dispose()
{
    {
        std::lock_guard publishing(m_publishMutex);
        m_disposed = true;
        m_stateChanged.Clear();
    }
    {
        std::lock_guard lock(m_loopMutex);
        // Stop callbacks registered on this source run right here, under m_loopMutex, so they must
        // not lock it.
        m_runSource.request_stop();
    }
    std::unique_ptr<Foundation::ITimer> retryTimer;
    {
        std::lock_guard lock(m_retryTimerMutex);
        // Moved out so that Stop runs without m_retryTimerMutex held; a repeated Dispose finds no
        // timer left.
        retryTimer = std::move(m_retryTimer);
    }
    if (retryTimer)
        retryTimer->Stop();
    // Comes after the stop request, so a waiter released by this already sees its run token
    // cancelled.
    m_wake->Dispose();
    m_syncGate->Dispose();
    if (m_capabilities)
        m_capabilities->Dispose();
}

} // namespace Quillmere::Tasks::Sync::Client
