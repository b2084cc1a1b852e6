/*
 * Builds the keyboard help from the shortcut rows. A constant table gives each listed command its
 * group number, and that number indexes the resource keys of the group titles. Build gathers the
 * chord texts per command, sorts the commands into groups through GroupOf and looks up their texts
 * through TextKeyOf. Both go through Find, so a command has either a group and a text key or
 * neither. No state is kept between builds.
 */
#include "Quillmere.Tasks.App/Keyboard/ShortcutHelpCatalog.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <map>

namespace Quillmere::Tasks::App::Keyboard {

namespace {

using C = ShortcutCommand;

// Group is an index into GroupKeys and into Build's list of groups, so it must stay within 0 to
// GroupCount - 1.
struct Entry {
    C Command;
    int Group;
};

// Every command with an implemented row, in the order of its first row.
// clang-format off
constexpr Entry Entries[] = {
    {C::KeyboardHelp, 0},
    {C::CloseKeyboardHelp, 0},
    {C::Inbox, 2},
    {C::TodayView, 2},
    {C::Upcoming, 2},
    {C::AnytimeView, 2},
    {C::SomedayView, 2},
    {C::Logbook, 2},
    {C::QuickFind, 2},
    {C::ParentList, 2},
    {C::OpenSelection, 2},
    {C::Back, 2},
    {C::NextRegion, 2},
    {C::PreviousRegion, 2},
    {C::TabNextRegion, 2},
    {C::TabPreviousRegion, 2},
    {C::FocusUp, 2},
    {C::FocusDown, 2},
    {C::FocusMaster, 2},
    {C::FocusDetail, 2},
    {C::TogglePane, 2},
    {C::NewTodo, 1},
    {C::NewTodoBelow, 1},
    {C::NewProject, 1},
    {C::NewHeading, 1},
    {C::HeadingFromSelection, 1},
    {C::QuickEntry, 5},
    {C::SaveClose, 4},
    {C::CloseCard, 4},
    {C::Checklist, 4},
    {C::Duplicate, 4},
    {C::Copy, 3},
    {C::Paste, 1},
    {C::SelectionMenu, 3},
    {C::Complete, 4},
    {C::Cancel, 4},
    {C::Delete, 3},
    {C::LogCompleted, 3},
    {C::Undo, 0},
    {C::Redo, 0},
    {C::First, 3},
    {C::Last, 3},
    {C::ExtendUp, 3},
    {C::ExtendDown, 3},
    {C::ExtendFirst, 3},
    {C::ExtendLast, 3},
    {C::SelectAll, 3},
    {C::ClearSelection, 3},
    {C::Move, 4},
    {C::ReorderUp, 3},
    {C::ReorderDown, 3},
    {C::ReorderFirst, 3},
    {C::ReorderLast, 3},
    {C::PageUp, 3},
    {C::PageDown, 3},
    {C::ScrollFirst, 3},
    {C::ScrollLast, 3},
    {C::WhenPicker, 4},
    {C::Today, 4},
    {C::Evening, 4},
    {C::Anytime, 4},
    {C::Someday, 4},
    {C::WhenLaterDay, 4},
    {C::WhenEarlierDay, 4},
    {C::WhenLaterWeek, 4},
    {C::WhenEarlierWeek, 4},
    {C::DeadlinePicker, 4},
    {C::DeadlineLaterDay, 4},
    {C::DeadlineEarlierDay, 4},
    {C::DeadlineLaterWeek, 4},
    {C::DeadlineEarlierWeek, 4},
    {C::Repeat, 4},
    {C::TagsWindow, 0},
    {C::Tags, 4},
    {C::Person, 4},
    {C::ClearTagFilter, 3},
    {C::OpenLink, 4},
    {C::Rename, 3},
    {C::LeaveSearch, 2},
    {C::LaterItems, 3},
    {C::FindText, 4},
    {C::ReplaceText, 4},
    {C::FindNext, 4},
    {C::FindPrevious, 4},
    {C::ConfirmFieldFind, 4},
    {C::ToggleTagShortcut, 3},
    {C::FilterTagShortcut, 3},
    {C::QuickFindCharacter, 2},
};
// clang-format on
static_assert(std::size(Entries) == 88);

constexpr const char16_t* GroupKeys[] = {
    u"ShortcutHelp_GroupGeneral", u"ShortcutHelp_GroupCreation", u"ShortcutHelp_GroupNavigation",
    u"ShortcutHelp_GroupLists",   u"ShortcutHelp_GroupTask",     u"ShortcutHelp_GroupQuickEntry",
};

// Linear search; the result points into the constant table and stays valid for the whole run, null
// meaning the command has no help entry.
const Entry* Find(ShortcutCommand command)
{
    for (const Entry& e : Entries)
        if (e.Command == command)
            return &e;
    return nullptr;
}

} // namespace

std::optional<int> ShortcutHelpCatalog::GroupOf(ShortcutCommand command)
{
    const Entry* e = Find(command);
    return e ? std::optional<int>(e->Group) : std::nullopt;
}

std::optional<QString> ShortcutHelpCatalog::TextKeyOf(ShortcutCommand command)
{
    if (!Find(command))
        return std::nullopt;
    // This command borrows a label from the shell page instead of having a help text under its own
    // name.
    if (command == C::SelectionMenu)
        return QStringLiteral("ShellPage_More.Label");
    return QStringLiteral("ShortcutHelp_") + ShortcutCommandName(command);
}

int ShortcutHelpCatalog::EntryCount()
{
    return static_cast<int>(std::size(Entries));
}

QString ShortcutHelpCatalog::GroupName(int group)
{
    // Checked before the array access, since GroupKeys has entries for 0 to 5 alone.
    if (group < 0 || group >= GroupCount)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("group"));
    return Strings::Get(QString::fromUtf16(GroupKeys[group]));
}

