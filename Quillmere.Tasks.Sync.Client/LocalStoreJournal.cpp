// The operation journal of LocalStore: appends, remote pages, pending operations, re-stamping,
// journal pages, the inbox upgrade and the repeat receipts every append keeps in step.

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStoreWrite.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

namespace Quillmere::Tasks::Sync::Client {

using Sync::Core::Operation;
using Sync::Core::OperationCodec;
using Foundation::ArgumentOutOfRangeException;
using Foundation::InvalidOperationException;
using Foundation::SqliteStatement;
using Foundation::SqliteValue;

namespace {

const QString JournalHasOp = QStringLiteral("SELECT 1 FROM journal WHERE op_id = $id");
const QString InsertJournal = QStringLiteral(
    "INSERT INTO journal (op_id, pending, payload, journaled_at, unordered_hlc) VALUES ($id, $pending, $payload, $at, "
    "$unordered)");
const QString SelectOwner = QStringLiteral("SELECT todo_id FROM checklist_items WHERE id = $id");
const QString DeleteMeta = QStringLiteral("DELETE FROM meta WHERE key = $k");
const QString ReplaceMeta = QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ($k, $v)");
const QString InboxFillKey = QStringLiteral("inbox_fill_pending");
// A pending row the sync client set aside because no server request can carry it stays pending in
// the journal (its value stays in the projection) but is no longer offered to the server.
const QString SelectPending = QStringLiteral(
    "SELECT payload FROM journal WHERE pending = 1 AND NOT EXISTS (SELECT 1 FROM set_aside_operations s WHERE "
    "s.direction = 'push' AND s.op_id = journal.op_id) ORDER BY seq LIMIT $n");
const QString SelectPendingSkipping = QStringLiteral(
    "SELECT payload FROM journal WHERE pending = 1 AND op_id NOT IN (SELECT value FROM json_each($skipped)) AND NOT "
    "EXISTS (SELECT 1 FROM set_aside_operations s WHERE s.direction = 'push' AND s.op_id = journal.op_id) ORDER BY "
    "seq LIMIT $n");
const QString CountPending = QStringLiteral(
    "SELECT COUNT(*) FROM journal WHERE pending = 1 AND NOT EXISTS (SELECT 1 FROM set_aside_operations s WHERE "
    "s.direction = 'push' AND s.op_id = journal.op_id)");

const QString AnyReceipt = QStringLiteral(
    "SELECT 1 FROM meta WHERE key >= 'repeat_receipt:' AND key < 'repeat_receipt;' LIMIT 1");

} // namespace

// For one batch of appends inside a write transaction (the writer lock held): notes whether meta
// holds any repeat receipt ("repeat_receipt:" keys sort between the two bounds above).
class LocalStore::NoReceiptsScope {
public:
    explicit NoReceiptsScope(LocalStore& store) : m_store(store)
    {
        m_store.m_noReceipts = !m_store.Scalar(AnyReceipt).has_value();
    }
    NoReceiptsScope(const NoReceiptsScope&) = delete;
    NoReceiptsScope& operator=(const NoReceiptsScope&) = delete;
    ~NoReceiptsScope() { m_store.m_noReceipts = false; }

private:
    LocalStore& m_store;
};

// ---- appending ----

PreparedSql& LocalStore::Prepared(std::unique_ptr<PreparedSql>& slot, const QString& sql)
{
    CheckWriterOpen();
    if (!slot)
        slot = std::make_unique<PreparedSql>(*m_writer.Db, sql);
    return *slot;
}

// Runs inside a write transaction of the writer thread (the callers hold the writer lock).
bool LocalStore::Append(const Operation& operation, bool pending, const QString& journaledAt)
{
    m_threads.EnsureWriter();
    {
        PreparedSql::Use hasOp(Prepared(m_journalStatements.HasOp, JournalHasOp));
        hasOp->BindText(u"$id", operation.OpId);
        if (hasOp->Step()) {
            m_lastApply = false;
            return false;
        }
    }
    {
        PreparedSql::Use insert(Prepared(m_journalStatements.Insert, InsertJournal));
        insert->BindText(u"$id", operation.OpId);
        insert->Bind(u"$pending", SqliteValue(pending ? 1 : 0));
        insert->Bind(u"$payload", SqliteValue(OperationCodec::Encode(operation)));
        insert->BindText(u"$at", journaledAt);
        insert->Bind(u"$unordered", SqliteValue(UnorderedStamp(operation)));
        insert->Execute();
    }
    const std::optional<QString> ownerBefore = ChecklistOwner(operation);
    m_lastApply = m_projection->Apply(operation);
    NoteChange(operation.EntityType, operation.EntityId);
    if (m_lastApply)
        InvalidateRepeatReceipt(operation, ownerBefore);
    return true;
}

bool LocalStore::AppendLocal(const Operation& operation)
{
    bool appended = false;
    {
        WriteScope scope(*this);
        std::optional<QString> reissuedUpTo;
        appended = AppendOwn(operation, NowIso(), *Clock(), reissuedUpTo);
        scope.Commit();
        if (appended)
            PrepareSearchAfterCommit();
    }
    if (appended)
        RaiseChanged();
    return appended;
}

int LocalStore::AppendLocalBatch(const QList<Operation>& operations)
{
    int appended = 0;
    {
        WriteScope scope(*this);
        // One instant for every row of the transaction: they are written, and become visible, together.
        const QString at = NowIso();
        ProjectionWriter::BatchGuard guard(*m_projection);
        {
            NoReceiptsScope receipts(*this);
            const std::shared_ptr<DeviceClock> clock = Clock();
            std::optional<QString> reissuedUpTo;
            for (const Operation& operation : operations)
                if (AppendOwn(operation, at, *clock, reissuedUpTo))
                    ++appended;
        }
        guard.End();
        scope.Commit();
        if (appended > 0)
            PrepareSearchAfterCommit();
    }
    if (appended > 0)
        RaiseChanged();
    return appended;
}

int LocalStore::ApplyRemotePage(const QList<Operation>& operations, std::int64_t cursor)
{
    if (cursor < 0)
        throw ArgumentOutOfRangeException(QStringLiteral("cursor"));
    int changed = 0;
    {
        WriteScope scope(*this);
        const QString at = NowIso();
        ProjectionWriter::BatchGuard guard(*m_projection);
        {
            NoReceiptsScope receipts(*this);
            // A page that may touch repeat receipts goes operation by operation: each append
            // deletes the receipts of the to-dos it touches as they are at that moment.
            if (!m_bulkApply || !m_bulkPages || !m_noReceipts || !ApplyPageInBulk(operations, at, changed))
                for (const Operation& operation : operations)
                    if (Append(operation, false, at) && m_lastApply)
                        ++changed;
        }
        guard.End();
        Exec(ReplaceMeta, {{QStringLiteral("$k"), QStringLiteral("pull_cursor")},
                           {QStringLiteral("$v"), QString::number(cursor)}});
        scope.Commit();
        PrepareSearchAfterCommit();
    }
    RaiseChanged();
    return changed;
}

PulledPageResult LocalStore::ApplyPulledPage(const QList<Operation>& operations,
                                             const QList<SetAsideOperation>& refused, std::int64_t cursor)
{
    if (cursor < 0)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("cursor"));
    PulledPageResult result;
    // The whole page at once first, as ApplyRemotePage applies it; only a page that fails on an
    // operation's content is applied again one operation at a time, each in a savepoint, so that
    // the failing ones are set aside and the others keep exactly what the first way gives them.
    try {
        ApplyPulledPageIn(operations, refused, cursor, false, result);
    } catch (...) {
        if (!ContentFailure(std::current_exception()))
            throw;
        result = PulledPageResult{};
        ApplyPulledPageIn(operations, refused, cursor, true, result);
    }
    RaiseChanged();
    return result;
}

