/*
 * Resolves a key for the Quick Entry window by describing that window as a nearly constant focus
 * state, asking KeyOwnership for a decision and turning a command decision into an action through
 * QuickEntryKeyPolicy.
 */
#include "Quillmere.Tasks.App/Keyboard/QuickEntryKeys.h"

#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

namespace Quillmere::Tasks::App::Keyboard {

QuickEntryKeyAction QuickEntryKeys::Resolve(std::int32_t key, const QWidget* focused)
{
    KeyFocus focus;
    focus.Window = FocusWindow::QuickEntry;
    focus.Region = ShellFocusRegion::Card;
    focus.Scope = ShortcutScope::QuickEntry;
    // The one focus field that depends on the focused widget; the others are constants.
    focus.TextInput = FocusContext::Path(focused, {}).HasTextInput;
    focus.InContentArea = true;
    focus.ListVisible = true;
    focus.CanCreateHere = true;
    const KeyDecision decision = KeyOwnership::Resolve(focus, key, Shortcuts::ModifiersNow());
    if (decision.Recipient != KeyRecipient::Command || !decision.Command)
        return {};
    return QuickEntryKeyPolicy::Select(*decision.Command);
}

} // namespace Quillmere::Tasks::App::Keyboard
