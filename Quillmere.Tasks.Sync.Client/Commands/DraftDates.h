#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/WhenValue.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"

#include <QString>

#include <optional>
#include <utility>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The dates of a to-do that is still being typed and has no id yet. The date planners run on its
// State(), and Apply folds their change back into the draft.
struct DraftDates {
    std::optional<Tasks::Core::WhenValue> When;
    std::optional<QString> Reminder; // "HH:mm"
    std::optional<Foundation::Date> Deadline;

    // An open to-do with an empty id, these dates and nothing else.
    TodoState State() const;

    // The draft with the change's "when_date", "when_evening", "reminder" and "deadline" writes
    // applied in order (a later write of the same field wins; other fields are ignored). A null JSON
    // text fails with ArgumentNullException("json"); a value of the wrong JSON kind with FormatException.
    DraftDates Apply(const std::optional<FieldChange>& change) const;

    // ReminderCommands::Set on State(), applied: the new draft and whether the text could be read.
    std::pair<DraftDates, bool> SetReminder(const std::optional<QString>& text, const Foundation::Culture* culture,
                                            Foundation::Date today) const;

    bool operator==(const DraftDates&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
