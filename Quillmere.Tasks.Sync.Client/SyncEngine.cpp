// The engine of SyncClient: its lifecycle, the run loop with its back-off, the race between a
// wake-up and the long poll, and one synchronisation.
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/LinkedStopSource.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"

#include <algorithm>
#include <new>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::Instant;
using Foundation::OperationCanceledException;

std::shared_ptr<SyncClient>
SyncClient::Create(std::shared_ptr<LocalStore> store, std::shared_ptr<const Foundation::HttpClient> http,
                   std::optional<SyncClientOptions> options, std::shared_ptr<Foundation::TimeProvider> time,
                   std::shared_ptr<ITokenProtector> protector, std::shared_ptr<DeviceClock> clock,
                   std::shared_ptr<Foundation::ILogger> logger)
{
    return std::make_shared<SyncClient>(std::move(store), std::move(http), std::move(options), std::move(time),
                                        std::move(protector), std::move(clock), std::move(logger));
}

std::shared_ptr<SyncClient> SyncClient::Keep()
{
    return weak_from_this().lock();
}

void SyncClient::Start()
{
    std::lock_guard lock(m_loopMutex);
    if (m_loop || m_disposed)
        return;
    std::shared_ptr<SyncClient> self = Keep();
    if (!self)
        throw Foundation::InvalidOperationException(
            QStringLiteral("The sync loop runs only on a client held by a std::shared_ptr."));
    // Wake-ups asked for before the start are dropped: the loop synchronises at once anyway.
    m_wake->TakeAll();
    m_forceCapabilities = true;
    m_offerSetAsideAgain = true;
    const std::stop_token token = m_runSource.get_token();
    // The loop holds its own share of the client, so nothing it touches is freed under it.
    m_loop = Foundation::Async::Run<void>([self = std::move(self), token] { self->RunLoop(token); });
}

void SyncClient::RequestSync()
{
    m_wake->ReleaseIfZero();
}

QFuture<void> SyncClient::StopAsync()
{
    std::optional<QFuture<void>> loop;
    {
        std::lock_guard lock(m_loopMutex);
        m_runSource.request_stop();
        loop = m_loop;
    }
    if (!loop)
        return Foundation::Async::Completed();
    return Foundation::Async::Run<void>([loop = *loop] {
        try {
            Foundation::Async::Await(loop);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // The loop ends by cancellation or disposal; neither is a failure of the stop.
        }
    });
}

std::chrono::milliseconds SyncClient::RetryDelay(std::int32_t consecutiveFailures, const SyncClientOptions& options)
{
    if (consecutiveFailures < 1)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("consecutiveFailures"),
                                                      QStringLiteral("The failure count must be at least 1."));
    const int exponent = std::min(consecutiveFailures - 1, 30);
    const long double base = static_cast<long double>(options.RetryBase.count());
    const long double delay = base * static_cast<long double>(std::int64_t{1} << exponent);
    const long double cap = static_cast<long double>(options.RetryCap.count());
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(delay, cap)));
}

void SyncClient::RunLoop(std::stop_token runToken)
{
    std::int32_t failures = 0;
    bool synchronizeNow = true;
    while (!runToken.stop_requested() && !m_disposed) {
        std::optional<std::chrono::milliseconds> wait;
        try {
            if (synchronizeNow)
                Synchronize(0, runToken);
            synchronizeNow = WaitForChanges(runToken);
            failures = 0;
            continue;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const SyncHaltedException&) {
            return; // the state is Halted already
        } catch (const SyncSignedOutException&) {
            failures = 0; // waits for a wake-up without limit
        } catch (...) {
            if (runToken.stop_requested() || m_disposed)
                return;
            ++failures;
            wait = RetryDelay(failures);
            // What is held back is tried again at least as often as when nothing fails.
            if (Holding())
                wait = std::min(*wait, m_options.HeldBackRetry);
            StoreLog::SyncRetry(m_logger, failures, *wait);
            SyncState next = State();
            next.NextAttempt = m_time->UtcNow().AddTicks(wait->count() * Instant::TicksPerMillisecond);
            Publish(next);
        }
        try {
            // Timed by the system clock; a wake-up ends the wait early.
            m_wake->Wait(runToken, wait);
        } catch (const OperationCanceledException&) {
            return;
        } catch (const Foundation::ObjectDisposedException&) {
            return;
        }
        synchronizeNow = true;
    }
}

