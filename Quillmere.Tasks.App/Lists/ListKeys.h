#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyDecision.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"

#include <QChar>

#include <cstdint>
#include <optional>

class QWidget;

namespace Quillmere::Tasks::App {
class RowCommands;
}
namespace Quillmere::Tasks::App::Keyboard {
struct KeyFocus;
struct KeyInput;
} // namespace Quillmere::Tasks::App::Keyboard

namespace Quillmere::Tasks::App::Views {

class ListClipboard;
class RowMenu;
class TodoListView;

// The keyboard commands of one list view: the list's share of the shortcut table (complete, the When
// and deadline shortcuts, reorder, select all, clear selection, tag shortcuts, clipboard, history,
// duplicate, trash ...) carried out on the selected rows through the view, its actions, clipboard, row
// menu and row commands. Commands that act on every selected to-do run inside one batch of the row
// commands, so they make one undo step.
//
// Made with the view's actions; it puts a Preview and a Bubble router on the view with the key
// dispatcher, each deciding the key's owner (KeyOwnership) from the focus in the view, until the page's
// own router takes the Preview phase over (DetachPreviewRouter). UI thread only.
class ListKeys {
public:
    ListKeys(TodoListView* view, RowCommands* commands, ListClipboard* clipboard, RowMenu* menu);
    virtual ~ListKeys();
    ListKeys(const ListKeys&) = delete;
    ListKeys& operator=(const ListKeys&) = delete;

    // The Bubble phase: a command decision in that phase runs Execute; anything else is left alone.
    bool TryHandle(const Keyboard::KeyDecision& decision, std::int32_t key);
    // The Preview phase of the list surface: opening the selection, clearing the selection and the
    // other preview commands, and Up or Down without modifiers on the bare list surface (they enter the
    // rows). The input's focus is the widget the key was sent to (its source) and its modifiers those
    // held now. Accepts the event when handled and answers it.
    bool OnPreviewKeyDown(const Keyboard::KeyInput& input, const Keyboard::KeyDecision& decision);
    // One command for the key (a Windows virtual-key code); false without a command and for commands
    // the list does not handle.
    bool Execute(std::optional<Keyboard::ShortcutCommand> command, std::int32_t key);

    // The focus facts of a key pressed in the view, and the decision for it.
    Keyboard::KeyFocus FocusOf() const;
    Keyboard::KeyDecision Decide(const Keyboard::KeyInput& input) const;

    // The page's router calls OnPreviewKeyDown itself from then on: the view's own Preview router goes.
    void DetachPreviewRouter();

    // The tag character of a key: letters in lower case, digits as they are; none for other keys.
    static std::optional<QChar> TagCharacterOf(std::int32_t key);

protected:
    TodoListView* View() const { return m_view; }
    RowCommands* Commands() const { return m_commands; }
    ListClipboard* Clipboard() const { return m_clipboard; }
    RowMenu* Menu() const { return m_menu; }

private:
    // Runs the action for every selected to-do in one batch; false when none is selected.
    template <typename Action> bool ForEachSelected(const QString& name, Action&& action);
    bool Reorder(bool up, bool toEdge);
    bool ToggleTagByShortcut(QChar character);
    bool FilterByShortcut(QChar character);
    bool ClearSelection(QWidget* source);
    void Attach();

    TodoListView* m_view = nullptr;
    RowCommands* m_commands = nullptr;
    ListClipboard* m_clipboard = nullptr;
    RowMenu* m_menu = nullptr;
    int m_previewRouter = 0;
    int m_bubbleRouter = 0;
};

} // namespace Quillmere::Tasks::App::Views
