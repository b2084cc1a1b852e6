#pragma once

#include <Qt>

class QWidget;

namespace Quillmere::Navigation {

// How the focus arrived at a widget, as the keyboard layer tells it apart.
enum class FocusState { Unfocused = 0, Pointer = 1, Keyboard = 2, Programmatic = 3 };

// Remembers, per widget, the reason of the last focus-in event it received. Install puts one
// application-wide event filter in place (once); the navigators of this program focus their targets
// with Qt::TabFocusReason, so arrow moves count as keyboard focus.
class FocusReason {
public:
    // Idempotent; needs a QApplication.
    static void Install();

    // Tab, Backtab and Shortcut are Keyboard, Mouse is Pointer, every other reason Programmatic.
    static FocusState From(Qt::FocusReason reason);

    // Unfocused when the widget does not have the focus; otherwise how the focus last arrived
    // (Programmatic when no focus-in was seen).
    static FocusState Of(const QWidget* widget);

    // The reason of the widget's last focus-in, or Qt::NoFocusReason.
    static Qt::FocusReason LastReason(const QWidget* widget);
};

} // namespace Quillmere::Navigation
