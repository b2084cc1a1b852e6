#pragma once

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace Quillmere::Tasks::App {
class RowCommands;
class TodoItem;
} // namespace Quillmere::Tasks::App
namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App::Views {

class TodoListView;

// The pickers a list opens for its selected rows (When, deadline, tags, repeat, person, move). For now
// a set that opens none: every call answers false. UI thread only.
class ListWindows {
public:
    ListWindows(TodoListView* view, Sync::Client::History::UndoLog* undo, RowCommands* commands)
        : m_view(view), m_undo(undo), m_commands(commands)
    {
    }
    virtual ~ListWindows() = default;
    ListWindows(const ListWindows&) = delete;
    ListWindows& operator=(const ListWindows&) = delete;

    // Each opens its picker for the items at the anchor (none: the first item's row) and answers whether
    // it opened.
    virtual bool When(const QList<TodoItem*>& /*items*/, QWidget* /*anchor*/) { return false; }
    virtual bool Deadline(const QList<TodoItem*>& /*items*/, QWidget* /*anchor*/) { return false; }
    virtual bool Tags(const QList<TodoItem*>& /*items*/, QWidget* /*anchor*/) { return false; }
    virtual bool Repeat(const QList<TodoItem*>& /*items*/, QWidget* /*anchor*/) { return false; }
    virtual bool Person(const QList<TodoItem*>& /*items*/, QWidget* /*anchor*/) { return false; }
    // The Move picker; the list's project (none outside a project) is left out of its choices.
    virtual bool Move(const QList<TodoItem*>& /*items*/, QWidget* /*anchor*/,
                      const std::optional<QString>& /*projectId*/)
    {
        return false;
    }

protected:
    TodoListView* View() const { return m_view; }
    Sync::Client::History::UndoLog* Undo() const { return m_undo; }
    RowCommands* Commands() const { return m_commands; }

private:
    TodoListView* m_view = nullptr;
    Sync::Client::History::UndoLog* m_undo = nullptr;
    RowCommands* m_commands = nullptr;
};

} // namespace Quillmere::Tasks::App::Views
