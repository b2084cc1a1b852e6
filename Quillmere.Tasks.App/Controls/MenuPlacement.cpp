#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

namespace {

// The window's area on its screen (global), or an empty one without a window.
QRect WindowArea(const QWidget* anchor)
{
    const QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window)
        return {};
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QScreen* screen = window->screen();
    return screen ? area.intersected(screen->availableGeometry()) : area;
}

void Show(QMenu* menu, const QRect& anchor, const QRect& window)
{
    // The menu's own size, as it will show: its entries are all in by now.
    menu->ensurePolished();
    menu->popup(MenuPlacement::At(menu->sizeHint(), anchor, window));
}

class MenuScroller;

// A cut edge of a scrolling menu: an arrow on the menu's panel towards the entries past the edge. While
// the pointer rests on it the entries scroll that way; a click on it picks nothing.
class ScrollMark final : public QWidget {
public:
    ScrollMark(QMenu* menu, MenuScroller* scroller, bool down);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    void Step();

    QMenu* m_menu;
    MenuScroller* m_scroller;
    bool m_down;
    QTimer m_timer;
};

// The wheel's delta of one notch, which scrolls a cut menu by one entry.
constexpr int WheelNotch = 120;

// Scrolls a menu cut to a height by its contents margins: the top margin, less the scrolled distance,
// moves every entry up, so the menu keeps its own layout, painting, hit testing and keys, and its entries
// stay whole for assistive technology. UI thread.
class MenuScroller final : public QObject {
public:
    explicit MenuScroller(QMenu* menu) : QObject(menu), m_menu(menu)
    {
        menu->installEventFilter(this);
        connect(menu, &QMenu::hovered, this, [this](QAction* action) { Follow(action); });
        m_up = new ScrollMark(menu, this, false);
        m_down = new ScrollMark(menu, this, true);
    }

    // Cuts the shown menu to the height, its first entry at the top; false (and nothing cut) for a menu
    // whose entries stand in more than one column.
    bool Cut(int height)
    {
        Stop();
        const QList<QAction*> entries = Entries();
        if (entries.isEmpty())
            return false;
        const QRect first = m_menu->actionGeometry(entries.first());
        const QRect last = m_menu->actionGeometry(entries.last());
        if (first.left() != last.left())
            return false;
        m_margins = m_menu->contentsMargins();
        m_content = m_menu->sizeHint().height();
        m_topInset = first.top();
        m_bottomInset = m_content - last.bottom() - 1;
        m_offset = 0;
        m_wheel = 0;
        m_step = std::max(1, first.height());
        m_menu->setFixedHeight(height);
        m_cut = true;
        Place();
        return true;
    }

    bool IsCut() const { return m_cut; }

    // Scrolls by entries (down for a positive count), as far as there are entries that way.
    void ScrollBy(int entries) { ScrollTo(m_offset + entries * m_step); }
    bool CanScroll(bool down) const { return m_cut && (down ? m_offset < Limit() : m_offset > 0); }
    int MarkHeight() const
    {
        return std::max(1, m_menu->style()->pixelMetric(QStyle::PM_MenuScrollerHeight, nullptr, m_menu));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_menu || !m_cut)
            return false;
        switch (event->type()) {
        case QEvent::Hide:
            Stop();
            return false;
        case QEvent::Wheel:
            Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            event->accept();
            return true;
        case QEvent::KeyPress:
            return Key(static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    int Limit() const { return std::max(0, m_content - m_menu->height()); }

    // The wheel's deltas add up to whole entries, one per notch (120), as Qt's own views add them up to
    // lines: a touchpad sends a swipe as many small deltas, each a fraction of an entry. What is left
    // over waits for the next event; a turn the other way, or an end reached, starts afresh.
    void Wheel(int delta)
    {
        if (delta == 0)
            return;
        if (m_wheel != 0 && (delta > 0) != (m_wheel > 0))
            m_wheel = 0;
        m_wheel += delta;
        const int entries = m_wheel / WheelNotch;
        m_wheel -= entries * WheelNotch;
        if (entries != 0)
            ScrollBy(-entries);
        if (m_wheel != 0 && !CanScroll(m_wheel < 0))
            m_wheel = 0;
    }

    void Stop()
    {
        m_wheel = 0;
        if (!m_cut)
            return;
        m_cut = false;
        m_offset = 0;
        m_menu->setContentsMargins(m_margins);
        m_menu->setMinimumHeight(0);
        m_menu->setMaximumHeight(QWIDGETSIZE_MAX);
        m_up->hide();
        m_down->hide();
    }

    // The entries the keys can highlight, in order.
    QList<QAction*> Entries() const
    {
        QList<QAction*> entries;
        const bool disabledToo = m_menu->style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, m_menu);
        for (QAction* action : m_menu->actions())
            if (action->isVisible() && !action->isSeparator() && (disabledToo || action->isEnabled()))
                entries.append(action);
        return entries;
    }

    void ScrollTo(int offset)
    {
        offset = std::clamp(offset, 0, Limit());
        if (offset == m_offset)
            return;
        m_offset = offset;
        Place();
    }

    void Place()
    {
        m_menu->setContentsMargins(m_margins.left(), m_margins.top() - m_offset, m_margins.right(), m_margins.bottom());
        const int frame = m_menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, m_menu);
        const int width = m_menu->width() - 2 * frame;
        m_up->setGeometry(frame, frame, width, MarkHeight());
        m_down->setGeometry(frame, m_menu->height() - frame - MarkHeight(), width, MarkHeight());
        m_up->setVisible(CanScroll(false));
        m_down->setVisible(CanScroll(true));
        m_up->raise();
        m_down->raise();
        m_menu->update();
    }