QList<ShortcutHelpGroup> ShortcutHelpCatalog::Build(const QList<ShortcutDefinition>& definitions,
                                                    const Core::HotKey& quickEntryHotKey)
{
    // the implemented rows grouped by command, commands in the order of their first row
    QList<ShortcutCommand> order;
    // The map sorts by the command's number, not by table position, which is why the order of
    // first rows is kept in a list of its own.
    std::map<ShortcutCommand, QStringList> chords;
    for (const ShortcutDefinition& d : definitions) {
        if (!d.Implemented)
            continue;
        // Added is true just for a command's first implemented row, so the command enters the
        // order once however many chords it has.
        auto [it, added] = chords.try_emplace(d.Command);
        if (added)
            order.append(d.Command);
        // TogglePane has two rows, keys 191 and 111, that both read "Ctrl+/"; the help shows that
        // text once. Redo's two texts differ and become "Ctrl+Y / Ctrl+Shift+Z".
        if (!it->second.contains(d.MenuText, Qt::CaseSensitive))
            it->second.append(d.MenuText);
    }

    QList<ShortcutHelpGroup> groups(GroupCount);
    for (ShortcutCommand command : order) {
        const std::optional<int> group = GroupOf(command);
        // Skipping here also guards the dereference of TextKeyOf below, which is empty for exactly
        // the same commands.
        if (!group)
            continue;
        ShortcutHelpItem item;
        item.Command = command;
        item.Name = Strings::Get(*TextKeyOf(command));
        // The row's own text is just the default chord; the hot key passed in is the one to show.
        item.Chords =
            command == C::QuickEntry ? quickEntryHotKey.ToString() : chords[command].join(QStringLiteral(" / "));
        groups[*group].Items.append(std::move(item));
    }
    QList<ShortcutHelpGroup> built;
    for (int g = 0; g < GroupCount; ++g) {
        // Empty groups are dropped, so a position in the returned list need not be the group's
        // number.
        if (groups[g].Items.isEmpty())
            continue;
        groups[g].Name = GroupName(g);
        built.append(std::move(groups[g]));
    }
    return built;
}

} // namespace Quillmere::Tasks::App::Keyboard
