/*
 * Gives text to shortcut commands, modifiers, scopes and whole shortcut rows. Commands are looked
 * up by number in one table, while modifiers and scopes are flag sets whose names FlagNames picks
 * bit by bit. ShortcutDefinition::ToString combines all three.
 */
#include "Quillmere.Tasks.App/Keyboard/ShortcutDefinition.h"

#include <QStringList>

namespace Quillmere::Tasks::App::Keyboard {

namespace {

// names[i] belongs to bit i, so a table lists its flags from the lowest bit up, without gaps. N
// must stay below 32, the width of the value being shifted.
template <typename Flags, std::size_t N> QString FlagNames(Flags value, const char16_t* const (&names)[N])
{
    const auto bits = static_cast<std::uint32_t>(value);
    // Zero sets no bit and would otherwise come out as an empty text.
    if (bits == 0)
        return QStringLiteral("None");
    QStringList parts;
    for (std::size_t i = 0; i < N; ++i)
        if (bits & (1u << i))
            parts.append(QString::fromUtf16(names[i]));
    // One bit beyond the table turns the whole value into a number, dropping the names already
    // gathered. With the 11 scope names, 0x11F gives "Shell, Sidebar, List, Card, CardNotes,
    // TagFilter", but 0x801 gives "2049".
    if (bits >> N)
        return QString::number(bits);
    return parts.join(QStringLiteral(", "));
}

// clang-format off
constexpr const char16_t* CommandNames[] = {
    u"KeyboardHelp", u"FocusDiagnostics", u"CloseKeyboardHelp", u"Inbox", u"TodayView", u"Upcoming",
    u"AnytimeView", u"SomedayView", u"Logbook", u"QuickFind", u"ParentList", u"OpenSelection", u"Back",
    u"NextRegion", u"PreviousRegion", u"TabNextRegion", u"TabPreviousRegion", u"FocusUp", u"FocusDown",
    u"FocusMaster", u"FocusDetail", u"TogglePane", u"NewTodo", u"NewTodoBelow", u"NewProject", u"NewHeading",
    u"HeadingFromSelection", u"QuickEntry", u"QuickEntryAutoFill", u"SaveClose", u"CloseCard", u"Checklist",
    u"Duplicate", u"Copy", u"Paste", u"SelectionMenu", u"Complete", u"Cancel", u"Delete", u"LogCompleted", u"Undo",
    u"Redo", u"First", u"Last", u"ExtendUp", u"ExtendDown", u"ExtendFirst", u"ExtendLast", u"SelectAll",
    u"ClearSelection", u"Move", u"MoveCopiedHere", u"ReorderUp", u"ReorderDown", u"ReorderFirst", u"ReorderLast",
    u"PageUp", u"PageDown", u"ScrollFirst", u"ScrollLast", u"WhenPicker", u"Today", u"Evening", u"Anytime",
    u"Someday", u"WhenLaterDay", u"WhenEarlierDay", u"WhenLaterWeek", u"WhenEarlierWeek", u"DeadlinePicker",
    u"DeadlineLaterDay", u"DeadlineEarlierDay", u"DeadlineLaterWeek", u"DeadlineEarlierWeek", u"Repeat",
    u"TagsWindow", u"Tags", u"Person", u"ClearTagFilter", u"OpenLink", u"Rename", u"LeaveSearch", u"LaterItems",
    u"FindText", u"ReplaceText", u"FindNext", u"FindPrevious", u"ConfirmFieldFind", u"MarkdownHeading1",
    u"MarkdownHeading2", u"MarkdownItalic", u"MarkdownBold", u"MarkdownBulletList", u"MarkdownNumberedList",
    u"MarkdownLink", u"MarkdownCode", u"MarkdownCodeBlock", u"MarkdownIndent", u"MarkdownIndentLess",
    u"MarkdownTaskList", u"MarkdownComplete", u"MarkdownCancel", u"MarkdownQuote", u"MarkdownHighlight",
    u"MarkdownStrike", u"ToggleTagShortcut", u"FilterTagShortcut", u"QuickFindCharacter",
};
// clang-format on
static_assert(std::size(CommandNames) == ShortcutCommandCount);

constexpr const char16_t* ModifierNames[] = {u"Alt", u"Control", u"Shift", u"Windows"};
constexpr const char16_t* ScopeNames[] = {u"Shell",       u"Sidebar",         u"List",   u"Card",      u"CardNotes",
                                          u"QuickEntry",  u"QuickEntryNotes", u"Global", u"TagFilter", u"Search",
                                          u"KeyboardHelp"};

} // namespace

// The name is also part of a resource key: the help catalog appends it to "ShortcutHelp_", so
// changing an entry of CommandNames changes which help text is looked up. The assert on the table
// checks its length, not its order.
QString ShortcutCommandName(ShortcutCommand command)
{
    const auto value = static_cast<std::int32_t>(command);
    // The table has exactly ShortcutCommandCount entries, so this range check also bounds the
    // index below.
    if (value < 0 || value >= ShortcutCommandCount)
        return QString::number(value);
    return QString::fromUtf16(CommandNames[value]);
}

QString ShortcutModifiersName(ShortcutModifiers modifiers)
{
    return FlagNames(modifiers, ModifierNames);
}

QString ShortcutScopeName(ShortcutScope scope)
{
    return FlagNames(scope, ScopeNames);
}

QString ShortcutDefinition::ToString() const
{
    // The multi-argument arg fills all places in one pass, so a percent sign and digit inside
    // MenuText is not taken for another place.
    return QStringLiteral("ShortcutDefinition { Command = %1, KeyCode = %2, Modifiers = %3, Scope = %4, "
                          "MenuText = %5, Implemented = %6 }")
        .arg(ShortcutCommandName(Command), QString::number(KeyCode), ShortcutModifiersName(Modifiers),
             ShortcutScopeName(Scope), MenuText, Implemented ? QStringLiteral("True") : QStringLiteral("False"));
}

} // namespace Quillmere::Tasks::App::Keyboard
