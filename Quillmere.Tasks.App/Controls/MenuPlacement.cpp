#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

namespace {

void Show(QMenu* menu, const QRect& anchor, const QRect& window)
{
    // The menu's own size, as it will show: its entries are all in by now.
    menu->ensurePolished();
    menu->popup(MenuPlacement::At(menu->sizeHint(), anchor, window));
}

class MenuScroller;

// A cut edge of a scrolling menu: an arrow on the menu's panel towards the entries past the edge. It
// covers the edge's strip and, past it, any part of an entry that does not stand whole in the menu's
// window, so only whole entries show between the marks. While the pointer rests on it the entries
// scroll that way; a click on it picks nothing.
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
// stay whole for assistive technology.
//
// The cut menu shows its entries in a window between two strips of the scroll marks' height, one at
// each edge inside the panel's frame; a strip shows its mark while there are entries past it and is
// bare panel otherwise. The menu scrolls by whole entries: the first entry shown stands at the top of
// the window, and the menu is cut to the strips and a whole number of entries, so every entry in the
// window stands whole. Where the entries differ in height (a separator among them) the entry the window
// would cut at its foot goes under the bottom mark, which grows to cover it. UI thread.
class MenuScroller final : public QObject {
public:
    explicit MenuScroller(QMenu* menu) : QObject(menu), m_menu(menu)
    {
        menu->installEventFilter(this);
        connect(menu, &QMenu::hovered, this, [this](QAction* action) { Follow(action); });
        m_up = new ScrollMark(menu, this, false);
        m_down = new ScrollMark(menu, this, true);
    }

    // Cuts the shown menu to at most the height, its first entry at the top of the window: the strips
    // and as many whole entries as fit (one at least). Answers the height cut to, or 0 (and nothing cut)
    // for a menu whose entries stand in more than one column.
    int Cut(int height)
    {
        Stop();
        const QList<QAction*> entries = Entries();
        if (entries.isEmpty())
            return 0;
        const QRect first = m_menu->actionGeometry(entries.first());
        const QRect last = m_menu->actionGeometry(entries.last());
        if (first.left() != last.left())
            return 0;
        m_margins = m_menu->contentsMargins();
        m_first = 0;
        m_offset = 0;
        m_wheel = 0;
        m_step = std::max(1, first.height());
        const int edges = 2 * (Frame() + MarkHeight());
        const int rows = std::max(1, (height - edges) / m_step);
        const int cut = edges + rows * m_step;
        m_menu->setFixedHeight(cut);
        m_cut = true;
        Place();
        return cut;
    }

    bool IsCut() const { return m_cut; }

    // Scrolls by entries (down for a positive count), as far as there are entries that way. The
    // highlighted entry, scrolled out of the window, gives its place to the nearest entry in it: the
    // keys go on from an entry in sight, and Return picks none out of it.
    void ScrollBy(int entries)
    {
        ScrollTo(m_first + entries);
        KeepActiveInSight();
    }
    bool CanScroll(bool down) const
    {
        if (!m_cut)
            return false;
        return down ? m_first < LastFirst(Rows()) : m_first > 0;
    }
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
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The strips at the edges are the marks' places, a mark shown there or not: a click on one
            // picks nothing and leaves the menu open, as a click on a mark does. (One outside the menu
            // closes it, as ever.)
            if (InStrip(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                event->accept();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    // One entry or separator as it stands in the menu not scrolled.
    struct Row {
        QAction* Action;
        QRect Rect;
    };

    int Frame() const { return m_menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, m_menu); }
    // The window's top and the row just past its foot, in the menu.
    int WindowTop() const { return Frame() + MarkHeight(); }
    int WindowEnd() const { return m_menu->height() - Frame() - MarkHeight(); }
    // Whether the entry's place (in the menu) stands whole in the window between the strips.
    bool InWindow(const QRect& rect) const { return rect.top() >= WindowTop() && rect.bottom() < m_foot; }
    // Whether the point (in the menu) is inside it, off the window of whole entries between the strips.
    bool InStrip(const QPoint& point) const
    {
        return m_menu->rect().contains(point) && (point.y() < WindowTop() || point.y() >= m_foot);
    }

    // The shown actions, separators too, in order from the top, where they stand not scrolled.
    QList<Row> Rows() const
    {
        QList<Row> rows;
        for (QAction* action : m_menu->actions()) {
            if (!action->isVisible())
                continue;
            const QRect rect = m_menu->actionGeometry(action);
            if (!rect.isEmpty())
                rows.append({action, rect.translated(0, m_offset)});
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.Rect.top() < b.Rect.top(); });
        return rows;
    }

    // The distance scrolled with the row at the top of the window.
    int OffsetFor(const QList<Row>& rows, qsizetype first) const
    {
        return rows.isEmpty() ? 0 : rows.at(first).Rect.top() - WindowTop();
    }

    // Whether the row stands whole in the window with the first row at its top.
    bool Fits(const QList<Row>& rows, qsizetype first, qsizetype row) const
    {
        return rows.at(row).Rect.bottom() + 1 - OffsetFor(rows, first) <= WindowEnd();
    }

    // The first row of the last place: the least one with the last row whole in the window.
    qsizetype LastFirst(const QList<Row>& rows) const
    {
        if (rows.isEmpty())
            return 0;
        qsizetype first = 0;
        while (first < rows.size() - 1 && !Fits(rows, first, rows.size() - 1))
            ++first;
        return first;
    }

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
        m_first = 0;
        m_offset = 0;
        m_menu->setContentsMargins(m_margins);
        m_menu->setMinimumHeight(0);
        m_menu->setMaximumHeight(QWIDGETSIZE_MAX);
        m_up->hide();
        m_down->hide();
        // The menu lays its entries out anew on a resize, which a change of margins sends only while it
        // shows, and keeps them laid out between openings; the next opening is sized by them. Stopped as
        // the menu hid, they would stand as scrolled: that opening came out shorter than its entries,
        // short enough to be left uncut, and scrolled nothing. Laid out again here, unscrolled.
        if (!m_menu->isVisible()) {
            QResizeEvent relayout(m_menu->size(), m_menu->size());
            QCoreApplication::sendEvent(m_menu, &relayout);
        }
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