void LocalStore::ApplyPulledPageIn(const QList<Operation>& operations, const QList<SetAsideOperation>& refused,
                                   std::int64_t cursor, bool oneByOne, PulledPageResult& result)
{
    WriteScope scope(*this);
    const QString at = NowIso();
    const auto setAside = [&](SetAsideOperation entry) {
        if (InsertSetAsideRow(entry, at))
            result.SetAside.append(std::move(entry));
    };
    for (const SetAsideOperation& entry : refused)
        setAside(entry);
    {
        ProjectionWriter::BatchGuard guard(*m_projection);
        {
            NoReceiptsScope receipts(*this);
            if (!oneByOne) {
                if (!m_bulkApply || !m_bulkPages || !m_noReceipts
                    || !ApplyPageInBulk(operations, at, result.Changed))
                    for (const Operation& operation : operations)
                        if (Append(operation, false, at) && m_lastApply)
                            ++result.Changed;
            } else {
                for (const Operation& operation : operations) {
                    Exec(QStringLiteral("SAVEPOINT apply_one"));
                    try {
                        if (Append(operation, false, at) && m_lastApply)
                            ++result.Changed;
                        Exec(QStringLiteral("RELEASE apply_one"));
                    } catch (...) {
                        const std::optional<QString> reason = ContentFailure(std::current_exception());
                        if (!reason)
                            throw;
                        Exec(QStringLiteral("ROLLBACK TO apply_one"));
                        Exec(QStringLiteral("RELEASE apply_one"));
                        SetAsideOperation entry;
                        entry.Direction = SetAsideDirection::Pull;
                        entry.Operation = operation;
                        entry.Reason = *reason;
                        setAside(std::move(entry));
                    }
                }
            }
        }
        guard.End();
    }
    Exec(ReplaceMeta, {{QStringLiteral("$k"), QStringLiteral("pull_cursor")},
                       {QStringLiteral("$v"), QString::number(cursor)}});
    scope.Commit();
    PrepareSearchAfterCommit();
}

