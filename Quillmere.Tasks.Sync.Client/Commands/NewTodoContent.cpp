/*
 * Builds the starting content for a new to-do from its place, and renders content as text. For
 * copies the values that the place dictates, and Titled builds on it and replaces the title.
 * NewTodoCommands::IsEmpty later compares these copies with the same place, so a value that the
 * place sets must be copied here too.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoContent.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

NewTodoContent NewTodoContent::For(const NewTodoPlace* place)
{
    if (!place)
        throw Foundation::ArgumentNullException(QStringLiteral("place"));
    NewTodoContent content;
    // Empty but not null, unlike a default QString, so the text fields start out as real text.
    content.Title = QStringLiteral("");
    content.Notes = QStringLiteral("");
    content.WhenDate = place->WhenDate;
    content.WhenEvening = place->Evening;
    content.ContactId = place->ContactId;
    return content;
}

NewTodoContent NewTodoContent::Titled(const QString& title, const NewTodoPlace* place)
{
    // The null check on the place happens inside For. The title is kept as given; Create trims it
    // when it plans the write.
    NewTodoContent content = For(place);
    content.Title = title;
    return content;
}

QString NewTodoContent::ToString() const
{
    QStringList items;
    for (const NewChecklistItem& item : Checklist)
        items.append(QStringLiteral("NewChecklistItem { Title = ") + item.Title + QStringLiteral(", Checked = ") +
                     (item.Checked ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(" }"));
    return RecordText(u"NewTodoContent")
        .Add(u"Title", Title)
        .Add(u"Notes", Notes)
        .Add(u"WhenDate", WhenDate)
        .Add(u"WhenEvening", WhenEvening)
        .Add(u"Reminder", Reminder)
        .Add(u"Deadline", Deadline)
        .Add(u"TagIds", QStringLiteral("[") + TagIds.join(QStringLiteral(", ")) + u']')
        .Add(u"Checklist", QStringLiteral("[") + items.join(QStringLiteral(", ")) + u']')
        .Add(u"ContactId", ContactId)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
