#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarInsertion.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client::Commands {

// A planned sidebar drop: the rank or placement writes of the areas or projects it touches.
struct SidebarOrderChange {
    QString EntityType; // "area" or "project"
    QList<FieldChange> Changes;
    bool IntoArea = false; // a project dropped inside an area row
    SidebarInsertion Insertion;

    bool operator==(const SidebarOrderChange&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
