/*
 * Turns edits of to-do rows into field writes for the local store, each with what undo needs. A
 * call reads the item on the calling thread, plans a change, and hands it to WriteFields or
 * QueueComputed. With no batch open the change goes out at once; inside a batch it waits in
 * m_batch until the outermost guard commits everything as one entry. Jobs posted to the writer run
 * later, so they capture ids, values and the clock, not the row items. Completing, reopening,
 * putting back and purging call the undo log or its writer directly and do not pass through
 * m_batch.
 */
#include "Quillmere.Tasks.App/Lists/RowCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DeadlineCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/Commands/LocalFieldChanges.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/PlacementCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TagCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TrashBin.h"
#include "Quillmere.Tasks.Sync.Client/Commands/WhenCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QHash>
#include <QSet>

namespace Quillmere::Tasks::App {

using Foundation::ArgumentNullException;
using Sync::Client::DeviceClock;
using Sync::Client::FieldJson;
using Sync::Client::LocalActionKind;
using Sync::Client::LocalActionTag;
using Sync::Client::LocalField;
using Sync::Client::LocalStore;
using Sync::Client::History::UndoEntry;
using Sync::Client::History::UndoLog;
using Sync::Client::History::UndoOperation;
namespace Commands = Sync::Client::Commands;

namespace {

const LocalActionTag UserTag{LocalActionKind::User, std::nullopt};

// Exact comparison: "Home" and "home" differ, so a change of case alone counts as an edit. Qt
// compares a null string as equal to an empty one, so those two count as the same.
bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseSensitive) == 0;
}

// Hands the pointer back, so a caller can check and use it in one expression, as StateOf does with
// Require(item)->State().
TodoItem* Require(TodoItem* item)
{
    if (!item)
        throw ArgumentNullException(QStringLiteral("item"));
    return item;
}

// The device clock of the undo log (made on first use, from any thread). Jobs capture the clock, not
// the log: a job must not keep the log, and through it the writer, alive on the writer's own thread.
std::shared_ptr<DeviceClock> ClockOf(const UndoLog& undo)
{
    std::shared_ptr<DeviceClock> clock = undo.Clock();
    if (!clock)
        throw ArgumentNullException(QStringLiteral("clock"));
    return clock;
}

// The field belongs to the checklist item's own id. The to-do's id is passed separately to the
// write methods, where it serves only as the id the undo entry selects.
LocalField ChecklistField(const QString& itemId, const QString& field, const QString& json)
{
    return LocalField{Sync::Client::ChecklistItemType(), itemId, field, json};
}

} // namespace

// The returned copy is made before the lock is released, so a reader on the UI thread cannot meet
// a string that the writer thread is halfway through replacing.
std::optional<QString> CreatedInstance::Id() const
{
    std::lock_guard lock(m_mutex);
    return m_id;
}

void CreatedInstance::SetId(const QString& id)
{
    std::lock_guard lock(m_mutex);
    m_id = id;
}

RowCommands::RowCommands(std::shared_ptr<UndoLog> undo, std::shared_ptr<Foundation::TimeProvider> time,
                         ExpandedEditObserver observer)
    : m_undo(std::move(undo)), m_time(std::move(time)), m_observer(std::move(observer))
{
    // The members are checked, not the parameters: the initializer list has already moved the
    // parameters out, so those would be null here even for valid arguments.
    if (!m_undo)
        throw ArgumentNullException(QStringLiteral("undo"));
    if (!m_time)
        throw ArgumentNullException(QStringLiteral("time"));
}

// Methods that plan on the writer thread take this date before posting, so a job that runs after
// midnight still uses the day on which the user acted.
Foundation::Date RowCommands::Today() const
{
    return DeadlineText::Today(m_time);
}

QChar RowCommands::RankDigit() const
{
    return ClockOf(*m_undo)->RankDigit();
}

// The observer itself runs now, on the calling thread, and only the job it answers goes to the
// writer. With no observer set the job is empty, and the write methods test for that before
// queueing it.
RowCommands::StoreJob RowCommands::Observed(const TodoItem& item) const
{
    return m_observer ? m_observer(item) : StoreJob();
}

