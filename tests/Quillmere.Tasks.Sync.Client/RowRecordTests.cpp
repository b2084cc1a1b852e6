/*
 * Checks that row records read back what was written to the projection. Field changes go as ops
 * through the ProjectionWriter into tables of a temporary SQLite file; a select built from a row
 * type's own Columns() is then stepped, and that type's Read turns each result row into a record.
 * Because the values are taken by position, the select list and Read have to agree on the order.
 * The last two tests need no database: they cover when a project counts as active, its text form,
 * and the sorting of contacts by name.
 */
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/ContactRow.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/HeadingRow.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionWriter.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::Stamp;

namespace {

class RowRecordTest : public ::testing::Test {
protected:
    RowRecordTest() : db(folder.File(u"rows.db"_qs)), writer(db, ProjectionSchema::Default())
    {
        LogbookPolicy::Register(db);
        writer.EnsureSchema();
    }

    // The value is raw JSON, so a text needs its own quotes (\"completed\") while true and 2 go
    // bare. Each call takes the next clock value, 1 for the first, so a later write never carries
    // an older stamp than an earlier one.
    void Write(const QString& type, const QString& id, const QString& field, const QString& json)
    {
        writer.Apply(MakeOp(type, id, field, json, Stamp(++clock)));
    }

    // Works for a type with a static Read that takes the statement at its current row. An empty
    // result gives an empty list.
    template <typename Row>
    QList<Row> Read(const QString& sql)
    {
        QList<Row> rows;
        auto statement = db.Prepare(sql);
        while (statement.Step())
            rows.append(Row::Read(statement));
        return rows;
    }

    // The tail is appended as it stands, so it may be an ORDER BY as well as a WHERE, and it
    // refers to the table as t.
    QList<TodoRow> Todos(const QString& where)
    {
        return Read<TodoRow>(u"SELECT "_qs + TodoRow::Columns() + u" FROM todos t "_qs + where);
    }

    // The order of these members matters: the database file lives in the folder and the writer
    // works on the database. Destruction runs backwards, so the connection closes before the
    // folder goes.
    Quillmere::Testing::TempFolder folder;
    SqliteConnection db;
    ProjectionWriter writer;
    qint64 clock = 0;
};

} // namespace

