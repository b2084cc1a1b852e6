/*
 * Turns a focus snapshot and a key press into a KeyDecision: who gets the key, with which command,
 * in which phase. Resolve is a chain of early returns, so the order of its checks is the
 * precedence between owners. Steps that return an optional use nullopt for "no claim, go on",
 * while Native is a final answer that leaves the key to the focused control. The lookups behind it
 * are built once from the shortcut table and keep pointers into it, so that table must stay in
 * place for the life of the process.
 */
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"

#include "Quillmere.Tasks.App/Keyboard/FocusPolicies.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

namespace Quillmere::Tasks::App::Keyboard {

namespace {

using C = ShortcutCommand;
using R = ShellFocusRegion;
constexpr ShortcutModifiers None = ShortcutModifiers::None;

// A default-built decision, meaning that the key stays with the control. ResolveEvent compares
// results with it to see whether anything claimed the key.
constexpr KeyDecision Native{};

KeyDecision Make(KeyRecipient recipient, std::optional<ShortcutCommand> command, KeyPhase phase)
{
    return KeyDecision{recipient, command, phase};
}

// The four focus moves that Arrow and QuickEntry handle together; Arrow then treats FocusUp and
// FocusDown as vertical and the other two as sideways.
bool IsArrowCommand(ShortcutCommand c)
{
    return c == C::FocusUp || c == C::FocusDown || c == C::FocusMaster || c == C::FocusDetail;
}

// Lookups built once from the table, so a decision reads a few rows instead of scanning all 120.
struct KeyIndex {
    // The arrays are indexed directly by key code, so a code must be checked to lie in 1..255
    // before use; 0 marks an any-letter-or-digit row and has its own list.
    static constexpr int Keys = 256;
    // the rows with each key code, in table order
    std::array<std::vector<const ShortcutDefinition*>, Keys> RowsByKey;
    // the rows whose key is any letter or digit (key code 0), in table order
    std::vector<const ShortcutDefinition*> AnyKeyRows;
    // the implemented rows with a key code, ordered by their number of modifier bits, most first (ties
    // in table order): the order of the relaxed lookup
    std::vector<const ShortcutDefinition*> RelaxedOrder;
    // per key, the commands with a row of that key
    std::array<std::bitset<ShortcutCommandCount>, Keys> CommandsByKey;
};

const KeyIndex& Index()
{
    // A local static is initialized once even when several threads arrive together, and afterwards
    // the index is just read.
    static const KeyIndex index = [] {
        KeyIndex built;
        for (const ShortcutDefinition& d : Shortcuts::All()) {
            // The continue keeps these rows out of the sorted list as well; Definition tries them
            // separately, after the keyed rows.
            if (d.KeyCode == 0) {
                built.AnyKeyRows.push_back(&d);
                continue;
            }
            // Rows that are not implemented are indexed here too, because SomeRowHasKey asks about
            // the whole table. Definition filters them out itself.
            if (d.KeyCode > 0 && d.KeyCode < KeyIndex::Keys) {
                built.RowsByKey[d.KeyCode].push_back(&d);
                built.CommandsByKey[d.KeyCode].set(static_cast<std::size_t>(d.Command));
            }
            if (d.Implemented)
                built.RelaxedOrder.push_back(&d);
        }
        // The sort must be stable, so that rows with equally many modifiers keep their table
        // order. A row with Control and Alt (2 bits) is tried before one with Control (1), and a
        // bare row (0) comes last.
        std::stable_sort(built.RelaxedOrder.begin(), built.RelaxedOrder.end(),
                         [](const ShortcutDefinition* a, const ShortcutDefinition* b) {
                             return BitCount(a->Modifiers) > BitCount(b->Modifiers);
                         });
        return built;
    }();
    return index;
}

// An out-of-range key yields a shared empty vector, so callers can loop without a check; it is
// static because a reference to it is returned.
const std::vector<const ShortcutDefinition*>& RowsWithKey(std::int32_t key)
{
    static const std::vector<const ShortcutDefinition*> none;
    return key > 0 && key < KeyIndex::Keys ? Index().RowsByKey[key] : none;
}

// Whether some row of the whole table has the key and a command the predicate accepts.
template <typename Predicate> bool SomeRowHasKey(std::int32_t key, Predicate accepts)
{
    // Scope, modifiers and the Implemented flag play no part: the key code alone counts.
    for (const ShortcutDefinition* d : RowsWithKey(key))
        if (accepts(d->Command))
            return true;
    return false;
}

// Read from the CloseCard row, so every Esc check here follows the table instead of a literal
// code.
std::int32_t EscapeKey()
{
    static const std::int32_t key = Shortcuts::Get(C::CloseCard).KeyCode;
    return key;
}

} // namespace

// Later steps lean on what earlier ones ruled out. PriorityOwner answers whenever BlocksPopup is
// set, for instance, so the key path below it runs with no blocking popup.
KeyDecision KeyOwnership::Resolve(const KeyFocus& keyFocus, std::int32_t key, ShortcutModifiers modifiers,
                                  std::optional<char16_t> character)
{
    if (character)
        return Character(keyFocus, modifiers, *character);
    if (std::optional<KeyDecision> priority = PriorityOwner(keyFocus, key, modifiers))
        return *priority;
    // The widened scope lets a notes field match the rows of its card or Quick Entry window as
    // well as its own.
    const ShortcutDefinition* row = Definition(keyFocus, EffectiveScope(keyFocus.Scope), key, modifiers);
    if (!row)
        return Native;
    const ShortcutCommand command = row->Command;
    const bool shell = keyFocus.Window == FocusWindow::Shell;
    // With the list hidden, commands aimed at its selection are refused: Copy ends here, while
    // NextRegion carries on to the navigation step.
    if (shell && !keyFocus.ListVisible && TargetsListSelection(command))
        return Native;
    // Two refusals for text inputs. The switch holds in every region, the card included; the
    // second test spares the card. Once resolved, Today typed in a card's text box goes on as a
    // command, but in a header text box it stays with the box.
    if (shell && keyFocus.TextInput) {
        switch (command) {
        case C::OpenSelection:
        case C::Copy:
        case C::Paste:
        case C::SelectionMenu:
        case C::Delete:
        case C::SelectAll:
        case C::ClearSelection:
        case C::ReorderUp:
        case C::ReorderDown:
        case C::ReorderFirst:
        case C::ReorderLast:
        case C::OpenLink:
            // the text box receives these chords itself
            return Native;
        default:
            break;
        }
        if (keyFocus.Region != R::Card &&
            (InListSelectionSet(command) || command == C::ParentList || command == C::OpenLink ||
             command == C::ToggleTagShortcut || command == C::FilterTagShortcut))
            return Native;
    }
    // This gate covers all windows. In the Shell, text inputs were already turned away above, so
    // the policy's text-input argument matters for the other windows.
    if (command == C::SelectAll &&
        !ContentFocusPolicy::Allows(keyFocus.InContentArea, keyFocus.TextInput, keyFocus.Region == R::Card,
                                    keyFocus.BlocksPopup, keyFocus.ListVisible))
        return Native;
    // Taken before the navigation step, so region moves, Tab handling and the Space rule do not
    // apply in Quick Entry; QuickEntry has its own arrow rule.
    if (keyFocus.Window == FocusWindow::QuickEntry)
        return QuickEntry(keyFocus, command);
    if (std::optional<KeyDecision> navigation = NavigationDecision(keyFocus, command, key, modifiers))
        return *navigation;
    return Make(KeyRecipient::Command, command, PhaseFor(keyFocus.Region, command));
}

// The key pass must come first, so that a chord from the table beats typed text. A plain letter
// that no row claims comes back as Native and gets its second chance as a character.
KeyDecision KeyOwnership::ResolveEvent(const KeyFocus& keyFocus, std::int32_t key, ShortcutModifiers modifiers,
                                       const QString& text)
{
    const KeyDecision byKey = Resolve(keyFocus, key, modifiers);
    if (byKey != Native || text.isEmpty())
        return byKey;
    // Shift is not in the mask, so a capital letter still counts as typed text.
    if (HasAny(modifiers, ShortcutModifiers::Control | ShortcutModifiers::Alt | ShortcutModifiers::Windows))
        return byKey;
    // One unprintable unit rejects the whole text. This keeps out the control characters that keys
    // such as Enter and Backspace deliver, and surrogate halves too.
    for (QChar unit : text) {
        if (!unit.isPrint())
            return byKey;
    }
    for (QChar unit : text) {
        const KeyDecision byCharacter = Resolve(keyFocus, key, modifiers, unit.unicode());
        if (byCharacter != Native)
            return byCharacter;
    }
    return byKey;
}

// Resolve comes here before PriorityOwner has run, so the popup, window and region checks have to
// be repeated. Dropping the popup check would let typing under an open popup start quick find.
KeyDecision KeyOwnership::Character(const KeyFocus& keyFocus, ShortcutModifiers modifiers, char16_t character)
{
    if (keyFocus.Window != FocusWindow::Shell || !keyFocus.ListVisible || keyFocus.TextInput || keyFocus.BlocksPopup ||
        keyFocus.Region == R::Card)
        return Native;
    if (HasAny(modifiers, ShortcutModifiers::Alt | ShortcutModifiers::Control | ShortcutModifiers::Windows))
        return Native;
    // Letters of any script and decimal digits pass; punctuation, spaces and other number forms
    // such as a fraction sign do not.
    switch (QChar(character).category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
        break;
    default:
        return Native;
    }
    if (!Overlaps(Shortcuts::Get(C::QuickFindCharacter).Scope, keyFocus.Scope))
        return Native;
    return Make(KeyRecipient::Command, C::QuickFindCharacter, KeyPhase::Bubble);
}

// Claims that must win before the table is read; the first match decides, so moving a check
// changes who gets the key. Several of them ignore modifiers on purpose of matching by key code
// alone, and nullopt sends the key on to the table lookup.
std::optional<KeyDecision> KeyOwnership::PriorityOwner(const KeyFocus& keyFocus, std::int32_t key,
                                                       ShortcutModifiers modifiers)
{
    const bool shell = keyFocus.Window == FocusWindow::Shell;
    if (keyFocus.BlocksPopup)
        return Make(KeyRecipient::Native, std::nullopt, KeyPhase::Bubble);
    // Just the bare keys are claimed for this region; with a modifier held they continue down the
    // chain.
    if (shell && keyFocus.Region == R::Sources && modifiers == None && IsSourceNavigationKey(key))
        return Make(KeyRecipient::Region, std::nullopt, KeyPhase::Preview);
    if (LeavesSearch(keyFocus, key))
        return Make(KeyRecipient::Command, C::LeaveSearch, KeyPhase::Bubble);
    // Cannot compete with the search check above, which requires that there is no draft. Modifiers
    // are not consulted, so Esc closes the draft with any of them held.
    if (shell && keyFocus.Region == R::List && keyFocus.HasDraft && key == EscapeKey())
        return Make(KeyRecipient::Command, C::CloseCard, KeyPhase::Bubble);
    // Matches by key code alone: a key used by some list-navigation or vertical focus row is
    // contained in the card even with modifiers that no row has. It stands before the
    // field-editing check, so it also wins over that in a card's text box.
    if (shell && keyFocus.Region == R::Card && SomeRowHasKey(key, [](ShortcutCommand c) {
            return IsNativeListNavigation(c) || c == C::FocusUp || c == C::FocusDown;
        }))
        return Make(KeyRecipient::Contain, std::nullopt, KeyPhase::Bubble);
    if (keyFocus.TextInput && Shortcuts::IsNativeFieldEditing(key, modifiers))
        return Make(KeyRecipient::Native, std::nullopt, KeyPhase::Bubble);
    // Comes after the field-editing check, so an editing chord stays with the text box, and before
    // the table, so closing and saving work without an exact modifier match.
    if (keyFocus.Window == FocusWindow::QuickEntry) {
        if (std::optional<ShortcutCommand> command = WindowCommand(key, modifiers))
            return Make(KeyRecipient::Command, command, KeyPhase::Preview);
    }
    // List and Card are left out: there a bare Esc that was not claimed above is resolved through
    // the table.
    if (shell && key == EscapeKey() && modifiers == None && keyFocus.Region != R::List && keyFocus.Region != R::Card)
        return Make(KeyRecipient::Region, C::ClearSelection, KeyPhase::Bubble);
    return std::nullopt;
}

// Goes from strict to loose and returns the first hit, so an exact chord beats a relaxed one. The
// scope is used as given; widening a notes scope is up to the caller, as Resolve does.
const ShortcutDefinition* KeyOwnership::Definition(const KeyFocus& keyFocus, ShortcutScope scope, std::int32_t key,
                                                   ShortcutModifiers modifiers)
{
    auto candidate = [scope](const ShortcutDefinition* d) { return d->Implemented && Overlaps(d->Scope, scope); };

    // 1. an exact row with this key (the rows of a key are in table order)
    for (const ShortcutDefinition* d : RowsWithKey(key))
        if (candidate(d) && d->Modifiers == modifiers)
            return d;

    // 2. in a text input or another window: an exact row whose key is any letter or digit
    if (keyFocus.TextInput || keyFocus.Window != FocusWindow::Shell) {
        for (const ShortcutDefinition* d : Index().AnyKeyRows)
            if (candidate(d) && d->Modifiers == modifiers && Shortcuts::MatchesKey(*d, key))
                return d;
        // Text inputs and other windows stop here without a relaxed match, so a chord with an
        // extra modifier is not taken away from the text being edited.
        return nullptr;
    }

    // 3. relaxed: rows with the most modifiers first; only a command with a row of this key can match
    const bool anyCommandHasKey = key > 0 && key < KeyIndex::Keys;
    // The test is made per command, not per row, so the returned row may have another key code
    // than the one pressed. Rely on its Command, not on its KeyCode.
    for (const ShortcutDefinition* d : Index().RelaxedOrder) {
        if (!anyCommandHasKey || !Index().CommandsByKey[key].test(static_cast<std::size_t>(d->Command)))
            continue;
        // No Implemented check is needed, since RelaxedOrder holds implemented rows alone.
        if (Overlaps(d->Scope, scope) && Shortcuts::ListMatches(d->Command, key, modifiers))
            return d;
    }
    // 4. the tag shortcut rows
    for (const ShortcutDefinition* d : Index().AnyKeyRows)
        if (candidate(d) && Shortcuts::ListMatches(d->Command, key, modifiers))
            return d;
    return nullptr;
}

// Order matters here. The text-input test precedes the Alt test, so Alt with First stays native in
// a text box. Elsewhere First with exactly Alt becomes a Preview command, while First without it
// falls through to the native list navigation below.
std::optional<KeyDecision> KeyOwnership::NavigationDecision(const KeyFocus& keyFocus, ShortcutCommand command,
                                                            std::int32_t key, ShortcutModifiers modifiers)
{
    if (keyFocus.TextInput &&
        (command == C::First || command == C::Last || command == C::ScrollFirst || command == C::ScrollLast))
        return Make(KeyRecipient::Native, std::nullopt, KeyPhase::Bubble);
    if (command == C::NextRegion || command == C::PreviousRegion)
        return Make(KeyRecipient::Region, command, KeyPhase::Preview);
    if (command == C::ScrollFirst || command == C::ScrollLast ||
        ((command == C::First || command == C::Last) && modifiers == ShortcutModifiers::Alt))
        return Make(KeyRecipient::Command, command, KeyPhase::Preview);
    if (command == C::TabNextRegion || command == C::TabPreviousRegion) {
        // Inside a card, Tab keeps its ordinary meaning of moving between the card's controls.
        if (keyFocus.Region == R::Card)
            return Make(KeyRecipient::Native, std::nullopt, KeyPhase::Bubble);
        return Make(KeyRecipient::Region, command, KeyPhase::Preview);
    }
    if (IsArrowCommand(command))
        return Arrow(keyFocus, command, key, modifiers);
    if (command == C::NewTodoBelow)
        return Space(keyFocus, modifiers);
    if (IsNativeListNavigation(command))
        return Make(KeyRecipient::Native, std::nullopt, KeyPhase::Bubble);
    return std::nullopt;
}

KeyDecision KeyOwnership::Arrow(const KeyFocus& keyFocus, ShortcutCommand command, std::int32_t key,
                                ShortcutModifiers modifiers)
{
    const bool vertical = command == C::FocusUp || command == C::FocusDown;
    if (keyFocus.Region == R::Card)
        return vertical ? Make(KeyRecipient::Contain, command, KeyPhase::Bubble) : Native;
    // In a settings text box the arrows move the caret until it reaches the vertical boundary;
    // from there, and from other controls at once, they go to the region.
    if (keyFocus.Region == R::Settings) {
        if (keyFocus.TextInput && !keyFocus.AtVerticalBoundary)
            return Native;
        return Make(KeyRecipient::Region, command, KeyPhase::Bubble);
    }
    if (keyFocus.Region == R::Sidebar && keyFocus.AtVerticalBoundary && vertical)
        return Make(KeyRecipient::Region, command, KeyPhase::Preview);
    // Header text inputs are let through, so that the policy can decide whether an arrow leaves an
    // editable header.
    if (keyFocus.TextInput && keyFocus.Region != R::Header)
        return Native;
    const bool focusFree = !keyFocus.TextInput && !keyFocus.OwnsArrows;
    const ShellFocusRegion target = ShellFocusPolicy::Arrow(
        keyFocus.Region, key, modifiers, keyFocus.AtVerticalBoundary, keyFocus.EditableHeader, focusFree);
    // The decision carries the command, not the target. A sideways move in the sidebar or list
    // goes to the region even when the policy names no target, so the control does not receive it.
    if (target != R::None || ((keyFocus.Region == R::Sidebar || keyFocus.Region == R::List) &&
                              (command == C::FocusMaster || command == C::FocusDetail)))
        return Make(KeyRecipient::Region, command, KeyPhase::Preview);
    return Native;
}

KeyDecision KeyOwnership::Space(const KeyFocus& keyFocus, ShortcutModifiers modifiers)
{
    // Must precede the creation policy: while CardGone is set, Space outside a text input is
    // contained and creates nothing.
    if (keyFocus.CardGone && !keyFocus.TextInput && !keyFocus.BlocksPopup)
        return Make(KeyRecipient::Contain, std::nullopt, KeyPhase::Preview);
    // The order is the precedence: a text input in a card counts as TextInput, not as
    // NativeControl.
    const SpaceOwner owner = keyFocus.TextInput                                   ? SpaceOwner::TextInput
                             : keyFocus.BlocksSpace || keyFocus.Region == R::Card ? SpaceOwner::NativeControl
                                                                                  : SpaceOwner::Surface;
    if (SpacePolicy::Creates(keyFocus.CanCreateHere && keyFocus.ListVisible, keyFocus.HasDraft, modifiers != None,
                             owner, owner))
        return Make(KeyRecipient::Command, C::NewTodoBelow, KeyPhase::Preview);
    return Native;
}

// An arrow inside text stays with the caret until the vertical boundary, then moves between
// regions. Every other command goes out in Preview, whatever PhaseFor would say.
KeyDecision KeyOwnership::QuickEntry(const KeyFocus& keyFocus, ShortcutCommand command)
{
    if (IsArrowCommand(command)) {
        if (keyFocus.TextInput && !keyFocus.AtVerticalBoundary)
            return Native;
        return Make(KeyRecipient::Region, command, KeyPhase::Bubble);
    }
    return Make(KeyRecipient::Command, command, KeyPhase::Preview);
}

// OpenSelection, SelectAll and ClearSelection depend on the region: Preview in the list, Bubble
// elsewhere. A command not named here gets Bubble.
KeyPhase KeyOwnership::PhaseFor(ShellFocusRegion region, ShortcutCommand command)
{
    switch (command) {
    case C::SelectionMenu:
    case C::ReorderUp:
    case C::ReorderDown:
    case C::ReorderFirst:
    case C::ReorderLast:
    case C::OpenLink:
        return KeyPhase::Preview;
    case C::OpenSelection:
    case C::SelectAll:
    case C::ClearSelection:
        return region == R::List ? KeyPhase::Preview : KeyPhase::Bubble;
    default:
        return KeyPhase::Bubble;
    }
}

// Widens a notes scope by its parent: CardNotes becomes Card | CardNotes, so both sets of rows
// overlap it. The test is for equality, so an already combined value passes unchanged.
ShortcutScope KeyOwnership::EffectiveScope(ShortcutScope scope)
{
    if (scope == ShortcutScope::CardNotes)
        return ShortcutScope::Card | ShortcutScope::CardNotes;
    if (scope == ShortcutScope::QuickEntryNotes)
        return ShortcutScope::QuickEntry | ShortcutScope::QuickEntryNotes;
    return scope;
}

// Looser than the table: Esc closes with any modifiers, and SaveClose needs Control but tolerates
// others, so Control with Shift saves too.
std::optional<ShortcutCommand> KeyOwnership::WindowCommand(std::int32_t key, ShortcutModifiers modifiers)
{
    if (key == EscapeKey())
        return C::CloseCard;
    if (key == Shortcuts::Get(C::SaveClose).KeyCode && HasAny(modifiers, ShortcutModifiers::Control))
        return C::SaveClose;
    return std::nullopt;
}

// In the list, a last selected row holds this back, so the key goes on to the later rules first;
// in other regions outside the card that row does not matter. Modifiers are not looked at.
bool KeyOwnership::LeavesSearch(const KeyFocus& keyFocus, std::int32_t key)
{
    return keyFocus.Window == FocusWindow::Shell && keyFocus.SearchList && keyFocus.Region != R::Card &&
           !keyFocus.HasDraft && !(keyFocus.Region == R::List && keyFocus.HasLastSelected) &&
           key == Shortcuts::Get(C::LeaveSearch).KeyCode;
}

// A new command that acts on the selected rows belongs here. Left out, it would still run with the
// list hidden and from Shell text inputs outside the card.
bool KeyOwnership::InListSelectionSet(ShortcutCommand command)
{
    switch (command) {
    case C::Complete:
    case C::Cancel:
    case C::Checklist:
    case C::Duplicate:
    case C::Today:
    case C::Evening:
    case C::Anytime:
    case C::Someday:
    case C::WhenPicker:
    case C::DeadlinePicker:
    case C::Repeat:
    case C::Tags:
    case C::Person:
    case C::Move:
    case C::WhenLaterDay:
    case C::WhenEarlierDay:
    case C::WhenLaterWeek:
    case C::WhenEarlierWeek:
    case C::DeadlineLaterDay:
    case C::DeadlineEarlierDay:
    case C::DeadlineLaterWeek:
    case C::DeadlineEarlierWeek:
        return true;
    default:
        return false;
    }
}

// SelectAll is absent because Resolve passes list visibility to the content policy for it instead.
bool KeyOwnership::TargetsListSelection(ShortcutCommand command)
{
    if (InListSelectionSet(command))
        return true;
    switch (command) {
    case C::ParentList:
    case C::Copy:
    case C::Paste:
    case C::SelectionMenu:
    case C::Delete:
    case C::ReorderUp:
    case C::ReorderDown:
    case C::ReorderFirst:
    case C::ReorderLast:
    case C::OpenLink:
    case C::ToggleTagShortcut:
        return true;
    default:
        return false;
    }
}

// Used in two ways: PriorityOwner contains the keys of these commands in a card, and
// NavigationDecision leaves the commands themselves to the list. ScrollFirst and ScrollLast are
// absent because they are dispatched as commands.
bool KeyOwnership::IsNativeListNavigation(ShortcutCommand command)
{
    switch (command) {
    case C::First:
    case C::Last:
    case C::ExtendUp:
    case C::ExtendDown:
    case C::ExtendFirst:
    case C::ExtendLast:
    case C::PageUp:
    case C::PageDown:
        return true;
    default:
        return false;
    }
}

// Derived from the table, so a changed key there changes this set. The caller has to check the
// modifiers.
bool KeyOwnership::IsSourceNavigationKey(std::int32_t key)
{
    return SomeRowHasKey(key, [](ShortcutCommand c) {
        return c == C::OpenSelection || IsArrowCommand(c) || c == C::Delete || c == C::ClearSelection;
    });
}

} // namespace Quillmere::Tasks::App::Keyboard
