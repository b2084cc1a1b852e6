/*
 * Builds the standard places for a new to-do and renders a place as text. Each factory starts from
 * a place with everything unset and fills in only what that list implies, which
 * NewTodoContent::For and NewTodoCommands then read.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

NewTodoPlace NewTodoPlace::InInbox()
{
    NewTodoPlace place;
    // Only a request: NewTodoCommands::Fields still writes false when the to-do has a When, an
    // owner or a due deadline.
    place.Inbox = true;
    return place;
}

NewTodoPlace NewTodoPlace::Today(Foundation::Date date, bool evening)
{
    NewTodoPlace place;
    place.WhenDate = date.ToIso();
    place.Evening = evening;
    return place;
}

NewTodoPlace NewTodoPlace::Day(Foundation::Date date)
{
    NewTodoPlace place;
    place.WhenDate = date.ToIso();
    return place;
}

NewTodoPlace NewTodoPlace::Someday()
{
    NewTodoPlace place;
    place.WhenDate = QStringLiteral("someday");
    return place;
}

NewTodoPlace NewTodoPlace::Sorted()
{
    NewTodoPlace place;
    // An explicit false makes Fields write the flag as false, whereas leaving it unset would write
    // none.
    place.Inbox = false;
    return place;
}

NewTodoPlace NewTodoPlace::WithPerson(const QString& contactId)
{
    NewTodoPlace place;
    place.ContactId = contactId;
    place.Inbox = false;
    return place;
}

NewTodoPlace NewTodoPlace::InArea(const QString& areaId)
{
    NewTodoPlace place;
    place.AreaId = areaId;
    return place;
}

QString NewTodoPlace::ToString() const
{
    // Inbox has three states, so it becomes optional text here and the unset state stays distinct
    // from False.
    std::optional<QString> inbox;
    if (Inbox)
        inbox = *Inbox ? QStringLiteral("True") : QStringLiteral("False");
    return RecordText(u"NewTodoPlace")
        .Add(u"ProjectId", ProjectId)
        .Add(u"HeadingId", HeadingId)
        .Add(u"AreaId", AreaId)
        .Add(u"WhenDate", WhenDate)
        .Add(u"Evening", Evening)
        .Add(u"Inbox", inbox)
        .Add(u"ContactId", ContactId)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
