#include "Quillmere.Tasks.App/Controls/PopupHost.h"

#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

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
    // The chain is walked again at every showing: the anchor may sit elsewhere than at the last one.
    Unwatch();
    if (m_anchor != anchor) {
        disconnect(m_anchorGone);
        m_anchor = anchor;
        if (anchor)
            m_anchorGone = connect(anchor, &QObject::destroyed, this, &PopupHost::CloseWithAnchor);
    }
    if (!anchor)
        return;
    // A parent that hides sends each shown child its own hide event, so the anchor alone tells that;
    // a parent that moves moves its children without telling them, so the chain is watched for moves.
    // Only while the popup shows: hiding lets go of the chain, so a closed popup costs the window's
    // events nothing.
    for (QWidget* widget = anchor; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
}

void PopupHost::Unwatch()
{
    for (const QPointer<QWidget>& widget : std::as_const(m_watched))
        if (widget)
            widget->removeEventFilter(this);
    m_watched.clear();
}

void PopupHost::CloseWithAnchor()
{
    if (isVisible())
        close();
}

bool PopupHost::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_anchor && type == QEvent::Hide && m_open)
        // The hide arrives before the anchor counts as hidden: close after it has finished.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_anchor || !m_anchor->isVisible())
                    CloseWithAnchor();
            },
            Qt::QueuedConnection);
    else if ((type == QEvent::Move || type == QEvent::Resize) && m_open)
        SchedulePlace();
    return QFrame::eventFilter(watched, event);
}

void PopupHost::SchedulePlace()
{
    if (m_placeQueued)
        return;
    m_placeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placeQueued = false;
            if (m_open && m_anchor && m_anchor->isVisible())
                Place(size());
        },
        Qt::QueuedConnection);
}

void PopupHost::ShowAt(QWidget* anchor, Placement placement)
{
    Follow(anchor);
    m_placement = placement;
    m_point.reset();
    Fit();
    Place(sizeHint().expandedTo(minimumSizeHint()));
    show();
    FocusContent();
}

void PopupHost::ShowUnder(QWidget* anchor, const QPoint& point)
{
    if (!anchor) {
        ShowAt(anchor);
        return;
    }
    Follow(anchor);
    m_point = point;
    Fit();
    Place(sizeHint().expandedTo(minimumSizeHint()));
    show();
    FocusContent();
}

void PopupHost::FocusContent()
{
    // An owner that put the keyboard on the content's input as the popup opened keeps it there: the
    // content itself (a widget that takes no typing) would otherwise take it back.
    const QWidget* inside = focusWidget();
    if (m_content && (!inside || inside == this || !isAncestorOf(inside)))
        m_content->setFocus(Qt::PopupFocusReason);
}

void PopupHost::Fit()
{
    // A layout answers for what its widget holds now only once it has run: a popup shown again with
    // more in it (more rows found) would otherwise take its last size.
    if (m_content && m_content->layout())
        m_content->layout()->activate();
    m_layout->activate();
    // The content's own size, as at the showing: a window's adjustSize would keep a popup whose list
    // can grow at least 100 pixels tall, an empty area under a few rows.
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    if (m_open)
        Place(size);
    else
        resize(size);
}

void PopupHost::FitAround(QWidget* changed)
{
    auto* popup = changed ? qobject_cast<PopupHost*>(changed->window()) : nullptr;
    if (!popup || !popup->IsOpen())
        return;
    // The layouts between the widget and the popup learn of its new size now, not when their posted
    // layout requests come round: the popup measures its content at once. Each widget on the way drops
    // the size its parent's layout keeps of it, or one that shrank would be measured at its old size by
    // the layouts above it.
    for (QWidget* w = changed; w != popup && w->parentWidget(); w = w->parentWidget()) {
        if (w != changed)
            w->updateGeometry();
        if (QLayout* layout = w->parentWidget()->layout())
            layout->invalidate();
    }
    popup->Fit();
}

void PopupHost::Place(const QSize& wantedSize)
{
    QSize size = wantedSize;
    QWidget* anchor = m_anchor;
    const QRect anchorRect =
        anchor ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect(QCursor::pos(), QSize(1, 1));
    const QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    const QWidget* window = anchor ? anchor->window() : nullptr;
    const QRect windowArea =
        window ? QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).intersected(area) : QRect();
    const QSize least = minimumSizeHint();

    QPoint at;
    if (anchor && m_point) {
        at = anchor->mapToGlobal(*m_point) - QPoint(size.width() / 2, 0);
    } else {
        const int below = anchorRect.bottom() + 1;
        const int above = anchorRect.top() - size.height();
        // The side asked for, else the other side when only that one fits: first inside the anchor's window
        // (a picker for the window's last row opens over the row, not past the window's edge), then on the
        // screen.
        const auto fits = [&size](int top, const QRect& bounds) {
            return top >= bounds.top() && top + size.height() <= bounds.bottom() + 1;
        };
        const int wanted = m_placement == Placement::Below ? below : above;
        const int other = m_placement == Placement::Below ? above : below;
        int top = wanted;
        if (!windowArea.isEmpty() && !fits(wanted, windowArea) && fits(other, windowArea)) {
            top = other;
        } else if (!windowArea.isEmpty() && !fits(wanted, windowArea)) {
            // Whole on neither side of the window: the side with more room (the one asked for when
            // even), with the popup giving up height to it (its list scrolls) as far as its content can.
            const int roomBelow = windowArea.bottom() - anchorRect.bottom();
            const int roomAbove = anchorRect.top() - windowArea.top();
            const int wantedRoom = m_placement == Placement::Below ? roomBelow : roomAbove;
            const int otherRoom = m_placement == Placement::Below ? roomAbove : roomBelow;
            const bool takeOther = otherRoom > wantedRoom;
            const int room = takeOther ? otherRoom : wantedRoom;
            const bool downwards = (m_placement == Placement::Below) != takeOther;
            if (room >= least.height()) {
                size.setHeight(room);
                top = downwards ? below : anchorRect.top() - room;
            } else if (least.height() <= windowArea.height()) {
                // Content that cannot shrink so far still fits the window: it stays inside, against the
                // window's edge on the roomier side, over part of its anchor (a calendar beside a card
                // taller than the window's halves).
                size.setHeight(std::min(size.height(), windowArea.height()));
                top = downwards ? windowArea.bottom() + 1 - size.height() : windowArea.top();
            } else if (!fits(wanted, area) && fits(other, area)) {
                // A popup bigger than its window (a small one's picker) keeps clear of its anchor, on
                // the screen.
                top = other;
            }
        } else if (windowArea.isEmpty() && !fits(wanted, area) && fits(other, area)) {
            top = other;
        }
        at = QPoint(anchorRect.left(), top);
    }
    // Across, too, the popup keeps inside its window when it is no wider: one opened from a button at
    // the window's right edge ends at that edge instead of past it.
    if (!windowArea.isEmpty() && size.width() <= windowArea.width())
        at.setX(qBound(windowArea.left(), at.x(), windowArea.right() + 1 - size.width()));
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - size.width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    if (this->size() != size)
        resize(size);
    if (pos() != at)
        move(at);
}

void PopupHost::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (!m_open) {
        m_open = true;
        Q_EMIT opened();
    }
}

void PopupHost::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Content that grows while open (more rows found) keeps the popup at its anchor's edge: one shown
    // above the anchor grows upwards instead of over it.
    if (m_open)
        SchedulePlace();
}

void PopupHost::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Unwatch();
    if (m_open) {
        m_open = false;
        Q_EMIT closed();
    }
}

} // namespace Quillmere::Tasks::App::Controls
