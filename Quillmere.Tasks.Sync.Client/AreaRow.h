#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One area, read from the area columns.
struct AreaRow {
    QString Id;
    std::optional<QString> Title;
    std::optional<QString> Rank;
    std::optional<QString> Tags;
    bool Trashed = false;
    bool Deleted = false;
    std::optional<QString> Icon;

    bool operator==(const AreaRow&) const = default;
    QString ToString() const;

    static const QString& Columns(); // areas aliased a
    static AreaRow Read(const Foundation::SqliteStatement& row);
};

} // namespace Quillmere::Tasks::Sync::Client
