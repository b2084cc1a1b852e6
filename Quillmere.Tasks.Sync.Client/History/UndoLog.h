#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoBatch.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusActions.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusChange.h"
#include "Quillmere.Tasks.Sync.Client/History/HistoryReplay.h"
#include "Quillmere.Tasks.Sync.Client/History/HistorySelection.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoEntry.h"
#include "Quillmere.Tasks.Sync.Client/LocalActionResult.h"
#include "Quillmere.Tasks.Sync.Client/LocalActionTag.h"
#include "Quillmere.Tasks.Sync.Client/LocalField.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::History {

// The undo and redo history of the open store.
//
// A step is recorded at once on the UI thread (its entry pushed, the redo history cleared) and
// written later by one job on the store writer thread, which also fills the entry's inverse. Undo and
// redo move an entry to the other stack as a mirror entry and post one replay job that writes the
// entry's inverse as one transaction and fills the mirror's inverse. Because the writer runs jobs in
// posting order, a replay always finds the inverse of the step it replays.
//
// Everything public belongs to the UI thread (the stacks are not locked), except subscribing to
// Replaying, which is safe from any thread. The history lives in memory only.
class UndoLog {
public:
    using EntryPtr = std::shared_ptr<UndoEntry>;
    // The store's device clock, made on first use by the host; called on the writer thread and
    // therefore safe to call from any thread.
    using ClockSource = std::function<std::shared_ptr<DeviceClock>()>;
    // Whether the history is in use; consulted by Push, Pop, PopRedo and PeekHistory.
    using Gate = std::function<bool()>;
    // The list's history capture of the given row ids.
    using SelectionCaptureFunction = std::function<HistorySelection(const QStringList&)>;
    // The writer-thread body of a recorded step: writes it and answers the local action's result,
    // whose inverse goes into the step's entry.
    using StepWrite = std::function<LocalActionResult(LocalStore&, DeviceClock&)>;

    // The stack that receives the mirror of a replayed entry.
    enum class Stack { Undo, Redo };

    // Missing store, clock source or gate: ArgumentNullException ("store", "clock", "enabled").
    UndoLog(StoreWriter& writer, std::shared_ptr<LocalStore> store, ClockSource clock, Gate enabled);
    UndoLog(const UndoLog&) = delete;
    UndoLog& operator=(const UndoLog&) = delete;

    StoreWriter& Writer() const { return m_writer; }
    LocalStore& Store() const { return *m_store; }
    // The device clock (made on first use).
    std::shared_ptr<DeviceClock> Clock() const { return m_clock(); }

    // ---- recording steps (each returns at once; the write happens on the writer thread) ----

    // Records a step that selects the given ids and posts one user-level local action of the fields.
    // No fields: none, nothing recorded, nothing posted.
    EntryPtr WriteAction(const QStringList& selection, const QList<LocalField>& fields, const LocalActionTag& tag);

    // Records the creation of a to-do with its checklist, together with moves of other to-dos, as one
    // user step selecting the new to-do. A null batch fails with ArgumentNullException ("batch").
    EntryPtr CreateTodo(const Commands::NewTodoBatch* batch, const QList<Commands::FieldChange>& moves);

    // Records a batch of status changes as one step and posts Commands::TodoStatusActions::Write
    // for it. The entry selects every change's to-do; its Reopens are the to-dos the step completes
    // or cancels. Today is the local date repeat copies are planned for, the time provider feeds the
    // logbook policy, and onCopy hears of every repeat copy made. A missing change list or time
    // provider fails with ArgumentNullException ("changes", "time"); no changes: none, nothing
    // recorded, nothing posted.
    EntryPtr ChangeTodoStatuses(const QList<Commands::TodoStatusChange>* changes,
                                const Foundation::OffsetInstant& completion, Foundation::Date today,
                                std::shared_ptr<Foundation::TimeProvider> time,
                                Commands::RepeatCopyCallback onCopy = {});

    // Reopens one to-do now, as a step of its own; reopening plans no repeat copy. A missing state or
    // time provider fails with ArgumentNullException ("state", "time").
    EntryPtr Reopen(const Commands::TodoState* state, std::shared_ptr<Foundation::TimeProvider> time);

    // The shape every recording entry point shares: pushes a local-action entry with the selection
    // and the reopened ids, clears the redo history and posts one job that runs write and appends the
    // result's inverse to the entry. A missing write fails with ArgumentNullException ("write").
    EntryPtr RecordStep(const QStringList& selection, const QStringList& reopens, StepWrite write);

    // ---- history ----

    // Clears the redo stack; then, while the gate is open, sets the entry's redo selection (when it
    // selects ids) and pushes it. A null entry fails with ArgumentNullException ("entry").
    void Push(const EntryPtr& entry);
    // The top entry, removed; none when the stack is empty or the gate is closed.
    EntryPtr Pop();
    EntryPtr PopRedo();
    // The top entry of the redo (true) or undo (false) stack, left in place; none as for Pop.
    EntryPtr PeekHistory(bool redo) const;
    void ForgetRedo();
    // Empties both stacks (a list switch ends the history that belongs to it).
    void Clear();

    // Raises Replaying, pushes the entry's mirror onto the receiving stack and posts the replay job.
    // The marker completes when the job has run. A null entry: ArgumentNullException ("entry").
    std::shared_ptr<HistoryReplay> Replay(const EntryPtr& entry, Stack receiving);
    // Replays the entry only when it is the top of that stack (by identity), moving it to the other
    // stack; answers the mirror, or none when nothing was replayed.
    EntryPtr ReplayCurrent(const EntryPtr& entry, bool redo);
    // Takes back a completion made a moment ago: removes the entry when it is the top of the undo
    // stack, clears the redo stack and posts the replay of its inverse, with no mirror, no Replaying
    // and no local steps. A null entry: ArgumentNullException ("entry").
    void TakeBackCompletion(const EntryPtr& entry);

    void SetSelectionCapture(SelectionCaptureFunction capture) { m_capture = std::move(capture); }
    const SelectionCaptureFunction& SelectionCapture() const { return m_capture; }

    // Raised on the calling thread at the start of Replay, with the entry being replayed.
    StoreEvent<EntryPtr>& Replaying() { return m_replaying; }

    const QList<EntryPtr>& UndoStack() const { return m_undo; }
    const QList<EntryPtr>& RedoStack() const { return m_redo; }

    // ---- replay bodies (writer thread) ----

    // Writes the entry's inverse, last write first, as one local action of kind HistoryReplay; a
    // deleted to-do takes along its live checklist items that the inverse does not cover. The new
    // inverse goes to target.
    static void ReplayLocalAction(LocalStore& store, DeviceClock& clock, const UndoEntry& entry,
                                  QList<UndoOperation>& target);
    // Writes the entry's inverse field by field, last first, reading each field's current value as
    // the new inverse; a deleted to-do takes along every live checklist item. One transaction.
    static void ReplayLegacy(LocalStore& store, DeviceClock& clock, const UndoEntry& entry,
                             QList<UndoOperation>& target);

private:
    void Post(std::function<void(LocalStore&, DeviceClock&)> job);
    QList<EntryPtr>& StackFor(Stack stack) { return stack == Stack::Undo ? m_undo : m_redo; }

    StoreWriter& m_writer;
    std::shared_ptr<LocalStore> m_store;
    ClockSource m_clock;
    Gate m_enabled;
    QList<EntryPtr> m_undo; // top = last
    QList<EntryPtr> m_redo;
    SelectionCaptureFunction m_capture;
    StoreEvent<EntryPtr> m_replaying;
};

} // namespace Quillmere::Tasks::Sync::Client::History
