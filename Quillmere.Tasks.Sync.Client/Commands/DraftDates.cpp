/*
 * Lets an unsaved draft use planners that expect a stored to-do. State turns the draft into a
 * to-do state, a planner returns a field change, and Apply reads that change's JSON back into a
 * new draft. The draft it is called on is left as it was.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/DraftDates.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ReminderCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Tasks::Core::WhenValue;
using Foundation::ArgumentNullException;

namespace {

// JSON null deserializes to a null QString, which becomes none; an empty JSON string stays an
// empty text.
std::optional<QString> TextOf(const QString& json)
{
    const QString text = FieldJsonContext::Deserialize<QString>(json);
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

TodoState DraftDates::State() const
{
    TodoState state;
    state.WhenDate = When ? When->WhenDate() : std::nullopt;
    state.WhenEvening = When && When->Evening;
    state.Reminder = Reminder;
    state.Deadline = Deadline ? std::optional<QString>(Deadline->ToIso()) : std::nullopt;
    return state;
}

DraftDates DraftDates::Apply(const std::optional<FieldChange>& change) const
{
    if (!change)
        return *this;

    // Both parts start from the current draft, so a change that writes only when_evening keeps the
    // date, and one that writes only when_date keeps the evening flag.
    std::optional<QString> whenText = When ? When->WhenDate() : std::nullopt;
    bool evening = When && When->Evening;
    DraftDates next = *this;
    for (const FieldPair& pair : change->Fields) {
        if (pair.second.isNull())
            throw ArgumentNullException(QStringLiteral("json"));
        if (pair.first == u"when_date")
            whenText = TextOf(pair.second);
        else if (pair.first == u"when_evening")
            evening = FieldJsonContext::Deserialize<bool>(pair.second);
        else if (pair.first == u"reminder")
            next.Reminder = TextOf(pair.second);
        else if (pair.first == u"deadline")
            next.Deadline = FieldJson::ParseIso(TextOf(pair.second));
    }

    // When is rebuilt after the loop because its date and evening flag arrive as separate fields
    // in either order. The flag is used only with a real date; a missing or unreadable date text
    // leaves no When at all.
    if (whenText == QStringLiteral("someday"))
        next.When = WhenValue::SomedayValue();
    else if (const auto date = FieldJson::ParseIso(whenText))
        next.When = WhenValue{date, false, evening};
    else
        next.When = std::nullopt;
    return next;
}

std::pair<DraftDates, bool> DraftDates::SetReminder(const std::optional<QString>& text,
                                                    const Foundation::Culture* culture, Foundation::Date today) const
{
    const TodoState state = State();
    const ReminderChange result = ReminderCommands::Set(&state, text, culture, today);
    // Validity is passed on separately, since an absent change alone leaves the draft equal and
    // can't tell the caller whether the text was readable.
    return {Apply(result.Change), result.Valid};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
