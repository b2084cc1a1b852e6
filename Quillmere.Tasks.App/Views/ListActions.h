#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace Quillmere::Tasks::App {
class TodoItem;
}

namespace Quillmere::Tasks::App::Views {

class ITodoCardHost;
class ListDrafts;
class RowMenu;
class TodoListView;

// The row actions of one list view: check box toggles, completion pauses, the drafts, the list history,
// the pickers and the row menu. For now a stand-in that owns the drafts and a do-nothing row menu, runs
// no pause and keeps no history.
class ListActions {
public:
    explicit ListActions(TodoListView* view);
    virtual ~ListActions();
    ListActions(const ListActions&) = delete;
    ListActions& operator=(const ListActions&) = delete;

    ListDrafts& Drafts() const { return *m_drafts; }
    // The row menu that every to-do row container offers.
    RowMenu* Menu() const { return m_menu.get(); }
    // The card host of stored to-dos; none for now.
    virtual ITodoCardHost* StoredCardHost() const { return nullptr; }

    // Forgets the list's undo history, pauses and pickers (on every unbind).
    virtual void Clear() {}
    // A row's check box was clicked.
    virtual void Toggle(TodoItem* /*item*/, bool /*cancel*/ = false) {}
    // Whether a completion pause runs for the to-do.
    virtual bool PauseRuns(const QString& /*todoId*/) const { return false; }
    // The list history has a redo selection whose replay has completed.
    virtual bool HistoryReady() const { return false; }
    // Applies the list history's pending redo selection; answers whether it did.
    virtual bool ApplyPendingHistory() { return false; }
    // The header command of the bound list.
    virtual void StartHeaderCommand() {}
    // Opens the Move picker for the selection at the anchor; answers whether it opened.
    virtual bool OpenMovePicker(QWidget* /*anchor*/) { return false; }
    // Opens the When window of the row at the anchor.
    virtual void OpenWhen(TodoItem* /*item*/, QWidget* /*anchor*/) {}

protected:
    TodoListView* View() const { return m_view; }

private:
    TodoListView* m_view = nullptr;
    std::unique_ptr<ListDrafts> m_drafts;
    std::unique_ptr<RowMenu> m_menu;
};

} // namespace Quillmere::Tasks::App::Views