// The text values all differ from one another, so two swapped text columns would show up in the
// comparison.
TEST_F(RowRecordTest, TodoRowReadsEveryColumnOfTheSharedSelect)
{
    Write(u"todo"_qs, u"t1"_qs, u"title"_qs, FieldJson::Of(u"Call \"Ann\""_qs));
    Write(u"todo"_qs, u"t1"_qs, u"notes"_qs, FieldJson::Of(u"line\nline"_qs));
    // One field fills four columns: p1, h1, a1 and M come back as ProjectId, HeadingId, AreaId and
    // Rank.
    Write(u"todo"_qs, u"t1"_qs, u"placement"_qs, FieldJson::Of(TodoPlacement{u"p1"_qs, u"h1"_qs, u"a1"_qs, u"M"_qs}));
    Write(u"todo"_qs, u"t1"_qs, u"status"_qs, u"\"completed\""_qs);
    Write(u"todo"_qs, u"t1"_qs, u"completed_at"_qs, u"\"2024-05-01T10:00:00Z\""_qs);
    Write(u"todo"_qs, u"t1"_qs, u"when_date"_qs, u"\"2024-05-02\""_qs);
    Write(u"todo"_qs, u"t1"_qs, u"when_evening"_qs, u"true"_qs);
    Write(u"todo"_qs, u"t1"_qs, u"deadline"_qs, u"\"2024-05-09\""_qs);
    Write(u"todo"_qs, u"t1"_qs, u"reminder"_qs, u"\"08:30\""_qs);
    // Tags, the repeat rule and the source link come back as JSON text, brackets and all, whereas
    // a plain string such as the reminder loses its quotes and reads 08:30.
    Write(u"todo"_qs, u"t1"_qs, u"tags"_qs, u"[\"g1\"]"_qs);
    Write(u"todo"_qs, u"t1"_qs, u"repeat_rule"_qs, u"{\"every\":1}"_qs);
    Write(u"todo"_qs, u"t1"_qs, u"series_id"_qs, u"\"s1\""_qs);
    Write(u"todo"_qs, u"t1"_qs, u"occurrence"_qs, u"2"_qs);
    Write(u"todo"_qs, u"t1"_qs, u"inbox"_qs, u"true"_qs);
    Write(u"todo"_qs, u"t1"_qs, u"contact_id"_qs, u"\"c1\""_qs);
    Write(u"todo"_qs, u"t1"_qs, u"deadline_dismissed"_qs, u"\"2024-05-08\""_qs);
    Write(u"todo"_qs, u"t1"_qs, u"source_link"_qs, u"{\"id\":\"x\"}"_qs);
    Write(u"todo"_qs, u"t1"_qs, u"repeat_paused"_qs, u"true"_qs);
    Write(u"todo"_qs, u"t1"_qs, u"trashed"_qs, u"true"_qs);
    Write(u"contact"_qs, u"c1"_qs, u"title"_qs, u"\"Ann\""_qs);
    // HasChecklist has no field of its own either: this one live item, placed under t1, makes it
    // true.
    Write(u"checklist_item"_qs, u"i1"_qs, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, u"A"_qs}));

    TodoRow expected;
    expected.Id = u"t1"_qs;
    expected.Title = u"Call \"Ann\""_qs;
    expected.Notes = u"line\nline"_qs;
    expected.ProjectId = u"p1"_qs;
    expected.HeadingId = u"h1"_qs;
    expected.Rank = u"M"_qs;
    expected.Status = u"completed"_qs;
    expected.CompletedAt = u"2024-05-01T10:00:00Z"_qs;
    expected.WhenDate = u"2024-05-02"_qs;
    expected.WhenEvening = true;
    expected.Deadline = u"2024-05-09"_qs;
    expected.Reminder = u"08:30"_qs;
    expected.Tags = u"[\"g1\"]"_qs;
    expected.RepeatRule = u"{\"every\":1}"_qs;
    expected.SeriesId = u"s1"_qs;
    expected.Occurrence = 2;
    expected.Trashed = true;
    expected.AreaId = u"a1"_qs;
    expected.HasChecklist = true;
    expected.Inbox = true;
    expected.ContactId = u"c1"_qs;
    expected.PersonName = u"Ann"_qs;
    expected.DeadlineDismissed = u"2024-05-08"_qs;
    expected.SourceLink = u"{\"id\":\"x\"}"_qs;
    expected.RepeatPaused = true;
    EXPECT_EQ(Todos(u"WHERE t.id = 't1'"_qs), QList<TodoRow>{expected});
}

