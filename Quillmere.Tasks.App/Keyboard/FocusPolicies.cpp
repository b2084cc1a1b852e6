/*
 * Decides where the focus goes and what a key does, as plain functions of their arguments: no
 * widget is touched and no state is kept. The shell policies choose the next region for cycling
 * and arrow keys, the smaller ones answer for Space, content focus, list entry and the card's
 * text. The quick entry policies move within four groups of positions and map commands to numbered
 * actions. A result of None, 0, -1 or an empty optional can mean that there is no target.
 */
#include "Quillmere.Tasks.App/Keyboard/FocusPolicies.h"

#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

namespace Quillmere::Tasks::App::Keyboard {

namespace {

using C = ShortcutCommand;
using R = ShellFocusRegion;

// The array order is the order in which the regions are cycled.
constexpr R CycleOrder[] = {R::Sidebar, R::Settings, R::Header, R::Sources, R::TagFilter, R::List, R::Card, R::Actions};
constexpr int CycleLength = static_cast<int>(std::size(CycleOrder));

} // namespace

ShellFocusRegion ShellFocusPolicy::Next(ShellFocusRegion region, const QList<ShellFocusRegion>& available,
                                        bool backwards, bool f6)
{
    // A region outside the cycle, such as None, starts just beyond an end, so the first step lands
    // on Sidebar going forwards and on Actions going backwards.
    int start = backwards ? CycleLength : -1;
    for (int i = 0; i < CycleLength; ++i)
        if (CycleOrder[i] == region)
            start = i;
    for (int step = 1; step <= CycleLength; ++step) {
        // The remainder of a negative number is negative in C++, hence the added length: backwards
        // from Sidebar, -1 becomes 7, which is Actions. The last of the eight steps returns to the
        // starting region, so it is the answer when no other is eligible.
        const int position = ((start + (backwards ? -step : step)) % CycleLength + CycleLength) % CycleLength;
        const R candidate = CycleOrder[position];
        if (!available.contains(candidate))
            continue;
        if (f6 && (candidate == R::Settings || candidate == R::TagFilter))
            continue;
        return candidate;
    }
    return R::None;
}

// None means that the arrow moves to no other region.
ShellFocusRegion ShellFocusPolicy::Arrow(ShellFocusRegion region, std::int32_t key, ShortcutModifiers modifiers,
                                         bool atBoundary, bool editableHeader, bool focusFree)
{
    const bool up = Shortcuts::Matches(C::FocusUp, key, modifiers);
    const bool down = Shortcuts::Matches(C::FocusDown, key, modifiers);
    const bool left = Shortcuts::Matches(C::FocusMaster, key, modifiers);
    const bool right = Shortcuts::Matches(C::FocusDetail, key, modifiers);
    // With focusFree these regions go to the list at once, in both directions and without the
    // boundary test: Up from Header gives List here but None in the switch.
    if (focusFree && (region == R::None || region == R::Header || region == R::Actions) && (up || down))
        return R::List;
    switch (region) {
    case R::None:
        return up || down ? R::List : R::None;
    case R::Sidebar:
        return right ? R::List : R::None;
    case R::Header:
        return down && atBoundary ? R::List : R::None;
    case R::TagFilter:
        return down ? R::List : R::None;
    case R::List:
        if (left)
            return R::Sidebar;
        return up && atBoundary && editableHeader ? R::Header : R::None;
    case R::Actions:
        return up ? R::List : R::None;
    case R::Sources:
        return left ? R::Sidebar : R::None;
    default:
        return R::None;
    }
}

// The enum is compared by number: 0 to 2 are Surface, List and Navigation, and the strong owners
// start at 3. Both tests draw the same limit, so a new SpaceOwner has to be numbered on the right
// side of it.
bool SpacePolicy::Creates(bool canCreate, bool hasDraft, bool modifiersHeld, SpaceOwner focusOwner,
                          SpaceOwner sourceOwner)
{
    return canCreate && !hasDraft && !modifiersHeld && static_cast<int>(focusOwner) <= 2 &&
           static_cast<int>(sourceOwner) < 3;
}

bool ContentFocusPolicy::Allows(bool inContentArea, bool textInput, bool inCard, bool blocksPopup, bool listVisible)
{
    return inContentArea && !textInput && !inCard && !blocksPopup && listVisible;
}

// A remembered index that still fits wins over fromEnd. With count 5, a remembered 7 no longer
// fits, so the result is 4 from the end and 0 otherwise; an empty list gives -1.
int ListEntryPolicy::TargetIndex(int count, int rememberedIndex, bool fromEnd)
{
    if (count <= 0)
        return -1;
    if (rememberedIndex >= 0 && rememberedIndex < count)
        return rememberedIndex;
    return fromEnd ? count - 1 : 0;
}

// Gives -1 to leave the text backwards, 1 to leave it forwards and 0 to let the key act inside the
// text. With a selection or a modifier it is always 0. In an empty text, caret and length are both
// 0, so Left leaves backwards and Right forwards.
int CardTextPolicy::Direction(std::int32_t key, ShortcutModifiers modifiers, int length, int caret, int selectionLength,
                              bool onFirstLine, bool onLastLine)
{
    if (modifiers != ShortcutModifiers::None || selectionLength != 0)
        return 0;
    if (key == 37 && caret == 0)
        return -1;
    if (key == 39 && caret == length)
        return 1;
    if (key == 38 && onFirstLine)
        return -1;
    if (key == 40 && onLastLine)
        return 1;
    return 0;
}

// The bounds check for all moves. An empty group has no position, not even for the index -1 that
// asking for its last one produces.
std::optional<QuickEntryPosition> QuickEntryFocusPolicy::At(int group, int index, int count)
{
    if (index < 0 || index >= count)
        return std::nullopt;
    return QuickEntryPosition{group, index};
}

// Tries the neighbour in the same group first and uses above or below only at the group's edge.
// count belongs to the position's own group.
std::optional<QuickEntryPosition> QuickEntryFocusPolicy::Vertical(QuickEntryPosition position, ShortcutCommand command,
                                                                  int count, std::optional<QuickEntryPosition> above,
                                                                  std::optional<QuickEntryPosition> below)
{
    if (command == C::FocusUp) {
        if (auto moved = At(position.Group, position.Index - 1, count))
            return moved;
        return above;
    }
    if (command == C::FocusDown) {
        if (auto moved = At(position.Group, position.Index + 1, count))
            return moved;
        return below;
    }
    return std::nullopt;
}

std::optional<QuickEntryPosition> QuickEntryFocusPolicy::Horizontal(QuickEntryPosition position,
                                                                    ShortcutCommand command, int count)
{
    if (command == C::FocusMaster)
        return At(position.Group, position.Index - 1, count);
    if (command == C::FocusDetail)
        return At(position.Group, position.Index + 1, count);
    return std::nullopt;
}

// Groups 0 and 1 run vertically, 2 and 3 horizontally, and empty groups are skipped. With counts
// 2, 0, 0, 3, FocusDown from index 1 of group 0 finds groups 1 and 2 empty and lands on index 2 of
// group 3.
std::optional<QuickEntryPosition> QuickEntryFocusPolicy::Move(QuickEntryPosition position, ShortcutCommand command,
                                                              int count0, int count1, int count2, int count3)
{
    const int counts[] = {count0, count1, count2, count3};
    // The group is checked before it indexes the array, so the default case below can only be
    // group 3.
    if (position.Group < 0 || position.Group > 3 || position.Index < 0 || position.Index >= counts[position.Group])
        return std::nullopt;
    auto first = [&](int group) { return At(group, 0, counts[group]); };
    auto last = [&](int group) { return At(group, counts[group] - 1, counts[group]); };
    auto either = [](std::optional<QuickEntryPosition> a, std::optional<QuickEntryPosition> b) { return a ? a : b; };
    const int count = counts[position.Group];
    switch (position.Group) {
    case 0:
        return Vertical(position, command, count, std::nullopt, either(first(1), either(first(2), last(3))));
    case 1:
        return Vertical(position, command, count, last(0), either(first(2), last(3)));
    case 2:
        // Up and Down leave this group at once, whatever the index, and the column is not carried
        // over.
        if (command == C::FocusUp)
            return either(last(1), last(0));
        if (command == C::FocusDown)
            return last(3);
        return Horizontal(position, command, count);
    // Nothing lies below group 3, so FocusDown falls through to Horizontal and gives no position.
    default:
        if (command == C::FocusUp)
            return either(first(2), either(last(1), last(0)));
        return Horizontal(position, command, count);
    }
}

// The first number picks the action, 0 being none. The date steps share one number per date, 8 and
// 10, and differ only in the days given as the second.
QuickEntryKeyAction QuickEntryKeyPolicy::Select(ShortcutCommand command)
{
    switch (command) {
    case C::SaveClose:
        return {1, 0};
    case C::CloseCard:
        return {2, 0};
    case C::WhenPicker:
        return {3, 0};
    case C::Today:
        return {4, 0};
    case C::Evening:
        return {5, 0};
    case C::Anytime:
        return {6, 0};
    case C::Someday:
        return {7, 0};
    case C::WhenLaterDay:
    case C::WhenEarlierDay:
    case C::WhenLaterWeek:
    case C::WhenEarlierWeek:
        return {8, Shortcuts::DateDays(command)};
    case C::DeadlinePicker:
        return {9, 0};
    case C::DeadlineLaterDay:
    case C::DeadlineEarlierDay:
    case C::DeadlineLaterWeek:
    case C::DeadlineEarlierWeek:
        return {10, Shortcuts::DateDays(command)};
    case C::Tags:
        return {11, 0};
    case C::Checklist:
        return {12, 0};
    case C::Move:
        return {13, 0};
    default:
        return {0, 0};
    }
}

} // namespace Quillmere::Tasks::App::Keyboard
