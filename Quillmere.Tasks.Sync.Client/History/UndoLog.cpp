/*
 * Keeps two stacks of entries and turns each recorded or replayed step into a job for the store
 * writer. Recording pushes an entry whose inverse is still empty, and its job fills that inverse
 * after the write. A replay does the same with a mirror entry, filled with what undoes the replay.
 * The stacks and the queued jobs share the entry objects, which is how results get back to the
 * history. A step's own job must therefore be posted before any job that replays it.
 */
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/LocalFieldChanges.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusActions.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

namespace Quillmere::Tasks::Sync::Client::History {

using Foundation::ArgumentNullException;

namespace {

// Ordinal, as every key of the store compares.
bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseSensitive) == 0;
}

bool DeletesTodo(const QString& entityType, const QString& field, const QString& value)
{
    return Same(entityType, TodoType()) && Same(field, DeletedField()) && Same(value, TrueJson());
}

bool CoversItem(const QList<LocalField>& ops, const QString& itemId)
{
    // Any write to the item's deleted field counts, whatever its value, so a planned write that
    // restores the item is not contradicted by an added deletion.
    for (const LocalField& op : ops)
        if (Same(op.EntityType, ChecklistItemType()) && Same(op.EntityId, itemId) && Same(op.Field, DeletedField()))
            return true;
    return false;
}

} // namespace

