/*
 * Maps a project query's result row to a ProjectRow and renders one as text. The column list and
 * the reader agree by position alone, so a query must select these columns first and in this
 * order, with its projects table aliased p.
 */
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/RowColumns.h"

namespace Quillmere::Tasks::Sync::Client {

using namespace RowColumns;

bool ProjectRow::IsActive() const
{
    // An empty WhenDate compares unequal to "someday", so an open project without a date still
    // counts as active.
    return Status == u"open" && WhenDate != QStringLiteral("someday") && !Trashed && !Deleted;
}

const QString& ProjectRow::Columns()
{
    // Inserting a column anywhere but at the end shifts the indexes that Read uses after it.
    static const QString text = QStringLiteral(
        "p.id, p.title, p.notes, p.area_id, p.rank, p.status, p.completed_at, p.when_date, p.when_evening, "
        "p.deadline, p.tags, p.trashed, p.deleted, p.icon, p.deadline_dismissed");
    return text;
}

ProjectRow ProjectRow::Read(const Foundation::SqliteStatement& row)
{
    ProjectRow r;
    r.Id = row.Text(0);
    r.Title = Text(row, 1);
    r.Notes = Text(row, 2);
    r.AreaId = Text(row, 3);
    // Columns 4 to 9, p.rank to p.deadline, are left to this call; the direct reads resume with
    // p.tags at 10.
    ReadSchedule(row, 4, r);
    r.Tags = Text(row, 10);
    r.Trashed = Flag(row, 11);
    r.Deleted = Flag(row, 12);
    r.Icon = Text(row, 13);
    r.DeadlineDismissed = Text(row, 14);
    return r;
}

QString ProjectRow::ToString() const
{
    RecordText text(u"ProjectRow");
    text.Add(u"Id", Id).Add(u"Title", Title).Add(u"Notes", Notes).Add(u"AreaId", AreaId);
    return AddSchedule(text, *this)
        .Add(u"Tags", Tags)
        .Add(u"Trashed", Trashed)
        .Add(u"Deleted", Deleted)
        .Add(u"Icon", Icon)
        .Add(u"DeadlineDismissed", DeadlineDismissed)
        .Add(u"IsActive", IsActive())
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client