TEST_F(RowRecordTest, ComputedColumnsFollowLiveness)
{
    // t1: one checked but live item; t2: only trashed or deleted items; t3: a trashed contact.
    Write(u"checklist_item"_qs, u"i1"_qs, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, u"A"_qs}));
    // Checking an item off doesn't end its life, so t1 still counts as having a checklist.
    Write(u"checklist_item"_qs, u"i1"_qs, u"checked"_qs, u"true"_qs);
    Write(u"checklist_item"_qs, u"i2"_qs, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t2"_qs, u"A"_qs}));
    Write(u"checklist_item"_qs, u"i2"_qs, u"trashed"_qs, u"true"_qs);
    Write(u"checklist_item"_qs, u"i3"_qs, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t2"_qs, u"B"_qs}));
    Write(u"checklist_item"_qs, u"i3"_qs, u"deleted"_qs, u"true"_qs);
    Write(u"contact"_qs, u"c9"_qs, u"title"_qs, u"\"Bob\""_qs);
    Write(u"contact"_qs, u"c9"_qs, u"trashed"_qs, u"true"_qs);
    for (const QString& id : {u"t1"_qs, u"t2"_qs, u"t3"_qs})
        Write(u"todo"_qs, id, u"title"_qs, FieldJson::Of(id));
    Write(u"todo"_qs, u"t3"_qs, u"contact_id"_qs, u"\"c9\""_qs);
    // Zero is a real occurrence and must stay distinct from none: t3 reads 0, while t2, which
    // never had one, reads nullopt.
    Write(u"todo"_qs, u"t3"_qs, u"occurrence"_qs, u"0"_qs);

    const QList<TodoRow> rows = Todos(u"ORDER BY t.id"_qs);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].HasChecklist);
    EXPECT_FALSE(rows[1].HasChecklist);
    // A trashed contact hides both the name and the id from the row, though the id remains stored
    // in the table.
    EXPECT_EQ(rows[2].ContactId, std::nullopt);
    EXPECT_EQ(rows[2].PersonName, std::nullopt);
    EXPECT_EQ(rows[2].Occurrence, std::optional<std::int64_t>(0));
    EXPECT_EQ(rows[1].Occurrence, std::nullopt);
    EXPECT_NE(rows[2], rows[1]);
    // the stored contact id stays in the projection
    EXPECT_EQ(db.Scalar(u"SELECT contact_id FROM todos WHERE id = 't3'"_qs).Text(), u"c9"_qs);
    // live checklist items read with their columns, a NULL title as empty text
    const auto items = Read<ChecklistRow>(u"SELECT "_qs + ChecklistRow::Columns()
                                          + u" FROM checklist_items c WHERE c.todo_id = 't1'"_qs);
    // The inner parentheses are for the macro: the preprocessor splits arguments at commas inside
    // braces, but not at those inside parentheses.
    EXPECT_EQ(items, QList<ChecklistRow>{(ChecklistRow{u"i1"_qs, u"t1"_qs, u"A"_qs, u""_qs, true})});
    // Needed besides the comparison above, because Qt treats a null and an empty QString as equal.
    EXPECT_FALSE(items.front().Title.isNull());
}

TEST_F(RowRecordTest, NullStatusReadsAsOpen)
{
    // Rows of older files may hold NULL where the column now has a default.
    db.Execute(u"CREATE TABLE legacy (id TEXT, status TEXT)"_qs);
    db.Execute(u"INSERT INTO legacy VALUES ('x', NULL)"_qs);
    const auto todos = Read<TodoRow>(
        u"SELECT t.id, NULL, NULL, NULL, NULL, NULL, t.status, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL FROM legacy t"_qs);
    ASSERT_EQ(todos.size(), 1);
    EXPECT_EQ(todos.front().Status, u"open"_qs);
    // A NULL flag reads as false.
    EXPECT_FALSE(todos.front().WhenEvening);
    const auto projects = Read<ProjectRow>(
        u"SELECT p.id, NULL, NULL, NULL, NULL, p.status, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM legacy p"_qs);
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.front().Status, u"open"_qs);
}

