#include "Quillmere.Tasks.App/Lists/PlusButtonSource.h"

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Lists/PlusButtonDrag.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QAbstractButton>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>

namespace Quillmere::Tasks::App::Views::DragDrop {

PlusButtonSource::PlusButtonSource(QAbstractButton* button, TodoListView* view)
    : QObject(button), m_button(button), m_view(view)
{
    if (!button->property("CanDrag").isValid())
        button->setProperty("CanDrag", true);
    button->installEventFilter(this);
}

std::unique_ptr<QMimeData> PlusButtonSource::Starting()
{
    m_tracking = false;
    const bool cancelled =
        !m_button || !m_button->isEnabled() || !m_view || !m_view->Options().AllowCreate || m_view->HasDraft();
    Logging::AppLog::RowDrag(Logging::AppLog::For(QStringLiteral("DragDrop")), QStringLiteral("plus-start"), 0,
                             !cancelled, QStringLiteral("Move"));
    if (cancelled)
        return nullptr;
    return PlusButtonDrag::Package();
}

void PlusButtonSource::Run()
{
    std::unique_ptr<QMimeData> package = Starting();
    if (!package)
        return;
    const QPointer<QAbstractButton> button = m_button;
    auto* drag = new QDrag(button);
    drag->setMimeData(package.release());
    const QSize size = button->iconSize().isValid() ? button->iconSize() : QSize(16, 16);
    const QPixmap image = button->icon().isNull() ? button->grab() : button->icon().pixmap(size);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    drag->exec(Qt::MoveAction); // Qt deletes the drag; a drop opens its draft from a queued step
    if (button)
        button->setDown(false); // the release went to the drag, not to the button
}

bool PlusButtonSource::eventFilter(QObject* watched, QEvent* event)
{
    // The button by its object, its parent: the focus it loses while it is destroyed comes here when the
    // button is only a QObject any more, and reading the guarded pointer would cast it to a button.
    if (watched != parent())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_tracking = m_button->property("CanDrag").toBool() && m_button->isEnabled() &&
                     mouse->button() == Qt::LeftButton;
        m_press = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::UngrabMouse:
    case QEvent::Hide:
        m_tracking = false;
        break;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_tracking)
            break;
        if (!mouse->buttons().testFlag(Qt::LeftButton)) {
            m_tracking = false;
            break;
        }
        const QPoint moved = mouse->position().toPoint() - m_press;
        const int distance = QGuiApplication::styleHints()->startDragDistance();
        if (std::abs(moved.x()) < distance && std::abs(moved.y()) < distance)
            break;
        m_tracking = false;
        Run();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
