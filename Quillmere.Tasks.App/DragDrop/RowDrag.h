#pragma once

#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/DragDrop/DropPlanner.h"
#include "Quillmere.Tasks.App/DragDrop/DropTarget.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

namespace Quillmere::Tasks::App {
class TodoItem;
}

namespace Quillmere::Tasks::App::Views {
class ListActions;
}

namespace Quillmere::Tasks::App::Views::DragDrop {

class PlusButtonDrag;

// Drags the rows of one list view with the mouse: to-dos are reordered inside the list (dropped
// between rows or on a heading of a project), dragged out onto the sidebar, and a single stored heading
// is reordered among the headings of its project. The list control starts the drag (its drag gesture);
// this class writes the package, follows the pointer over the list's viewport, shows an insertion line
// at the planned gap and, where QDrag::exec returns, writes the drop as one undoable step through the
// list's RowCommands. The list's own drop event only accepts.
//
// Only drags this object started are trusted: the package carries this object's drag id as a dynamic
// property of the QMimeData under the format's name, which a package from elsewhere cannot carry.
// UI thread only.
class RowDrag : public QObject {
    Q_OBJECT

public:
    // The package's formats; every payload is text.
    static QString TodoIdsFormat();    // the dragged to-do ids in list order, joined by ";"
    static QString TodoSourceFormat(); // the list the drag came from
    static QString HeadingIdFormat();  // the dragged heading's id

    // Hooks itself to the view's list control (drag gesture, the viewport's drag events) and makes the
    // list's PlusButtonDrag. The view and its actions outlive this object.
    RowDrag(TodoListView* view, ListActions* actions);
    ~RowDrag() override;

    // 32 lower-case hexadecimal digits, made once.
    const QString& DragId() const { return m_dragId; }
    PlusButtonDrag& PlusButton() const { return *m_plus; }

    // A list was bound or unbound: back to idle (a queued step of an older drag does nothing), and
    // drops on the list allowed only for a list that sorts.
    void Update();
    // Whether rows of the bound list can be dragged, and dropped on it.
    bool CanDragItems() const;
    bool AllowDrop() const;

    // The press that may start a drag: a left press that is not in a text field, not in the open
    // card and not on a button inside the row.
    void Press(QWidget* element, Qt::MouseButton button);
    bool PressGate() const { return m_gate; }

    // The start of a drag of the items: the package, or none when the drag does not qualify.
    std::unique_ptr<QMimeData> Starting(const QList<QObject*>& items);
    // The drag over the list (enter or move); answers whether the event was taken.
    bool Over(QDragMoveEvent* event);
    // The drop on the list: only accepts what Over accepted.
    bool Dropped(QDropEvent* event);
    // The pointer left the list.
    void Left();
    // The end of a drag, with QDrag::exec's result: the writes of a drop inside the list.
    void Completed(Qt::DropAction result);

    // The gap under a point of the list's viewport.
    int GapAt(const QPoint& point) const;
    // Where rows dropped at the gap of the rows land.
    DropTarget Target(const QList<QObject*>& rows, int gap) const;
    // The plan of dropping the dragged to-dos at the gap of the current rows.
    DropPlan PlanAt(int gap) const;
    // The current plan (none when the last position was refused).
    const std::optional<DropPlan>& Plan() const { return m_plan; }
    const QList<TodoItem*>& Dragged() const { return m_dragged; }
    HeadingItem* DraggedHeading() const { return m_heading; }
    const std::optional<QString>& HeadingTarget() const { return m_headingTarget; }
    // The 2-pixel insertion line in the viewport (hidden when no gap is planned).
    QFrame* Indicator() const { return m_indicator; }

    // Whether the package is this list's to-do drag and the sidebar entry takes its to-dos.
    bool AcceptsSidebar(const QMimeData* package, const SidebarDropTarget& target) const;
    // The to-dos dropped on the sidebar entry: written at once.
    void DropSidebar(const QMimeData* package, const SidebarDropTarget& target);

    // The drag from the list's gesture: Starting, QDrag::exec (Move) and Completed.
    void Run(QObject* row, QWidget* element);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Clear();
    bool OwnTodoDrag(const QMimeData* package) const;
    bool StillValid(const TodoItem* todo) const;
    bool HeadingOver(QDragMoveEvent* event);
    QString SourceKey() const;
    DropList BoundList() const;
    void ShowIndicator(std::optional<int> gap);
    void Refresh();

    QPointer<TodoListView> m_view;
    QPointer<SurfaceListView> m_list;
    QPointer<QWidget> m_viewport;
    ListActions* m_actions;
    QString m_dragId;
    QList<TodoItem*> m_dragged;
    QList<QObject*> m_snapshot;
    std::optional<DropPlan> m_plan;
    QPointer<HeadingItem> m_heading;
    std::optional<QString> m_headingTarget;
    std::uint64_t m_generation = 0;
    bool m_gate = false;
    bool m_sidebarDropped = false;
    bool m_headingValid = false;
    std::optional<QString> m_headingBefore;
    std::optional<QString> m_headingAfter;
    QPointer<QFrame> m_indicator;
    std::unique_ptr<PlusButtonDrag> m_plus;
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
