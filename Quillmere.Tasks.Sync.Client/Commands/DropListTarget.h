#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropListView.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The place in a list where dragged rows are dropped, as the drag-and-drop layer sees it.
//
// Group keys: "project:" + id and "area:" + id name an owner group (with a non-empty id); "day:" +
// "yyyy-MM-dd" a day and "month:" + "yyyy-MM" the first day of a month; "evening" the evening group.
struct DropListTarget {
    DropListView View = DropListView::Inbox;
    // The group the drop lands in; none outside any group.
    std::optional<QString> GroupKey;
    // The project of a project list.
    std::optional<QString> ProjectId;
    // The area of an area list.
    std::optional<QString> AreaId;
    // The heading of a project list under which the drop lands.
    std::optional<QString> HeadingId;
    // The Today list is grouped by project and area.
    bool GroupedToday = false;
    // The list does not show all of its rows right now.
    bool HasHiddenRows = false;
    // Today's local date, when the list knows it.
    std::optional<Foundation::Date> Today;

    bool operator==(const DropListTarget&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
