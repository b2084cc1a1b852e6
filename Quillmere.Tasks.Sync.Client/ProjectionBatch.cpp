#include "Quillmere.Tasks.Sync.Client/ProjectionBatch.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.Sync.Client/SqlValues.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

using Sync::Core::Operation;
using Foundation::SqliteValue;

namespace {

const QString SelectRegister = QStringLiteral("SELECT hlc FROM field_versions WHERE entity_id = $e AND field = $f");
const QString WriteRegister = QStringLiteral(
    "INSERT OR REPLACE INTO field_versions (entity_id, field, entity_type, hlc, value) VALUES ($e, $f, $t, $h, $v)");
const QString InsertTag =
    QStringLiteral("INSERT OR IGNORE INTO entity_tags (entity_type, entity_id, tag_id) VALUES ($t, $id, $tag)");

// A row holds at most this many columns in the bulk path (one bit each).
constexpr qsizetype MaxColumns = 64;

bool HasSurrogate(const QString& text)
{
    for (const QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

// The text as SQLite keeps and answers it: bound through the one UTF-8 rule, so a lone surrogate
// comes back as U+FFFD. Keys and stamps are compared in this form, as the database compares them.
QString Stored(const QString& text)
{
    return HasSurrogate(text) ? Foundation::FromUtf8Lenient(Foundation::ToUtf8(text)) : text;
}

} // namespace

struct ProjectionBatch::TableInfo {
    QString Type;
    const TableSpec* Spec = nullptr;
    QStringList Columns;
    QStringList Parameters; // "$v0", "$v1", ... by column
    QString StagingSql;     // the staging table of WriteTable
    std::vector<char> NotNull;
    // Per field of the table: the positions of its columns in Columns.
    QHash<const FieldSpec*, std::vector<int>> Positions;
    bool Completion = false; // "todo" and "project" keep completion moments
};

struct ProjectionBatch::Entry {
    qsizetype Entity = 0; // in m_entities
    int Field = 0;        // in m_fields
    std::optional<QString> Hlc; // the register's stamp at this point of the fold, stored form
    qsizetype Winner = -1;      // the operation of the batch that holds the register, if any
    // Per table that declares the field: the last winner of that table's type.
    QVarLengthArray<std::pair<int, qsizetype>, 1> Writes;
};

// The keys of one entity id (stored form): its entries by field.
struct ProjectionBatch::Entity {
    QString Id;
    QVarLengthArray<std::pair<int, qsizetype>, 8> Entries; // (field, entry)
};

struct ProjectionBatch::Row {
    int Table = 0;
    QString Id;
    std::uint64_t Mask = 0;
    // By column position; a value counts only where Mask has its bit.
    std::vector<SqliteValue> Values;
    bool Completion = false;
    qsizetype Tags = -1; // the operation whose "tags" value the row's tag links follow
};

ProjectionBatch::ProjectionBatch(ProjectionWriter& writer) : m_writer(writer)
{
    QSet<QString> names;
    for (const auto& [type, spec] : m_writer.Schema().Tables()) {
        auto info = std::make_unique<TableInfo>();
        info->Type = type;
        info->Spec = &spec;
        info->Columns = spec.Columns();
        info->Completion = (type == u"todo" || type == u"project") && spec.FieldFor(u"completed_at") != nullptr;
        for (qsizetype c = 0; c < info->Columns.size(); ++c)
            info->Parameters.append(QStringLiteral("$v") + QString::number(c));
        info->StagingSql = QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS batch_") + spec.Name
            + QStringLiteral(" (id PRIMARY KEY, completion, tags) WITHOUT ROWID");
        for (const QString& column : info->Columns)
            info->NotNull.push_back(ProjectionSchema::ColumnType(column).contains(QStringLiteral("NOT NULL")) ? 1 : 0);
        for (const FieldSpec& field : spec.Fields) {
            std::vector<int> positions;
            for (const QString& column : field.Columns)
                positions.push_back(int(info->Columns.indexOf(column)));
            info->Positions.insert(&field, std::move(positions));
        }
        // One row per table and id, written by name: a table shared by two entity types, a column
        // named like the key or more columns than the row's mask holds go the per-operation way.
        if (names.contains(spec.Name) || info->Columns.contains(QStringLiteral("id"))
            || info->Columns.size() > MaxColumns)
            m_bulkable = false;
        names.insert(spec.Name);
        m_tableOfType.insert(type, int(m_tables.size()));
        m_tables.push_back(std::move(info));
    }
}

ProjectionBatch::~ProjectionBatch() = default;

PreparedSql& ProjectionBatch::Statement(const QString& sql)
{
    auto& slot = m_statements[sql];
    if (!slot)
        slot = std::make_unique<PreparedSql>(m_writer.Connection(), sql);
    return *slot;
}

QList<SqliteValue> ProjectionBatch::Values(const Operation& operation, const TableInfo& table,
                                           const FieldSpec& field) const
{
    QList<SqliteValue> values;
    if (!field.IsComposite()) {
        values.append(SqlValues::ToSql(operation.Value));
    } else {
        values = SqlValues::CompositeToSql(operation.Value, field.Columns);
        if (operation.EntityType == u"journal_entry" && operation.Field == u"entry") {
            if (const qsizetype at = field.Columns.indexOf(QStringLiteral("created_hlc")); at >= 0)
                values[at] = SqliteValue(ProjectionWriter::OrderedStamp(operation.Hlc));
            if (const qsizetype at = field.Columns.indexOf(QStringLiteral("device")); at >= 0)
                values[at] = SqliteValue(operation.Device);
        }
    }
    const std::vector<int>& positions = *table.Positions.constFind(&field);
    for (qsizetype k = 0; k < values.size(); ++k)
        if (values[k].IsNull() && table.NotNull[std::size_t(positions[std::size_t(k)])])
            throw Foundation::InvalidOperationException(QStringLiteral("NULL for a NOT NULL column"));
    return values;
}

// Whether the column write of operation i to table t would succeed (the per-operation path makes
// every winning write, also those a later winner overwrites, and fails on the first bad one).
bool ProjectionBatch::Check(qsizetype operation, int table)
{
    const Operation& op = (*m_operations)[operation];
    const TableInfo& info = *m_tables[std::size_t(table)];
    try {
        Values(op, info, *info.Spec->FieldFor(op.Field));
    } catch (...) {
        return false;
    }
    return true;
}

bool ProjectionBatch::Fold(const QList<Operation>& operations, const std::vector<char>& included, bool readRegisters)
{
    m_operations = &operations;
    m_won.assign(std::size_t(operations.size()), 0);
    m_wonCount = 0;
    m_entries.clear();
    m_entities.clear();
    m_entityOf.clear();
    m_fields.clear();
    m_fieldOf.clear();
    m_entityOrder.clear();
    m_rows.clear();
    if (!m_bulkable)
        return false;

    // Keys by entity id first, then by field among the entity's few: one hash of the id per operation.
    std::vector<qsizetype> entryOf(std::size_t(operations.size()), -1);
    m_entries.reserve(std::size_t(operations.size()));
    for (qsizetype i = 0; i < operations.size(); ++i) {
        if (!included.empty() && !included[std::size_t(i)])
            continue;
        const Operation& op = operations[i];
        QString id = Stored(op.EntityId);
        auto entity = m_entityOf.constFind(id);
        if (entity == m_entityOf.constEnd()) {
            m_entities.push_back(Entity{id, {}});
            entity = m_entityOf.insert(std::move(id), qsizetype(m_entities.size()) - 1);
        }
        QString fieldName = Stored(op.Field);
        auto field = m_fieldOf.constFind(fieldName);
        if (field == m_fieldOf.constEnd()) {
            m_fields.append(fieldName);
            field = m_fieldOf.insert(std::move(fieldName), int(m_fields.size()) - 1);
        }
        auto& entries = m_entities[std::size_t(*entity)].Entries;
        auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == *field; });
        if (found == entries.end()) {
            Entry entry;
            entry.Entity = *entity;
            entry.Field = *field;
            m_entries.push_back(std::move(entry));
            entries.append({*field, qsizetype(m_entries.size()) - 1});
            found = entries.end() - 1;
        }
        entryOf[std::size_t(i)] = found->second;
    }
    if (readRegisters) {
        PreparedSql& select = Statement(SelectRegister);
        for (Entry& entry : m_entries) {
            PreparedSql::Use use(select);
            use->BindText(u"$e", m_entities[std::size_t(entry.Entity)].Id);
            use->BindText(u"$f", m_fields[entry.Field]);
            if (use->Step() && !use->IsNull(0))
                entry.Hlc = ProjectionWriter::OrderedStamp(use->Text(0));
        }
    }