bool SyncClient::WaitForChanges(std::stop_token runToken)
{
    Foundation::LinkedStopSource linked(runToken);
    const QFuture<bool> wake = m_wake->WaitAsync(linked.Token());
    const QFuture<void> poll = SynchronizeAsync(LongPollSeconds, linked.Token());
    Foundation::Async::AwaitAny({wake, poll});
    linked.Cancel();

    bool woke = false;
    std::exception_ptr wakeFailure;
    try {
        woke = Foundation::Async::Await(wake);
    } catch (const OperationCanceledException&) {
        // expected: the long poll ended first
    } catch (...) {
        wakeFailure = std::current_exception();
    }
    try {
        Foundation::Async::Await(poll);
    } catch (const OperationCanceledException&) {
        if (!woke || runToken.stop_requested())
            throw;
    }
    if (wakeFailure)
        std::rethrow_exception(wakeFailure);
    return woke;
}

std::exception_ptr SyncClient::PushBesidePulls(std::stop_token token, bool mayRetryHeldBack)
{
    // The push has a token of its own, so that a sign-out the pulls meet ends it too. It is always
    // waited for before this returns: the synchronisation holds the sync gate until both have ended.
    Foundation::LinkedStopSource pushing(token);
    const QFuture<std::exception_ptr> push = Foundation::Async::Run<std::exception_ptr>(
        [this, pushToken = pushing.Token(), mayRetryHeldBack] { return TryPush(pushToken, mayRetryHeldBack); });
    try {
        if (!Foundation::Async::WaitFinished(push, token, PullBesidePushAfter))
            PullWhilePushing(push, token);
    } catch (...) {
        pushing.Cancel();
        Foundation::Async::WaitFinished(push, {});
        throw;
    }
    // Ends on the token by itself; its halt, sign-out or cancellation is raised here.
    return Foundation::Async::Await(push);
}

void SyncClient::PullWhilePushing(const QFuture<std::exception_ptr>& push, std::stop_token token)
{
    Foundation::LinkedStopSource pulling(token);
    // What waits at the server first, then one long poll after another: each page is applied as it
    // comes, as a writer job like any other.
    const QFuture<void> pulls = Foundation::Async::Run<void>([this, pullToken = pulling.Token()] {
        int wait = 0;
        for (;;) {
            PullAll(pullToken, wait);
            wait = LongPollSeconds;
        }
    });
    // Both end on the token by themselves.
    Foundation::Async::AwaitAny({push, pulls});
    pulling.Cancel();
    try {
        Foundation::Async::Await(pulls);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const SyncSignedOutException&) {
        throw;
    } catch (...) {
        // Cancelled as the push ended, or by the token (which the push raises); any other failure
        // is the pull after the push's to meet again and report.
    }
}

QFuture<void> SyncClient::SynchronizeAsync(int waitSeconds, std::stop_token token)
{
    return Foundation::Async::Run<void>([self = Keep(), this, waitSeconds, token] { Synchronize(waitSeconds, token); });
}

