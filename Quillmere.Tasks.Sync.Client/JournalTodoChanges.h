#pragma once

#include "Quillmere.Tasks.Sync.Client/JournalTodoChange.h"
#include "Quillmere.Tasks.Sync.Client/JournalTodoState.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// What of a to-do's change is worth an entry in its journal, and the JSON of such an entry.
class JournalTodoChanges {
public:
    // The changes from before to after, in this order: "created" (alone, when there was no row),
    // "completed"/"canceled"/"reopened", "restored", "moved", "when", "deadline", "notes".
    // A status or placement text that is not JSON fails with FormatException, and so does a new
    // status that is neither a string nor null.
    static QList<JournalTodoChange> Compare(const JournalTodoState& before, const JournalTodoState& after);

    // {"project":<id>} or {"area":<id>} from the placement, else {"inbox":true|false}.
    static QString Place(const JournalTodoState& state);
    // {"when_date":<date>,"when_evening":<flag>}.
    static QString When(const JournalTodoState& state);

    // {"todo":..,"account":..,"kind":"change","created_at":..,"change":{"type":..[,"from":..,"to":..]}
    // [,"source":..]}. From and To are checked to be JSON and copied as they are.
    static QString Entry(const QString& todoId, const QString& accountId, const QString& createdAt,
                         const JournalTodoChange& change, const std::optional<QString>& source);
};

} // namespace Quillmere::Tasks::Sync::Client
