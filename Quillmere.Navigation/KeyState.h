#pragma once

#include <Qt>

#include <functional>

namespace Quillmere::Navigation {

// Whether a key is held, by Windows virtual-key code. The modifier keys (Shift 16, Control 17, Alt 18,
// left and right Windows 91 and 92, the Meta key here) are those of the input event being handled: a
// chord is what the user pressed, not what is held by the time a busy program gets round to the key.
// Whoever handles a key or mouse event opens an InHand scope with it; outside any scope the state
// is the one Qt last delivered (QGuiApplication::keyboardModifiers), never a fresh query of the
// platform. Every other key comes from the presses and releases the application's key dispatcher has
// seen. Tests answer every question themselves through Override.
//
// UI thread only.
class KeyState {
public:
    static bool IsDown(int virtualKey);

    // The modifiers of the event in hand, for as long as the scope lives; scopes nest (a key handled
    // inside another's handling answers its own modifiers until it is done).
    class InHand {
    public:
        explicit InHand(Qt::KeyboardModifiers modifiers);
        ~InHand();
        InHand(const InHand&) = delete;
        InHand& operator=(const InHand&) = delete;

    private:
        InHand* m_outer;
        Qt::KeyboardModifiers m_modifiers;
        friend class KeyState;
    };
    // The modifiers the modifier keys answer now.
    static Qt::KeyboardModifiers Modifiers();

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
