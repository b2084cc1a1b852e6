#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyDecision.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocus.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutDefinition.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::App::Keyboard {

// Decides who handles a key press from where the focus is (KeyFocus), the key (a Windows virtual-key
// code), the modifiers held and, for a typed character, that character. Pure; the steps are callable
// on their own.
class KeyOwnership {
public:
    // A character, when present, decides alone (the key is then ignored). Otherwise, in this order: the
    // priority owners, the table row of the key, the list and text-input refusals, the Quick Entry
    // window, the navigation decisions, and finally the row's command in its phase.
    static KeyDecision Resolve(const KeyFocus& keyFocus, std::int32_t key, ShortcutModifiers modifiers,
                               std::optional<char16_t> character = std::nullopt);
    // One key event with its typed text: by the key first; when that leaves the key to the control and
    // the text is printable with none of Control, Alt and Windows held, by each UTF-16 unit of the text
    // (the first decision that is not Native wins).
    static KeyDecision ResolveEvent(const KeyFocus& keyFocus, std::int32_t key, ShortcutModifiers modifiers,
                                    const QString& text);

    static KeyDecision Character(const KeyFocus& keyFocus, ShortcutModifiers modifiers, char16_t character);
    static std::optional<KeyDecision> PriorityOwner(const KeyFocus& keyFocus, std::int32_t key,
                                                    ShortcutModifiers modifiers);
    // The row of Shortcuts::All the key resolves to in the scope, or none.
    static const ShortcutDefinition* Definition(const KeyFocus& keyFocus, ShortcutScope scope, std::int32_t key,
                                                ShortcutModifiers modifiers);
    static std::optional<KeyDecision> NavigationDecision(const KeyFocus& keyFocus, ShortcutCommand command,
                                                         std::int32_t key, ShortcutModifiers modifiers);
    static KeyDecision Arrow(const KeyFocus& keyFocus, ShortcutCommand command, std::int32_t key,
                             ShortcutModifiers modifiers);
    static KeyDecision Space(const KeyFocus& keyFocus, ShortcutModifiers modifiers);
    static KeyDecision QuickEntry(const KeyFocus& keyFocus, ShortcutCommand command);
    static KeyPhase PhaseFor(ShellFocusRegion region, ShortcutCommand command);
    static ShortcutScope EffectiveScope(ShortcutScope scope);
    static std::optional<ShortcutCommand> WindowCommand(std::int32_t key, ShortcutModifiers modifiers);
    static bool LeavesSearch(const KeyFocus& keyFocus, std::int32_t key);
    // The list-selection commands and ParentList, Copy, Paste, SelectionMenu, Delete, the four reorders,
    // OpenLink and ToggleTagShortcut.
    static bool TargetsListSelection(ShortcutCommand command);
    // The fixed set of 22 commands that act on the selected rows.
    static bool InListSelectionSet(ShortcutCommand command);
    // First, Last, ExtendUp, ExtendDown, ExtendFirst, ExtendLast, PageUp, PageDown.
    static bool IsNativeListNavigation(ShortcutCommand command);
    // Enter, Right, Up, Down, Left, Delete, Backspace and Esc: the keys of the incoming panel's navigator.
    static bool IsSourceNavigationKey(std::int32_t key);
};

} // namespace Quillmere::Tasks::App::Keyboard