// The match is exact, so any other mode text, including a different case, counts as not immediate.
bool RowCommands::LogsImmediately() const
{
    return Same(m_undo->Store().LogbookPolicy().Mode(), QStringLiteral("Immediately"));
}

// ---- write pipeline ----

RowCommands::BatchGuard::BatchGuard(RowCommands& commands) : m_commands(commands)
{
    // Only the guard that finds no open batch becomes the owner. With guards A and then B on the
    // same commands, A creates the batch and B stays a non-owner, so B's Commit and destructor
    // leave A's queue alone.
    if (!m_commands.m_batch) {
        m_commands.m_batch.emplace();
        m_owner = true;
    }
}

RowCommands::BatchGuard::~BatchGuard()
{
    // Left without Commit (an action threw): what was queued is dropped, so the next batch starts clean.
    if (m_owner)
        m_commands.m_batch.reset();
}

RowCommands::EntryPtr RowCommands::BatchGuard::Commit()
{
    if (!m_owner)
        return nullptr;
    // The queue is taken out and the batch closed before anything is written. Clearing m_owner
    // also keeps the destructor from resetting a batch that another guard opens after this Commit.
    PendingBatch pending = std::move(*m_commands.m_batch);
    m_commands.m_batch.reset();
    m_owner = false;
    // After-jobs are queued only together with a computation, so an empty list of computations
    // means that no after-job is lost here either.
    if (pending.Computations.isEmpty())
        return nullptr;
    auto computations = std::move(pending.Computations);
    return m_commands.WriteComputed(
        pending.Selection,
        [computations = std::move(computations)](LocalStore& store, DeviceClock& clock) {
            QList<LocalField> fields;
            // All computations run before any of their fields are written. A computation therefore
            // cannot see in the store what an earlier one in the same batch has just returned, and
            // must not depend on it. The fields keep the order of the calls.
            for (const StoreComputation& computation : computations)
                fields.append(computation(store, clock));
            return fields;
        },
        std::move(pending.AfterJobs));
}

// Inside a batch, ready fields are wrapped in a computation that merely returns them. That puts
// them in the same queue as planned writes, so both kinds keep their calling order.
void RowCommands::WriteFields(const QString& id, const QList<LocalField>& fields, StoreJob afterJob)
{
    if (fields.isEmpty())
        return;
    if (m_batch) {
        QueueComputed(
            id, [fields](LocalStore&, DeviceClock&) { return fields; }, std::move(afterJob));
        return;
    }
    m_undo->WriteAction(QStringList{id}, fields, UserTag);
    // The after-job is posted behind the write, so it finds the new values in the store. An empty
    // job must not be posted, because calling an empty std::function throws.
    if (afterJob) {
        m_undo->ForgetRedo();
        m_undo->Writer().Post(std::move(afterJob));
    }
}

void RowCommands::Write(TodoItem* item, const std::optional<Commands::FieldChange>& change)
{
    // The item is checked before the change, so a null item throws even when there is nothing to
    // write.
    Require(item);
    if (!change || change->Fields.isEmpty())
        return;
    // The planner's inverse is not used: the store computes the inverse writes itself.
    WriteFields(item->Id(), Commands::LocalFieldChanges::Of(Sync::Client::TodoType(), *change), Observed(*item));
}

void RowCommands::QueueComputed(const QString& id, StoreComputation computation, StoreJob afterJob)
{
    if (!computation)
        throw ArgumentNullException(QStringLiteral("computation"));
    // Outside a batch the single computation becomes its own entry, with a list of at most one
    // after-job.
    if (!m_batch) {
        QList<StoreJob> afterJobs;
        if (afterJob)
            afterJobs.append(std::move(afterJob));
        WriteComputed(QStringList{id}, std::move(computation), std::move(afterJobs));
        return;
    }
    m_batch->Computations.append(std::move(computation));
    // An id is selected once however many writes it gets. Setting a title and then a deadline on
    // one to-do in a batch queues two computations but one selected id.
    if (!m_batch->Selection.contains(id, Qt::CaseSensitive))
        m_batch->Selection.append(id);
    if (afterJob)
        m_batch->AfterJobs.append(std::move(afterJob));
}

