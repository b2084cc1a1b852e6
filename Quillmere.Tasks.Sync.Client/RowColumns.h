#pragma once

#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/RecordText.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::RowColumns {

// Column readers shared by the row records: a NULL text column is absent; a flag is a non-zero
// 64-bit integer, NULL reading as false.
inline std::optional<QString> Text(const Foundation::SqliteStatement& row, int index)
{
    return row.OptionalText(index);
}

inline bool Flag(const Foundation::SqliteStatement& row, int index)
{
    return !row.IsNull(index) && row.Int64(index) != 0;
}

// The scheduling columns projects and to-dos share, six in a row from first: rank, status (NULL
// reading as "open"), completed_at, when_date, when_evening, deadline.
template <class Row>
void ReadSchedule(const Foundation::SqliteStatement& row, int first, Row& r)
{
    r.Rank = Text(row, first);
    r.Status = Text(row, first + 1).value_or(QStringLiteral("open"));
    r.CompletedAt = Text(row, first + 2);
    r.WhenDate = Text(row, first + 3);
    r.WhenEvening = Flag(row, first + 4);
    r.Deadline = Text(row, first + 5);
}

// The same six members in a text form, in the same order.
template <class Row>
RecordText& AddSchedule(RecordText& text, const Row& r)
{
    return text.Add(u"Rank", r.Rank)
        .Add(u"Status", r.Status)
        .Add(u"CompletedAt", r.CompletedAt)
        .Add(u"WhenDate", r.WhenDate)
        .Add(u"WhenEvening", r.WhenEvening)
        .Add(u"Deadline", r.Deadline);
}

} // namespace Quillmere::Tasks::Sync::Client::RowColumns
