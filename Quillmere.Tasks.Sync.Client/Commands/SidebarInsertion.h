#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/SidebarDropZone.h"

#include <QString>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Where the drop indicator is drawn: before, on or after the row with this sidebar key.
struct SidebarInsertion {
    QString Key;
    SidebarDropZone Zone = SidebarDropZone::Before;

    bool operator==(const SidebarInsertion&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
