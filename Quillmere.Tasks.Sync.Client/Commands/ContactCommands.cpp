/*
 * Builds field changes for people without touching a store: each method checks its arguments, then
 * returns the JSON writes and, where it can be undone, the inverse writes. The caller supplies the
 * ids and current state, so a deletion clears exactly the to-dos it is given.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ContactCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;

FieldChange ContactCommands::Create(const QString& id, const QString& title)
{
    Arguments::RequireText(id, QStringLiteral("id"));
    // A null title is written as the empty text, never as JSON null.
    return FieldChange{id,
                       {{QStringLiteral("title"), FieldJson::Of(title.isNull() ? QStringLiteral("") : title)}},
                       {{DeletedField(), FieldJson::Of(true)}}};
}

ContactDeletion ContactCommands::Delete(const QString& contactId, const QStringList* todoIds)
{
    Arguments::RequireText(contactId, QStringLiteral("contactId"));
    if (todoIds == nullptr)
        throw ArgumentNullException(QStringLiteral("todoIds"));
    // The inverse list is left empty here and for each to-do below, so a deletion carries nothing
    // to undo it with. An empty id list still yields the contact's own change.
    ContactDeletion deletion{FieldChange{contactId, {{DeletedField(), FieldJson::Of(true)}}, {}}, {}};
    for (const QString& id : *todoIds)
        deletion.Todos.append(FieldChange{id, {{QStringLiteral("contact_id"), NullJson()}}, {}});
    return deletion;
}

std::optional<FieldChange> ContactCommands::Assign(const TodoState* todo, const std::optional<QString>& contactId)
{
    if (todo == nullptr)
        throw ArgumentNullException(QStringLiteral("todo"));
    // When both sides name a person the ids are compared exactly, case included; otherwise they
    // match only if both are absent. Going from none to "c1" is therefore a change, and none to
    // none is not.
    const bool same = contactId && todo->ContactId
        ? QString::compare(*contactId, *todo->ContactId, Qt::CaseSensitive) == 0
        : !contactId && !todo->ContactId;
    if (same)
        return std::nullopt;
    return FieldChange{todo->Id,
                       {{QStringLiteral("contact_id"), FieldJson::Of(contactId)}},
                       {{QStringLiteral("contact_id"), FieldJson::Of(todo->ContactId)}}};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
