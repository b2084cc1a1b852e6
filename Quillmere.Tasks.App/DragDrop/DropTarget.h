#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Lists/RowView.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::App::Views::DragDrop {

// Where dragged rows would land inside a list.
struct DropTarget {
    // The view of the bound list.
    RowView View = RowView::Inbox;
    // The key of the real group header above the drop point, as the list entries build it.
    std::optional<QString> GroupKey;
    // The bound list's project.
    std::optional<QString> ProjectId;
    // The bound list's area.
    std::optional<QString> AreaId;
    // The heading that owns the drop point.
    std::optional<QString> HeadingId;
    // Today is grouped by project and area.
    bool GroupedToday = false;
    // Some rows of the group are hidden behind a link header.
    bool HasHiddenRows = false;
    // Today's local date.
    std::optional<Foundation::Date> Today;

    bool operator==(const DropTarget&) const = default;
};

// A sidebar entry dragged rows are dropped on: a built-in list (no id) or a project, area or person.
struct SidebarDropTarget {
    RowView View = RowView::Inbox;
    std::optional<QString> Id;

    bool operator==(const SidebarDropTarget&) const = default;
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
