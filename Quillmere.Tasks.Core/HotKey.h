#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Core {

// The system-wide shortcut that opens Quick Entry: the modifier keys held and a Windows virtual-key code.
// Its text form ("Ctrl+Space", "Ctrl+Shift+K") is what the settings keep and the settings page shows.
struct HotKey {
    bool Control = false;
    bool Alt = false;
    bool Shift = false;
    bool Windows = false;
    std::int32_t Key = 0;

    // Control + Space, written "Ctrl+Space".
    static const HotKey Default;

    // The modifier flags of the hot-key registration: Alt 1 | Control 2 | Shift 4 | Windows 8.
    int Modifiers() const;

    // Reads "Modifier+...+Key" (modifiers "Ctrl"/"Control", "Alt", "Shift", "Win"/"Windows", any case,
    // blanks around parts allowed). None for absent (null), blank or unreadable text, and when none of
    // Control, Alt and Windows is held (Shift alone does not make a hot key).
    static std::optional<HotKey> Parse(const QString& text);

    // The hot key a key press on the settings page makes; none unless Control, Alt or Windows is held and
    // the key has a name.
    static std::optional<HotKey> FromPress(bool control, bool alt, bool shift, bool windows, std::int32_t key);

    // "Ctrl", "Alt", "Shift", "Win" (those held, in this order) and the key's name, or its code in decimal
    // when it has none, joined by "+".
    QString ToString() const;

    // The virtual-key code of a key name: the named keys (any case), a single ASCII letter or digit, or
    // "F1" to "F24"; none for anything else.
    static std::optional<std::int32_t> KeyOf(QStringView name);
    // The name of a virtual-key code, or none.
    static std::optional<QString> NameOf(std::int32_t key);

    bool operator==(const HotKey&) const = default;
};

inline constexpr HotKey HotKey::Default{true, false, false, false, 32};

} // namespace Quillmere::Tasks::Core
