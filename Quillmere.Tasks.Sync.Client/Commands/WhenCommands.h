#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/WhenValue.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Sets or shifts the When date of a to-do. "when_date" and "when_evening" are always written as a
// pair. A null state fails with ArgumentNullException("todo").
class WhenCommands {
public:
    // The When becomes value (none clears it) and the reminder the given text, kept only with a dated
    // When. Clearing the When of a to-do whose deadline is due dismisses that deadline from Today; a
    // to-do in the Inbox always leaves it. None when nothing would change.
    static std::optional<FieldChange> Set(const TodoState* todo, const std::optional<Tasks::Core::WhenValue>& value,
                                          const std::optional<QString>& reminder, Foundation::Date today);

    // Moves the When by days: a date today or in the past is not moved back, a result never lies
    // before today, and an undated or someday to-do gets today + days for a positive count. A result
    // past 9999-12-31 fails with ArgumentOutOfRangeException.
    static std::optional<FieldChange> Shift(const TodoState* todo, std::int64_t days, Foundation::Date today);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
