#pragma once

#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QDropEvent;


namespace Quillmere::Tasks::App::Views::DragDrop {

class PlusButtonSidebar;
class SidebarReorder;

// Makes the sidebar's rows drop targets: to-dos dragged out of the shown list land on Inbox, Today,
// Anytime, Someday, Trash, an area, a project or a person (written through the list's RowDrag), and the
// new-to-do button's drag opens a draft in Inbox, Today, Someday, an area or a project
// (PlusButtonSidebar). A reorder drag of an area or project is passed to the SidebarReorder. Bound anew
// to the rows after every fill of the sidebar. Keeps no drag state of its own. UI thread only.
class SidebarDrop : public QObject {
    Q_OBJECT

public:
    // The row states a drag shows: "PointerOver" ("PointerOverSelected" on the selected row) while
    // highlighted, else "Selected" or "Normal"; set as the row's dynamic property "dropState", then the
    // style is polished again.
    static void ShowTarget(SidebarItem* item, bool highlighted);

    // The list view's RowDrag answers for dragged rows; select opens a list by its key. The reorder is
    // the sidebar's own and outlives this object.
    SidebarDrop(Sidebar* sidebar, TodoListView* view, SidebarReorder* reorder, std::function<void(const QString&)> select,
                QObject* parent = nullptr);
    ~SidebarDrop() override;

    // Detaches, binds the reorder to the items, and makes every item whose key names a drop target
    // accept drops.
    void Bind(const QList<SidebarItem*>& items);
    void Detach();

    SidebarReorder& Reorder() const { return *m_reorder; }
    PlusButtonSidebar& PlusButton() const { return *m_plus; }

    // A drag event on an item (enter and move: dropping false; the drop: true). Answers whether the
    // event was the item's.
    bool Handle(SidebarItem* item, QDropEvent* event, bool dropping);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<Sidebar> m_sidebar;
    QPointer<TodoListView> m_view;
    SidebarReorder* m_reorder;
    std::unique_ptr<PlusButtonSidebar> m_plus;
    QList<QPointer<SidebarItem>> m_items;
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
