#pragma once

#include <QString>

#include <cstdint>

namespace Quillmere::Tasks::App::Keyboard {

// Where a chord applies (flags): a row applies where the focus scope shares a bit with it. Global marks
// the system-wide Quick Entry hot key, KeyboardHelp the keyboard-help window.
enum class ShortcutScope : std::uint32_t {
    None = 0,
    Shell = 1,
    Sidebar = 2,
    List = 4,
    Card = 8,
    CardNotes = 16,
    QuickEntry = 32,
    QuickEntryNotes = 64,
    Global = 128,
    TagFilter = 256,
    Search = 512,
    KeyboardHelp = 1024,
};

constexpr ShortcutScope operator|(ShortcutScope a, ShortcutScope b)
{
    return static_cast<ShortcutScope>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr ShortcutScope operator&(ShortcutScope a, ShortcutScope b)
{
    return static_cast<ShortcutScope>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
// Whether the two scopes share a bit.
constexpr bool Overlaps(ShortcutScope a, ShortcutScope b)
{
    return (a & b) != ShortcutScope::None;
}

// "None", or the set members joined with ", " in value order.
QString ShortcutScopeName(ShortcutScope scope);

} // namespace Quillmere::Tasks::App::Keyboard
