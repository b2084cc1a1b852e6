#pragma once

#include "Quillmere.Tasks.App/Keyboard/FocusPolicies.h"

#include <cstdint>

class QWidget;

namespace Quillmere::Tasks::App::Keyboard {

// The key decisions of the Quick Entry window.
class QuickEntryKeys {
public:
    // Resolves the key (modifiers held now, no character) in the Quick Entry window's card with the
    // focused widget's text input; a command decision becomes the window's action, anything else action 0.
    static QuickEntryKeyAction Resolve(std::int32_t key, const QWidget* focused);
};

} // namespace Quillmere::Tasks::App::Keyboard
