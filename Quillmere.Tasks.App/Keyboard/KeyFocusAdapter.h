#pragma once

#include "Quillmere.Tasks.App/Keyboard/FocusPath.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocus.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutDefinition.h"

class QWidget;

namespace Quillmere::Tasks::App::Keyboard {

// A KeyFocus for code that has no region navigator at hand (accelerators, quick find, tracing), and
// the gate of the table's accelerators.
class KeyFocusAdapter {
public:
    // The focus widget of the root's window, classified without popups: scope and region from the path,
    // window Shell, the list taken as visible and open for creation.
    static KeyFocus Capture(const QWidget* root, ShortcutScope defaultScope);
    // Card for a path in a card, Sidebar, List (a row or a list surface) or TagFilter by its owner, else
    // the default.
    static ShortcutScope Scope(const FocusPath& path, ShortcutScope defaultScope);
    // Whether the definition's own chord, resolved in the current focus (default scope Shell), gives
    // that definition's command.
    static bool Allows(const QWidget* root, const ShortcutDefinition& definition);
};

} // namespace Quillmere::Tasks::App::Keyboard
