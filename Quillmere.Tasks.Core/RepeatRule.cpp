/*
 * Gives repeat rules value semantics and a canonical weekday order. Equality compares that order,
 * while the hash uses only some of the compared fields, so equal rules hash alike.
 */
#include "Quillmere.Tasks.Core/RepeatRule.h"

#include <QHashFunctions>

#include <algorithm>

namespace Quillmere::Tasks::Core {

QList<int> RepeatRule::WeekdaysInOrder() const
{
    QList<int> days;
    for (int day : Weekdays) {
        if (!days.contains(day))
            days.append(day);
    }
    // The key counts days from Monday: Monday 1 gives 0 and Sunday 0 gives 6. Adding 7 keeps it
    // non-negative for negative input.
    std::stable_sort(days.begin(), days.end(),
                     [](int a, int b) { return ((a % 7 + 7 + 6) % 7) < ((b % 7 + 7 + 6) % 7); });
    return days;
}

RepeatRule RepeatRule::Weekly(Foundation::Date start, QList<int> weekdays)
{
    RepeatRule rule;
    rule.Mode = RepeatMode::Schedule;
    rule.Unit = RepeatUnit::Week;
    rule.Interval = 1;
    rule.Start = start;
    rule.Weekdays = std::move(weekdays);
    rule.Reminders = true;
    rule.Deadlines = true;
    return rule;
}

bool RepeatRule::operator==(const RepeatRule& other) const
{
    return Mode == other.Mode && Unit == other.Unit && Interval == other.Interval && Start == other.Start &&
           WeekdaysInOrder() == other.WeekdaysInOrder() && MonthDay == other.MonthDay &&
           WeekOfMonth == other.WeekOfMonth && Weekday == other.Weekday && EndAfter == other.EndAfter &&
           EndOn == other.EndOn && Reminders == other.Reminders && Deadlines == other.Deadlines;
}

namespace {

// Absent and present optionals hash apart, whatever the present value.
std::size_t HashOptional(const std::optional<int>& value) noexcept
{
    // A present value gives an odd number, so it cannot equal the 0 of an absent one.
    return value ? ::qHash(*value) * 2 + 1 : 0;
}

} // namespace

std::size_t qHash(const RepeatRule& rule, std::size_t seed) noexcept
{
    // Rules differing only in the fields left out collide and are separated by operator==. Raw
    // Weekdays would break hashing, as {1, 3} equals {3, 1}.
    return qHashMulti(seed, static_cast<int>(rule.Mode), static_cast<int>(rule.Unit), rule.Interval,
                      rule.Start.DayNumber(), HashOptional(rule.MonthDay), HashOptional(rule.WeekOfMonth),
                      HashOptional(rule.Weekday));
}

} // namespace Quillmere::Tasks::Core
