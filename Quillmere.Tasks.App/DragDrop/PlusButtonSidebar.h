#pragma once

#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QPointer>
#include <QString>

#include <functional>

class QDropEvent;

namespace Quillmere::Tasks::App {
class SidebarItem;
}

namespace Quillmere::Tasks::App::Views::DragDrop {

// The new-to-do button's drag on the sidebar: dropped on Inbox, Today, Someday, an area or a project, it
// opens that list and starts a new-to-do draft at the list's own place for new to-dos (after the drag
// has ended). Anytime, Trash and people refuse it. UI thread only.
class PlusButtonSidebar {
public:
    // select opens a list by its sidebar key.
    PlusButtonSidebar(TodoListView* view, std::function<void(const QString&)> select);

    // Whether the button's drag may be dropped on the row with the key.
    static bool Accepts(const QString& key);
    // The event on the row when it carries the button's package (false otherwise: not the button's).
    bool Handle(SidebarItem* item, QDropEvent* event, bool dropping);
    // The queued step of a drop: opens the list when the row still stands for the key, then the draft
    // when the list shown is that list and lets the user create to-dos.
    void OpenDraft(SidebarItem* item, const QString& key);

private:
    QPointer<TodoListView> m_view;
    std::function<void(const QString&)> m_select;
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
