#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/DragDrop/DropTarget.h"
#include "Quillmere.Tasks.App/Lists/RowView.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {
class HeadingItem;
class TodoItem;
} // namespace Quillmere::Tasks::App

namespace Quillmere::Tasks::App::Views::DragDrop {

// The facts of the bound list a drop target copies.
struct DropList {
    RowView View = RowView::Inbox;
    std::optional<QString> ProjectId;
    std::optional<QString> AreaId;
    // Today is grouped by project and area (the setting).
    bool GroupedToday = false;
    // Today's local date, when known.
    std::optional<Foundation::Date> Today;

    bool operator==(const DropList&) const = default;
};

// The outcome of one pointer position while to-dos are dragged in their list.
struct DropPlan {
    // Where the rows land.
    DropTarget Target;
    // The rank of the nearest staying to-do above the drop point inside its segment.
    std::optional<QString> Before;
    // The rank of the nearest staying to-do below the drop point inside its segment.
    std::optional<QString> After;
    // The to-dos of that segment in their new order: those above, the dragged ones, those below.
    QList<TodoItem*> Order;
    // Inserting the dragged rows at the drop point gives back the rows as they were at drag start.
    bool UnchangedPosition = false;

    bool operator==(const DropPlan&) const = default;
};

// The headings around a heading dropped at a gap, the dragged heading left out.
struct HeadingNeighbours {
    std::optional<QString> BeforeId;
    std::optional<QString> AfterId;

    bool operator==(const HeadingNeighbours&) const = default;
};

// Turns a pointer position over a list into a gap between rows, the gap into a drop target, and the
// target into the ranks and order a drop writes. Pure: reads the row models (TodoItem, HeadingItem,
// GroupHeader and others, in display order) and the rows' rectangles, writes nothing. A segment is the
// run of rows between two separators (group headers and headings). UI thread (the row models are the
// UI's).
class DropPlanner {
public:
    // The gap under the pointer's y (list coordinates). bounds: each row's rectangle, none for a row
    // that is not realised (skipped). A pointer over a row means after it; only a pointer above a
    // row's top means before it; below every row gives the row count.
    static int GapAt(const QList<std::optional<QRect>>& bounds, int y);

    // The heading row under the pointer's y (top inclusive, bottom exclusive; realised rows only), or
    // null.
    static HeadingItem* HeadingAt(const QList<QObject*>& rows, const QList<std::optional<QRect>>& bounds, int y);

    // Where rows dropped at the gap land: the list's facts, the real group header and the heading
    // above the gap, and whether the group hides rows behind a "more:" link header.
    static DropTarget Target(const DropList& list, const QList<QObject*>& rows, int gap);

    // The plan of dropping the dragged to-dos (in list order) at the gap of the current rows.
    // snapshot: the rows when the drag started. In an Upcoming day or month group only to-dos dated
    // that day give the neighbours and the order.
    static DropPlan PlanAt(const DropList& list, const QList<QObject*>& rows, const QList<TodoItem*>& dragged,
                           const QList<QObject*>& snapshot, int gap);

    // Whether the list showing `view` takes the plan's drop.
    static bool Accepts(RowView view, const DropPlan& plan);

    // The nearest headings before and after the gap other than the dragged one.
    static HeadingNeighbours HeadingsAround(const QList<QObject*>& rows, const HeadingItem* dragged, int gap);
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
