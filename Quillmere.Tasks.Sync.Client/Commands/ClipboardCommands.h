#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Core/ClipboardTask.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoBatch.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"

#include <QChar>
#include <QString>

#include <functional>
#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Turns a task read from pasted text into a new to-do. Nothing is read or written. Pasted text comes
// from outside: any title, notes or checklist text is planned or refused, never a failure.
class ClipboardCommands {
public:
    using IdSource = std::function<QString()>;

    // The new to-do (id and checklist item ids from newId) in the place at rank, completed at
    // completedAt when the pasted task was marked done; none when the task holds nothing for the
    // place. Null task, place or id source: ArgumentNullException ("task", "place", "newId").
    static std::optional<NewTodoBatch> Create(const Tasks::Core::ClipboardTask* task,
                                              const std::optional<QString>& rank, const NewTodoPlace* place,
                                              Foundation::Date today, Foundation::Instant completedAt,
                                              const IdSource& newId, QChar rankDigit);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
