#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The composite values of the placement fields. A member with no value is absent and is written
// as JSON null; Rank is an order key.

// "placement" of a to-do. A to-do in the inbox or in no container has no project, heading or area;
// a to-do under a heading carries both the project and the heading.
struct TodoPlacement {
    std::optional<QString> ProjectId;
    std::optional<QString> HeadingId;
    std::optional<QString> AreaId;
    std::optional<QString> Rank;
    bool operator==(const TodoPlacement&) const = default;
};

// "placement" of a checklist item.
struct ChecklistPlacement {
    std::optional<QString> TodoId;
    std::optional<QString> Rank;
    bool operator==(const ChecklistPlacement&) const = default;
};

// "heading_placement" of a heading.
struct HeadingPlacement {
    std::optional<QString> ProjectId;
    std::optional<QString> Rank;
    bool operator==(const HeadingPlacement&) const = default;
};

// "project_placement" of a project.
struct ProjectPlacement {
    std::optional<QString> AreaId;
    std::optional<QString> Rank;
    bool operator==(const ProjectPlacement&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
