/*
 * Holds the fixed mapping from entity types to tables and from fields to columns, and derives from
 * it both the CREATE TABLE text and the JSON default of a field. Default() builds the table list
 * on first use and hands out the same shared object afterwards. Lookups walk the lists and return
 * pointers into the schema, so a caller must keep the schema alive while it holds one. A column's
 * type depends on its name alone, not on its table, and the JSON default is chosen from that same
 * type text.
 */
#include "Quillmere.Tasks.Sync.Client/ProjectionSchema.h"

#include "Quillmere.Foundation/Errors.h"

#include <QSet>

namespace Quillmere::Tasks::Sync::Client {

namespace {

// These two texts are also keys: DefaultOfColumn compares a column's type with them to choose the
// JSON default. A new type text with its own SQL default therefore needs a branch there as well,
// or the field reads as null.
const QString IntegerFlag = QStringLiteral("INTEGER NOT NULL DEFAULT 0");
const QString OpenStatus = QStringLiteral("TEXT NOT NULL DEFAULT 'open'");

FieldSpec Plain(const QString& field) { return FieldSpec{field, QStringList{field}}; }

// The column names double as the member names of the field's JSON object, so renaming a column
// here changes the JSON that DefaultJson gives.
FieldSpec Composite(const QString& field, QStringList columns) { return FieldSpec{field, std::move(columns)}; }

QList<FieldSpec> PlainFields(std::initializer_list<const char16_t*> names)
{
    QList<FieldSpec> fields;
    for (const char16_t* name : names)
        fields.append(Plain(QString::fromUtf16(name)));
    return fields;
}

// The JSON counterpart of the column's SQL default: "deleted" gives false and "status" gives the
// string "open". "occurrence" is INTEGER without a default, so it gives null just as a TEXT column
// does.
QString DefaultOfColumn(QStringView column)
{
    const QString type = ProjectionSchema::ColumnType(column);
    if (type == IntegerFlag)
        return QStringLiteral("false");
    if (type == OpenStatus)
        return QStringLiteral("\"open\"");
    return QStringLiteral("null");
}

} // namespace

// The pointer leads into Fields and is valid only while this TableSpec lives and its list is
// unchanged.
const FieldSpec* TableSpec::FieldFor(QStringView field) const
{
    for (const FieldSpec& spec : Fields)
        if (spec.Field == field)
            return &spec;
    return nullptr;
}

// The set answers whether a column was met before, the list keeps the order of first appearance.
// Two fields may thus share a column without naming it twice in CREATE TABLE, which SQLite would
// refuse.
QStringList TableSpec::Columns() const
{
    QStringList columns;
    QSet<QString> seen;
    for (const FieldSpec& field : Fields)
        for (const QString& column : field.Columns)
            if (!seen.contains(column)) {
                seen.insert(column);
                columns.append(column);
            }
    return columns;
}

ProjectionSchema::ProjectionSchema(QList<Table> tables) : m_tables(std::move(tables)) {}

std::shared_ptr<const ProjectionSchema> ProjectionSchema::Default()
{
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const std::shared_ptr<const ProjectionSchema> schema = [] {
        QList<Table> tables;
        {
            TableSpec t{QStringLiteral("areas"), PlainFields({u"title", u"rank", u"tags", u"trashed", u"deleted", u"icon"})};
            tables.append({QStringLiteral("area"), t});
        }
        {
            // The list starts empty so that the composite can stand between plain fields. Field
            // order becomes column order: title, notes, area_id, rank, status and so on.
            TableSpec t{QStringLiteral("projects"), {}};
            t.Fields = PlainFields({u"title", u"notes"});
            t.Fields.append(Composite(QStringLiteral("project_placement"), {QStringLiteral("area_id"), QStringLiteral("rank")}));
            t.Fields += PlainFields({u"status", u"completed_at", u"when_date", u"when_evening", u"deadline",
                                     u"deadline_dismissed", u"tags", u"trashed", u"deleted", u"icon"});
            tables.append({QStringLiteral("project"), t});
        }
        {
            TableSpec t{QStringLiteral("headings"), PlainFields({u"title"})};
            t.Fields.append(
                Composite(QStringLiteral("heading_placement"), {QStringLiteral("project_id"), QStringLiteral("rank")}));
            t.Fields += PlainFields({u"trashed", u"deleted"});
            tables.append({QStringLiteral("heading"), t});
        }
        {
            TableSpec t{QStringLiteral("todos"), PlainFields({u"title", u"notes"})};
            // "placement" is also a field of checklist items, with other columns there, so a field
            // name means something only together with its entity type.
            t.Fields.append(Composite(QStringLiteral("placement"), {QStringLiteral("project_id"), QStringLiteral("heading_id"),
                                                                    QStringLiteral("area_id"), QStringLiteral("rank")}));
            t.Fields += PlainFields({u"status", u"completed_at", u"when_date", u"when_evening", u"inbox", u"deadline",
                                     u"deadline_dismissed", u"reminder", u"tags", u"repeat_rule", u"repeat_paused",
                                     u"series_id", u"occurrence", u"contact_id", u"source_link", u"trashed", u"deleted"});
            tables.append({QStringLiteral("todo"), t});
        }
        {
            TableSpec t{QStringLiteral("checklist_items"), PlainFields({u"title"})};
            t.Fields.append(Composite(QStringLiteral("placement"), {QStringLiteral("todo_id"), QStringLiteral("rank")}));
            t.Fields += PlainFields({u"checked", u"trashed", u"deleted"});
            tables.append({QStringLiteral("checklist_item"), t});
        }
        {
            TableSpec t{QStringLiteral("tags"),
                        PlainFields({u"title", u"parent_id", u"rank", u"shortcut", u"trashed", u"deleted"})};
            tables.append({QStringLiteral("tag"), t});
        }
        {
            TableSpec t{QStringLiteral("journal_entries"), {}};
            // The members "created_hlc" and "device" are found by name in ProjectionWriter, which
            // fills them from the operation itself instead of from its value. Renaming them here
            // would silently stop that.
            t.Fields.append(Composite(QStringLiteral("entry"),
                                      {QStringLiteral("todo"), QStringLiteral("account"), QStringLiteral("kind"),
                                       QStringLiteral("created_at"), QStringLiteral("change"), QStringLiteral("source"),
                                       QStringLiteral("created_hlc"), QStringLiteral("device")}));
            t.Fields.append(Composite(QStringLiteral("body"), {QStringLiteral("text"), QStringLiteral("edited_at")}));
            t.Fields += PlainFields({u"hidden", u"void"});
            tables.append({QStringLiteral("journal_entry"), t});
        }
        {
            TableSpec t{QStringLiteral("account"), PlainFields({u"schema_version", u"migrations"})};
            tables.append({QStringLiteral("account"), t});
        }
        {
            TableSpec t{QStringLiteral("contacts"), PlainFields({u"title", u"trashed", u"deleted"})};
            tables.append({QStringLiteral("contact"), t});
        }
        return std::make_shared<const ProjectionSchema>(std::move(tables));
    }();
    return schema;
}

const QList<std::pair<QString, QString>>& ProjectionSchema::ColumnTypes()
{
    static const QList<std::pair<QString, QString>> types = [] {
        QList<std::pair<QString, QString>> list;
        // A name in this list is a flag in every table that has such a column; a column needing
        // another type in one table needs another name.
        for (const char16_t* column :
             {u"trashed", u"deleted", u"when_evening", u"inbox", u"hidden", u"void", u"checked", u"repeat_paused"})
            list.append({QString::fromUtf16(column), IntegerFlag});
        list.append({QStringLiteral("occurrence"), QStringLiteral("INTEGER")});
        list.append({QStringLiteral("schema_version"), QStringLiteral("INTEGER")});
        list.append({QStringLiteral("status"), OpenStatus});
        return list;
    }();
    return types;
}

QString ProjectionSchema::ColumnType(QStringView column)
{
    for (const auto& [name, type] : ColumnTypes())
        if (name == column)
            return type;
    return QStringLiteral("TEXT");
}

const TableSpec* ProjectionSchema::TableFor(QStringView entityType) const
{
    for (const auto& [type, table] : m_tables)
        if (type == entityType)
            return &table;
    return nullptr;
}

// Names go into the text unquoted, and the table needs at least one field, since the id column is
// followed by a comma. For headings the list begins "title TEXT, project_id TEXT, rank TEXT,
// trashed INTEGER NOT NULL DEFAULT 0".
QString ProjectionSchema::CreateTableSql(const TableSpec& table)
{
    QStringList columns;
    for (const QString& column : table.Columns())
        columns.append(column + u' ' + ColumnType(column));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table.Name + QStringLiteral(" (id TEXT PRIMARY KEY, ")
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") WITHOUT ROWID");
}

// A plain field gives a bare value, a composite an object with its members in column order. For a
// heading, "trashed" gives false and "heading_placement" gives {"project_id":null,"rank":null}.
QString ProjectionSchema::DefaultJson(QStringView entityType, QStringView field) const
{
    const TableSpec* table = TableFor(entityType);
    // An unknown entity type and an unknown field both end as a null spec and so share the one
    // error below.
    const FieldSpec* spec = table ? table->FieldFor(field) : nullptr;
    if (!spec)
        throw Foundation::ArgumentException(
            QStringLiteral("Unknown history field '") + entityType.toString() + u'.' + field.toString() + QStringLiteral("'."),
            QStringLiteral("name"));
    if (!spec->IsComposite())
        return DefaultOfColumn(spec->Columns.front());
    QString json = QStringLiteral("{");
    for (qsizetype i = 0; i < spec->Columns.size(); ++i) {
        if (i > 0)
            json += u',';
        json += u'"' + spec->Columns[i] + QStringLiteral("\":") + DefaultOfColumn(spec->Columns[i]);
    }
    return json + u'}';
}

} // namespace Quillmere::Tasks::Sync::Client
