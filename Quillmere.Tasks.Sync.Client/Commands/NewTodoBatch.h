#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QList>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The planned creation of one to-do: the to-do's change and one change per new checklist item, in
// order. Written as one undoable action by UndoLog::CreateTodo.
struct NewTodoBatch {
    FieldChange Todo;
    QList<FieldChange> ChecklistItems;

    bool operator==(const NewTodoBatch&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
