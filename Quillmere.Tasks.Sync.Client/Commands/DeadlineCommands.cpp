/*
 * Plans deadline edits as a field change plus its inverse, working on ISO date texts from the
 * given state. Shift only computes the new date and passes it to Set, so the rules on dismissal,
 * Today and the Inbox live in one place.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/DeadlineCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/InboxCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;
using Foundation::Date;

std::optional<FieldChange> DeadlineCommands::Set(const TodoState* todo, const std::optional<Date>& deadline,
                                                 Date today)
{
    if (!todo)
        throw ArgumentNullException(QStringLiteral("todo"));
    const TodoState& state = *todo;

    const std::optional<QString> newText = deadline ? std::optional<QString>(deadline->ToIso()) : std::nullopt;
    // An unchanged deadline still produces a write while a dismissal is stored, because that write
    // clears it.
    if (newText == state.Deadline && !state.DeadlineDismissed)
        return std::nullopt;

    FieldChange change{state.Id, {}, {}};
    change.Fields.append({QStringLiteral("deadline"), FieldJson::Of(newText)});
    change.Fields.append({QStringLiteral("deadline_dismissed"), FieldJson::Of(std::optional<QString>())});
    change.Inverse.append({QStringLiteral("deadline"), FieldJson::Of(state.Deadline)});
    change.Inverse.append({QStringLiteral("deadline_dismissed"), FieldJson::Of(state.DeadlineDismissed)});

    // The to-do was in Today because its deadline was due; moving the deadline into the future
    // keeps it there by giving it today's date.
    const auto old = FieldJson::ParseIso(state.Deadline);
    // The dismissal holds a deadline text and counts only while it equals the current deadline.
    // With today 2024-05-10, moving an undated to-do from 2024-05-08 to 2024-05-12 also writes
    // when_date 2024-05-10. Clearing the deadline does not, as there is no new date.
    if (!state.WhenDate && old && *old <= today && state.DeadlineDismissed != state.Deadline && deadline
        && *deadline > today) {
        change.Fields.append({QStringLiteral("when_date"), FieldJson::Of(today.ToIso())});
        change.Inverse.append({QStringLiteral("when_date"), FieldJson::Of(std::optional<QString>())});
    }
    if (deadline && *deadline <= today)
        InboxCommands::Sort(state.Inbox, change.Fields, change.Inverse);
    return change;
}

std::optional<FieldChange> DeadlineCommands::Shift(const TodoState* todo, std::int64_t days, Date today)
{
    if (!todo)
        throw ArgumentNullException(QStringLiteral("todo"));
    // The shift starts from the stored deadline, not from today: 2024-05-08 moved by 3 days is
    // 2024-05-11 even when that has passed.
    if (const auto current = FieldJson::ParseIso(todo->Deadline))
        return Set(todo, current->AddDays(days), today);
    // Without a readable deadline there is nothing to move earlier, so zero and negative counts
    // plan nothing.
    if (days <= 0)
        return std::nullopt;
    return Set(todo, today.AddDays(days), today);
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
