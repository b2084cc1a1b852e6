/*
 * Turns to-do rows into Markdown and writes pasted to-dos and checklist edits to the store, with
 * undo. A checklist edit follows one path: the UI thread pushes an undo entry that is still empty,
 * then posts a job to the store writer; the job reads the checklist, plans the changes, writes
 * them and adds their inverse to that same entry. Moves and splits then send their outcome back
 * through UiChannel, where settle or fail completes the future. The undo log, the entry and the
 * channel are shared, so a job can still finish after the clipboard is gone.
 */
#include "Quillmere.Tasks.App/Lists/RowClipboard.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/ThreadHandOff.h"
#include "Quillmere.Tasks.App/Lists/ChecklistStructuralEdit.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistPasteCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistPasteTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/Commands/LocalFieldChanges.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QPromise>

#include <mutex>

namespace Quillmere::Tasks::App {

using Foundation::ArgumentNullException;
using Sync::Client::ChecklistRow;
using Sync::Client::DeviceClock;
using Sync::Client::FieldJson;
using Sync::Client::LocalActionKind;
using Sync::Client::LocalActionTag;
using Sync::Client::LocalField;
using Sync::Client::LocalStore;
using Sync::Client::History::UndoEntry;
using Sync::Client::History::UndoLog;
namespace Commands = Sync::Client::Commands;

namespace {

const LocalActionTag UserTag{LocalActionKind::User, std::nullopt};

// Called before anything is pushed or posted, so a null item leaves the undo history as it was.
TodoItem* Require(TodoItem* item)
{
    if (!item)
        throw ArgumentNullException(QStringLiteral("item"));
    return item;
}

// Returns a shared pointer that the writer jobs capture, which keeps the clock alive until they
// have run.
std::shared_ptr<DeviceClock> ClockOf(const UndoLog& undo)
{
    std::shared_ptr<DeviceClock> clock = undo.Clock();
    if (!clock)
        throw ArgumentNullException(QStringLiteral("clock"));
    return clock;
}

// An entry of a checklist edit: it selects the to-do and is one local action.
std::shared_ptr<UndoEntry> ChecklistEntry(const QString& todoId)
{
    auto entry = std::make_shared<UndoEntry>();
    entry->Select = QStringList{todoId};
    entry->IsLocalAction = true;
    return entry;
}

// A plain function, so that its address can be handed to the planners as their source of new ids.
QString NewId()
{
    return DeviceClock::NewEntityId();
}

// Writes the planned checklist changes as one user local action and keeps their inverse in the entry.
// Writer thread.
void WriteSplit(LocalStore& store, DeviceClock& clock, const QList<Commands::FieldChange>& changes, UndoEntry& entry)
{
    const QList<LocalField> fields = Commands::LocalFieldChanges::Of(Sync::Client::ChecklistItemType(), changes);
    // With nothing to write, no local action is made and the entry keeps no inverse; the callers
    // that report back use this to take the entry off the history again.
    if (fields.isEmpty())
        return;
    const auto result = Sync::Client::LocalActions::WriteLocalAction(&store, &clock, fields, UserTag);
    entry.AppendInverse(result.Inverse);
}

} // namespace

// Posts work from the writer thread to the UI thread while the clipboard lives. The lock keeps the
// target alive for the moment of posting; the destructor clears it under the same lock.
struct RowClipboard::UiChannel {
    std::mutex Mutex;
    QObject* Target = nullptr;

