#pragma once

#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/PreparedSql.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionSchema.h"
#include "Quillmere.Tasks.Sync.Client/StatementCache.h"
#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

namespace Quillmere::Tasks::Sync::Client {

class ProjectionBatch;

// Turns operations into projection rows. Per (entity id, field) a register holds the stamp and
// value of the winning operation; an operation changes the projection only when its stamp is
// greater than the register's, so any order of the same operations gives the same tables. Stamps
// are compared and kept in their fixed form (OrderedStamp), the form the journal gives them back
// in: a stamp that arrived with blanks or a sign orders by its value, on an append as on a rebuild.
// Projection tables refuse every change unless the apply guard is armed.
//
// Works on the store's writer connection; takes no lock and opens no transaction: callers hold
// the writer lock and an immediate transaction.
class ProjectionWriter {
public:
    ProjectionWriter(Foundation::SqliteConnection& connection, std::shared_ptr<const ProjectionSchema> schema);
    ProjectionWriter(const ProjectionWriter&) = delete;
    ProjectionWriter& operator=(const ProjectionWriter&) = delete;
    ~ProjectionWriter();

    // The message of the guard triggers.
    static const QString& GuardMessage();
    static const QString& FieldVersionsSql();
    static const QString& ApplyGuardSql();
    static const QString& EntityTagsSql();
    static const QString& EntityTagsIndexSql();
    static const QString& CompletionMomentsSql();
    static const QString& CompletionMomentsIndexSql();
    // The read indexes, in creation order.
    static const QStringList& ReadIndexSql();
    // The indexes of the command reads, created after the read indexes: the instances that carry a
    // repeat rule, which series normalisation looks for before every status change.
    static const QStringList& CommandIndexSql();
    // The three guard triggers of a projection table (INSERT, UPDATE, DELETE).
    static QStringList GuardTriggerSql(const TableSpec& table);
    static QStringList CompletionGuardTriggerSql();

    // The stamp in its fixed form (15 digits, "-", 6 digits, "-", the device), whose ordinal order is
    // the order of its milliseconds, counter and device: a text that reads as a stamp with blanks
    // or a sign is written again so; one in fixed form already, or none that reads, as it is.
    static QString OrderedStamp(const QString& stamp);

    // Applies one operation: true when it won its register, false when an equal or greater stamp
    // was registered already (both in their ordered form). A value that is not valid JSON fails
    // when its field has a column.
    bool Apply(const Sync::Core::Operation& operation);
    // Writes the operation's register and columns as Apply does when it wins, whatever stamp the
    // register holds: for a caller that found the field's winner in the journal itself (a re-stamp
    // moves stamps down as well as up).
    void Overwrite(const Sync::Core::Operation& operation);
    // Creates everything the projection needs; safe to repeat.
    void EnsureSchema();
    // Drops the projection tables, the derived tables and the registers (the guard table stays).
    void DropProjection();
    // Runs the action with the guard armed; the guard is disarmed in every case. Guards do not nest.
    void WithGuard(const std::function<void()>& action);

    // Keeps the guard armed for a whole batch of Apply calls inside one transaction (a pulled page, a
    // rebuild), instead of arming and disarming it around every column write. The guard row never
    // outlives the scope, so it is never committed; other connections cannot write meanwhile (the
    // transaction holds the write lock) and this one runs only the batch's own statements.
    class BatchGuard {
    public:
        explicit BatchGuard(ProjectionWriter& writer);
        BatchGuard(const BatchGuard&) = delete;
        BatchGuard& operator=(const BatchGuard&) = delete;
        // Without End (a failing batch) the guard is disarmed quietly: the transaction rolls back anyway.
        ~BatchGuard();
        // Disarms the guard; call before committing. A failure here fails the batch.
        void End();

    private:
        ProjectionWriter& m_writer;
        bool m_armed = false;
    };
    void EnsureCompletionIndex();
    // Recomputes the completion moment of one to-do or project (other entity types: nothing).
    void UpdateCompletionIndex(const QString& entityType, const TableSpec& table, const QString& id);

    int Exec(const QString& sql, const SqlParameters& parameters = {});
    Foundation::SqliteValue Scalar(const QString& sql, const SqlParameters& parameters = {});

    const ProjectionSchema& Schema() const { return *m_schema; }
    // The writer connection (bulk writes of a batch run on it, inside the caller's transaction).
    Foundation::SqliteConnection& Connection() { return m_connection; }
    // Finalises the prepared statements (before the connection closes).
    void ClearStatements();
    // The folding writer of batches on this writer's connection, kept with its statements and
    // buffers from batch to batch.
    ProjectionBatch& Batch();

private:
    struct FieldWrite;
    FieldWrite& WriteFor(const TableSpec& table, const FieldSpec& field);
    void WriteColumns(const TableSpec& table, const FieldSpec& field, const Sync::Core::Operation& operation);
    // The statement of a hot path, prepared on first use and kept.
    PreparedSql& Prepared(std::unique_ptr<PreparedSql>& slot, const QString& sql);
    void Arm();
    void Disarm();

    Foundation::SqliteConnection& m_connection;
    std::shared_ptr<const ProjectionSchema> m_schema;
    StatementCache m_statements;
    // By field spec: a spec belongs to one table of the schema this writer keeps alive.
    std::unordered_map<const FieldSpec*, std::unique_ptr<FieldWrite>> m_writes;
    std::unique_ptr<PreparedSql> m_selectRegister;
    std::unique_ptr<PreparedSql> m_writeRegister;
    std::unique_ptr<PreparedSql> m_armGuard;
    std::unique_ptr<PreparedSql> m_disarmGuard;
    std::unique_ptr<PreparedSql> m_clearTags;
    std::unique_ptr<PreparedSql> m_insertTag;
    bool m_batchArmed = false;
    std::unique_ptr<ProjectionBatch> m_batch;
};

} // namespace Quillmere::Tasks::Sync::Client