// The entry goes on the undo stack here, on the calling thread, while its inverse is still empty;
// the posted job fills it. Pushing first keeps the stack in the order of the user's actions,
// whenever the writer gets to the job. The job shares ownership of the entry, so it can still fill
// it if every other holder has let go.
RowCommands::EntryPtr RowCommands::WriteComputed(const QStringList& ids, StoreComputation computation,
                                                 QList<StoreJob> afterJobs)
{
    if (!computation)
        throw ArgumentNullException(QStringLiteral("computation"));
    auto entry = std::make_shared<UndoEntry>();
    entry->Select = ids;
    entry->IsLocalAction = true;
    m_undo->Push(entry);
    m_undo->ForgetRedo();
    // Once pushed, the entry's inverse belongs to this job: nothing on the UI thread touches it.
    m_undo->Writer().Post([clock = ClockOf(*m_undo), entry, computation = std::move(computation),
                           afterJobs = std::move(afterJobs)](LocalStore& store) {
        // If this throws, nothing below it runs: no fields are written, the inverse stays empty
        // and the after-jobs are skipped.
        const QList<LocalField> fields = computation(store, *clock);
        const auto result = Sync::Client::LocalActions::WriteLocalAction(&store, clock.get(), fields, UserTag);
        // The inverse comes from the result of the write, so it can only be recorded afterwards.
        // The after-jobs follow, and a failure in one of them does not cost the entry its inverse.
        entry->AppendInverse(result.Inverse);
        for (const StoreJob& job : afterJobs)
            job(store);
    });
    return entry;
}

// ---- status ----

std::shared_ptr<CreatedInstance> RowCommands::Complete(TodoItem* item, bool cancel,
                                                       const Foundation::OffsetInstant& now)
{
    Require(item);
    // The state is taken before the row is changed below, so the planned change starts from the
    // to-do as it was before the click.
    const Commands::TodoState state = item->State();
    auto result = std::make_shared<CreatedInstance>();
    result->LeavesAfterPause = LogsImmediately();
    if (result->LeavesAfterPause)
        item->SetCheck(cancel ? TodoCheck::Canceled : TodoCheck::Completed);
    else
        item->ShowCompletion(cancel, now);

    const QList<Commands::TodoStatusChange> changes{Commands::TodoStatusChange{state, false, cancel, {}}};
    // The copy's id is written on the writer thread into the instance's guarded slot.
    result->Entry = m_undo->ChangeTodoStatuses(
        &changes, now, Today(), m_time, [result, id = state.Id](const QString& completedId, const QString& copyId) {
            // The callback names the to-do it reports on, and only a report for this one may fill
            // the slot. The lambda shares ownership of the result, so the slot still exists if the
            // caller has dropped it by then.
            if (Same(completedId, id))
                result->SetId(copyId);
        });
    return result;
}

