/*
 * Turns typed reminder text into a field change. The text is parsed first, then the to-do's stored
 * When is rebuilt as a value, and both go to WhenCommands::Set in one call, so the reminder and
 * its date change together.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ReminderCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/ReminderTime.h"
#include "Quillmere.Tasks.Sync.Client/Commands/WhenCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Tasks::Core::WhenValue;
using Foundation::ArgumentNullException;

ReminderChange ReminderCommands::Set(const TodoState* todo, const std::optional<QString>& text,
                                     const Foundation::Culture* culture, Foundation::Date today)
{
    if (!todo)
        throw ArgumentNullException(QStringLiteral("todo"));
    if (!culture)
        throw ArgumentNullException(QStringLiteral("culture"));

    std::optional<QString> reminder;
    if (text) {
        reminder = Tasks::Core::ReminderTime::Parse(*text, culture);
        if (!reminder)
            return ReminderChange{false, std::nullopt};
    }

    // Stays empty when the stored text is neither "someday" nor a readable ISO date.
    std::optional<WhenValue> when;
    if (todo->WhenDate == QStringLiteral("someday"))
        when = WhenValue::SomedayValue();
    else if (const auto date = FieldJson::ParseIso(todo->WhenDate))
        when = WhenValue{date, false, todo->WhenEvening};

    // Someday carries no date, so a new reminder replaces it with today. Clearing skips this step
    // and leaves the When alone.
    if (reminder && (!when || !when->Date))
        when = WhenValue::OnDate(today);
    return ReminderChange{true, WhenCommands::Set(todo, when, reminder, today)};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
