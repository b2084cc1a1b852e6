#pragma once

#include "Quillmere.Foundation/Date.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace Quillmere::Tasks::Core {

enum class RepeatMode {
    Schedule = 0,        // dates follow a fixed calendar from Start
    AfterCompletion = 1, // the next date counts from the day the last instance was completed
};

enum class RepeatUnit { Day = 0, Week = 1, Month = 2, Year = 3 };

// How a series repeats. Weekdays are numbered Sunday 0 .. Saturday 6. The rule's reader guarantees
// Interval >= 1, MonthDay -1 or 1..31 and WeekOfMonth -1 or 1..5 (-1 meaning the last); the scheduler
// relies on it.
struct RepeatRule {
    RepeatMode Mode = RepeatMode::Schedule;
    RepeatUnit Unit = RepeatUnit::Day;
    // Every Interval units.
    std::int32_t Interval = 1;
    // The first day of the schedule; weeks, months and years count from it.
    Foundation::Date Start;
    // The days of a weekly rule; empty means Start's weekday.
    QList<int> Weekdays;
    // The day of a monthly rule; -1 is the month's last day.
    std::optional<int> MonthDay;
    // With Weekday: the n-th (-1: last) such weekday of the month.
    std::optional<int> WeekOfMonth;
    std::optional<int> Weekday;
    // The series ends after this many occurrences.
    std::optional<std::int32_t> EndAfter;
    // No occurrence after this day.
    std::optional<Foundation::Date> EndOn;
    // Instances carry the template's reminder.
    bool Reminders = false;
    // Instances carry a deadline shifted with their date.
    bool Deadlines = false;

    // The distinct members of Weekdays, Monday first and Sunday last.
    QList<int> WeekdaysInOrder() const;

    // Every week on the given days from start, with reminders and deadlines carried.
    static RepeatRule Weekly(Foundation::Date start, QList<int> weekdays);

    // Value equality; Weekdays compare as WeekdaysInOrder (order and repeats do not matter).
    bool operator==(const RepeatRule& other) const;
};

// Combines Mode, Unit, Interval, Start, MonthDay, WeekOfMonth and Weekday.
std::size_t qHash(const RepeatRule& rule, std::size_t seed = 0) noexcept;

} // namespace Quillmere::Tasks::Core

template <> struct std::hash<Quillmere::Tasks::Core::RepeatRule> {
    std::size_t operator()(const Quillmere::Tasks::Core::RepeatRule& rule) const noexcept
    {
        return Quillmere::Tasks::Core::qHash(rule);
    }
};