// Plans one change per row and sends them together. Example with cancel and reopen false under
// "Immediately": row A is in its pause, B is completed and C is open. A leaves without a new
// change, B is reopened and stays, and C is checked and leaves. The changes hold B and C, and the
// answer is A and C.
QList<TodoItem*> RowCommands::ToggleMany(const QList<TodoItem*>& items, bool cancel, bool reopen,
                                         const std::function<bool(TodoItem*)>& endPause)
{
    if (!endPause)
        throw ArgumentNullException(QStringLiteral("endPause"));
    // One instant serves all rows, so to-dos completed together carry the same time.
    const Foundation::OffsetInstant now{m_time->UtcNow(), 0};
    const bool immediately = LogsImmediately();
    QList<Commands::TodoStatusChange> changes;
    QList<TodoItem*> leaving;
    for (TodoItem* item : items) {
        if (!item)
            continue;
        // A row whose pause ends here gets no further change: it only joins the leaving rows. This
        // test must come first, since such a row is no longer open and the next branch would
        // reopen it.
        if (endPause(item)) {
            leaving.append(item);
            continue;
        }
        const Commands::TodoState state = item->State();
        // With reopen set, every remaining row is reopened and leaves. Without it, only rows
        // already completed or canceled are reopened, and they stay in the list.
        if (reopen || item->Check() != TodoCheck::Open) {
            changes.append(Commands::TodoStatusChange{state, true, false, {}});
            item->ShowReopened();
            if (reopen)
                leaving.append(item);
            continue;
        }
        changes.append(Commands::TodoStatusChange{state, false, cancel, {}});
        if (immediately) {
            item->SetCheck(cancel ? TodoCheck::Canceled : TodoCheck::Completed);
            leaving.append(item);
        } else {
            // Outside "Immediately" the row shows its completion and stays, so it is not among the
            // leaving rows.
            item->ShowCompletion(cancel, now);
        }
    }
    m_undo->ChangeTodoStatuses(&changes, now, Today(), m_time);
    return leaving;
}

// The state is read before ShowReopened alters the row, so the undo log is given the status that
// is being undone.
RowCommands::EntryPtr RowCommands::Reopen(TodoItem* item)
{
    Require(item);
    const Commands::TodoState state = item->State();
    item->ShowReopened();
    return m_undo->Reopen(&state, m_time);
}

// The row is set to open even without a pending result; only the replay needs an entry, so a null
// result or a missing entry just resets the check.
void RowCommands::TakeBack(TodoItem* item, const std::shared_ptr<CreatedInstance>& pending)
{
    Require(item);
    item->SetCheck(TodoCheck::Open);
    if (pending && pending->Entry)
        m_undo->TakeBackCompletion(pending->Entry);
}

RowCommands::EntryPtr RowCommands::ReactivateInInbox(const QList<TodoItem*>& items)
{
    // Items are filtered first because ranks are handed out by position: ranks[i] belongs to
    // stored[i], and a skipped item in between would shift the pairs.
    QList<TodoItem*> stored;
    for (TodoItem* item : items)
        if (item && item->Row())
            stored.append(item);
    if (stored.isEmpty())
        return nullptr;

    const Commands::MoveTarget inbox{Commands::MoveKind::Inbox, std::nullopt, QString(), std::nullopt};
    // An Inbox without a last rank gives an empty lower bound. The upper bound is always empty, so
    // the new ranks are open towards the end of the list: three items get three ranks, in the
    // order in which they were passed.
    const std::optional<QString> last = Commands::MoveCommands::LastRank(&m_undo->Store(), &inbox);
    const QStringList ranks =
        Commands::ListOrder::Between(last.value_or(QString()), QString(), stored.size(), RankDigit());
    const Foundation::Date today = Today();
    QList<Commands::TodoStatusChange> changes;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        TodoItem* item = stored[i];
        const Commands::FieldChange move = Commands::MoveCommands::Operations(&inbox, &*item->Row(), ranks[i], today);
        // The move's fields travel inside the status change, so reopening and moving are undone
        // together. State is read before ShowReopened for the same reason as in Reopen.
        changes.append(Commands::TodoStatusChange{item->State(), true, false, move.Fields});
        item->ShowReopened();
    }
    const Foundation::OffsetInstant now{m_time->UtcNow(), 0};
    return m_undo->ChangeTodoStatuses(&changes, now, today, m_time);
}

std::shared_ptr<Sync::Client::History::HistoryReplay> RowCommands::ApplyUndo(const EntryPtr& entry,
                                                                             const QList<TodoItem*>& shown)
{
    if (!entry)
        throw ArgumentNullException(QStringLiteral("entry"));
    // Only rows now on screen are touched, matched by id against the entry's list of reopened
    // to-dos; null entries in shown are skipped.
    for (TodoItem* item : shown)
        if (item && entry->Reopens.contains(item->Id(), Qt::CaseSensitive))
            item->ShowReopened();
    return m_undo->Replay(entry, UndoLog::Stack::Redo);
}

