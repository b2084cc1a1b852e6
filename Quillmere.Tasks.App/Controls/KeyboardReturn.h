#pragma once

#include <functional>

class QWidget;

namespace Quillmere::Tasks::App::Controls {

// Gives the keyboard back to the control that had it when a window of its own (a dialog, the keyboard
// help) opened over it, once that window closes. A window manager activates the window below a closed
// one, and Qt focuses that window's focus widget; without one (Xvfb runs none) no window was active
// afterwards and nothing had the keyboard until a click. So the program does it itself: the control's
// window is activated and the control focused. Not when the closing window no longer held the keyboard
// (the user had gone back to another window).
//
// The control may be gone by then: destroyed, hidden, disabled, or hidden while the window was open (a
// list that rebuilt its rows under a dialog recycles the row that opened it, which may show another
// row by the time the dialog closes). The keyboard then goes to the home the control's window named
// (SetHome: the main window's list) once that window is active again, unless the user has put the
// keyboard on a control of it in the meantime (a click into a text box); a window that named none is
// left as it is. UI thread.
class KeyboardReturn {
public:
    // Remembers the control that has the keyboard now (outside the window; a control inside it, or
    // none, leaves the one remembered before) and gives it the keyboard back when the window is closed
    // or hidden by the program. Called again while the window is open (shown anew), it remembers the
    // control that has the keyboard then. With no control remembered, the window the closing one
    // belongs to (its parent's) stands for the one it opened from.
    static void Attach(QWidget* window);

    // Names where the keyboard goes in the window when the control that opened a window over it has
    // gone by the time that one closes: home runs after the window is activated. It replaces a home
    // named before and goes with the window; an empty function names none. The part above the
    // controls that knows the window's content (the shell page and its list) names it.
    static void SetHome(QWidget* window, std::function<void()> home);
};

} // namespace Quillmere::Tasks::App::Controls
