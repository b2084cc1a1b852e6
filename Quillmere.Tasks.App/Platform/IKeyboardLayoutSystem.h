#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Quillmere::Tasks::App::Keyboard {

// What the desktop tells about keyboard layouts. A layout is named by its XKB layout name, with the
// variant in parentheses when there is one ("us", "ru", "de(nodeadkeys)").
class IKeyboardLayoutSystem {
public:
    virtual ~IKeyboardLayoutSystem() = default;

    // The configured layouts in the desktop's order; empty when none can be read.
    virtual QStringList Installed() = 0;
    // The active layout; empty when there is none.
    virtual QString Current() = 0;
    // What the key with the Windows virtual-key code types in the layout, unshifted or with Shift: the
    // text of the key, or the empty text for a dead key, a key without a character or an unknown layout.
    virtual QString KeyText(const QString& layout, std::int32_t virtualKey, bool shifted) = 0;
};

} // namespace Quillmere::Tasks::App::Keyboard
