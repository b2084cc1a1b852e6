#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One heading, read from the heading columns.
struct HeadingRow {
    QString Id;
    std::optional<QString> Title;
    std::optional<QString> ProjectId;
    std::optional<QString> Rank;
    bool Trashed = false;
    bool Deleted = false;

    bool operator==(const HeadingRow&) const = default;
    QString ToString() const;

    static const QString& Columns(); // headings aliased h
    static HeadingRow Read(const Foundation::SqliteStatement& row);
};

} // namespace Quillmere::Tasks::Sync::Client