void SyncClient::Synchronize(int waitSeconds, std::stop_token token)
{
    const bool full = waitSeconds == 0;
    Foundation::AsyncGate::Lease lease = m_syncGate->Enter(token);
    try {
        if (!IsSignedIn())
            throw SyncSignedOutException(QStringLiteral("signed_out"), QStringLiteral("Not signed in."));
        if (full) {
            // The server's reasons for a set-aside push (too large, refused) may no longer hold:
            // its limit or its checks may have changed since. Once per start or sign-in, each is
            // offered again; one refused again is set aside again.
            if (m_offerSetAsideAgain.exchange(false)) {
                try {
                    Write([](LocalStore& store) { store.OfferSetAsidePushesAgain(); }, token);
                } catch (...) {
                    m_offerSetAsideAgain = true;
                    throw;
                }
            }
            // The user asked, or the network came back: what is held back goes in this one,
            // unless it was tried again within the last minute.
            if (m_retryHeldBackNow.exchange(false))
                AskHeldBackRetry();
            SyncState syncing = WithHeldBack(State());
            syncing.Status = SyncStatus::Syncing;
            syncing.PendingCount = m_store->PendingCount();
            syncing.SetAsideCount = m_store->SetAsideCount();
            Publish(syncing);
        }
        m_capabilities->Refresh(m_forceCapabilities.load(), token);
        m_forceCapabilities = false;

        const std::chrono::milliseconds started = m_time->Monotonic();
        ResetCounters();
        // Operations held back (a breaking upload, the server's clock) do not fail the push. A push
        // that failed otherwise (the network, a refusal, the store) does not keep the other
        // devices' operations out either: the pull still runs, then the push's failure fails the
        // synchronisation, so that the loop backs off before it tries again. A push under way
        // keeps them out neither: pages are pulled beside it.
        const std::exception_ptr pushFailed = full ? PushBesidePulls(token, false) : nullptr;
        PullAll(token, waitSeconds);
        if (pushFailed)
            std::rethrow_exception(pushFailed);

        SyncState done = WithHeldBack(SyncState{});
        done.Status = SyncStatus::Idle;
        done.LastSuccess = m_time->UtcNow();
        done.PendingCount = m_store->PendingCount();
        done.SetAsideCount = m_store->SetAsideCount();
        Publish(done);
        const std::int64_t elapsed = (m_time->Monotonic() - started).count();
        StoreLog::SyncDone(m_logger, static_cast<std::int32_t>(Sent()), static_cast<std::int32_t>(Received()), elapsed);
        // The held-back retry goes after the pull, with pages pulled beside it, so that an upload
        // that stalls again keeps no page waiting; when it goes through, everything held back
        // follows.
        if (full && HeldBackRetryDue()) {
            if (const std::exception_ptr failed = PushBesidePulls(token, true))
                std::rethrow_exception(failed);
            SyncState retried = WithHeldBack(State());
            retried.PendingCount = m_store->PendingCount();
            retried.SetAsideCount = m_store->SetAsideCount();
            Publish(retried);
        }
        ScheduleHeldBackRetry();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const SyncHaltedException& halt) {
        SyncState halted = WithHeldBack(State());
        halted.Status = SyncStatus::Halted;
        halted.PendingCount = m_store->PendingCount();
        halted.SetAsideCount = m_store->SetAsideCount();
        halted.Error = halt.Message();
        halted.ErrorCode = halt.Code();
        halted.NextAttempt.reset();
        Publish(halted);
        throw;
    } catch (const SyncSignedOutException& signedOut) {
        PublishSignedOut(signedOut);
        throw;
    } catch (const std::exception& failure) {
        if (token.stop_requested() && dynamic_cast<const OperationCanceledException*>(&failure))
            throw;
        SyncState error = WithHeldBack(State());
        error.Status = SyncStatus::Error;
        error.PendingCount = m_store->PendingCount();
        // A page applied before the failure may have set operations aside: shown at once.
        error.SetAsideCount = m_store->SetAsideCount();
        if (const auto* server = dynamic_cast<const SyncServerException*>(&failure)) {
            error.Error = server->Message();
            error.ErrorCode = server->Code();
        } else {
            const auto* own = dynamic_cast<const Foundation::Exception*>(&failure);
            error.Error = own ? own->Message() : QString::fromUtf8(failure.what());
            error.ErrorCode.reset();
        }
        Publish(error);
        throw;
    }
}

} // namespace Quillmere::Tasks::Sync::Client
