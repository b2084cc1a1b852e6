/*
 * Checks the rules that decide who gets a key, using plain values and no widgets. A KeyFocus
 * describes where the focus is, and KeyOwnership::Resolve combines it with a key, its modifiers
 * and an optional typed character into a KeyDecision of recipient, command and phase. The helpers
 * build a usual focus and change a detail of it, so a row of the big table shows just what matters
 * to its case. Later tests call the steps behind Resolve and the small policies that move the
 * focus once a region command has been chosen.
 */
#include "Quillmere.Tasks.App/Keyboard/FocusPolicies.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Quillmere::Tasks::App::Keyboard;
using C = ShortcutCommand;
using M = ShortcutModifiers;
using R = ShellFocusRegion;
using P = KeyPhase;
using K = KeyRecipient;

namespace {

constexpr M None = M::None;
constexpr M Ctrl = M::Control;
constexpr M Alt = M::Alt;
constexpr M Shift = M::Shift;
constexpr M Win = M::Windows;

// The main window with focus on a visible list that accepts new to-dos.
KeyFocus List()
{
    // Fields not set here keep the defaults of KeyFocus. The cases count on TextInput, HasDraft,
    // BlocksPopup and the like being off, and switch them on through With.
    KeyFocus f;
    f.Window = FocusWindow::Shell;
    f.Region = R::List;
    f.Scope = ShortcutScope::List;
    f.InContentArea = true;
    f.ListVisible = true;
    f.CanCreateHere = true;
    return f;
}

// The focus is taken by value, so a shared base such as sidebar stays unchanged when one row puts
// it at its vertical edge and the next row uses it as it is.
KeyFocus With(KeyFocus f, const std::function<void(KeyFocus&)>& change)
{
    change(f);
    return f;
}

KeyFocus Region(R region, ShortcutScope scope, bool textInput = false)
{
    // Starts from List(), so a focus in the sidebar or card still has a visible list that accepts
    // new to-dos. The region says where the focus is, not what the window shows.
    return With(List(), [&](KeyFocus& f) {
        f.Region = region;
        f.Scope = scope;
        f.TextInput = textInput;
    });
}

// Marks the visible list as a search list and leaves the region alone. Esc then depends on both:
// from the sidebar it leaves the search, while from the card it closes the card first.
KeyFocus SearchList(R region, ShortcutScope scope)
{
    return With(Region(region, scope), [](KeyFocus& f) { f.SearchList = true; });
}

KeyFocus QuickEntryCard(bool textInput, bool atBoundary = false)
{
    // Built from an empty KeyFocus because window, region and scope all differ from the main
    // window's. The region is Card but the scope is QuickEntry, so the main card's shortcuts are
    // not the ones looked up.
    KeyFocus f;
    f.Window = FocusWindow::QuickEntry;
    f.Region = R::Card;
    f.Scope = ShortcutScope::QuickEntry;
    f.TextInput = textInput;
    f.AtVerticalBoundary = atBoundary;
    // The list flags are on here too, and a typed letter still stays native in the table, so it is
    // not a hidden list that keeps quick find out of this window.
    f.InContentArea = f.ListVisible = f.CanCreateHere = true;
    return f;
}

// The command may be empty: a contained key, or a region that handles the key itself, has a
// recipient and a phase but nothing to run.
KeyDecision D(K recipient, std::optional<C> command, P phase)
{
    return {recipient, command, phase};
}

// Takes its values from the member defaults of KeyDecision, so a change of those defaults changes
// what every row with this result expects.
const KeyDecision NativePreview{};
// A native answer still has a phase, and the table keeps the two apart: in the header's text box
// Ctrl+K is native in Preview, but Ctrl+C is native in Bubble.
const KeyDecision NativeBubble = D(K::Native, std::nullopt, P::Bubble);

// A row describes either a typed character, with Key 0 and Character set, or a key press, with a
// virtual-key code and no character. Name appears in the failure message, so it should tell the
// rows apart.
struct DecisionCase {
    const char* Name;
    KeyFocus Focus;
    int Key;
    M Modifiers;
    std::optional<char16_t> Character;
    KeyDecision Expected;
};

// The rows also fix the order of the checks. For Esc in a search list, a draft closes the card,
// otherwise a selected row is cleared in Preview, and with neither the search is left in Bubble. A
// blocking popup comes before the shortcuts: Ctrl+K stays native there although the list would
// complete the to-do.
TEST(KeyOwnership, ResolvesEveryEdgeOfTheKeyTable)
{
    // Esc in the sidebar gives the same command as in the list, ClearSelection, but it goes to the
    // region in Bubble instead of running as a command in Preview.
    const KeyFocus sidebar = Region(R::Sidebar, ShortcutScope::Sidebar);
    // Up, Down, Home, End and the page keys are contained here, so they do not move the list
    // behind the card. Left and Right stay native.
    const KeyFocus card = Region(R::Card, ShortcutScope::Card);
    // Differs from headerText in region and scope alone, which is enough to change Ctrl+K: it
    // completes the to-do from the card's text but stays native in the header's.
    const KeyFocus cardText = Region(R::Card, ShortcutScope::Card, true);
    const KeyFocus headerText = Region(R::Header, ShortcutScope::Shell, true);
    // A chord without a row of its own is looked up again with fewer modifiers. Ctrl+Shift+K has
    // none and becomes Ctrl+K, Complete, and Ctrl+C with Windows held becomes Copy. Ctrl+Alt+K has
    // its own row, Cancel, so Alt is not dropped. Shift+Space finds nothing to fall back on and
    // stays native.
    const DecisionCase cases[] = {
        // typed characters
        {"lowercase accented letter with Shift", List(), 0, Shift, u'\u00e9',
         D(K::Command, C::QuickFindCharacter, P::Bubble)},
        {"digit", List(), 0, None, u'7', D(K::Command, C::QuickFindCharacter, P::Bubble)},
        {"dash is punctuation", List(), 0, None, u'-', NativePreview},
        {"one-half is another number", List(), 0, None, u'\u00bd', NativePreview},
        {"Control with a letter", List(), 0, Ctrl, u'a', NativePreview},
        {"Windows with a letter", List(), 0, Win, u'a', NativePreview},
        {"letter in a text input", With(List(), [](KeyFocus& f) { f.TextInput = true; }), 0, None, u'a', NativePreview},
        {"letter with a hidden list", With(List(), [](KeyFocus& f) { f.ListVisible = false; }), 0, None, u'a',
         NativePreview},
        {"letter in the card", card, 0, None, u'a', NativePreview},
        {"letter in the tag filter (scope outside the row)", Region(R::TagFilter, ShortcutScope::TagFilter), 0, None,
         u'a', NativePreview},
        // Esc
        {"Esc with a draft, Shift held", With(List(), [](KeyFocus& f) { f.HasDraft = true; }), 27, Shift, std::nullopt,
         D(K::Command, C::CloseCard, P::Bubble)},
        {"Esc in the sidebar", sidebar, 27, None, std::nullopt, D(K::Region, C::ClearSelection, P::Bubble)},
        {"Esc in the list", List(), 27, None, std::nullopt, D(K::Command, C::ClearSelection, P::Preview)},
        {"Esc on a search list, sidebar", SearchList(R::Sidebar, ShortcutScope::Sidebar), 27, None, std::nullopt,
         D(K::Command, C::LeaveSearch, P::Bubble)},
        {"Esc on a search list, header with Shift", SearchList(R::Header, ShortcutScope::Shell), 27, Shift,
         std::nullopt, D(K::Command, C::LeaveSearch, P::Bubble)},
        {"Esc on a search list, list without selection", SearchList(R::List, ShortcutScope::List), 27, None,
         std::nullopt, D(K::Command, C::LeaveSearch, P::Bubble)},
        {"Esc on a search list, list with a selected row",
         With(SearchList(R::List, ShortcutScope::List), [](KeyFocus& f) { f.HasLastSelected = true; }), 27, None,
         std::nullopt, D(K::Command, C::ClearSelection, P::Preview)},
        {"Esc on a search list, card", SearchList(R::Card, ShortcutScope::Card), 27, None, std::nullopt,
         D(K::Command, C::CloseCard, P::Bubble)},
        {"Esc on a search list, sources", SearchList(R::Sources, ShortcutScope::Shell), 27, None, std::nullopt,
         D(K::Region, std::nullopt, P::Preview)},
        {"Esc on a search list, sources with Shift", SearchList(R::Sources, ShortcutScope::Shell), 27, Shift,
         std::nullopt, D(K::Command, C::LeaveSearch, P::Bubble)},
        {"Esc on a search list with a draft",
         With(SearchList(R::List, ShortcutScope::List), [](KeyFocus& f) { f.HasDraft = true; }), 27, None, std::nullopt,
         D(K::Command, C::CloseCard, P::Bubble)},
        {"Esc in the tag filter", Region(R::TagFilter, ShortcutScope::TagFilter), 27, None, std::nullopt,
         D(K::Region, C::ClearSelection, P::Bubble)},
        {"Shift+Esc in the tag filter", Region(R::TagFilter, ShortcutScope::TagFilter), 27, Shift, std::nullopt,
         NativePreview},
        // Ctrl+K and the relaxed lookup
        {"Ctrl+K in a text box of the header", headerText, 75, Ctrl, std::nullopt, NativePreview},
        {"Ctrl+K in a text box of the card", cardText, 75, Ctrl, std::nullopt, D(K::Command, C::Complete, P::Bubble)},
        {"Ctrl+K in the list", List(), 75, Ctrl, std::nullopt, D(K::Command, C::Complete, P::Bubble)},
        {"Ctrl+Shift+K in the list (relaxed)", List(), 75, Ctrl | Shift, std::nullopt,
         D(K::Command, C::Complete, P::Bubble)},
        {"Ctrl+Alt+K in the list", List(), 75, Ctrl | Alt, std::nullopt, D(K::Command, C::Cancel, P::Bubble)},
        {"Ctrl+K with a hidden list", With(List(), [](KeyFocus& f) { f.ListVisible = false; }), 75, Ctrl, std::nullopt,
         NativePreview},
        {"Ctrl+C with Windows in the list (relaxed)", List(), 67, Ctrl | Win, std::nullopt,
         D(K::Command, C::Copy, P::Bubble)},
        {"Ctrl+C in a text box", headerText, 67, Ctrl, std::nullopt, NativeBubble},
        // Ctrl+A
        {"Ctrl+A in the list", List(), 65, Ctrl, std::nullopt, D(K::Command, C::SelectAll, P::Preview)},
        {"Ctrl+A outside the content area", With(List(), [](KeyFocus& f) { f.InContentArea = false; }), 65, Ctrl,
         std::nullopt, NativePreview},
        {"Ctrl+A in a text input", With(List(), [](KeyFocus& f) { f.TextInput = true; }), 65, Ctrl, std::nullopt,
         NativeBubble},
        {"Ctrl+A with a blocking popup", With(List(), [](KeyFocus& f) { f.BlocksPopup = true; }), 65, Ctrl,
         std::nullopt, NativeBubble},
        {"Ctrl+A with a hidden list", With(List(), [](KeyFocus& f) { f.ListVisible = false; }), 65, Ctrl, std::nullopt,
         NativePreview},
        {"Ctrl+A in the sidebar is a tag shortcut", sidebar, 65, Ctrl, std::nullopt,
         D(K::Command, C::ToggleTagShortcut, P::Bubble)},
        // the open card keeps its vertical keys
        {"Up in the card", card, 38, None, std::nullopt, D(K::Contain, std::nullopt, P::Bubble)},
        {"Down in the card", card, 40, None, std::nullopt, D(K::Contain, std::nullopt, P::Bubble)},
        {"Home in the card", card, 36, None, std::nullopt, D(K::Contain, std::nullopt, P::Bubble)},
        {"Ctrl+End in the card", card, 35, Ctrl, std::nullopt, D(K::Contain, std::nullopt, P::Bubble)},
        {"PageUp in the card", card, 33, None, std::nullopt, D(K::Contain, std::nullopt, P::Bubble)},
        {"PageDown in the card", card, 34, None, std::nullopt, D(K::Contain, std::nullopt, P::Bubble)},
        {"Left in the card", card, 37, None, std::nullopt, NativePreview},
        {"Right in the card", card, 39, None, std::nullopt, NativePreview},
        // regions
        {"F6", card, 117, None, std::nullopt, D(K::Region, C::NextRegion, P::Preview)},
        {"Shift+F6", List(), 117, Shift, std::nullopt, D(K::Region, C::PreviousRegion, P::Preview)},
        {"Tab in the list", List(), 9, None, std::nullopt, D(K::Region, C::TabNextRegion, P::Preview)},
        {"Shift+Tab in the sidebar", sidebar, 9, Shift, std::nullopt, D(K::Region, C::TabPreviousRegion, P::Preview)},
        {"Left in the list", List(), 37, None, std::nullopt, D(K::Region, C::FocusMaster, P::Preview)},
        {"Right in the sidebar", sidebar, 39, None, std::nullopt, D(K::Region, C::FocusDetail, P::Preview)},
        {"Up at the sidebar's edge", With(sidebar, [](KeyFocus& f) { f.AtVerticalBoundary = true; }), 38, None,
         std::nullopt, D(K::Region, C::FocusUp, P::Preview)},
        {"Up inside the sidebar", sidebar, 38, None, std::nullopt, NativePreview},
        {"Down in a settings text box", Region(R::Settings, ShortcutScope::Shell, true), 40, None, std::nullopt,
         NativePreview},
        {"Down at the edge of a settings text box",
         With(Region(R::Settings, ShortcutScope::Shell, true), [](KeyFocus& f) { f.AtVerticalBoundary = true; }), 40,
         None, std::nullopt, D(K::Region, C::FocusDown, P::Bubble)},
        {"Down from the header's text at its edge", With(headerText, [](KeyFocus& f) { f.AtVerticalBoundary = true; }),
         40, None, std::nullopt, D(K::Region, C::FocusDown, P::Preview)},
        {"Enter in the incoming panel", Region(R::Sources, ShortcutScope::Shell), 13, None, std::nullopt,
         D(K::Region, std::nullopt, P::Preview)},
        // Space
        {"Space in the list", List(), 32, None, std::nullopt, D(K::Command, C::NewTodoBelow, P::Preview)},
        {"Shift+Space in the list", List(), 32, Shift, std::nullopt, NativePreview},
        {"Ctrl+Space in the list", List(), 32, Ctrl, std::nullopt, NativePreview},
        {"Space on a native control", With(List(), [](KeyFocus& f) { f.BlocksSpace = true; }), 32, None, std::nullopt,
         NativePreview},
        {"Space with a draft", With(List(), [](KeyFocus& f) { f.HasDraft = true; }), 32, None, std::nullopt,
         NativePreview},
        {"Space while the card's to-do is gone", With(List(), [](KeyFocus& f) { f.CardGone = true; }), 32, None,
         std::nullopt, D(K::Contain, std::nullopt, P::Preview)},
        // list navigation and phases
        {"Home in the list", List(), 36, None, std::nullopt, NativeBubble},
        {"Alt+Up in the list", List(), 38, Alt, std::nullopt, D(K::Command, C::First, P::Preview)},
        {"Ctrl+Home in the list", List(), 36, Ctrl, std::nullopt, D(K::Command, C::ScrollFirst, P::Preview)},
        {"Ctrl+Up in the list", List(), 38, Ctrl, std::nullopt, D(K::Command, C::ReorderUp, P::Preview)},
        {"Ctrl+Alt+Up in the list", List(), 38, Ctrl | Alt, std::nullopt, D(K::Command, C::ReorderFirst, P::Preview)},
        {"Enter in the list", List(), 13, None, std::nullopt, D(K::Command, C::OpenSelection, P::Preview)},
        {"Ctrl+Right in a text box", headerText, 39, Ctrl, std::nullopt, NativeBubble},
        {"Ctrl+1 anywhere", card, 49, Ctrl, std::nullopt, D(K::Command, C::Inbox, P::Bubble)},
        {"F1", sidebar, 112, None, std::nullopt, D(K::Command, C::KeyboardHelp, P::Bubble)},
        // the diagnostics chord has no wired row: the tag filter's relaxed row (Shift ignored) takes it
        {"Ctrl+Alt+Shift+F", List(), 70, Ctrl | Alt | Shift, std::nullopt,
         D(K::Command, C::FilterTagShortcut, P::Bubble)},
        {"a blocking popup leaves every key", With(List(), [](KeyFocus& f) { f.BlocksPopup = true; }), 75, Ctrl,
         std::nullopt, NativeBubble},
        // tag shortcuts
        {"Ctrl+B in the list", List(), 66, Ctrl, std::nullopt, D(K::Command, C::ToggleTagShortcut, P::Bubble)},
        {"Ctrl+Alt+B in the list", List(), 66, Ctrl | Alt, std::nullopt,
         D(K::Command, C::FilterTagShortcut, P::Bubble)},
        {"Ctrl+Alt+Shift+B in the list", List(), 66, Ctrl | Alt | Shift, std::nullopt,
         D(K::Command, C::FilterTagShortcut, P::Bubble)},
        {"Ctrl+B in a text box", headerText, 66, Ctrl, std::nullopt, NativePreview},
        // the Quick Entry window
        {"Quick Entry Esc", QuickEntryCard(true), 27, Shift, std::nullopt, D(K::Command, C::CloseCard, P::Preview)},
        {"Quick Entry Ctrl+Enter", QuickEntryCard(true), 13, Ctrl | Shift, std::nullopt,
         D(K::Command, C::SaveClose, P::Preview)},
        {"Quick Entry Ctrl+T", QuickEntryCard(true), 84, Ctrl, std::nullopt, D(K::Command, C::Today, P::Preview)},
        {"Quick Entry Up in the text", QuickEntryCard(true), 38, None, std::nullopt, NativePreview},
        {"Quick Entry Up at the text's edge", QuickEntryCard(true, true), 38, None, std::nullopt,
         D(K::Region, C::FocusUp, P::Bubble)},
        {"Quick Entry Left on a button", QuickEntryCard(false), 37, None, std::nullopt,
         D(K::Region, C::FocusMaster, P::Bubble)},
        {"Quick Entry typed letter", QuickEntryCard(false), 0, None, u'a', NativePreview},
    };
    for (const DecisionCase& c : cases) {
        const KeyDecision actual = KeyOwnership::Resolve(c.Focus, c.Key, c.Modifiers, c.Character);
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all
        // the failing rows.
        EXPECT_EQ(actual, c.Expected) << c.Name << ": got " << actual.ToString().toStdString() << ", expected "
                                      << c.Expected.ToString().toStdString();
    }
}

// ResolveEvent asks about the key first and turns to the typed text just when that answer is
// native. This is how one event can serve both a shortcut and quick find.
TEST(KeyOwnership, ResolveEventTriesTheTypedTextWhenTheKeyIsNative)
{
    // Key 65 without modifiers is native in the list, so the text decides, and the letter a starts
    // quick find.
    EXPECT_EQ(KeyOwnership::ResolveEvent(List(), 65, None, QStringLiteral("a")),
              D(K::Command, C::QuickFindCharacter, P::Bubble));
    // Space is decided by the key
    EXPECT_EQ(KeyOwnership::ResolveEvent(List(), 32, None, QStringLiteral(" ")),
              D(K::Command, C::NewTodoBelow, P::Preview));
    // Control keeps the key's answer, so does a control character
    EXPECT_EQ(
        KeyOwnership::ResolveEvent(Region(R::Header, ShortcutScope::Shell, true), 66, Ctrl, QStringLiteral("\x02")),
        NativePreview);
    // Both attempts end native: the key has no shortcut, and a dash is punctuation, which does not
    // start quick find.
    EXPECT_EQ(KeyOwnership::ResolveEvent(List(), 189, None, QStringLiteral("-")), NativePreview);
}

TEST(KeyOwnership, StepsAnswerOnTheirOwn)
{
    // The notes scopes are widened by the scope around them, so shortcuts of the card keep working
    // while its notes have the focus. Scopes are bit flags, and a scope such as List comes back
    // unchanged.
    EXPECT_EQ(KeyOwnership::EffectiveScope(ShortcutScope::CardNotes), ShortcutScope::Card | ShortcutScope::CardNotes);
    EXPECT_EQ(KeyOwnership::EffectiveScope(ShortcutScope::QuickEntryNotes),
              ShortcutScope::QuickEntry | ShortcutScope::QuickEntryNotes);
    EXPECT_EQ(KeyOwnership::EffectiveScope(ShortcutScope::List), ShortcutScope::List);
    // Esc closes whatever modifiers are held, but Enter needs Control: Ctrl+Shift+Enter saves, and
    // Shift+Enter gives no command, so it can still reach the text.
    EXPECT_EQ(KeyOwnership::WindowCommand(27, Ctrl | Alt), C::CloseCard);
    EXPECT_EQ(KeyOwnership::WindowCommand(13, Ctrl | Shift), C::SaveClose);
    EXPECT_FALSE(KeyOwnership::WindowCommand(13, Shift).has_value());
    // Enter, the arrows, Delete, Backspace and Esc belong to the incoming panel. This is the step
    // behind the table's rows where Esc and Enter in Sources go to the region without a command.
    for (int key : {13, 39, 38, 40, 37, 46, 8, 27})
        EXPECT_TRUE(KeyOwnership::IsSourceNavigationKey(key)) << key;
    for (int key : {32, 9, 36, 65})
        EXPECT_FALSE(KeyOwnership::IsSourceNavigationKey(key)) << key;
    // Toggling a tag acts on the selected to-dos, while filtering by a tag and Select All do not
    // need a selection to work on.
    EXPECT_TRUE(KeyOwnership::TargetsListSelection(C::ToggleTagShortcut));
    EXPECT_FALSE(KeyOwnership::TargetsListSelection(C::FilterTagShortcut));
    EXPECT_FALSE(KeyOwnership::TargetsListSelection(C::SelectAll));
    EXPECT_EQ(KeyOwnership::PhaseFor(R::Sidebar, C::OpenLink), P::Preview);
    // The phase depends on region and command together: Select All runs in Preview in the list,
    // ahead of the focused widget, but waits for Bubble in the sidebar.
    EXPECT_EQ(KeyOwnership::PhaseFor(R::Sidebar, C::SelectAll), P::Bubble);
    EXPECT_EQ(KeyOwnership::PhaseFor(R::List, C::SelectAll), P::Preview);
    // the markdown rows never resolve: Ctrl+I in the notes has no implemented row
    KeyFocus notes = Region(R::Card, ShortcutScope::CardNotes, true);
    // A null result means that no shortcut applies, so callers must check the pointer before
    // reading it.
    EXPECT_EQ(KeyOwnership::Definition(notes, KeyOwnership::EffectiveScope(notes.Scope), 73, Ctrl), nullptr);
    // the card scope reaches the task rows from the notes: Ctrl+] shifts the date, not the indent
    const ShortcutDefinition* later =
        KeyOwnership::Definition(notes, KeyOwnership::EffectiveScope(notes.Scope), 221, Ctrl);
    // ASSERT stops the test here, because the next line reads through the pointer.
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->Command, C::WhenLaterDay);
}

