// The folded forms of the projection rebuild and of a pulled page: the batch is folded in memory
// (ProjectionBatch) and each row, register, completion moment and tag link written once. They
// leave every table as the per-operation path does, which stays for local writes and for any batch
// the fold declines.

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionBatch.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <QSet>

#include <vector>

namespace Quillmere::Tasks::Sync::Client {

using Sync::Core::Operation;
using Sync::Core::OperationCodec;
using Foundation::SqliteValue;

namespace {

const QString JournalHasOp = QStringLiteral("SELECT 1 FROM journal WHERE op_id = $id");
const QString InsertJournal = QStringLiteral(
    "INSERT INTO journal (op_id, pending, payload, journaled_at, unordered_hlc) VALUES ($id, $pending, $payload, $at, "
    "$unordered)");

// The op id as the journal's unique index compares it (bound through the one UTF-8 rule).
QByteArray StoredKey(const QString& text) { return Foundation::ToUtf8(text); }

} // namespace

// Inside the rebuild's transaction, with the journal decoded. The projection is dropped only once
// the fold has accepted the batch.
bool LocalStore::RebuildInBulk(const QList<Operation>& operations)
{
    ProjectionBatch& batch = m_projection->Batch();
    if (!batch.Fold(operations, {}, false))
        return false;
    m_projection->DropProjection();
    // Rows first into bare tables, then the guard triggers and the read indexes over them.
    batch.WriteFresh();
    m_projection->EnsureSchema();
    return true;
}

// Inside ApplyRemotePage's transaction with the batch guard armed and no repeat receipt stored.
bool LocalStore::ApplyPageInBulk(const QList<Operation>& operations, const QString& journaledAt, int& changed)
{
    // The new operations: neither journaled nor repeated earlier in the page (this device's own
    // pending operations come back this way and stay as they are).
    std::vector<char> fresh(std::size_t(operations.size()), 0);
    {
        QSet<QByteArray> seen;
        seen.reserve(operations.size());
        PreparedSql& hasOp = Prepared(m_journalStatements.HasOp, JournalHasOp);
        for (qsizetype i = 0; i < operations.size(); ++i) {
            QByteArray key = StoredKey(operations[i].OpId);
            if (seen.contains(key))
                continue;
            PreparedSql::Use use(hasOp);
            use->BindText(u"$id", operations[i].OpId);
            if (use->Step())
                continue;
            seen.insert(std::move(key));
            fresh[std::size_t(i)] = 1;
        }
    }
    // Everything that can fail on the operations' content fails here, before anything is written;
    // the per-operation path then fails on the first of them as it always does.
    std::vector<QByteArray> payloads(std::size_t(operations.size()));
    try {
        for (qsizetype i = 0; i < operations.size(); ++i)
            if (fresh[std::size_t(i)])
                payloads[std::size_t(i)] = OperationCodec::Encode(operations[i]);
    } catch (...) {
        return false;
    }
    ProjectionBatch& batch = m_projection->Batch();
    if (!batch.Fold(operations, fresh, true))
        return false;

    PreparedSql& insert = Prepared(m_journalStatements.Insert, InsertJournal);
    for (qsizetype i = 0; i < operations.size(); ++i) {
        if (!fresh[std::size_t(i)])
            continue;
        PreparedSql::Use use(insert);
        use->BindText(u"$id", operations[i].OpId);
        use->Bind(u"$pending", SqliteValue(0));
        use->Bind(u"$payload", SqliteValue(std::move(payloads[std::size_t(i)])));
        use->BindText(u"$at", journaledAt);
        use->Bind(u"$unordered", SqliteValue(UnorderedStamp(operations[i])));
        use->Execute();
    }
    batch.WriteOver();
    for (const Operation& operation : operations)
        NoteChange(operation.EntityType, operation.EntityId);
    changed += batch.WonCount();
    if (!operations.isEmpty()) {
        const qsizetype last = operations.size() - 1;
        m_lastApply = fresh[std::size_t(last)] && batch.Won(last);
    }
    return true;
}

} // namespace Quillmere::Tasks::Sync::Client
