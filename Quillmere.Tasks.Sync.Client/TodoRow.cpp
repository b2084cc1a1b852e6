/*
 * Defines the one column list that to-do queries select and the code that reads such a row back.
 * Columns gives the SQL text, Read turns the statement's current row into a record by column
 * position, and ToString prints the record. The order of the list is therefore a contract: adding,
 * removing or moving a column means renumbering Read in the same change.
 */
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"
#include "Quillmere.Tasks.Sync.Client/RowColumns.h"

namespace Quillmere::Tasks::Sync::Client {

using namespace RowColumns;

// The person's two columns are looked up only for a to-do that names one (most name none).
const QString& TodoRow::Columns()
{
    // Built once and shared by reference. Both contact subqueries apply the same test, so a
    // contact that is deleted or trashed gives NULL for its id and its name alike, even though the
    // to-do row still holds the contact id.
    static const QString text = QStringLiteral(
        "t.id, t.title, t.notes, t.project_id, t.heading_id, t.rank, t.status, t.completed_at, t.when_date, "
        "t.when_evening, t.deadline, t.reminder, t.tags, t.repeat_rule, t.series_id, t.occurrence, t.trashed, "
        "t.deleted, t.area_id, EXISTS (SELECT 1 FROM checklist_items c WHERE c.todo_id = t.id AND c.deleted = 0 AND "
        "c.trashed = 0) AS has_checklist, t.inbox, CASE WHEN t.contact_id IS NULL THEN NULL ELSE (SELECT c.id FROM "
        "contacts c WHERE c.id = t.contact_id AND c.deleted = 0 AND c.trashed = 0) END AS contact_id, CASE WHEN "
        "t.contact_id IS NULL THEN NULL ELSE (SELECT c.title FROM contacts c WHERE c.id = t.contact_id AND c.deleted "
        "= 0 AND c.trashed = 0) END AS person_name, t.deadline_dismissed, t.source_link, t.repeat_paused");
    return text;
}

TodoRow TodoRow::Read(const Foundation::SqliteStatement& row)
{
    TodoRow r;
    r.Id = row.Text(0);
    r.Title = Text(row, 1);
    r.Notes = Text(row, 2);
    r.ProjectId = Text(row, 3);
    r.HeadingId = Text(row, 4);
    // Starts at column 5 and covers rank, status, completed_at, when_date, when_evening and
    // deadline, so reading goes on at column 11.
    ReadSchedule(row, 5, r);
    r.Reminder = Text(row, 11);
    r.Tags = Text(row, 12);
    r.RepeatRule = Text(row, 13);
    r.SeriesId = Text(row, 14);
    r.Occurrence = row.OptionalInt64(15);
    r.Trashed = Flag(row, 16);
    r.Deleted = Flag(row, 17);
    r.AreaId = Text(row, 18);
    r.HasChecklist = Flag(row, 19);
    r.Inbox = Flag(row, 20);
    r.ContactId = Text(row, 21);
    r.PersonName = Text(row, 22);
    r.DeadlineDismissed = Text(row, 23);
    r.SourceLink = Text(row, 24);
    r.RepeatPaused = Flag(row, 25);
    return r;
}

QString TodoRow::ToString() const
{
    RecordText text(u"TodoRow");
    text.Add(u"Id", Id).Add(u"Title", Title).Add(u"Notes", Notes);
    text.Add(u"ProjectId", ProjectId).Add(u"HeadingId", HeadingId);
    // The schedule fields go between HeadingId and Reminder, matching their place in the column
    // list.
    return AddSchedule(text, *this)
        .Add(u"Reminder", Reminder)
        .Add(u"Tags", Tags)
        .Add(u"RepeatRule", RepeatRule)
        .Add(u"SeriesId", SeriesId)
        .Add(u"Occurrence", Occurrence)
        .Add(u"Trashed", Trashed)
        .Add(u"Deleted", Deleted)
        .Add(u"AreaId", AreaId)
        .Add(u"HasChecklist", HasChecklist)
        .Add(u"Inbox", Inbox)
        .Add(u"ContactId", ContactId)
        .Add(u"PersonName", PersonName)
        .Add(u"DeadlineDismissed", DeadlineDismissed)
        .Add(u"SourceLink", SourceLink)
        .Add(u"RepeatPaused", RepeatPaused)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client
