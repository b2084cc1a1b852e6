#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The outcome of a typed reminder: whether the text could be read, and the change it makes.
struct ReminderChange {
    bool Valid = false;
    std::optional<FieldChange> Change;

    bool operator==(const ReminderChange&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
