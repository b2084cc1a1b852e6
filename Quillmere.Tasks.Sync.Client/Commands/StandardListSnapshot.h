#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/StandardListEntry.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client::Commands {

// A standard list as flat entries in display order.
struct StandardListSnapshot {
    QList<StandardListEntry> Entries;
    // More entries exist than were taken.
    bool HasMore = false;

    bool operator==(const StandardListSnapshot&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
