/*
 * Holds the program's shortcut table and answers questions about it. The constant rows are turned
 * once, on first use, into a catalog of definitions plus an index from command to rows, which the
 * lookups and chord tests share. Matches is the central test: ListMatches and Is prepare its
 * arguments, and MatchesKey compares the key alone. None of these tests looks at a row's scope or
 * its Implemented flag, so that is left to the caller. A second, separate list holds the chords of
 * native text fields.
 */
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/MenuEntryAccessibility.h"

#include <array>
#include <vector>

namespace Quillmere::Tasks::App::Keyboard {

namespace {

using C = ShortcutCommand;
// Short names keep each table row on one line and are combined with | there.
constexpr ShortcutModifiers Non = ShortcutModifiers::None;
constexpr ShortcutModifiers Alt = ShortcutModifiers::Alt;
constexpr ShortcutModifiers Ctl = ShortcutModifiers::Control;
constexpr ShortcutModifiers Sft = ShortcutModifiers::Shift;
constexpr ShortcutModifiers Win = ShortcutModifiers::Windows;

// A row in a form that can be a compile-time constant; the catalog converts it to a
// ShortcutDefinition. Scope holds the raw ShortcutScope bits: 0x107 is Shell, Sidebar, List and
// TagFilter (1 + 2 + 4 + 256), and 0x16F adds Card, QuickEntry and QuickEntryNotes (8 + 32 + 64).
struct Row {
    C Command;
    std::int32_t Key;
    ShortcutModifiers Modifiers;
    std::uint32_t Scope;
    const char16_t* MenuText;
    bool Implemented;
};

// The table, in its order: Get answers a command's first row, the keyboard help joins a command's chord
// texts in row order, accelerators are installed in row order.
// clang-format off
constexpr Row Table[] = {
    {C::KeyboardHelp, 112, Non, 0x11F, u"F1", true},
    {C::FocusDiagnostics, 70, Ctl|Alt|Sft, 0x11F, u"Ctrl+Alt+Shift+F", false},
    {C::CloseKeyboardHelp, 27, Non, 0x400, u"Esc", true},
    {C::Inbox, 49, Ctl, 0x11F, u"Ctrl+1", true},
    {C::TodayView, 50, Ctl, 0x11F, u"Ctrl+2", true},
    {C::Upcoming, 51, Ctl, 0x11F, u"Ctrl+3", true},
    {C::AnytimeView, 52, Ctl, 0x11F, u"Ctrl+4", true},
    {C::SomedayView, 53, Ctl, 0x11F, u"Ctrl+5", true},
    {C::Logbook, 54, Ctl, 0x11F, u"Ctrl+6", true},
    {C::QuickFind, 79, Ctl|Sft, 0x11F, u"Ctrl+Shift+O", true},
    {C::QuickFind, 70, Ctl, 0x11F, u"Ctrl+F", true},
    {C::ParentList, 76, Ctl, 0x10F, u"Ctrl+L", true},
    {C::OpenSelection, 13, Non, 0x4, u"Enter", true},
    {C::OpenSelection, 39, Ctl, 0x4, u"Ctrl+Right", true},
    {C::Back, 37, Ctl, 0x11F, u"Ctrl+Left", true},
    {C::Back, 37, Alt, 0x11F, u"Alt+Left", true},
    {C::NextRegion, 117, Non, 0x11F, u"F6", true},
    {C::PreviousRegion, 117, Sft, 0x11F, u"Shift+F6", true},
    {C::TabNextRegion, 9, Non, 0x107, u"Tab", true},
    {C::TabPreviousRegion, 9, Sft, 0x107, u"Shift+Tab", true},
    {C::FocusUp, 38, Non, 0x17F, u"Up", true},
    {C::FocusDown, 40, Non, 0x17F, u"Down", true},
    {C::FocusMaster, 37, Non, 0x17F, u"Left", true},
    {C::FocusDetail, 39, Non, 0x17F, u"Right", true},
    {C::TogglePane, 191, Ctl, 0x11F, u"Ctrl+/", true},
    {C::TogglePane, 111, Ctl, 0x11F, u"Ctrl+/", true},
    {C::NewTodo, 78, Ctl, 0x11F, u"Ctrl+N", true},
    {C::NewTodoBelow, 32, Non, 0x7, u"Space", true},
    {C::NewProject, 78, Ctl|Alt, 0x11F, u"Ctrl+Alt+N", true},
    {C::NewHeading, 78, Ctl|Sft, 0x11F, u"Ctrl+Shift+N", true},
    {C::HeadingFromSelection, 78, Ctl|Alt|Sft, 0x11F, u"Ctrl+Alt+Shift+N", true},
    {C::QuickEntry, 32, Ctl, 0x80, u"Ctrl+Space", true},
    {C::QuickEntryAutoFill, 32, Ctl|Alt, 0x80, u"Ctrl+Alt+Space", false},
    {C::SaveClose, 13, Ctl, 0x78, u"Ctrl+Enter", true},
    {C::CloseCard, 27, Non, 0x78, u"Esc", true},
    {C::Checklist, 76, Ctl|Sft, 0x16F, u"Ctrl+Shift+L", true},
    {C::Duplicate, 68, Ctl, 0x10F, u"Ctrl+D", true},
    {C::Copy, 67, Ctl, 0x107, u"Ctrl+C", true},
    {C::Paste, 86, Ctl, 0x107, u"Ctrl+V", true},
    {C::SelectionMenu, 121, Sft, 0x107, u"Shift+F10", true},
    {C::SelectionMenu, 93, Non, 0x107, u"Menu", true},
    {C::Complete, 75, Ctl, 0x10F, u"Ctrl+K", true},
    {C::Cancel, 75, Ctl|Alt, 0x10F, u"Ctrl+Alt+K", true},
    {C::Delete, 46, Non, 0x107, u"Delete", true},
    {C::Delete, 8, Non, 0x107, u"Backspace", true},
    {C::LogCompleted, 89, Ctl|Sft, 0x11F, u"Ctrl+Shift+Y", true},
    {C::Undo, 90, Ctl, 0x10F, u"Ctrl+Z", true},
    {C::Redo, 89, Ctl, 0x10F, u"Ctrl+Y", true},
    {C::Redo, 90, Ctl|Sft, 0x10F, u"Ctrl+Shift+Z", true},
    {C::First, 36, Non, 0x4, u"Home", true},
    {C::First, 38, Alt, 0x4, u"Alt+Up", true},
    {C::Last, 35, Non, 0x4, u"End", true},
    {C::Last, 40, Alt, 0x4, u"Alt+Down", true},
    {C::ExtendUp, 38, Sft, 0x4, u"Shift+Up", true},
    {C::ExtendDown, 40, Sft, 0x4, u"Shift+Down", true},
    {C::ExtendFirst, 36, Sft, 0x4, u"Shift+Home", true},
    {C::ExtendLast, 35, Sft, 0x4, u"Shift+End", true},
    {C::SelectAll, 65, Ctl, 0x105, u"Ctrl+A", true},
    {C::ClearSelection, 27, Non, 0x4, u"Esc", true},
    {C::Move, 77, Ctl|Sft, 0x16F, u"Ctrl+Shift+M", true},
    {C::MoveCopiedHere, 86, Ctl|Alt, 0x4, u"Ctrl+Alt+V", false},
    {C::ReorderUp, 38, Ctl, 0x107, u"Ctrl+Up", true},
    {C::ReorderDown, 40, Ctl, 0x107, u"Ctrl+Down", true},
    {C::ReorderFirst, 38, Ctl|Alt, 0x107, u"Ctrl+Alt+Up", true},
    {C::ReorderLast, 40, Ctl|Alt, 0x107, u"Ctrl+Alt+Down", true},
    {C::PageUp, 33, Non, 0x4, u"PageUp", true},
    {C::PageDown, 34, Non, 0x4, u"PageDown", true},
    {C::ScrollFirst, 36, Ctl, 0x4, u"Ctrl+Home", true},
    {C::ScrollLast, 35, Ctl, 0x4, u"Ctrl+End", true},
    {C::WhenPicker, 83, Ctl, 0x16F, u"Ctrl+S", true},
    {C::Today, 84, Ctl, 0x16F, u"Ctrl+T", true},
    {C::Evening, 69, Ctl, 0x16F, u"Ctrl+E", true},
    {C::Anytime, 82, Ctl, 0x16F, u"Ctrl+R", true},
    {C::Someday, 79, Ctl, 0x16F, u"Ctrl+O", true},
    {C::WhenLaterDay, 221, Ctl, 0x16F, u"Ctrl+]", true},
    {C::WhenEarlierDay, 219, Ctl, 0x16F, u"Ctrl+[", true},
    {C::WhenLaterWeek, 221, Ctl|Sft, 0x16F, u"Ctrl+Shift+]", true},
    {C::WhenEarlierWeek, 219, Ctl|Sft, 0x16F, u"Ctrl+Shift+[", true},
    {C::DeadlinePicker, 68, Ctl|Sft, 0x16F, u"Ctrl+Shift+D", true},
    {C::DeadlineLaterDay, 190, Ctl, 0x16F, u"Ctrl+.", true},
    {C::DeadlineEarlierDay, 188, Ctl, 0x16F, u"Ctrl+,", true},
    {C::DeadlineLaterWeek, 190, Ctl|Sft, 0x16F, u"Ctrl+Shift+.", true},
    {C::DeadlineEarlierWeek, 188, Ctl|Sft, 0x16F, u"Ctrl+Shift+,", true},
    {C::Repeat, 82, Ctl|Sft, 0x10F, u"Ctrl+Shift+R", true},
    {C::TagsWindow, 84, Ctl|Alt, 0x11F, u"Ctrl+Alt+T", true},
    {C::Tags, 84, Ctl|Sft, 0x16F, u"Ctrl+Shift+T", true},
    {C::Person, 80, Ctl|Sft, 0x10F, u"Ctrl+Shift+P", true},
    {C::ClearTagFilter, 27, Non, 0x100, u"Esc", true},
    {C::OpenLink, 13, Ctl|Alt, 0x10F, u"Ctrl+Alt+Enter", true},
    {C::Rename, 113, Non, 0x11F, u"F2", true},
    {C::LeaveSearch, 27, Non, 0x200, u"Esc", true},
    {C::LaterItems, 69, Ctl|Sft, 0x11F, u"Ctrl+Shift+E", true},
    {C::FindText, 70, Ctl|Sft, 0x18, u"Ctrl+Shift+F", true},
    {C::ReplaceText, 72, Ctl, 0x18, u"Ctrl+H", true},
    {C::FindNext, 114, Non, 0x18, u"F3", true},
    {C::FindNext, 71, Ctl, 0x18, u"Ctrl+G", true},
    {C::FindPrevious, 114, Sft, 0x18, u"Shift+F3", true},
    {C::FindPrevious, 71, Ctl|Sft, 0x18, u"Ctrl+Shift+G", true},
    {C::ConfirmFieldFind, 13, Non, 0x18, u"Enter", true},
    {C::ConfirmFieldFind, 13, Sft, 0x18, u"Shift+Enter", true},
    {C::MarkdownHeading1, 49, Ctl|Alt, 0x50, u"Ctrl+Alt+1", false},
    {C::MarkdownHeading2, 50, Ctl|Alt, 0x50, u"Ctrl+Alt+2", false},
    {C::MarkdownItalic, 73, Ctl, 0x50, u"Ctrl+I", false},
    {C::MarkdownBold, 66, Ctl, 0x50, u"Ctrl+B", false},
    {C::MarkdownBulletList, 56, Ctl|Sft, 0x50, u"Ctrl+Shift+8", false},
    {C::MarkdownNumberedList, 55, Ctl|Sft, 0x50, u"Ctrl+Shift+7", false},
    {C::MarkdownLink, 75, Ctl|Sft, 0x50, u"Ctrl+Shift+K", false},
    {C::MarkdownCode, 74, Ctl|Sft, 0x50, u"Ctrl+Shift+J", false},
    {C::MarkdownCodeBlock, 74, Ctl|Alt|Sft, 0x50, u"Ctrl+Alt+Shift+J", false},
    {C::MarkdownIndent, 221, Ctl, 0x10, u"Ctrl+]", false},
    {C::MarkdownIndentLess, 219, Ctl, 0x10, u"Ctrl+[", false},
    {C::MarkdownTaskList, 57, Ctl|Sft, 0x50, u"Ctrl+Shift+9", false},
    {C::MarkdownComplete, 75, Ctl, 0x50, u"Ctrl+K", false},
    {C::MarkdownCancel, 75, Ctl|Alt, 0x50, u"Ctrl+Alt+K", false},
    {C::MarkdownQuote, 222, Ctl, 0x50, u"Ctrl+'", false},
    {C::MarkdownHighlight, 85, Ctl|Sft, 0x50, u"Ctrl+Shift+U", false},
    {C::MarkdownStrike, 88, Ctl|Sft, 0x50, u"Ctrl+Shift+X", false},
    {C::ToggleTagShortcut, 0, Ctl, 0x107, u"Ctrl+<tag shortcut>", true},
    {C::FilterTagShortcut, 0, Ctl|Alt, 0x107, u"Ctrl+Alt+<tag shortcut>", true},
    {C::QuickFindCharacter, 0, Non, 0x7, u"<letter or digit>", true},
};
// clang-format on
static_assert(std::size(Table) == 120);

// clang-format off
constexpr NativeChord NativeChords[] = {
    {65, Ctl},       {67, Ctl},       {86, Ctl},       {88, Ctl},       {8, Ctl},        {46, Ctl},  {90, Ctl},
    {89, Ctl},       {90, Ctl | Sft}, {37, Ctl},       {39, Ctl},       {36, Non},       {35, Non},  {36, Ctl},
    {35, Ctl},       {37, Sft},       {38, Sft},       {39, Sft},       {40, Sft},       {36, Sft},  {35, Sft},
};
// clang-format on
static_assert(std::size(NativeChords) == 21);

// ByCommand holds positions in Rows, so the two must be built together and Rows must not be
// reordered afterwards.
struct Catalog {
    QList<ShortcutDefinition> Rows;
    // per command, the indices of its rows in table order
    std::array<std::vector<int>, ShortcutCommandCount> ByCommand;
};

const Catalog& TheCatalog()
{
    // Built on the first call and constant from then on, so references to its rows stay valid
    // while the program runs. The language makes this initialization happen once even if several
    // threads arrive together.
    static const Catalog catalog = [] {
        Catalog c;
        c.Rows.reserve(std::size(Table));
        for (const Row& r : Table) {
            // The size before the append is the position the new row is about to get, so this line
            // must come first. QuickFind, the tenth and eleventh row, ends up with 9 and 10.
            c.ByCommand[static_cast<int>(r.Command)].push_back(static_cast<int>(c.Rows.size()));
            c.Rows.append(ShortcutDefinition{r.Command, r.Key, r.Modifiers, static_cast<ShortcutScope>(r.Scope),
                                             QString::fromUtf16(r.MenuText), r.Implemented});
        }
        return c;
    }();
    return catalog;
}

// Null means a number outside the enum's range; a command in range but without a row gives an
// empty list instead, and callers have to allow for both.
const std::vector<int>* RowsOf(ShortcutCommand command)
{
    const auto value = static_cast<int>(command);
    if (value < 0 || value >= ShortcutCommandCount)
        return nullptr;
    return &TheCatalog().ByCommand[value];
}

// The modifiers that may be held or not when a key is matched in a list. Ignoring them makes
// chords overlap: Ctrl+Alt+Up matches ReorderUp, where Alt is ignored, as well as ReorderFirst,
// and Ctrl+Shift+] matches both WhenLaterDay and WhenLaterWeek. Code that tests both commands of
// such a pair therefore depends on the order of its tests.
ShortcutModifiers ListIgnored(ShortcutCommand command)
{
    switch (command) {
    // With just Control left to compare, Shift+Enter still opens the selection, while Ctrl+Enter
    // does not match its Enter row.
    case C::OpenSelection:
    case C::Complete:
        return Win | Alt | Sft;
    // All four modifiers are ignored, so the key alone decides.
    case C::CloseCard:
        return Win | Alt | Ctl | Sft;
    case C::Delete:
    case C::WhenLaterDay:
    case C::WhenEarlierDay:
    case C::DeadlineLaterDay:
    case C::DeadlineEarlierDay:
    case C::FilterTagShortcut:
        return Win | Sft;
    case C::ReorderUp:
    case C::ReorderDown:
        return Win | Alt;
    // Other commands need Control, Alt and Shift exactly as in their row; a held Windows key makes
    // no difference.
    default:
        return Win;
    }
}

} // namespace

const QList<ShortcutDefinition>& Shortcuts::All()
{
    return TheCatalog().Rows;
}

// Answers the first row in table order, whether implemented or not: for QuickFind that is
// Ctrl+Shift+O, not Ctrl+F. Moving rows of one command therefore changes the chord that menus
// show. The reference points into the catalog.
const ShortcutDefinition& Shortcuts::Get(ShortcutCommand command)
{
    const std::vector<int>* rows = RowsOf(command);
    // Covers both a number out of range and a command without rows, so front() below is not
    // reached on an empty list.
    if (!rows || rows->empty())
        throw Foundation::InvalidOperationException(
            QStringLiteral("No shortcut is defined for %1.").arg(ShortcutCommandName(command)));
    return TheCatalog().Rows[rows->front()];
}

// Compares the key alone; modifiers are the caller's part. The rows with key code 0 stand for many
// keys and cannot be compared by number, so they are handled by command.
bool Shortcuts::MatchesKey(const ShortcutDefinition& definition, std::int32_t key)
{
    switch (definition.Command) {
    case C::ToggleTagShortcut:
    case C::FilterTagShortcut:
        // A letter or digit is enough here, whether or not a tag uses it. Ctrl+K thus fits
        // ToggleTagShortcut as well as Complete.
        return TagCharacter(key).has_value();
    // Typing a character is not matched by key code, so this row answers no to every key, even to
    // a key of 0 that would equal its KeyCode.
    case C::QuickFindCharacter:
        return false;
    default:
        return definition.KeyCode == key;
    }
}

// True when one of the command's rows has this key and the same modifiers, leaving out the ignored
// ones on both sides. An unknown command matches nothing.
bool Shortcuts::Matches(ShortcutCommand command, std::int32_t key, ShortcutModifiers modifiers,
                        ShortcutModifiers ignoredModifiers)
{
    const std::vector<int>* rows = RowsOf(command);
    if (!rows)
        return false;
    // Masking both sides lets an ignored modifier be absent, held or even part of the row. With
    // Shift ignored, the Delete row without modifiers matches Shift+Delete, while Ctrl+Delete
    // still differs in Control.
    const ShortcutModifiers kept = ~ignoredModifiers;
    const QList<ShortcutDefinition>& all = TheCatalog().Rows;
    for (int i : *rows) {
        const ShortcutDefinition& d = all[i];
        if (MatchesKey(d, key) && (d.Modifiers & kept) == (modifiers & kept))
            return true;
    }
    return false;
}

// Same test as Matches, with the tolerated modifiers chosen by the command instead of the caller.
bool Shortcuts::ListMatches(ShortcutCommand command, std::int32_t key, ShortcutModifiers modifiers)
{
    return Matches(command, key, modifiers, ListIgnored(command));
}

// For callers that hold the modifiers as separate flags; they are packed into one value and passed
// on to Matches.
bool Shortcuts::Is(ShortcutCommand command, std::int32_t key, bool control, bool alt, bool shift, bool windows,
                   ShortcutModifiers ignoredModifiers)
{
    ShortcutModifiers modifiers = Non;
    if (control)
        modifiers |= Ctl;
    if (alt)
        modifiers |= Alt;
    if (shift)
        modifiers |= Sft;
    if (windows)
        modifiers |= Win;
    return Matches(command, key, modifiers, ignoredModifiers);
}

// Asks for the key state at the moment of the call, not for the state stored in an event, so it
// belongs in the handling of the key press itself; called later, it may miss a modifier released
// since.
ShortcutModifiers Shortcuts::ModifiersNow()
{
    using Navigation::KeyState;
    ShortcutModifiers modifiers = Non;
    if (KeyState::IsDown(17))
        modifiers |= Ctl;
    if (KeyState::IsDown(18))
        modifiers |= Alt;
    if (KeyState::IsDown(16))
        modifiers |= Sft;
    // The left and right Windows keys have codes of their own, and either one sets the same flag.
    if (KeyState::IsDown(91) || KeyState::IsDown(92))
        modifiers |= Win;
    return modifiers;
}

std::optional<QChar> Shortcuts::TagCharacter(std::int32_t key)
{
    // Virtual-key codes of the digits (48 to 57) and letters (65 to 90) equal their character
    // codes, so the cast is the whole conversion: 65 gives 'A'. Letters come out in upper case
    // whatever Shift is, and number pad digits, which have other codes, give none.
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        return QChar(static_cast<char16_t>(key));
    return std::nullopt;
}

// The signed step in days for the commands that move a start date or deadline. 0 means the command
// is no such step, so it can serve as the test for that too.
int Shortcuts::DateDays(ShortcutCommand command)
{
    switch (command) {
    case C::WhenLaterDay:
    case C::DeadlineLaterDay:
        return 1;
    case C::WhenEarlierDay:
    case C::DeadlineEarlierDay:
        return -1;
    case C::WhenLaterWeek:
    case C::DeadlineLaterWeek:
        return 7;
    case C::WhenEarlierWeek:
    case C::DeadlineEarlierWeek:
        return -7;
    default:
        return 0;
    }
}

bool Shortcuts::IsNativeHistory(std::int32_t key, ShortcutModifiers modifiers)
{
    // The same three chords as the Undo and Redo rows: Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z. Modifiers
    // are compared exactly, so a held Windows key makes this false. Ctrl+Shift+Y is left out,
    // being the chord of LogCompleted.
    return ((key == 89 || key == 90) && modifiers == Ctl) || (key == 90 && modifiers == (Ctl | Sft));
}

bool Shortcuts::IsNativeFieldEditing(std::int32_t key, ShortcutModifiers modifiers)
{
    // The list has no chord with the Windows key, so that flag is removed first; Windows+Ctrl+C
    // counts like Ctrl+C. The remaining modifiers must be equal: Home is listed plain, with
    // Control and with Shift, but not with Alt.
    const ShortcutModifiers withoutWindows = modifiers & ~Win;
    for (const NativeChord& chord : NativeChords)
        if (chord.Key == key && chord.Modifiers == withoutWindows)
            return true;
    return false;
}

bool Shortcuts::IsNativeTextMutation(std::int32_t key, ShortcutModifiers modifiers)
{
    // Ctrl with Backspace, Delete or X. The three are also in NativeChords, so whatever passes
    // here passes IsNativeFieldEditing as well, though not the other way round.
    return modifiers == Ctl && (key == 8 || key == 46 || key == 88);
}

// A view of the constant array; nothing is copied and the caller owns nothing.
std::span<const NativeChord> Shortcuts::NativeFieldEditing()
{
    return NativeChords;
}

// Reads the hot key from its text and falls back to the table's chord when the text does not
// parse, so callers get a usable hot key in either case.
Core::HotKey Shortcuts::QuickEntry(const QString& text)
{
    if (std::optional<Core::HotKey> parsed = Core::HotKey::Parse(text))
        return *parsed;
    // The fallback comes from the first QuickEntry row, Control with key 32, which reads
    // "Ctrl+Space"; changing that row changes the default hot key too.
    const ShortcutDefinition& row = Get(C::QuickEntry);
    Core::HotKey hotKey;
    hotKey.Control = HasAny(row.Modifiers, Ctl);
    hotKey.Alt = HasAny(row.Modifiers, Alt);
    hotKey.Shift = HasAny(row.Modifiers, Sft);
    hotKey.Windows = HasAny(row.Modifiers, Win);
    hotKey.Key = row.KeyCode;
    return hotKey;
}

// Shows just the first row's chord, so Delete is labelled with "Delete" and not "Backspace". A
// command without a row throws through Get.
QString Shortcuts::MenuActionText(const QString& text, ShortcutCommand command)
{
    return Controls::MenuEntryAccessibility::WithChord(text, Get(command).MenuText);
}

} // namespace Quillmere::Tasks::App::Keyboard