// ---- pending operations ----

QList<Operation> LocalStore::PendingOperations(int limit)
{
    if (limit <= 0)
        throw ArgumentOutOfRangeException(QStringLiteral("limit"));
    std::lock_guard lock(m_writer.Lock);
    return Query<Operation>(SelectPending,
                            [](const SqliteStatement& row) { return OperationCodec::Decode(row.Blob(0)); },
                            {{QStringLiteral("$n"), limit}});
}

QList<Operation> LocalStore::PendingOperations(int limit, const QStringList& skipped)
{
    if (skipped.isEmpty())
        return PendingOperations(limit);
    if (limit <= 0)
        throw ArgumentOutOfRangeException(QStringLiteral("limit"));
    // A JSON array for json_each, escaped only where JSON must be, so that each id reads back as the
    // text it was bound as.
    QString ids = QStringLiteral("[");
    for (qsizetype i = 0; i < skipped.size(); ++i)
        ids += (i > 0 ? QStringLiteral(",") : QString()) +
               Foundation::JsonQuote(skipped[i], &Foundation::JsonEscapeMinimal);
    ids += u']';
    std::lock_guard lock(m_writer.Lock);
    return Query<Operation>(SelectPendingSkipping,
                            [](const SqliteStatement& row) { return OperationCodec::Decode(row.Blob(0)); },
                            {{QStringLiteral("$skipped"), ids}, {QStringLiteral("$n"), limit}});
}

void LocalStore::Acknowledge(const QStringList& operationIds)
{
    WriteScope scope(*this);
    for (const QString& id : operationIds)
        Exec(QStringLiteral("UPDATE journal SET pending = 0 WHERE op_id = $id"), {{QStringLiteral("$id"), id}});
    scope.Commit();
}

