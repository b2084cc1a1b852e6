#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

namespace Quillmere::Tasks::App::Controls {

// Where a menu opens so that it stays inside the window it is opened from, as the popups do: Qt keeps a
// menu on the screen only, so one opened low in a window reached past the window's bottom edge. UI
// thread.
class MenuPlacement {
public:
    // The top-left corner (global) for a menu of the size opened at the anchor (global; a point is an
    // empty rectangle there), inside the window's area (global): below the anchor when it fits there,
    // else above it, else against the window's bottom edge over the anchor; across, inside the window
    // too. A menu bigger than the window opens below the anchor and is left to the screen.
    static QPoint At(const QSize& menu, const QRect& anchor, const QRect& window);

    // Where a menu of the size opened at the anchor stands (global), its height included: as At places
    // it while it is no taller than the window; a taller one is cut to the room below the anchor or the
    // room above it, whichever is larger, or to the window's whole height when neither holds half of it.
    // Across as At places it.
    static QRect Area(const QSize& menu, const QRect& anchor, const QRect& window);

    // Pops the menu up below the anchor widget (at the global point when one is given), kept inside the
    // anchor's window and its screen.
    static void Popup(QMenu* menu, QWidget* anchor);
    static void Popup(QMenu* menu, QWidget* anchor, const QPoint& globalPoint);

    // For a button's own menu, which Qt places when the button opens it: each time the menu shows it is
    // moved where Area places it, inside the anchor's window. A menu taller than the window is cut to
    // within the height Area gives it (its foot kept at the anchor when it opens above it), at every
    // opening whatever place the one before closed in, and scrolls by whole entries: between a strip at
    // each edge, where a mark shows while there are more entries past that edge and a click picks
    // nothing, it shows only whole entries, at every place it scrolls to. Its entries follow the
    // highlighted one (the keys Up, Down, Home, End, Page Up and Page Down, the pointer), the wheel
    // scrolls them (an entry a notch, smaller deltas adding up, as a touchpad sends them), and a mark
    // scrolls towards the entries past it while the pointer rests on it; the highlight they scroll out
    // of the window goes to the nearest entry in it. (Qt's own scrolling menu
    // scrolls only against the screen's edges: it grows a shorter menu towards them instead.) A menu
    // wider than the window keeps Qt's place across.
    static void KeepInside(QMenu* menu, QWidget* anchor);

    // The area (global) a menu opened from the widget keeps inside: the widget's window, within its
    // screen's work area; empty without a window.
    static QRect WindowArea(const QWidget* anchor);
};

} // namespace Quillmere::Tasks::App::Controls
