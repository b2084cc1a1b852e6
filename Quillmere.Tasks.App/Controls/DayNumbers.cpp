/*
 * Converts Qt dates and weekday numbers to the controls' own, refusing dates out of range.
 */
#include "Quillmere.Tasks.App/Controls/DayNumbers.h"

namespace Quillmere::Tasks::App::Controls {

std::optional<Foundation::Date> DayNumbers::ToDate(const QDate& date)
{
    if (!date.isValid())
        return std::nullopt;
    const std::int64_t day = FromQDate(date);
    if (day < Foundation::Date::MinDayNumber || day > Foundation::Date::MaxDayNumber)
        return std::nullopt;
    return Foundation::Date::FromDayNumber(day);
}

Qt::DayOfWeek DayNumbers::ToQtDayOfWeek(int weekday)
{
    // Adding 7 lifts a negative remainder: -1 becomes 6, Saturday. 0 and 7 both become 0, Sunday.
    const int day = ((weekday % 7) + 7) % 7;
    return day == 0 ? Qt::Sunday : static_cast<Qt::DayOfWeek>(day);
}

} // namespace Quillmere::Tasks::App::Controls
