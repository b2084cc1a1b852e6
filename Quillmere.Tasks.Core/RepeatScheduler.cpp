/*
 * Computes the dates of a repeating series. NextAfter is the core: it either adds one interval to
 * the given day or searches the calendar grid anchored at the rule's Start. Preview, HasEnded and
 * Next take its date and pass it through Allows for the end conditions, and Materialize checks the
 * state of the series before it calls Next. No state is kept between calls, so the caller supplies
 * the last date and occurrence number each time.
 */
#include "Quillmere.Tasks.Core/RepeatScheduler.h"

#include "Quillmere.Foundation/Errors.h"

#include <algorithm>
#include <limits>

namespace Quillmere::Tasks::Core {

using Foundation::Date;

namespace {

[[noreturn]] void BeyondCalendar(const char* param)
{
    throw Foundation::ArgumentOutOfRangeException(
        QString::fromLatin1(param),
        QStringLiteral("The added or subtracted value results in an un-representable DateTime."));
}

// Day numbers, month indexes and years are computed in 64 bits and bounded here.
Date DayChecked(std::int64_t dayNumber)
{
    if (dayNumber < Date::MinDayNumber || dayNumber > Date::MaxDayNumber)
        BeyondCalendar("value");
    return Date::FromDayNumber(dayNumber);
}

// The % operator keeps the sign of the dividend; this brings the result into 0..divisor-1, so -1
// modulo 7 is 6. The divisor must be positive.
std::int64_t Mod(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// (year, month, day) with the day clamped to the month's length.
Date Clamped(std::int64_t year, int month, int day, const char* param)
{
    if (year < 1 || year > 9999)
        BeyondCalendar(param);
    const int y = static_cast<int>(year);
    return Date::FromYmd(y, month, std::min(day, Date::DaysInMonth(y, month)));
}

// Months counted with January as 0, so that / 12 and % 12 give back year and month: March 2025 is
// 2025 * 12 + 2 = 24302.
std::int64_t MonthIndex(Date date)
{
    return std::int64_t{date.Year()} * 12 + date.Month() - 1;
}

// Weeks run Monday to Sunday.
std::int64_t MondayOf(std::int64_t dayNumber)
{
    // The inner Mod gives the weekday with Sunday as 0, the outer one the days since Monday. A
    // Sunday gives 6 and goes back six days.
    return dayNumber - Mod(Mod(dayNumber + 1, 7) + 6, 7);
}

Date Add(Date after, RepeatUnit unit, std::int64_t n)
{
    switch (unit) {
    case RepeatUnit::Day:
        return DayChecked(after.DayNumber() + n);
    case RepeatUnit::Week:
        return DayChecked(after.DayNumber() + 7 * n);
    case RepeatUnit::Month: {
        // From 31 January 2025 one month on, the index is 24301, which is February 2025, and the
        // day is clamped to 28.
        const std::int64_t index = MonthIndex(after) + n;
        return Clamped(index / 12, static_cast<int>(index % 12) + 1, after.Day(), "months");
    }
    case RepeatUnit::Year:
        return Clamped(after.Year() + n, after.Month(), after.Day(), "years");
    }
    return after;
}

std::optional<Date> NextDay(const RepeatRule& rule, Date after)
{
    const std::int64_t interval = rule.Interval;
    // Picks the smallest multiple of the interval that lies strictly after `after`. With start
    // 100, interval 3 and after 103, k is 6 / 3 = 2 and the result 106. NextAfter never passes a
    // day earlier than the one before Start, so k is not negative.
    const std::int64_t k = (after.DayNumber() + interval - rule.Start.DayNumber()) / interval;
    return DayChecked(rule.Start.DayNumber() + interval * k);
}

// Walks the days after `after` and gives up past Interval weeks and one more. Runs of days that cannot
// match (before Start, in weeks the interval skips) are jumped over; the outcome is the walk's.
std::optional<Date> NextInWeeks(const RepeatRule& rule, Date after)
{
    bool allowed[7] = {};
    if (rule.Weekdays.isEmpty()) {
        allowed[rule.Start.DayOfWeek()] = true;
    } else {
        for (int day : rule.Weekdays) {
            // Numbers outside 0..6 are ignored. If no valid day remains, the walk ends without a
            // date.
            if (day >= 0 && day <= 6)
                allowed[day] = true;
        }
    }
    const std::int64_t interval = rule.Interval;
    const std::int64_t limit = interval * 7 + 7;
    const std::int64_t from = after.DayNumber();
    const std::int64_t start = rule.Start.DayNumber();
    const std::int64_t startMonday = MondayOf(start);
    std::int64_t d = from + 1;
    while (true) {
        // A jump can land past the calendar's end. If the limit would have been reached before the
        // last day, the answer is none; otherwise the walk truly ran off the calendar and fails.
        if (d > Date::MaxDayNumber) {
            // The walk would have gone through the last day without a date.
            if (Date::MaxDayNumber - from > limit)
                return std::nullopt;
            BeyondCalendar("value");
        }
        if (d - from > limit)
            return std::nullopt;
        if (d < start) {
            d = start;
            continue;
        }
        const std::int64_t week = (MondayOf(d) - startMonday) / 7;
        if (Mod(week, interval) != 0) {
            // Goes to the Monday of the next week the rule uses: with interval 2, week 3 leads to
            // week (3 / 2 + 1) * 2 = 4.
            d = startMonday + 7 * ((week / interval + 1) * interval);
            continue;
        }
        if (allowed[Mod(d + 1, 7)])
            return Date::FromDayNumber(d);
        ++d;
    }
}

std::optional<Date> DayInMonth(const RepeatRule& rule, int year, int month)
{
    const int length = Date::DaysInMonth(year, month);
    if (rule.WeekOfMonth && rule.Weekday) {
        const std::int64_t weekday = Mod(*rule.Weekday, 7);
        if (*rule.WeekOfMonth == -1) {
            const Date last = Date::FromYmd(year, month, length);
            // Steps back from the month's last day: if that is a Tuesday (2) and Friday (5) is
            // wanted, Mod(-3, 7) = 4 days back.
            return Date::FromDayNumber(last.DayNumber() - Mod(last.DayOfWeek() - weekday, 7));
        }
        // The offset from the 1st to the first such weekday, plus whole weeks. If the 1st is a
        // Wednesday (3), the second Monday is Mod(-2, 7) + 14 - 6 = 13.
        const std::int64_t day =
            Mod(weekday - Date::FromYmd(year, month, 1).DayOfWeek(), 7) + 7 * std::int64_t{*rule.WeekOfMonth} - 6;
        if (day < 1 || day > length)
            return std::nullopt; // no such weekday this month
        return Date::FromYmd(year, month, static_cast<int>(day));
    }
    const int day = rule.MonthDay.value_or(rule.Start.Day());
    // -1 means the last day; days the month does not have fall on its last day.
    return Date::FromYmd(year, month, day == -1 || day < 1 || day > length ? length : day);
}

std::optional<Date> NextInMonths(const RepeatRule& rule, Date after)
{
    const std::int64_t interval = rule.Interval;
    const std::int64_t first = MonthIndex(after);
    const std::int64_t startIndex = MonthIndex(rule.Start);
    // The search begins in the month of `after` itself, since a later day of that month may still
    // match.
    std::int64_t i = std::max(first, startIndex);
    // Rounds up to the rule's grid: with start index 10 and interval 3, index 15 leaves 2 and
    // moves to 16.
    if (const std::int64_t r = (i - startIndex) % interval; r != 0)
        i += interval - r;
    for (; i <= first + 4800; i += interval) {
        if (i / 12 > 9999)
            BeyondCalendar("months");
        // Each candidate is built from the rule, not from the previous date, so a rule for the
        // 31st gives 30 April and then 31 May again.
        const auto candidate = DayInMonth(rule, static_cast<int>(i / 12), static_cast<int>(i % 12) + 1);
        if (candidate && *candidate > after)
            return candidate;
    }
    return std::nullopt;
}

// Yearly rules repeat Start's month and day; 29 February falls on the 28th in common years.
std::optional<Date> NextInYears(const RepeatRule& rule, Date after)
{
    const std::int64_t interval = rule.Interval;
    const std::int64_t startYear = rule.Start.Year();
    std::int64_t y = std::max<std::int64_t>(after.Year(), startYear);
    if (const std::int64_t r = (y - startYear) % interval; r != 0)
        y += interval - r;
    for (; y <= after.Year() + 400; y += interval) {
        // Clamping starts from Start's own day each time, so 29 February comes back in leap years.
        const Date candidate = Clamped(y, rule.Start.Month(), rule.Start.Day(), "years");
        if (candidate > after)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::optional<Date> RepeatScheduler::NextAfter(const RepeatRule& rule, Date after)
{
    // The searches below divide by the interval, so zero must be stopped here.
    if (rule.Interval < 1)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("rule"),
                                                      QStringLiteral("The repeat interval must be at least 1."));
    // Only Unit and Interval count in this mode; Start, the weekdays and the month fields are not
    // consulted.
    if (rule.Mode == RepeatMode::AfterCompletion)
        return Add(after, rule.Unit, rule.Interval);
    // The searches look strictly after `after`, so the day before Start lets Start itself be
    // found.
    if (after < rule.Start)
        after = Date::FromDayNumber(rule.Start.DayNumber() - 1);
    switch (rule.Unit) {
    case RepeatUnit::Day:
        return NextDay(rule, after);
    case RepeatUnit::Week:
        return NextInWeeks(rule, after);
    case RepeatUnit::Month:
        return NextInMonths(rule, after);
    case RepeatUnit::Year:
        return NextInYears(rule, after);
    }
    return std::nullopt;
}

bool RepeatScheduler::Allows(const RepeatRule& rule, std::int64_t occurrence, Date date)
{
    // Both limits are inclusive: EndAfter 5 allows occurrence 5 and refuses 6, and a date equal to
    // EndOn is allowed.
    if (rule.EndAfter && *rule.EndAfter < occurrence)
        return false;
    if (rule.EndOn && *rule.EndOn < date)
        return false;
    return true;
}

bool RepeatScheduler::HasEnded(const RepeatRule& rule, std::int64_t occurrence, Date after)
{
    const auto next = NextAfter(rule, after);
    return !next || !Allows(rule, occurrence + 1, *next);
}

QList<Date> RepeatScheduler::Preview(const RepeatRule& rule, Date after, int count)
{
    QList<Date> dates;
    while (dates.size() < count) {
        const auto next = NextAfter(rule, after);
        if (!next)
            break;
        // Each date found is the base of the next search, which moves forward because NextAfter is
        // strict.
        after = *next;
        if (!Allows(rule, dates.size() + 1, *next))
            break;
        dates.append(*next);
    }
    return dates;
}

std::optional<InstancePlan> RepeatScheduler::Next(const RepeatRule& rule, std::int32_t lastOccurrence,
                                                  std::optional<Date> lastDate, std::optional<Date> lastCompletedOn,
                                                  Date today)
{
    std::optional<Date> date;
    if (rule.Mode == RepeatMode::AfterCompletion) {
        if (!lastCompletedOn)
            return std::nullopt; // nothing to count from
        date = NextAfter(rule, *lastCompletedOn);
    } else {
        date = NextAfter(rule, lastDate.value_or(today));
        // Searching again from yesterday keeps today eligible: a daily rule last due on the 3rd
        // gives the 10th when today is the 10th.
        if (date && *date < today) // missed dates are skipped
            date = NextAfter(rule, Date::FromDayNumber(today.DayNumber() - 1));
    }
    // Skipped dates use up no numbers; the count rises by one. The sum is taken in 64 bits so that
    // the range check below precedes the narrowing.
    const std::int64_t occurrence = std::int64_t{lastOccurrence} + 1;
    if (!date || !Allows(rule, occurrence, *date) || occurrence > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return InstancePlan{static_cast<std::int32_t>(occurrence), *date};
}

std::optional<InstancePlan> RepeatScheduler::Materialize(const SeriesState& series, Date today)
{
    if (series.HasOpenInstance || series.Stopped || !series.LastCompletedOn)
        return std::nullopt;
    return Next(series.Rule, series.LastOccurrence, series.LastDate, series.LastCompletedOn, today);
}

Date RepeatScheduler::ShiftDeadline(Date deadline, std::optional<Date> oldWhen, Date fallback, Date newWhen)
{
    // The distance to the deadline is kept: if the date moves from the 10th to the 17th, a
    // deadline on the 12th moves to the 19th.
    const std::int64_t moved = std::int64_t{newWhen.DayNumber()} - oldWhen.value_or(fallback).DayNumber();
    return DayChecked(deadline.DayNumber() + moved);
}

} // namespace Quillmere::Tasks::Core
