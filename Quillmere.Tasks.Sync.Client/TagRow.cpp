/*
 * Maps a result row to a TagRow and renders it as text. Columns and Read belong together: Read
 * goes by position, so a query must select Columns first and in its order.
 */
#include "Quillmere.Tasks.Sync.Client/TagRow.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/RowColumns.h"

namespace Quillmere::Tasks::Sync::Client {

using namespace RowColumns;

const QString& TagRow::Columns()
{
    static const QString text =
        QStringLiteral("g.id, g.title, g.parent_id, g.rank, g.shortcut, g.trashed, g.deleted");
    return text;
}

TagRow TagRow::Read(const Foundation::SqliteStatement& row)
{
    // Positions 1 to 4 share one type, so swapping two columns still compiles and silently mixes
    // up, say, ParentId and Rank.
    return TagRow{row.Text(0), Text(row, 1), Text(row, 2), Text(row, 3), Text(row, 4), Flag(row, 5), Flag(row, 6)};
}

QString TagRow::ToString() const
{
    return RecordText(u"TagRow")
        .Add(u"Id", Id)
        .Add(u"Title", Title)
        .Add(u"ParentId", ParentId)
        .Add(u"Rank", Rank)
        .Add(u"Shortcut", Shortcut)
        .Add(u"Trashed", Trashed)
        .Add(u"Deleted", Deleted)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client
