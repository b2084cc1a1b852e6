#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/SidebarArea.h"
#include "Quillmere.Tasks.Sync.Client/ContactRow.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"

#include <QList>

namespace Quillmere::Tasks::Sync::Client {

// What the sidebar shows below the built-in lists: the open projects without area, every live area
// with its open projects, then the people. Compared by value.
struct Sidebar {
    QList<ProjectRow> Projects;   // open, without area, in project order
    QList<SidebarArea> Areas;     // every live area, in area order
    QList<ContactRow> Persons;    // live contacts by name

    bool operator==(const Sidebar&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
