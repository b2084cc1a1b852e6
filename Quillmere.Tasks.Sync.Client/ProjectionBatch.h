#pragma once

#include "Quillmere.Tasks.Sync.Client/ProjectionWriter.h"
#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Quillmere::Tasks::Sync::Client {

// Writes a whole batch of operations (a rebuild, a pulled page) the way applying them one by one
// with ProjectionWriter::Apply in their order would leave the projection, with one write per row
// and register instead of one per operation.
//
// The batch is folded in memory first: per (entity id, field) the operations that win their turn
// (stamp greater than the register's, ordinal; the first of equal stamps stays) form a chain whose
// last member ends in the register, and per table the last member of that table's type ends in its
// columns. A row exists once any winner wrote a column of it; its tag links follow the last winning
// "tags" value and its completion moment is computed once from the row as written. Texts are
// compared in the form SQLite keeps them (a lone surrogate stored as U+FFFD), as the per-operation
// path compares what it reads back.
//
// Works inside the caller's transaction on the writer connection, like the writer.
class ProjectionBatch {
public:
    explicit ProjectionBatch(ProjectionWriter& writer);
    ProjectionBatch(const ProjectionBatch&) = delete;
    ProjectionBatch& operator=(const ProjectionBatch&) = delete;
    ~ProjectionBatch();

    // Folds operations[i] for every i where included is empty or included[i] is set, in order. With
    // readRegisters the stored registers of the touched keys are the starting point (a page), else
    // there are none (a rebuild into empty tables). False when a winning column write would fail
    // (a value that does not read as JSON or as a number, NULL for a NOT NULL column) or the schema
    // cannot be written in bulk: nothing has been written then, and the per-operation path, which
    // fails the same way, is the one to take.
    bool Fold(const QList<Sync::Core::Operation>& operations, const std::vector<char>& included, bool readRegisters);

    // Whether operation i won its register when its turn came.
    bool Won(qsizetype i) const { return i < qsizetype(m_won.size()) && m_won[std::size_t(i)] != 0; }
    int WonCount() const { return m_wonCount; }

    // Creates the projection tables bare (no guard triggers, no read indexes), then the rows, the
    // registers, the completion moments and the tag links; ProjectionWriter::EnsureSchema afterwards
    // adds the rest. For a rebuild, after ProjectionWriter::DropProjection.
    void WriteFresh();
    // Writes over the current projection; the caller holds the writer's batch guard.
    void WriteOver();

    // The bare tables of WriteFresh (what EnsureSchema makes, without triggers and indexes).
    static void CreateBareTables(ProjectionWriter& writer);

private:
    struct TableInfo;
    struct Entry;
    struct Entity;
    struct Row;

    QList<Foundation::SqliteValue> Values(const Sync::Core::Operation& operation, const TableInfo& table,
                                          const FieldSpec& field) const;
    bool Check(qsizetype operation, int table);
    void BuildRows();
    void WriteRegisters();
    void WriteTables(bool fresh);
    void WriteTable(const TableInfo& info, std::vector<Row>::const_iterator begin,
                    std::vector<Row>::const_iterator end, bool fresh);
    PreparedSql& Statement(const QString& sql);
    static void BindColumns(PreparedSql::Use& use, const TableInfo& info, const Row& row);
    void Finish();

    ProjectionWriter& m_writer;
    std::vector<std::unique_ptr<TableInfo>> m_tables;
    QHash<QString, int> m_tableOfType;
    bool m_bulkable = true;

    const QList<Sync::Core::Operation>* m_operations = nullptr;
    std::vector<char> m_won;
    int m_wonCount = 0;
    std::vector<Entry> m_entries;
    std::vector<Entity> m_entities;
    QHash<QString, qsizetype> m_entityOf; // stored entity id -> m_entities
    QStringList m_fields;                 // stored field names
    QHash<QString, int> m_fieldOf;        // -> m_fields
    std::vector<qsizetype> m_entityOrder; // m_entities by id
    std::vector<Row> m_rows;
    std::unordered_map<QString, std::unique_ptr<PreparedSql>> m_statements;
};

} // namespace Quillmere::Tasks::Sync::Client
