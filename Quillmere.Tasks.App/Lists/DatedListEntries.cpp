/*
 * Maps each snapshot entry to one display entry, either a to-do row with an optional capsule or a
 * section header with a title. Build checks the culture and calls Localize for each entry in
 * order. Localize branches first on whether the entry holds a to-do, and only headers go on to
 * have their kind and date examined. Bad header data throws and so ends the whole Build, whereas a
 * capsule that can't be worked out is just left off.
 */
#include "Quillmere.Tasks.App/Lists/DatedListEntries.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/DeadlineSections.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

namespace Quillmere::Tasks::App {

using Foundation::Date;
using Sync::Client::Commands::StandardListEntry;

namespace {

// A header's date; none counts as the earliest date.
Date HeaderDate(const StandardListEntry& entry)
{
    if (!entry.Date)
        return Date::MinValue();
    const std::optional<Date> date = Date::ParseIso(*entry.Date);
    if (!date)
        throw Foundation::FormatException(
            QStringLiteral("String '%1' was not recognized as a valid DateTime.").arg(*entry.Date));
    return *date;
}

// "ended" is settled before the date is read, since its text needs none. For "weekday" and "date",
// a missing or unreadable date gives no capsule, unlike HeaderDate, which throws on an unreadable
// one.
std::optional<QString> CapsuleOf(const StandardListEntry& entry, const Foundation::Culture& culture)
{
    if (!entry.Capsule)
        return std::nullopt;
    if (*entry.Capsule == u"ended")
        return Strings::Get(QStringLiteral("Lists_Ended"));
    if (*entry.Capsule != u"weekday" && *entry.Capsule != u"date")
        return std::nullopt;
    const std::optional<Date> date = entry.Date ? Date::ParseIso(*entry.Date) : std::nullopt;
    if (!date)
        return std::nullopt;
    if (*entry.Capsule == u"weekday")
        return culture.AbbreviatedDayNames().value(date->DayOfWeek());
    return DeadlineText::MonthDay(*date, culture);
}

} // namespace

ListEntries DatedListEntries::Build(const Sync::Client::Commands::StandardListSnapshot& snapshot, Date today,
                                    const Foundation::Culture* culture)
{
    // Checked up front, so a null culture fails even when the snapshot has no entries.
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    ListEntries entries;
    entries.reserve(snapshot.Entries.size());
    for (const StandardListEntry& entry : snapshot.Entries)
        entries.append(Localize(entry, today, *culture));
    return entries;
}

ListEntry DatedListEntries::Localize(const StandardListEntry& entry, Date today, const Foundation::Culture& culture)
{
    if (entry.Todo) {
        TodoEntry todo;
        todo.Row = *entry.Todo;
        todo.Subtitle = entry.Subtitle;
        todo.Capsule = CapsuleOf(entry, culture);
        todo.Series = entry.Series;
        return todo;
    }
    HeaderEntry header;
    header.HeaderKey = entry.Key;
    // The date is parsed before the kind is known. A malformed one therefore fails even for
    // "overdue" or "today", whose titles don't use it, while a missing one does no harm there.
    const Date date = HeaderDate(entry);
    if (entry.Kind == u"day") {
        header.Title = culture.Locale().toString(date.Day());
        // Comparing running day numbers works across month ends: 1 February is 31 January plus 1.
        // The sum is taken in 64 bits so that adding 1 can't overflow.
        header.Caption = date.DayNumber() == std::int64_t(today.DayNumber()) + 1
                             ? Strings::Get(QStringLiteral("Upcoming_Tomorrow"))
                             : culture.DayNames().value(date.DayOfWeek());
    } else if (entry.Kind == u"month") {
        header.Title = DeadlineSections::MonthTitle(date, today, &culture);
    } else if (entry.Kind == u"overdue") {
        header.Title = Strings::Get(QStringLiteral("Deadlines_Overdue"));
    } else if (entry.Kind == u"today") {
        header.Title = Strings::Get(QStringLiteral("Deadlines_Today"));
    } else if (entry.Kind == u"repeating") {
        header.Title = Strings::Get(QStringLiteral("Lists_RepeatingToDos"));
    } else {
        throw Foundation::ArgumentException(QStringLiteral("Unexpected dated-list entry kind"),
                                            QStringLiteral("entry"));
    }
    return header;
}

} // namespace Quillmere::Tasks::App