// ---- fields ----

void RowCommands::SetTitle(TodoItem* item, const QString& title)
{
    // An empty title is ignored rather than stored, so a title cannot be cleared through this
    // method.
    Require(item);
    if (title.isEmpty() || Same(title, item->Title()))
        return;
    Write(item, Commands::FieldChange{item->Id(),
                                      {{QStringLiteral("title"), FieldJson::Of(title)}},
                                      {{QStringLiteral("title"), FieldJson::Of(item->Title())}}});
    // This must stay after Write: the old title is read there, and the observer is called with the
    // item still in its former state.
    item->SetTitle(title);
}

void RowCommands::SetNotes(TodoItem* item, const QString& notes)
{
    Require(item);
    // A missing row or missing notes count as empty text, so setting empty notes on such an item
    // writes nothing.
    const QString old = item->Row() ? item->Row()->Notes.value_or(QString()) : QString();
    if (Same(old, notes))
        return;
    Write(item, Commands::FieldChange{item->Id(),
                                      {{QStringLiteral("notes"), FieldJson::Of(notes)}},
                                      {{QStringLiteral("notes"), FieldJson::Of(old)}}});
}

// Hands the item's present reminder on to the planner. The overload below takes the reminder from
// the caller instead, where none is passed on as none.
void RowCommands::SetWhen(TodoItem* item, const std::optional<Core::WhenValue>& value)
{
    const Commands::TodoState state = StateOf(item);
    Write(item, Commands::WhenCommands::Set(&state, value, state.Reminder, Today()));
}

void RowCommands::SetWhen(TodoItem* item, const std::optional<Core::WhenValue>& value,
                          const std::optional<QString>& reminder)
{
    const Commands::TodoState state = StateOf(item);
    Write(item, Commands::WhenCommands::Set(&state, value, reminder, Today()));
}

void RowCommands::SetDeadline(TodoItem* item, const std::optional<Foundation::Date>& deadline)
{
    const Commands::TodoState state = StateOf(item);
    Write(item, Commands::DeadlineCommands::Set(&state, deadline, Today()));
}

void RowCommands::ShiftWhen(TodoItem* item, std::int64_t days)
{
    const Commands::TodoState state = StateOf(item);
    Write(item, Commands::WhenCommands::Shift(&state, days, Today()));
}

void RowCommands::ShiftDeadline(TodoItem* item, std::int64_t days)
{
    const Commands::TodoState state = StateOf(item);
    Write(item, Commands::DeadlineCommands::Shift(&state, days, Today()));
}

void RowCommands::SetRepeat(TodoItem* item, const std::optional<Core::RepeatRule>& rule)
{
    const Commands::TodoState state = StateOf(item);
    // A new item is planned from its state in memory, on the calling thread. StateOf has already
    // rejected a null item, so the pointer can be used here without another check.
    if (item->IsNew()) {
        Write(item, Commands::RepeatCommands::Set(&state, rule));
        return;
    }
    // A series template may be made here, so the plan reads the store as it is when the write runs.
    QueueComputed(
        item->Id(),
        [id = item->Id(), rule, today = Today()](LocalStore& store, DeviceClock& clock) {
            return Commands::RepeatCommands::PlanSetRepeat(&store, &clock, id, rule, today).Fields;
        },
        Observed(*item));
}

Commands::TodoState RowCommands::StateOf(TodoItem* item) const
{
    return Require(item)->State();
}

// ---- checklist ----

