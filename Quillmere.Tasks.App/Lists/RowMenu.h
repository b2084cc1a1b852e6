#pragma once

#include <QList>
#include <QString>

#include <memory>

class QMenu;

class QAction;

namespace Quillmere::Tasks::App {
class TodoItem;
}
namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App::Views {

class RowContainer;

// The context menu of a to-do's row. Asked whenever a container is dressed for its row: on realisation,
// on recycling for another row and again when the row's values change (answer the same menu then). The
// menu answered is shown on a context-menu request over the row; the container holds it weakly, so the
// menu belongs to the implementation (or is parented to the container). UI thread only.
class RowMenu {
public:
    virtual ~RowMenu() = default;

    // The menu for the item's row, or none (no context menu).
    virtual QMenu* For(RowContainer* container, TodoItem* item) = 0;
    // Opens the menu of the selected to-do from the keyboard; false when there is no menu at all.
    virtual bool ShowSelection() { return false; }
};

// Rows without a context menu.
class NoRowMenu final : public RowMenu {
public:
    QMenu* For(RowContainer*, TodoItem*) override { return nullptr; }
};

class ListActions;
class TodoListView;
struct TodoListOptions;

// The row menu of a list view: a QMenu per row container whose entries (RowMenuEntries) are enabled
// and named again on every opening for the rows it acts on (TodoListView::TargetsOf of its row). The
// entries are made the first time they are needed (the menu about to show, or Entries asked), not
// when a container is dressed. They act through the list's actions, pickers and row commands; a
// failure is logged and shown in the view's failure bar. UI thread only.
class ListRowMenu final : public RowMenu {
public:
    // The view's actions own this menu; undo is the list's undo log (permanent deletion records there).
    ListRowMenu(TodoListView* view, ListActions* actions, std::shared_ptr<Sync::Client::History::UndoLog> undo);
    ListRowMenu(const ListRowMenu&) = delete;
    ListRowMenu& operator=(const ListRowMenu&) = delete;

    QMenu* For(RowContainer* container, TodoItem* item) override;
    // With no selected to-do nothing opens (still true). Escape on the menu gives focus back to the
    // widget that had it; choosing an entry does not.
    bool ShowSelection() override;

    // Every action of the menu in depth-first order (a submenu's entries right after it); a row menu
    // not yet opened makes its entries first.
    static QList<QAction*> Entries(QMenu* menu);

private:
    class Popup;
    void Build(Popup* menu);
    void Refresh(Popup* menu);
    void Invoke(Popup* menu, const QString& id);
    void Purge(const QList<TodoItem*>& targets);

    TodoListView* m_view = nullptr;
    ListActions* m_actions = nullptr;
    std::shared_ptr<Sync::Client::History::UndoLog> m_undo;
    // Held weakly by the menus, which live with their containers and may outlast this object.
    std::shared_ptr<ListRowMenu*> m_self;
};

} // namespace Quillmere::Tasks::App::Views
