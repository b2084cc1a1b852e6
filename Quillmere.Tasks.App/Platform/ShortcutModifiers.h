#pragma once

#include <QString>

#include <bit>
#include <cstdint>

namespace Quillmere::Tasks::App::Keyboard {

// The modifier keys of a chord (flags). The values are the table's own, not the platform's.
enum class ShortcutModifiers : std::uint32_t { None = 0, Alt = 1, Control = 2, Shift = 4, Windows = 8 };

constexpr ShortcutModifiers operator|(ShortcutModifiers a, ShortcutModifiers b)
{
    return static_cast<ShortcutModifiers>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr ShortcutModifiers operator&(ShortcutModifiers a, ShortcutModifiers b)
{
    return static_cast<ShortcutModifiers>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr ShortcutModifiers operator~(ShortcutModifiers a)
{
    return static_cast<ShortcutModifiers>(~static_cast<std::uint32_t>(a) & 15u);
}
constexpr ShortcutModifiers& operator|=(ShortcutModifiers& a, ShortcutModifiers b)
{
    return a = a | b;
}
// Whether any of the bits of b is set in a.
constexpr bool HasAny(ShortcutModifiers a, ShortcutModifiers b)
{
    return (a & b) != ShortcutModifiers::None;
}
constexpr int BitCount(ShortcutModifiers a)
{
    return std::popcount(static_cast<std::uint32_t>(a));
}

// "None", or the set members joined with ", " in value order ("Alt, Control").
QString ShortcutModifiersName(ShortcutModifiers modifiers);

} // namespace Quillmere::Tasks::App::Keyboard