UndoLog::UndoLog(StoreWriter& writer, std::shared_ptr<LocalStore> store, ClockSource clock, Gate enabled)
    : m_writer(writer), m_store(std::move(store)), m_clock(std::move(clock)), m_enabled(std::move(enabled))
{
    // The members are tested because the parameters have already been moved from. Later calls to
    // the clock source and the gate rely on these checks.
    if (!m_store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (!m_clock)
        throw ArgumentNullException(QStringLiteral("clock"));
    if (!m_enabled)
        throw ArgumentNullException(QStringLiteral("enabled"));
}

UndoLog::EntryPtr UndoLog::WriteAction(const QStringList& selection, const QList<LocalField>& fields,
                                       const LocalActionTag& tag)
{
    if (fields.isEmpty())
        return nullptr;
    // The fields and the tag are captured by copy, since the job runs after this call has
    // returned.
    return RecordStep(selection, {}, [fields, tag](LocalStore& store, DeviceClock& clock) {
        return LocalActions::WriteLocalAction(&store, &clock, fields, tag);
    });
}

UndoLog::EntryPtr UndoLog::CreateTodo(const Commands::NewTodoBatch* batch, const QList<Commands::FieldChange>& moves)
{
    if (!batch)
        throw ArgumentNullException(QStringLiteral("batch"));
    // The order is the new to-do, its checklist, then the moves. Undo runs backwards, so the moves
    // are taken back before the to-do is deleted.
    QList<LocalField> fields = Commands::LocalFieldChanges::Of(TodoType(), batch->Todo);
    Commands::LocalFieldChanges::Append(fields, ChecklistItemType(), batch->ChecklistItems);
    Commands::LocalFieldChanges::Append(fields, TodoType(), moves);
    return WriteAction(QStringList{batch->Todo.EntityId}, fields, LocalActionTag{LocalActionKind::User, std::nullopt});
}

UndoLog::EntryPtr UndoLog::ChangeTodoStatuses(const QList<Commands::TodoStatusChange>* changes,
                                              const Foundation::OffsetInstant& completion, Foundation::Date today,
                                              std::shared_ptr<Foundation::TimeProvider> time,
                                              Commands::RepeatCopyCallback onCopy)
{
    if (!changes)
        throw ArgumentNullException(QStringLiteral("changes"));
    if (!time)
        throw ArgumentNullException(QStringLiteral("time"));
    if (changes->isEmpty())
        return nullptr;

    QStringList selection;
    QStringList reopens;
    for (const Commands::TodoStatusChange& change : *changes) {
        selection.append(change.State.Id);
        if (!change.Reopen)
            reopens.append(change.State.Id);
    }
    // The list is copied into the job because the pointer need only be valid during this call;
    // Reopen passes the address of a local list.
    return RecordStep(selection, reopens,
                      [changes = *changes, completion, today, time = std::move(time),
                       onCopy = std::move(onCopy)](LocalStore& store, DeviceClock& clock) {
                          return Commands::TodoStatusActions::Write(store, clock, changes, completion, today, time,
                                                                    onCopy);
                      });
}

UndoLog::EntryPtr UndoLog::Reopen(const Commands::TodoState* state, std::shared_ptr<Foundation::TimeProvider> time)
{
    if (!state)
        throw ArgumentNullException(QStringLiteral("state"));
    if (!time)
        throw ArgumentNullException(QStringLiteral("time"));
    const QList<Commands::TodoStatusChange> changes{Commands::TodoStatusChange{*state, true, false, {}}};
    // The time is read before the next line moves the provider away.
    const Foundation::OffsetInstant now{time->UtcNow(), 0};
    return ChangeTodoStatuses(&changes, now, Foundation::Date(), std::move(time));
}

UndoLog::EntryPtr UndoLog::RecordStep(const QStringList& selection, const QStringList& reopens, StepWrite write)
{
    if (!write)
        throw ArgumentNullException(QStringLiteral("write"));
    auto entry = std::make_shared<UndoEntry>();
    entry->Select = selection;
    entry->Reopens = reopens;
    entry->IsLocalAction = true;
    Push(entry);
    m_redo.clear();
    // The job holds the entry by shared pointer, so it can still fill the inverse after the entry
    // has left the stacks. With the gate closed, Push keeps nothing, yet the write is posted all
    // the same.
    Post([entry, write = std::move(write)](LocalStore& store, DeviceClock& clock) {
        const LocalActionResult result = write(store, clock);
        entry->AppendInverse(result.Inverse);
    });
    return entry;
}

void UndoLog::Push(const EntryPtr& entry)
{
    if (!entry)
        throw ArgumentNullException(QStringLiteral("entry"));
    // A new step ends the redo history even when the gate is closed and the entry itself is not
    // kept.
    m_redo.clear();
    if (!m_enabled())
        return;
    // RecordStep pushes before it posts, so the capture runs ahead of the step's write. Without a
    // capture function the redo selection is emptied; an entry that selects no ids keeps the one
    // it came with.
    if (!entry->Select.isEmpty())
        entry->RedoSelection = m_capture ? std::optional<HistorySelection>(m_capture(entry->Select)) : std::nullopt;
    m_undo.append(entry);
}

UndoLog::EntryPtr UndoLog::Pop()
{
    // A closed gate hides the entries but does not drop them; they can be popped again once it
    // opens.
    if (m_undo.isEmpty() || !m_enabled())
        return nullptr;
    return m_undo.takeLast();
}

UndoLog::EntryPtr UndoLog::PopRedo()
{
    if (m_redo.isEmpty() || !m_enabled())
        return nullptr;
    return m_redo.takeLast();
}

UndoLog::EntryPtr UndoLog::PeekHistory(bool redo) const
{
    const QList<EntryPtr>& stack = redo ? m_redo : m_undo;
    if (stack.isEmpty() || !m_enabled())
        return nullptr;
    return stack.last();
}

void UndoLog::ForgetRedo()
{
    m_redo.clear();
}

void UndoLog::Clear()
{
    // Jobs already posted hold their own pointers and still run; only the way back through the
    // history is lost.
    m_undo.clear();
    m_redo.clear();
}

std::shared_ptr<HistoryReplay> UndoLog::Replay(const EntryPtr& entry, Stack receiving)
{
    if (!entry)
        throw ArgumentNullException(QStringLiteral("entry"));
    // Handlers run before the mirror is pushed. The entry is not taken off its old stack here, so
    // the caller has to remove it first, as ReplayCurrent does.
    m_replaying.Raise(entry);

    // Only the parts the UI thread reads are copied now. Both inverse lists stay empty until the
    // job fills them, so the mirror can be on the stack before the replay has run.
    auto mirror = std::make_shared<UndoEntry>();
    mirror->Select = entry->Select;
    mirror->RedoSelection = entry->RedoSelection;
    mirror->Reopens = entry->Reopens;
    mirror->ReplayOwner = entry->ReplayOwner;
    mirror->IsLocalAction = entry->IsLocalAction;
    StackFor(receiving).append(mirror);

    auto marker = std::make_shared<HistoryReplay>();
    Post([entry, mirror, marker](LocalStore& store, DeviceClock& clock) {
        if (entry->IsLocalAction)
            ReplayLocalAction(store, clock, *entry, mirror->Inverse);
        else
            ReplayLegacy(store, clock, *entry, mirror->Inverse);
        // Going backwards also turns the order round for the next replay: steps A, B are applied
        // as B, A and leave the mirror with undo-B, undo-A, which the next replay applies as
        // undo-A, undo-B.
        for (qsizetype i = entry->LocalInverse.size() - 1; i >= 0; --i) {
            const auto& step = entry->LocalInverse[i];
            if (!step)
                continue;
            if (auto undo = step->Apply(store))
                mirror->LocalInverse.append(std::move(undo));
        }
        marker->Complete();
    });
    return marker;
}

UndoLog::EntryPtr UndoLog::ReplayCurrent(const EntryPtr& entry, bool redo)
{
    // An entry that is no longer on top is refused, because replaying it would skip the newer
    // steps above it. A closed gate makes PeekHistory answer null, so it is refused then too.
    if (!entry || PeekHistory(redo) != entry)
        return nullptr;
    (redo ? m_redo : m_undo).removeLast();
    const Stack other = redo ? Stack::Undo : Stack::Redo;
    Replay(entry, other);
    // Replay appended the mirror to this stack after raising its event, so the last entry is that
    // mirror.
    return StackFor(other).last();
}

void UndoLog::TakeBackCompletion(const EntryPtr& entry)
{
    if (!entry)
        throw ArgumentNullException(QStringLiteral("entry"));
    if (PeekHistory(false) == entry)
        m_undo.removeLast();
    m_redo.clear();
    Post([entry](LocalStore& store, DeviceClock& clock) {
        // The new inverse is thrown away, so this replay cannot itself be undone or redone.
        QList<UndoOperation> dropped;
        ReplayLocalAction(store, clock, *entry, dropped);
    });
}

void UndoLog::ReplayLocalAction(LocalStore& store, DeviceClock& clock, const UndoEntry& entry,
                                QList<UndoOperation>& target)
{
    QList<LocalField> ops;
    ops.reserve(entry.Inverse.size());
    // If a step wrote one field twice, its inverse holds the oldest value first. For a title going
    // from a to b to c that is a, b; written backwards it ends at a, as it should.
    for (qsizetype i = entry.Inverse.size() - 1; i >= 0; --i)
        ops.append(entry.Inverse[i].ToLocal());

    // Undoing a creation also deletes the checklist items added to the to-do after it was created.
    const qsizetype planned = ops.size();
    // The bound is fixed before the loop because the body appends to ops; the added checklist
    // deletions need no visit. The operation is copied for the same reason: an append may move the
    // list's storage and leave a reference dangling.
    for (qsizetype i = 0; i < planned; ++i) {
        const LocalField op = ops[i];
        if (!DeletesTodo(op.EntityType, op.Field, op.Value))
            continue;
        for (const ChecklistRow& item : store.Checklist(op.EntityId))
            if (!CoversItem(ops, item.Id))
                ops.append(LocalField{ChecklistItemType(), item.Id, DeletedField(), TrueJson()});
    }
    // An entry whose inverse is empty, for instance because its write threw, produces no action
    // and leaves target as it was.
    if (ops.isEmpty())
        return;
    const LocalActionResult result = LocalActions::WriteLocalAction(
        &store, &clock, ops, LocalActionTag{LocalActionKind::HistoryReplay, std::nullopt});
    target.append(UndoOperation::FromLocal(result.Inverse));
}

void UndoLog::ReplayLegacy(LocalStore& store, DeviceClock& clock, const UndoEntry& entry, QList<UndoOperation>& target)
{
    if (entry.Inverse.isEmpty())
        return;
    // All writes of one replay share one transaction: a failure leaves none of them behind.
    QList<UndoOperation> written;
    store.CommitLocalAction([&](const LocalStore::LocalAppend& append) {
        const auto write = [&](const QString& type, const QString& id, const QString& field, const QString& value) {
            // The current value has to be read before the new one is appended, or the inverse
            // would hold the value just written.
            written.append(UndoOperation{type, id, field, store.FieldValue(type, id, field)});
            append(clock.Stamp(type, id, field, value));
        };
        for (qsizetype i = entry.Inverse.size() - 1; i >= 0; --i) {
            const UndoOperation& op = entry.Inverse[i];
            write(op.EntityType, op.EntityId, op.Field, op.Value);
            // Unlike ReplayLocalAction, this does not check whether the inverse already covers an
            // item. Each extra deletion goes through write, so its earlier value is recorded as
            // well.
            if (DeletesTodo(op.EntityType, op.Field, op.Value))
                for (const ChecklistRow& item : store.Checklist(op.EntityId))
                    write(ChecklistItemType(), item.Id, DeletedField(), TrueJson());
        }
        return true;
    }, {}, &clock);
    // target is filled only after the commit returns, so a replay that throws adds nothing to the
    // mirror.
    target.append(written);
}

void UndoLog::Post(std::function<void(LocalStore&, DeviceClock&)> job)
{
    // The clock source is copied so that the job does not reach back into this object. It is
    // called inside the job, which puts the making of the clock on the writer thread.
    m_writer.Post([clock = m_clock, job = std::move(job)](LocalStore& store) {
        const std::shared_ptr<DeviceClock> made = clock();
        if (!made)
            throw ArgumentNullException(QStringLiteral("clock"));
        job(store, *made);
    });
}

} // namespace Quillmere::Tasks::Sync::Client::History
