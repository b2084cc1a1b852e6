#include "Quillmere.Tasks.Sync.Client/Commands/StatusWriter.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;
using History::UndoLog;

UndoLog::EntryPtr StatusWriter::ChangeTodoStatuses(UndoLog& undo, const QList<TodoStatusChange>* changes,
                                                   const Foundation::OffsetInstant& completion, Foundation::Date today,
                                                   std::shared_ptr<Foundation::TimeProvider> time,
                                                   RepeatCopyCallback onCopy)
{
    if (!changes)
        throw ArgumentNullException(QStringLiteral("changes"));
    if (!time)
        throw ArgumentNullException(QStringLiteral("time"));
    // Returns before RecordStep, so an empty list adds no undo step and the caller gets a null
    // entry.
    if (changes->isEmpty())
        return nullptr;

    QStringList selection;
    QStringList reopens;
    for (const TodoStatusChange& change : *changes) {
        selection.append(change.State.Id);
        // Completing A and reopening B in one step selects both but lists only A here, as undoing
        // opens only A again.
        if (!change.Reopen)
            reopens.append(change.State.Id);
    }
    return undo.RecordStep(selection, reopens,
                           [changes = *changes, completion, today, time = std::move(time),
                            onCopy = std::move(onCopy)](LocalStore& store, DeviceClock& clock) {
                               return TodoStatusActions::Write(store, clock, changes, completion, today, time, onCopy);
                           });
}

UndoLog::EntryPtr StatusWriter::Reopen(UndoLog& undo, const TodoState* state,
                                       std::shared_ptr<Foundation::TimeProvider> time)
{
    if (!state)
        throw ArgumentNullException(QStringLiteral("state"));
    if (!time)
        throw ArgumentNullException(QStringLiteral("time"));
    const QList<TodoStatusChange> changes{TodoStatusChange{*state, true, false, {}}};
    // The instant and the default date below only fill the parameters: Write uses neither for a
    // reopening.
    const Foundation::OffsetInstant now{time->UtcNow(), 0};
    return ChangeTodoStatuses(undo, &changes, now, Foundation::Date(), std::move(time));
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
