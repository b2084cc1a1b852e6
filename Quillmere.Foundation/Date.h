#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace Quillmere::Foundation {

// A calendar date, proleptic Gregorian, bounded to 0001-01-01..9999-12-31, held as a day number
// (0 = 0001-01-01). Arithmetic that leaves the range fails with ArgumentOutOfRangeException.
class Date {
public:
    static constexpr std::int32_t MinDayNumber = 0;
    static constexpr std::int32_t MaxDayNumber = 3652058; // 9999-12-31

    constexpr Date() = default;
    static Date FromDayNumber(std::int64_t dayNumber);                 // out of range: throws
    static Date FromYmd(int year, int month, int day);                 // invalid: throws
    static std::optional<Date> TryFromYmd(int year, int month, int day);
    static Date MinValue() { return Date(MinDayNumber); }
    static Date MaxValue() { return Date(MaxDayNumber); }

    std::int32_t DayNumber() const { return m_day; }
    int Year() const;
    int Month() const;
    int Day() const;
    // Sunday 0 .. Saturday 6.
    int DayOfWeek() const { return (m_day + 1) % 7; }
    int DayOfYear() const;

    Date AddDays(std::int64_t days) const;
    // Month arithmetic clamps the day to the target month's last day.
    Date AddMonths(std::int64_t months) const;
    Date AddYears(std::int64_t years) const;

    // "yyyy-MM-dd", invariant.
    QString ToIso() const;
    // Exactly "yyyy-MM-dd" (four, two, two digits; no blanks); none for anything else.
    static std::optional<Date> ParseIso(QStringView text);

    QDate ToQDate() const;
    static std::optional<Date> FromQDate(const QDate& date);

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;

private:
    explicit constexpr Date(std::int32_t day) : m_day(day) {}
    std::int32_t m_day = 0;
};

} // namespace Quillmere::Foundation
