/*
 * Works out where a drag would land, using the row models and their rectangles. A gap is an index
 * between rows: gap n lies before row n, and the row count means the end. GapAt supplies the gap,
 * Target describes the place, and PlanAt combines that with the dragged to-dos into ranks and an
 * order, which Accepts can then test. Headings are handled apart, through HeadingAt and
 * HeadingsAround. No state is kept between calls.
 */
#include "Quillmere.Tasks.App/DragDrop/DropPlanner.h"

#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/DragDrop/DropRules.h"
#include "Quillmere.Tasks.App/Lists/ListPositions.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommandRules.h"

#include <QSet>

#include <algorithm>

namespace Quillmere::Tasks::App::Views::DragDrop {

namespace {

// These rows bound a segment; the neighbour search in PlanAt does not cross them.
bool IsSeparator(const QObject* row)
{
    return qobject_cast<const GroupHeader*>(row) || qobject_cast<const HeadingItem*>(row);
}

// Keeps a gap usable as an index when the row list is shorter than it was when the gap was
// measured.
int ClampGap(const QList<QObject*>& rows, int gap)
{
    return std::clamp(gap, 0, static_cast<int>(rows.size()));
}

// The to-dos among rows[from, to) that may neighbour the drop: all of them, or only those dated the
// target's day.
QList<TodoItem*> Neighbours(const QList<QObject*>& rows, int from, int to, const std::optional<QString>& date)
{
    QList<TodoItem*> todos;
    for (int i = from; i < to; ++i) {
        auto* todo = qobject_cast<TodoItem*>(rows[i]);
        if (!todo)
            continue;
        // With a target date, a to-do without row data or with another date is left out, so its
        // rank cannot influence the drop.
        if (date && !(todo->Row() && todo->Row()->WhenDate == date))
            continue;
        todos.append(todo);
    }
    return todos;
}

} // namespace

// For rows covering 0 to 39 and 48 to 87, y = 10 gives gap 1, y = 44 between them also gives 1,
// and y = 90 gives 2. The scan relies on the rectangles being in display order.
int DropPlanner::GapAt(const QList<std::optional<QRect>>& bounds, int y)
{
    const int count = static_cast<int>(bounds.size());
    for (int i = 0; i < count; ++i) {
        if (!bounds[i])
            continue;
        const int top = bounds[i]->top();
        if (top > y)
            return i;
        if (y < top + bounds[i]->height())
            return i + 1;
    }
    return count;
}

HeadingItem* DropPlanner::HeadingAt(const QList<QObject*>& rows, const QList<std::optional<QRect>>& bounds, int y)
{
    // The shorter list sets the limit, so a mismatch in length cannot index past either one.
    const int count = static_cast<int>(std::min(rows.size(), bounds.size()));
    for (int i = 0; i < count; ++i) {
        auto* heading = qobject_cast<HeadingItem*>(rows[i]);
        if (!heading || !bounds[i])
            continue;
        const int top = bounds[i]->top();
        if (y >= top && y < top + bounds[i]->height())
            return heading;
    }
    return nullptr;
}

DropTarget DropPlanner::Target(const DropList& list, const QList<QObject*>& rows, int gap)
{
    gap = ClampGap(rows, gap);
    DropTarget target;
    target.View = list.View;
    target.ProjectId = list.ProjectId;
    target.AreaId = list.AreaId;
    if (const GroupHeader* group = ListPositions::GroupAbove(rows, gap))
        target.GroupKey = group->Key();
    if (const std::optional<HeadingPosition> heading = ListPositions::HeadingAbove(rows, gap, nullptr))
        target.HeadingId = heading->Id;
    target.GroupedToday = list.GroupedToday;
    // For a group with key "k" this looks for a link header with key "more:k"; without a group the
    // key is just "more:".
    const QString moreKey = QStringLiteral("more:") + target.GroupKey.value_or(QString());
    target.HasHiddenRows = std::any_of(rows.begin(), rows.end(), [&](const QObject* row) {
        const auto* header = qobject_cast<const GroupHeader*>(row);
        return header && header->Link() && header->Key() == moreKey;
    });
    target.Today = list.Today;
    return target;
}

// Example: rows H, A, B, C with H a heading, A dragged, gap 3. The staying rows are H, B, C and c
// is 2, the drop point among them. The segment runs from g = 1 to e = 3, so B is above, C is below
// and the order becomes B, A, C.
DropPlan DropPlanner::PlanAt(const DropList& list, const QList<QObject*>& rows, const QList<TodoItem*>& dragged,
                             const QList<QObject*>& snapshot, int gap)
{
    gap = ClampGap(rows, gap);
    DropPlan plan;
    plan.Target = Target(list, rows, gap);

    // Matching by id also leaves out a row that is a different object for the same to-do.
    QSet<QString> draggedIds;
    for (const TodoItem* todo : dragged)
        draggedIds.insert(todo->Id());
    const auto isDragged = [&](const QObject* row) {
        const auto* todo = qobject_cast<const TodoItem*>(row);
        return todo && draggedIds.contains(todo->Id());
    };

    QList<QObject*> staying;
    int c = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (isDragged(rows[i]))
            continue;
        staying.append(rows[i]);
        // Counts only staying rows before the gap, since the dragged ones no longer take up a
        // position.
        if (i < gap)
            ++c;
    }

