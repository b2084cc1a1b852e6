// The operations the sync client set aside (table set_aside_operations).

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/InvalidDataException.h"
#include "Quillmere.Tasks.Sync.Client/LocalStoreWrite.h"

#include <sqlite3.h>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::SqliteStatement;
using Foundation::SqliteValue;
using Sync::Core::Operation;

namespace {

// A second row with the same direction and op id is ignored, so the first reason and time stay.
// SQLite counts NULLs as distinct in a UNIQUE constraint, so operations without an op id are each
// kept.
const QString InsertSetAside = QStringLiteral(
    "INSERT OR IGNORE INTO set_aside_operations (direction, op_id, server_seq, device, hlc, entity_type, entity_id, "
    "field, value, reason, set_aside_at) VALUES ($d, $id, $seq, $device, $hlc, $type, $entity, $field, $value, "
    "$reason, $at)");
// SetAsideOperations reads these columns by position, so a change of order here must be made there
// too.
const QString SelectSetAside = QStringLiteral(
    "SELECT direction, op_id, server_seq, device, hlc, entity_type, entity_id, field, value, reason, set_aside_at "
    "FROM set_aside_operations ORDER BY id");
const QString CountSetAside = QStringLiteral("SELECT COUNT(*) FROM set_aside_operations");
// The literal must stay the text SetAsideDirectionName gives for a push; RestampAhead's query
// compares with it as well.
const QString DeletePushSetAside = QStringLiteral("DELETE FROM set_aside_operations WHERE direction = 'push'");

// Reasons are kept and logged; a failure's message is bounded so that no value can flood either.
constexpr qsizetype MaxReasonLength = 300;

// Keeps a null text apart from an empty one: null is stored as NULL, an empty value as empty text.
SqliteValue TextOrNull(const QString& text)
{
    return text.isNull() ? SqliteValue() : SqliteValue(text);
}

QString BoundedReasonText(const QString& reason)
{
    // The ellipsis counts towards the bound: a reason of 300 characters stays whole, one of 301
    // becomes its first 299 and the ellipsis.
    return reason.size() <= MaxReasonLength ? reason : reason.left(MaxReasonLength - 1) + QChar(0x2026);
}

} // namespace

QString SetAsideDirectionName(SetAsideDirection direction)
{
    return direction == SetAsideDirection::Push ? QStringLiteral("push") : QStringLiteral("pull");
}

// Sorts a failure by rethrowing it: a message means the operation's own content caused it, nullopt
// that something else did. The pointer must not be null, since rethrowing a null one is undefined.
std::optional<QString> LocalStore::ContentFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Foundation::FormatException& e) {
        return e.Message();
    } catch (const Foundation::ArgumentException& e) {
        return e.Message();
    } catch (const InvalidDataException& e) {
        return e.Message();
    } catch (const Foundation::SqliteException& e) {
        // These codes come from the values being written; others, such as a busy database or a
        // full disk, say nothing about the operation.
        if (e.ResultCode() == SQLITE_CONSTRAINT || e.ResultCode() == SQLITE_MISMATCH || e.ResultCode() == SQLITE_TOOBIG)
            return e.Message();
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

const QString& LocalStore::SetAsideSql()
{
    static const QString text = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS set_aside_operations (\r\n    id INTEGER PRIMARY KEY,\r\n    direction TEXT NOT "
        "NULL,\r\n    op_id TEXT,\r\n    server_seq INTEGER,\r\n    device TEXT,\r\n    hlc TEXT,\r\n    entity_type "
        "TEXT,\r\n    entity_id TEXT,\r\n    field TEXT,\r\n    value TEXT,\r\n    reason TEXT NOT NULL,\r\n    "
        "set_aside_at TEXT NOT NULL,\r\n    UNIQUE (direction, op_id)\r\n)");
    return text;
}

// True when a row was added, false when one with its direction and op id was already there. The
// entry gets its bounded reason and time in both cases.
bool LocalStore::InsertSetAsideRow(SetAsideOperation& entry, const QString& at)
{
    entry.Reason = BoundedReasonText(entry.Reason);
    entry.SetAsideAt = at;
    const Operation& op = entry.Operation;
    return Exec(InsertSetAside,
                {{QStringLiteral("$d"), SetAsideDirectionName(entry.Direction)},
                 {QStringLiteral("$id"), TextOrNull(op.OpId)},
                 {QStringLiteral("$seq"), entry.ServerSeq ? SqliteValue(*entry.ServerSeq) : SqliteValue()},
                 {QStringLiteral("$device"), TextOrNull(op.Device)},
                 {QStringLiteral("$hlc"), TextOrNull(op.Hlc)},
                 {QStringLiteral("$type"), TextOrNull(op.EntityType)},
                 {QStringLiteral("$entity"), TextOrNull(op.EntityId)},
                 {QStringLiteral("$field"), TextOrNull(op.Field)},
                 {QStringLiteral("$value"), TextOrNull(op.Value)},
                 {QStringLiteral("$reason"), entry.Reason},
                 {QStringLiteral("$at"), at}})
        > 0;
}

void LocalStore::SetAside(const QList<SetAsideOperation>& operations)
{
    {
        // One scope covers the whole list, and its block ends before RaiseChanged, so listeners
        // are told only after the commit.
        WriteScope scope(*this);
        const QString at = NowIso();
        // Taken by copy because InsertSetAsideRow changes its entry.
        for (SetAsideOperation entry : operations)
            InsertSetAsideRow(entry, at);
        scope.Commit();
    }
    RaiseChanged();
}

QList<SetAsideOperation> LocalStore::SetAsideOperations()
{
    return Query<SetAsideOperation>(SelectSetAside, [](const SqliteStatement& row) {
        SetAsideOperation entry;
        entry.Direction = row.Text(0) == u"push" ? SetAsideDirection::Push : SetAsideDirection::Pull;
        // NULL comes back as a null string, the reverse of TextOrNull.
        const auto text = [&row](int column) { return row.OptionalText(column).value_or(QString()); };
        entry.Operation.OpId = text(1);
        entry.ServerSeq = row.OptionalInt64(2);
        entry.Operation.Device = text(3);
        entry.Operation.Hlc = text(4);
        entry.Operation.EntityType = text(5);
        entry.Operation.EntityId = text(6);
        entry.Operation.Field = text(7);
        entry.Operation.Value = text(8);
        entry.Reason = row.Text(9);
        entry.SetAsideAt = row.Text(10);
        return entry;
    });
}

std::int64_t LocalStore::SetAsideCount()
{
    // COUNT(*) yields one row even for an empty table, so the result can be dereferenced.
    return Scalar(CountSetAside)->Integer();
}

// Deletes only the push rows and returns how many. The journal is untouched: a pending operation
// counts as set aside only while its row exists here, so deleting that row is enough. Pull rows
// stay.
std::int64_t LocalStore::OfferSetAsidePushesAgain()
{
    std::int64_t taken = 0;
    {
        WriteScope scope(*this);
        taken = Exec(DeletePushSetAside);
        scope.Commit();
    }
    if (taken > 0)
        RaiseChanged();
    return taken;
}

} // namespace Quillmere::Tasks::Sync::Client
