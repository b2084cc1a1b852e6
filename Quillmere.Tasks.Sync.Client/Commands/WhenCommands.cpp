/*
 * Computes the field writes that set or move a to-do's When, paired with the inverse values that
 * restore the old state; nothing is stored here. Shift only works out the target date and passes
 * it to Set, so both share the no-change check, the reminder rule and the Inbox step.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/WhenCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/InboxCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Tasks::Core::WhenValue;
using Foundation::ArgumentNullException;
using Foundation::Date;

std::optional<FieldChange> WhenCommands::Set(const TodoState* todo, const std::optional<WhenValue>& value,
                                             const std::optional<QString>& reminder, Date today)
{
    if (!todo)
        throw ArgumentNullException(QStringLiteral("todo"));
    const TodoState& state = *todo;

    // Evening and reminder count only with a date: setting someday on a to-do that has a reminder
    // clears the reminder.
    const bool dated = value && !value->Someday && value->Date.has_value();
    const std::optional<QString> newWhen = value ? value->WhenDate() : std::nullopt;
    const bool newEvening = dated && value->Evening;
    const std::optional<QString> newReminder = dated ? reminder : std::nullopt;

    const bool whenChanged = newWhen != state.WhenDate || newEvening != state.WhenEvening;
    const bool reminderChanged = newReminder != state.Reminder;

    // A to-do shown in Today only because its deadline is due would stay there after its When is
    // cleared; clearing the When dismisses that deadline from Today.
    const auto deadline = FieldJson::ParseIso(state.Deadline);
    // The dismissal holds the text of the deadline it was made for, so it lapses when the deadline
    // moves. With today 2024-05-12, deadline 2024-05-10 and dismissed 2024-05-03, clearing the
    // When dismisses again.
    const bool dismiss = !value && deadline && *deadline <= today && state.DeadlineDismissed != state.Deadline;

    // Being in the Inbox is reason enough for a change, even when the When stays the same.
    if (!whenChanged && !reminderChanged && !dismiss && !state.Inbox)
        return std::nullopt;

    FieldChange change{state.Id, {}, {}};
    // The pair is written even if only the reminder or the dismissal changes, then with its
    // current values.
    if (whenChanged || reminderChanged || dismiss) {
        change.Fields.append({QStringLiteral("when_date"), FieldJson::Of(newWhen)});
        change.Fields.append({QStringLiteral("when_evening"), FieldJson::Of(newEvening)});
        change.Inverse.append({QStringLiteral("when_date"), FieldJson::Of(state.WhenDate)});
        change.Inverse.append({QStringLiteral("when_evening"), FieldJson::Of(state.WhenEvening)});
    }
    if (reminderChanged) {
        change.Fields.append({QStringLiteral("reminder"), FieldJson::Of(newReminder)});
        change.Inverse.append({QStringLiteral("reminder"), FieldJson::Of(state.Reminder)});
    }
    if (dismiss) {
        change.Fields.append({QStringLiteral("deadline_dismissed"), FieldJson::Of(state.Deadline)});
        change.Inverse.append({QStringLiteral("deadline_dismissed"), FieldJson::Of(state.DeadlineDismissed)});
    }
    InboxCommands::Sort(state.Inbox, change.Fields, change.Inverse);
    return change;
}

std::optional<FieldChange> WhenCommands::Shift(const TodoState* todo, std::int64_t days, Date today)
{
    if (!todo)
        throw ArgumentNullException(QStringLiteral("todo"));

    WhenValue next;
    if (const auto current = FieldJson::ParseIso(todo->WhenDate)) {
        // Zero days passes this check, so an overdue date with a shift of 0 moves to today.
        if (days < 0 && *current <= today)
            return std::nullopt;
        // Counted on day numbers so that a large step back lands on today instead of failing.
        const std::int64_t from = std::max(*current, today).DayNumber();
        // The clamp keeps the sum from overflowing, yet still reaches beyond either end of the
        // calendar. With today as day 100 and the When on day 103, a shift of -5 gives 98, which
        // is raised to 100.
        const std::int64_t target = std::max<std::int64_t>(from + std::clamp<std::int64_t>(days, -Date::MaxDayNumber - 1, Date::MaxDayNumber + 1),
                                                           today.DayNumber());
        next.Date = today.AddDays(target - today.DayNumber());
        // An overdue evening flag is dropped.
        next.Evening = todo->WhenEvening && *current >= today;
    } else {
        if (days <= 0)
            return std::nullopt;
        next.Date = today.AddDays(days);
    }
    return Set(todo, next, todo->Reminder, today);
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
