#pragma once

#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"

#include <QList>

namespace Quillmere::Tasks::Sync::Client {

// One live area of the sidebar with its open projects in project order.
struct SidebarArea {
    AreaRow Area;
    QList<ProjectRow> Projects;

    bool operator==(const SidebarArea&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
