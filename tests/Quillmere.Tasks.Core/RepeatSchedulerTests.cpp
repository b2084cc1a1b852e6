/*
 * Checks the date arithmetic of repeating tasks: the next date of a rule, its end conditions, the
 * plan for the next instance, previews and shifted deadlines, plus equality and hashing of the
 * rule itself. Small builders make rules from ISO dates, and tables compare results as text. At
 * the end, slow walks by day and by month work out the same dates independently and are compared
 * with the scheduler over many combinations. Three outcomes are kept apart throughout: a date, no
 * date in the search window, and an error for dates past the calendar.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/RepeatRule.h"
#include "Quillmere.Tasks.Core/RepeatScheduler.h"
#include "tests/common/TestSupport.h"

#include <QSet>

#include <limits>
#include <unordered_set>

using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Core::InstancePlan;
using Quillmere::Tasks::Core::RepeatMode;
using Quillmere::Tasks::Core::RepeatRule;
using Quillmere::Tasks::Core::RepeatScheduler;
using Quillmere::Tasks::Core::RepeatUnit;
using Quillmere::Tasks::Core::SeriesState;

namespace {

// Weekdays are numbered from Sunday as 0, matching Date::DayOfWeek. Days without a name here
// appear as plain numbers, such as 3 for Wednesday and 6 for Saturday.
constexpr int Sun = 0, Mon = 1, Tue = 2, Fri = 5;
// A bad interval throws the same exception type with another message, so tests for dates out of
// range compare this text too.
const QString RangeMessage = QStringLiteral("The added or subtracted value results in an un-representable DateTime.");

Date Iso(const char* text)
{
    const auto date = Date::ParseIso(QString::fromLatin1(text));
    // A fatal ASSERT cannot be used in a function that returns a value, so a bad literal is
    // recorded as a failure and a default date lets the caller go on.
    EXPECT_TRUE(date.has_value()) << text;
    return date.value_or(Date());
}

// Makes a rule with no weekdays, month day or end set, so the scheduler falls back on the start
// date for the day. The With helpers add the rest.
RepeatRule Rule(RepeatUnit unit, int interval, const char* start, RepeatMode mode = RepeatMode::Schedule)
{
    RepeatRule rule;
    rule.Mode = mode;
    rule.Unit = unit;
    rule.Interval = interval;
    rule.Start = Iso(start);
    return rule;
}

// Takes the rule by value, as the other With helpers do, so a rule passed by name is copied and
// stays unchanged, and calls can be nested.
RepeatRule WithWeekdays(RepeatRule rule, QList<int> weekdays)
{
    rule.Weekdays = std::move(weekdays);
    return rule;
}

RepeatRule WithMonthDay(RepeatRule rule, int monthDay)
{
    rule.MonthDay = monthDay;
    return rule;
}

// Sets both fields together, because the pattern of a weekday within the month needs the two of
// them. A week of -1 means the last such weekday in the month.
RepeatRule WithWeekOfMonth(RepeatRule rule, int weekOfMonth, int weekday)
{
    rule.WeekOfMonth = weekOfMonth;
    rule.Weekday = weekday;
    return rule;
}

// Gives "none" for a missing date, the same word that the expected chains use.
QString Show(const std::optional<Date>& date)
{
    return date ? date->ToIso() : QStringLiteral("none");
}

// An empty list gives an empty string, which is how the preview table writes "no dates".
QString Join(const QList<Date>& dates)
{
    QStringList texts;
    for (const Date& date : dates)
        texts.append(date.ToIso());
    return texts.join(u' ');
}

struct ChainCase {
    const char* name;
    RepeatRule rule;
    const char* after;
    // The dates NextAfter gives one after the other, starting after `after`; "none" ends the chain.
    const char* expected;
};

} // namespace

TEST(RepeatScheduler, NextAfterFollowsTheRule)
{
    // Weeks are counted from Monday. With a start on Wednesday 1 January 2025 and an interval of
    // 2, week 0 begins on 30 December: its Monday lies before the start, its Friday is 3 January,
    // the week of 6 January is skipped and 13 January follows. Schedule mode takes the day from
    // the rule each time, so the 31st gives 28 February and then 31 March. After completion, each
    // date counts from the one before, so 28 February leads to 28 March.
    const ChainCase cases[] = {
        {"daily every 3 from before the start", Rule(RepeatUnit::Day, 3, "2025-03-01"), "2025-02-28",
         "2025-03-01 2025-03-04 2025-03-07"},
        {"daily every 3 from between dates", Rule(RepeatUnit::Day, 3, "2025-03-01"), "2025-03-03", "2025-03-04"},
        {"daily long before the start", Rule(RepeatUnit::Day, 3, "2025-03-01"), "2020-01-01", "2025-03-01"},
        {"daily across a leap day", Rule(RepeatUnit::Day, 1, "2024-02-27"), "2024-02-27",
         "2024-02-28 2024-02-29 2024-03-01"},
        {"every second week on Monday and Friday from a Wednesday",
         WithWeekdays(Rule(RepeatUnit::Week, 2, "2025-01-01"), {Mon, Fri}), "2024-12-01",
         "2025-01-03 2025-01-13 2025-01-17 2025-01-27 2025-01-31"},
        {"weekly on the start's weekday", Rule(RepeatUnit::Week, 1, "2025-01-01"), "2025-01-01",
         "2025-01-08 2025-01-15"},
        {"weekly with repeated days", WithWeekdays(Rule(RepeatUnit::Week, 1, "2025-01-01"), {Sun, Sun, Tue}),
         "2025-01-01", "2025-01-05 2025-01-07 2025-01-12"},
        {"every third week on Sunday (weeks end on Sunday)",
         WithWeekdays(Rule(RepeatUnit::Week, 3, "2024-12-30"), {Sun}), "2024-12-29", "2025-01-05 2025-01-26"},
        {"monthly on the 31st", WithMonthDay(Rule(RepeatUnit::Month, 1, "2025-01-31"), 31), "2025-01-01",
         "2025-01-31 2025-02-28 2025-03-31 2025-04-30"},
        {"monthly on the 31st in a leap year", WithMonthDay(Rule(RepeatUnit::Month, 1, "2024-01-31"), 31), "2024-01-31",
         "2024-02-29 2024-03-31"},
        {"monthly on the start's day", Rule(RepeatUnit::Month, 1, "2025-01-30"), "2025-01-30", "2025-02-28 2025-03-30"},
        {"monthly on the last day", WithMonthDay(Rule(RepeatUnit::Month, 1, "2025-01-15"), -1), "2025-01-15",
         "2025-01-31 2025-02-28 2025-03-31 2025-04-30"},
        {"every second month on the 10th", WithMonthDay(Rule(RepeatUnit::Month, 2, "2025-01-10"), 10), "2025-01-10",
         "2025-03-10 2025-05-10"},
        {"fifth Friday skips months without one", WithWeekOfMonth(Rule(RepeatUnit::Month, 1, "2025-01-01"), 5, Fri),
         "2025-01-01", "2025-01-31 2025-05-30"},
        {"last Friday", WithWeekOfMonth(Rule(RepeatUnit::Month, 1, "2025-01-01"), -1, Fri), "2025-01-01",
         "2025-01-31 2025-02-28 2025-03-28 2025-04-25"},
        {"second Tuesday", WithWeekOfMonth(Rule(RepeatUnit::Month, 1, "2025-01-01"), 2, Tue), "2024-06-01",
         "2025-01-14 2025-02-11 2025-03-11"},
        {"second Tuesday never before the start", WithWeekOfMonth(Rule(RepeatUnit::Month, 1, "2025-01-20"), 2, Tue),
         "2025-01-01", "2025-02-11"},
        {"yearly from 29 February", Rule(RepeatUnit::Year, 1, "2024-02-29"), "2024-02-29",
         "2025-02-28 2026-02-28 2027-02-28 2028-02-29"},
        {"yearly ignores the month fields", WithMonthDay(Rule(RepeatUnit::Year, 1, "2025-06-15"), 3), "2025-06-15",
         "2026-06-15"},
        {"every second year", Rule(RepeatUnit::Year, 2, "2025-06-15"), "2025-06-15", "2027-06-15 2029-06-15"},
        {"monthly window reaches 4800 months", WithMonthDay(Rule(RepeatUnit::Month, 4800, "2025-01-10"), 10),
         "2025-01-15", "2425-01-10"},
        {"monthly window ends after 4801 months", WithMonthDay(Rule(RepeatUnit::Month, 4801, "2025-01-10"), 10),
         "2025-01-15", "none"},
        {"yearly window reaches 400 years", Rule(RepeatUnit::Year, 400, "2025-06-01"), "2025-06-01", "2425-06-01"},
        {"monthly with a huge interval finds nothing in its window",
         WithMonthDay(Rule(RepeatUnit::Month, std::numeric_limits<std::int32_t>::max(), "2025-01-05"), 5), "2025-01-05",
         "none"},
        {"yearly window ends after 400 years", Rule(RepeatUnit::Year, 401, "2025-06-01"), "2025-06-01", "none"},
        {"after completion, monthly from 31 January",
         Rule(RepeatUnit::Month, 1, "2020-01-01", RepeatMode::AfterCompletion), "2025-01-31", "2025-02-28 2025-03-28"},
        {"after completion, monthly in a leap year",
         Rule(RepeatUnit::Month, 1, "2020-01-01", RepeatMode::AfterCompletion), "2024-01-31", "2024-02-29"},
        {"after completion, every 2 days ignores the start",
         Rule(RepeatUnit::Day, 2, "2030-01-01", RepeatMode::AfterCompletion), "2025-03-10", "2025-03-12 2025-03-14"},
        {"after completion, every 3 weeks", Rule(RepeatUnit::Week, 3, "2020-01-01", RepeatMode::AfterCompletion),
         "2025-03-10", "2025-03-31"},
        {"after completion, yearly from 29 February",
         Rule(RepeatUnit::Year, 1, "2020-01-01", RepeatMode::AfterCompletion), "2024-02-29", "2025-02-28 2026-02-28"},
        {"daily up to the last day", Rule(RepeatUnit::Day, 1, "9999-12-29"), "9999-12-29", "9999-12-30 9999-12-31"},
        {"monthly up to the last month", WithMonthDay(Rule(RepeatUnit::Month, 1, "9999-10-31"), -1), "9999-10-31",
         "9999-11-30 9999-12-31"},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        std::optional<Date> after = Iso(c.after);
        // The number of expected words sets how many steps are taken, since most rules would go on
        // without end. "none" counts as one word.
        const qsizetype wanted = QString::fromLatin1(c.expected).split(u' ').size();
        while (got.size() < wanted) {
            // Each result becomes the next starting point, so a wrong date also shifts the ones
            // after it. The dereference holds because the loop leaves as soon as no date is found.
            after = RepeatScheduler::NextAfter(c.rule, *after);
            got.append(Show(after));
            if (!after)
                break;
        }
        EXPECT_EQ(got.join(u' '), QString::fromLatin1(c.expected));
    }
}

TEST(RepeatScheduler, DatesPastTheCalendarFailWithTheRangeError)
{
    struct Case {
        const char* name;
        RepeatRule rule;
        const char* after;
    } cases[] = {
        {"daily", Rule(RepeatUnit::Day, 1, "9999-12-30"), "9999-12-31"},
        {"daily with a huge interval", Rule(RepeatUnit::Day, std::numeric_limits<std::int32_t>::max(), "2025-01-01"),
         "2025-01-01"},
        {"weekly walk from the last day", Rule(RepeatUnit::Week, 1, "9999-12-27"), "9999-12-31"},
        {"weekly walk reaching the last day", WithWeekdays(Rule(RepeatUnit::Week, 1, "9999-12-20"), {Mon}),
         "9999-12-27"},
        {"weekly with a huge interval", Rule(RepeatUnit::Week, std::numeric_limits<std::int32_t>::max(), "2025-01-01"),
         "2025-01-01"},
        {"monthly", WithMonthDay(Rule(RepeatUnit::Month, 1, "9999-12-05"), 5), "9999-12-05"},
        {"every twelfth month", WithMonthDay(Rule(RepeatUnit::Month, 12, "9999-01-05"), 5), "9999-01-05"},
        {"yearly", Rule(RepeatUnit::Year, 1, "2000-06-01"), "9999-06-01"},
        {"after completion, daily", Rule(RepeatUnit::Day, 1, "2025-01-01", RepeatMode::AfterCompletion), "9999-12-31"},
        {"after completion, weekly with a huge interval",
         Rule(RepeatUnit::Week, std::numeric_limits<std::int32_t>::max(), "2025-01-01", RepeatMode::AfterCompletion),
         "2025-01-01"},
        {"after completion, monthly with a huge interval",
         Rule(RepeatUnit::Month, std::numeric_limits<std::int32_t>::max(), "2025-01-01", RepeatMode::AfterCompletion),
         "2025-01-01"},
        {"after completion, yearly", Rule(RepeatUnit::Year, 1, "2025-01-01", RepeatMode::AfterCompletion),
         "9999-03-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MESSAGE(RepeatScheduler::NextAfter(c.rule, Iso(c.after)), ArgumentOutOfRangeException,
                             RangeMessage);
    }
}

TEST(RepeatScheduler, IntervalBelowOneIsRefused)
{
    // Zero and a negative number stand for the two kinds of bad interval. The message is compared
    // because a date out of range throws the same exception type.
    for (int interval : {0, -3}) {
        EXPECT_THROW_MESSAGE(
            RepeatScheduler::NextAfter(Rule(RepeatUnit::Day, interval, "2025-01-01"), Iso("2025-01-01")),
            ArgumentOutOfRangeException, QStringLiteral("The repeat interval must be at least 1."));
    }
}

TEST(RepeatScheduler, AllowsAndHasEndedFollowTheEndConditions)
{
    RepeatRule endAfter = Rule(RepeatUnit::Day, 1, "2025-01-01");
    endAfter.EndAfter = 3;
    RepeatRule endOn = Rule(RepeatUnit::Day, 1, "2025-01-01");
    endOn.EndOn = Iso("2025-01-10");
    struct Case {
        const RepeatRule* rule;
        std::int64_t occurrence;
        const char* date;
        bool allows;
    } cases[] = {
        {&endAfter, 3, "2030-01-01", true},
        {&endAfter, 4, "2025-01-02", false},
        {&endOn, 100, "2025-01-10", true},
        {&endOn, 1, "2025-01-11", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepeatScheduler::Allows(*c.rule, c.occurrence, Iso(c.date)), c.allows) << c.occurrence << c.date;

    // HasEnded takes the last instance and asks whether another may follow. After occurrence 3 the
    // next would be number 4, past the limit of 3; after occurrence 2 there is still room for one.
    EXPECT_TRUE(RepeatScheduler::HasEnded(endAfter, 3, Iso("2025-01-03")));
    EXPECT_FALSE(RepeatScheduler::HasEnded(endAfter, 2, Iso("2025-01-02")));
    EXPECT_FALSE(RepeatScheduler::HasEnded(endOn, 9, Iso("2025-01-09"))); // next is 10 January, the end day
    EXPECT_TRUE(RepeatScheduler::HasEnded(endOn, 10, Iso("2025-01-10")));
    // This rule has no end condition. It counts as ended because the next date is 4801 months
    // away, one month beyond the search window.
    EXPECT_TRUE(
        RepeatScheduler::HasEnded(WithMonthDay(Rule(RepeatUnit::Month, 4801, "2025-01-10"), 10), 1, Iso("2025-01-15")));
    // The lowest 32-bit number must still count upwards: the next occurrence is far below the
    // limit of 3, so the series goes on.
    EXPECT_FALSE(RepeatScheduler::HasEnded(endAfter, std::numeric_limits<std::int32_t>::min(), Iso("2025-01-15")));
}

TEST(RepeatScheduler, NextPlansTheFollowingInstance)
{
    RepeatRule mondays = WithWeekdays(Rule(RepeatUnit::Week, 1, "2025-01-01"), {Mon});
    RepeatRule daily = Rule(RepeatUnit::Day, 1, "2025-01-01");
    RepeatRule everyThreeDaysAfter = Rule(RepeatUnit::Day, 3, "2025-01-01", RepeatMode::AfterCompletion);
    RepeatRule endAfter3 = daily;
    endAfter3.EndAfter = 3;
    RepeatRule endOnNext = daily;
    endOnNext.EndOn = Iso("2025-05-15");
    RepeatRule endOnBefore = daily;
    endOnBefore.EndOn = Iso("2025-05-14");
    // Named so that a missing last date or completion reads clearly in the table.
    const std::optional<Date> none;

    struct Case {
        const char* name;
        const RepeatRule* rule;
        std::int32_t lastOccurrence;
        std::optional<Date> lastDate;
        std::optional<Date> lastCompletedOn;
        const char* today;
        const char* expected; // "occurrence date" or "none"
    } cases[] = {
        {"schedule skips missed dates", &mondays, 4, Iso("2025-01-06"), Iso("2025-05-14"), "2025-05-14",
         "5 2025-05-19"},
        {"schedule takes today when it is a date", &daily, 4, Iso("2025-01-06"), none, "2025-05-14", "5 2025-05-14"},
        {"schedule follows the last date", &daily, 1, Iso("2025-05-20"), none, "2025-05-14", "2 2025-05-21"},
        {"schedule without a last date starts after today", &daily, 0, none, none, "2025-05-14", "1 2025-05-15"},
        {"after completion counts from the completion", &everyThreeDaysAfter, 7, Iso("2025-05-01"), Iso("2025-05-10"),
         "2025-05-20", "8 2025-05-13"},
        {"after completion without a completion", &everyThreeDaysAfter, 7, Iso("2025-05-01"), none, "2025-05-20",
         "none"},
        {"end after 3 reached", &endAfter3, 3, Iso("2025-05-14"), none, "2025-05-14", "none"},
        {"end after 3 not yet reached", &endAfter3, 2, Iso("2025-05-14"), none, "2025-05-14", "3 2025-05-15"},
        {"end on the next date", &endOnNext, 1, Iso("2025-05-14"), none, "2025-05-14", "2 2025-05-15"},
        {"end on the day before the next date", &endOnBefore, 1, Iso("2025-05-14"), none, "2025-05-14", "none"},
        {"occurrence numbers end at the 32-bit limit", &daily, std::numeric_limits<std::int32_t>::max(),
         Iso("2025-05-14"), none, "2025-05-14", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = RepeatScheduler::Next(*c.rule, c.lastOccurrence, c.lastDate, c.lastCompletedOn, Iso(c.today));
        // Occurrence and date are joined into one text, so a single comparison covers both, and a
        // missing plan shows as "none".
        const QString shown =
            plan ? QStringLiteral("%1 %2").arg(plan->Occurrence).arg(plan->Date.ToIso()) : QStringLiteral("none");
        EXPECT_EQ(shown, QString::fromLatin1(c.expected));
    }
}

TEST(RepeatScheduler, MaterializeWaitsForACompletedNewestInstance)
{
    SeriesState series;
    // This is a schedule rule, for which Next needs no completion day. The need for one, checked
    // below, is therefore a condition of Materialize itself.
    series.Rule = WithWeekdays(Rule(RepeatUnit::Week, 1, "2025-01-01"), {Mon});
    series.LastOccurrence = 2;
    series.LastDate = Iso("2025-05-12");
    series.LastCompletedOn = Iso("2025-05-13");
    const Date today = Iso("2025-05-14");
    // The last date was Monday 12 May and today is Wednesday 14 May, so the third instance falls
    // on Monday 19 May.
    EXPECT_EQ(RepeatScheduler::Materialize(series, today), (InstancePlan{3, Iso("2025-05-19")}));

    // Each copy changes one thing in a series that would otherwise get a new instance, so each
    // condition is shown to block on its own.
    SeriesState open = series;
    open.HasOpenInstance = true;
    SeriesState stopped = series;
    stopped.Stopped = true;
    SeriesState notCompleted = series;
    notCompleted.LastCompletedOn.reset();
    for (const SeriesState* state : {&open, &stopped, &notCompleted})
        EXPECT_FALSE(RepeatScheduler::Materialize(*state, today).has_value());
    // Makes sure the open-instance flag takes part in comparing two states.
    EXPECT_NE(open, series);
}

TEST(RepeatScheduler, PreviewListsComingDatesUpToTheEnd)
{
    // Despite its name, this rule repeats every second day, so from 1 January it falls on the 3rd
    // and the 5th.
    RepeatRule daily = Rule(RepeatUnit::Day, 2, "2025-01-01");
    RepeatRule endAfter2 = daily;
    endAfter2.EndAfter = 2;
    RepeatRule endOn = daily;
    endOn.EndOn = Iso("2025-01-05");
    // The next date is one month past the 4800-month window, so the preview has to stop at an
    // empty list and not go on searching.
    const RepeatRule sparse = WithMonthDay(Rule(RepeatUnit::Month, 4801, "2025-01-10"), 10);
    struct Case {
        const char* name;
        const RepeatRule* rule;
        const char* after;
        int count;
        const char* expected;
    } cases[] = {
        {"count 0", &daily, "2024-12-31", 0, ""},
        {"negative count", &daily, "2024-12-31", -2, ""},
        {"three dates", &daily, "2024-12-31", 3, "2025-01-01 2025-01-03 2025-01-05"},
        {"end after 2", &endAfter2, "2024-12-31", 5, "2025-01-01 2025-01-03"},
        {"end after counts within the preview", &endAfter2, "2025-03-01", 5, "2025-03-02 2025-03-04"},
        {"end on", &endOn, "2024-12-31", 5, "2025-01-01 2025-01-03 2025-01-05"},
        {"nothing in the window", &sparse, "2025-01-15", 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Join(RepeatScheduler::Preview(*c.rule, Iso(c.after), c.count)), QString::fromLatin1(c.expected))
            << c.name;
}

TEST(RepeatScheduler, ShiftDeadlineMovesWithTheDate)
{
    // The deadline moves by the days between the old and the new date: 14 to 21 May is 7 days, so
    // 20 May becomes 27 May. The third argument is not used while the second is present.
    EXPECT_EQ(
        RepeatScheduler::ShiftDeadline(Iso("2025-05-20"), Iso("2025-05-14"), Iso("2025-01-01"), Iso("2025-05-21")),
        Iso("2025-05-27"));
    // Without an old date the third argument takes its place: 10 to 21 May is 11 days, so 20 May
    // becomes 31 May.
    EXPECT_EQ(RepeatScheduler::ShiftDeadline(Iso("2025-05-20"), std::nullopt, Iso("2025-05-10"), Iso("2025-05-21")),
              Iso("2025-05-31"));
    // The shift may also go backwards, here by 7 days.
    EXPECT_EQ(
        RepeatScheduler::ShiftDeadline(Iso("2025-05-20"), Iso("2025-05-21"), Iso("2025-01-01"), Iso("2025-05-14")),
        Iso("2025-05-13"));
    // A shift of a single day past either end of the calendar has to fail, first after the last
    // day and then before the first.
    EXPECT_THROW_MESSAGE(
        RepeatScheduler::ShiftDeadline(Iso("9999-12-31"), Iso("2025-01-01"), Iso("2025-01-01"), Iso("2025-01-02")),
        ArgumentOutOfRangeException, RangeMessage);
    EXPECT_THROW_MESSAGE(
        RepeatScheduler::ShiftDeadline(Iso("0001-01-01"), Iso("2025-01-02"), Iso("2025-01-01"), Iso("2025-01-01")),
        ArgumentOutOfRangeException, RangeMessage);
}

TEST(RepeatRule, WeekdaysCompareAsASetInWeekOrder)
{
    // The lists differ in order and in a repeated Monday, and neither may matter to comparison.
    RepeatRule a = WithWeekdays(Rule(RepeatUnit::Week, 1, "2025-01-01"), {Fri, Mon, Mon});
    RepeatRule b = WithWeekdays(Rule(RepeatUnit::Week, 1, "2025-01-01"), {Mon, Fri});
    EXPECT_EQ(a, b);
    // Equal rules must have equal hashes, or the two sets below could keep both. Qt containers use
    // qHash and the standard ones use std::hash, so each is checked.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<RepeatRule>{}(a), std::hash<RepeatRule>{}(b));
    EXPECT_EQ(a.WeekdaysInOrder(), (QList<int>{Mon, Fri}));
    // Sunday is numbered 0 but comes last, because weeks here run from Monday to Sunday. Repeated
    // days appear once.
    EXPECT_EQ(WithWeekdays(a, {Sun, 3, Mon, Sun, 6}).WeekdaysInOrder(), (QList<int>{Mon, 3, 6, Sun}));

    QSet<RepeatRule> set{a, b};
    EXPECT_EQ(set.size(), 1);
    std::unordered_set<RepeatRule> standard{a, b};
    EXPECT_EQ(standard.size(), 1u);

    // Copies b and changes one field, so each inequality below depends on that field alone.
    auto changed = [&](auto change) {
        RepeatRule copy = b;
        change(copy);
        return copy;
    };
    // Setting Weekday or EndAfter to 0 must differ from leaving it unset, so zero cannot stand for
    // "absent" in a comparison. A new field that takes part in equality needs a row here. Hashes
    // are not compared, since different rules may share one.
    const RepeatRule different[] = {
        changed([](RepeatRule& r) { r.Mode = RepeatMode::AfterCompletion; }),
        changed([](RepeatRule& r) { r.Unit = RepeatUnit::Day; }),
        changed([](RepeatRule& r) { r.Interval = 2; }),
        changed([](RepeatRule& r) { r.Start = r.Start.AddDays(1); }),
        changed([](RepeatRule& r) { r.Weekdays = {Mon}; }),
        changed([](RepeatRule& r) { r.MonthDay = 3; }),
        changed([](RepeatRule& r) { r.WeekOfMonth = -1; }),
        changed([](RepeatRule& r) { r.Weekday = 0; }),
        changed([](RepeatRule& r) { r.EndAfter = 0; }),
        changed([](RepeatRule& r) { r.EndOn = r.Start; }),
        changed([](RepeatRule& r) { r.Reminders = true; }),
        changed([](RepeatRule& r) { r.Deadlines = true; }),
    };
    for (const RepeatRule& other : different)
        EXPECT_NE(other, b);
}

TEST(RepeatRule, WeeklyMakesAScheduledWeeklyRule)
{
    const RepeatRule rule = RepeatRule::Weekly(Iso("2025-01-01"), {Tue, Fri});
    EXPECT_EQ(rule.Mode, RepeatMode::Schedule);
    EXPECT_EQ(rule.Unit, RepeatUnit::Week);
    EXPECT_EQ(rule.Interval, 1);
    EXPECT_EQ(rule.Start, Iso("2025-01-01"));
    EXPECT_EQ(rule.Weekdays, (QList<int>{Tue, Fri}));
    // None of the optional fields may be set, or the rule would get an end or a day within the
    // month.
    EXPECT_FALSE(rule.MonthDay || rule.WeekOfMonth || rule.Weekday || rule.EndAfter || rule.EndOn);
    // Both flags are on here, whereas a rule built field by field starts with them off.
    EXPECT_TRUE(rule.Reminders);
    EXPECT_TRUE(rule.Deadlines);
    // 1 January 2025 is a Wednesday, so the first date is Friday 3 January, then Tuesday the 7th
    // and Friday the 10th.
    EXPECT_EQ(Join(RepeatScheduler::Preview(rule, Iso("2024-12-31"), 3)),
              QStringLiteral("2025-01-03 2025-01-07 2025-01-10"));
}

namespace {

// The schedule walks written out step by step, without the scheduler's shortcuts, to check the
// scheduler against. Results are shown as text, "range" for the range error.
std::int64_t MondayOf(const Date& d)
{
    // The remainder is the number of days since Monday: Monday (1) gives 0 and Sunday (0) gives 6.
    // A Sunday thus belongs to the week that began six days earlier.
    return d.DayNumber() - (d.DayOfWeek() + 6) % 7;
}

QString WalkWeeks(const RepeatRule& rule, Date after)
{
    try {
        // Starting from the day before the start lets the start date itself be found, as the walk
        // begins one day after this value.
        if (after < rule.Start)
            after = rule.Start.AddDays(-1);
        // With no weekdays given, the rule repeats on the weekday of its start.
        QList<int> allowed = rule.Weekdays.isEmpty() ? QList<int>{rule.Start.DayOfWeek()} : rule.Weekdays;
        // The next matching day is at most one full interval of weeks away, and one more week is
        // spare, so for interval 2 the walk gives up after 21 days. The sum is made in 64 bits so
        // that a large interval cannot overflow.
        const std::int64_t limit = std::int64_t{rule.Interval} * 7 + 7;
        // The loop has no end condition of its own. It ends with a date, at the limit, or when
        // AddDays throws past the last calendar day, which is caught below as "range".
        for (Date d = after.AddDays(1);; d = d.AddDays(1)) {
            if (d.DayNumber() - after.DayNumber() > limit)
                return QStringLiteral("none");
            // Both values are Mondays, so the division is exact. From a start on 1 January 2025,
            // Sunday the 5th is in week 0 and Monday the 6th in week 1.
            const std::int64_t weeks = (MondayOf(d) - MondayOf(rule.Start)) / 7;
            if (weeks % rule.Interval == 0 && allowed.contains(d.DayOfWeek()) && d >= rule.Start)
                return d.ToIso();
        }
    } catch (const ArgumentOutOfRangeException&) {
        return QStringLiteral("range");
    }
}

// Gives the rule's day within one month, or nothing when the month has no such day. Only a
// numbered weekday can be missing; a month day that is too large moves to the last day instead.
std::optional<Date> DayInMonth(const RepeatRule& rule, int year, int month)
{
    const int length = Date::DaysInMonth(year, month);
    if (rule.WeekOfMonth && rule.Weekday) {
        if (*rule.WeekOfMonth == -1) {
            const Date last = Date::FromYmd(year, month, length);
            // Steps back from the end of the month to the wanted weekday. January 2025 ends on a
            // Friday (5), so the last Sunday (0) is (5 - 0 + 7) % 7 = 5 days earlier, on the 26th.
            return last.AddDays(-((last.DayOfWeek() - *rule.Weekday + 7) % 7));
        }
        // The remainder is the distance from the 1st to the first such weekday. January 2025
        // begins on a Wednesday (3), so the second Tuesday (2) is 6 + 14 - 6 = 14. For the fifth
        // Friday of February 2025 the sum is 6 + 35 - 6 = 35, which is more than 28 days, so that
        // month has none.
        const int day = (*rule.Weekday - Date::FromYmd(year, month, 1).DayOfWeek() + 7) % 7 + 7 * *rule.WeekOfMonth - 6;
        if (day > length)
            return std::nullopt;
        return Date::FromYmd(year, month, day);
    }
    const int day = rule.MonthDay.value_or(rule.Start.Day());
    return Date::FromYmd(year, month, day == -1 || day > length ? length : day);
}

QString WalkMonths(const RepeatRule& rule, Date after)
{
    if (after < rule.Start)
        after = rule.Start.AddDays(-1);
    // Numbers the months in one unbroken line, so December and January are neighbours. January
    // 2025 is 24300; dividing by 12 gives the year back, and the remainder plus 1 gives the month.
    auto index = [](Date d) { return std::int64_t{d.Year()} * 12 + d.Month() - 1; };
    // The window includes both ends, so a date exactly 4800 months (400 years) on is still found
    // and one at 4801 is not.
    for (std::int64_t i = index(after); i <= index(after) + 4800; ++i) {
        const std::int64_t fromStart = i - index(rule.Start);
        // The difference is negative when the start is the 1st, because the day before it lies in
        // the previous month.
        if (fromStart < 0 || fromStart % rule.Interval != 0)
            continue;
        // This comes after the interval test, so only a month in which the rule is due can give
        // the range error; other months past year 9999 are just passed over. It also has to come
        // before a date is built for such a year.
        if (i / 12 > 9999)
            return QStringLiteral("range");
        const auto candidate = DayInMonth(rule, static_cast<int>(i / 12), static_cast<int>(i % 12) + 1);
        // The month of the starting date is searched too, so its day may already have passed: for
        // the 10th, starting after 15 January, January is rejected and the walk goes on.
        if (candidate && *candidate > after)
            return candidate->ToIso();
    }
    return QStringLiteral("none");
}

// Brings the scheduler's date, missing date or exception into the same three texts that the walks
// return, so agreement is one string comparison.
QString Scheduled(const RepeatRule& rule, Date after)
{
    try {
        return Show(RepeatScheduler::NextAfter(rule, after));
    } catch (const ArgumentOutOfRangeException&) {
        return QStringLiteral("range");
    }
}

} // namespace

TEST(RepeatScheduler, WeeklyRulesAgreeWithTheDayByDayWalk)
{
    // Wednesday, Sunday and Monday cover the middle and both edges of a week. The last start is 18
    // days before the end of the calendar, so its walks also reach the range error.
    const Date starts[] = {Iso("2025-01-01"), Iso("2025-01-05"), Iso("2025-01-06"), Iso("9999-12-13")};
    int compared = 0;
    for (const Date& start : starts) {
        for (int interval : {1, 2, 3, 5}) {
            // Bit 0 is Sunday and bit 6 is Saturday. Masks 0 to 16 are all taken, then every ninth
            // up to 124, which makes 29 sets of days without running all 128. Mask 0 leaves the
            // list empty and so tests the fallback to the start's weekday.
            for (int mask = 0; mask < 128; mask += (mask < 16 ? 1 : 9)) {
                RepeatRule rule = Rule(RepeatUnit::Week, interval, "2025-01-01");
                rule.Start = start;
                for (int day = 0; day < 7; ++day) {
                    if (mask & (1 << day))
                        rule.Weekdays.append(day);
                }
                // Starts three days before the rule does, so searches from before, near and well
                // after the start are all compared.
                for (int offset = -3; offset < 45; offset += 2) {
                    const std::int64_t afterDay = std::int64_t{start.DayNumber()} + offset;
                    // Checked on the plain number, before a date is made from it. Only the start
                    // in 9999 loses offsets here, those above 17.
                    if (afterDay > Date::MaxDayNumber)
                        continue;
                    const Date after = Date::FromDayNumber(afterDay);
                    // A fatal check stops at the first difference, whose message names the whole
                    // combination, instead of repeating one fault thousands of times.
                    ASSERT_EQ(Scheduled(rule, after), WalkWeeks(rule, after))
                        << start.ToIso().toStdString() << " every " << interval << " mask " << mask << " after "
                        << after.ToIso().toStdString();
                    ++compared;
                }
            }
        }
    }
    // Guards against the skip above, or a changed loop, quietly leaving little to compare. The
    // loops as they stand make 9628 comparisons.
    EXPECT_GT(compared, 5000);
}

TEST(RepeatScheduler, MonthlyRulesAgreeWithTheMonthByMonthWalk)
{
    struct Shape {
        std::optional<int> monthDay, weekOfMonth, weekday;
    } shapes[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {-1, std::nullopt, std::nullopt},
        {30, std::nullopt, std::nullopt},
        {std::nullopt, 5, 1},
        {std::nullopt, -1, 0},
        {std::nullopt, 1, 6},
    };
    // The 31st has to move in shorter months, and 9996 is a leap year close enough to the end of
    // the calendar for longer intervals to pass it.
    const char* starts[] = {"2024-01-31", "2025-03-15", "9996-02-29"};
    const char* afters[] = {"2023-12-31", "2024-02-28", "2025-02-28", "2031-07-04", "9999-11-30", "9999-12-31"};
    int compared = 0;
    for (const char* start : starts) {
        // 12 stays in the same month each year, 13 moves on by one month each time, and 4800 is
        // the widest interval the search window can still reach.
        for (int interval : {1, 2, 5, 12, 13, 4800}) {
            for (const Shape& shape : shapes) {
                RepeatRule rule = Rule(RepeatUnit::Month, interval, start);
                rule.MonthDay = shape.monthDay;
                rule.WeekOfMonth = shape.weekOfMonth;
                rule.Weekday = shape.weekday;
                for (const char* after : afters) {
                    ASSERT_EQ(Scheduled(rule, Iso(after)), WalkMonths(rule, Iso(after)))
                        << start << " every " << interval << " after " << after;
                    ++compared;
                }
            }
        }
    }
    // Nothing is skipped in these loops, so the count is exact: 3 starts, 6 intervals, 6 shapes
    // and 6 search dates make 648. Adding a value to one of the lists means changing this product.
    EXPECT_EQ(compared, 3 * 6 * 6 * 6);
}
