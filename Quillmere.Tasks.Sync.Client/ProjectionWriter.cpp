/*
 * Decides for each operation whether its stamp beats the one registered for the same entity and
 * field, and if so writes the register and then the columns that the schema maps the field to.
 * Triggers on the projection tables and on completion_moments abort a change while apply_guard is
 * empty, so column writes run between Arm and Disarm, either singly through WithGuard or for a
 * whole batch through BatchGuard. EnsureSchema must have run before operations are applied.
 * Statements on the hot path are prepared once and kept until ClearStatements; the others go
 * through the statement cache.
 */
#include "Quillmere.Tasks.Sync.Client/ProjectionWriter.h"

#include "Quillmere.Tasks.Sync.Client/ProjectionBatch.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/SqlValues.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

namespace Quillmere::Tasks::Sync::Client {

using Sync::Core::Operation;
using Foundation::SqliteValue;

// The SQL for writing one field of one table, with its statements. WriteFor fills in the texts;
// each statement stays null until Prepared first needs it.
struct ProjectionWriter::FieldWrite {
    QString InsertRow;
    QString Update;
    QString Completion; // the completion moment of the row, for "status" and "completed_at"
    QStringList ValueNames; // "$v" for a plain field, "$v0", "$v1", ... for a composite one
    // Positions of the "created_hlc" and "device" columns within a composite field, or -1 when it
    // has no such column.
    qsizetype CreatedHlc = -1;
    qsizetype Device = -1;
    std::unique_ptr<PreparedSql> InsertRowStatement;
    std::unique_ptr<PreparedSql> UpdateStatement;
    std::unique_ptr<PreparedSql> CompletionStatement;
};

namespace {

const QString SelectRegister = QStringLiteral("SELECT hlc FROM field_versions WHERE entity_id = $e AND field = $f");
// The primary key is (entity_id, field), so REPLACE leaves one row per field: the current winner.
const QString WriteRegister = QStringLiteral(
    "INSERT OR REPLACE INTO field_versions (entity_id, field, entity_type, hlc, value) VALUES ($e, $f, $t, $h, $v)");
// The token is the primary key and is fixed at 1, so arming a second time while the row stands
// fails on the key instead of passing unnoticed.
const QString ArmGuard = QStringLiteral("INSERT INTO apply_guard (token) VALUES (1)");
const QString DisarmGuard = QStringLiteral("DELETE FROM apply_guard");
const QString ClearTags = QStringLiteral("DELETE FROM entity_tags WHERE entity_type = $t AND entity_id = $id");
// IGNORE lets a tag list that names the same tag twice through; the tag is stored once.
const QString InsertTag =
    QStringLiteral("INSERT OR IGNORE INTO entity_tags (entity_type, entity_id, tag_id) VALUES ($t, $id, $tag)");
const QString CompletionTableExists =
    QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'completion_moments'");

const QStringList OperationWords = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};

} // namespace

ProjectionWriter::ProjectionWriter(Foundation::SqliteConnection& connection,
                                   std::shared_ptr<const ProjectionSchema> schema)
    : m_connection(connection), m_schema(std::move(schema)), m_statements(connection)
{
}

// Defined here because the unique_ptr members need the complete types FieldWrite and
// ProjectionBatch to delete them, and the header only declares those.
ProjectionWriter::~ProjectionWriter() = default;

// The text is placed between single quotes in the trigger SQL, so it must not contain a single
// quote itself.
const QString& ProjectionWriter::GuardMessage()
{
    static const QString text =
        QStringLiteral("projection tables are written only by applying operations (Quillmere.Tasks.Sync.Client)");
    return text;
}

const QString& ProjectionWriter::FieldVersionsSql()
{
    static const QString text = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS field_versions (\r\n    entity_id TEXT NOT NULL,\r\n    field TEXT NOT NULL,\r\n"
        "    entity_type TEXT NOT NULL,\r\n    hlc TEXT NOT NULL,\r\n    value TEXT NOT NULL,\r\n"
        "    PRIMARY KEY (entity_id, field)\r\n) WITHOUT ROWID");
    return text;
}

