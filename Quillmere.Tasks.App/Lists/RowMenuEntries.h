#pragma once

#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Lists/CheckMode.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App::Views {

// What the row menu needs to know about the rows it will act on and the list it sits in.
struct RowMenuFacts {
    // The number of targets.
    int Count = 1;
    CheckMode Check = CheckMode::Complete;
    bool AllowPutBack = false;
    bool AllowTrash = false;
    bool AllowCreate = false;
    // The row is the list's new-to-do draft: every entry is disabled.
    bool IsDraft = false;
    // Every target is open (not completed nor canceled).
    bool AllOpen = true;
    // Targets in a project, and targets without a project but in an area.
    int InProject = 0;
    int InAreaOnly = 0;
    // The parent-list title of the row, when the list can show its parent.
    std::optional<QString> ParentTitle;
};

// One entry of the row menu, in depth-first order (a submenu's entries follow it with depth 1).
struct RowMenuEntry {
    enum class Kind { Action, Submenu, Separator };
    Kind Type = Kind::Action;
    QString Id;
    QString Text;
    // One glyph of the icon font (none: no icon).
    std::optional<char16_t> Glyph;
    std::optional<Keyboard::ShortcutCommand> Shortcut;
    int Depth = 0;
    bool Enabled = true;

    bool operator==(const RowMenuEntry&) const = default;
};

// The entries of the row menu, their texts (resolved through Strings) and enabled states for the facts.
// Pure: the menu is built from it and refreshed by it on every opening.
QList<RowMenuEntry> RowMenuEntries(const RowMenuFacts& facts);

// The text of the permanent deletion entry and of the confirmation's primary button for n rows.
QString RowMenuPurgeText(int count);

} // namespace Quillmere::Tasks::App::Views
