#pragma once

#include "Quillmere.Tasks.App/Platform/ShortcutModifiers.h"

#include <QString>
#include <Qt>

#include <cstdint>

class QKeyEvent;

namespace Quillmere::Tasks::App::Platform {

// One key press as the keyboard tables see it.
struct VirtualKeyPress {
    // The Windows virtual-key code; 0 for a key with none.
    std::int32_t Key = 0;
    // The modifiers the event reports (the tables read the key state instead; this is for tracing).
    Keyboard::ShortcutModifiers Modifiers = Keyboard::ShortcutModifiers::None;
    // The text the key types.
    QString Text;

    bool operator==(const VirtualKeyPress&) const = default;
};

// Maps Qt key events to Windows virtual-key codes. A key that types a Latin letter a-z in the active
// layout takes that letter's code (65-90), so Ctrl+Z on an AZERTY keyboard is the key labelled Z; keypad
// keys take their keypad codes; every other key, letters of non-Latin layouts included, takes the code
// of its position on a US keyboard from the native scan code (an X11 key code). Without a scan code
// (synthetic events) the Qt key decides.
class VirtualKeys {
public:
    static VirtualKeyPress FromEvent(const QKeyEvent& event);
    static std::int32_t Code(int qtKey, std::uint32_t nativeScanCode, Qt::KeyboardModifiers modifiers);
    // The code of the key at a US-layout position, by X11 key code (evdev code + 8); 0 for none.
    static std::int32_t UsPosition(std::uint32_t nativeScanCode);
    // The code of a Qt key without a scan code; 0 for none.
    static std::int32_t FromQtKey(int qtKey);
    static Keyboard::ShortcutModifiers ModifiersOf(Qt::KeyboardModifiers modifiers);
};

} // namespace Quillmere::Tasks::App::Platform
