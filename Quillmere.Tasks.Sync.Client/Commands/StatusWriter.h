#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusActions.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusChange.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"

#include <QList>

#include <memory>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The undo log's entry points for status changes (UI thread). Each records one undo entry at once
// and posts one writer job, TodoStatusActions::Write, whose inverse fills the entry.
class StatusWriter {
public:
    // A missing change list or time provider: ArgumentNullException ("changes", "time"). No
    // changes: none. Otherwise an entry selecting every change's to-do, whose Reopens are the to-dos
    // completed or cancelled by it.
    static History::UndoLog::EntryPtr ChangeTodoStatuses(History::UndoLog& undo,
                                                         const QList<TodoStatusChange>* changes,
                                                         const Foundation::OffsetInstant& completion,
                                                         Foundation::Date today,
                                                         std::shared_ptr<Foundation::TimeProvider> time,
                                                         RepeatCopyCallback onCopy = {});

    // Reopens one to-do now; no repeat copy is planned. A missing state or time provider:
    // ArgumentNullException ("state", "time").
    static History::UndoLog::EntryPtr Reopen(History::UndoLog& undo, const TodoState* state,
                                             std::shared_ptr<Foundation::TimeProvider> time);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