QList<std::pair<Operation, Operation>>
LocalStore::RestampRows(const QList<std::pair<Operation, Operation>>& replacements, DeviceClock* clock)
{
    QList<std::pair<Operation, Operation>> written;
    written.reserve(replacements.size());
    std::optional<QString> reissuedUpTo;
    for (const auto& [old, given] : replacements) {
        Operation restamped = given;
        const bool sameContent = old.Device == m_deviceId && restamped.Device == m_deviceId
            && Sync::Core::SameText(old.EntityType, restamped.EntityType)
            && Sync::Core::SameText(old.EntityId, restamped.EntityId)
            && Sync::Core::SameText(old.Field, restamped.Field) && Sync::Core::SameText(old.Value, restamped.Value);
        if (!sameContent)
            throw InvalidOperationException(
                QStringLiteral("Re-stamping may change only the stamp and id of this device's operation, not its "
                               "content (")
                + old.OpId + QStringLiteral(")."));
        // A new id journaled already for another row (the clock was realigned back over its own
        // stamps) takes the clock's next free stamp, and every later pair follows it.
        // A named copy of the id: a structured binding cannot be captured by every compiler we build with.
        const QString oldId = old.OpId;
        const auto taken = [&](const QString& id) { return id != oldId && JournaledOperation(id).has_value(); };
        restamped = FreeOperation(restamped, taken(restamped.OpId), clock, reissuedUpTo, taken);
        const int rows =
            Exec(QStringLiteral(
                     "UPDATE journal SET op_id = $new, payload = $payload, unordered_hlc = $unordered WHERE op_id "
                     "= $old AND pending = 1"),
                 {{QStringLiteral("$new"), restamped.OpId},
                  {QStringLiteral("$payload"), OperationCodec::Encode(restamped)},
                  {QStringLiteral("$unordered"), UnorderedStamp(restamped)},
                  {QStringLiteral("$old"), old.OpId}});
        if (rows != 1)
            throw InvalidOperationException(QStringLiteral("Operation ") + old.OpId
                                            + QStringLiteral(" is not pending here; nothing re-stamped."));
        // A row set aside for push stays set aside under its new id, and goes out re-stamped when it
        // is offered again.
        Exec(QStringLiteral("UPDATE set_aside_operations SET op_id = $new, hlc = $hlc WHERE direction = 'push' AND "
                            "op_id = $old"),
             {{QStringLiteral("$new"), restamped.OpId},
              {QStringLiteral("$hlc"), restamped.Hlc},
              {QStringLiteral("$old"), old.OpId}});
        written.append({old, restamped});
    }
    return written;
}

// ---- reading the journal ----

QList<LocalStore::JournalEntry> LocalStore::ReadJournalPage(std::int64_t after, int limit)
{
    std::lock_guard lock(m_writer.Lock);
    return Query<JournalEntry>(
        QStringLiteral("SELECT seq, payload, pending, journaled_at FROM journal WHERE seq > $after ORDER BY seq LIMIT $n"),
        [](const SqliteStatement& row) {
            const QString at = row.Text(3);
            const auto journaledAt = row.IsNull(3) ? std::nullopt : Foundation::OffsetInstant::Parse(at);
            if (!journaledAt)
                throw Foundation::FormatException(
                    QStringLiteral("String '%1' was not recognized as a valid DateTime.").arg(at));
            return JournalEntry{row.Int64(0), OperationCodec::Decode(row.Blob(1)), row.Int64(2) != 0, *journaledAt};
        },
        {{QStringLiteral("$after"), after}, {QStringLiteral("$n"), limit}});
}

std::int64_t LocalStore::JournalLength()
{
    return Scalar(QStringLiteral("SELECT COUNT(*) FROM journal"))->Integer();
}

std::int64_t LocalStore::PendingCount()
{
    return Scalar(CountPending)->Integer();
}

// ---- rebuilding the projection ----

void LocalStore::RebuildProjectionInTransaction()
{
    NoteAllChanged();
    // Decode everything first: applying while the journal read still steps would keep the read
    // open across every write of the rebuild.
    QList<Operation> operations;
    try {
        // Sized up front: growing a list of 10^5 operations step by step copies them over and over.
        operations.reserve(qsizetype(JournalLength()));
        ReadRows(QStringLiteral("SELECT payload FROM journal ORDER BY seq"), {}, [&](const SqliteStatement& row) {
            Operation operation = OperationCodec::Decode(row.Blob(0));
            // The projection reads neither the op id nor, outside change-journal entries, the device:
            // they go at once instead of being held for the whole journal.
            operation.OpId = QString();
            if (operation.EntityType != u"journal_entry")
                operation.Device = QString();
            operations.append(std::move(operation));
        });
    } catch (...) {
        // A journal that does not decode fails with the projection dropped and made anew, empty.
        m_projection->DropProjection();
        m_projection->EnsureSchema();
        throw;
    }
    if (m_bulkApply && RebuildInBulk(operations)) {
        Exec(ReplaceMeta, {{QStringLiteral("$k"), QStringLiteral("projection_schema_version")},
                           {QStringLiteral("$v"), ProjectionSchema::VersionText()}});
        return;
    }
    m_projection->DropProjection();
    m_projection->EnsureSchema();
    ProjectionWriter::BatchGuard guard(*m_projection);
    for (const Operation& operation : operations)
        m_projection->Apply(operation);
    guard.End();
    Exec(ReplaceMeta, {{QStringLiteral("$k"), QStringLiteral("projection_schema_version")},
                       {QStringLiteral("$v"), ProjectionSchema::VersionText()}});
}

