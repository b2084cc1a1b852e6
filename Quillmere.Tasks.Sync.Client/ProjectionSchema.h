#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>

namespace Quillmere::Tasks::Sync::Client {

// How one field of an operation lands in its table. A plain field writes the one column named
// like the field; a composite field spreads a JSON object over several columns, one per member.
struct FieldSpec {
    QString Field;
    QStringList Columns;

    bool IsComposite() const { return !(Columns.size() == 1 && Columns.front() == Field); }
    bool operator==(const FieldSpec&) const = default;
};

// One projection table: its name and its fields in declaration order.
struct TableSpec {
    QString Name;
    QList<FieldSpec> Fields;

    // The field's FieldSpec (ordinal match), or null when the table does not declare it.
    const FieldSpec* FieldFor(QStringView field) const;
    // The columns of all fields in field order, each once.
    QStringList Columns() const;
    bool operator==(const TableSpec&) const = default;
};

// The description of the projection: which entity types have a table, which of their fields are
// projected onto which columns, and each column's SQL type. Every name that reaches SQL text
// comes from here, never from an operation.
class ProjectionSchema {
public:
    using Table = std::pair<QString, TableSpec>; // entity type, table

    explicit ProjectionSchema(QList<Table> tables);

    // The one schema the application uses.
    static std::shared_ptr<const ProjectionSchema> Default();

    // Entity type to table, in declaration order (the order tables are created and dropped in).
    const QList<Table>& Tables() const { return m_tables; }

    // The SQL type of a column: the special ones below, "TEXT" for every other column.
    static QString ColumnType(QStringView column);
    // The columns that are not plain "TEXT", with their types.
    static const QList<std::pair<QString, QString>>& ColumnTypes();

    // The table of the entity type, or null when it has none.
    const TableSpec* TableFor(QStringView entityType) const;

    // "CREATE TABLE IF NOT EXISTS <name> (id TEXT PRIMARY KEY, <column> <type>, ...) WITHOUT ROWID".
    static QString CreateTableSql(const TableSpec& table);

    // The JSON text a field has before anything was written to it. An entity type or field the
    // schema does not know fails with ArgumentException (parameter "name")
    // "Unknown history field '<type>.<field>'.".
    QString DefaultJson(QStringView entityType, QStringView field) const;

    // The projection schema version kept in the meta value "projection_schema_version".
    static constexpr int Version = 14;
    static QString VersionText() { return QString::number(Version); }

private:
    QList<Table> m_tables;
};

} // namespace Quillmere::Tasks::Sync::Client
