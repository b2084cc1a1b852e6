// What a push holds back, and why: operations whose upload the network keeps breaking, everything
// pending while the server refuses this device's stamps (its clock behind, or stamps ahead that it
// does not take), the upload cap a stall teaches and how it grows back,
// the retry of what is held back and the log lines of all of it.
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/PushUploadEnd.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"

#include <algorithm>
#include <new>

namespace Quillmere::Tasks::Sync::Client {

void SyncClient::RetryHeldBack()
{
    m_retryHeldBackNow = true;
    RequestSync();
}

bool SyncClient::Holding() const
{
    return m_heldBackCount > 0 || m_serverClockBehind;
}

bool SyncClient::HeldBackRetryDue() const
{
    return (m_breakingBody || m_serverClockBehind) && m_time->Monotonic() >= m_heldBackRetryAt;
}

void SyncClient::AskHeldBackRetry()
{
    if (!Holding())
        return;
    std::chrono::milliseconds due = m_time->Monotonic();
    if (m_lastHeldBackRetry)
        due = std::max(due, *m_lastHeldBackRetry + m_options.HeldBackRetry);
    m_heldBackRetryAt = std::min(m_heldBackRetryAt, due);
}

void SyncClient::NoteHeldBackRetry()
{
    m_lastHeldBackRetry = m_time->Monotonic();
}

void SyncClient::KeepHeldBack(const QList<Core::Operation>& heldBack, const std::optional<QString>& reason,
                              PushBodySizes& sizes)
{
    m_heldBackCount = heldBack.size();
    if (heldBack.isEmpty())
        m_heldBackReason.reset();
    else if (reason)
        m_heldBackReason = reason;
    QHash<QString, std::int64_t> logged;
    for (const Core::Operation& operation : heldBack) {
        const auto known = m_heldBackLogged.constFind(operation.OpId);
        if (known != m_heldBackLogged.cend()) {
            logged.insert(operation.OpId, *known);
            continue;
        }
        const std::int64_t body = sizes.Alone(operation);
        logged.insert(operation.OpId, body);
        StoreLog::OperationHeldBack(m_logger, operation.OpId, body, m_heldBackReason.value_or(QString()),
                                    m_heldBackCount);
    }
    // What is no longer held back and did not go (re-stamped, or released and cut off) is logged
    // anew should it be held back again.
    m_heldBackLogged = std::move(logged);
}

void SyncClient::Acknowledged(const QList<Core::Operation>& batch, std::int64_t body)
{
    for (const Core::Operation& operation : batch) {
        const auto known = m_heldBackLogged.constFind(operation.OpId);
        if (known == m_heldBackLogged.cend())
            continue;
        const std::int64_t size = *known;
        m_heldBackLogged.erase(known);
        StoreLog::HeldBackSent(m_logger, operation.OpId, size, m_heldBackLogged.size());
    }
    if (m_serverClockBehind) {
        m_serverClockBehind = false;
        m_lastHeldBackRetry.reset();
        StoreLog::PushesResumed(m_logger, m_store->PendingCount());
    }
    // A minute after the last stall, each batch that goes through filling at least half the cap
    // doubles it; once that would bring it back to the body that stalled first (within the
    // halving's rounding), bodies of any size go again.
    if (m_uploadCap && body * 2 > *m_uploadCap && m_time->Monotonic() >= m_uploadCapGrowsAt) {
        if (*m_uploadCap * 2 + 1 >= m_uploadCapEnd)
            m_uploadCap.reset();
        else
            *m_uploadCap *= 2;
    }
}

void SyncClient::CapUploads(std::int64_t stalledBody)
{
    const std::int64_t half = stalledBody / 2;
    if (!m_uploadCap)
        m_uploadCapEnd = stalledBody;
    m_uploadCap = std::min(m_uploadCap.value_or(half), half);
    m_uploadCapGrowsAt = m_time->Monotonic() + m_options.HeldBackRetry;
}

void SyncClient::HoldForServerClock(const Core::SyncError& refusal)
{
    // Only a server whose time is behind this device's own clock beyond its tolerance is said to
    // be behind; otherwise the stamps wait for what they follow, not for the server's clock. (The
    // refusal's time lies within Core::ServerTimes, as every one the requests let through.)
    const std::int64_t tolerance =
        refusal.MaxSkewMs && *refusal.MaxSkewMs >= 0 ? *refusal.MaxSkewMs : DeviceClock::DefaultServerTolerance;
    const HoldCause cause = refusal.ServerTimeMs && m_clock->UncorrectedNow() - *refusal.ServerTimeMs > tolerance
                                ? HoldCause::ServerClock
                                : HoldCause::StampsAhead;
    if (!m_serverClockBehind || cause != m_serverTimeCause)
        StoreLog::PushesWaiting(m_logger, cause == HoldCause::ServerClock ? ServerClockText() : StampsAheadText(),
                                m_store->PendingCount());
    m_serverTimeCause = cause;
    m_serverClockBehind = true;
    m_heldBackRetryAt = m_time->Monotonic() + m_options.HeldBackRetry;
}

SyncState SyncClient::WithHeldBack(SyncState state) const
{
    if (m_serverClockBehind) {
        const bool clock = m_serverTimeCause == HoldCause::ServerClock;
        state.HeldBackCount = m_store->PendingCount();
        state.HeldBackReason =
            state.HeldBackCount > 0 ? std::optional(clock ? ServerClockText() : StampsAheadText()) : std::nullopt;
        state.HeldBackCause = state.HeldBackCount > 0 ? m_serverTimeCause : HoldCause::None;
        return state;
    }
    state.HeldBackCount = m_heldBackCount;
    state.HeldBackReason = m_heldBackReason;
    state.HeldBackCause = m_heldBackCount > 0 ? HoldCause::Network : HoldCause::None;
    return state;
}

std::exception_ptr SyncClient::TryPush(std::stop_token token, bool mayRetryHeldBack)
{
    try {
        PushPending(token, mayRetryHeldBack);
        return nullptr;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const SyncHaltedException&) {
        throw;
    } catch (const SyncSignedOutException&) {
        throw;
    } catch (const SyncServerException& refused) {
        // The server's clock is behind: what waits for it is held back, not a failure.
        if (m_serverClockBehind && refused.Code() == u"clock_ahead")
            return nullptr;
        return std::current_exception();
    } catch (const Foundation::OperationCanceledException&) {
        if (token.stop_requested())
            throw;
        // Not this token: the transport cut an upload that stalled.
        return std::current_exception();
    } catch (...) {
        return std::current_exception();
    }
}

void SyncClient::ScheduleHeldBackRetry()
{
    std::lock_guard lock(m_retryTimerMutex);
    if (m_disposed)
        return;
    if (!Holding()) {
        if (m_retryTimer)
            m_retryTimer->Change(std::chrono::milliseconds(-1), std::chrono::milliseconds(0));
        return;
    }
    const std::chrono::milliseconds due =
        std::max(m_heldBackRetryAt - m_time->Monotonic(), std::chrono::milliseconds(0));
    if (!m_retryTimer) {
        // The wake-up of RequestSync: a long poll under way ends and a full synchronisation runs.
        m_retryTimer =
            m_time->CreateTimer([wake = m_wake] { wake->ReleaseIfZero(); }, due, std::chrono::milliseconds(0));
        return;
    }
    m_retryTimer->Change(due, std::chrono::milliseconds(0));
}

} // namespace Quillmere::Tasks::Sync::Client