const QString& ProjectionWriter::ApplyGuardSql()
{
    static const QString text = QStringLiteral("CREATE TABLE IF NOT EXISTS apply_guard (token INTEGER PRIMARY KEY)");
    return text;
}

const QString& ProjectionWriter::EntityTagsSql()
{
    // The primary key serves lookups by entity; the separate index on tag_id serves the opposite
    // direction, from a tag to its entities.
    static const QString text = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS entity_tags (entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, tag_id TEXT "
        "NOT NULL, PRIMARY KEY (entity_type, entity_id, tag_id)) WITHOUT ROWID");
    return text;
}

const QString& ProjectionWriter::EntityTagsIndexSql()
{
    static const QString text = QStringLiteral("CREATE INDEX IF NOT EXISTS entity_tags_tag ON entity_tags (tag_id)");
    return text;
}

const QString& ProjectionWriter::CompletionMomentsSql()
{
    // ticks may be NULL, so a row can exist for an entity that has no completion time.
    static const QString text = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS completion_moments (entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, ticks "
        "INTEGER, PRIMARY KEY (entity_type, entity_id)) WITHOUT ROWID");
    return text;
}

const QString& ProjectionWriter::CompletionMomentsIndexSql()
{
    static const QString text = QStringLiteral(
        "CREATE INDEX IF NOT EXISTS completion_moments_order ON completion_moments (entity_type, ticks DESC, "
        "entity_id)");
    return text;
}

const QStringList& ProjectionWriter::ReadIndexSql()
{
    // SQLite considers the indexes with a WHERE clause only for queries whose own conditions imply
    // that clause. A query on series_id, for example, must exclude NULL, which a comparison with =
    // already does.
    static const QStringList texts = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS journal_todo ON journal_entries (todo, created_hlc, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS todos_dated ON todos (status, trashed, deleted, when_date)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS todos_deadline ON todos (status, trashed, deleted, deadline)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS todos_completed_at ON todos (status, trashed, deleted, completed_at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS todos_placement ON todos (project_id, heading_id, rank)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS todos_area ON todos (area_id, rank)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS todos_trashed ON todos (trashed) WHERE trashed = 1"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS todos_series ON todos (series_id, occurrence) WHERE series_id IS NOT NULL"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS headings_project ON headings (project_id, rank)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS projects_area ON projects (area_id, rank)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS checklist_todo ON checklist_items (todo_id, rank)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS todos_contact ON todos (contact_id) WHERE contact_id IS NOT NULL"),
    };
    return texts;
}

const QStringList& ProjectionWriter::CommandIndexSql()
{
    static const QStringList texts = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS todos_instance_rules ON todos (series_id) WHERE repeat_rule IS NOT "
                       "NULL AND occurrence >= 1 AND deleted = 0"),
    };
    return texts;
}

namespace {

// The Inbox's marked to-dos, and every project's progress read from an index alone (the sidebar's
// first counts at start), created after the command indexes.
const QStringList& CountIndexSql()
{
    static const QStringList texts = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS todos_inbox ON todos (inbox) WHERE inbox = 1"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS todos_progress ON todos (project_id, status, occurrence, trashed, "
                       "deleted) WHERE project_id IS NOT NULL AND trashed = 0 AND deleted = 0"),
    };
    return texts;
}

} // namespace

// For headings this gives guard_headings_insert, guard_headings_update and guard_headings_delete.
// The trigger counts the rows of apply_guard at the moment of the change, so arming takes effect
// without touching the triggers. RAISE(ABORT) undoes the failing statement but leaves the
// transaction open for the caller to roll back.
QStringList ProjectionWriter::GuardTriggerSql(const TableSpec& table)
{
    QStringList texts;
    for (const QString& word : OperationWords)
        texts.append(QStringLiteral("CREATE TRIGGER IF NOT EXISTS guard_") + table.Name + u'_' + word.toLower()
                     + QStringLiteral("\r\nBEFORE ") + word + QStringLiteral(" ON ") + table.Name
                     + QStringLiteral("\r\nWHEN (SELECT COUNT(*) FROM apply_guard) = 0\r\nBEGIN\r\n    SELECT RAISE(ABORT, '")
                     + GuardMessage() + QStringLiteral("');\r\nEND"));
    return texts;
}

