// The row commands that change where rows sit: moves, drops, keyboard reordering, duplicates and the
// headings of a project.

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/DropRules.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/Commands/LocalFieldChanges.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QHash>

#include <algorithm>

namespace Quillmere::Tasks::App {

using Foundation::ArgumentNullException;
using Sync::Client::DeviceClock;
using Sync::Client::FieldJson;
using Sync::Client::LocalActionKind;
using Sync::Client::LocalActionTag;
using Sync::Client::LocalField;
using Sync::Client::LocalStore;
using Sync::Client::TodoRow;
namespace Commands = Sync::Client::Commands;
namespace DragDrop = Views::DragDrop;

namespace {

// Marks the drops that WriteDrop sends straight to the undo log as user actions. The other
// commands here go through Batch, Write, WriteFields, WriteComputed or QueueComputed and pass no
// tag of their own.
const LocalActionTag UserTag{LocalActionKind::User, std::nullopt};

// The items that have a stored row, in order.
QList<TodoItem*> Stored(const QList<TodoItem*>& items)
{
    // Null items and items without a row drop out, while order and repeats stay. Callers rely on
    // this when they dereference Row() without a check.
    QList<TodoItem*> stored;
    for (TodoItem* item : items)
        if (item && item->Row())
            stored.append(item);
    return stored;
}

// Dereferences each item and its row unchecked, so the list has to come from Stored. The rows are
// copied, which gives the drop planner values of its own to read.
QList<TodoRow> RowsOf(const QList<TodoItem*>& items)
{
    QList<TodoRow> rows;
    for (TodoItem* item : items)
        rows.append(*item->Row());
    return rows;
}

// Reads the id and rank from the item and not from its row, so an item without a stored row still
// takes part in the ordering that ListOrder works out.
QList<Commands::RankedId> Pairs(const QList<TodoItem*>& group)
{
    QList<Commands::RankedId> pairs;
    for (TodoItem* item : group)
        pairs.append({item->Id(), item->Rank()});
    return pairs;
}

} // namespace

// ---- moves ----

void RowCommands::Move(const QList<TodoItem*>& items, const Commands::MoveTarget& target)
{
    // The ranks for the whole group are worked out before the first write, since the store's last
    // rank for the target could change once the items start to move.
    const QList<TodoItem*> stored = Stored(items);
    QStringList ranks;
    // Only a target that places its rows asks for new ranks: one per stored item, from the
    // target's last rank up to an open end, so the group lands after what is there. With no last
    // rank, both bounds are empty.
    if (Commands::MoveCommands::Places(&target)) {
        const std::optional<QString> last = Commands::MoveCommands::LastRank(&m_undo->Store(), &target);
        ranks = Commands::ListOrder::Between(last.value_or(QString()), QString(), stored.size(), RankDigit());
    }
    // Read once, so that a batch running across midnight gives all its items the same date.
    const Foundation::Date today = Today();
    // Pairs items with ranks by position: with three items, the calls take ranks[0], ranks[1] and
    // ranks[2]. This needs Batch to call the lambda once per item, in list order, and before Move
    // returns, because the counter and the ranks are captured by reference.
    qsizetype index = 0;
    Batch(stored, [&](TodoItem* item) {
        // Without new ranks the item keeps its stored rank, which may itself be absent.
        const std::optional<QString> rank = ranks.isEmpty() ? item->Row()->Rank : std::optional<QString>(ranks[index]);
        ++index;
        Write(item, Commands::MoveCommands::Operations(&target, &*item->Row(), rank, today));
    });
}

// ---- drops ----

bool RowCommands::Drop(const QList<TodoItem*>& items, const DragDrop::DropTarget& target,
                       const std::optional<QString>& rankBefore, const std::optional<QString>& rankAfter,
                       const QList<TodoItem*>* order, bool unchangedPosition)
{
    // Rows are planned from stored values only, so dragged items that have no row are left out of
    // the drop.
    const QList<TodoRow> dragged = RowsOf(Stored(items));
    QList<TodoRow> destination;
    // A missing order and an empty one are different inputs: the planner gets a null pointer for
    // the first and an empty list for the second, so the order's presence is tested and not its
    // size.
    if (order)
        destination = RowsOf(Stored(*order));
    return WriteDrop(Commands::DropCommands::InList(DragDrop::DropRules::SharedView(target.View), &dragged,
                                                    DragDrop::DropRules::SharedTarget(target), rankBefore, rankAfter,
                                                    RankDigit(), order ? &destination : nullptr, unchangedPosition));
}

bool RowCommands::DropOnHeading(const QList<TodoItem*>& items, const QString& projectId, const QString& headingId)
{
    // The planner takes the contents by pointer, so they are kept in a local that outlives the
    // call.
    const Sync::Client::ProjectContents contents = m_undo->Store().ProjectContents(projectId);
    // Only ids are handed over here, so an item without a stored row is still named in the drop,
    // unlike in Drop, which filters through Stored.
    QStringList ids;
    for (TodoItem* item : items)
        if (item)
            ids.append(item->Id());
    return WriteDrop(Commands::DropCommands::OnHeading(&contents, &ids, projectId, headingId, RankDigit()));
}

bool RowCommands::DropHeading(HeadingItem* heading, const QString& projectId, const std::optional<QString>& beforeId,
                              const std::optional<QString>& afterId)
{
    if (!heading)
        throw ArgumentNullException(QStringLiteral("heading"));
    // The heading's new place is planned from the project's contents in the store and from the
    // neighbour ids, either of which may be absent.
    const Sync::Client::ProjectContents contents = m_undo->Store().ProjectContents(projectId);
    return WriteDrop(
        Commands::DropCommands::Heading(&contents, heading->Id(), projectId, beforeId, afterId, RankDigit()));
}

bool RowCommands::DropSidebar(const QList<TodoItem*>& items, const DragDrop::SidebarDropTarget& target)
{
    // Unlike the other drops, this one uses only the planned changes and writes them item by item
    // through Batch, so the plan is matched back to the dragged items first.
    const QList<TodoItem*> stored = Stored(items);
    const QList<TodoRow> rows = RowsOf(stored);
    const std::optional<Commands::DropChange> change = Commands::DropCommands::Sidebar(
        &m_undo->Store(), &rows, DragDrop::DropRules::SharedTarget(target), Today(), RankDigit());
    if (!change || change->Changes.isEmpty())
        return false;
    // Indexes the plan by entity and keeps the first change of each: changes for A, B and A again
    // leave A's first change and B's.
    QHash<QString, Commands::FieldChange> byId;
    for (const Commands::FieldChange& fieldChange : change->Changes)
        if (!byId.contains(fieldChange.EntityId))
            byId.insert(fieldChange.EntityId, fieldChange);
    // Follows the order of the dragged items and not that of the plan. An item dragged twice is
    // listed once, so its change is written once.
    QList<TodoItem*> changed;
    QStringList seen;
    for (TodoItem* item : stored)
        if (byId.contains(item->Id()) && !seen.contains(item->Id())) {
            seen.append(item->Id());
            changed.append(item);
        }
    // The batch selects the dropped to-dos, whatever the planner's selection says.
    Batch(changed, [&](TodoItem* item) { Write(item, byId.value(item->Id())); });
    return true;
}

// The shared end of Drop, DropOnHeading and DropHeading. It answers false when there is no plan,
// when the plan holds no changes or when the changes give no fields, so that an empty action never
// reaches the undo log.
bool RowCommands::WriteDrop(const std::optional<Commands::DropChange>& change)
{
    if (!change || change->Changes.isEmpty())
        return false;
    QList<LocalField> fields;
    Commands::LocalFieldChanges::Append(fields, change->EntityType, change->Changes);
    if (fields.isEmpty())
        return false;
    // The action carries the selection chosen by the plan. The result is true only if the log
    // returned an entry.
    return m_undo->WriteAction(change->Selection, fields, UserTag) != nullptr;
}

// ---- keyboard order ----

void RowCommands::Reorder(const QList<QList<TodoItem*>>& groups, const QSet<QString>& selectedIds, bool up,
                          bool toEdge)
{
    // New ranks from all groups are collected first and written in a single Batch at the end, so
    // one key press over several groups makes one batch.
    QHash<QString, QString> ranks;
    QList<TodoItem*> changed;
    const QChar digit = RankDigit();
    for (const QList<TodoItem*>& group : groups) {
        // A group without a selected item is skipped, so its ranks stay as they are.
        const bool holds =
            std::any_of(group.begin(), group.end(), [&](TodoItem* item) { return item && selectedIds.contains(item->Id()); });
        if (!holds)
            continue;
        const QList<Commands::RankedId> pairs = Pairs(group);
        // Each group is ordered on its own, so an item never leaves its group. A single step is
        // passed as -1 for up and 1 for down, while a move to the edge passes the direction
        // itself.
        const Commands::RankAssignment moves = toEdge ? Commands::ListOrder::ToEdge(pairs, selectedIds, up, digit)
                                                      : Commands::ListOrder::Shift(pairs, selectedIds, up ? -1 : 1, digit);
        for (const auto& [id, rank] : moves) {
            // The assignment names ids only, so each is traced back to its item. An id that is not
            // in the group throws here, before anything has been written.
            const auto found =
                std::find_if(group.begin(), group.end(), [id = id](TodoItem* item) { return item->Id() == id; });
            if (found == group.end())
                throw Foundation::InvalidOperationException(QStringLiteral("Sequence contains no matching element"));
            ranks.insert(id, rank);
            changed.append(*found);
        }
    }
    // The rank is looked up by id and not by position, so skipping an item without a row cannot
    // shift the ranks of the others.
    Batch(changed, [&](TodoItem* item) {
        if (item->Row())
            Write(item, Commands::ListCommands::ChangeRank(&*item->Row(), ranks.value(item->Id())));
    });
}

// ---- duplicates ----

RowCommands::EntryPtr RowCommands::Duplicate(const QList<QList<TodoItem*>>& groups, const QSet<QString>& selectedIds)
{
    const QChar digit = RankDigit();
    QList<std::pair<QString, Commands::FieldChange>> copies;
    for (const QList<TodoItem*>& group : groups) {
        // Collected by walking the group, so the copies follow the order of the list and not that
        // of the selection set, which has none.
        QList<TodoItem*> selected;
        for (TodoItem* item : group)
            if (item && selectedIds.contains(item->Id()))
                selected.append(item);
        if (selected.isEmpty())
            continue;
        QStringList originals;
        for (TodoItem* item : selected)
            originals.append(item->Id());
        // One rank is asked for per selected item, including those without a row, so that index i
        // fits both lists. If A, B and C are selected and B has no row, C still takes ranks[2].
        const QStringList ranks = Commands::ListOrder::Under(Pairs(group), originals, digit);
        for (qsizetype i = 0; i < selected.size(); ++i) {
            TodoItem* item = selected[i];
            if (!item->Row())
                continue;
            // The change carries the new id of the copy, so the original's id is kept beside it.
            // WriteCopies needs it to find the checklist to copy.
            copies.append({item->Id(), Commands::ListCommands::Copy(&*item->Row(), DeviceClock::NewEntityId(), ranks[i])});
        }
    }
    // Nothing selected, or nothing selected that is stored, gives no entry and writes nothing.
    if (copies.isEmpty())
        return nullptr;
    return WriteCopies(copies);
}

RowCommands::EntryPtr RowCommands::WriteCopies(const QList<std::pair<QString, Commands::FieldChange>>& copies)
{
    // The ids of the new to-dos, not those of the originals, go with the write.
    QStringList ids;
    for (const auto& copy : copies)
        ids.append(copy.second.EntityId);
    // The fields are built inside the callback, so the checklists are read from the store it is
    // given when it runs. The list of copies is captured by value and does not depend on the
    // caller's.
    return WriteComputed(
        ids,
        [copies](LocalStore& store, DeviceClock& clock) {
            QList<LocalField> fields;
            for (const auto& [originalId, change] : copies) {
                Commands::LocalFieldChanges::Append(fields, Sync::Client::TodoType(), change);
                for (const Sync::Client::ChecklistRow& row : store.Checklist(originalId)) {
                    // Each checklist row gets an id of its own. Reusing the original id would
                    // write to the original's row instead of adding one.
                    const QString id = DeviceClock::NewEntityId();
                    // A stored rank is kept, which preserves the order within the checklist; a row
                    // without one gets a rank between two open ends.
                    const QString rank = row.Rank ? *row.Rank : Sync::Core::Rank::Between({}, {}, clock.RankDigit());
                    const QString& type = Sync::Client::ChecklistItemType();
                    fields.append(LocalField{type, id, QStringLiteral("title"), FieldJson::Of(row.Title)});
                    // The placement names the copy as the owner, which is what attaches the new
                    // row to the copy and not to the original to-do.
                    fields.append(LocalField{type, id, QStringLiteral("placement"),
                                             FieldJson::Of(Sync::Client::ChecklistPlacement{change.EntityId, rank})});
                    fields.append(LocalField{type, id, QStringLiteral("checked"), FieldJson::Of(row.Checked)});
                }
            }
            return fields;
        },
        {});
}

// ---- headings ----

void RowCommands::CreateHeading(HeadingItem* draft, const QString& projectId, const QString& title,
                                const std::optional<QString>& rankAbove, const std::optional<QString>& rankBelow,
                                const QList<TodoItem*>* members)
{
    // Both pointers are checked before the draft is touched, so a failed call leaves it unchanged.
    if (!draft)
        throw ArgumentNullException(QStringLiteral("item"));
    if (!members)
        throw ArgumentNullException(QStringLiteral("members"));
    // A missing neighbour becomes an empty bound, so a heading with no row above or below it is
    // ranked against an open end.
    const QString rank = Sync::Core::Rank::Between(rankAbove.value_or(QString()), rankBelow.value_or(QString()),
                                                   RankDigit());
    // The draft takes the title and rank before the write, and the same rank goes into its
    // placement, so item and store agree.
    draft->SetIsEditing(false);
    draft->SetTitle(title);
    draft->SetRank(rank);
    const QString& heading = Sync::Client::HeadingType();
    QList<LocalField> fields{
        LocalField{heading, draft->Id(), QStringLiteral("title"), FieldJson::Of(title)},
        LocalField{heading, draft->Id(), QStringLiteral("heading_placement"),
                   FieldJson::Of(Sync::Client::HeadingPlacement{projectId, rank})},
    };
    // Members move under the new heading but keep their own ranks, and so their order. Null
    // members and those without a row are passed over.
    for (TodoItem* member : Stored(*members))
        fields.append(LocalField{Sync::Client::TodoType(), member->Id(), QStringLiteral("placement"),
                                 FieldJson::Of(Sync::Client::TodoPlacement{projectId, draft->Id(), std::nullopt,
                                                                           member->Row()->Rank})});
    // The heading and its members' placements go in one call, under the heading's id.
    WriteFields(draft->Id(), fields);
}

void RowCommands::RenameHeading(HeadingItem* heading, const QString& title)
{
    if (!heading)
        throw ArgumentNullException(QStringLiteral("item"));
    // The comparison minds letter case, so changing "home" to "Home" is written, while an
    // identical title writes nothing.
    if (title.compare(heading->Title(), Qt::CaseSensitive) == 0)
        return;
    heading->SetTitle(title);
    WriteFields(heading->Id(),
                {LocalField{Sync::Client::HeadingType(), heading->Id(), QStringLiteral("title"), FieldJson::Of(title)}});
}

void RowCommands::TrashHeading(HeadingItem* heading, const QString& projectId)
{
    if (!heading)
        throw ArgumentNullException(QStringLiteral("heading"));
    // The id and project are captured by value and the heading pointer is not, so the callback
    // does not need the item to be alive when it runs.
    QueueComputed(heading->Id(), [headingId = heading->Id(), projectId](LocalStore& store, DeviceClock&) {
        QList<LocalField> fields{LocalField{Sync::Client::HeadingType(), headingId, QStringLiteral("trashed"),
                                            Sync::Client::TrueJson()}};
        // Read inside the callback, so the to-dos released are those under the heading at that
        // moment and not at the time of the command.
        const Sync::Client::ProjectContents contents = store.ProjectContents(projectId);
        // To-dos of the trashed heading are not trashed with it: they stay in the project with
        // their rank and lose only the heading.
        for (const TodoRow& todo : *contents.Todos)
            if (todo.HeadingId && todo.HeadingId->compare(headingId, Qt::CaseSensitive) == 0)
                fields.append(LocalField{Sync::Client::TodoType(), todo.Id, QStringLiteral("placement"),
                                         FieldJson::Of(Sync::Client::TodoPlacement{projectId, std::nullopt,
                                                                                   std::nullopt, todo.Rank})});
        return fields;
    });
}

} // namespace Quillmere::Tasks::App
