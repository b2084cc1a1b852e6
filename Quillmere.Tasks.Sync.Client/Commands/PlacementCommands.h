#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Moves of an existing to-do's placement. Nothing is read or written.
class PlacementCommands {
public:
    // Takes the to-do out of its project (it stays in the project's area, given as projectAreaId) or
    // out of its area, keeping its order key. None when it has neither a project nor an area.
    // A null row fails with ArgumentNullException("row").
    static std::optional<FieldChange> RemoveParent(const TodoRow* row, const std::optional<QString>& projectAreaId);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
