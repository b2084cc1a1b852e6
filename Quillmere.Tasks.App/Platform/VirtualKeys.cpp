/*
 * Turns a Qt key event into a Windows virtual-key code, modifiers and text. Code tries its sources
 * in a fixed order: a Latin letter from the Qt key, the keypad table, the US position of the scan
 * code, and last the Qt key by itself. In each table 0 means no answer and passes the key on to
 * the next source, so a new entry can hide the sources after it.
 */
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"

#include "Quillmere.Navigation/VirtualKeyCodes.h"

#include <QKeyEvent>

#include <array>

namespace Quillmere::Tasks::App::Platform {

namespace {

using namespace Quillmere::Navigation::Vk;

// The US-layout key at each X11 key code 0..135 (evdev code + 8); 0 where no code applies. The keypad is
// decided by the Qt key, which knows the Num Lock state.
constexpr std::array<std::int32_t, 136> UsByKeyCode = [] {
    // Zero-filled first, so each position not set below reads as having no code.
    std::array<std::int32_t, 136> t{};
    t[9] = Escape;
    const char digits[] = "1234567890";
    // Digit and letter codes equal their ASCII characters: t[10] becomes '1' (49) and t[19]
    // becomes '0' (48).
    for (int i = 0; i < 10; ++i)
        t[10 + i] = digits[i];
    t[20] = OemMinus;
    t[21] = OemPlus;
    t[22] = Back;
    t[23] = Tab;
    const char row1[] = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i)
        t[24 + i] = row1[i];
    t[34] = Oem4;
    t[35] = Oem6;
    t[36] = Return;
    t[37] = Control;
    const char row2[] = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i)
        t[38 + i] = row2[i];
    t[47] = Oem1;
    t[48] = Oem7;
    t[49] = Oem3;
    t[50] = Shift;
    t[51] = Oem5;
    const char row3[] = "ZXCVBNM";
    for (int i = 0; i < 7; ++i)
        t[52 + i] = row3[i];
    t[59] = OemComma;
    t[60] = OemPeriod;
    t[61] = Oem2;
    t[62] = Shift;
    t[63] = Multiply;
    t[64] = Menu;
    t[65] = Space;
    t[66] = Capital;
    // F1 to F10 lie side by side, from t[67] to t[76]; F11 and F12 sit apart at 95 and 96.
    for (int i = 0; i < 10; ++i)
        t[67 + i] = F1 + i;
    t[77] = NumLock;
    t[78] = Scroll;
    t[82] = Subtract;
    t[86] = Add;
    t[94] = Oem102;
    t[95] = F1 + 10;
    t[96] = F1 + 11;
    t[104] = Return;
    t[105] = Control;
    t[106] = Divide;
    t[107] = Snapshot;
    t[108] = Menu;
    t[110] = Home;
    t[111] = Up;
    t[112] = Prior;
    t[113] = Left;
    t[114] = Right;
    t[115] = End;
    t[116] = Down;
    t[117] = Next;
    t[118] = Insert;
    t[119] = Delete;
    t[127] = Pause;
    t[133] = LWin;
    t[134] = RWin;
    t[135] = Apps;
    return t;
}();

// A keypad key with the keypad modifier: digits and operators take their keypad codes, the navigation
// keys (Num Lock off) their own.
std::int32_t KeypadCode(int qtKey)
{
    // Qt's digit keys are consecutive, so Key_7 gives Numpad0 + 7.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return Numpad0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return Multiply;
    case Qt::Key_Plus:
        return Add;
    case Qt::Key_Minus:
        return Subtract;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return Decimal;
    case Qt::Key_Slash:
        return Divide;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return Return;
    case Qt::Key_Clear:
        return Clear;
    default:
        // Navigation keys end here. Keypad Home with Num Lock off has key code 79, which the
        // position table leaves at 0, so Code goes on to FromQtKey.
        return 0;
    }
}

} // namespace

std::int32_t VirtualKeys::UsPosition(std::uint32_t nativeScanCode)
{
    if (nativeScanCode < UsByKeyCode.size())
        return UsByKeyCode[nativeScanCode];
    // F13 to F24
    if (nativeScanCode >= 191 && nativeScanCode <= 202)
        return F1 + 12 + static_cast<std::int32_t>(nativeScanCode - 191);
    return 0;
}

std::int32_t VirtualKeys::FromQtKey(int qtKey)
{
    return Navigation::VirtualKeyOfQtKey(qtKey);
}

std::int32_t VirtualKeys::Code(int qtKey, std::uint32_t nativeScanCode, Qt::KeyboardModifiers modifiers)
{
    // Qt's Key_A to Key_Z have the values 65 to 90, the same as the virtual-key codes. This test
    // comes before the position lookup, which would return the US letter of the key instead of the
    // one typed.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey;
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (const std::int32_t keypad = KeypadCode(qtKey))
            return keypad;
    }
    // A Cyrillic letter on key code 38 is outside A to Z and takes 'A' from its position. A scan
    // code of 0 means the event carries none.
    if (nativeScanCode != 0) {
        if (const std::int32_t us = UsPosition(nativeScanCode))
            return us;
    }
    return FromQtKey(qtKey);
}

Keyboard::ShortcutModifiers VirtualKeys::ModifiersOf(Qt::KeyboardModifiers modifiers)
{
    using Keyboard::ShortcutModifiers;
    ShortcutModifiers result = ShortcutModifiers::None;
    if (modifiers.testFlag(Qt::AltModifier))
        result |= ShortcutModifiers::Alt;
    if (modifiers.testFlag(Qt::ControlModifier))
        result |= ShortcutModifiers::Control;
    if (modifiers.testFlag(Qt::ShiftModifier))
        result |= ShortcutModifiers::Shift;
    if (modifiers.testFlag(Qt::MetaModifier))
        result |= ShortcutModifiers::Windows;
    return result;
}

VirtualKeyPress VirtualKeys::FromEvent(const QKeyEvent& event)
{
    VirtualKeyPress press;
    press.Key = Code(event.key(), event.nativeScanCode(), event.modifiers());
    press.Modifiers = ModifiersOf(event.modifiers());
    press.Text = event.text();
    return press;
}

} // namespace Quillmere::Tasks::App::Platform