QStringList ProjectionWriter::CompletionGuardTriggerSql()
{
    QStringList texts;
    for (const QString& word : OperationWords)
        texts.append(QStringLiteral("CREATE TRIGGER IF NOT EXISTS guard_completion_moments_") + word.toLower()
                     + QStringLiteral(" BEFORE ") + word
                     + QStringLiteral(" ON completion_moments WHEN (SELECT COUNT(*) FROM apply_guard) = 0 BEGIN SELECT "
                                      "RAISE(ABORT, '")
                     + GuardMessage() + QStringLiteral("'); END"));
    return texts;
}

int ProjectionWriter::Exec(const QString& sql, const SqlParameters& parameters)
{
    auto statement = m_statements.Acquire(sql, parameters);
    return statement->Execute();
}

// The value of the first column of the first row, or a default SqliteValue when the query gives no
// row.
SqliteValue ProjectionWriter::Scalar(const QString& sql, const SqlParameters& parameters)
{
    auto statement = m_statements.Acquire(sql, parameters);
    if (!statement->Step())
        return SqliteValue();
    return statement->Value(0);
}

// The order matters. The guard table comes first because the triggers read it and the completion
// backfill arms it, and the projection tables come before that backfill and the indexes, which
// refer to them.
void ProjectionWriter::EnsureSchema()
{
    Exec(ApplyGuardSql());
    Exec(FieldVersionsSql());
    for (const auto& [type, table] : m_schema->Tables()) {
        Exec(ProjectionSchema::CreateTableSql(table));
        for (const QString& trigger : GuardTriggerSql(table))
            Exec(trigger);
    }
    Exec(EntityTagsSql());
    Exec(EntityTagsIndexSql());
    EnsureCompletionIndex();
    for (const QString& index : ReadIndexSql())
        Exec(index);
    // Created IF NOT EXISTS like the rest, so that a data file from before them gains them at open.
    for (const QString& index : CommandIndexSql())
        Exec(index);
    for (const QString& index : CountIndexSql())
        Exec(index);
}

void ProjectionWriter::EnsureCompletionIndex()
{
    // Must be asked before the CREATE below, after which the table is there in either case and a
    // new one could no longer be told from an old one.
    const bool existed = Scalar(CompletionTableExists).Integer() > 0;
    Exec(CompletionMomentsSql());
    Exec(CompletionMomentsIndexSql());
    for (const QString& trigger : CompletionGuardTriggerSql())
        Exec(trigger);
    // A table that was already there is kept current by the column writes, so only a new one is
    // filled from the existing rows.
    if (existed)
        return;
    // The guard triggers on completion_moments are already in place at this point, so even the
    // first fill needs the guard armed.
    WithGuard([&] {
        for (const QString& type : {QStringLiteral("todo"), QStringLiteral("project")}) {
            const TableSpec* table = m_schema->TableFor(type);
            if (!table || !table->FieldFor(u"completed_at"))
                continue;
            // The condition on status also takes in finished rows without a completion time.
            // logbook_ticks is not built into SQLite, so the connection must have it registered
            // before this runs. A plain INSERT is enough because the table is new and each type is
            // read once.
            Exec(QStringLiteral("INSERT INTO completion_moments SELECT $type, id, logbook_ticks(completed_at) FROM ")
                     + table->Name
                     + QStringLiteral(" WHERE completed_at IS NOT NULL OR status IN ('completed', 'canceled')"),
                 {{QStringLiteral("$type"), type}});
        }
    });
}

// The SQL is read only when the slot is empty. A slot must therefore be passed the same text each
// time, as a different one would be ignored.
PreparedSql& ProjectionWriter::Prepared(std::unique_ptr<PreparedSql>& slot, const QString& sql)
{
    if (!slot)
        slot = std::make_unique<PreparedSql>(m_connection, sql);
    return *slot;
}

