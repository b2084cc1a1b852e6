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

    // Pops the menu up below the anchor widget (at the global point when one is given), kept inside the
    // anchor's window and its screen.
    static void Popup(QMenu* menu, QWidget* anchor);
    static void Popup(QMenu* menu, QWidget* anchor, const QPoint& globalPoint);

    // For a button's own menu, which Qt places when the button opens it: each time the menu shows it is
    // moved as Popup places it, inside the anchor's window (a menu bigger than the window across or down
    // keeps Qt's place on the screen that way).
    static void KeepInside(QMenu* menu, QWidget* anchor);
};

} // namespace Quillmere::Tasks::App::Controls
