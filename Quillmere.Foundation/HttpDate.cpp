/*
 * Builds the date text from fixed English names and zero-padded numbers, so the user's locale has
 * no influence on it.
 */
#include "Quillmere.Foundation/HttpDate.h"

#include <array>

namespace Quillmere::Foundation {

namespace {

// Sunday comes first to match Date::DayOfWeek, which indexes this table.
constexpr std::array<const char*, 7> ShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QByteArray Two(int value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

} // namespace

QByteArray HttpDate::Format(Instant instant)
{
    const Date date = instant.UtcDate();
    // Integer division drops the fraction. 08:49:37 is second 31777: 31777 / 3600 = 8, 31777 / 60
    // % 60 = 49 and 31777 % 60 = 37.
    const std::int64_t secondOfDay = instant.TimeOfDayTicks() / Instant::TicksPerSecond;
    return QByteArray(ShortDays[std::size_t(date.DayOfWeek())]) + ", " + Two(date.Day()) + ' ' +
           Months[std::size_t(date.Month() - 1)] + ' ' + QByteArray::number(date.Year()).rightJustified(4, '0') + ' ' +
           Two(int(secondOfDay / 3600)) + ':' + Two(int(secondOfDay / 60 % 60)) + ':' + Two(int(secondOfDay % 60)) +
           " GMT";
}

} // namespace Quillmere::Foundation