// Dropping m_writes discards the SQL texts together with their statements, and WriteFor builds
// them again on the next use. A FieldWrite reference taken earlier is dangling after this call.
void ProjectionWriter::ClearStatements()
{
    m_statements.Clear();
    m_writes.clear();
    for (auto* slot : {&m_selectRegister, &m_writeRegister, &m_armGuard, &m_disarmGuard, &m_clearTags, &m_insertTag})
        slot->reset();
    m_batch.reset();
}

ProjectionBatch& ProjectionWriter::Batch()
{
    if (!m_batch)
        m_batch = std::make_unique<ProjectionBatch>(*this);
    return *m_batch;
}

// Dropping a table also drops its triggers and indexes, and DROP TABLE fires no DELETE trigger, so
// the guard need not be armed. EnsureSchema must run again before the next write.
void ProjectionWriter::DropProjection()
{
    // Statements prepared against the dropped tables would only hold their schema locks.
    m_statements.Clear();
    Exec(QStringLiteral("DROP TABLE IF EXISTS entity_tags"));
    Exec(QStringLiteral("DROP TABLE IF EXISTS completion_moments"));
    for (const auto& [type, table] : m_schema->Tables())
        Exec(QStringLiteral("DROP TABLE IF EXISTS ") + table.Name);
    Exec(QStringLiteral("DROP TABLE IF EXISTS field_versions"));
    m_statements.Clear();
}

void ProjectionWriter::Arm()
{
    PreparedSql::Use statement(Prepared(m_armGuard, ArmGuard));
    statement->Execute();
}

void ProjectionWriter::Disarm()
{
    PreparedSql::Use statement(Prepared(m_disarmGuard, DisarmGuard));
    statement->Execute();
}

// This leaves m_batchArmed false, so an action that calls Apply or Overwrite would try to arm a
// second time and fail on the token's key. Use BatchGuard around those calls.
void ProjectionWriter::WithGuard(const std::function<void()>& action)
{
    Arm();
    try {
        action();
    } catch (...) {
        Disarm();
        throw;
    }
    Disarm();
}

// Only the outermost guard inserts the row; an inner one keeps m_armed false, which makes its End
// and destructor do nothing. The flags are set after Arm, so a failed Arm leaves no trace of a
// batch.
ProjectionWriter::BatchGuard::BatchGuard(ProjectionWriter& writer) : m_writer(writer)
{
    if (m_writer.m_batchArmed)
        return; // an enclosing batch already holds the guard
    m_writer.Arm();
    m_writer.m_batchArmed = true;
    m_armed = true;
}

void ProjectionWriter::BatchGuard::End()
{
    if (!m_armed)
        return;
    // Both flags are cleared before the delete runs. If Disarm throws, the error reaches the
    // caller and the destructor does not try a second time.
    m_armed = false;
    m_writer.m_batchArmed = false;
    m_writer.Disarm();
}

// Runs during unwinding as well, where a second exception would end the program, so a failing
// Disarm is swallowed here while End reports it.
ProjectionWriter::BatchGuard::~BatchGuard()
{
    if (!m_armed)
        return;
    m_writer.m_batchArmed = false;
    try {
        m_writer.Disarm();
    } catch (...) {
        // The enclosing transaction fails and rolls back with the guard row.
    }
}

void ProjectionWriter::UpdateCompletionIndex(const QString& entityType, const TableSpec& table, const QString& id)
{
    if (entityType != u"todo" && entityType != u"project")
        return;
    // The moment is read back from the stored row, so the columns must be written first. An id
    // without a row selects nothing and leaves completion_moments as it was.
    Exec(QStringLiteral("INSERT OR REPLACE INTO completion_moments SELECT $type, id, logbook_ticks(completed_at) FROM ")
             + table.Name + QStringLiteral(" WHERE id = $id"),
         {{QStringLiteral("$type"), entityType}, {QStringLiteral("$id"), id}});
}

