/*
 * Renders a quick entry draft as readable text by handing its members one after another to a
 * RecordText builder. Tags and checklist items are flattened first into comma-separated strings,
 * with a checked item "Milk" becoming "[x] Milk", and the place is turned into a word.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntryDraft.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

namespace {

QString PlaceName(QuickEntryPlace place)
{
    switch (place) {
    case QuickEntryPlace::Inbox: return QStringLiteral("Inbox");
    case QuickEntryPlace::Today: return QStringLiteral("Today");
    case QuickEntryPlace::Project: return QStringLiteral("Project");
    case QuickEntryPlace::Area: return QStringLiteral("Area");
    }
    // Reached only by a value outside the four enumerators: a cast 7 prints as "7" instead of
    // failing.
    return QString::number(static_cast<std::int32_t>(place));
}

} // namespace

QString QuickEntryDraft::ToString() const
{
    QStringList lines;
    for (const auto& item : Checklist)
        lines.append((item.Checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + item.Title);
    return RecordText(u"QuickEntryDraft")
        .Add(u"Title", Title)
        .Add(u"Notes", Notes)
        .Add(u"Place", PlaceName(Place))
        .Add(u"PlaceId", PlaceId)
        .Add(u"WhenDate", WhenDate)
        .Add(u"WhenEvening", WhenEvening)
        .Add(u"Reminder", Reminder)
        .Add(u"Deadline", Deadline)
        .Add(u"Tags", Tags.join(u", "))
        .Add(u"Checklist", lines.join(u", "))
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
