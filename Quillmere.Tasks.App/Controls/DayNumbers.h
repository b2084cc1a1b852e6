#pragma once

#include "Quillmere.Foundation/Date.h"

#include <QDate>
#include <Qt>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::App::Controls {

// The controls' calendar dates are day numbers (days since 0001-01-01, proleptic Gregorian) and their
// weekdays run Sunday 0 to Saturday 6. Qt counts Julian days and Monday 1 to Sunday 7; these are the
// conversions between the two.
class DayNumbers {
public:
    // The Julian day of 0001-01-01.
    static constexpr std::int64_t JulianOffset = 1721426;

    static std::int64_t FromQDate(const QDate& date) { return date.toJulianDay() - JulianOffset; }
    static QDate ToQDate(std::int64_t dayNumber) { return QDate::fromJulianDay(dayNumber + JulianOffset); }

    // The date of a calendar day; none for an invalid QDate or one outside 0001-01-01..9999-12-31.
    static std::optional<Foundation::Date> ToDate(const QDate& date);

    // Qt's Monday 1 .. Sunday 7 to Sunday 0 .. Saturday 6, and back (a weekday outside 0..6 is taken
    // modulo 7).
    static int FromQtDayOfWeek(Qt::DayOfWeek day) { return static_cast<int>(day) % 7; }
    static Qt::DayOfWeek ToQtDayOfWeek(int weekday);
};

} // namespace Quillmere::Tasks::App::Controls