    for (qsizetype i = 0; i < operations.size(); ++i) {
        const qsizetype at = entryOf[std::size_t(i)];
        if (at < 0)
            continue;
        const Operation& op = operations[i];
        Entry& entry = m_entries[std::size_t(at)];
        // Ordered as ProjectionWriter::Apply orders them: by the stamp's fixed form.
        const QString stamp = ProjectionWriter::OrderedStamp(op.Hlc);
        if (entry.Hlc && QString::compare(stamp, *entry.Hlc, Qt::CaseSensitive) <= 0)
            continue;
        m_won[std::size_t(i)] = 1;
        ++m_wonCount;
        entry.Winner = i;
        entry.Hlc = Stored(stamp);
        const int table = m_tableOfType.value(op.EntityType, -1);
        if (table < 0 || !m_tables[std::size_t(table)]->Spec->FieldFor(op.Field))
            continue;
        auto write = std::find_if(entry.Writes.begin(), entry.Writes.end(),
                                  [&](const auto& w) { return w.first == table; });
        if (write == entry.Writes.end()) {
            entry.Writes.append({table, i});
        } else {
            if (!Check(write->second, table))
                return false;
            write->second = i;
        }
    }

    try {
        BuildRows();
    } catch (...) {
        m_rows.clear();
        return false;
    }
    return true;
}

