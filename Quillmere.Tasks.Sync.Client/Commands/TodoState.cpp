/*
 * Renders a to-do state as one line of named values through RecordText, in the order the members
 * are declared.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

QString TodoState::ToString() const
{
    // A member added to the struct has to be added here by hand. Tag ids are joined into one text:
    // a and b give [a, b], none gives [].
    return RecordText(u"TodoState")
        .Add(u"Id", Id)
        .Add(u"WhenDate", WhenDate)
        .Add(u"WhenEvening", WhenEvening)
        .Add(u"Reminder", Reminder)
        .Add(u"Deadline", Deadline)
        .Add(u"RepeatRule", RepeatRule)
        .Add(u"SeriesId", SeriesId)
        .Add(u"TagIds", QStringLiteral("[") + TagIds.join(QStringLiteral(", ")) + QStringLiteral("]"))
        .Add(u"Status", Status)
        .Add(u"CompletedAt", CompletedAt)
        .Add(u"Inbox", Inbox)
        .Add(u"ContactId", ContactId)
        .Add(u"DeadlineDismissed", DeadlineDismissed)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
