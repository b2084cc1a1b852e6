#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QString>

namespace Quillmere::Tasks::Sync::Client::Commands {

// A planned change with the type of the entity it touches ("tag", "todo", "project" or "area").
struct TagEntityChange {
    QString EntityType;
    FieldChange Change;

    bool operator==(const TagEntityChange&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
