#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client::Commands {

// A planned drop: the type of the entities changed ("todo" or "heading"), the ids to select
// afterwards, and the changes to write (none when the drop moves nothing).
struct DropChange {
    QString EntityType;
    QStringList Selection;
    QList<FieldChange> Changes;

    bool operator==(const DropChange&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