TEST(FocusPolicies, RegionCycleAndArrows)
{
    // The results follow the order of this list and wrap at its end, so Actions is followed by
    // Sidebar. The third argument reverses the direction: starting from None, forwards gives
    // Sidebar and backwards gives Actions.
    const QList<R> all{R::Sidebar, R::Settings, R::Header, R::Sources, R::TagFilter, R::List, R::Card, R::Actions};
    EXPECT_EQ(ShellFocusPolicy::Next(R::Card, all, false, true), R::Actions);
    // With the last argument true, Settings is passed over and Sidebar leads to Header; with
    // false, the next line stops at Settings. TagFilter is skipped in the same way on the step
    // from Sources to List.
    EXPECT_EQ(ShellFocusPolicy::Next(R::Sidebar, all, false, true), R::Header);
    EXPECT_EQ(ShellFocusPolicy::Next(R::Sidebar, all, false, false), R::Settings);
    EXPECT_EQ(ShellFocusPolicy::Next(R::Sources, all, false, true), R::List);
    EXPECT_EQ(ShellFocusPolicy::Next(R::None, all, true, true), R::Actions);
    EXPECT_EQ(ShellFocusPolicy::Next(R::None, all, false, true), R::Sidebar);
    EXPECT_EQ(ShellFocusPolicy::Next(R::Actions, all, false, true), R::Sidebar);
    // A lone region is its own successor. If the skipping leaves no region, or the list is empty,
    // the answer is None and there is nowhere to move the focus.
    EXPECT_EQ(ShellFocusPolicy::Next(R::List, {R::List}, false, true), R::List);
    EXPECT_EQ(ShellFocusPolicy::Next(R::List, {R::Settings, R::TagFilter}, true, true), R::None);
    EXPECT_EQ(ShellFocusPolicy::Next(R::List, {}, false, false), R::None);

    // With no region focused, Down enters the list even though all three flags are false.
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::None, 40, None, false, false, false), R::List);
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::Actions, 40, None, false, false, true), R::List);
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::Actions, 40, None, false, false, false), R::None);
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::Header, 40, None, true, false, false), R::List);
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::Header, 40, None, false, false, false), R::None);
    // Going up from the list to the header takes both the first and the second flag; the next line
    // drops the second and gets None.
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::List, 38, None, true, true, false), R::Header);
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::List, 38, None, true, false, false), R::None);
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::Sources, 37, None, false, false, false), R::Sidebar);
    // Shift blocks the move. Without it, Right in the sidebar is a region move in the table above.
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::Sidebar, 39, Shift, false, false, false), R::None);
    // The card gives up no arrow here even with all three flags set, which agrees with the table,
    // where its vertical keys are contained.
    EXPECT_EQ(ShellFocusPolicy::Arrow(R::Card, 38, None, true, true, true), R::None);
}

