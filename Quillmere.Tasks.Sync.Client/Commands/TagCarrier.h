#pragma once

#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client::Commands {

// An entity and the tag ids it carries, gathered from the entity-tag rows.
struct TagCarrier {
    QString EntityType; // "todo", "project" or "area"
    QString EntityId;
    QStringList TagIds;

    bool operator==(const TagCarrier&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