    void Post(std::function<void()> work)
    {
        std::lock_guard lock(Mutex);
        // The call is queued, so the work runs later on the target's thread and not under this
        // lock. Qt also discards queued calls when their target is deleted, so work already posted
        // does not outlive the clipboard whose this pointer it holds.
        if (Target)
            QMetaObject::invokeMethod(Target, std::move(work), Qt::QueuedConnection);
    }
};

RowClipboard::RowClipboard(std::shared_ptr<UndoLog> undo, UiActionFailure::Show show)
    : m_undo(std::move(undo)), m_show(std::move(show)), m_channel(std::make_shared<UiChannel>()),
      m_context(std::make_unique<QObject>())
{
    if (!m_undo)
        throw ArgumentNullException(QStringLiteral("undo"));
    // The context object belongs to the thread that constructs the clipboard, and queued work runs
    // there. The clipboard must therefore be created on the UI thread.
    m_channel->Target = m_context.get();
}

RowClipboard::~RowClipboard()
{
    // This runs before the members are destroyed, so the target is cleared while m_context still
    // exists. A job still at work holds its own reference to the channel, finds no target and
    // drops its outcome.
    std::lock_guard lock(m_channel->Mutex);
    m_channel->Target = nullptr;
}

// ---- rows ----

QString RowClipboard::CopyMarkdown(const QList<TodoItem*>& items) const
{
    QList<Core::ClipboardTask> tasks;
    for (TodoItem* item : items) {
        if (!item)
            continue;
        Core::ClipboardTask task;
        task.Title = item->Title();
        // A canceled to-do travels as an open one: the text format knows only done and open.
        task.Completed = item->Check() == TodoCheck::Completed;
        // An item without a row, or a row without notes, exports empty notes.
        task.Notes = item->Row() ? item->Row()->Notes.value_or(QString()) : QString();
        for (const ChecklistRow& row : m_undo->Store().Checklist(item->Id()))
            task.Checklist.append(Core::ClipboardChecklistItem{row.Title, row.Checked});
        tasks.append(std::move(task));
    }
    return Core::ClipboardMarkdown::Export(tasks);
}

RowClipboard::EntryPtr RowClipboard::PasteTasks(const QList<Commands::NewTodoBatch>& batches)
{
    QStringList selection;
    QList<LocalField> fields;
    // Fields of all the batches go into one list, each to-do ahead of its own checklist items, so
    // a single write and a single undo cover the whole paste.
    for (const Commands::NewTodoBatch& batch : batches) {
        Commands::LocalFieldChanges::Append(fields, Sync::Client::TodoType(), batch.Todo);
        Commands::LocalFieldChanges::Append(fields, Sync::Client::ChecklistItemType(), batch.ChecklistItems);
        selection.append(batch.Todo.EntityId);
    }
    if (fields.isEmpty())
        return nullptr;
    return m_undo->WriteAction(selection, fields, UserTag);
}

// ---- checklist paste and its replay ----

QString RowClipboard::PasteChecklist(TodoItem* item, const std::optional<QString>& existingId,
                                     const std::optional<QString>& afterId,
                                     const QList<Core::ClipboardChecklistLine>& lines, StoreJob afterJob)
{
    Require(item);
    // This return comes before any change of state: the undo and redo history and the token of the
    // previous paste all stay as they were.
    if (lines.isEmpty())
        return existingId.value_or(QString());
    // The id is chosen here and not in the job, because the caller gets it back at once while the
    // write happens later.
    const QString firstId = existingId ? *existingId : NewId();
    const Commands::ChecklistPasteTarget target{item->Id(), firstId, existingId, afterId};

    auto entry = ChecklistEntry(item->Id());
    // Only the address of this allocation matters, not the number in it. The entry holds a
    // reference too, so the address cannot be reused by a later token while the entry exists.
    auto owner = std::make_shared<const int>(0);
    m_pasteOwner = owner;
    // The conversion to Owner stores the shared_ptr<const void> type that CanReplayChecklist looks
    // for in the variant.
    entry->ReplayOwner = Owner(owner);
    m_undo->ForgetRedo();
    m_undo->Push(entry);
    m_undo->Writer().Post([clock = ClockOf(*m_undo), entry, target, lines, afterJob = std::move(afterJob)](
                              LocalStore& store) {
        // Read inside the job, so the plan rests on the checklist as it is just before the write,
        // not as it was when the user pasted.
        const QList<ChecklistRow> rows = store.Checklist(target.TodoId);
        // A line without a box leaves the check of the item it is pasted into as it was; new items start open.
        bool existingChecked = false;
        if (target.ExistingId)
            for (const ChecklistRow& row : rows)
                if (row.Id == *target.ExistingId)
                    existingChecked = row.Checked;
        QList<Core::ClipboardChecklistItem> items;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Only the first line can inherit a check, and only when it replaces an item. Pasting
            // "a" without a box, "b" with a ticked box and "c" without a box into a checked item
            // gives checked, checked and open. If the existing item is no longer in the list, the
            // fallback is open.
            const bool fallback = i == 0 && target.ExistingId ? existingChecked : false;
            items.append(Core::ClipboardChecklistItem{lines[i].Title, lines[i].Checked.value_or(fallback)});
        }
        const QList<Commands::FieldChange> changes =
            Commands::ChecklistPasteCommands::Create(&target, rows, items, clock->RankDigit(), &NewId);
        WriteSplit(store, *clock, changes, *entry);
        // Runs after the write on the writer thread, even if the plan held no changes.
        if (afterJob)
            afterJob(store);
    });
    return firstId;
}