// Builds the SQL for a field once and finds it again by the address of its spec, so the spec must
// come from this writer's own schema and not from a copy. For "project_placement" the update reads
// "UPDATE projects SET area_id = $v0, rank = $v1 WHERE id = $id".
ProjectionWriter::FieldWrite& ProjectionWriter::WriteFor(const TableSpec& table, const FieldSpec& field)
{
    if (const auto found = m_writes.find(&field); found != m_writes.end())
        return *found->second;
    auto write = std::make_unique<FieldWrite>();
    write->InsertRow = QStringLiteral("INSERT OR IGNORE INTO ") + table.Name + QStringLiteral(" (id) VALUES ($id)");
    write->Completion = QStringLiteral("INSERT OR REPLACE INTO completion_moments SELECT $type, id, "
                                       "logbook_ticks(completed_at) FROM ")
        + table.Name + QStringLiteral(" WHERE id = $id");
    if (!field.IsComposite()) {
        write->ValueNames = {QStringLiteral("$v")};
        write->Update = QStringLiteral("UPDATE ") + table.Name + QStringLiteral(" SET ") + field.Columns.front()
            + QStringLiteral(" = $v WHERE id = $id");
    } else {
        QStringList sets;
        for (qsizetype i = 0; i < field.Columns.size(); ++i) {
            const QString name = QStringLiteral("$v") + QString::number(i);
            write->ValueNames.append(name);
            sets.append(field.Columns[i] + QStringLiteral(" = ") + name);
        }
        write->Update = QStringLiteral("UPDATE ") + table.Name + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE id = $id");
        // In the default schema only "entry" of the journal has both columns, at positions 6 and 7
        // counted from zero; indexOf gives -1 for a column that is not there.
        write->CreatedHlc = field.Columns.indexOf(QStringLiteral("created_hlc"));
        write->Device = field.Columns.indexOf(QStringLiteral("device"));
    }
    // The map owns the object through a pointer, so this reference stays valid when later entries
    // make the map grow.
    FieldWrite& made = *write;
    m_writes.emplace(&field, std::move(write));
    return made;
}

// Stamps are compared as text, which gives the right order only with padded numbers: unpadded, "9"
// would sort after "10", while at 15 digits 9 sorts before 10. A stamp that does not parse is
// returned as it is and then takes part in the comparison as plain text.
QString ProjectionWriter::OrderedStamp(const QString& stamp)
{
    if (Sync::Core::HlcStamp::IsFixedForm(stamp))
        return stamp;
    try {
        const Sync::Core::HlcParts parts = Sync::Core::HlcStamp::Parse(stamp);
        return Sync::Core::HlcStamp::Format(parts.Milliseconds, parts.Counter, parts.Device);
    } catch (const Foundation::Exception&) {
        return stamp;
    }
}

bool ProjectionWriter::Apply(const Operation& operation)
{
    const QString stamp = OrderedStamp(operation.Hlc);
    {
        // The block ends the use of this read before Overwrite writes to the same table. A field
        // without a register row passes straight on and wins; an equal stamp loses, so applying
        // the same operation twice changes nothing the second time.
        PreparedSql::Use select(Prepared(m_selectRegister, SelectRegister));
        select->BindText(u"$e", operation.EntityId);
        select->BindText(u"$f", operation.Field);
        // A register of an older build may keep a stamp as it arrived.
        if (select->Step() && !select->IsNull(0)
            && QString::compare(stamp, OrderedStamp(select->Text(0)), Qt::CaseSensitive) <= 0)
            return false;
    }
    Overwrite(operation);
    return true;
}

void ProjectionWriter::Overwrite(const Operation& given)
{
    // The register and a change-journal entry's creation stamp keep the stamp as it is ordered.
    std::optional<Operation> ordered;
    // The operation is copied only when its stamp needs rewriting; one already in fixed form is
    // used without a copy.
    if (!Sync::Core::HlcStamp::IsFixedForm(given.Hlc)) {
        ordered = given;
        ordered->Hlc = OrderedStamp(given.Hlc);
    }
    const Operation& operation = ordered ? *ordered : given;
    {
        // The register is written before the schema is consulted, so a winner is recorded even for
        // an entity type or field that has no column.
        PreparedSql::Use write(Prepared(m_writeRegister, WriteRegister));
        write->BindText(u"$e", operation.EntityId);
        write->BindText(u"$f", operation.Field);
        write->BindText(u"$t", operation.EntityType);
        write->BindText(u"$h", operation.Hlc);
        write->BindText(u"$v", operation.Value);
        write->Execute();
    }
    const TableSpec* table = m_schema->TableFor(operation.EntityType);
    const FieldSpec* field = table ? table->FieldFor(operation.Field) : nullptr;
    // A field unknown to the schema is not an error here: its operation ends with the register
    // row, and its value is not checked.
    if (!field)
        return;
    // Within a batch the guard row is already there, and arming again would fail on its key.
    if (m_batchArmed)
        WriteColumns(*table, *field, operation);
    else
        WithGuard([&] { WriteColumns(*table, *field, operation); });
}