QString RowCommands::AddChecklistItem(TodoItem* item, const QString& title, const std::optional<QString>& afterId)
{
    Require(item);
    // The id is made here rather than in the job, so the caller has it before the item exists in
    // the store.
    const QString newId = DeviceClock::NewEntityId();
    QueueComputed(
        item->Id(),
        [todoId = item->Id(), newId, title, afterId](LocalStore& store, DeviceClock& clock) {
            const QList<Sync::Client::ChecklistRow> rows = store.Checklist(todoId);
            // -1 stands for "no anchor" and also for an anchor that is no longer in the checklist;
            // both put the new item first.
            qsizetype at = -1;
            if (afterId)
                for (qsizetype i = 0; i < rows.size() && at < 0; ++i)
                    if (Same(rows[i].Id, *afterId))
                        at = i;
            const QString lower = at >= 0 ? rows[at].Rank.value_or(QString()) : QString();
            // With rows A, B, C and anchor B, at is 1 and the rank falls between those of B and C.
            // With anchor C, at + 1 is 3, which is past the end, so the upper bound is empty.
            // Without an anchor, at + 1 is 0, so the upper bound is A's rank and the lower one is
            // empty.
            const QString upper = at + 1 < rows.size() ? rows[at + 1].Rank.value_or(QString()) : QString();
            const QString rank = Sync::Core::Rank::Between(lower, upper, clock.RankDigit());
            return QList<LocalField>{
                ChecklistField(newId, QStringLiteral("title"), FieldJson::Of(title)),
                ChecklistField(newId, QStringLiteral("placement"),
                               FieldJson::Of(Sync::Client::ChecklistPlacement{todoId, rank})),
            };
        },
        Observed(*item));
    return newId;
}

void RowCommands::RenameChecklistItem(TodoItem* item, const QString& checklistItemId, const QString& title)
{
    Require(item);
    WriteFields(item->Id(), {ChecklistField(checklistItemId, QStringLiteral("title"), FieldJson::Of(title))},
                Observed(*item));
}

void RowCommands::CheckChecklistItem(TodoItem* item, const QString& checklistItemId, bool checked)
{
    Require(item);
    WriteFields(item->Id(), {ChecklistField(checklistItemId, QStringLiteral("checked"), FieldJson::Of(checked))},
                Observed(*item));
}

void RowCommands::DeleteChecklistItem(TodoItem* item, const QString& checklistItemId)
{
    Require(item);
    // Deleting is a field write like any other: the item is marked as deleted, so the usual
    // inverse can bring it back.
    WriteFields(item->Id(), {ChecklistField(checklistItemId, Sync::Client::DeletedField(), Sync::Client::TrueJson())},
                Observed(*item));
}

// ---- tags ----

std::optional<Sync::Client::TagRow> RowCommands::TagByShortcut(QChar key) const
{
    // QString::toUpper uses the invariant Unicode mapping, never the user's locale.
    const QString wanted = QString(key).toUpper();
    for (const Sync::Client::TagRow& tag : m_undo->Store().Tags()) {
        // Shortcuts that are missing, empty or longer than one character never match. Upper-casing
        // both sides lets the key "e" find a shortcut stored as "e" or "E".
        if (tag.Shortcut && tag.Shortcut->size() == 1 && Same(tag.Shortcut->toUpper(), wanted))
            return tag;
    }
    return std::nullopt;
}

void RowCommands::ToggleTag(const QList<TodoItem*>& items, const Sync::Client::TagRow* tag)
{
    if (!tag)
        throw ArgumentNullException(QStringLiteral("tag"));
    // All states are collected before planning, because adding or removing depends on the whole
    // selection and cannot be decided item by item. A null item throws here, before the batch
    // opens, so nothing is queued.
    QList<Commands::TodoState> states;
    for (TodoItem* item : items)
        states.append(Require(item)->State());
    QHash<QString, Commands::FieldChange> changes;
    for (const Commands::FieldChange& change : Commands::TagCommands::Toggle(&states, tag->Id))
        changes.insert(change.EntityId, change);
    Batch(items, [&](TodoItem* item) {
        const auto it = changes.constFind(item->Id());
        // Items for which the planner returned no change are passed over. If that is all of them,
        // the batch stays empty and no entry is made.
        if (it != changes.constEnd())
            Write(item, *it);
    });
}

