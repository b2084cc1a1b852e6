/*
 * Plans edits as pairs of field writes and undo writes, built from the arguments alone. Create and
 * Copy describe a new entity, so their undo is a single deletion mark and not a list of old
 * values. Trash, PutBack and ChangeRank touch one field of an existing entity and undo it by
 * writing that same field again. Values become JSON text here, except those that arrive as JSON
 * already.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ListCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;

FieldChange ListCommands::Create(const QString& id, const QString& title, const QString& placementJson,
                                 const std::optional<QList<FieldPair>>& extra)
{
    // One deletion pair undoes the whole creation, however many fields are written.
    FieldChange change{id,
                       {{QStringLiteral("title"), FieldJson::Of(title)}, {QStringLiteral("placement"), placementJson}},
                       {{DeletedField(), TrueJson()}}};
    // The extra pairs are not compared with the two above: a repeated name stays in the list as a
    // further pair.
    if (extra)
        change.Fields.append(*extra);
    return change;
}

FieldChange ListCommands::Copy(const TodoRow* original, const QString& newId, const std::optional<QString>& rank)
{
    if (!original)
        throw ArgumentNullException(QStringLiteral("original"));
    const TodoRow& todo = *original;
    FieldChange change{newId, {}, {{DeletedField(), TrueJson()}}};
    auto& fields = change.Fields;
    // The title is written even when the original has none, as empty text.
    fields.append({QStringLiteral("title"), FieldJson::Of(todo.Title.value_or(QStringLiteral("")))});
    fields.append({QStringLiteral("placement"),
                   FieldJson::Of(TodoPlacement{todo.ProjectId, todo.HeadingId, todo.AreaId, rank})});
    // From here on, a field the original lacks is left out, not written as null.
    if (todo.Notes)
        fields.append({QStringLiteral("notes"), FieldJson::Of(*todo.Notes)});
    // The evening flag goes along only with a date, and then also when it is false.
    if (todo.WhenDate) {
        fields.append({QStringLiteral("when_date"), FieldJson::Of(*todo.WhenDate)});
        fields.append({QStringLiteral("when_evening"), FieldJson::Of(todo.WhenEvening)});
    }
    if (todo.Deadline)
        fields.append({QStringLiteral("deadline"), FieldJson::Of(*todo.Deadline)});
    if (todo.Reminder)
        fields.append({QStringLiteral("reminder"), FieldJson::Of(*todo.Reminder)});
    // Tags skip FieldJson::Of because the row's value is passed on as JSON text.
    if (todo.Tags)
        fields.append({QStringLiteral("tags"), *todo.Tags});
    if (todo.Inbox)
        fields.append({QStringLiteral("inbox"), FieldJson::Of(true)});
    return change;
}

FieldChange ListCommands::Trash(const QString& id)
{
    // The inverse is fixed, not read from the entity, so the undo is right only for an entity that
    // was not trashed before.
    return FieldChange{id, {{QStringLiteral("trashed"), FieldJson::Of(true)}},
                       {{QStringLiteral("trashed"), FieldJson::Of(false)}}};
}

FieldChange ListCommands::PutBack(const QString& id)
{
    return FieldChange{id, {{QStringLiteral("trashed"), FieldJson::Of(false)}},
                       {{QStringLiteral("trashed"), FieldJson::Of(true)}}};
}

FieldChange ListCommands::ChangeRank(const TodoRow* row, const std::optional<QString>& rank)
{
    if (!row)
        throw ArgumentNullException(QStringLiteral("row"));
    // Placement is one value, so project, heading and area are repeated beside the new key; only
    // the key differs between write and undo.
    return FieldChange{
        row->Id,
        {{QStringLiteral("placement"), FieldJson::Of(TodoPlacement{row->ProjectId, row->HeadingId, row->AreaId, rank})}},
        {{QStringLiteral("placement"),
          FieldJson::Of(TodoPlacement{row->ProjectId, row->HeadingId, row->AreaId, row->Rank})}}};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
