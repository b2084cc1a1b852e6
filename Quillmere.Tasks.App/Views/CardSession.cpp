/*
 * Answers card requests for a list view without opening a card, and moves keyboard focus to rows.
 * Both Close overloads end in clearing the view's expanded row, the one without an item looking
 * that row up first. FocusRow goes through the view's list control to find the row's container.
 */
#include "Quillmere.Tasks.App/Views/CardSession.h"

#include "Quillmere.Tasks.App/Motion/ListMotion.h"
#include "Quillmere.Tasks.App/TodoItem.h"
#include "Quillmere.Tasks.App/Views/Items.h"
#include "Quillmere.Tasks.App/Views/RowContainer.h"
#include "Quillmere.Tasks.App/Views/SurfaceListView.h"
#include "Quillmere.Tasks.App/Views/TodoListView.h"

#include <QApplication>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace Quillmere::Tasks::App::Views {

namespace {

bool IsTextField(const QWidget* widget)
{
    // qobject_cast gives null for a null widget, so having no focused widget counts as not being
    // in a text field.
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QTextEdit*>(widget);
}

} // namespace

CardSession::CardSession(TodoListView* view) : m_view(view) {}

CardSession::~CardSession() = default;

bool CardSession::OpenCore(TodoItem* /*item*/, ITodoCardHost* /*host*/, bool /*isNew*/,
                           const std::function<void()>& /*prepare*/)
{
    return false;
}

void CardSession::Close(TodoItem* item, CardCloseReason /*reason*/)
{
    // No card opens yet; a row marked expanded by someone else is put back.
    if (item && item == m_view->ExpandedTodo())
        m_view->ClearExpanded(item);
}

void CardSession::Close(CardCloseReason reason)
{
    if (TodoItem* item = m_view->ExpandedTodo())
        Close(item, reason);
}

bool CardSession::FocusRow(QObject* row)
{
    SurfaceListView* list = m_view->ListControl();
    if (!row || !list)
        return false;
    QWidget* focused = QApplication::focusWidget();
    const bool inList = focused && (focused == list || list->isAncestorOf(focused));
    // Typing elsewhere is not interrupted, while a text field inside the list does not block the
    // move.
    if (!inList && IsTextField(focused))
        return false;
    // Scrolling and layout come before the lookup because a row out of view may have no container
    // yet.
    list->ScrollIntoView(row);
    list->LayoutNow();
    RowContainer* container = list->ContainerFor(row);
    if (!container || !container->isEnabled())
        return false;
    container->setFocus(Qt::OtherFocusReason);
    // Setting focus can fail, for instance in an inactive window, so the actual state is returned.
    return container->hasFocus();
}

QString CardSession::DiagnosticState() const
{
    return QStringLiteral("Closed");
}

} // namespace Quillmere::Tasks::App::Views