    // Scrolls just far enough that the entry stands whole between the marks.
    void Follow(QAction* action)
    {
        if (!m_cut || !action)
            return;
        const QRect at = m_menu->actionGeometry(action).translated(0, m_offset); // as if not scrolled
        const int height = m_menu->height();
        if (at.top() < m_offset + m_topInset + (m_offset > 0 ? MarkHeight() : 0))
            ScrollTo(at.top() - m_topInset - MarkHeight());
        else if (at.bottom() + 1 > m_offset + height - m_bottomInset - (m_offset < Limit() ? MarkHeight() : 0))
            ScrollTo(at.bottom() + 1 - height + m_bottomInset + MarkHeight());
    }

    // Home, End, Page Up and Page Down, which a menu without a scroller of its own leaves alone.
    bool Key(QKeyEvent* event)
    {
        const QList<QAction*> entries = Entries();
        if (entries.isEmpty() || event->modifiers() != Qt::NoModifier)
            return false;
        const qsizetype at = entries.indexOf(m_menu->activeAction());
        const qsizetype page = std::max(1, (m_menu->height() - m_topInset - m_bottomInset) / m_step - 1);
        qsizetype next = -1;
        switch (event->key()) {
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = entries.size() - 1;
            break;
        case Qt::Key_PageUp:
            next = at < 0 ? 0 : std::max<qsizetype>(0, at - page);
            break;
        case Qt::Key_PageDown:
            next = at < 0 ? 0 : std::min(entries.size() - 1, at + page);
            break;
        default:
            return false;
        }
        m_menu->setActiveAction(entries.at(next));
        event->accept();
        return true;
    }

    QMenu* m_menu;
    ScrollMark* m_up = nullptr;
    ScrollMark* m_down = nullptr;
    QMargins m_margins;
    bool m_cut = false;
    // The menu's height uncut, the room above its first entry and below its last, the distance scrolled
    // and one entry's height (what the wheel and a mark scroll by).
    int m_content = 0;
    int m_topInset = 0;
    int m_bottomInset = 0;
    int m_offset = 0;
    int m_step = 1;
    // The wheel's delta not yet scrolled, less than a notch.
    int m_wheel = 0;
};

ScrollMark::ScrollMark(QMenu* menu, MenuScroller* scroller, bool down)
    : QWidget(menu), m_menu(menu), m_scroller(scroller), m_down(down)
{
    hide();
    setMouseTracking(true);
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, [this] { Step(); });
}

void ScrollMark::paintEvent(QPaintEvent*)
{
    // The menu's own panel under it (its ground and outline, as the menu paints them around the entries),
    // then an arrow at its middle.
    QPainter painter(this);
    QStyleOptionMenuItem panel;
    panel.initFrom(m_menu);
    panel.state = QStyle::State_None;
    panel.checkType = QStyleOptionMenuItem::NotCheckable;
    panel.maxIconWidth = 0;
    panel.reservedShortcutWidth = 0;
    panel.rect = m_menu->rect().translated(-pos());
    QStyle* style = m_menu->style();
    style->drawPrimitive(QStyle::PE_PanelMenu, &panel, &painter, m_menu);
    QStyleOption arrow;
    arrow.initFrom(m_menu);
    arrow.state = QStyle::State_Enabled;
    const int side = height();
    arrow.rect = QRect((width() - side) / 2, 0, side, side);
    style->drawPrimitive(m_down ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp, &arrow, &painter,
                         m_menu);
}

