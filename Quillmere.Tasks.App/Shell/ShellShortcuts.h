#pragma once

#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutDefinition.h"

#include <QList>

#include <functional>

class QWidget;

namespace Quillmere::Tasks::App {

class ShellPage;

// The shell page's accelerators, made from the shortcut table and scoped to the page: Back, ParentList,
// OpenLink, NewProject, NewHeading, HeadingFromSelection, Rename, TagsWindow and LogCompleted, then
// QuickFind with its rows reversed (Ctrl+F before Ctrl+Shift+O), each gated by key ownership; the chord
// texts of six menu items; and Ctrl+N, which clicks the new-to-do button. They run after the page's
// Bubble routers declined a key. UI thread.
class ShellShortcuts {
public:
    // Called once when the page's views are attached.
    static void Attach(ShellPage* page);
    // One accelerator per row of the command (table order, or reversed) on the page; each passes the
    // key to the handler only when KeyFocusAdapter::Allows confirms the row's command in the current
    // focus, and the handler decides whether it is handled. A failing handler is logged on "Focus" and
    // leaves the key unhandled. Answers the rows in installation order.
    static QList<Keyboard::ShortcutDefinition> Add(QWidget* page, Keyboard::ShortcutCommand command,
                                                   std::function<bool()> handler, bool reversed = false);
};

} // namespace Quillmere::Tasks::App