// The rows the last winning writes leave, each column set by the latest write to it. Entity by
// entity in id order, so that each table's rows come out in key order: the b-trees fill from left
// to right.
void ProjectionBatch::BuildRows()
{
    m_entityOrder.resize(m_entities.size());
    for (std::size_t e = 0; e < m_entities.size(); ++e)
        m_entityOrder[e] = qsizetype(e);
    std::sort(m_entityOrder.begin(), m_entityOrder.end(), [&](qsizetype a, qsizetype b) {
        return m_entities[std::size_t(a)].Id < m_entities[std::size_t(b)].Id;
    });

    std::vector<std::pair<qsizetype, int>> writes; // (operation, table) of one entity, in operation order
    for (const qsizetype e : m_entityOrder) {
        writes.clear();
        for (const auto& [field, at] : m_entities[std::size_t(e)].Entries)
            for (const auto& [table, operation] : m_entries[std::size_t(at)].Writes)
                writes.emplace_back(operation, table);
        std::sort(writes.begin(), writes.end());
        QVarLengthArray<std::pair<int, std::size_t>, 4> rowOf; // (table, row)
        for (const auto& [operation, table] : writes) {
            const Operation& op = (*m_operations)[operation];
            const TableInfo& info = *m_tables[std::size_t(table)];
            const FieldSpec& field = *info.Spec->FieldFor(op.Field);
            QList<SqliteValue> values = Values(op, info, field);
            auto found =
                std::find_if(rowOf.begin(), rowOf.end(), [table = table](const auto& r) { return r.first == table; });
            if (found == rowOf.end()) {
                Row row;
                row.Table = table;
                row.Id = op.EntityId;
                row.Values.resize(std::size_t(info.Columns.size()));
                m_rows.push_back(std::move(row));
                rowOf.append({table, m_rows.size() - 1});
                found = rowOf.end() - 1;
            }
            Row& row = m_rows[found->second];
            const std::vector<int>& positions = *info.Positions.constFind(&field);
            for (qsizetype k = 0; k < values.size(); ++k) {
                const int position = positions[std::size_t(k)];
                row.Values[std::size_t(position)] = std::move(values[k]);
                row.Mask |= std::uint64_t{1} << position;
            }
            if (info.Completion && (field.Field == u"status" || field.Field == u"completed_at"))
                row.Completion = true;
            if (field.Field == u"tags")
                row.Tags = operation;
        }
    }
    // Table by table, each in the entities' order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.Table < b.Table; });
}

