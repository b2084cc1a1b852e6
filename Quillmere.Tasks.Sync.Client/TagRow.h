#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One tag, read from the tag columns.
struct TagRow {
    QString Id;
    std::optional<QString> Title;
    std::optional<QString> ParentId;
    std::optional<QString> Rank; // order among siblings
    std::optional<QString> Shortcut;
    bool Trashed = false;
    bool Deleted = false;

    bool operator==(const TagRow&) const = default;
    QString ToString() const;

    static const QString& Columns(); // tags aliased g
    static TagRow Read(const Foundation::SqliteStatement& row);
};

} // namespace Quillmere::Tasks::Sync::Client
