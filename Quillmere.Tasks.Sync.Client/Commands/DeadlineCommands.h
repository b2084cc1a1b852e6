#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Sets or shifts the deadline of a to-do. Changing or clearing a deadline always clears its
// dismissal. A null state fails with ArgumentNullException("todo").
class DeadlineCommands {
public:
    // The deadline becomes deadline (none clears it). An undated to-do that was in Today because its
    // deadline was due keeps its place there (it gets today's When) when the deadline moves into the
    // future; a deadline due by today takes the to-do out of the Inbox. None when nothing changes.
    static std::optional<FieldChange> Set(const TodoState* todo, const std::optional<Foundation::Date>& deadline,
                                          Foundation::Date today);

    // Moves the deadline by days without clamping; a to-do without deadline gets today + days for a
    // positive count. A result outside the representable dates fails with ArgumentOutOfRangeException.
    static std::optional<FieldChange> Shift(const TodoState* todo, std::int64_t days, Foundation::Date today);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
