#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>

namespace Quillmere::Tasks::Sync::Client {

// One row of entity_tags: an entity ("todo", "project" or "area") carrying a tag.
struct EntityTag {
    QString EntityType;
    QString EntityId;
    QString TagId;

    bool operator==(const EntityTag&) const = default;
    QString ToString() const;

    // "e.entity_type, e.entity_id, e.tag_id" (entity_tags aliased e).
    static const QString& Columns();
    static EntityTag Read(const Foundation::SqliteStatement& row);
};

} // namespace Quillmere::Tasks::Sync::Client