QStringList RowCommands::TagTitles(TodoItem* item) const
{
    Require(item);
    const QSet<QString> ids(item->TagIds().begin(), item->TagIds().end());
    QStringList titles;
    // The walk goes over the tag tree, not the item's own list, so the tree sets the order and an
    // id without a tag in the tree yields no title. A tag without a title still adds an empty
    // string.
    for (const Sync::Client::TagNode& node : Sync::Client::TagTree::Order(m_undo->Store().Tags()))
        if (ids.contains(node.Tag.Id))
            titles.append(node.Tag.Title.value_or(QString()));
    return titles;
}

// ---- parent, trash ----

void RowCommands::RemoveParent(const QList<TodoItem*>& items)
{
    LocalStore& store = m_undo->Store();
    QHash<QString, Sync::Client::ProjectRow> projects;
    // Trashed projects are included so that a to-do in one of them can still be given its area.
    // Live projects come first, and the first row with an id wins.
    for (const Sync::Client::ProjectRow& project : store.Projects() + store.TrashProjects())
        if (!projects.contains(project.Id))
            projects.insert(project.Id, project);
    Batch(items, [&](TodoItem* item) {
        if (!item || !item->Row())
            return;
        const Sync::Client::TodoRow& row = *item->Row();
        std::optional<QString> area;
        if (row.ProjectId) {
            // A to-do in project P of area X passes X to the planner. If P is unknown or has no
            // area, or the to-do is in no project, it passes none.
            const auto it = projects.constFind(*row.ProjectId);
            if (it != projects.constEnd())
                area = it->AreaId;
        }
        Write(item, Commands::PlacementCommands::RemoveParent(&row, area));
    });
}

void RowCommands::Trash(TodoItem* item)
{
    Require(item);
    Write(item, Commands::ListCommands::Trash(item->Id()));
}

void RowCommands::PutBack(const QList<TodoItem*>& items)
{
    // Everything is gathered into one list, so several items become a single local action. It is
    // posted without an undo entry and without the observer's job.
    QList<LocalField> fields;
    for (TodoItem* item : items)
        if (item)
            Commands::LocalFieldChanges::Append(fields, Sync::Client::TodoType(),
                                                Commands::ListCommands::PutBack(item->Id()));
    if (fields.isEmpty())
        return;
    // Without a pushed entry the redo stack has to be cleared explicitly; redo steps recorded
    // before this write would otherwise remain available after it.
    m_undo->ForgetRedo();
    m_undo->Writer().Post([clock = ClockOf(*m_undo), fields](LocalStore& store) {
        Sync::Client::LocalActions::WriteLocalAction(&store, clock.get(), fields, UserTag);
    });
}

// ---- trash bin ----

TrashRowCommands::TrashRowCommands(std::shared_ptr<UndoLog> undo) : m_undo(std::move(undo))
{
    if (!m_undo)
        throw ArgumentNullException(QStringLiteral("undo"));
}

void TrashRowCommands::Purge(const QList<TodoItem*>& items)
{
    // Each id is kept once, so a to-do listed twice is passed to the purge only once.
    QStringList ids;
    for (TodoItem* item : items)
        if (item && !ids.contains(item->Id(), Qt::CaseSensitive))
            ids.append(item->Id());
    if (ids.isEmpty())
        return;
    // Undoing a purge replays "deleted" = false field by field. The entry goes on the stack first,
    // then the job that fills it is posted, both in this one call.
    auto entry = std::make_shared<UndoEntry>();
    entry->Select = ids;
    entry->IsLocalAction = false;
    m_undo->ForgetRedo();
    m_undo->Push(entry);
    m_undo->Writer().Post([clock = ClockOf(*m_undo), entry, ids](LocalStore& store) {
        // The targets come from the purge itself, so the inverse covers each row it reports,
        // whatever its type, and not just the ids passed in.
        for (const Commands::TrashTarget& target : Commands::TrashBin::PurgeTodos(&store, clock.get(), ids))
            entry->Inverse.append(UndoOperation{target.EntityType, target.EntityId, Sync::Client::DeletedField(),
                                                QStringLiteral("false")});
    });
}

} // namespace Quillmere::Tasks::App
