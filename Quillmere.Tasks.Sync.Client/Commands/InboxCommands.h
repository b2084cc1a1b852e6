#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QList>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The Inbox rule of the date planners: a to-do that gets a date (or a due deadline) leaves the Inbox.
class InboxCommands {
public:
    // When inbox is true, appends ("inbox", false) to fields and ("inbox", true) to inverse.
    static void Sort(bool inbox, QList<FieldPair>& fields, QList<FieldPair>& inverse);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
