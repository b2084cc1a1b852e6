#pragma once

#include <QPalette>
#include <QRectF>
#include <Qt>

class QPainter;
class QWidget;

namespace Quillmere::Tasks::App {

// Keyboard focus made visible: a ring of Width pixels in the theme's accent colour ("AccentFillColor
// DefaultBrush"), rounded like the control, around the focused control when its focus came from the
// keyboard, never after a pointer press. Our navigators move focus with Qt::TabFocusReason or
// Qt::OtherFocusReason; the latter counts as keyboard focus when the last input was a key, so a
// programmatic move after a click shows nothing.
//
// Every widget that takes focus carries the dynamic property "keyboardFocus" (whether its focus shows).
// Widgets that paint themselves (SidebarItem) draw the ring with Paint; buttons (QAbstractButton) and
// widgets whose "focusRing" property is true get it from one frame that follows the focus. UI thread.
class FocusRing {
public:
    static constexpr int Width = 2;

    // The application-wide watcher (idempotent; needs a QApplication): remembers whether the last input
    // was a key or a pointer press, marks each widget focus arrives at and moves the frame.
    static void Install();

    // Whether focus that arrives for the reason shows. Tab, Backtab and Shortcut do and a mouse press
    // does not; a popup closing or the window coming back keeps what the widget showed before; any
    // other reason shows when the last input was a key.
    static bool Shows(Qt::FocusReason reason, bool before);
    // Marks the widget for a focus-in of the reason (the property "keyboardFocus"), repaints it and
    // moves the frame.
    static void NoteFocusIn(QWidget* widget, Qt::FocusReason reason);
    // A pointer press on the widget: its focus no longer shows, and the last input is the pointer.
    static void NotePointer(QWidget* widget);
    // A key press: the last input is the keyboard.
    static void NoteKey();
    static bool LastInputWasKeyboard();

    // The widget has focus (or keeps it while its window is inactive) and that focus shows.
    static bool IsShownOn(const QWidget* widget);
    // Whether the frame follows the widget when it has keyboard focus: a button, or "focusRing" set.
    static bool IsFramed(const QWidget* widget);
    // The widget the frame surrounds now, none when it is hidden.
    static QWidget* FramedWidget();

    // Strokes the ring just inside the rectangle.
    static void Paint(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette);
};

} // namespace Quillmere::Tasks::App