// Runs with the guard armed. The value is converted before the row is updated, and the derived
// tables follow the columns, since the completion moment is computed from what the row then holds.
void ProjectionWriter::WriteColumns(const TableSpec& table, const FieldSpec& field, const Operation& operation)
{
    FieldWrite& write = WriteFor(table, field);
    const QString& id = operation.EntityId;
    const auto insertRow = [&] {
        PreparedSql::Use insert(Prepared(write.InsertRowStatement, write.InsertRow));
        insert->BindText(u"$id", id);
        insert->Execute();
    };
    QList<SqliteValue> values;
    try {
        if (!field.IsComposite()) {
            values.append(SqlValues::ToSql(operation.Value));
        } else {
            values = SqlValues::CompositeToSql(operation.Value, field.Columns);
            if (operation.EntityType == u"journal_entry" && operation.Field == u"entry") {
                // The creation stamp and the device of a journal entry are taken from the
                // operation and replace whatever its value says. They overwrite by position, which
                // relies on the values standing in column order.
                if (write.CreatedHlc >= 0)
                    values[write.CreatedHlc] = SqliteValue(operation.Hlc);
                if (write.Device >= 0)
                    values[write.Device] = SqliteValue(operation.Device);
            }
        }
    } catch (...) {
        insertRow(); // a value that does not read fails after the row was made, as it always did
        throw;
    }
    const auto update = [&] {
        PreparedSql::Use statement(Prepared(write.UpdateStatement, write.Update));
        // Names and values pair up by position: for a to-do's "placement", $v0 is project_id and
        // $v3 is rank.
        for (qsizetype i = 0; i < values.size(); ++i)
            statement->Bind(write.ValueNames[i], values[i]);
        statement->BindText(u"$id", id);
        return statement->Execute();
    };
    // The row is made (INSERT OR IGNORE) before its columns are set. Once it exists that insert
    // changes nothing, so the update runs first and the insert, followed by the update again, only
    // when the update found no row: the tables end the same either way, and every change still
    // passes the guard triggers.
    if (update() == 0) {
        insertRow();
        update();
    }
    // A change of status also refreshes the moment, although ticks come from completed_at alone,
    // so a finished entity has its row whichever of the two fields arrives first.
    if ((field.Field == u"status" || field.Field == u"completed_at")
        && (operation.EntityType == u"todo" || operation.EntityType == u"project")) {
        // UpdateCompletionIndex, with the statement kept for this table
        PreparedSql::Use completion(Prepared(write.CompletionStatement, write.Completion));
        completion->BindText(u"$type", operation.EntityType);
        completion->BindText(u"$id", id);
        completion->Execute();
    }
    if (field.Field == u"tags") {
        {
            // The new list replaces the old one as a whole. Going from tags a and b to b and c
            // deletes both rows and inserts b and c, so no comparison of the lists is needed and
            // an empty list simply leaves no rows.
            PreparedSql::Use clear(Prepared(m_clearTags, ClearTags));
            clear->BindText(u"$t", operation.EntityType);
            clear->BindText(u"$id", id);
            clear->Execute();
        }
        for (const QString& tag : TagTree::ParseIds(QStringView(operation.Value))) {
            PreparedSql::Use insert(Prepared(m_insertTag, InsertTag));
            insert->BindText(u"$t", operation.EntityType);
            insert->BindText(u"$id", id);
            insert->BindText(u"$tag", tag);
            insert->Execute();
        }
    }
}

} // namespace Quillmere::Tasks::Sync::Client
