#pragma once

namespace Quillmere::Tasks::App {
class RowCommands;
}

namespace Quillmere::Tasks::App::Views {

class ListClipboard;
class RowMenu;
class TodoListView;

// The keyboard commands of one list view over its row commands, clipboard and row menu. For now it
// handles no key: the shortcut table's list commands reach the list actions directly. UI thread only.
class ListKeys {
public:
    ListKeys(TodoListView* view, RowCommands* commands, ListClipboard* clipboard, RowMenu* menu)
        : m_view(view), m_commands(commands), m_clipboard(clipboard), m_menu(menu)
    {
    }
    virtual ~ListKeys() = default;
    ListKeys(const ListKeys&) = delete;
    ListKeys& operator=(const ListKeys&) = delete;

protected:
    TodoListView* View() const { return m_view; }
    RowCommands* Commands() const { return m_commands; }
    ListClipboard* Clipboard() const { return m_clipboard; }
    RowMenu* Menu() const { return m_menu; }

private:
    TodoListView* m_view = nullptr;
    RowCommands* m_commands = nullptr;
    ListClipboard* m_clipboard = nullptr;
    RowMenu* m_menu = nullptr;
};

} // namespace Quillmere::Tasks::App::Views
