/*
 * Condenses the live Qt focus into a KeyFocus and checks whether a shortcut row's command owns its
 * chord there. Allows has Capture read the focus, Capture has Scope name the place, and
 * KeyOwnership decides. No state is kept between calls, so each answer reflects the focus at that
 * moment.
 */
#include "Quillmere.Tasks.App/Keyboard/KeyFocusAdapter.h"

#include "Quillmere.Navigation/PopupOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"

#include <QWidget>

namespace Quillmere::Tasks::App::Keyboard {

// The card is tested before the owner, so focus inside a card gives Card even where the owner is a
// list row.
ShortcutScope KeyFocusAdapter::Scope(const FocusPath& path, ShortcutScope defaultScope)
{
    if (path.InCard)
        return ShortcutScope::Card;
    switch (path.Owner) {
    case FocusOwner::Sidebar:
        return ShortcutScope::Sidebar;
    case FocusOwner::ListRow:
    case FocusOwner::ListSurface:
        return ShortcutScope::List;
    case FocusOwner::TagFilter:
        return ShortcutScope::TagFilter;
    default:
        return defaultScope;
    }
}

KeyFocus KeyFocusAdapter::Capture(const QWidget* root, ShortcutScope defaultScope)
{
    // The window remembers its focus widget even while inactive, so this can differ from the
    // application's focus.
    const QWidget* focused = root ? root->window()->focusWidget() : nullptr;
    const FocusPath path = FocusContext::Path(focused, {});
    KeyFocus focus;
    focus.Window = FocusWindow::Shell;
    focus.Scope = Scope(path, defaultScope);
    // The region follows from the scope, so the two agree; a default such as Shell gives None.
    switch (focus.Scope) {
    case ShortcutScope::Sidebar:
        focus.Region = ShellFocusRegion::Sidebar;
        break;
    case ShortcutScope::List:
        focus.Region = ShellFocusRegion::List;
        break;
    case ShortcutScope::Card:
        focus.Region = ShellFocusRegion::Card;
        break;
    case ShortcutScope::TagFilter:
        focus.Region = ShellFocusRegion::TagFilter;
        break;
    default:
        focus.Region = ShellFocusRegion::None;
        break;
    }
    focus.TextInput = path.HasTextInput;
    focus.BlocksPopup = root && Navigation::PopupOwnership::BlocksInput(root);
    focus.BlocksSpace = path.SpaceOwner == SpaceOwner::NativeControl;
    focus.OwnsArrows = path.OwnsArrows;
    // Taken as given, not read from the shell; fields not set here, such as HasDraft, stay false.
    focus.InContentArea = true;
    focus.ListVisible = true;
    focus.CanCreateHere = true;
    return focus;
}

bool KeyFocusAdapter::Allows(const QWidget* root, const ShortcutDefinition& definition)
{
    const KeyDecision decision =
        KeyOwnership::Resolve(Capture(root, ShortcutScope::Shell), definition.KeyCode, definition.Modifiers);
    // A chord that resolves to a different command is refused too.
    return decision.Recipient == KeyRecipient::Command && decision.Command == definition.Command;
}

} // namespace Quillmere::Tasks::App::Keyboard