void ScrollMark::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_timer.isActive()) {
        Step();
        m_timer.start();
    }
}

void ScrollMark::Step()
{
    // The pointer has left the mark, or there is nothing more that way.
    if (!isVisible() || !rect().contains(mapFromGlobal(QCursor::pos())) || !m_scroller->CanScroll(m_down)) {
        m_timer.stop();
        return;
    }
    m_scroller->ScrollBy(m_down ? 1 : -1);
}

// Moves its menu inside the anchor's window as the menu shows: the show event comes after Qt has placed
// the menu and before the menu's window is mapped, so the menu never shows at Qt's place first. A menu
// taller than the window is cut to fit and scrolls.
class InsideWindow final : public QObject {
public:
    InsideWindow(QMenu* menu, QWidget* anchor) : QObject(menu), m_anchor(anchor), m_scroller(new MenuScroller(menu))
    {
        menu->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !m_anchor)
            return false;
        auto* menu = static_cast<QMenu*>(watched);
        const QRect window = WindowArea(m_anchor);
        if (window.isEmpty())
            return false;
        const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        QRect area = MenuPlacement::Area(menu->size(), anchor, window);
        if (menu->width() > window.width())
            area.moveLeft(menu->x());
        if (area.height() < menu->height() && !m_scroller->Cut(area.height()))
            area = QRect(menu->pos(), menu->size()); // in columns: Qt's place on the screen
        if (area.topLeft() != menu->pos())
            menu->move(area.topLeft());
        return false;
    }

private:
    QPointer<QWidget> m_anchor;
    MenuScroller* m_scroller;
};

} // namespace

QPoint MenuPlacement::At(const QSize& menu, const QRect& anchor, const QRect& window)
{
    // An empty anchor is a point: the menu starts at it.
    const int below = anchor.height() > 0 ? anchor.bottom() + 1 : anchor.top();
    QPoint at(anchor.left(), below);
    if (window.isEmpty())
        return at;
    const auto fits = [&](int top) { return top >= window.top() && top + menu.height() <= window.bottom() + 1; };
    const int above = anchor.top() - menu.height();
    if (!fits(below)) {
        if (fits(above))
            at.setY(above);
        else if (menu.height() <= window.height())
            at.setY(window.bottom() + 1 - menu.height());
    }
    if (menu.width() <= window.width())
        at.setX(std::clamp(at.x(), window.left(), window.right() + 1 - menu.width()));
    return at;
}

QRect MenuPlacement::Area(const QSize& menu, const QRect& anchor, const QRect& window)
{
    if (window.isEmpty() || menu.height() <= window.height())
        return {At(menu, anchor, window), menu};
    const int below = anchor.height() > 0 ? anchor.bottom() + 1 : anchor.top();
    const int roomBelow = std::max(0, window.bottom() + 1 - below);
    const int roomAbove = std::max(0, anchor.top() - window.top());
    QRect area(QPoint(), QSize(menu.width(), window.height()));
    area.moveTop(window.top());
    if (std::max(roomBelow, roomAbove) * 2 >= window.height()) {
        if (roomBelow >= roomAbove)
            area = QRect(0, below, menu.width(), roomBelow);
        else
            area = QRect(0, window.top(), menu.width(), roomAbove);
    }
    area.moveLeft(At(area.size(), anchor, window).x());
    return area;
}

void MenuPlacement::Popup(QMenu* menu, QWidget* anchor)
{
    if (!anchor) {
        menu->popup(QCursor::pos());
        return;
    }
    Show(menu, QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()), WindowArea(anchor));
}

void MenuPlacement::Popup(QMenu* menu, QWidget* anchor, const QPoint& globalPoint)
{
    Show(menu, QRect(globalPoint, QSize(0, 0)), WindowArea(anchor));
}

void MenuPlacement::KeepInside(QMenu* menu, QWidget* anchor)
{
    new InsideWindow(menu, anchor);
}

} // namespace Quillmere::Tasks::App::Controls
