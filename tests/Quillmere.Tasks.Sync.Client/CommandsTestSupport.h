#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <ostream>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Lets GoogleTest print planned changes in failure messages.
inline void PrintTo(const FieldChange& change, std::ostream* out) { *out << change.ToString().toStdString(); }

} // namespace Quillmere::Tasks::Sync::Client::Commands