bool RowClipboard::CanReplayChecklist(const Owner& owner, bool redo) const
{
    // A missing token is refused first, since it would compare equal to an entry that holds an
    // empty owner.
    if (!owner)
        return false;
    const EntryPtr entry = m_undo->PeekHistory(redo);
    if (!entry)
        return false;
    // The owner is a variant, so get_if gives null for an entry that carries another kind of
    // owner. Any later edit on top of the paste also makes this false, because only the top entry
    // is looked at.
    const auto* made = std::get_if<std::shared_ptr<const void>>(&entry->ReplayOwner);
    return made && *made == owner;
}

bool RowClipboard::ReplayChecklist(const Owner& owner, bool redo)
{
    if (!CanReplayChecklist(owner, redo))
        return false;
    // The check and this second look at the top entry both happen within one call on the UI
    // thread, so they concern the same entry.
    return m_undo->ReplayCurrent(m_undo->PeekHistory(redo), redo) != nullptr;
}

// ---- moves and splits ----

namespace {

// Finishes an edit on the UI thread: settle (may throw) gives the value; its failure, or the writer's,
// fails the future.
template <typename T> struct Completion {
    // QPromise can only be moved, while the lambdas that carry a Completion are stored in
    // std::function and must be copyable. Sharing the promise lets settle and fail hold copies
    // that complete the same future.
    std::shared_ptr<QPromise<T>> Promise = std::make_shared<QPromise<T>>();

    // Started at once, so the future already counts as running while the job waits for its turn.
    // If the last copy goes away before finish, QPromise cancels the future.
    Completion() { Promise->start(); }

    void Succeed(T value) const
    {
        // The result has to be added before finish, since a finished promise accepts no more
        // results.
        Promise->addResult(std::move(value));
        Promise->finish();
    }
    void Fail(std::exception_ptr error) const
    {
        Promise->setException(error);
        Promise->finish();
    }
};

} // namespace