TEST(FocusPolicies, SpaceContentListEntryAndCardText)
{
    using S = SpaceOwner;
    // Creating a to-do needs the first flag on, the next two off, and neither of the two owners
    // may be a text input. Navigation and List do not stand in the way.
    EXPECT_TRUE(SpacePolicy::Creates(true, false, false, S::Navigation, S::List));
    EXPECT_FALSE(SpacePolicy::Creates(true, false, false, S::TextInput, S::Surface));
    EXPECT_FALSE(SpacePolicy::Creates(true, false, false, S::Surface, S::TextInput));
    EXPECT_FALSE(SpacePolicy::Creates(true, true, false, S::Surface, S::Surface));
    EXPECT_FALSE(SpacePolicy::Creates(true, false, true, S::Surface, S::Surface));
    EXPECT_FALSE(SpacePolicy::Creates(false, false, false, S::Surface, S::Surface));
    EXPECT_TRUE(ContentFocusPolicy::Allows(true, false, false, false, true));
    EXPECT_FALSE(ContentFocusPolicy::Allows(true, false, true, false, true));

    // An index past the end is pulled back to the last row, so 9 of 5 rows gives 4, and -1 becomes
    // 0. An empty list gives -1, which callers must not use as a row. A valid index such as 2 is
    // kept.
    EXPECT_EQ(ListEntryPolicy::TargetIndex(5, 9, true), 4);
    EXPECT_EQ(ListEntryPolicy::TargetIndex(5, -1, false), 0);
    EXPECT_EQ(ListEntryPolicy::TargetIndex(0, 0, false), -1);
    EXPECT_EQ(ListEntryPolicy::TargetIndex(5, 2, true), 2);

    // The numbers after the modifiers are the text length, the caret and the selection length.
    // Left leaves the text backwards, -1, because the caret is at 0; Shift turns it into 0, stay,
    // since that chord extends a selection.
    EXPECT_EQ(CardTextPolicy::Direction(37, None, 4, 0, 0, false, false), -1);
    EXPECT_EQ(CardTextPolicy::Direction(37, Shift, 4, 0, 0, false, false), 0);
    // Right leaves forwards once the caret is at 4 of 4. At 3 of 4 the next line stays, even
    // though the caret is on the last line.
    EXPECT_EQ(CardTextPolicy::Direction(39, None, 4, 4, 0, false, false), 1);
    EXPECT_EQ(CardTextPolicy::Direction(39, None, 4, 3, 0, false, true), 0);
    // Up and Down depend on the line and not on the caret: Up leaves from the first line and Down
    // from the last, here with the caret in the middle at 2. A selection of one character keeps
    // Down in the text.
    EXPECT_EQ(CardTextPolicy::Direction(38, None, 4, 2, 0, true, false), -1);
    EXPECT_EQ(CardTextPolicy::Direction(40, None, 4, 2, 0, false, true), 1);
    EXPECT_EQ(CardTextPolicy::Direction(40, None, 4, 2, 1, false, true), 0);
}

