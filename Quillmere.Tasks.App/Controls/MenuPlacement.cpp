#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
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

// Moves its menu inside the anchor's window as the menu shows: the show event comes after Qt has placed
// the menu and before the menu's window is mapped, so the menu never shows at Qt's place first.
class InsideWindow final : public QObject {
public:
    InsideWindow(QMenu* menu, QWidget* anchor) : QObject(menu), m_anchor(anchor) { menu->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !m_anchor)
            return false;
        auto* menu = static_cast<QMenu*>(watched);
        const QRect window = WindowArea(m_anchor);
        if (window.isEmpty())
            return false;
        const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        QPoint at = MenuPlacement::At(menu->size(), anchor, window);
        if (menu->width() > window.width())
            at.setX(menu->x());
        if (menu->height() > window.height())
            at.setY(menu->y());
        if (at != menu->pos())
            menu->move(at);
        return false;
    }

private:
    QPointer<QWidget> m_anchor;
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
