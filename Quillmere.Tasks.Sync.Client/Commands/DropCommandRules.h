#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropListTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropSidebarTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// What a drop of to-do rows means: whether a list or sidebar entry takes the rows there, which
// fields of one dropped row change, and where a to-do made by dropping the "+" button lands.
// Never reads the store and never writes. Field values are compared as JSON text; a pair is planned
// only when its text changes, except where said.
class DropCommandRules {
public:
    // Inbox, Today, Upcoming, Anytime, Someday, Project and Area keep an order of their own.
    static bool CanSort(DropListView view);

    // The day of an Upcoming target's day or month group as "yyyy-MM-dd"; none otherwise.
    static std::optional<QString> TargetDate(const DropListTarget& target);

    // Whether rows dragged in the list `view` may be dropped at the target: the same list, one that
    // sorts, showing all its rows, and a group that fits the list. Null target:
    // ArgumentNullException("target").
    static bool Accepts(DropListView view, const DropListTarget* target);

    // The change of one row dropped at the target with the given key, or none when the target does
    // not accept it or nothing changes. Null row or target: ArgumentNullException; a null or empty
    // rank: ArgumentNullException / ArgumentException naming "rank".
    static std::optional<FieldChange> Change(const TodoRow* row, const DropListTarget* target, const QString& rank);

    // The place of a to-do created by dropping the "+" button at the target, or none when the
    // target does not accept a drop (or is the Today list without a known date).
    static std::optional<NewTodoPlace> PlusButtonPlace(const DropListTarget& target);

    // The entry of a sidebar key ("list:inbox", "project:" + id, ...), or none.
    static std::optional<DropSidebarTarget> SidebarTarget(const std::optional<QString>& key);

    // Built-in entries take rows without an id, entities with a non-blank id; nothing else does.
    static bool AcceptsSidebar(const DropSidebarTarget& target);

    // True for the Inbox, a project and an area: the drop changes the row's placement and key.
    static bool PlacesSidebar(const DropSidebarTarget& target);

    // The change of one row dropped on a sidebar entry. rank is the row's key at the destination
    // (none keeps its current key). None when the row is deleted, the entry does not take rows, or
    // nothing changes. Null row or target: ArgumentNullException.
    static std::optional<FieldChange> SidebarChange(const TodoRow* row, const DropSidebarTarget* target,
                                                    Foundation::Date today, const std::optional<QString>& rank);

    // ---- inner steps, public for the drop planners and tests ----

    // The (project, heading, area) a row dropped at the list target ends up in; the key is left out.
    static TodoPlacement DestinationPlacement(const TodoRow& row, const DropListTarget& target);
    // "project:" or "area:" followed by a non-empty id.
    static bool OwnerGroup(const std::optional<QString>& groupKey);
    // The day of a "day:" or "month:" group key, or none.
    static std::optional<Foundation::Date> TryDay(const std::optional<QString>& groupKey);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
