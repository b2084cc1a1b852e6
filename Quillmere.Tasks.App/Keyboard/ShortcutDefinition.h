#pragma once

#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Platform/ShortcutModifiers.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutScope.h"

#include <QString>

#include <cstdint>

namespace Quillmere::Tasks::App::Keyboard {

// One row of the shortcut table: a command, its chord, where the chord applies and whether the command
// is wired up. Compared by value over all six members (the text ordinally).
struct ShortcutDefinition {
    ShortcutCommand Command = ShortcutCommand::KeyboardHelp;
    // A Windows virtual-key code; 0 means any letter or digit key (the rows of tag shortcuts and of
    // typing in a list).
    std::int32_t KeyCode = 0;
    ShortcutModifiers Modifiers = ShortcutModifiers::None;
    ShortcutScope Scope = ShortcutScope::None;
    // The chord as menus, tool tips and the keyboard help show it.
    QString MenuText;
    // Rows of future commands are never offered as handled commands or help entries.
    bool Implemented = false;

    bool operator==(const ShortcutDefinition&) const = default;

    // "ShortcutDefinition { Command = KeyboardHelp, KeyCode = 112, Modifiers = None, Scope = Shell,
    // Sidebar, ..., MenuText = F1, Implemented = True }".
    QString ToString() const;
};

} // namespace Quillmere::Tasks::App::Keyboard
