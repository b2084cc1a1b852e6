/*
 * Chooses how much of a date to show by its distance from today. Month titles leave out the year
 * while it is today's year, and capsules move from a weekday name to month and day once the date
 * is a week away. Capsule reads its date through DeadlineText, so text that yields no date gives
 * no capsule.
 */
#include "Quillmere.Tasks.App/Lists/DeadlineSections.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"

namespace Quillmere::Tasks::App {

QString DeadlineSections::MonthTitle(Foundation::Date date, Foundation::Date today, const Foundation::Culture* culture)
{
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    // Months count from 1 and the name list from 0, so March reads index 2.
    if (date.Year() == today.Year())
        return culture->MonthNames().value(date.Month() - 1);
    return Controls::CultureFormats::Format(date, Controls::CultureFormats::PatternsOf(*culture).YearMonth, *culture);
}

std::optional<QString> DeadlineSections::Capsule(const Sync::Client::TodoRow* row, Foundation::Date today,
                                                 const Foundation::Culture* culture)
{
    if (!row)
        throw Foundation::ArgumentNullException(QStringLiteral("row"));
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    const std::optional<Foundation::Date> when = DeadlineText::TryDate(row->WhenDate);
    if (!when || *when <= today)
        return std::nullopt;
    // Seven days ahead falls on today's weekday again, so a day name stays unambiguous only up to
    // 6.
    if (when->DayNumber() - today.DayNumber() <= 6)
        return culture->AbbreviatedDayNames().value(when->DayOfWeek());
    return DeadlineText::MonthDay(*when, *culture);
}

std::optional<Foundation::Date> DeadlineSections::Date(const std::optional<QString>& text)
{
    return DeadlineText::TryDate(text);
}

} // namespace Quillmere::Tasks::App
