/*
 * Turns the button's drop on a sidebar row into opening that row's list with a new draft. Handle
 * answers each drag event and, for an accepted drop, queues OpenDraft with copies of what it
 * needs. OpenDraft then checks row, key and list again, because each may have changed by the time
 * it runs.
 */
#include "Quillmere.Tasks.App/DragDrop/PlusButtonSidebar.h"

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/DragDrop/DropRules.h"
#include "Quillmere.Tasks.App/DragDrop/PlusButtonDrag.h"
#include "Quillmere.Tasks.App/DragDrop/SidebarDrop.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QDropEvent>

namespace Quillmere::Tasks::App::Views::DragDrop {

PlusButtonSidebar::PlusButtonSidebar(TodoListView* view, std::function<void(const QString&)> select)
    : m_view(view), m_select(std::move(select))
{
}

bool PlusButtonSidebar::Accepts(const QString& key)
{
    const std::optional<SidebarDropTarget> target = DropRules::SidebarTarget(key);
    if (!target)
        return false;
    switch (target->View) {
    case RowView::Inbox:
    case RowView::Today:
    case RowView::Someday:
    case RowView::Project:
    case RowView::Area:
        return true;
    // The remaining views have a sidebar target for to-dos but none for a new draft.
    default:
        return false;
    }
}

bool PlusButtonSidebar::Handle(SidebarItem* item, QDropEvent* event, bool dropping)
{
    if (!PlusButtonDrag::IsPayload(event->mimeData()))
        return false;
    const QString key = item->Key();
    const bool accepted = Accepts(key);
    event->setDropAction(accepted ? Qt::MoveAction : Qt::IgnoreAction);
    event->setAccepted(accepted);
    // A drop ends the highlight, since no leave event follows it.
    SidebarDrop::ShowTarget(item, accepted && !dropping);
    if (!dropping)
        return true;
    Logging::AppLog::RowDrag(Logging::AppLog::For(QStringLiteral("DragDrop")), QStringLiteral("plus-sidebar-drop"), 0,
                             accepted, QStringLiteral("Move"));
    if (accepted) {
        const QPointer<SidebarItem> target(item);
        // the step may outlive this object (the sidebar is filled anew): it takes copies
        QMetaObject::invokeMethod(
            item,
            [view = m_view, select = m_select, target, key] {
                // A temporary object built from the copies runs the step, so nothing here reads
                // the one that handled the drop.
                if (target)
                    PlusButtonSidebar(view, select).OpenDraft(target, key);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void PlusButtonSidebar::OpenDraft(SidebarItem* item, const QString& key)
{
    // A row that now carries another key must not open the wrong list.
    if (!item || item->Key() != key || !m_view || !m_select)
        return;
    m_select(key);
    // Selecting may not have led to the wanted list, so the draft starts only if that list is
    // really shown.
    if (m_view->ListKey() != key || !m_view->Options().AllowCreate)
        return;
    m_view->SelectOnly(QList<QObject*>{});
    m_view->SetCardGone(false);
    // Without an index or place, the list picks its own spot, unlike a drop between rows.
    m_view->Actions().Drafts().BeginCreate();
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
