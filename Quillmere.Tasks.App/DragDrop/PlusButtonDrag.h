#pragma once

#include "Quillmere.Tasks.App/DragDrop/DropTarget.h"

#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace Quillmere::Tasks::App::Views {
class ListActions;
class TodoListView;
} // namespace Quillmere::Tasks::App::Views

namespace Quillmere::Tasks::App::Views::DragDrop {

class RowDrag;

// The new-to-do button dropped between the rows of a list: a new-to-do draft starts at that gap, with
// the place (When date, project, heading, area) the gap implies. Made by the list's RowDrag, which
// hands it every drag event that carries the button's package. Keeps no state between events; the draft
// opens from a queued step, after the drag has ended. UI thread only.
class PlusButtonDrag {
public:
    // The button's format; the package carries "+" as its data and true as a dynamic property of the
    // same name.
    static QString Format();
    // A new package of the button's drag.
    static std::unique_ptr<QMimeData> Package();
    // Whether the package is the button's: it has the property, whatever its value.
    static bool IsPayload(const QMimeData* package);

    PlusButtonDrag(TodoListView* view, ListActions* actions, RowDrag* rows);

    // Whether a draft may start at the point of the list's viewport: the gap there and its target.
    bool Accepts(const QPoint& point, int& gap, std::optional<DropTarget>& target) const;
    // The drag over the list: Move where a draft may start, else no operation.
    bool Over(QDragMoveEvent* event);
    // The drop: queues the draft at the gap (the smaller of the gap and the row count).
    bool Dropped(QDropEvent* event);

private:
    TodoListView* m_view;
    ListActions* m_actions;
    RowDrag* m_rows;
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
