/*
 * Reads a heading from a query row and formats it as text. Read fetches columns by position, so a
 * query must select exactly the list that Columns returns, in that order.
 */
#include "Quillmere.Tasks.Sync.Client/HeadingRow.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/RowColumns.h"

namespace Quillmere::Tasks::Sync::Client {

using namespace RowColumns;

const QString& HeadingRow::Columns()
{
    static const QString text = QStringLiteral("h.id, h.title, h.project_id, h.rank, h.trashed, h.deleted");
    return text;
}

HeadingRow HeadingRow::Read(const Foundation::SqliteStatement& row)
{
    // Index 0 is h.id and 5 is h.deleted; a column added or moved in Columns must be changed here
    // too.
    return HeadingRow{row.Text(0), Text(row, 1), Text(row, 2), Text(row, 3), Flag(row, 4), Flag(row, 5)};
}

QString HeadingRow::ToString() const
{
    return RecordText(u"HeadingRow")
        .Add(u"Id", Id)
        .Add(u"Title", Title)
        .Add(u"ProjectId", ProjectId)
        .Add(u"Rank", Rank)
        .Add(u"Trashed", Trashed)
        .Add(u"Deleted", Deleted)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client
