#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One checklist item, read from the checklist columns. A NULL title reads as the empty text.
struct ChecklistRow {
    QString Id;
    QString TodoId;
    std::optional<QString> Rank;
    QString Title;
    bool Checked = false;

    bool operator==(const ChecklistRow&) const = default;
    QString ToString() const;

    static const QString& Columns(); // checklist_items aliased c
    static ChecklistRow Read(const Foundation::SqliteStatement& row);
};

} // namespace Quillmere::Tasks::Sync::Client
