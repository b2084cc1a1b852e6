/*
 * Turns a published sync state into what the user sees, with a small history for what one state
 * alone cannot tell. Next folds each state into a new history, and From reads that history
 * together with the state and the current time. Advance the history with a state before passing
 * both to From, or a third failure in a row is not counted yet. Nothing is stored here and the
 * time comes in as an argument, so equal inputs give equal views.
 */
#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"

#include "Quillmere.Foundation/Errors.h"

#include <QDateTime>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::Instant;

SyncHistory SyncHistory::Next(const SyncState& state, Instant now) const
{
    // The new history starts from the defaults, so whatever a case does not copy is forgotten:
    // Idle ends a run of failures, while Syncing carries it on to the next attempt.
    SyncHistory next;
    switch (state.Status) {
    case SyncStatus::Idle:
        next.LastStatus = SyncStatus::Idle;
        return next;
    case SyncStatus::Syncing:
        next.LastStatus = SyncStatus::Syncing;
        next.ConsecutiveFailures = ConsecutiveFailures;
        next.FailingSince = FailingSince;
        // Repeated Syncing states, such as progress updates, keep the first start time; restarting
        // it each time could keep the footer from ever reaching its delay.
        next.SyncingSince = LastStatus == SyncStatus::Syncing && SyncingSince ? SyncingSince : std::optional(now);
        return next;
    case SyncStatus::Error:
        next.LastStatus = SyncStatus::Error;
        // A failure counts once per attempt: only an Error that directly follows Syncing.
        if (LastStatus == SyncStatus::Syncing) {
            // Syncing, Error, Error, Syncing, Error counts 2: the second Error in a row repeats
            // the same attempt.
            next.ConsecutiveFailures = ConsecutiveFailures + 1;
            next.FailingSince = FailingSince ? FailingSince : std::optional(now);
        } else {
            next.ConsecutiveFailures = ConsecutiveFailures;
            next.FailingSince = FailingSince;
        }
        return next;
    case SyncStatus::Halted:
    case SyncStatus::SignedOut:
        break;
    }
    // Both statuses drop the failure count and the start times, so a later attempt begins from
    // zero.
    next.LastStatus = state.Status;
    return next;
}

namespace {

// Decides whether an Error is shown yet. Three counted failures always show; below that, one with
// a server code stays hidden, and one without a code shows by the time since the last success.
bool FailureShown(const SyncState& state, Instant now, const SyncHistory& history)
{
    if (history.ConsecutiveFailures >= SyncIndicator::FailuresShown)
        return true;
    if (state.ErrorCode)
        return false;
    // Without a last success the first counted failure is the anchor; with neither, only the count
    // can show the failure.
    const std::optional<Instant> anchor = state.LastSuccess ? state.LastSuccess : history.FailingSince;
    return anchor && now.Ticks() - anchor->Ticks() > SyncIndicator::OfflineAfterTicks;
}

// The view of the state's status alone.
SyncIndicatorView StatusView(const SyncState& state, Instant now, const SyncHistory& history)
{
    SyncIndicatorView view;
    view.LastSynced = state.LastSuccess;
    switch (state.Status) {
    case SyncStatus::Idle:
        return view;
    case SyncStatus::Syncing:
        // Until the delay has passed the view stays the quiet default, so a short sync does not
        // flash in the footer.
        if (history.SyncingSince && now.Ticks() - history.SyncingSince->Ticks() >= SyncIndicator::SyncingShownAfterTicks) {
            view.Footer = SyncFooter::Syncing;
            view.Line = SyncLine::Syncing;
            if (state.PendingCount > 0)
                view.PendingChanges = state.PendingCount;
        }
        return view;
    case SyncStatus::Error:
        if (!FailureShown(state, now, history))
            return view;
        view.LastSynced.reset();
        view.NextAttempt = state.NextAttempt;
        if (state.ErrorCode) {
            view.Footer = SyncFooter::Problem;
            view.Line = SyncLine::Problem;
            view.Code = state.ErrorCode;
        } else {
            view.Footer = SyncFooter::Offline;
            view.Line = SyncLine::Offline;
        }
        return view;
    case SyncStatus::Halted:
        // Starting over drops the last sync time set above.
        view = SyncIndicatorView{};
        view.Line = SyncLine::Halted;
        view.Code = state.ErrorCode;
        if (state.ErrorCode == u"schema_too_new")
            view.Banner = SyncBanner::SchemaTooNew;
        else if (state.ErrorCode == u"device_mismatch")
            view.Banner = SyncBanner::DeviceMismatch;
        return view;
    case SyncStatus::SignedOut:
        view = SyncIndicatorView{};
        if (state.ErrorCode == u"token_revoked") {
            view.Line = SyncLine::SignedOut;
            view.Code = state.ErrorCode;
            view.Banner = SyncBanner::TokenRevoked;
        } else if (state.ErrorCode == u"unauthorized") {
            view.Line = SyncLine::SignedOut;
            view.Code = state.ErrorCode;
            view.Banner = SyncBanner::Unauthorized;
        } else {
            view.Line = SyncLine::NotSignedIn;
        }
        return view;
    }
    return view;
}

} // namespace

SyncIndicatorView SyncIndicator::From(const SyncState& state, Instant now, const SyncHistory& history)
{
    SyncIndicatorView view = StatusView(state, now, history);
    // What sync had to set aside stays in sight for as long as it is kept, whatever the status,
    // unless nobody is signed in.
    if (state.SetAsideCount > 0 && state.Status != SyncStatus::SignedOut)
        view.SetAside = state.SetAsideCount;
    // So do the operations held back (an upload the network keeps breaking, the server's clock
    // behind, stamps ahead of the server's time), while sync runs; the footer shows that they wait
    // when it shows nothing else.
    if (state.HeldBackCount > 0 && state.Status != SyncStatus::SignedOut && state.Status != SyncStatus::Halted) {
        view.HeldBack = state.HeldBackCount;
        // A held-back count without a cause is shown as a network hold.
        view.HeldBackCause = state.HeldBackCause == HoldCause::None ? HoldCause::Network : state.HeldBackCause;
        if (view.Footer == SyncFooter::None)
            view.Footer = SyncFooter::Waiting;
    }
    return view;
}

int SyncIndicator::DayOf(Instant moment, Instant now, const QTimeZone& zone)
{
    if (!zone.isValid())
        throw Foundation::ArgumentNullException(QStringLiteral("zone"));
    // Days are compared as calendar dates in the zone, not as 24-hour spans: 23:50 seen at 00:10
    // is already yesterday (1).
    const auto localDate = [&zone](Instant instant) {
        return instant.ToQDateTime().toTimeZone(zone).date();
    };
    const QDate day = localDate(moment);
    const QDate today = localDate(now);
    if (day == today)
        return 0;
    if (day.addDays(1) == today)
        return 1;
    // Future days end here too, so tomorrow also gives 2.
    return 2;
}

} // namespace Quillmere::Tasks::Sync::Client
