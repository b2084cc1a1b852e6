#pragma once

#include <cstdint>

namespace Quillmere::Navigation {

// Windows virtual-key codes by name: the codes key handling compares, whatever the platform.
namespace Vk {
enum Code : std::int32_t {
    Back = 8,
    Tab = 9,
    Clear = 12,
    Return = 13,
    Shift = 16,
    Control = 17,
    Menu = 18,
    Pause = 19,
    Capital = 20,
    Escape = 27,
    Space = 32,
    Prior = 33,
    Next = 34,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Snapshot = 44,
    Insert = 45,
    Delete = 46,
    LWin = 91,
    RWin = 92,
    Apps = 93,
    Numpad0 = 96,
    Multiply = 106,
    Add = 107,
    Subtract = 109,
    Decimal = 110,
    Divide = 111,
    F1 = 112,
    NumLock = 144,
    Scroll = 145,
    Oem1 = 186,
    OemPlus = 187,
    OemComma = 188,
    OemMinus = 189,
    OemPeriod = 190,
    Oem2 = 191,
    Oem3 = 192,
    Oem4 = 219,
    Oem5 = 220,
    Oem6 = 221,
    Oem7 = 222,
    Oem102 = 226,
};
} // namespace Vk

// The virtual-key code of a Qt key by its meaning alone (no scan code, no layout): letters and digits
// as themselves, the US punctuation keys by the characters they type, shifted or not; 0 for a key
// with none.
std::int32_t VirtualKeyOfQtKey(int qtKey);

} // namespace Quillmere::Navigation
