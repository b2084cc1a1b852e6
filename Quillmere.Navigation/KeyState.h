#pragma once

#include <functional>

namespace Quillmere::Navigation {

// Whether a key is held at this moment, by Windows virtual-key code. The modifier keys (Shift 16,
// Control 17, Alt 18, left and right Windows 91 and 92, the Meta key here) come from the keyboard
// state the platform reports now; every other key from the presses and releases the application's
// key dispatcher has seen. Tests answer every question themselves through Override.
//
// UI thread only.
class KeyState {
public:
    static bool IsDown(int virtualKey);

    // The dispatcher's record of key presses and releases (modifier keys are not recorded: the
    // platform answers them).
    static void NoteDown(int virtualKey);
    static void NoteUp(int virtualKey);
    // Forgets every recorded key, as when the application loses the keyboard and misses releases.
    static void ClearNoted();

    // Answers IsDown from the function until ResetForTesting.
    static void Override(std::function<bool(int virtualKey)> isDown);
    static void ResetForTesting();
};

} // namespace Quillmere::Navigation