TEST_F(RowRecordTest, ProjectsAreasAndHeadingsReadTheirColumns)
{
    Write(u"project"_qs, u"p1"_qs, u"title"_qs, u"\"Plan\""_qs);
    // The placement splits into AreaId a1 and Rank K.
    Write(u"project"_qs, u"p1"_qs, u"project_placement"_qs, FieldJson::Of(ProjectPlacement{u"a1"_qs, u"K"_qs}));
    Write(u"project"_qs, u"p1"_qs, u"icon"_qs, u"\"rocket\""_qs);
    Write(u"area"_qs, u"a1"_qs, u"title"_qs, u"\"Work\""_qs);
    Write(u"area"_qs, u"a1"_qs, u"tags"_qs, u"[\"g\"]"_qs);
    Write(u"heading"_qs, u"h1"_qs, u"heading_placement"_qs, FieldJson::Of(HeadingPlacement{u"p1"_qs, u"Z"_qs}));
    Write(u"heading"_qs, u"h1"_qs, u"deleted"_qs, u"true"_qs);

    // Fields left unset keep their defaults, so the comparison also proves that columns never
    // written read back as those defaults, with the status open.
    ProjectRow project;
    project.Id = u"p1"_qs;
    project.Title = u"Plan"_qs;
    project.AreaId = u"a1"_qs;
    project.Rank = u"K"_qs;
    project.Icon = u"rocket"_qs;
    EXPECT_EQ(Read<ProjectRow>(u"SELECT "_qs + ProjectRow::Columns() + u" FROM projects p"_qs), QList<ProjectRow>{project});
    EXPECT_EQ(Read<AreaRow>(u"SELECT "_qs + AreaRow::Columns() + u" FROM areas a"_qs),
              QList<AreaRow>{(AreaRow{u"a1"_qs, u"Work"_qs, {}, u"[\"g\"]"_qs, false, false, {}})});
    // The select has no filter, so a deleted heading is still returned, with its last flag set.
    // Its title was never written and reads as the default.
    EXPECT_EQ(Read<HeadingRow>(u"SELECT "_qs + HeadingRow::Columns() + u" FROM headings h"_qs),
              QList<HeadingRow>{(HeadingRow{u"h1"_qs, {}, u"p1"_qs, u"Z"_qs, false, true})});
}

TEST(ProjectRow, IsActiveAndTextForm)
{
    struct Case {
        const char* name;
        QString status;
        std::optional<QString> when;
        bool trashed, deleted, active;
    };
    // Active takes an open status, neither trashed nor deleted, and a when other than someday. A
    // calendar date, even a past one, leaves the project active.
    const Case cases[] = {
        {"open", u"open"_qs, {}, false, false, true},
        {"open, dated", u"open"_qs, u"2024-01-01"_qs, false, false, true},
        {"someday", u"open"_qs, u"someday"_qs, false, false, false},
        {"trashed", u"open"_qs, {}, true, false, false},
        {"deleted", u"open"_qs, {}, false, true, false},
        {"completed", u"completed"_qs, {}, false, false, false},
        {"canceled", u"canceled"_qs, {}, false, false, false},
    };
    for (const auto& c : cases) {
        ProjectRow row;
        row.Id = u"p"_qs;
        row.Status = c.status;
        row.WhenDate = c.when;
        row.Trashed = c.trashed;
        row.Deleted = c.deleted;
        EXPECT_EQ(row.IsActive(), c.active) << c.name;
    }
    ProjectRow row;
    row.Id = u"p"_qs;
    row.Title = u"Plan"_qs;
    // Absent values print as nothing after the equals sign, and flags as True or False. IsActive
    // is computed but still listed, at the end.
    EXPECT_EQ(row.ToString(),
              u"ProjectRow { Id = p, Title = Plan, Notes = , AreaId = , Rank = , Status = open, CompletedAt = , "
              "WhenDate = , WhenEvening = False, Deadline = , Tags = , Trashed = False, Deleted = False, Icon = , "
              "DeadlineDismissed = , IsActive = True }"_qs);
}

TEST(ContactRow, ByNameIgnoresCaseAndBreaksTiesById)
{
    const QList<ContactRow> contacts = {
        {u"3"_qs, u"bob"_qs}, {u"2"_qs, u"Bob"_qs}, {u"1"_qs, u"carl"_qs}, {u"9"_qs, u"Ann"_qs}, {u"10"_qs, u"bob"_qs}};
    QStringList ids;
    for (const auto& c : ContactRow::ByName(contacts))
        ids.append(c.Id);
    // Ids compare as text, so among the three Bobs 10 comes before 2 and 3; numeric order would
    // put it last. Case plays no part: the id 2, spelled Bob, falls between two spelled bob.
    EXPECT_EQ(ids, (QStringList{u"9"_qs, u"10"_qs, u"2"_qs, u"3"_qs, u"1"_qs}));
}
