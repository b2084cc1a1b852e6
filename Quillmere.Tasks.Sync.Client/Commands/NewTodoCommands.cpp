/*
 * Turns the place and content of a new to-do into a batch of field changes that the caller can
 * write and undo. Create first asks IsEmpty whether there is anything worth creating, then writes
 * title and placement, lets Fields append the optional values, and adds one change for each
 * checklist line with text. Each change carries its own inverse, which marks the new entity as
 * deleted. The order keys of the items are chained, so the checklist must be walked in its given
 * order.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/NotesText.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QSet>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;

namespace {

const QString& Someday()
{
    static const QString text = QStringLiteral("someday");
    return text;
}

bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Trimmed, and never the null text (which would be written as JSON null).
QString Trimmed(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isNull() ? QStringLiteral("") : trimmed;
}

// Keeps the first occurrence of each id and the given order: a, b, a becomes a, b. The set answers
// the lookups, while the list holds the order that the set would lose.
QStringList Distinct(const QStringList& ids)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        distinct.append(id);
    }
    return distinct;
}

bool IsSomeday(const std::optional<QString>& whenDate)
{
    return whenDate && *whenDate == Someday();
}

} // namespace

bool NewTodoCommands::IsEmpty(const NewTodoContent* content, const NewTodoPlace* place)
{
    if (!content)
        throw ArgumentNullException(QStringLiteral("content"));
    if (!place)
        throw ArgumentNullException(QStringLiteral("place"));
    if (!IsBlank(content->Title) || !IsBlank(content->Notes) || !content->TagIds.isEmpty())
        return false;
    // Only the text of a line counts, so a ticked line without a title still leaves the content
    // empty, just as Create skips such a line.
    for (const NewChecklistItem& item : content->Checklist)
        if (!IsBlank(item.Title))
            return false;
    if (content->Deadline || content->Reminder)
        return false;
    // The content starts out with these values copied from the place, so they count as input only
    // when they differ from it. A to-do opened in a day list is still empty while its date is that
    // day, but clearing the date makes it non-empty.
    return content->WhenDate == place->WhenDate && content->WhenEvening == place->Evening &&
           content->ContactId == place->ContactId;
}

std::optional<NewTodoBatch> NewTodoCommands::Create(const QString& id, const std::optional<QString>& rank,
                                                    const NewTodoPlace* place, const NewTodoContent* content,
                                                    Foundation::Date today, const IdSource& itemIds, QChar rankDigit)
{
    // Tested ahead of IsEmpty, which looks at the content first; when both are null, the error
    // from here names the place.
    if (!place)
        throw ArgumentNullException(QStringLiteral("place"));
    if (!content)
        throw ArgumentNullException(QStringLiteral("content"));
    if (!itemIds)
        throw ArgumentNullException(QStringLiteral("itemIds"));
    // Leaves before itemIds is called, so an empty draft uses up no ids.
    if (IsEmpty(content, place))
        return std::nullopt;

    const QString deleted = FieldJson::Of(true);
    NewTodoBatch batch;
    batch.Todo.EntityId = id;
    batch.Todo.Fields.append({QStringLiteral("title"), FieldJson::Of(Trimmed(content->Title))});
    // Written even when the to-do has no project, heading or area, since the placement also
    // carries the order key.
    batch.Todo.Fields.append({QStringLiteral("placement"),
                              FieldJson::Of(TodoPlacement{place->ProjectId, place->HeadingId, place->AreaId, rank})});
    batch.Todo.Fields.append(Fields(place, content, today));
    // A new entity has no earlier values to restore, so undoing its creation means setting the
    // deleted field.
    batch.Todo.Inverse.append({DeletedField(), deleted});

    QString previousRank; // none before the first item
    for (const NewChecklistItem& item : content->Checklist) {
        if (IsBlank(item.Title))
            continue;
        // Each key is made after the previous one with no upper bound, which keeps the items in
        // typed order. Blank lines were skipped above and take neither a key nor an id.
        const QString itemRank = Sync::Core::Rank::Between(previousRank, QString(), rankDigit);
        previousRank = itemRank;
        FieldChange change;
        change.EntityId = itemIds();
        change.Fields.append({QStringLiteral("title"), FieldJson::Of(Trimmed(item.Title))});
        change.Fields.append({QStringLiteral("placement"), FieldJson::Of(ChecklistPlacement{id, itemRank})});
        if (item.Checked)
            change.Fields.append({QStringLiteral("checked"), FieldJson::Of(true)});
        change.Inverse.append({DeletedField(), deleted});
        batch.ChecklistItems.append(change);
    }
    return batch;
}

QList<FieldPair> NewTodoCommands::Fields(const NewTodoPlace* place, const NewTodoContent* content,
                                         Foundation::Date today)
{
    if (!place)
        throw ArgumentNullException(QStringLiteral("place"));
    if (!content)
        throw ArgumentNullException(QStringLiteral("content"));
    QList<FieldPair> fields;
    if (!content->Notes.isEmpty())
        fields.append({QStringLiteral("notes"), FieldJson::Of(Tasks::Core::NotesText::Canonical(content->Notes))});
    if (content->WhenDate)
        fields.append({QStringLiteral("when_date"), FieldJson::Of(*content->WhenDate)});
    // Someday has no day for an evening or a reminder to belong to, so both are left out, even if
    // the content still holds them from an earlier date.
    const bool someday = IsSomeday(content->WhenDate);
    if (content->WhenEvening && !someday)
        fields.append({QStringLiteral("when_evening"), FieldJson::Of(true)});
    if (content->Reminder && !someday)
        fields.append({QStringLiteral("reminder"), FieldJson::Of(*content->Reminder)});
    if (content->Deadline)
        fields.append({QStringLiteral("deadline"), FieldJson::Of(*content->Deadline)});
    if (!content->TagIds.isEmpty())
        fields.append({QStringLiteral("tags"), FieldJson::Of(Distinct(content->TagIds))});
    if (content->ContactId)
        fields.append({QStringLiteral("contact_id"), FieldJson::Of(*content->ContactId)});
    // A place that says nothing about the Inbox gets no flag at all, which differs from writing
    // false.
    if (place->Inbox) {
        const std::optional<Foundation::Date> deadline = FieldJson::ParseIso(content->Deadline);
        const bool dueDeadline = deadline && *deadline <= today;
        // The flag stays true only while nothing else claims the to-do: an owner, a When or a
        // deadline that has arrived clears it. With today 2024-05-02, a deadline of 2024-05-01 or
        // 2024-05-02 gives false, and 2024-05-03 leaves it true.
        const bool inbox = *place->Inbox && !place->ProjectId && !place->AreaId && !content->WhenDate && !dueDeadline;
        fields.append({QStringLiteral("inbox"), FieldJson::Of(inbox)});
    }
    return fields;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
