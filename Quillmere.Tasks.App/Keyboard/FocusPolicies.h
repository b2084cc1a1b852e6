#pragma once

#include "Quillmere.Tasks.App/Keyboard/FocusPath.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocus.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Platform/ShortcutModifiers.h"

#include <QList>

#include <cstdint>
#include <optional>
#include <utility>

namespace Quillmere::Tasks::App::Keyboard {

// The F6/Tab cycle of the main window's regions and where an arrow key leaves a region for.
class ShellFocusPolicy {
public:
    // The cycle order: Sidebar, Settings, Header, Sources, TagFilter, List, Card, Actions. The first
    // available region one step after the region (before it going backwards), at most eight steps, so a
    // lone available region returns itself; with f6, Settings and TagFilter are passed over. None when
    // nothing is available.
    static ShellFocusRegion Next(ShellFocusRegion region, const QList<ShellFocusRegion>& available, bool backwards,
                                 bool f6);
    // The region an arrow key (exact modifiers) leaves for, or None.
    static ShellFocusRegion Arrow(ShellFocusRegion region, std::int32_t key, ShortcutModifiers modifiers,
                                  bool atBoundary, bool editableHeader, bool focusFree);
};

class SpacePolicy {
public:
    // canCreate, no draft, no modifier, the focus owner Surface, List or Navigation and the source owner
    // below TextInput.
    static bool Creates(bool canCreate, bool hasDraft, bool modifiersHeld, SpaceOwner focusOwner,
                        SpaceOwner sourceOwner);
};

class ContentFocusPolicy {
public:
    static bool Allows(bool inContentArea, bool textInput, bool inCard, bool blocksPopup, bool listVisible);
};

class ListEntryPolicy {
public:
    // -1 for no rows; the remembered index when it is a row; else the last row from the end, or the first.
    static int TargetIndex(int count, int rememberedIndex, bool fromEnd);
};

class CardTextPolicy {
public:
    // -1, 0 or +1: whether the card's text navigator moves to the previous or next field.
    static int Direction(std::int32_t key, ShortcutModifiers modifiers, int length, int caret, int selectionLength,
                         bool onFirstLine, bool onLastLine);
};

// A place among the four ordered groups of focusable widgets of the Quick Entry window.
struct QuickEntryPosition {
    int Group = 0;
    int Index = 0;

    bool operator==(const QuickEntryPosition&) const = default;
};

class QuickEntryFocusPolicy {
public:
    // The position an arrow command moves to, or none.
    static std::optional<QuickEntryPosition> Move(QuickEntryPosition position, ShortcutCommand command, int count0,
                                                  int count1, int count2, int count3);
    static std::optional<QuickEntryPosition> At(int group, int index, int count);
    static std::optional<QuickEntryPosition> Vertical(QuickEntryPosition position, ShortcutCommand command, int count,
                                                      std::optional<QuickEntryPosition> above,
                                                      std::optional<QuickEntryPosition> below);
    static std::optional<QuickEntryPosition> Horizontal(QuickEntryPosition position, ShortcutCommand command,
                                                        int count);
};

// What the Quick Entry window does for a command: the action number and the day count of a date shift.
struct QuickEntryKeyAction {
    int Action = 0;
    int Days = 0;

    bool operator==(const QuickEntryKeyAction&) const = default;
};

class QuickEntryKeyPolicy {
public:
    // SaveClose 1, CloseCard 2, WhenPicker 3, Today 4, Evening 5, Anytime 6, Someday 7, the When shifts 8,
    // DeadlinePicker 9, the deadline shifts 10, Tags 11, Checklist 12, Move 13, anything else 0.
    static QuickEntryKeyAction Select(ShortcutCommand command);
};

} // namespace Quillmere::Tasks::App::Keyboard
