#pragma once

class QWidget;

namespace Quillmere::Tasks::App::Controls {

// Gives the keyboard back to the control that had it when a window of its own (a dialog, the keyboard
// help) opened over it, once that window closes. A window manager activates the window below a closed
// one, and Qt focuses that window's focus widget; without one (Xvfb runs none) no window was active
// afterwards and nothing had the keyboard until a click. So the program does it itself: the control's
// window is activated and the control focused. Not when the closing window no longer held the keyboard
// (the user had gone back to another window), nor when the control has gone or is hidden. UI thread.
class KeyboardReturn {
public:
    // Remembers the control that has the keyboard now (outside the window; a control inside it, or
    // none, leaves the one remembered before) and gives it the keyboard back when the window is closed
    // or hidden by the program. Called again while the window is open (shown anew), it remembers the
    // control that has the keyboard then.
    static void Attach(QWidget* window);
};

} // namespace Quillmere::Tasks::App::Controls
