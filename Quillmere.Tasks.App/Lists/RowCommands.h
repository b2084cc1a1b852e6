#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Core/RepeatRule.h"
#include "Quillmere.Tasks.Core/WhenValue.h"
#include "Quillmere.Tasks.App/DragDrop/DropTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"
#include "Quillmere.Tasks.Sync.Client/History/HistoryReplay.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoEntry.h"
#include "Quillmere.Tasks.Sync.Client/LocalField.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client
namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App {

class HeadingItem;
class TodoItem;

// The result of completing one to-do. Entry and LeavesAfterPause are set before Complete returns;
// the id of the repeat copy the completion made is set later, on the writer thread, and read on the
// UI thread, so it sits behind a lock.
class CreatedInstance {
public:
    // The undo entry of the completion (none when nothing was recorded).
    std::shared_ptr<Sync::Client::History::UndoEntry> Entry;
    // The store's logbook mode was "Immediately": the row stays for the completion pause, then leaves.
    bool LeavesAfterPause = false;

    // The id of the next copy of a repeating to-do that this completion made; none until the writer
    // has run the completion, and when no copy is made. Any thread.
    std::optional<QString> Id() const;
    void SetId(const QString& id);

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_id;
};

// The single write pipeline of list rows: every action on rows (status, fields, dates, repeat,
// checklist, tags, parent, trash) becomes one undo entry and one local action posted to the store
// writer. Operations run on the UI thread and return before the store has changed; writes land on
// the writer thread in calling order.
//
// A batch (Batch, or a BatchGuard held across several calls) gathers every write made inside it
// into one entry and one local action; nested batches join the outermost one.
class RowCommands {
public:
    using EntryPtr = std::shared_ptr<Sync::Client::History::UndoEntry>;
    // Writer-thread work after a write, with the store.
    using StoreJob = std::function<void(Sync::Client::LocalStore&)>;
    // Writer-thread planning of a write against the store as it is when the write runs.
    using StoreComputation =
        std::function<QList<Sync::Client::LocalField>(Sync::Client::LocalStore&, Sync::Client::DeviceClock&)>;
    // The list's observer of an edit of the row whose card is open: a job to run right after the
    // write, or an empty function.
    using ExpandedEditObserver = std::function<StoreJob(const TodoItem&)>;

    // A missing undo log or time provider fails with ArgumentNullException ("undo", "time").
    RowCommands(std::shared_ptr<Sync::Client::History::UndoLog> undo, std::shared_ptr<Foundation::TimeProvider> time,
                ExpandedEditObserver observer = {});
    RowCommands(const RowCommands&) = delete;
    RowCommands& operator=(const RowCommands&) = delete;

    Sync::Client::History::UndoLog& Undo() const { return *m_undo; }
    const std::shared_ptr<Sync::Client::History::UndoLog>& SharedUndo() const { return m_undo; }
    const std::shared_ptr<Foundation::TimeProvider>& Time() const { return m_time; }
    // Today as every row command sees it: the local calendar date of the time provider.
    Foundation::Date Today() const;
    // The device's rank digit, for every new rank.
    QChar RankDigit() const;

    // ---- write pipeline ----

    // Keeps a batch open while it lives. The outermost guard owns the batch: Commit writes what was
    // queued (one entry, one local action); leaving without Commit (an exception) drops it. Inner
    // guards do nothing.
    class BatchGuard {
    public:
        explicit BatchGuard(RowCommands& commands);
        ~BatchGuard();
        BatchGuard(const BatchGuard&) = delete;
        BatchGuard& operator=(const BatchGuard&) = delete;
        // Writes the batch (outermost guard only); the entry, or none when nothing was queued.
        EntryPtr Commit();

    private:
        RowCommands& m_commands;
        bool m_owner = false;
    };

    // Writes the fields as one step selecting the id; the after-job runs right after the write. In a
    // batch they join it. No fields: nothing.
    void WriteFields(const QString& id, const QList<Sync::Client::LocalField>& fields, StoreJob afterJob = {});
    // A to-do's planned change, written under the item's id with the observer's job. None or no
    // fields: nothing. A null item: ArgumentNullException ("item").
    void Write(TodoItem* item, const std::optional<Sync::Client::Commands::FieldChange>& change);
    // A write planned on the writer thread; in a batch it joins it.
    void QueueComputed(const QString& id, StoreComputation computation, StoreJob afterJob = {});
    // Pushes an entry selecting the ids and posts one job that runs the computation, writes its
    // fields as one user local action, fills the entry's inverse and then runs the after-jobs. A
    // failing computation writes nothing and leaves the entry with an empty inverse.
    EntryPtr WriteComputed(const QStringList& ids, StoreComputation computation, QList<StoreJob> afterJobs);

    // Runs the action for every item inside one batch.
    template <typename Item, typename Action> void Batch(const QList<Item>& items, Action&& action)
    {
        BatchGuard guard(*this);
        for (const Item& item : items)
            action(item);
        guard.Commit();
    }
    bool InBatch() const { return m_batch.has_value(); }

    // ---- status ----

    // Completes (or cancels) the to-do: under "Immediately" only the check changes and the row leaves
    // after the pause; otherwise the row shows the completion at once. Null item: ArgumentNullException.
    std::shared_ptr<CreatedInstance> Complete(TodoItem* item, bool cancel, const Foundation::OffsetInstant& now);
    // A check or cancel applied to several rows in one entry; answers the rows that leave the list now.
    // A missing endPause: ArgumentNullException ("endPause").
    QList<TodoItem*> ToggleMany(const QList<TodoItem*>& items, bool cancel, bool reopen,
                                const std::function<bool(TodoItem*)>& endPause);
    EntryPtr Reopen(TodoItem* item);
    // A second click during the completion pause: the row shows open and the completion is replayed back.
    void TakeBack(TodoItem* item, const std::shared_ptr<CreatedInstance>& pending);
    // Reopens the stored items and moves them to the end of the Inbox, as one entry; none without
    // stored items.
    EntryPtr ReactivateInInbox(const QList<TodoItem*>& items);
    // Shows reopened the shown items the entry reopens, then replays the entry onto the redo stack.
    // Null entry: ArgumentNullException ("entry").
    std::shared_ptr<Sync::Client::History::HistoryReplay> ApplyUndo(const EntryPtr& entry,
                                                                    const QList<TodoItem*>& shown);

    // ---- fields (each observed) ----

    void SetTitle(TodoItem* item, const QString& title);
    void SetNotes(TodoItem* item, const QString& notes);
    void SetWhen(TodoItem* item, const std::optional<Core::WhenValue>& value);
    void SetWhen(TodoItem* item, const std::optional<Core::WhenValue>& value, const std::optional<QString>& reminder);
    void SetDeadline(TodoItem* item, const std::optional<Foundation::Date>& deadline);
    void ShiftWhen(TodoItem* item, std::int64_t days);
    void ShiftDeadline(TodoItem* item, std::int64_t days);
    void SetRepeat(TodoItem* item, const std::optional<Core::RepeatRule>& rule);
    Sync::Client::Commands::TodoState StateOf(TodoItem* item) const;

    // ---- checklist (written under the to-do's id) ----

    // Answers the new item's id at once; the item goes after the anchor, or first without one.
    QString AddChecklistItem(TodoItem* item, const QString& title, const std::optional<QString>& afterId);
    void RenameChecklistItem(TodoItem* item, const QString& checklistItemId, const QString& title);
    void CheckChecklistItem(TodoItem* item, const QString& checklistItemId, bool checked);
    void DeleteChecklistItem(TodoItem* item, const QString& checklistItemId);

    // ---- tags ----

    // The first tag (rank order, trashed included) whose one-character shortcut is the key, both
    // upper-cased invariantly; none when no tag has it.
    std::optional<Sync::Client::TagRow> TagByShortcut(QChar key) const;
    // Removes the tag from every item when all have it, else adds it where it is missing; one entry.
    // Null tag: ArgumentNullException ("tag").
    void ToggleTag(const QList<TodoItem*>& items, const Sync::Client::TagRow* tag);
    // The titles of the item's tags in tag-tree order.
    QStringList TagTitles(TodoItem* item) const;

    // ---- parent, trash ----

    // Takes each stored item out of its project (keeping the project's area) or out of its area.
    void RemoveParent(const QList<TodoItem*>& items);
    void Trash(TodoItem* item);
    // Puts the items back from the trash as one local action; records no entry and clears redo.
    void PutBack(const QList<TodoItem*>& items);

    // ---- moves, drops, order, duplicates (one entry each) ----

    // Moves the stored items to the target in their order: after the destination's last loose row for
    // the Inbox, a project, area or heading; keeping their ranks for Today and Someday.
    void Move(const QList<TodoItem*>& items, const Sync::Client::Commands::MoveTarget& target);
    // The dragged items dropped into a list between the staying to-dos with rankBefore and rankAfter
    // (either absent); order: the target segment's to-dos in their new order (may be null), used when
    // the whole segment needs new ranks. Answers whether anything was written; a drop that leaves the
    // order as it was writes nothing.
    bool Drop(const QList<TodoItem*>& items, const Views::DragDrop::DropTarget& target,
              const std::optional<QString>& rankBefore, const std::optional<QString>& rankAfter,
              const QList<TodoItem*>* order, bool unchangedPosition);
    // The items dropped on a heading of the project: after its last remaining to-do.
    bool DropOnHeading(const QList<TodoItem*>& items, const QString& projectId, const QString& headingId);
    // A heading dropped between two headings (either none at the ends); every heading of the project
    // gets a new rank when there is no room between them.
    bool DropHeading(HeadingItem* heading, const QString& projectId, const std::optional<QString>& beforeId,
                     const std::optional<QString>& afterId);
    // The items dropped on a sidebar entry; the entry selects the dropped to-dos.
    bool DropSidebar(const QList<TodoItem*>& items, const Views::DragDrop::SidebarDropTarget& target);
    // Keyboard reordering: within every group holding a selected id, the selected rows move one place
    // (or to the group's edge) up or down. groups: the list's ranked groups in order. One entry.
    void Reorder(const QList<QList<TodoItem*>>& groups, const QSet<QString>& selectedIds, bool up, bool toEdge);
    // Copies the selected to-dos (with their checklists) right under themselves; the entry selects the
    // copies. None when nothing was selected.
    EntryPtr Duplicate(const QList<QList<TodoItem*>>& groups, const QSet<QString>& selectedIds);

    // ---- headings ----

    // Stores the draft as a heading of the project with the title, ranked between the neighbours'
    // ranks, and moves the members under it, as one entry. A null draft or members:
    // ArgumentNullException ("item", "members").
    void CreateHeading(HeadingItem* draft, const QString& projectId, const QString& title,
                       const std::optional<QString>& rankAbove, const std::optional<QString>& rankBelow,
                       const QList<TodoItem*>* members);
    // A new title; the same title (ordinal) writes nothing. Null heading: ArgumentNullException ("item").
    void RenameHeading(HeadingItem* heading, const QString& title);
    // Trashes the heading; its to-dos stay in the project without heading, keeping their ranks. Joins an
    // open batch. Null heading: ArgumentNullException ("heading").
    void TrashHeading(HeadingItem* heading, const QString& projectId);

private:
    bool WriteDrop(const std::optional<Sync::Client::Commands::DropChange>& change);
    EntryPtr WriteCopies(const QList<std::pair<QString, Sync::Client::Commands::FieldChange>>& copies);

    struct PendingBatch {
        QList<StoreComputation> Computations;
        QStringList Selection;
        QList<StoreJob> AfterJobs;
    };

    StoreJob Observed(const TodoItem& item) const;
    bool LogsImmediately() const;

    std::shared_ptr<Sync::Client::History::UndoLog> m_undo;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    ExpandedEditObserver m_observer;
    std::optional<PendingBatch> m_batch;
};

// Deletion for good of rows in the trash.
class TrashRowCommands {
public:
    // A missing undo log fails with ArgumentNullException ("undo").
    explicit TrashRowCommands(std::shared_ptr<Sync::Client::History::UndoLog> undo);

    // Deletes the items' to-dos (and their checklist items) for good, as one undoable entry that is
    // pushed before the job that fills it is posted. No items: nothing.
    void Purge(const QList<TodoItem*>& items);

private:
    std::shared_ptr<Sync::Client::History::UndoLog> m_undo;
};

} // namespace Quillmere::Tasks::App
