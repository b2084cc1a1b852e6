/*
 * Converts between a zero-based day number and year, month and day, and does the date arithmetic.
 * Only the day number is stored, so reading a calendar part or writing a date out splits it anew
 * through FromDays. Calendar parts coming in go through TryFromYmd, which validates them before
 * composing the number. AddDays works on the number directly, while AddMonths and AddYears work on
 * the parts.
 */
#include "Quillmere.Foundation/Date.h"

#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Foundation {

namespace {

// Days before each month: month m starts at entry m - 1 and ends before entry m, and entry 12 is
// the length of the year.
constexpr int DaysToMonth365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int DaysToMonth366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

struct Ymd {
    int year, month, day;
};

Ymd FromDays(std::int32_t n)
{
    // 400-, 100-, 4- and 1-year cycles from 0001-01-01.
    int y400 = n / 146097;
    n -= y400 * 146097;
    int y100 = n / 36524;
    // The last day of a 400-year cycle has n = 146096, and 146096 / 36524 is 4 although only
    // centuries 0 to 3 exist; the clamp keeps it as 31 December of the 400th year. The clamp of y1
    // does the same for n = 1460, the last day of a four-year cycle.
    if (y100 == 4)
        y100 = 3;
    n -= y100 * 36524;
    int y4 = n / 1461;
    n -= y4 * 1461;
    int y1 = n / 365;
    if (y1 == 4)
        y1 = 3;
    const int year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
    n -= y1 * 365;
    const int* table = Date::IsLeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    int month = 1;
    // n is now the zero-based day of the year: 59 gives 1 March in a common year and 29 February
    // in a leap year.
    while (n >= table[month])
        ++month;
    return {year, month, n - table[month - 1] + 1};
}

[[noreturn]] void OutOfRange(const char* param)
{
    throw ArgumentOutOfRangeException(QString::fromLatin1(param),
                                      QStringLiteral("The added or subtracted value results in an un-representable DateTime."));
}

} // namespace

bool Date::IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int Date::DaysInMonth(int year, int month)
{
    const int* table = IsLeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    return table[month] - table[month - 1];
}

std::optional<Date> Date::TryFromYmd(int year, int month, int day)
{
    // The month is checked before DaysInMonth runs, because that method indexes the tables with it
    // unchecked.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    const int y = year - 1;
    const int* table = IsLeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    // Days of the whole years before this one with their leap days, then the day within the year:
    // 2000-03-01 gives 729635 + 499 - 19 + 4 + 60 + 1 - 1 = 730179.
    return Date(y * 365 + y / 4 - y / 100 + y / 400 + table[month - 1] + day - 1);
}

Date Date::FromYmd(int year, int month, int day)
{
    auto d = TryFromYmd(year, month, day);
    if (!d)
        throw ArgumentOutOfRangeException(QString(),
                                          QStringLiteral("Year, Month, and Day parameters describe an un-representable DateTime."));
    return *d;
}

Date Date::FromDayNumber(std::int64_t dayNumber)
{
    if (dayNumber < MinDayNumber || dayNumber > MaxDayNumber)
        throw ArgumentOutOfRangeException(QStringLiteral("dayNumber"));
    return Date(static_cast<std::int32_t>(dayNumber));
}

int Date::Year() const { return FromDays(m_day).year; }
int Date::Month() const { return FromDays(m_day).month; }
int Date::Day() const { return FromDays(m_day).day; }

int Date::DayOfYear() const
{
    const Ymd ymd = FromDays(m_day);
    return (IsLeapYear(ymd.year) ? DaysToMonth366 : DaysToMonth365)[ymd.month - 1] + ymd.day;
}

Date Date::AddDays(std::int64_t days) const
{
    // Bounding the step first keeps the 64-bit sum below from overflowing.
    if (days > MaxDayNumber || days < -MaxDayNumber)
        OutOfRange("value");
    const std::int64_t n = std::int64_t{m_day} + days;
    if (n < MinDayNumber || n > MaxDayNumber)
        OutOfRange("value");
    return Date(static_cast<std::int32_t>(n));
}

Date Date::AddMonths(std::int64_t months) const
{
    if (months > 120000 || months < -120000)
        throw ArgumentOutOfRangeException(QStringLiteral("months"));
    const Ymd ymd = FromDays(m_day);
    // Months counted from year 0: 2024-01-31 plus 1 gives 24289, which splits into year 2024 and
    // month 2, and the day is then clamped to 29.
    const std::int64_t index = std::int64_t{ymd.year} * 12 + (ymd.month - 1) + months;
    const std::int64_t year = index / 12;
    const int month = static_cast<int>(index % 12) + 1;
    if (year < 1 || year > 9999)
        throw ArgumentOutOfRangeException(QStringLiteral("months"));
    const int y = static_cast<int>(year);
    return *TryFromYmd(y, month, std::min(ymd.day, DaysInMonth(y, month)));
}

Date Date::AddYears(std::int64_t years) const
{
    if (years > 10000 || years < -10000)
        throw ArgumentOutOfRangeException(QStringLiteral("years"));
    return AddMonths(years * 12);
}

QString Date::ToIso() const
{
    const Ymd ymd = FromDays(m_day);
    return QStringLiteral("%1-%2-%3")
        .arg(ymd.year, 4, 10, QChar(u'0'))
        .arg(ymd.month, 2, 10, QChar(u'0'))
        .arg(ymd.day, 2, 10, QChar(u'0'));
}

std::optional<Date> Date::ParseIso(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    // Gives -1 for anything but ASCII digits, so signs, blanks and the digits of other scripts are
    // refused.
    auto digits = [&](int from, int count) -> int {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return std::nullopt;
    return TryFromYmd(y, m, d);
}

QDate Date::ToQDate() const
{
    const Ymd ymd = FromDays(m_day);
    return QDate(ymd.year, ymd.month, ymd.day);
}

std::optional<Date> Date::FromQDate(const QDate& date)
{
    if (!date.isValid())
        return std::nullopt;
    // QDate reaches beyond the years 1 to 9999; such dates give none here.
    return TryFromYmd(date.year(), date.month(), date.day());
}

} // namespace Quillmere::Foundation
