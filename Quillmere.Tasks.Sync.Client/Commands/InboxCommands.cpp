/*
 * Adds the write that takes a to-do out of the Inbox, with its undo, to two lists that a caller is
 * building.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/InboxCommands.h"

#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

void InboxCommands::Sort(bool inbox, QList<FieldPair>& fields, QList<FieldPair>& inverse)
{
    // Without this check the undo would put a to-do in the Inbox that was not there.
    if (!inbox)
        return;
    fields.append({QStringLiteral("inbox"), FieldJson::Of(false)});
    inverse.append({QStringLiteral("inbox"), FieldJson::Of(true)});
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
