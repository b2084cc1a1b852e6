/*
 * Pairs the column list an area query selects with the reader that turns such a result row into an
 * AreaRow, and gives the record its text form.
 */
#include "Quillmere.Tasks.Sync.Client/AreaRow.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/RowColumns.h"

namespace Quillmere::Tasks::Sync::Client {

using namespace RowColumns;

const QString& AreaRow::Columns()
{
    static const QString text = QStringLiteral("a.id, a.title, a.rank, a.tags, a.trashed, a.deleted, a.icon");
    return text;
}

AreaRow AreaRow::Read(const Foundation::SqliteStatement& row)
{
    // Indexes follow the order in Columns(), so both must change together; only the id is taken as
    // plain text.
    return AreaRow{row.Text(0),    Text(row, 1),    Text(row, 2), Text(row, 3),
                   Flag(row, 4), Flag(row, 5), Text(row, 6)};
}

QString AreaRow::ToString() const
{
    return RecordText(u"AreaRow")
        .Add(u"Id", Id)
        .Add(u"Title", Title)
        .Add(u"Rank", Rank)
        .Add(u"Tags", Tags)
        .Add(u"Trashed", Trashed)
        .Add(u"Deleted", Deleted)
        .Add(u"Icon", Icon)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client
