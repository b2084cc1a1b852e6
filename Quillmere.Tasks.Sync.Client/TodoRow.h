#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One to-do as every to-do query of the store reads it (the 26 columns of Columns(), in order).
struct TodoRow {
    QString Id;
    std::optional<QString> Title;
    std::optional<QString> Notes;
    std::optional<QString> ProjectId;
    std::optional<QString> HeadingId;
    std::optional<QString> Rank;
    QString Status = QStringLiteral("open"); // "open", "completed" or "canceled"
    std::optional<QString> CompletedAt;
    std::optional<QString> WhenDate; // "yyyy-MM-dd" or "someday"
    bool WhenEvening = false;
    std::optional<QString> Deadline;
    std::optional<QString> Reminder;
    std::optional<QString> Tags; // JSON array of tag ids
    std::optional<QString> RepeatRule;
    std::optional<QString> SeriesId;
    std::optional<std::int64_t> Occurrence; // 0 marks a series template
    bool Trashed = false;
    bool Deleted = false;
    std::optional<QString> AreaId;
    bool HasChecklist = false; // a live checklist item exists
    bool Inbox = false;
    std::optional<QString> ContactId;  // only when that contact is live
    std::optional<QString> PersonName; // the live contact's title
    std::optional<QString> DeadlineDismissed;
    std::optional<QString> SourceLink;
    bool RepeatPaused = false;

    bool operator==(const TodoRow&) const = default;
    QString ToString() const;

    // The shared to-do column list (the to-do table aliased t), written after "SELECT ".
    static const QString& Columns();
    // The record of the current row of a statement that selects Columns().
    static TodoRow Read(const Foundation::SqliteStatement& row);
};

} // namespace Quillmere::Tasks::Sync::Client

// Its members (texts, optional texts, flags and an optional number) may be moved as bytes, so a
// growing list of rows (Anytime reads tens of thousands) is reallocated in place instead of having
// every row moved one by one into the new block.
Q_DECLARE_TYPEINFO(Quillmere::Tasks::Sync::Client::TodoRow, Q_RELOCATABLE_TYPE);
