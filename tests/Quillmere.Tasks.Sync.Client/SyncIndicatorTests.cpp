/*
 * Checks how a published sync state becomes what the user sees. SyncHistory::Next folds each state
 * into a small record of failures and start moments, and SyncIndicator::From combines the state,
 * the current time and that record into a view with footer, line, banner and counts. The order
 * matters: the history is advanced with a state first, and the view is then made from both. DayOf
 * separately tells how many calendar days back a moment lies in a given time zone. The moments are
 * fixed values passed in, so limits can be tested to the tick.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;

namespace {

const Instant T0 = Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 12, 0, 0);

// A moment the given number of ticks after T0. Tests count from it, so only distances between
// moments matter and not the date itself.
Instant At(std::int64_t ticks)
{
    return T0.AddTicks(ticks);
}
constexpr std::int64_t Second = Instant::TicksPerSecond;
constexpr std::int64_t Minute = Instant::TicksPerMinute;

// Builds a state from the fields the indicator tests vary. Leaving out the code stands for a
// failure without a server answer, such as a broken network; a code stands for a refusal by the
// server.
SyncState State(SyncStatus status, std::optional<QString> code = std::nullopt,
                std::optional<Instant> lastSuccess = std::nullopt, std::int64_t pending = 0,
                std::optional<Instant> next = std::nullopt)
{
    SyncState state;
    state.Status = status;
    state.ErrorCode = std::move(code);
    state.LastSuccess = lastSuccess;
    state.PendingCount = pending;
    state.NextAttempt = next;
    // The message is present exactly when there is a code, so the states without a code here have
    // no error text either.
    state.Error = state.ErrorCode ? std::optional<QString>(QStringLiteral("message")) : std::nullopt;
    return state;
}

// Fills the record in field order: last status, failures in a row, start of the failing run, start
// of the running synchronisation. The defaults give a record with no failure and no start.
SyncHistory History(SyncStatus last, std::int32_t failures = 0, std::optional<Instant> failingSince = std::nullopt,
                    std::optional<Instant> syncingSince = std::nullopt)
{
    return SyncHistory{last, failures, failingSince, syncingSince};
}

TEST(SyncHistoryTest, Next)
{
    // Ten seconds lie between the two moments, so an expected value shows whether Next took the
    // current time or kept an older one.
    const Instant now = At(10 * Second);
    const Instant earlier = At(0);
    struct Case {
        const char* name;
        SyncHistory previous;
        SyncStatus status;
        SyncHistory expected;
    };
    // A failure is counted only on the step from Syncing to Error, so repeated Error states of one
    // attempt count once. Syncing carries the failures and their first moment along, since a retry
    // is not yet a success. For example, one failure since "earlier", then Syncing, then Error
    // gives two failures, still since "earlier". Idle, Halted, SignedOut and an unknown status
    // give an empty record that holds only the status.
    const Case cases[] = {
        {"idle clears", History(SyncStatus::Error, 4, earlier), SyncStatus::Idle, History(SyncStatus::Idle)},
        {"first syncing starts now", History(SyncStatus::Idle), SyncStatus::Syncing,
         History(SyncStatus::Syncing, 0, std::nullopt, now)},
        {"syncing again keeps its start", History(SyncStatus::Syncing, 0, std::nullopt, earlier), SyncStatus::Syncing,
         History(SyncStatus::Syncing, 0, std::nullopt, earlier)},
        {"syncing without a start starts now", History(SyncStatus::Syncing), SyncStatus::Syncing,
         History(SyncStatus::Syncing, 0, std::nullopt, now)},
        {"syncing after error starts anew, keeps failures", History(SyncStatus::Error, 2, earlier, earlier),
         SyncStatus::Syncing, History(SyncStatus::Syncing, 2, earlier, now)},
        {"error after syncing counts one", History(SyncStatus::Syncing, 0, std::nullopt, earlier), SyncStatus::Error,
         History(SyncStatus::Error, 1, now)},
        {"second failure keeps the first moment", History(SyncStatus::Syncing, 1, earlier, earlier), SyncStatus::Error,
         History(SyncStatus::Error, 2, earlier)},
        {"error after error counts none", History(SyncStatus::Error, 1, earlier), SyncStatus::Error,
         History(SyncStatus::Error, 1, earlier)},
        {"error after idle counts none", History(SyncStatus::Idle), SyncStatus::Error, History(SyncStatus::Error)},
        {"halted starts over", History(SyncStatus::Error, 3, earlier), SyncStatus::Halted, History(SyncStatus::Halted)},
        {"signed out starts over", History(SyncStatus::Syncing, 3, earlier, earlier), SyncStatus::SignedOut,
         History(SyncStatus::SignedOut)},
        {"unknown status starts over", History(SyncStatus::Error, 3, earlier), static_cast<SyncStatus>(9),
         History(static_cast<SyncStatus>(9))},
    };
    for (const Case& c : cases) {
        const SyncHistory before = c.previous;
        // The state carries nothing but its status, so these results depend only on the previous
        // record, the status and the time.
        EXPECT_EQ(c.previous.Next(State(c.status), now), c.expected) << c.name;
        EXPECT_EQ(c.previous, before) << c.name; // the receiver is unchanged
    }
}

TEST(SyncIndicatorTest, From)
{
    const Instant now = At(10 * Minute);
    const Instant fourMinutesAgo = now.AddTicks(-4 * Minute);
    const Instant fiveMinutesAgo = now.AddTicks(-5 * Minute);
    // One tick past five minutes. Together with the exact five minutes above, it pins the limit: a
    // success exactly five minutes old still counts as recent, and one tick more does not.
    const Instant justOverFive = now.AddTicks(-5 * Minute - 1);
    const Instant next = now.AddTicks(8 * Second);
    const QString code = QStringLiteral("server_error");

    // The quiet view: defaults plus the last success. It is expected not only for Idle but also
    // for a synchronisation or a failure that is too recent to show.
    SyncIndicatorView plain;
    plain.LastSynced = fourMinutesAgo;
    SyncIndicatorView syncing;
    syncing.Footer = SyncFooter::Syncing;
    syncing.Line = SyncLine::Syncing;
    syncing.LastSynced = fourMinutesAgo;
    // Pending changes appear only while a synchronisation is shown. The idle case has 3 pending
    // and the short synchronisation has 5, yet both expect the quiet view; a count of zero leaves
    // the field empty.
    SyncIndicatorView syncingWithPending = syncing;
    syncingWithPending.PendingChanges = 5;
    // The offline and problem views give the next attempt but leave the last success empty, even
    // where the state has one. Only the problem view carries a code.
    SyncIndicatorView offline;
    offline.Footer = SyncFooter::Offline;
    offline.Line = SyncLine::Offline;
    offline.NextAttempt = next;
    SyncIndicatorView problem;
    problem.Footer = SyncFooter::Problem;
    problem.Line = SyncLine::Problem;
    problem.NextAttempt = next;
    problem.Code = code;
    // The untouched default view, expected while a device that never synced has not been failing
    // for long enough.
    SyncIndicatorView neverSynced;
    // Used for a sign-out by the user or without a code: no code and no banner, and the state's
    // last success is not passed on.
    SyncIndicatorView notSignedIn;
    notSignedIn.Line = SyncLine::NotSignedIn;
    notSignedIn.LastSynced.reset();
    // The code is passed through as it is, even an unknown or missing one, but only known codes
    // get a banner. The state's last success and pending count do not reach the view.
    const auto halted = [](std::optional<QString> haltCode, SyncBanner banner) {
        SyncIndicatorView view;
        view.Line = SyncLine::Halted;
        view.Code = std::move(haltCode);
        view.Banner = banner;
        return view;
    };
    // For sign-outs that the server caused; these keep their code and get a banner.
    const auto signedOut = [](const QString& outCode, SyncBanner banner) {
        SyncIndicatorView view;
        view.Line = SyncLine::SignedOut;
        view.Code = outCode;
        view.Banner = banner;
        return view;
    };

    struct Case {
        const char* name;
        SyncState state;
        SyncHistory history;
        SyncIndicatorView expected;
    };
    // Syncing shows once it has run for exactly 2 s; one tick less stays quiet. A failure without
    // a code shows as offline when the last success is more than five minutes old or on the third
    // failure in a row, even if the last success is now. A device that never synced is measured
    // from the start of its failures instead. A failure with a code ignores the age of the last
    // success and shows as a problem only from the third failure: the second stays quiet although
    // the success is over five minutes old.
    const Case cases[] = {
        {"idle", State(SyncStatus::Idle, std::nullopt, fourMinutesAgo, 3), History(SyncStatus::Idle), plain},
        {"syncing under 2 s", State(SyncStatus::Syncing, std::nullopt, fourMinutesAgo, 5),
         History(SyncStatus::Syncing, 0, std::nullopt, now.AddTicks(-2 * Second + 1)), plain},
        {"syncing from exactly 2 s", State(SyncStatus::Syncing, std::nullopt, fourMinutesAgo, 5),
         History(SyncStatus::Syncing, 0, std::nullopt, now.AddTicks(-2 * Second)), syncingWithPending},
        {"syncing without pending", State(SyncStatus::Syncing, std::nullopt, fourMinutesAgo, 0),
         History(SyncStatus::Syncing, 0, std::nullopt, now.AddTicks(-3 * Second)), syncing},
        {"syncing without a start", State(SyncStatus::Syncing, std::nullopt, fourMinutesAgo, 5),
         History(SyncStatus::Syncing), plain},
        {"network failure, success 4 min old", State(SyncStatus::Error, std::nullopt, fourMinutesAgo, 1, next),
         History(SyncStatus::Error, 1, now), plain},
        {"network failure, success exactly 5 min old", State(SyncStatus::Error, std::nullopt, fiveMinutesAgo, 1, next),
         History(SyncStatus::Error, 1, now),
         SyncIndicatorView{SyncFooter::None, std::nullopt, SyncLine::Active, fiveMinutesAgo, std::nullopt, std::nullopt,
                           SyncBanner::None}},
        {"network failure, success 5 min and a tick old", State(SyncStatus::Error, std::nullopt, justOverFive, 1, next),
         History(SyncStatus::Error, 1, now), offline},
        {"never synced, failing 5 min", State(SyncStatus::Error, std::nullopt, std::nullopt, 0, next),
         History(SyncStatus::Error, 1, fiveMinutesAgo), neverSynced},
        {"never synced, failing over 5 min", State(SyncStatus::Error, std::nullopt, std::nullopt, 0, next),
         History(SyncStatus::Error, 1, justOverFive), offline},
        {"never synced, no failure recorded", State(SyncStatus::Error, std::nullopt, std::nullopt, 0, next),
         History(SyncStatus::Error), neverSynced},
        {"refusal, second failure", State(SyncStatus::Error, code, justOverFive, 1, next),
         History(SyncStatus::Error, 2, justOverFive),
         SyncIndicatorView{SyncFooter::None, std::nullopt, SyncLine::Active, justOverFive, std::nullopt, std::nullopt,
                           SyncBanner::None}},
        {"refusal, third failure", State(SyncStatus::Error, code, fourMinutesAgo, 1, next),
         History(SyncStatus::Error, 3, fourMinutesAgo), problem},
        {"network, third failure", State(SyncStatus::Error, std::nullopt, now, 1, next),
         History(SyncStatus::Error, 3, now), offline},
        {"halted, schema", State(SyncStatus::Halted, QStringLiteral("schema_too_new"), fourMinutesAgo, 2),
         History(SyncStatus::Halted), halted(QStringLiteral("schema_too_new"), SyncBanner::SchemaTooNew)},
        {"halted, device", State(SyncStatus::Halted, QStringLiteral("device_mismatch"), fourMinutesAgo, 2),
         History(SyncStatus::Halted), halted(QStringLiteral("device_mismatch"), SyncBanner::DeviceMismatch)},
        {"halted, other code", State(SyncStatus::Halted, QStringLiteral("odd"), fourMinutesAgo),
         History(SyncStatus::Halted), halted(QStringLiteral("odd"), SyncBanner::None)},
        {"halted, no code", State(SyncStatus::Halted), History(SyncStatus::Halted),
         halted(std::nullopt, SyncBanner::None)},
        {"signed out, revoked", State(SyncStatus::SignedOut, QStringLiteral("token_revoked"), fourMinutesAgo),
         History(SyncStatus::SignedOut), signedOut(QStringLiteral("token_revoked"), SyncBanner::TokenRevoked)},
        {"signed out, unauthorized", State(SyncStatus::SignedOut, QStringLiteral("unauthorized"), fourMinutesAgo),
         History(SyncStatus::SignedOut), signedOut(QStringLiteral("unauthorized"), SyncBanner::Unauthorized)},
        {"signed out locally", State(SyncStatus::SignedOut, QStringLiteral("signed_out"), fourMinutesAgo),
         History(SyncStatus::SignedOut), notSignedIn},
        {"signed out, no code", State(SyncStatus::SignedOut), History(SyncStatus::SignedOut), notSignedIn},
        {"unknown status", State(static_cast<SyncStatus>(7), QStringLiteral("x"), fourMinutesAgo, 5),
         History(SyncStatus::Idle), plain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncIndicator::From(c.state, now, c.history), c.expected) << c.name;
}

// The host's path: the history advances with each published state, the view follows.
TEST(SyncIndicatorTest, TheSetAsideCountIsShownWithEveryStatusOfASignedInDevice)
{
    const Instant now = At(10 * Minute);
    // The rows cover a quiet view, a shown synchronisation, a shown problem and a halt. In the
    // failing row, the refusal code and three recorded failures lead to the problem line; the
    // synchronisation has run for ten minutes, far beyond its 2 s limit.
    const struct {
        const char* name;
        SyncState state;
        SyncHistory history;
        SyncLine line;
    } cases[] = {
        {"idle", State(SyncStatus::Idle), History(SyncStatus::Idle), SyncLine::Active},
        {"syncing shown", State(SyncStatus::Syncing, std::nullopt, std::nullopt, 4),
         History(SyncStatus::Syncing, 0, std::nullopt, At(0)), SyncLine::Syncing},
        {"failing", State(SyncStatus::Error, u"server_error"_qs, std::nullopt, 0, now),
         History(SyncStatus::Syncing, 3, At(0)), SyncLine::Problem},
        {"halted", State(SyncStatus::Halted, u"schema_too_new"_qs), History(SyncStatus::Idle), SyncLine::Halted},
    };
    for (const auto& c : cases) {
        // Works on a copy, so that c.state stays without the count and serves as the comparison
        // below.
        SyncState state = c.state;
        state.SetAsideCount = 3;
        const SyncIndicatorView view = SyncIndicator::From(state, now, c.history);
        EXPECT_EQ(view.SetAside, 3) << c.name;
        // Nothing else of the view changes with it.
        SyncIndicatorView without = view;
        // With the count taken out, the view must equal the one made without it, which covers the
        // fields not named here as well.
        without.SetAside.reset();
        EXPECT_EQ(without, SyncIndicator::From(c.state, now, c.history)) << c.name;
        EXPECT_EQ(view.Line, c.line) << c.name;
        // Without set-aside operations the field is empty, not zero.
        EXPECT_EQ(SyncIndicator::From(c.state, now, c.history).SetAside, std::nullopt) << c.name;
    }
    // A signed-out device shows no set-aside count, even though the state still carries one.
    SyncState signedOut = State(SyncStatus::SignedOut, u"signed_out"_qs);
    signedOut.SetAsideCount = 3;
    EXPECT_EQ(SyncIndicator::From(signedOut, now, History(SyncStatus::SignedOut)).SetAside, std::nullopt);
}

// Operations held back (an upload the network breaks, the server's clock behind) are counted with
// their cause while sync runs; when the view would show no footer, the footer says that they wait,
// and any other footer stays as it was.
TEST(SyncIndicatorTest, TheHeldBackCountIsShownAndTheFooterSaysTheyWaitWhenItShowsNothingElse)
{
    const Instant now = At(10 * Minute);
    // The rows give the expected count and footer. With now at ten minutes, a success at At(9 *
    // Minute) is one minute old and a failure stays hidden, so the footer is free for Waiting. A
    // success at At(0) is ten minutes old, past the five-minute limit, so Offline keeps the
    // footer. Halted and signed out show neither the count nor the waiting footer, since sync is
    // not running.
    const struct {
        const char* name;
        SyncState state;
        SyncHistory history;
        std::optional<std::int64_t> heldBack;
        SyncFooter footer;
    } cases[] = {
        {"idle", State(SyncStatus::Idle, std::nullopt, At(9 * Minute), 2), History(SyncStatus::Idle), 2,
         SyncFooter::Waiting},
        {"syncing, not yet shown", State(SyncStatus::Syncing, std::nullopt, std::nullopt, 2),
         History(SyncStatus::Syncing, 0, std::nullopt, now), 2, SyncFooter::Waiting},
        {"syncing shown", State(SyncStatus::Syncing, std::nullopt, std::nullopt, 2),
         History(SyncStatus::Syncing, 0, std::nullopt, At(0)), 2, SyncFooter::Syncing},
        {"a failure not yet shown", State(SyncStatus::Error, u"server_error"_qs, At(9 * Minute), 2, now),
         History(SyncStatus::Error, 1, At(9 * Minute)), 2, SyncFooter::Waiting},
        {"offline", State(SyncStatus::Error, std::nullopt, At(0), 2, now), History(SyncStatus::Error, 1, At(0)), 2,
         SyncFooter::Offline},
        {"halted", State(SyncStatus::Halted, u"device_mismatch"_qs), History(SyncStatus::Idle), std::nullopt,
         SyncFooter::None},
        {"signed out", State(SyncStatus::SignedOut, u"signed_out"_qs), History(SyncStatus::SignedOut), std::nullopt,
         SyncFooter::None},
    };
    for (const auto& c : cases)
        for (const HoldCause cause : {HoldCause::Network, HoldCause::ServerClock, HoldCause::StampsAhead}) {
            SyncState state = c.state;
            state.HeldBackCount = 2;
            state.HeldBackReason = u"The network keeps breaking off the upload of a change of 100 kB."_qs;
            state.HeldBackCause = cause;
            const SyncIndicatorView view = SyncIndicator::From(state, now, c.history);
            EXPECT_EQ(view.HeldBack, c.heldBack) << c.name;
            // Count and cause belong together: where the count is not shown, the cause falls back
            // to None.
            EXPECT_EQ(view.HeldBackCause, c.heldBack ? cause : HoldCause::None) << c.name;
            EXPECT_EQ(view.Footer, c.footer) << c.name;
            // Nothing else of the view changes with it.
            SyncIndicatorView without = view;
            without.HeldBack.reset();
            without.HeldBackCause = HoldCause::None;
            // The footer is put back too, as it may rightly change to Waiting. After that the
            // whole view must match, so nothing of the held-back data, its reason text included,
            // may reach another field.
            without.Footer = SyncIndicator::From(c.state, now, c.history).Footer;
            EXPECT_EQ(without, SyncIndicator::From(c.state, now, c.history)) << c.name;
        }
}

TEST(SyncIndicatorTest, FailuresCountOncePerAttemptAndIdleStartsOver)
{
    const QString code = QStringLiteral("server_error");
    // Starts from an empty record and is replaced with each published state, so the publish helper
    // below carries it from one step to the next.
    SyncHistory history;
    Instant now = At(0);
    // Advances the history before making the view, so that the view already counts the failure
    // just published. The other way round, the first Error of the third attempt would still be
    // judged with two failures.
    const auto publish = [&](const SyncState& state) {
        history = history.Next(state, now);
        return SyncIndicator::From(state, now, history);
    };
    // Each attempt publishes Syncing, an Error without a next attempt and an Error with one, the
    // sequence the sync loop produces. Only the first Error follows Syncing, so the count after
    // each round equals the attempt number and not twice that.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        publish(State(SyncStatus::Syncing, std::nullopt, At(0)));
        publish(State(SyncStatus::Error, code, At(0)));
        const SyncIndicatorView view = publish(State(SyncStatus::Error, code, At(0), 0, now.AddTicks(Second)));
        EXPECT_EQ(history.ConsecutiveFailures, attempt);
        // The error has a code, so the view stays on the active line for two failures and turns to
        // the problem line with the third.
        EXPECT_EQ(view.Line, attempt < 3 ? SyncLine::Active : SyncLine::Problem) << attempt;
        now = now.AddTicks(Second);
    }
    // The attempts failed at 0, 1 and 2 s, and the run keeps the moment of its first failure.
    EXPECT_EQ(history.FailingSince, At(0));
    // Idle at 3 s clears the record. A minute later, at 63 s, the next failure counts as the first
    // again and its run starts there; the gap keeps that moment apart from the old start.
    publish(State(SyncStatus::Idle, std::nullopt, now));
    now = now.AddTicks(Minute);
    publish(State(SyncStatus::Syncing, std::nullopt, At(0)));
    publish(State(SyncStatus::Error, code, At(0)));
    EXPECT_EQ(history.ConsecutiveFailures, 1);
    EXPECT_EQ(history.FailingSince, now);
}

// A moment given as date and time in UTC, on the full minute; the DayOf cases convert from it to
// their local zones.
Instant Utc(int year, int month, int day, int hour, int minute)
{
    return Instant::FromDateAndTime(Date::FromYmd(year, month, day), hour, minute, 0);
}

TEST(SyncIndicatorTest, DayOf)
{
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    const QTimeZone auckland(QByteArrayLiteral("Pacific/Auckland"));
    // Stops here with a clear message when the system has no time zone data; otherwise the cases
    // would fail for a reason unrelated to DayOf.
    ASSERT_TRUE(berlin.isValid()) << "tzdata missing";
    ASSERT_TRUE(auckland.isValid()) << "tzdata missing";
    // The expected value is the number of local calendar days from the moment back to now: 0 for
    // the same day, 1 for the day before, and 2 for the older date tested as well as for a date
    // after now.
    struct Case {
        const char* name;
        Instant moment;
        Instant now;
        QTimeZone zone;
        int expected;
    };
    // What counts is the change of local date, not the hours passed: two minutes across midnight
    // in Berlin give 1, while fourteen hours within one day give 0. In Auckland 11:00 UTC is 23:00
    // on 1 May and 13:00 UTC is 01:00 on 2 May, so the result is 1; the same pair in the UTC zone
    // gives 0.
    const Case cases[] = {
        // Berlin is UTC+2 in May: 23:59 local is 21:59 UTC, 00:01 local is 22:01 UTC.
        {"23:59 yesterday at 00:01", Utc(2024, 5, 1, 21, 59), Utc(2024, 5, 1, 22, 1), berlin, 1},
        {"00:00 today at 00:01", Utc(2024, 5, 1, 22, 0), Utc(2024, 5, 1, 22, 1), berlin, 0},
        {"same day", Utc(2024, 5, 2, 6, 0), Utc(2024, 5, 2, 20, 0), berlin, 0},
        {"two days back", Utc(2024, 4, 30, 12, 0), Utc(2024, 5, 2, 12, 0), berlin, 2},
        {"later date", Utc(2024, 5, 3, 12, 0), Utc(2024, 5, 2, 12, 0), berlin, 2},
        // Auckland is UTC+12 in May: the same UTC day is two local days.
        {"previous local day, same UTC day", Utc(2024, 5, 1, 11, 0), Utc(2024, 5, 1, 13, 0), auckland, 1},
        {"same instant in UTC zone", Utc(2024, 5, 1, 11, 0), Utc(2024, 5, 1, 13, 0), QTimeZone::utc(), 0},
        {"across a year", Utc(2023, 12, 31, 10, 0), Utc(2024, 1, 1, 10, 0), QTimeZone::utc(), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncIndicator::DayOf(c.moment, c.now, c.zone), c.expected) << c.name;

    // A default-constructed QTimeZone is invalid. DayOf refuses it with an exception naming the
    // parameter instead of falling back to some other zone.
    try {
        SyncIndicator::DayOf(T0, T0, QTimeZone());
        ADD_FAILURE();
    } catch (const Quillmere::Foundation::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), QStringLiteral("zone"));
    }
}

} // namespace