    int g = 0;
    for (int i = c - 1; i >= 0; --i) {
        if (IsSeparator(staying[i])) {
            g = i + 1;
            break;
        }
    }
    // Without a separator below, the segment reaches the end of the list.
    int e = static_cast<int>(staying.size());
    for (int i = c; i < staying.size(); ++i) {
        if (IsSeparator(staying[i])) {
            e = i;
            break;
        }
    }

    // No date means the target does not restrict neighbours by day.
    const std::optional<QString> date =
        Sync::Client::Commands::DropCommandRules::TargetDate(DropRules::SharedTarget(plan.Target));
    const QList<TodoItem*> above = Neighbours(staying, g, c, date);
    const QList<TodoItem*> below = Neighbours(staying, c, e, date);
    plan.Order = above + dragged + below;
    // An empty side leaves its rank unset, as for a drop directly under a heading.
    if (!above.isEmpty())
        plan.Before = above.last()->Rank();
    if (!below.isEmpty())
        plan.After = below.first()->Rank();

    QList<QObject*> result = staying;
    // Adding i keeps the dragged to-dos in their given order.
    for (int i = 0; i < dragged.size(); ++i)
        result.insert(c + i, dragged[i]);
    // Compares row pointers, so it is true only for the same objects in the same order.
    plan.UnchangedPosition = result == snapshot;
    return plan;
}

bool DropPlanner::Accepts(RowView view, const DropPlan& plan)
{
    return DropRules::Accepts(view, plan.Target);
}

// Searches outwards from the gap and stops at the first match on each side. The dragged heading is
// skipped by pointer, so the gap needs no shift for it; a side without another heading stays
// unset.
HeadingNeighbours DropPlanner::HeadingsAround(const QList<QObject*>& rows, const HeadingItem* dragged, int gap)
{
    gap = ClampGap(rows, gap);
    HeadingNeighbours neighbours;
    for (int i = gap - 1; i >= 0 && !neighbours.BeforeId; --i) {
        const auto* heading = qobject_cast<const HeadingItem*>(rows[i]);
        if (heading && heading != dragged)
            neighbours.BeforeId = heading->Id();
    }
    for (int i = gap; i < rows.size() && !neighbours.AfterId; ++i) {
        const auto* heading = qobject_cast<const HeadingItem*>(rows[i]);
        if (heading && heading != dragged)
            neighbours.AfterId = heading->Id();
    }
    return neighbours;
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