TEST(FocusPolicies, QuickEntryMovesBetweenItsGroups)
{
    using Pos = QuickEntryPosition;
    // A position is a group and a place in it, and the last four numbers are the sizes of groups 0
    // to 3. Going down into group 3 lands on its last place, index 2 of 3.
    EXPECT_EQ(QuickEntryFocusPolicy::Move({2, 0}, C::FocusDown, 1, 1, 3, 3), (Pos{3, 2}));
    EXPECT_EQ(QuickEntryFocusPolicy::Move({2, 1}, C::FocusUp, 1, 2, 3, 3), (Pos{1, 1}));
    // Group 1 is empty, so the move passes over it to group 0. Two lines below the end, the same
    // rule skips both empty groups on the way down from 0 to 3.
    EXPECT_EQ(QuickEntryFocusPolicy::Move({2, 1}, C::FocusUp, 1, 0, 3, 3), (Pos{0, 0}));
    EXPECT_EQ(QuickEntryFocusPolicy::Move({2, 1}, C::FocusDetail, 1, 0, 3, 3), (Pos{2, 2}));
    // There is no wrapping: at the last place of a group, or beyond the first or last group, the
    // answer is empty and the focus stays where it is.
    EXPECT_EQ(QuickEntryFocusPolicy::Move({2, 2}, C::FocusDetail, 1, 0, 3, 3), std::nullopt);
    EXPECT_EQ(QuickEntryFocusPolicy::Move({0, 0}, C::FocusDown, 1, 0, 2, 3), (Pos{2, 0}));
    EXPECT_EQ(QuickEntryFocusPolicy::Move({0, 0}, C::FocusDown, 1, 0, 0, 3), (Pos{3, 2}));
    EXPECT_EQ(QuickEntryFocusPolicy::Move({0, 0}, C::FocusUp, 2, 1, 1, 1), std::nullopt);
    // Group 0 is stacked vertically, so with two places Down goes from the first to the second
    // before it leaves the group. Coming up from group 1 enters it at that second place.
    EXPECT_EQ(QuickEntryFocusPolicy::Move({0, 0}, C::FocusDown, 2, 1, 1, 1), (Pos{0, 1}));
    EXPECT_EQ(QuickEntryFocusPolicy::Move({1, 0}, C::FocusUp, 2, 1, 1, 1), (Pos{0, 1}));
    EXPECT_EQ(QuickEntryFocusPolicy::Move({1, 0}, C::FocusDown, 2, 1, 0, 2), (Pos{3, 1}));
    // Group 2 is entered at its first place: index 1 in group 3 is not carried over, although
    // group 2 has two places.
    EXPECT_EQ(QuickEntryFocusPolicy::Move({3, 1}, C::FocusUp, 1, 1, 2, 2), (Pos{2, 0}));
    EXPECT_EQ(QuickEntryFocusPolicy::Move({3, 1}, C::FocusDown, 1, 1, 2, 2), std::nullopt);
    EXPECT_EQ(QuickEntryFocusPolicy::Move({3, 1}, C::FocusMaster, 1, 1, 2, 2), (Pos{3, 0}));
    // A position outside its group, here place 5 of 1 and then place -1, is refused instead of
    // being clamped, so an outdated position does not move the focus.
    EXPECT_EQ(QuickEntryFocusPolicy::Move({1, 5}, C::FocusUp, 1, 1, 2, 2), std::nullopt);
    EXPECT_EQ(QuickEntryFocusPolicy::Move({0, -1}, C::FocusDown, 1, 1, 2, 2), std::nullopt);
}

// The policy turns a command into an action number and an amount. For date shifts the amount is in
// days and signed, so a week earlier is -7 and a day later is 1; other actions carry 0. Copy has
// no action in Quick Entry and gives 0 and 0, the same pair a plain letter gets.
TEST(FocusPolicies, QuickEntryKeyActions)
{
    EXPECT_EQ(QuickEntryKeyPolicy::Select(C::SaveClose), (QuickEntryKeyAction{1, 0}));
    EXPECT_EQ(QuickEntryKeyPolicy::Select(C::WhenEarlierWeek), (QuickEntryKeyAction{8, -7}));
    EXPECT_EQ(QuickEntryKeyPolicy::Select(C::DeadlineLaterDay), (QuickEntryKeyAction{10, 1}));
    EXPECT_EQ(QuickEntryKeyPolicy::Select(C::Move), (QuickEntryKeyAction{13, 0}));
    EXPECT_EQ(QuickEntryKeyPolicy::Select(C::Copy), (QuickEntryKeyAction{0, 0}));
}

} // namespace