    // Highlights the entry in the window nearest the highlighted one when that one is out of it: the
    // first entry in the window for one above it, the last for one below it.
    void KeepActiveInSight()
    {
        QAction* active = m_menu->activeAction();
        if (!m_cut || !active)
            return;
        const QRect at = m_menu->actionGeometry(active);
        if (InWindow(at))
            return;
        QAction* nearest = nullptr;
        for (QAction* entry : Entries()) {
            if (!InWindow(m_menu->actionGeometry(entry)))
                continue;
            nearest = entry;
            if (at.top() < WindowTop())
                break;
        }
        if (nearest)
            m_menu->setActiveAction(nearest);
    }

    // Puts the row at the top of the window, as far as there are rows to fill it.
    void ScrollTo(qsizetype first)
    {
        first = std::clamp<qsizetype>(first, 0, LastFirst(Rows()));
        if (first == m_first)
            return;
        m_first = first;
        Place();
    }

    void Place()
    {
        const QList<Row> rows = Rows();
        m_first = std::clamp<qsizetype>(m_first, 0, LastFirst(rows));
        m_offset = OffsetFor(rows, m_first);
        m_menu->setContentsMargins(m_margins.left(), m_margins.top() - m_offset, m_margins.right(), m_margins.bottom());
        const int frame = Frame();
        const int width = m_menu->width() - 2 * frame;
        // Below the last row whole in the window the bottom mark covers the rest, a row cut in two too.
        qsizetype whole = m_first;
        while (whole + 1 < rows.size() && Fits(rows, m_first, whole + 1))
            ++whole;
        int foot = WindowEnd();
        if (!rows.isEmpty() && Fits(rows, m_first, whole))
            foot = std::min(foot, rows.at(whole).Rect.bottom() + 1 - m_offset);
        m_foot = foot;
        m_up->setGeometry(frame, frame, width, MarkHeight());
        m_down->setGeometry(frame, foot, width, m_menu->height() - frame - foot);
        m_up->setVisible(m_first > 0);
        m_down->setVisible(whole + 1 < rows.size());
        m_up->raise();
        m_down->raise();
        m_menu->update();
    }

    // Scrolls by whole rows just far enough that the entry stands whole in the window.
    void Follow(QAction* action)
    {
        if (!m_cut || !action)
            return;
        const QList<Row> rows = Rows();
        qsizetype at = -1;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows.at(i).Action == action)
                at = i;
        if (at < 0)
            return;
        if (at < m_first) {
            ScrollTo(at);
            return;
        }
        qsizetype first = m_first;
        while (first < at && !Fits(rows, first, at))
            ++first;
        ScrollTo(first);
    }

    // Home, End, Page Up and Page Down, which a menu without a scroller of its own leaves alone.
    bool Key(QKeyEvent* event)
    {
        const QList<QAction*> entries = Entries();
        if (entries.isEmpty() || event->modifiers() != Qt::NoModifier)
            return false;
        const qsizetype at = entries.indexOf(m_menu->activeAction());
        const qsizetype page = std::max(1, (WindowEnd() - WindowTop()) / m_step - 1);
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
    // The row at the top of the window, the distance scrolled (the rows move up by it) and one entry's
    // height (what the window holds a whole number of).
    qsizetype m_first = 0;
    int m_offset = 0;
    int m_step = 1;
    // Where the bottom strip (with the part of a row the window cuts) starts, in the menu.
    int m_foot = 0;
    // The wheel's delta not yet scrolled, less than a notch.
    int m_wheel = 0;
};

ScrollMark::ScrollMark(QMenu* menu, MenuScroller* scroller, bool down)
    : QWidget(menu), m_menu(menu), m_scroller(scroller), m_down(down)
{
    setObjectName(down ? QStringLiteral("MenuScrollDown") : QStringLiteral("MenuScrollUp"));
    hide();
    setMouseTracking(true);
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, [this] { Step(); });
}

void ScrollMark::paintEvent(QPaintEvent*)
{
    // The menu's own panel under it (its ground and outline, as the menu paints them around the entries),
    // then an arrow in the middle of the strip at the menu's edge.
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
    const int side = std::min(height(), m_scroller->MarkHeight());
    arrow.rect = QRect((width() - side) / 2, m_down ? height() - side : 0, side, side);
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
        const QRect window = MenuPlacement::WindowArea(m_anchor);
        if (window.isEmpty())
            return false;
        const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        QRect area = MenuPlacement::Area(menu->size(), anchor, window);
        if (menu->width() > window.width())
            area.moveLeft(menu->x());
        if (area.height() < menu->height()) {
            // Cut to whole entries, a little shorter than the room: one above its button keeps its foot
            // at the button.
            const int cut = m_scroller->Cut(area.height());
            if (cut == 0)
                area = QRect(menu->pos(), menu->size()); // in columns: Qt's place on the screen
            else if (area.bottom() < anchor.top())
                area.setTop(area.bottom() + 1 - cut);
            else
                area.setHeight(cut);
        }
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

QRect MenuPlacement::WindowArea(const QWidget* anchor)
{
    const QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window)
        return {};
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QScreen* screen = window->screen();
    return screen ? area.intersected(screen->availableGeometry()) : area;
}

} // namespace Quillmere::Tasks::App::Controls
