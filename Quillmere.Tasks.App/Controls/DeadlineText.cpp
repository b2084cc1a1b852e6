/*
 * Supplies today's date, reads stored deadline texts and words a deadline relative to today. For
 * picks the wording by the distance in days and falls back to a culture pattern, shortened by
 * Abbreviated, when the date is too far off. ForDraft handles one case itself and leaves the rest
 * to For.
 */
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

namespace Quillmere::Tasks::App {

using Foundation::Date;

Date DeadlineText::Today(const Foundation::TimeProvider* time)
{
    if (!time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    return time->LocalToday();
}

std::optional<Date> DeadlineText::TryDate(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return Date::ParseIso(*text);
}

std::optional<Date> DeadlineText::TryDate(QStringView text)
{
    return Date::ParseIso(text);
}

QString DeadlineText::For(Date deadline, Date today, const Foundation::Culture* culture)
{
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    const std::int64_t days = std::int64_t(deadline.DayNumber()) - today.DayNumber();
    // 60 days back still counts days; 61 back falls through to the date patterns below.
    if (days < 0 && -days <= 60)
        return Strings::Plural(QStringLiteral("Deadline_DaysAgo"), -days);
    if (days == 0)
        return Strings::Get(QStringLiteral("Deadline_Today"));
    if (days == 1)
        return Strings::Get(QStringLiteral("Deadline_Tomorrow"));
    // The distance is tested before the year, so on December 20 a deadline of January 2 reads as
    // 13 days left.
    if (days >= 2 && days <= 30)
        return Strings::Plural(QStringLiteral("Deadline_DaysLeft"), days);
    const Controls::CulturePatterns& patterns = Controls::CultureFormats::PatternsOf(*culture);
    // Another year's date loses its day number: from December 15, 2026, January 20, 2027 is 36
    // days ahead and takes the year-month pattern.
    const QString& pattern = deadline.Year() == today.Year() ? patterns.MonthDay : patterns.YearMonth;
    return Controls::CultureFormats::Format(deadline, Abbreviated(pattern), *culture);
}

QString DeadlineText::ForDraft(Date deadline, Date today, const Foundation::Culture* culture)
{
    // Checked here as well because the tomorrow branch returns without reaching the check in For.
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    if (std::int64_t(deadline.DayNumber()) - today.DayNumber() == 1)
        return Strings::Plural(QStringLiteral("Deadline_DaysLeft"), 1);
    return For(deadline, today, culture);
}

QString DeadlineText::MonthDay(Date date, const Foundation::Culture& culture)
{
    return Controls::CultureFormats::Format(date, Abbreviated(Controls::CultureFormats::PatternsOf(culture).MonthDay),
                                            culture);
}

QString DeadlineText::Abbreviated(const QString& pattern)
{
    // QString::replace edits in place, so it works on a copy and the shared culture pattern stays
    // intact.
    QString shortened = pattern;
    return shortened.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"), Qt::CaseSensitive);
}

} // namespace Quillmere::Tasks::App
