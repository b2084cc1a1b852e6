/*
 * Routes drag events on sidebar rows to whichever handler owns the package. Bind installs an event
 * filter on the rows, and the filter passes enter, move and drop to Handle. Handle tries the
 * new-to-do button first, then a sidebar reorder, and treats the rest as to-dos judged by the
 * list's RowDrag. Bind must run again when the rows are replaced, and it detaches the old ones
 * first.
 */
#include "Quillmere.Tasks.App/DragDrop/SidebarDrop.h"

#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/DragDrop/DropRules.h"
#include "Quillmere.Tasks.App/DragDrop/PlusButtonSidebar.h"
#include "Quillmere.Tasks.App/DragDrop/RowDrag.h"
#include "Quillmere.Tasks.App/DragDrop/SidebarReorder.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QDropEvent>
#include <QScrollArea>
#include <QStyle>

namespace Quillmere::Tasks::App::Views::DragDrop {

void SidebarDrop::ShowTarget(SidebarItem* item, bool highlighted)
{
    if (!item)
        return;
    const bool selected = item->IsSelected();
    const QString state = highlighted ? (selected ? QStringLiteral("PointerOverSelected") : QStringLiteral("PointerOver"))
                                      : (selected ? QStringLiteral("Selected") : QStringLiteral("Normal"));
    // Moves arrive many times over one row, so an unchanged state skips the costly restyling.
    if (item->property("dropState").toString() == state)
        return;
    item->setProperty("dropState", state);
    // Qt doesn't re-evaluate style sheet rules when a dynamic property changes; unpolish and
    // polish force it.
    item->style()->unpolish(item);
    item->style()->polish(item);
    item->update();
}

SidebarDrop::SidebarDrop(Sidebar* sidebar, TodoListView* view, SidebarReorder* reorder,
                         std::function<void(const QString&)> select, QObject* parent)
    : QObject(parent), m_sidebar(sidebar), m_view(view), m_reorder(reorder),
      m_plus(std::make_unique<PlusButtonSidebar>(view, std::move(select)))
{
    m_reorder->SetListView(view);
}

SidebarDrop::~SidebarDrop()
{
    Detach();
}

void SidebarDrop::Bind(const QList<SidebarItem*>& items)
{
    Detach();
    m_reorder->Bind(items);
    for (SidebarItem* item : items) {
        if (!item)
            continue;
        // A row whose key is no target still gets the filter but receives no drag events of its
        // own.
        item->setAcceptDrops(DropRules::SidebarTarget(item->Key()).has_value());
        item->installEventFilter(this);
        m_items.append(item);
    }
}

void SidebarDrop::Detach()
{
    m_reorder->Detach();
    // Rows may already be destroyed; their guarded pointers are then null and are skipped.
    for (const QPointer<SidebarItem>& item : std::as_const(m_items)) {
        if (!item)
            continue;
        item->removeEventFilter(this);
        item->setAcceptDrops(false);
    }
    m_items.clear();
}

bool SidebarDrop::Handle(SidebarItem* item, QDropEvent* event, bool dropping)
{
    if (m_plus->Handle(item, event, dropping))
        return true;
    if (SidebarReorder::IsDrag(event->mimeData())) {
        // the reorder routes by the bounds it captured, in the scroll viewport's coordinates
        QPoint point = event->position().toPoint();
        if (m_sidebar && m_sidebar->ScrollArea())
            point = item->mapTo(m_sidebar->ScrollArea()->viewport(), point);
        const bool accepted = m_reorder->Route(point, event->mimeData(), dropping);
        event->setDropAction(accepted ? Qt::MoveAction : Qt::IgnoreAction);
        // An enter is accepted even where the reorder refuses, as Qt sends no further moves to a
        // widget that ignored the enter. The drop action still says Ignore.
        if (event->type() == QEvent::DragEnter)
            event->accept();
        else
            event->setAccepted(accepted);
        return true;
    }
    const std::optional<SidebarDropTarget> target = DropRules::SidebarTarget(item->Key());
    // An entry without a target, or a destroyed list view, refuses before the package is looked
    // at.
    const bool accepted = target && m_view && m_view->Drag().AcceptsSidebar(event->mimeData(), *target);
    event->setDropAction(accepted ? Qt::MoveAction : Qt::IgnoreAction);
    event->setAccepted(accepted);
    if (!dropping) {
        ShowTarget(item, accepted);
        return true;
    }
    // Acceptance was worked out again for this very event, so the target and the view are both
    // present here.
    if (accepted)
        m_view->Drag().DropSidebar(event->mimeData(), *target);
    ShowTarget(item, false);
    return true;
}

bool SidebarDrop::eventFilter(QObject* watched, QEvent* event)
{
    auto* item = qobject_cast<SidebarItem*>(watched);
    // Objects that aren't bound rows keep the default handling.
    if (!item || !m_items.contains(item))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        // Enter and move events derive from QDropEvent, so one handler serves all three kinds.
        auto* drop = static_cast<QDropEvent*>(event);
        Handle(item, drop, false);
        // entered even where refused, so the next moves (and the leave) still come to the row
        if (!drop->isAccepted()) {
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
        }
        return true;
    }
    case QEvent::DragMove:
        Handle(item, static_cast<QDropEvent*>(event), false);
        return true;
    case QEvent::Drop:
        Handle(item, static_cast<QDropEvent*>(event), true);
        return true;
    case QEvent::DragLeave:
        // A leave event carries no position, so the cursor's is mapped into the viewport
        // coordinates that the reorder works in.
        if (m_sidebar && m_sidebar->ScrollArea())
            m_reorder->Leave(m_sidebar->ScrollArea()->viewport()->mapFromGlobal(QCursor::pos()));
        ShowTarget(item, false);
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