QFuture<bool> RowClipboard::MoveChecklistItem(TodoItem* item, const QString& checklistItemId, const QString& text,
                                              bool down, StoreJob afterJob)
{
    Require(item);
    auto entry = ChecklistEntry(item->Id());
    // Pushed before the outcome is known, so the history follows the order of the user's edits and
    // not the order in which jobs complete.
    m_undo->Push(entry);
    m_undo->ForgetRedo();

    const Completion<bool> done;
    QFuture<bool> future = done.Promise->future();
    // What the UI thread does with the outcome: an edit at the edge takes its entry back.
    auto settle = [this, entry, done](bool moved) {
        // The entry is popped only while it is still on top. If another edit was pushed in the
        // meantime, Pop would remove that one, so the empty entry is left in place.
        if (!moved && m_undo->PeekHistory(false) == entry)
            m_undo->Pop();
        done.Succeed(moved);
    };
    // Reports the failure first, then fails the future. The entry is not popped here, unlike after
    // a move that changed nothing.
    auto fail = [this, done](std::exception_ptr error) {
        UiActionFailure::Report(QStringLiteral("MoveChecklistItem"), error, m_show);
        done.Fail(error);
    };
    // The job captures the to-do's id and copies of the arguments, never the item pointer, because
    // the item belongs to the UI and may be gone when the job runs.
    m_undo->Writer().Post([clock = ClockOf(*m_undo), entry, todoId = item->Id(), checklistItemId, text, down,
                           afterJob = std::move(afterJob), channel = m_channel, settle, fail](LocalStore& store) {
        try {
            QList<Commands::RankedId> pairs;
            for (const ChecklistRow& row : store.Checklist(todoId))
                pairs.append({row.Id, row.Rank});
            // The assignment maps the ids of items that need a new rank to that rank; down shifts
            // by 1 and up by -1. An empty assignment means the item did not move: nothing is
            // written, so the edited text is not saved by this call either, and afterJob is
            // skipped.
            const Commands::RankAssignment moves =
                Commands::ListOrder::Shift(pairs, QSet<QString>{checklistItemId}, down ? 1 : -1, clock->RankDigit());
            QList<Commands::FieldChange> changes;
            for (const auto& [id, rank] : moves) {
                // The placement is written as one value, so the to-do's id goes with the new rank
                // although it does not change.
                Commands::FieldChange change{id, {}, {}};
                change.Fields.append({QStringLiteral("placement"),
                                      FieldJson::Of(Sync::Client::ChecklistPlacement{todoId, rank})});
                // The edited text belongs to the moved item only; a neighbour that is re-ranked keeps its title.
                if (id == checklistItemId)
                    change.Fields.append({QStringLiteral("title"), FieldJson::Of(text)});
                changes.append(std::move(change));
            }
            WriteSplit(store, *clock, changes, *entry);
            const bool moved = !changes.isEmpty();
            if (moved && afterJob)
                afterJob(store);
            channel->Post([settle, moved] { settle(moved); });
        } catch (...) {
            // The exception is captured so it can travel to the UI thread, where fail completes
            // the future with it. The rethrow below then lets the writer see the same failure. An
            // exception from afterJob takes this path too, even though the write before it has
            // been made.
            const std::exception_ptr error = std::current_exception();
            channel->Post([fail, error] { fail(error); });
            throw;
        }
    });
    return future;
}

// Takes the same path as MoveChecklistItem, but the future carries the whole plan instead of a
// flag, because the editor needs it to show the lines that follow from the edit.
QFuture<Commands::ChecklistSplitResult>
RowClipboard::SplitChecklist(TodoItem* item, const std::optional<QString>& itemId, const QString& text,
                             qsizetype selectionStart, qsizetype selectionLength, Commands::ChecklistSplitKey key,
                             const std::optional<QString>& afterItemId, StoreJob afterJob)
{
    Require(item);
    auto entry = ChecklistEntry(item->Id());
    m_undo->Push(entry);
    m_undo->ForgetRedo();

    const Completion<Commands::ChecklistSplitResult> done;
    QFuture<Commands::ChecklistSplitResult> future = done.Promise->future();
    auto settle = [this, entry, done](const Commands::ChecklistSplitResult& result) {
        // A plan without changes is still a success: the caller gets the result, and only the
        // unused entry is taken back, if it is still on top.
        if (result.Changes.isEmpty() && m_undo->PeekHistory(false) == entry)
            m_undo->Pop();
        done.Succeed(result);
    };
    auto fail = [this, done](std::exception_ptr error) {
        UiActionFailure::Report(QStringLiteral("SplitChecklist"), error, m_show);
        done.Fail(error);
    };
    m_undo->Writer().Post([clock = ClockOf(*m_undo), entry, todoId = item->Id(), itemId, afterItemId, text,
                           selectionStart, selectionLength, key, afterJob = std::move(afterJob), channel = m_channel,
                           settle, fail](LocalStore& store) {
        try {
            // The stored checklist is read here on the writer thread, while the text and selection
            // are the ones captured at the call, so the editor's unsaved text takes part in the
            // plan.
            const Commands::ChecklistSplitResult result =
                ChecklistStructuralEdit::Create(store.Checklist(todoId), todoId, itemId, afterItemId, text,
                                                selectionStart, selectionLength, key, clock->RankDigit(), &NewId);
            WriteSplit(store, *clock, result.Changes, *entry);
            // Unlike in a move, this runs even when the plan changed nothing.
            if (afterJob)
                afterJob(store);
            // Posted last, so settle runs only after the write and afterJob have both succeeded;
            // otherwise the catch block posts fail instead.
            channel->Post([settle, result] { settle(result); });
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            channel->Post([fail, error] { fail(error); });
            throw;
        }
    });
    return future;
}

} // namespace Quillmere::Tasks::App
