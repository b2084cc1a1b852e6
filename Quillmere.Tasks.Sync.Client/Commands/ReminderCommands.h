#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ReminderChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Sets or clears the reminder of a to-do from typed text. A reminder always comes with a dated When.
class ReminderCommands {
public:
    // A null text clears the reminder and keeps the When; a text that cannot be read (also a blank
    // one) gives Valid false and no change; a readable time on an undated or someday to-do dates it
    // today. Null state: ArgumentNullException("todo"); null culture: ArgumentNullException("culture").
    static ReminderChange Set(const TodoState* todo, const std::optional<QString>& text,
                              const Foundation::Culture* culture, Foundation::Date today);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