void ProjectionBatch::CreateBareTables(ProjectionWriter& writer)
{
    writer.Exec(ProjectionWriter::ApplyGuardSql());
    writer.Exec(ProjectionWriter::FieldVersionsSql());
    for (const auto& [type, table] : writer.Schema().Tables())
        writer.Exec(ProjectionSchema::CreateTableSql(table));
    writer.Exec(ProjectionWriter::EntityTagsSql());
    writer.Exec(ProjectionWriter::CompletionMomentsSql());
}

void ProjectionBatch::WriteFresh()
{
    CreateBareTables(m_writer);
    WriteRegisters();
    WriteTables(true);
    Finish();
}

void ProjectionBatch::WriteOver()
{
    WriteRegisters();
    WriteTables(false);
    Finish();
}

// Keeps the buffers of a page-sized batch for the next one; a rebuild's are given back.
void ProjectionBatch::Finish()
{
    constexpr std::size_t Kept = 4096;
    m_entityOf.clear();
    m_fieldOf.clear();
    m_fields.clear();
    m_operations = nullptr;
    if (m_entries.capacity() > Kept) {
        std::vector<Entry>().swap(m_entries);
        std::vector<Entity>().swap(m_entities);
        std::vector<qsizetype>().swap(m_entityOrder);
        std::vector<Row>().swap(m_rows);
        m_entityOf.squeeze();
    } else {
        m_entries.clear();
        m_entities.clear();
        m_entityOrder.clear();
        m_rows.clear();
    }
}

// The winners' registers in key order: entity by entity (sorted by BuildRows), each entity's fields
// sorted among themselves.
void ProjectionBatch::WriteRegisters()
{
    PreparedSql& statement = Statement(WriteRegister);
    QVarLengthArray<const Entry*, 16> winners;
    for (const qsizetype e : m_entityOrder) {
        winners.clear();
        for (const auto& [field, at] : m_entities[std::size_t(e)].Entries)
            if (m_entries[std::size_t(at)].Winner >= 0)
                winners.append(&m_entries[std::size_t(at)]);
        std::sort(winners.begin(), winners.end(),
                  [&](const Entry* a, const Entry* b) { return m_fields[a->Field] < m_fields[b->Field]; });
        for (const Entry* entry : winners) {
            const Operation& op = (*m_operations)[entry->Winner];
            PreparedSql::Use write(statement);
            write->BindText(u"$e", op.EntityId);
            write->BindText(u"$f", op.Field);
            write->BindText(u"$t", op.EntityType);
            write->BindText(u"$h", ProjectionWriter::OrderedStamp(op.Hlc));
            write->BindText(u"$v", op.Value);
            write->Execute();
        }
    }
}

// Binds the written columns of a row to their parameters.
void ProjectionBatch::BindColumns(PreparedSql::Use& use, const TableInfo& info, const Row& row)
{
    for (std::size_t c = 0; c < row.Values.size(); ++c)
        if (row.Mask & (std::uint64_t{1} << c))
            use->Bind(info.Parameters[qsizetype(c)], row.Values[c]);
}

void ProjectionBatch::WriteTables(bool fresh)
{
    // m_rows is sorted by table, then id
    for (auto begin = m_rows.cbegin(); begin != m_rows.cend();) {
        const int table = begin->Table;
        const auto end = std::find_if(begin, m_rows.cend(), [&](const Row& row) { return row.Table != table; });
        WriteTable(*m_tables[std::size_t(table)], begin, end, fresh);
        begin = end;
    }
}

