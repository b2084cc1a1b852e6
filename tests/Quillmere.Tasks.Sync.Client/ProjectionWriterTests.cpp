/*
 * Drives ProjectionWriter against a real SQLite file and reads the outcome back with plain SQL. An
 * applied operation first competes by stamp for the field_versions row of its entity and field; if
 * it wins and the field has columns, its JSON becomes column values, and tag links or completion
 * moments follow. Triggers refuse direct writes to the projection tables while apply_guard is
 * empty, so the tests change those tables through Apply or WithGuard. EnsureSchema has to run
 * before Apply, and again after DropProjection. The SqlValues tests at the end need no database
 * and check the JSON conversion by itself.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionWriter.h"
#include "Quillmere.Tasks.Sync.Client/SqlValues.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::FormatException;
using Quillmere::Foundation::ImmediateTransaction;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Foundation::SqliteException;
using Quillmere::Foundation::SqliteValue;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::Stamp;

namespace {

// 19 is SQLite's constraint error code, which RAISE(ABORT) reports. The quoted part has to stay
// equal to the message inside the trigger texts.
const QString GuardError =
    u"SQLite Error 19: 'projection tables are written only by applying operations (Quillmere.Tasks.Sync.Client)'."_qs;

// GoogleTest builds a new fixture object for each test, so every test begins with its own folder
// and an empty, fully created schema.
class ProjectionWriterTest : public ::testing::Test {
protected:
    ProjectionWriterTest() : db(folder.File(u"projection.db"_qs)), writer(db, ProjectionSchema::Default())
    {
        LogbookPolicy::Register(db);
        writer.EnsureSchema();
    }

    SqliteValue Get(const QString& sql) { return db.Scalar(sql); }
    qint64 Count(const QString& sql) { return db.Scalar(sql).Integer(); }
    QStringList Schema()
    {
        QStringList rows;
        // SQLite leaves sql NULL for indexes it creates by itself, and one NULL operand would turn
        // the entire concatenation into NULL. Ordering by name makes two snapshots comparable as
        // lists.
        auto statement = db.Prepare(u"SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name"_qs);
        while (statement.Step())
            rows.append(statement.Text(0));
        return rows;
    }

    // Declaration order matters: db opens a file inside folder and writer works on db. Destruction
    // runs in reverse, so the connection is gone before the folder.
    Quillmere::Testing::TempFolder folder;
    SqliteConnection db;
    ProjectionWriter writer;
};

QString Stored(const QString& createText)
{
    // QString::replace edits in place, so it works on a copy of the const argument.
    QString text = createText;
    return text.replace(u"IF NOT EXISTS "_qs, QString());
}

} // namespace

// Each text is checked twice: as returned by its function, and as found in the database after
// EnsureSchema. Line breaks count as well, since the comparison is exact.
TEST_F(ProjectionWriterTest, FixedTablesAndTriggersAreTheseTexts)
{
    // The subscripts also fix the order of the returned lists: the update trigger stands at 1, the
    // delete trigger at 2, and the last of the twelve read indexes at 11.
    const std::pair<QString, QString> fixed[] = {
        {ProjectionWriter::FieldVersionsSql(),
         u"CREATE TABLE IF NOT EXISTS field_versions (\r\n    entity_id TEXT NOT NULL,\r\n    field TEXT NOT NULL,\r\n"
         "    entity_type TEXT NOT NULL,\r\n    hlc TEXT NOT NULL,\r\n    value TEXT NOT NULL,\r\n    PRIMARY KEY "
         "(entity_id, field)\r\n) WITHOUT ROWID"_qs},
        {ProjectionWriter::ApplyGuardSql(), u"CREATE TABLE IF NOT EXISTS apply_guard (token INTEGER PRIMARY KEY)"_qs},
        {ProjectionWriter::EntityTagsSql(),
         u"CREATE TABLE IF NOT EXISTS entity_tags (entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, tag_id TEXT NOT "
         "NULL, PRIMARY KEY (entity_type, entity_id, tag_id)) WITHOUT ROWID"_qs},
        {ProjectionWriter::EntityTagsIndexSql(), u"CREATE INDEX IF NOT EXISTS entity_tags_tag ON entity_tags (tag_id)"_qs},
        {ProjectionWriter::CompletionMomentsSql(),
         u"CREATE TABLE IF NOT EXISTS completion_moments (entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, ticks "
         "INTEGER, PRIMARY KEY (entity_type, entity_id)) WITHOUT ROWID"_qs},
        {ProjectionWriter::CompletionMomentsIndexSql(),
         u"CREATE INDEX IF NOT EXISTS completion_moments_order ON completion_moments (entity_type, ticks DESC, entity_id)"_qs},
        {ProjectionWriter::GuardTriggerSql(*ProjectionSchema::Default()->TableFor(u"todo"))[1],
         u"CREATE TRIGGER IF NOT EXISTS guard_todos_update\r\nBEFORE UPDATE ON todos\r\nWHEN (SELECT COUNT(*) FROM "
         "apply_guard) = 0\r\nBEGIN\r\n    SELECT RAISE(ABORT, 'projection tables are written only by applying "
         "operations (Quillmere.Tasks.Sync.Client)');\r\nEND"_qs},
        {ProjectionWriter::CompletionGuardTriggerSql()[2],
         u"CREATE TRIGGER IF NOT EXISTS guard_completion_moments_delete BEFORE DELETE ON completion_moments WHEN (SELECT "
         "COUNT(*) FROM apply_guard) = 0 BEGIN SELECT RAISE(ABORT, 'projection tables are written only by applying "
         "operations (Quillmere.Tasks.Sync.Client)'); END"_qs},
        {ProjectionWriter::ReadIndexSql()[3],
         u"CREATE INDEX IF NOT EXISTS todos_completed_at ON todos (status, trashed, deleted, completed_at)"_qs},
        {ProjectionWriter::ReadIndexSql()[11],
         u"CREATE INDEX IF NOT EXISTS todos_contact ON todos (contact_id) WHERE contact_id IS NOT NULL"_qs},
    };
    // The trigger texts contain single quotes, so these are doubled before the text is placed
    // inside an SQL literal.
    for (const auto& [actual, expected] : fixed) {
        EXPECT_EQ(actual, expected);
        // The database keeps each text as written, less the IF NOT EXISTS clause.
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM sqlite_master WHERE sql = '"_qs + Stored(expected).replace(u"'"_qs, u"''"_qs)
                        + u"'"_qs),
                  1)
            << expected.toStdString();
    }
    EXPECT_EQ(ProjectionWriter::ReadIndexSql().size(), 12);
    // Three triggers on each of the nine projection tables and on completion_moments.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"_qs), 30);
    // A guard on apply_guard itself would block the insert that arms it.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('field_versions', "
                    "'entity_tags', 'apply_guard')"_qs),
              0);
}

TEST_F(ProjectionWriterTest, EnsureSchemaTwiceChangesNothing)
{
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"status"_qs, u"\"completed\""_qs, Stamp(1)));
    const QStringList before = Schema();
    const qint64 moments = Count(u"SELECT COUNT(*) FROM completion_moments"_qs);
    writer.EnsureSchema();
    EXPECT_EQ(Schema(), before);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM completion_moments"_qs), moments);
}

// An operation wins only with a strictly newer stamp. On equal stamps the value applied first
// stays, which gives old in one order and tie in the other. Applying the same operation again is
// therefore harmless and returns false.
TEST_F(ProjectionWriterTest, LastWriterWinsPerFieldInAnyOrder)
{
    struct Case {
        const char* name;
        QList<Operation> order;
        bool secondWins;
        QString expected;
    };
    const Operation older = MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"old\""_qs, Stamp(100));
    // The second argument breaks the tie on the first: Stamp(100, 1) sorts after Stamp(100).
    const Operation newer = MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"new\""_qs, Stamp(100, 1));
    const Operation tie = MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"tie\""_qs, Stamp(100));
    const Case cases[] = {
        {"older then newer", {older, newer}, true, u"new"_qs},
        {"newer then older", {newer, older}, false, u"new"_qs},
        {"equal stamps: first stays", {older, tie}, false, u"old"_qs},
        {"equal stamps reversed", {tie, older}, false, u"tie"_qs},
        {"same operation twice", {older, older}, false, u"old"_qs},
    };
    for (const auto& c : cases) {
        // Each case needs an empty register. Otherwise the Stamp(100, 1) left by the first case
        // would make the first Apply of the second case return false.
        writer.DropProjection();
        writer.EnsureSchema();
        EXPECT_TRUE(writer.Apply(c.order[0])) << c.name;
        EXPECT_EQ(writer.Apply(c.order[1]), c.secondWins) << c.name;
        EXPECT_EQ(Get(u"SELECT title FROM todos WHERE id = 't1'"_qs).Text(), c.expected) << c.name;
        EXPECT_EQ(Get(u"SELECT value FROM field_versions WHERE entity_id = 't1' AND field = 'title'"_qs).Text(),
                  FieldJson::Of(c.expected))
            << c.name;
    }
}

TEST_F(ProjectionWriterTest, FieldsOfOneEntityResolveIndependently)
{
    // The title carries stamp 5 and the later notes only stamp 1. Notes still win, because stamps
    // are compared within one field and not across the row.
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"a\""_qs, Stamp(5)));
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"n\""_qs, Stamp(1)));
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"when_evening"_qs, u"true"_qs, Stamp(2)));
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"occurrence"_qs, u"3"_qs, Stamp(2)));
    auto row = db.Prepare(u"SELECT title, notes, when_evening, occurrence, status, trashed FROM todos WHERE id = 't1'"_qs);
    ASSERT_TRUE(row.Step());
    EXPECT_EQ(row.Text(0), u"a"_qs);
    EXPECT_EQ(row.Text(1), u"n"_qs);
    EXPECT_EQ(row.Value(2), SqliteValue(1));
    EXPECT_EQ(row.Value(3), SqliteValue(3));
    EXPECT_EQ(row.Text(4), u"open"_qs); // the column default of a row made by another field
    EXPECT_EQ(row.Value(5), SqliteValue(0));
}

// An operation is recorded even when its type has no table or its table lacks the field. The value
// is not parsed on this path, which is why broken JSON such as a lone brace is accepted and stored
// unchanged, and no row is created in the projection table.
TEST_F(ProjectionWriterTest, OperationsWithoutAColumnOnlyChangeTheRegister)
{
    const Operation cases[] = {
        MakeOp(u"widget"_qs, u"w1"_qs, u"title"_qs, u"\"x\""_qs, Stamp(1)),
        MakeOp(u"todo"_qs, u"t1"_qs, u"migrations"_qs, u"not json at all"_qs, Stamp(1)),
        MakeOp(u"account"_qs, u"a1"_qs, u"title"_qs, u"{"_qs, Stamp(1)),
    };
    for (const auto& op : cases) {
        EXPECT_TRUE(writer.Apply(op)) << op.EntityType.toStdString();
        EXPECT_EQ(Get(u"SELECT value FROM field_versions WHERE entity_id = '"_qs + op.EntityId + u"' AND field = '"_qs
                      + op.Field + u"'"_qs)
                      .Text(),
                  op.Value);
    }
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM todos"_qs), 0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM account"_qs), 0);
}

TEST_F(ProjectionWriterTest, InvalidJsonFailsTheApplyAndLeavesTheGuardDisarmed)
{
    {
        // The block ends without a commit, so leaving it rolls the transaction back. The count of
        // field_versions goes from 1 inside to 0 outside.
        ImmediateTransaction transaction(db);
        EXPECT_THROW(writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"oops"_qs, Stamp(1))), FormatException);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM apply_guard"_qs), 0);
        // the register was written before the failure; the caller's rollback removes it
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM field_versions"_qs), 1);
    }
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM field_versions"_qs), 0);
    // 1e400 is valid JSON grammar but lies beyond the range of a double, about 1.8e308, so it
    // fails as a format error just like malformed text.
    EXPECT_THROW(writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"occurrence"_qs, u"1e400"_qs, Stamp(2))), FormatException);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM apply_guard"_qs), 0);
}

TEST_F(ProjectionWriterTest, GuardTriggersRefuseDirectWrites)
{
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"status"_qs, u"\"completed\""_qs, Stamp(1)));
    writer.Apply(MakeOp(u"tag"_qs, u"g1"_qs, u"title"_qs, u"\"Home\""_qs, Stamp(1)));
    const QString refused[] = {
        u"UPDATE todos SET title = 'x'"_qs,
        u"INSERT INTO todos (id) VALUES ('t2')"_qs,
        u"DELETE FROM todos"_qs,
        u"UPDATE tags SET title = 'x'"_qs,
        u"INSERT INTO contacts (id) VALUES ('c')"_qs,
        u"DELETE FROM tags WHERE id = 'g1'"_qs,
        u"INSERT INTO completion_moments VALUES ('todo', 'x', 1)"_qs,
        u"UPDATE completion_moments SET ticks = 5"_qs,
        u"DELETE FROM completion_moments"_qs,
    };
    // Taken before the refused statements and compared afterwards, to show that an aborted
    // statement leaves no partial change. COALESCE keeps rows whose title or ticks is NULL from
    // collapsing to NULL.
    const QStringList before = [&] {
        QStringList rows;
        auto s = db.Prepare(u"SELECT id || '|' || COALESCE(title, '') FROM todos UNION ALL SELECT entity_id || "
                            "COALESCE(ticks, '') FROM completion_moments UNION ALL SELECT id || title FROM tags"_qs);
        while (s.Step())
            rows.append(s.Text(0));
        return rows;
    }();
    for (const QString& sql : refused) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_THROW_MESSAGE(db.Execute(sql), SqliteException, GuardError);
    }
    QStringList after;
    auto s = db.Prepare(u"SELECT id || '|' || COALESCE(title, '') FROM todos UNION ALL SELECT entity_id || "
                        "COALESCE(ticks, '') FROM completion_moments UNION ALL SELECT id || title FROM tags"_qs);
    while (s.Step())
        after.append(s.Text(0));
    EXPECT_EQ(after, before);
    // field_versions and entity_tags carry no guard
    EXPECT_NO_THROW(db.Execute(u"DELETE FROM entity_tags"_qs));
    // with the guard armed the same write passes
    writer.WithGuard([&] { db.Execute(u"UPDATE todos SET title = 'x'"_qs); });
    EXPECT_EQ(Get(u"SELECT title FROM todos"_qs).Text(), u"x"_qs);
    // The guard row must be gone once the callback returns, or later direct writes would pass the
    // triggers.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM apply_guard"_qs), 0);
    // guards do not nest
    EXPECT_THROW(writer.WithGuard([&] { writer.WithGuard([] {}); }), SqliteException);
    // The inner call threw through the outer one, so this also shows that an exception disarms the
    // guard.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM apply_guard"_qs), 0);
}

// A winning tags value replaces the entity's whole set of links; it does not add to it.
TEST_F(ProjectionWriterTest, TagLinksFollowTheTagsValue)
{
    // The query filters by id alone and prints the entity type, so a link stored under the wrong
    // type would show up in the result.
    auto tags = [&](const QString& id) {
        QStringList rows;
        auto s = db.Prepare(u"SELECT entity_type || ':' || tag_id FROM entity_tags WHERE entity_id = $id ORDER BY tag_id"_qs);
        s.Bind(u"$id", id);
        while (s.Step())
            rows.append(s.Text(0));
        return rows;
    };
    // Five elements give two links: the repeated b collapses, and the empty string and the number
    // 7 are skipped.
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"tags"_qs, u"[\"b\",\"a\",\"b\",\"\",7]"_qs, Stamp(1)));
    writer.Apply(MakeOp(u"area"_qs, u"a1"_qs, u"tags"_qs, u"[\"a\"]"_qs, Stamp(1)));
    EXPECT_EQ(tags(u"t1"_qs), (QStringList{u"todo:a"_qs, u"todo:b"_qs}));
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"tags"_qs, u"[\"c\"]"_qs, Stamp(2)));
    EXPECT_EQ(tags(u"t1"_qs), QStringList{u"todo:c"_qs});
    // an older value loses and leaves the links alone
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"tags"_qs, u"[\"old\"]"_qs, Stamp(1, 5)));
    EXPECT_EQ(tags(u"t1"_qs), QStringList{u"todo:c"_qs});
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"tags"_qs, u"[]"_qs, Stamp(3)));
    EXPECT_EQ(tags(u"t1"_qs), QStringList());
    // Clearing t1 must not touch the area's link, although both entities had used tag a.
    EXPECT_EQ(tags(u"a1"_qs), QStringList{u"area:a"_qs});
}

TEST_F(ProjectionWriterTest, CompletionMomentsFollowStatusAndCompletion)
{
    // Two kinds of absence are kept apart: nullopt means there is no row, while an empty
    // SqliteValue means a row whose ticks are NULL.
    auto ticks = [&](const QString& type, const QString& id) {
        auto s = db.Prepare(u"SELECT ticks FROM completion_moments WHERE entity_type = $t AND entity_id = $id"_qs);
        s.Bind(u"$t", type).Bind(u"$id", id);
        return s.Step() ? std::optional<SqliteValue>(s.Value(0)) : std::nullopt;
    };
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"x\""_qs, Stamp(1)));
    EXPECT_EQ(ticks(u"todo"_qs, u"t1"_qs), std::nullopt);
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"status"_qs, u"\"completed\""_qs, Stamp(2)));
    EXPECT_EQ(ticks(u"todo"_qs, u"t1"_qs), SqliteValue()); // a row with no completion time yet
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"completed_at"_qs, u"\"2024-05-01T10:00:00Z\""_qs, Stamp(3)));
    EXPECT_EQ(ticks(u"todo"_qs, u"t1"_qs), SqliteValue(*LogbookPolicy::CompletionTicks(u"2024-05-01T10:00:00Z")));
    // The status of p1 was not set and remains open, yet the completion time alone is enough for a
    // row. A date without a time of day is accepted too.
    writer.Apply(MakeOp(u"project"_qs, u"p1"_qs, u"completed_at"_qs, u"\"2024-05-02\""_qs, Stamp(3)));
    EXPECT_EQ(ticks(u"project"_qs, u"p1"_qs), SqliteValue(*LogbookPolicy::CompletionTicks(u"2024-05-02")));
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"completed_at"_qs, u"null"_qs, Stamp(4)));
    // Removing the time empties the ticks but keeps the row, because the status is still
    // completed.
    EXPECT_EQ(ticks(u"todo"_qs, u"t1"_qs), SqliteValue());
    // other entity types never get a moment
    writer.Apply(MakeOp(u"checklist_item"_qs, u"c1"_qs, u"checked"_qs, u"true"_qs, Stamp(1)));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM completion_moments"_qs), 2);
}

TEST_F(ProjectionWriterTest, MissingCompletionTableIsFilledOnce)
{
    writer.Apply(MakeOp(u"todo"_qs, u"done"_qs, u"status"_qs, u"\"completed\""_qs, Stamp(1)));
    writer.Apply(MakeOp(u"todo"_qs, u"dropped"_qs, u"status"_qs, u"\"canceled\""_qs, Stamp(1)));
    writer.Apply(MakeOp(u"todo"_qs, u"dated"_qs, u"completed_at"_qs, u"\"2024-01-02T03:04:05Z\""_qs, Stamp(1)));
    writer.Apply(MakeOp(u"todo"_qs, u"open"_qs, u"title"_qs, u"\"o\""_qs, Stamp(1)));
    writer.Apply(MakeOp(u"project"_qs, u"p"_qs, u"status"_qs, u"\"completed\""_qs, Stamp(1)));
    // DROP TABLE fires no delete triggers, so the guard does not refuse it, and the table's own
    // triggers disappear with it.
    db.Execute(u"DROP TABLE completion_moments"_qs);
    writer.EnsureSchema();
    QStringList rows;
    auto s = db.Prepare(u"SELECT entity_type || ':' || entity_id || ':' || COALESCE(ticks, '-') FROM completion_moments ORDER BY 1"_qs);
    while (s.Step())
        rows.append(s.Text(0));
    // The dash stands for NULL ticks. Sorting the joined text puts project first, then dated, done
    // and dropped.
    EXPECT_EQ(rows, (QStringList{u"project:p:-"_qs,
                                 u"todo:dated:"_qs + QString::number(*LogbookPolicy::CompletionTicks(u"2024-01-02T03:04:05Z")),
                                 u"todo:done:-"_qs, u"todo:dropped:-"_qs}));
    writer.EnsureSchema();
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM completion_moments"_qs), 4);
}

TEST_F(ProjectionWriterTest, CompositeValuesSpreadOverTheirColumns)
{
    auto placement = [&] {
        auto s = db.Prepare(u"SELECT project_id, heading_id, area_id, rank FROM todos WHERE id = 't1'"_qs);
        // Step also moves onto the row, so the value reads below depend on this call and not just
        // on its check.
        EXPECT_TRUE(s.Step());
        return QList<SqliteValue>{s.Value(0), s.Value(1), s.Value(2), s.Value(3)};
    };
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"placement"_qs,
                        FieldJson::Of(TodoPlacement{u"p"_qs, u"h"_qs, u"a"_qs, u"R"_qs}), Stamp(1)));
    EXPECT_EQ(placement(), (QList<SqliteValue>{u"p"_qs, u"h"_qs, u"a"_qs, u"R"_qs}));
    // The new value replaces the old one as a whole: project_id and heading_id are missing from
    // the object and become NULL instead of keeping p and h. A nested object is stored as its JSON
    // text, inner spacing included.
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"placement"_qs, u"{\"rank\":\"S\",\"area_id\":{\"x\": [1]}}"_qs, Stamp(2)));
    EXPECT_EQ(placement(), (QList<SqliteValue>{SqliteValue(), SqliteValue(), SqliteValue(u"{\"x\": [1]}"_qs), SqliteValue(u"S"_qs)}));
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"placement"_qs, u"null"_qs, Stamp(3)));
    // A list of four default values, that is four NULLs: a JSON null clears every column of the
    // composite.
    EXPECT_EQ(placement(), (QList<SqliteValue>(4)));
}

// The created_hlc and device columns are taken from the operation, not from its JSON, so the
// values in the payload are ignored. A member that is missing, such as account, becomes NULL.
TEST_F(ProjectionWriterTest, JournalEntryCarriesTheWritingStampAndDevice)
{
    const QString hlc = Stamp(7, 2, u"abc000000001"_qs);
    writer.Apply(MakeOp(u"journal_entry"_qs, u"j1"_qs, u"entry"_qs,
                        u"{\"todo\":\"t1\",\"kind\":\"change\",\"created_hlc\":\"forged\",\"device\":\"forged\"}"_qs, hlc,
                        u"abc000000001"_qs));
    auto s = db.Prepare(u"SELECT todo, kind, created_hlc, device, account FROM journal_entries WHERE id = 'j1'"_qs);
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.Text(0), u"t1"_qs);
    EXPECT_EQ(s.Text(1), u"change"_qs);
    EXPECT_EQ(s.Text(2), hlc);
    EXPECT_EQ(s.Text(3), u"abc000000001"_qs);
    EXPECT_TRUE(s.IsNull(4));
}

// The register is dropped along with the projection tables, and the guard table stays because
// arming the guard needs it.
TEST_F(ProjectionWriterTest, DropProjectionKeepsOnlyTheGuardTable)
{
    writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"tags"_qs, u"[\"a\"]"_qs, Stamp(1)));
    writer.DropProjection();
    EXPECT_EQ(Schema(), QStringList{u"table apply_guard CREATE TABLE apply_guard (token INTEGER PRIMARY KEY)"_qs});
    writer.EnsureSchema();
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM todos"_qs), 0);
    // Returns true although stamp and value are the same as before. Had field_versions survived
    // the drop, the equal stamp would have lost.
    EXPECT_TRUE(writer.Apply(MakeOp(u"todo"_qs, u"t1"_qs, u"tags"_qs, u"[\"a\"]"_qs, Stamp(1))));
}

TEST(SqlValues, ToSqlMapsEachJsonKind)
{
    auto expect = [](const QString& json, const SqliteValue& expected) {
        EXPECT_EQ(SqlValues::ToSql(json), expected) << json.toStdString();
    };
    expect(u"null"_qs, SqliteValue());
    expect(u"\"a\\u0022b\""_qs, SqliteValue(u"a\"b"_qs));
    // An empty JSON string stays an empty text; only null becomes SQL NULL.
    expect(u"\"\""_qs, SqliteValue(u""_qs));
    expect(u"42"_qs, SqliteValue(std::int64_t{42}));
    // The smallest 64-bit integer still fits and stays an integer. The next case,
    // 9223372036854775808, is one above the largest and becomes a double.
    expect(u"-9223372036854775808"_qs, SqliteValue(std::numeric_limits<std::int64_t>::min()));
    expect(u"9223372036854775808"_qs, SqliteValue(9223372036854775808.0));
    expect(u"1.5"_qs, SqliteValue(1.5));
    // The exponent makes this a double although the value is whole.
    expect(u"2e3"_qs, SqliteValue(2000.0));
    expect(u"true"_qs, SqliteValue(std::int64_t{1}));
    expect(u"false"_qs, SqliteValue(std::int64_t{0}));
    // Whitespace around an array is trimmed, while the text inside it is kept as written.
    expect(u" [1, \"x\"] "_qs, SqliteValue(u"[1, \"x\"]"_qs));
    expect(u"{\"a\":{}}"_qs, SqliteValue(u"{\"a\":{}}"_qs));
    EXPECT_THROW_MESSAGE(SqlValues::ToSql(u"1e999"_qs), FormatException,
                         u"One of the identified items was in an invalid format."_qs);
    EXPECT_THROW(SqlValues::ToSql(u"nul"_qs), FormatException);
    EXPECT_THROW(SqlValues::ToSql(u""_qs), FormatException);
}

// Strings without escapes are taken between their quotes; every form must read as the reader reads it.
TEST(SqlValues, ToSqlReadsStringsAsTheReaderDoes)
{
    const QString loneSurrogate = u"\"a"_qs + QChar(0xD800) + u"b\""_qs;
    for (const QString& json : {u"\"Call the plumber\""_qs, u"\"x\""_qs, u"\"\u00e9t\u00e9 \u20ac\""_qs,
                                u" \"padded\" "_qs, u"\"tab\\tescaped\""_qs, u"\"\\\\\""_qs, loneSurrogate}) {
        EXPECT_EQ(SqlValues::ToSql(json), SqliteValue(Quillmere::Foundation::JsonReader::Parse(json).AsString()))
            << json.toStdString();
    }
    // The lone surrogate counts as one code unit between a and b; it is neither dropped nor
    // widened.
    EXPECT_EQ(SqlValues::ToSql(loneSurrogate).Text().size(), 3);
    // All four begin and end with a quote, so looking at the ends is not enough. They hold a raw
    // tab, two strings in a row, an escaped closing quote and a raw line break, none of which is
    // valid JSON.
    for (const QString& bad : {u"\"a\tb\""_qs, u"\"a\" \"b\""_qs, u"\"\\\""_qs, u"\"a\nb\""_qs})
        EXPECT_THROW(SqlValues::ToSql(bad), FormatException) << bad.toStdString();
}

// Results follow the column list, not the order of members. Of the two a members the last wins,
// giving y; b is missing and gives NULL; c gives 1 for true; z matches no column and is ignored.
TEST(SqlValues, CompositeToSqlTakesMembersByColumnName)
{
    const QStringList columns{u"a"_qs, u"b"_qs, u"c"_qs};
    EXPECT_EQ(SqlValues::CompositeToSql(u"{\"c\":true,\"a\":\"x\",\"a\":\"y\",\"z\":1}"_qs, columns),
              (QList<SqliteValue>{SqliteValue(u"y"_qs), SqliteValue(), SqliteValue(std::int64_t{1})}));
    // Valid JSON that is not an object gives one NULL per column, whereas malformed JSON still
    // throws.
    for (const QString& notObject : {u"null"_qs, u"[1]"_qs, u"\"a\""_qs, u"3"_qs})
        EXPECT_EQ(SqlValues::CompositeToSql(notObject, columns), (QList<SqliteValue>(3))) << notObject.toStdString();
    EXPECT_THROW(SqlValues::CompositeToSql(u"{"_qs, columns), FormatException);
}
