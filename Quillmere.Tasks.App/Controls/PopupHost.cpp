#include "Quillmere.Tasks.App/Controls/PopupHost.h"

#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App::Controls {

PopupHost::PopupHost(const QString& source, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_layout(new QVBoxLayout(this))
{
    setFrameShape(QFrame::StyledPanel);
    // A window takes no palette or font from its parent unless asked: the popup wears the theme of
    // the window it opens from, and follows it.
    setAttribute(Qt::WA_WindowPropagation);
    m_layout->setContentsMargins(4, 4, 4, 4);
    if (!source.isEmpty())
        Logging::FocusPopupJournal::Attach(this, source);
}

void PopupHost::SetContent(QWidget* content)
{
    if (content == m_content)
        return;
    if (m_content)
        delete m_content.data();
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

void PopupHost::Follow(QWidget* anchor)
{
    if (m_anchor == anchor)
        return;
    if (m_anchor)
        m_anchor->removeEventFilter(this);
    disconnect(m_anchorGone);
    m_anchor = anchor;
    if (!anchor)
        return;
    // A parent that hides sends each shown child its own hide event, so the anchor alone is enough.
    anchor->installEventFilter(this);
    m_anchorGone = connect(anchor, &QObject::destroyed, this, &PopupHost::CloseWithAnchor);
}

void PopupHost::CloseWithAnchor()
{
    if (isVisible())
        close();
}

bool PopupHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_anchor && event->type() == QEvent::Hide && m_open)
        // The hide arrives before the anchor counts as hidden: close after it has finished.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_anchor || !m_anchor->isVisible())
                    CloseWithAnchor();
            },
            Qt::QueuedConnection);
    return QFrame::eventFilter(watched, event);
}

void PopupHost::ShowAt(QWidget* anchor, Placement placement)
{
    Follow(anchor);
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    QRect anchorRect =
        anchor ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect(QCursor::pos(), QSize(1, 1));
    const QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);

    QPoint at(anchorRect.left(),
              placement == Placement::Below ? anchorRect.bottom() + 1 : anchorRect.top() - size.height());
    if (placement == Placement::Below && at.y() + size.height() > area.bottom() + 1 &&
        anchorRect.top() - size.height() >= area.top())
        at.setY(anchorRect.top() - size.height());
    else if (placement == Placement::Above && at.y() < area.top() &&
             anchorRect.bottom() + 1 + size.height() <= area.bottom() + 1)
        at.setY(anchorRect.bottom() + 1);
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - size.width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    resize(size);
    move(at);
    show();
    if (m_content)
        m_content->setFocus(Qt::PopupFocusReason);
}

void PopupHost::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (!m_open) {
        m_open = true;
        Q_EMIT opened();
    }
}

void PopupHost::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (m_open) {
        m_open = false;
        Q_EMIT closed();
    }
}

} // namespace Quillmere::Tasks::App::Controls
