/*
 * Pins down when a finished to-do still counts as pending, meaning it stays in the working list,
 * and when it moves to the logbook. The same rule exists twice: IsPending decides it in memory for
 * one item, while the SQL clauses decide it in a query once Bind has rewritten them or supplied
 * their parameters. Both depend on the mode, the LoggedThrough instant and the start of the local
 * day, so the tests fix the clock and its time zone and concentrate on daylight saving changes.
 * The last two tests cover how the store holds a policy and when it raises Changed.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;

namespace {

// The fake clock takes its zone from the given time as well as its instant, because the policy
// works out the start of today in the clock's zone. A time built with another zone would move the
// day boundary.
std::shared_ptr<FakeTimeProvider> Clock(const QDateTime& now)
{
    return std::make_shared<FakeTimeProvider>(Instant::FromQDateTime(now), now.timeZone());
}

// Takes wall-clock time in the named zone, so the matching UTC instant depends on the daylight
// saving rules for that date.
QDateTime At(const char* zone, int y, int m, int d, int hh, int mm)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm), QTimeZone(zone));
}

QString Utc(const QDateTime& local) { return Instant::FromQDateTime(local).ToUtcText(); }

std::int64_t Ticks(const QDateTime& at) { return Instant::FromQDateTime(at).Ticks(); }

// The minutes are only recorded beside the instant and do not shift it. Offset(at, 0) and
// Offset(at, 120) name the same moment.
OffsetInstant Offset(const QDateTime& at, int minutes = 0) { return OffsetInstant{Instant::FromQDateTime(at), minutes}; }

const auto completed = u"completed"_qs;

} // namespace

TEST(LogbookPolicyTest, ClausesAreTheFixedTextsAndThePendingSubSelectIsBalanced)
{
    // The full text is compared because Bind works by finding these clauses inside a query. A
    // changed space or bracket here changes what it has to match.
    EXPECT_EQ(LogbookPolicy::WorkingClause(),
              u"COALESCE(t.occurrence, 1) <> 0 AND t.status IN ('open', 'completed', 'canceled') AND (t.status = 'open' "
              "OR t.id IN (SELECT recent.id FROM todos recent INDEXED BY todos_completed_at WHERE recent.status IN "
              "('completed', 'canceled') AND recent.trashed = 0 AND recent.deleted = 0 AND recent.completed_at >= "
              "$logbook_floor AND logbook_ticks(recent.completed_at) > $logbook_through AND ($logbook_mode = "
              "'Manually' OR logbook_ticks(recent.completed_at) >= $logbook_day)))"_qs);
    const QString& sub = LogbookPolicy::PendingSubSelect();
    EXPECT_TRUE(sub.startsWith(u"t.id IN ("_qs));
    // Bind can put a plain 0 in place of this whole piece, so it must carry as many closing as
    // opening brackets or the query left around it would break. The extra bracket in the next
    // check closes the group opened before t.status = 'open'.
    EXPECT_EQ(sub.count(u'('), sub.count(u')'));
    EXPECT_TRUE(LogbookPolicy::WorkingClause().endsWith(sub + u")"_qs));
    EXPECT_EQ(LogbookPolicy::OpenOnlyClause(),
              u"COALESCE(t.occurrence, 1) <> 0 AND t.status = 'open' AND t.trashed = 0 AND t.deleted = 0"_qs);
}

TEST(LogbookPolicyTest, RecordEqualityComparesInstantsNotOffsets)
{
    const auto at = At("UTC", 2024, 5, 1, 10, 0);
    EXPECT_EQ(LogbookPolicy(u"Daily"_qs, Offset(at, 0)), LogbookPolicy(u"Daily"_qs, Offset(at, 120)));
    EXPECT_NE(LogbookPolicy(u"Daily"_qs, Offset(at)), LogbookPolicy(u"daily"_qs, Offset(at)));
    // A policy without LoggedThrough differs from one that has it, even when the modes agree.
    EXPECT_NE(LogbookPolicy(u"Daily"_qs, Offset(at)), LogbookPolicy(u"Daily"_qs));
    EXPECT_EQ(LogbookPolicy(), LogbookPolicy(u"Immediately"_qs));
    // A missing LoggedThrough prints as nothing, which leaves two spaces before the closing brace.
    EXPECT_EQ(LogbookPolicy(u"Manually"_qs).ToString(), u"LogbookPolicy { Mode = Manually, LoggedThrough =  }"_qs);
}

TEST(LogbookPolicyTest, DayStartsAtTheFirstExistingLocalMinuteWithTheGreatestOffset)
{
    struct Case {
        const char* zone;
        int y, m, d;
        const char* utc;
    };
    // The expected instants follow from the offset in force when the local day begins. Berlin on
    // 27 October still has +02 at midnight, giving 22:00Z the day before, although the day ends at
    // +01. In Havana midnight occurs at 04:00Z and again at 05:00Z, and the greater offset, -04,
    // selects the earlier one.
    const Case cases[] = {
        {"Europe/Berlin", 2024, 3, 31, "2024-03-30T23:00:00Z"},  // spring forward later that night
        {"Europe/Berlin", 2024, 10, 27, "2024-10-26T22:00:00Z"}, // fall back later that night
        {"Europe/Berlin", 2024, 7, 1, "2024-06-30T22:00:00Z"},
        {"America/Santiago", 2023, 9, 3, "2023-09-03T04:00:00Z"}, // midnight missing: day starts 01:00 (-03)
        {"America/Havana", 2023, 11, 5, "2023-11-05T04:00:00Z"},  // midnight twice: the -04 one
        {"UTC", 2024, 5, 1, "2024-05-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        const QTimeZone zone(c.zone);
        // Stops here when the system has no data for the zone, so that the failure is not mistaken
        // for a wrong day start.
        ASSERT_TRUE(zone.isValid()) << c.zone;
        EXPECT_EQ(Instant::FromTicks(LogbookPolicy::DayStartTicks(Date::FromYmd(c.y, c.m, c.d), zone)).ToUtcText(),
                  QString::fromLatin1(c.utc))
            << c.zone << " " << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(LogbookPolicyTest, IsPendingFollowsTheModeAcrossDaylightSavingDays)
{
    // Berlin, the morning after the spring change and the morning after the autumn change.
    struct Case {
        const char* mode;
        QDateTime now;
        QDateTime done;
        std::optional<QDateTime> through;
        bool pending;
    };
    const auto springNow = At("Europe/Berlin", 2024, 3, 31, 9, 0);
    const auto autumnNow = At("Europe/Berlin", 2024, 10, 27, 9, 0);
    // At 09:00 the offset already differs from the one at midnight, so the day start cannot be
    // taken from the current offset. In autumn that would give 23:00Z instead of 22:00Z, and an
    // item done at 00:00 would be logged too early. In spring it would give 22:00Z instead of
    // 23:00Z, and the item from 23:59 the evening before, 22:59Z, would wrongly stay pending.
    const Case cases[] = {
        {"Daily", springNow, At("Europe/Berlin", 2024, 3, 30, 23, 59), std::nullopt, false},
        {"Daily", springNow, At("Europe/Berlin", 2024, 3, 31, 0, 0), std::nullopt, true},
        {"Daily", autumnNow, At("Europe/Berlin", 2024, 10, 26, 23, 59), std::nullopt, false},
        {"Daily", autumnNow, At("Europe/Berlin", 2024, 10, 27, 0, 0), std::nullopt, true},
        {"Daily", autumnNow, At("Europe/Berlin", 2024, 10, 27, 8, 0), At("Europe/Berlin", 2024, 10, 27, 8, 0), false},
        {"daily", autumnNow, At("Europe/Berlin", 2024, 10, 26, 23, 59), std::nullopt, false}, // acts as Daily
        {"Weekly", autumnNow, At("Europe/Berlin", 2024, 10, 27, 0, 0), std::nullopt, true},
        {"Immediately", autumnNow, At("Europe/Berlin", 2024, 10, 27, 8, 0), std::nullopt, false},
        {"Manually", autumnNow, At("Europe/Berlin", 2020, 1, 1, 0, 0), std::nullopt, true},
        {"Manually", autumnNow, At("Europe/Berlin", 2024, 10, 1, 0, 0), At("Europe/Berlin", 2024, 10, 1, 0, 0), false},
    };
    for (const Case& c : cases) {
        const LogbookPolicy policy(QString::fromLatin1(c.mode),
                                   c.through ? std::optional(Offset(*c.through)) : std::nullopt);
        EXPECT_EQ(policy.IsPending(completed, Utc(c.done), Clock(c.now)), c.pending)
            << c.mode << " done " << Utc(c.done).toStdString();
    }
}

TEST(LogbookPolicyTest, IsPendingNeedsAFinishedStatusAndAReadableCompletion)
{
    const auto time = Clock(At("UTC", 2024, 5, 1, 12, 0));
    const LogbookPolicy manual(u"Manually"_qs);
    EXPECT_TRUE(manual.IsPending(u"canceled"_qs, u"2024-05-01T10:00:00Z"_qs, time));
    EXPECT_FALSE(manual.IsPending(u"open"_qs, u"2024-05-01T10:00:00Z"_qs, time));
    // Status values are compared with case, so "Completed" is not a finished status.
    EXPECT_FALSE(manual.IsPending(u"Completed"_qs, u"2024-05-01T10:00:00Z"_qs, time));
    EXPECT_FALSE(manual.IsPending(completed, u"yesterday"_qs, time));
    EXPECT_FALSE(manual.IsPending(completed, std::nullopt, time));
    // exactly LoggedThrough is logged; one tick later is pending
    const Instant through = Instant::FromQDateTime(At("UTC", 2024, 5, 1, 10, 0));
    const LogbookPolicy logged(u"Manually"_qs, OffsetInstant{through, 0});
    EXPECT_FALSE(logged.IsPending(completed, through.ToUtcText(), time));
    // A single tick makes the difference, so the UTC text has to carry full tick precision in both
    // directions.
    EXPECT_TRUE(logged.IsPending(completed, through.AddTicks(1).ToUtcText(), time));
    // A missing completion alone would give false, as above. The exception shows that the clock is
    // checked before that answer is reached.
    EXPECT_THROW_MESSAGE(manual.IsPending(completed, std::nullopt, nullptr), ArgumentNullException,
                         u"Value cannot be null."_qs);
}

TEST(LogbookPolicyTest, ChangeModeKeepsLoggedWhatIsLogged)
{
    const auto now = At("Europe/Berlin", 2024, 10, 27, 9, 0);
    const auto time = Clock(now);
    const auto earlier = At("Europe/Berlin", 2024, 10, 20, 9, 0);
    const auto later = At("Europe/Berlin", 2024, 10, 28, 9, 0);
    struct Case {
        const char* from;
        std::optional<QDateTime> through;
        std::int64_t expected;
    };
    const std::int64_t dayStart = Ticks(At("Europe/Berlin", 2024, 10, 27, 0, 0));
    // Immediately yields now, whatever was logged through before. Manually keeps its
    // LoggedThrough, even one in the future, and uses now if there is none. Other modes take the
    // later of the day start and LoggedThrough, again with now standing in for a missing value: 20
    // October gives way to midnight on the 27th.
    const Case cases[] = {
        {"Immediately", std::nullopt, Ticks(now)},
        {"Immediately", earlier, Ticks(now)},
        {"Daily", std::nullopt, Ticks(now)}, // base is now, later than the day start
        {"Daily", earlier, dayStart},
        {"Other", earlier, dayStart},
        {"Manually", earlier, Ticks(earlier)},
        {"Manually", later, Ticks(later)},
        {"Manually", std::nullopt, Ticks(now)},
    };
    for (const Case& c : cases) {
        // The 60-minute offset is there to show that ChangeMode does not carry it over, since the
        // result is expected at offset 0.
        const LogbookPolicy policy(QString::fromLatin1(c.from), c.through ? std::optional(Offset(*c.through, 60)) : std::nullopt);
        const LogbookPolicy changed = policy.ChangeMode(u"Manually"_qs, time);
        EXPECT_EQ(changed.Mode(), u"Manually"_qs);
        ASSERT_TRUE(changed.LoggedThrough().has_value());
        EXPECT_EQ(changed.LoggedThrough()->OffsetMinutes, 0);
        EXPECT_EQ(changed.LoggedThrough()->Utc.Ticks(), c.expected) << c.from;
    }
    const LogbookPolicy policy(u"Daily"_qs);
    EXPECT_THROW_MESSAGE(policy.ChangeMode(QString(), time), ArgumentNullException, u"Value cannot be null."_qs);
    try {
        policy.ChangeMode(u"Daily"_qs, nullptr);
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"time"_qs);
    }
}

TEST(LogbookPolicyTest, BindRewritesForImmediatelyAndBindsFourParametersOtherwise)
{
    const QString list = u"SELECT x FROM todos t WHERE "_qs + LogbookPolicy::WorkingWithTrashTests() + u" AND t.a = 1"_qs;
    const QString logbook = u"SELECT x FROM todos t WHERE NOT "_qs + LogbookPolicy::PendingSubSelect();
    const auto time = Clock(At("Europe/Berlin", 2024, 10, 27, 9, 0));

    // The clause appears twice, so the test fails if Bind replaces just the first match.
    QString sql = list + u" UNION "_qs + list;
    SqlParameters parameters;
    LogbookPolicy().Bind(sql, parameters, time);
    EXPECT_TRUE(parameters.isEmpty());
    EXPECT_EQ(sql, u"SELECT x FROM todos t WHERE "_qs + LogbookPolicy::OpenOnlyClause() + u" AND t.a = 1 UNION SELECT x FROM todos t WHERE "_qs
                       + LogbookPolicy::OpenOnlyClause() + u" AND t.a = 1"_qs);
    // In a logbook query the sub-select becomes 0, and NOT 0 is true: nothing is pending in this
    // mode, so the filter holds no row back.
    sql = logbook;
    LogbookPolicy().Bind(sql, parameters, time);
    EXPECT_EQ(sql, u"SELECT x FROM todos t WHERE NOT 0"_qs);

    struct Case {
        QString mode;
        std::optional<QDateTime> through;
        QString boundMode;
        std::int64_t through_;
        QString floor;
    };
    const std::int64_t day = Ticks(At("Europe/Berlin", 2024, 10, 27, 0, 0)); // 2024-10-26T22:00Z
    const auto lateThrough = At("UTC", 2024, 10, 28, 13, 0);
    // A missing LoggedThrough is bound as -1, which is below every real tick count, so the
    // "greater than" test lets all completions pass. The floor is a plain date compared as text
    // and therefore coarser than the tick tests beside it. It comes from the later of day start
    // and LoggedThrough, less 14 hours; for Manually without LoggedThrough it is the earliest
    // date. The bound mode is the normalised spelling, so "DAILY" arrives as "Daily".
    const Case cases[] = {
        {u"Daily"_qs, std::nullopt, u"Daily"_qs, -1, u"2024-10-26"_qs},        // day - 14 h = 08:00Z
        {u"DAILY"_qs, std::nullopt, u"Daily"_qs, -1, u"2024-10-26"_qs},
        {u"Daily"_qs, lateThrough, u"Daily"_qs, Ticks(lateThrough), u"2024-10-27"_qs}, // through wins: 23:00Z
        {u"Manually"_qs, std::nullopt, u"Manually"_qs, -1, u"0001-01-01"_qs},
        {u"Manually"_qs, lateThrough, u"Manually"_qs, Ticks(lateThrough), u"2024-10-27"_qs},
    };
    for (const Case& c : cases) {
        QString text = logbook;
        // The parameter already present must stay first and unchanged in place, with the four new
        // ones appended after it in a fixed order.
        SqlParameters bound{{u"$limit"_qs, 5}};
        LogbookPolicy(c.mode, c.through ? std::optional(Offset(*c.through)) : std::nullopt).Bind(text, bound, time);
        EXPECT_EQ(text, logbook);
        // A fatal check, because the lines below index up to bound[4].
        ASSERT_EQ(bound.size(), 5);
        EXPECT_EQ(bound[1].Name, u"$logbook_mode"_qs);
        EXPECT_EQ(bound[1].Value.Text(), c.boundMode);
        EXPECT_EQ(bound[2].Name, u"$logbook_through"_qs);
        EXPECT_EQ(bound[2].Value.Integer(), c.through_);
        EXPECT_EQ(bound[3].Name, u"$logbook_day"_qs);
        EXPECT_EQ(bound[3].Value.Integer(), day);
        EXPECT_EQ(bound[4].Name, u"$logbook_floor"_qs);
        EXPECT_EQ(bound[4].Value.Text(), c.floor) << c.mode.toStdString();
    }
    // a text without the mode parameter is left alone
    QString other = u"SELECT 1"_qs;
    SqlParameters none;
    LogbookPolicy(u"Daily"_qs).Bind(other, none, time);
    EXPECT_EQ(other, u"SELECT 1"_qs);
    EXPECT_TRUE(none.isEmpty());
}

TEST(LogbookPolicyTest, TheStorePolicyStartsImmediatelyAndRaisesChangedWhenSet)
{
    Quillmere::Testing::QueryStore q;
    EXPECT_EQ(q.store->LogbookPolicy(), LogbookPolicy(u"Immediately"_qs));
    int changed = 0;
    // The counter is read right after the setter returns, so Changed has to be raised during the
    // call and not queued for later.
    q.store->Changed().Subscribe([&] { ++changed; });
    q.store->SetLogbookPolicy(LogbookPolicy(u"Daily"_qs));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(q.store->LogbookPolicy().Mode(), u"Daily"_qs);
}

TEST(LogbookPolicyTest, SettingAnEqualStorePolicyDoesNothing)
{
    Quillmere::Testing::QueryStore q;
    int changed = 0;
    q.store->Changed().Subscribe([&] { ++changed; });
    const auto at = At("UTC", 2024, 5, 1, 10, 0);

    // Each step: the policy set, whether Changed is raised, and the offset the store then holds.
    struct Step {
        LogbookPolicy Set;
        bool Raises;
        int HeldOffset;
    };
    // Steps run in order against one store, each compared with what the previous one left. The
    // offset -300 names the same instant as 60, so the policies are equal, nothing is raised and
    // the store keeps 60. One second more, another letter case or a dropped LoggedThrough each
    // count as a change.
    const Step steps[] = {
        {LogbookPolicy(u"Immediately"_qs), false, 0}, // equal to the starting policy
        {LogbookPolicy(u"Daily"_qs, Offset(at, 60)), true, 60},
        {LogbookPolicy(u"Daily"_qs, Offset(at, 60)), false, 60},   // the same values again
        {LogbookPolicy(u"Daily"_qs, Offset(at, -300)), false, 60}, // the same instant: the record is kept
        {LogbookPolicy(u"Daily"_qs, Offset(at.addSecs(1), 60)), true, 60},
        {LogbookPolicy(u"daily"_qs, Offset(at.addSecs(1), 60)), true, 60}, // modes compare ordinally
        {LogbookPolicy(u"daily"_qs), true, 0},
    };
    int expected = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Set.ToString().toStdString());
        q.store->SetLogbookPolicy(step.Set);
        expected += step.Raises ? 1 : 0;
        EXPECT_EQ(changed, expected);
        const LogbookPolicy held = q.store->LogbookPolicy();
        EXPECT_EQ(held, step.Set);
        // Equality ignores the offset, so the check above passes whether or not the record was
        // replaced. Comparing the offset itself tells the two apart; 0 stands for no
        // LoggedThrough.
        EXPECT_EQ(held.LoggedThrough() ? held.LoggedThrough()->OffsetMinutes : 0, step.HeldOffset);
    }
}
