#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"

#include <QList>

namespace Quillmere::Tasks::Sync::Client::Commands {

// What to do with one to-do in a batch of status changes: complete it, cancel it (Cancel) or reopen
// it (Reopen; Cancel is then ignored). AdditionalFields are written to the same to-do after the
// status fields, in the same local action (the lists use them, for example, to put a reopened to-do
// back into the Inbox).
struct TodoStatusChange {
    TodoState State;
    bool Reopen = false;
    bool Cancel = false;
    QList<FieldPair> AdditionalFields;

    bool operator==(const TodoStatusChange&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
