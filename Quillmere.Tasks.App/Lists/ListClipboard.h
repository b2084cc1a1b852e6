#pragma once

#include <QFuture>
#include <QObject>

#include <memory>

namespace Quillmere::Tasks::App {
class RowClipboard;
class RowCommands;
} // namespace Quillmere::Tasks::App
namespace Quillmere::Tasks::App::Platform {
class ISystemClipboard;
}

namespace Quillmere::Tasks::App::Views {

class TodoListView;

// Copies the selected to-dos of a list view to the system clipboard as Markdown task text and pastes
// task text as new to-dos placed after the selection. The list actions make one per list view. UI thread.
class ListClipboard {
public:
    // The view and the list's row commands must outlive this object. A missing view, commands or
    // clipboard fails with ArgumentNullException ("view", "commands", "clipboard").
    ListClipboard(TodoListView* view, RowCommands* commands, std::shared_ptr<Platform::ISystemClipboard> clipboard);
    ~ListClipboard();
    ListClipboard(const ListClipboard&) = delete;
    ListClipboard& operator=(const ListClipboard&) = delete;

    // Puts the Markdown text of the selected to-dos on the clipboard; false (clipboard unchanged) when no
    // to-do is selected.
    bool Copy();
    // False when the list does not allow creation, a draft row exists, nothing can be created here or
    // the clipboard has no text; otherwise starts PasteAsync without waiting for it and answers true. A
    // failure of the paste is logged and shown in the view's notice bar.
    bool Paste();
    // Reads the clipboard's tasks and writes them as new to-dos after the selection, one undo step; the
    // next refresh selects them. No task or no list bound: nothing. Finishes on the UI thread.
    QFuture<void> PasteAsync();

    RowClipboard& Rows() const { return *m_rows; }

private:
    void PasteNow();

    TodoListView* m_view;
    RowCommands* m_commands;
    std::shared_ptr<Platform::ISystemClipboard> m_clipboard;
    std::unique_ptr<RowClipboard> m_rows;
    // Queued pastes run while this object lives.
    std::unique_ptr<QObject> m_context;
};

} // namespace Quillmere::Tasks::App::Views