void LocalStore::RebuildProjection()
{
    m_threads.EnsureWriter();
    std::unique_lock lock(m_writer.Lock);
    CheckWriterOpen();
    if (m_writer.Db->InTransaction()) {
        RebuildProjectionInTransaction();
        return;
    }
    lock.unlock();
    {
        WriteScope scope(*this);
        RebuildProjectionInTransaction();
        scope.Commit();
        PrepareSearchAfterCommit();
    }
    RaiseChanged();
}

// ---- the inbox upgrade ----

bool LocalStore::NeedsInboxFill()
{
    std::lock_guard lock(m_writer.Lock);
    return Meta(InboxFillKey).has_value();
}

int LocalStore::FillInbox(DeviceClock& clock)
{
    int flagged = 0;
    {
        std::lock_guard lock(m_writer.Lock);
        if (!Meta(InboxFillKey))
            return 0;
        const QList<TodoRow> candidates = Query<TodoRow>(
            QStringLiteral("SELECT ") + TodoRow::Columns()
                + QStringLiteral(
                    " FROM todos t WHERE COALESCE(t.occurrence, 1) <> 0 AND t.status = 'open' AND t.trashed = 0 AND "
                    "t.deleted = 0 AND t.when_date IS NULL AND NOT (t.project_id IS NOT NULL AND EXISTS (SELECT 1 FROM "
                    "projects p WHERE p.id = t.project_id AND p.deleted = 0)) AND NOT (t.area_id IS NOT NULL AND "
                    "EXISTS (SELECT 1 FROM areas a WHERE a.id = t.area_id AND a.deleted = 0 AND a.trashed = 0)) ORDER "
                    "BY t.rank, t.id"),
            &TodoRow::Read);
        WriteScope scope(*this);
        const QString at = NowIso();
        std::optional<QString> reissuedUpTo;
        for (const TodoRow& todo : candidates) {
            if (todo.Inbox)
                continue;
            AppendOwn(clock.Stamp(QStringLiteral("todo"), todo.Id, QStringLiteral("inbox"), QStringLiteral("true")),
                      at, clock, reissuedUpTo);
            ++flagged;
        }
        Exec(DeleteMeta, {{QStringLiteral("$k"), InboxFillKey}});
        scope.Commit();
        if (flagged > 0)
            PrepareSearchAfterCommit();
    }
    if (flagged > 0)
        RaiseChanged();
    return flagged;
}

// ---- repeat receipts ----

std::optional<QString> LocalStore::ChecklistOwner(const Operation& operation)
{
    if (operation.EntityType != u"checklist_item")
        return std::nullopt;
    if (HoldsWriterLock()) {
        PreparedSql::Use owner(Prepared(m_journalStatements.Owner, SelectOwner));
        owner->BindText(u"$id", operation.EntityId);
        if (!owner->Step() || owner->Value(0).IsText() == false)
            return std::nullopt;
        return owner->Text(0);
    }
    const auto owner = Scalar(SelectOwner, {{QStringLiteral("$id"), operation.EntityId}});
    if (!owner || !owner->IsText())
        return std::nullopt;
    return owner->Text();
}

void LocalStore::InvalidateRepeatReceipt(const Operation& operation, const std::optional<QString>& previousOwner)
{
    if (operation.EntityType == u"todo")
        DeleteRepeatReceipt(operation.EntityId);
    if (previousOwner)
        DeleteRepeatReceipt(*previousOwner);
    if (const auto owner = ChecklistOwner(operation))
        DeleteRepeatReceipt(*owner);
}

void LocalStore::DeleteRepeatReceipt(const QString& todoId)
{
    m_threads.EnsureWriter();
    std::lock_guard lock(m_writer.Lock);
    if (m_noReceipts)
        return;
    PreparedSql::Use remove(Prepared(m_journalStatements.DeleteMeta, DeleteMeta));
    remove->BindText(u"$k", QStringLiteral("repeat_receipt:") + todoId);
    remove->Execute();
}

} // namespace Quillmere::Tasks::Sync::Client
