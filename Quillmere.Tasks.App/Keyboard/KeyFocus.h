#pragma once

#include "Quillmere.Tasks.App/Keyboard/ShortcutScope.h"

#include <QString>

#include <cstdint>

namespace Quillmere::Tasks::App::Keyboard {

// The window a key press belongs to.
enum class FocusWindow : std::int32_t { Shell = 0, QuickEntry = 1, Global = 2 };

// The focus regions of the main window.
enum class ShellFocusRegion : std::int32_t {
    None = 0,
    Sidebar = 1,
    Settings = 2,
    Header = 3,
    TagFilter = 4,
    List = 5,
    Card = 6,
    Actions = 7,
    Sources = 8,
};

// Where the focus is at the moment of a key, condensed by the caller (a key router, the adapter) from
// the focus path and what it knows of the list and the shell. A plain value, passed by value.
struct KeyFocus {
    FocusWindow Window = FocusWindow::Shell;
    ShellFocusRegion Region = ShellFocusRegion::None;
    ShortcutScope Scope = ShortcutScope::None;
    // focus or key source lies in a text input
    bool TextInput = false;
    // an open popup blocks arrow keys
    bool BlocksPopup = false;
    // focus or source belongs to a card, a popup or a native control
    bool BlocksSpace = false;
    // the focused element is at the top or bottom edge of its region
    bool AtVerticalBoundary = false;
    // the header shows an editable title
    bool EditableHeader = false;
    // the focused element handles arrows itself
    bool OwnsArrows = false;
    bool InContentArea = false;
    bool ListVisible = false;
    // the list accepts a new to-do
    bool CanCreateHere = false;
    // the list holds an unsaved new to-do or heading draft
    bool HasDraft = false;
    // the shown list is a search list
    bool SearchList = false;
    // the list remembers a last selected row
    bool HasLastSelected = false;
    // the open card's to-do disappeared from the store in the last refresh
    bool CardGone = false;

    bool operator==(const KeyFocus&) const = default;
};

QString FocusWindowName(FocusWindow window);
QString ShellFocusRegionName(ShellFocusRegion region);

} // namespace Quillmere::Tasks::App::Keyboard
