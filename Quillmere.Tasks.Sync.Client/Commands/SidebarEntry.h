#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One visible sidebar row.
struct SidebarEntry {
    QString Key;                        // "project:", "area:" or "person:" + id
    std::optional<QString> ParentKey;   // the area's key for a project shown inside an area
    QString Title;                      // empty when a project or area has none
    std::optional<QString> Icon;        // the area's icon on an area row

    bool operator==(const SidebarEntry&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client
