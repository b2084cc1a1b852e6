/*
 * Lets the button's package land in a gap of the list and turns that drop into a draft. Over and
 * Dropped first check the package, then put the pointer position through Accepts, which asks the
 * list's RowDrag for the gap and the shared drop rules for a place. Only an accepted drop goes
 * further: it queues a step that checks the view again before the draft begins.
 */
#include "Quillmere.Tasks.App/DragDrop/PlusButtonDrag.h"

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/DragDrop/DropRules.h"
#include "Quillmere.Tasks.App/DragDrop/RowDrag.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommandRules.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace Quillmere::Tasks::App::Views::DragDrop {

namespace {

Logging::Logger Log()
{
    return Logging::AppLog::For(QStringLiteral("DragDrop"));
}

} // namespace

QString PlusButtonDrag::Format()
{
    return QStringLiteral("application/x-quillmere-plus-button");
}

std::unique_ptr<QMimeData> PlusButtonDrag::Package()
{
    // Recognition rests on the property alone; the "+" data is not read by IsPayload. Both sides
    // take the name from Format, so they can't drift apart.
    auto package = std::make_unique<QMimeData>();
    package->setData(Format(), QByteArrayLiteral("+"));
    package->setProperty(Format().toUtf8().constData(), true);
    return package;
}

bool PlusButtonDrag::IsPayload(const QMimeData* package)
{
    return package && package->property(Format().toUtf8().constData()).isValid();
}

PlusButtonDrag::PlusButtonDrag(TodoListView* view, ListActions* actions, RowDrag* rows)
    : m_view(view), m_actions(actions), m_rows(rows)
{
}

// The gap is set even on refusal, while the target stays empty if the list itself can't take a
// draft. Callers may read the target only after true.
bool PlusButtonDrag::Accepts(const QPoint& point, int& gap, std::optional<DropTarget>& target) const
{
    gap = m_rows->GapAt(point);
    target.reset();
    if (!m_view->Definition() || !m_view->Options().AllowCreate || m_view->HasDraft())
        return false;
    target = m_rows->Target(m_view->Items().Rows(), gap);
    // The target can be filled and still be refused, when the rules give no place for it.
    return Sync::Client::Commands::DropCommandRules::PlusButtonPlace(DropRules::SharedTarget(*target)).has_value();
}

bool PlusButtonDrag::Over(QDragMoveEvent* event)
{
    if (!IsPayload(event->mimeData()))
        return false;
    int gap = 0;
    std::optional<DropTarget> target;
    const bool accepted = Accepts(event->position().toPoint(), gap, target);
    event->setDropAction(accepted ? Qt::MoveAction : Qt::IgnoreAction);
    event->setAccepted(accepted);
    Logging::AppLog::RowDrag(Log(), QStringLiteral("plus-over"), 0, accepted, QStringLiteral("Move"));
    // True means the event was the button's, even if refused, so it isn't tried as a row drag.
    return true;
}

bool PlusButtonDrag::Dropped(QDropEvent* event)
{
    if (!IsPayload(event->mimeData()))
        return false;
    int gap = 0;
    std::optional<DropTarget> target;
    const bool accepted = Accepts(event->position().toPoint(), gap, target);
    Logging::AppLog::RowDrag(Log(), QStringLiteral("plus-drop"), gap, accepted, QStringLiteral("Move"));
    event->setDropAction(accepted ? Qt::MoveAction : Qt::IgnoreAction);
    event->setAccepted(accepted);
    if (!accepted)
        return true;
    const QPointer<TodoListView> view(m_view);
    const QPointer<ListDefinition> definition(m_view->Definition());
    ListActions* actions = m_actions;
    // Worked out now, while the target still matches the rows the user saw.
    const std::optional<Sync::Client::Commands::NewTodoPlace> place =
        Sync::Client::Commands::DropCommandRules::PlusButtonPlace(DropRules::SharedTarget(*target));
    QMetaObject::invokeMethod(
        m_view,
        [view, definition, actions, gap, place] {
            // The list may have been hidden, rebound or given a draft between the drop and this
            // step; any of these drops the request.
            if (!view || !view->isVisible() || !definition || view->Definition() != definition || view->HasDraft())
                return;
            // Rows may have gone since the drop: gap 5 with 3 rows left gives index 3, the end of
            // the list.
            const int index = std::min(gap, static_cast<int>(view->Items().Rows().size()));
            actions->Drafts().BeginCreate(index, place);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