// The rows of one table, in key order so that the b-trees fill from left to right. Into fresh
// tables (no triggers yet) each row is one INSERT of its written columns; over guarded tables one
// UPDATE (or INSERT) of them: there every statement runs in a statement transaction that copies each
// page it changes, which a set-wise statement does for all its pages at once. Values are bound to
// their columns directly, so they take the columns' affinity as on the per-operation path. The
// rows' completion and tags marks are staged (temp.batch_<table>) for the completion moments and
// tag links.
void ProjectionBatch::WriteTable(const TableInfo& info, std::vector<Row>::const_iterator begin,
                                 std::vector<Row>::const_iterator end, bool fresh)
{
    const QString& table = info.Spec->Name;
    const QString staging = QStringLiteral("temp.batch_") + table;
    m_writer.Exec(info.StagingSql);

    struct Shape {
        std::uint64_t Mask = 0;
        PreparedSql* Update = nullptr;
        PreparedSql* Insert = nullptr;
    };
    std::vector<Shape> shapes;
    bool anyCompletion = false, anyTags = false;
    for (auto row = begin; row != end; ++row) {
        if (std::none_of(shapes.begin(), shapes.end(), [&](const Shape& s) { return s.Mask == row->Mask; }))
            shapes.push_back({row->Mask});
        anyCompletion = anyCompletion || row->Completion;
        anyTags = anyTags || row->Tags >= 0;
    }
    for (Shape& shape : shapes) {
        QStringList columns, parameters, sets;
        for (qsizetype c = 0; c < info.Columns.size(); ++c) {
            if (!(shape.Mask & (std::uint64_t{1} << c)))
                continue;
            columns.append(info.Columns[c]);
            parameters.append(info.Parameters[c]);
            sets.append(info.Columns[c] + QStringLiteral(" = ") + info.Parameters[c]);
        }
        shape.Insert = &Statement(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (id, ")
                                  + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ($id, ")
                                  + parameters.join(QStringLiteral(", ")) + u')');
        if (!fresh)
            shape.Update = &Statement(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                      + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = $id"));
    }
    PreparedSql& stage = Statement(QStringLiteral("INSERT INTO ") + staging
                                   + QStringLiteral(" (id, completion, tags) VALUES ($id, $completion, $tags)"));
    for (auto row = begin; row != end; ++row) {
        const Shape& shape =
            *std::find_if(shapes.begin(), shapes.end(), [&](const Shape& s) { return s.Mask == row->Mask; });
        const auto bindValues = [&](PreparedSql::Use& use) {
            BindColumns(use, info, *row);
            use->BindText(u"$id", row->Id);
        };
        // Over existing rows: the writer's INSERT OR IGNORE of the id and its UPDATE, in one
        // statement either way.
        bool updated = false;
        if (shape.Update) {
            PreparedSql::Use use(*shape.Update);
            bindValues(use);
            updated = use->Execute() > 0;
        }
        if (!updated) {
            PreparedSql::Use use(*shape.Insert);
            bindValues(use);
            use->Execute();
        }
        if (!row->Completion && row->Tags < 0)
            continue;
        PreparedSql::Use use(stage);
        use->BindText(u"$id", row->Id);
        use->Bind(u"$completion", SqliteValue(row->Completion ? 1 : 0));
        use->Bind(u"$tags", SqliteValue(row->Tags >= 0 ? 1 : 0));
        use->Execute();
    }

    if (anyCompletion) {
        PreparedSql::Use completion(Statement(
            QStringLiteral("INSERT OR REPLACE INTO completion_moments SELECT $type, t.id, logbook_ticks(t.completed_at) "
                           "FROM ")
            + staging + QStringLiteral(" AS s JOIN ") + table
            + QStringLiteral(" AS t ON t.id = s.id WHERE s.completion = 1")));
        completion->BindText(u"$type", info.Type);
        completion->Execute();
    }
    if (anyTags) {
        if (!fresh) {
            PreparedSql::Use clear(Statement(
                QStringLiteral("DELETE FROM entity_tags WHERE entity_type = $t AND entity_id IN (SELECT id FROM ")
                + staging + QStringLiteral(" WHERE tags = 1)")));
            clear->BindText(u"$t", info.Type);
            clear->Execute();
        }
        PreparedSql& insertTag = Statement(InsertTag);
        for (auto row = begin; row != end; ++row) {
            if (row->Tags < 0)
                continue;
            for (const QString& tag : TagTree::ParseIds(QStringView((*m_operations)[row->Tags].Value))) {
                PreparedSql::Use insert(insertTag);
                insert->BindText(u"$t", info.Type);
                insert->BindText(u"$id", row->Id);
                insert->BindText(u"$tag", tag);
                insert->Execute();
            }
        }
    }
    PreparedSql::Use clear(Statement(QStringLiteral("DELETE FROM ") + staging));
    clear->Execute();
}

} // namespace Quillmere::Tasks::Sync::Client
