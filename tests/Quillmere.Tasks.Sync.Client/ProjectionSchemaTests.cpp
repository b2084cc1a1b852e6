/*
 * Pins down what the projection schema derives from its table declarations: table order, CREATE
 * TABLE text, column types and the JSON default of a field. Most tests start from the default
 * schema, look up a table by entity type and compare complete strings, so a moved column or
 * changed default fails here. The repeated-column test builds its own TableSpec instead, because
 * it needs two fields that share a column. Lookups that find nothing are covered too: TableFor and
 * FieldFor answer null, while DefaultJson throws.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionSchema.h"

#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;

// Comparing complete lists catches a missing or extra table as well as a changed order. The order
// is that of the declarations, not alphabetical: area comes first and account near the end.
TEST(ProjectionSchema, TablesComeInDeclarationOrder)
{
    QStringList types, names;
    const auto schema = ProjectionSchema::Default();
    for (const auto& [type, table] : schema->Tables()) {
        types.append(type);
        names.append(table.Name);
    }
    // Both lists were filled in one pass, so equal positions belong together. Account is the one
    // entry whose type and table share a name, so one cannot be derived from the other by adding
    // an s.
    EXPECT_EQ(types, (QStringList{u"area"_qs, u"project"_qs, u"heading"_qs, u"todo"_qs, u"checklist_item"_qs,
                                  u"tag"_qs, u"journal_entry"_qs, u"account"_qs, u"contact"_qs}));
    EXPECT_EQ(names, (QStringList{u"areas"_qs, u"projects"_qs, u"headings"_qs, u"todos"_qs, u"checklist_items"_qs,
                                  u"tags"_qs, u"journal_entries"_qs, u"account"_qs, u"contacts"_qs}));
}

TEST(ProjectionSchema, CreateTableSqlOfEveryTable)
{
    const auto schema = ProjectionSchema::Default();
    const std::pair<const char16_t*, QString> expected[] = {
        {u"area", u"CREATE TABLE IF NOT EXISTS areas (id TEXT PRIMARY KEY, title TEXT, rank TEXT, tags TEXT, trashed "
                  "INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, icon TEXT) WITHOUT ROWID"_qs},
        {u"project",
         u"CREATE TABLE IF NOT EXISTS projects (id TEXT PRIMARY KEY, title TEXT, notes TEXT, area_id TEXT, rank TEXT, "
         "status TEXT NOT NULL DEFAULT 'open', completed_at TEXT, when_date TEXT, when_evening INTEGER NOT NULL DEFAULT "
         "0, deadline TEXT, deadline_dismissed TEXT, tags TEXT, trashed INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT "
         "NULL DEFAULT 0, icon TEXT) WITHOUT ROWID"_qs},
        {u"heading", u"CREATE TABLE IF NOT EXISTS headings (id TEXT PRIMARY KEY, title TEXT, project_id TEXT, rank "
                     "TEXT, trashed INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID"_qs},
        {u"todo",
         u"CREATE TABLE IF NOT EXISTS todos (id TEXT PRIMARY KEY, title TEXT, notes TEXT, project_id TEXT, heading_id "
         "TEXT, area_id TEXT, rank TEXT, status TEXT NOT NULL DEFAULT 'open', completed_at TEXT, when_date TEXT, "
         "when_evening INTEGER NOT NULL DEFAULT 0, inbox INTEGER NOT NULL DEFAULT 0, deadline TEXT, deadline_dismissed "
         "TEXT, reminder TEXT, tags TEXT, repeat_rule TEXT, repeat_paused INTEGER NOT NULL DEFAULT 0, series_id TEXT, "
         "occurrence INTEGER, contact_id TEXT, source_link TEXT, trashed INTEGER NOT NULL DEFAULT 0, deleted INTEGER "
         "NOT NULL DEFAULT 0) WITHOUT ROWID"_qs},
        {u"checklist_item",
         u"CREATE TABLE IF NOT EXISTS checklist_items (id TEXT PRIMARY KEY, title TEXT, todo_id TEXT, rank TEXT, "
         "checked INTEGER NOT NULL DEFAULT 0, trashed INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0) "
         "WITHOUT ROWID"_qs},
        {u"tag", u"CREATE TABLE IF NOT EXISTS tags (id TEXT PRIMARY KEY, title TEXT, parent_id TEXT, rank TEXT, shortcut "
                 "TEXT, trashed INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID"_qs},
        {u"journal_entry",
         u"CREATE TABLE IF NOT EXISTS journal_entries (id TEXT PRIMARY KEY, todo TEXT, account TEXT, kind TEXT, "
         "created_at TEXT, change TEXT, source TEXT, created_hlc TEXT, device TEXT, text TEXT, edited_at TEXT, hidden "
         "INTEGER NOT NULL DEFAULT 0, void INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID"_qs},
        {u"account", u"CREATE TABLE IF NOT EXISTS account (id TEXT PRIMARY KEY, schema_version INTEGER, migrations "
                     "TEXT) WITHOUT ROWID"_qs},
        {u"contact", u"CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, title TEXT, trashed INTEGER NOT NULL "
                     "DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID"_qs},
    };
    for (const auto& [type, sql] : expected) {
        const TableSpec* table = schema->TableFor(QString::fromUtf16(type));
        // ASSERT ends the test on an unknown type, because the next line dereferences the pointer.
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(ProjectionSchema::CreateTableSql(*table), sql);
    }
}

// Field a maps to x and status, and field status maps to status again. The column is written once,
// where it first appears, since SQLite rejects a table with a duplicate column name. Its type
// follows from the column name, so it gets the 'open' default even when reached through a.
TEST(ProjectionSchema, RepeatedColumnsAreWrittenOnce)
{
    const TableSpec table{u"t"_qs,
                          {FieldSpec{u"a"_qs, {u"x"_qs, u"status"_qs}}, FieldSpec{u"status"_qs, {u"status"_qs}}}};
    EXPECT_EQ(ProjectionSchema::CreateTableSql(table),
              u"CREATE TABLE IF NOT EXISTS t (id TEXT PRIMARY KEY, x TEXT, status TEXT NOT NULL DEFAULT 'open') WITHOUT ROWID"_qs);
    // Having one column is not enough to be non-composite: the column must also carry the field's
    // name. Field a with the single column b therefore counts as composite.
    EXPECT_TRUE(table.Fields[0].IsComposite());
    EXPECT_FALSE(table.Fields[1].IsComposite());
    EXPECT_TRUE((FieldSpec{u"a"_qs, {u"b"_qs}}).IsComposite());
}

// The default mirrors the column's SQL type. INTEGER NOT NULL DEFAULT 0 gives false, a nullable
// INTEGER or TEXT gives null, and status gives the JSON string "open", quotes included. A
// composite field gives an object with one null member per column, in column order.
TEST(ProjectionSchema, DefaultJsonByColumnType)
{
    const auto schema = ProjectionSchema::Default();
    const std::tuple<const char16_t*, const char16_t*, QString> cases[] = {
        {u"todo", u"status", u"\"open\""_qs},
        {u"project", u"status", u"\"open\""_qs},
        {u"todo", u"trashed", u"false"_qs},
        {u"todo", u"when_evening", u"false"_qs},
        {u"checklist_item", u"checked", u"false"_qs},
        {u"journal_entry", u"void", u"false"_qs},
        {u"todo", u"occurrence", u"null"_qs},
        {u"account", u"schema_version", u"null"_qs},
        {u"todo", u"title", u"null"_qs},
        {u"todo", u"placement", u"{\"project_id\":null,\"heading_id\":null,\"area_id\":null,\"rank\":null}"_qs},
        {u"checklist_item", u"placement", u"{\"todo_id\":null,\"rank\":null}"_qs},
        {u"project", u"project_placement", u"{\"area_id\":null,\"rank\":null}"_qs},
        {u"journal_entry", u"body", u"{\"text\":null,\"edited_at\":null}"_qs},
    };
    for (const auto& [type, field, json] : cases)
        EXPECT_EQ(schema->DefaultJson(QString::fromUtf16(type), QString::fromUtf16(field)), json)
            << QString::fromUtf16(type).toStdString() << "." << QString::fromUtf16(field).toStdString();
}

TEST(ProjectionSchema, UnknownTypesAndFieldsAnswerNoneOrFail)
{
    const auto schema = ProjectionSchema::Default();
    EXPECT_EQ(schema->TableFor(u"tdoo"), nullptr);
    EXPECT_EQ(schema->TableFor(u"Todo"), nullptr);
    EXPECT_EQ(schema->TableFor(u"todo")->FieldFor(u"migrations"), nullptr);
    // The pairs cover a field absent from a known type, an unknown type, wrong case, and a column
    // that exists on other tables but not on areas. All four must fail with the same kind of
    // message.
    const std::pair<const char16_t*, const char16_t*> unknown[] = {
        {u"todo", u"migrations"}, {u"tdoo", u"title"}, {u"todo", u"Title"}, {u"area", u"status"}};
    for (const auto& [type, field] : unknown) {
        const QString message = u"Unknown history field '"_qs + QString::fromUtf16(type) + u'.'
            + QString::fromUtf16(field) + u"'."_qs;
        try {
            schema->DefaultJson(QString::fromUtf16(type), QString::fromUtf16(field));
            // Reached when DefaultJson returns instead of throwing; without it a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << message.toStdString();
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.Message(), message);
            EXPECT_EQ(e.ParamName(), u"name"_qs);
        }
    }
}

// The type depends on the column name alone, whatever table it is in. A name without an entry,
// such as anything, falls back to plain TEXT.
TEST(ProjectionSchema, ColumnTypes)
{
    EXPECT_EQ(ProjectionSchema::ColumnType(u"repeat_paused"), u"INTEGER NOT NULL DEFAULT 0"_qs);
    EXPECT_EQ(ProjectionSchema::ColumnType(u"hidden"), u"INTEGER NOT NULL DEFAULT 0"_qs);
    EXPECT_EQ(ProjectionSchema::ColumnType(u"schema_version"), u"INTEGER"_qs);
    EXPECT_EQ(ProjectionSchema::ColumnType(u"status"), u"TEXT NOT NULL DEFAULT 'open'"_qs);
    EXPECT_EQ(ProjectionSchema::ColumnType(u"anything"), u"TEXT"_qs);
    // Eleven matches the distinct columns in the CREATE TABLE texts above that are not plain TEXT:
    // status, trashed, deleted, when_evening, inbox, repeat_paused, occurrence, checked, hidden,
    // void and schema_version. A new column of that sort changes this number.
    EXPECT_EQ(ProjectionSchema::ColumnTypes().size(), 11);
}
