/*
 * Builds the forward and inverse field lists for completing, cancelling and reopening, as JSON
 * texts and without reading the store. Status and completion time travel together in both
 * directions, so a change cannot leave one out of step with the other.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/StatusCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

QString StatusCommands::CompletionJson(const Foundation::OffsetInstant& completion)
{
    return FieldJson::Of(completion.Utc.ToUtcText());
}

FieldChange StatusCommands::CompleteEntity(const QString& entityId, bool cancel,
                                           const Foundation::OffsetInstant& completion)
{
    FieldChange change{entityId, {}, {}};
    change.Fields.append({StatusField(), FieldJson::Of(cancel ? u"canceled" : u"completed")});
    change.Fields.append({CompletedAtField(), CompletionJson(completion)});
    // Only the id is known here, so the inverse is a fixed open state and not a copy of earlier
    // values.
    change.Inverse.append({StatusField(), FieldJson::Of(u"open")});
    change.Inverse.append({CompletedAtField(), NullJson()});
    return change;
}

FieldChange StatusCommands::Reopen(const TodoState* todo)
{
    if (!todo)
        throw Foundation::ArgumentNullException(QStringLiteral("todo"));
    FieldChange change{todo->Id, {}, {}};
    change.Fields.append({StatusField(), FieldJson::Of(u"open")});
    change.Fields.append({CompletedAtField(), NullJson()});
    // Copied from the given state, so undoing the reopening of a canceled to-do makes it canceled
    // again, not completed.
    change.Inverse.append({StatusField(), FieldJson::Of(todo->Status)});
    change.Inverse.append({CompletedAtField(), FieldJson::Of(todo->CompletedAt)});
    return change;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
