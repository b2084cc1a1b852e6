#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One project, read from the shared project column list.
struct ProjectRow {
    QString Id;
    std::optional<QString> Title;
    std::optional<QString> Notes;
    std::optional<QString> AreaId;
    std::optional<QString> Rank;
    QString Status = QStringLiteral("open");
    std::optional<QString> CompletedAt;
    std::optional<QString> WhenDate;
    bool WhenEvening = false;
    std::optional<QString> Deadline;
    std::optional<QString> Tags;
    bool Trashed = false;
    bool Deleted = false;
    std::optional<QString> Icon;
    std::optional<QString> DeadlineDismissed;

    // Still being worked on: open, not planned for "someday", neither trashed nor deleted.
    // Part of the text form, not of equality.
    bool IsActive() const;

    bool operator==(const ProjectRow&) const = default;
    QString ToString() const;

    // The shared project column list (projects aliased p).
    static const QString& Columns();
    static ProjectRow Read(const Foundation::SqliteStatement& row);
};

} // namespace Quillmere::Tasks::Sync::Client
