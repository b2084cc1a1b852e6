// LocalStore: the device clock it stamps with again, and the append of this device's own operations
// that never lets one op id stand for two different operations.
//
// A realigned clock forgets the stamps it issued (so that its stamps follow the server's time), and
// may therefore issue a stamp it used before. With the same field the op id is the same too; the
// journal keeps the first operation under an op id, so the later one would be lost without a word.
// Such an operation is written under the clock's next free stamp instead.

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

namespace Quillmere::Tasks::Sync::Client {

using Sync::Core::HlcStamp;
using Sync::Core::Operation;
using Sync::Core::OperationCodec;

namespace {

// Each step moves past every stamp of this device in one millisecond, so only a run of milliseconds
// that all hold older stamps of the same field takes several; this bound is never reached in use.
constexpr int MaxReissues = 64;

// The op ids of one millisecond lie between its 15 digits followed by "-" and by "." (the next
// character in ordinal order).
QString MillisecondPrefix(std::int64_t milliseconds, QChar last)
{
    return QStringLiteral("%1").arg(milliseconds, 15, 10, QChar(u'0')) + last;
}

} // namespace

void LocalStore::UseClock(std::shared_ptr<DeviceClock> clock)
{
    if (!clock)
        throw Foundation::ArgumentNullException(QStringLiteral("clock"));
    if (clock->DeviceId() != m_deviceId)
        throw Foundation::ArgumentException(QStringLiteral("The clock must belong to this store."),
                                            QStringLiteral("clock"));
    std::lock_guard lock(m_clockMutex);
    m_clock = std::move(clock);
}

std::shared_ptr<DeviceClock> LocalStore::Clock()
{
    std::lock_guard lock(m_clockMutex);
    if (!m_clock)
        m_clock = std::make_shared<DeviceClock>(m_deviceId, m_time);
    return m_clock;
}

std::optional<Operation> LocalStore::JournaledOperation(const QString& opId)
{
    const QList<Operation> rows =
        Query<Operation>(QStringLiteral("SELECT payload FROM journal WHERE op_id = $id"),
                         [](const Foundation::SqliteStatement& row) { return OperationCodec::Decode(row.Blob(0)); },
                         {{QStringLiteral("$id"), opId}});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

Operation LocalStore::Reissue(const Operation& operation, DeviceClock& clock, bool taken)
{
    if (taken) {
        // Let the clock continue after the highest counter this device journaled in that millisecond.
        const std::int64_t milliseconds = HlcStamp::Parse(operation.Hlc).Milliseconds;
        const QString ownTail = m_deviceId + u':';
        const QList<QString> ids =
            Query<QString>(QStringLiteral("SELECT op_id FROM journal WHERE op_id >= $from AND op_id < $to"),
                           [](const Foundation::SqliteStatement& row) { return row.Text(0); },
                           {{QStringLiteral("$from"), MillisecondPrefix(milliseconds, u'-')},
                            {QStringLiteral("$to"), MillisecondPrefix(milliseconds, u'.')}});
        std::optional<QString> highest;
        for (const QString& id : ids) {
            if (id.size() <= 23 || !QStringView(id).mid(23).startsWith(ownTail))
                continue;
            const QString stamp = id.left(23 + m_deviceId.size());
            if (!highest || QString::compare(stamp, *highest, Qt::CaseSensitive) > 0)
                highest = stamp;
        }
        if (highest)
            clock.Observe(*highest);
    }
    return clock.Stamp(operation.EntityType, operation.EntityId, operation.Field, operation.Value);
}

Operation LocalStore::FreeOperation(Operation operation, bool taken, DeviceClock* clock,
                                    std::optional<QString>& reissuedUpTo,
                                    const std::function<bool(const QString&)>& isTaken)
{
    bool again = taken || (reissuedUpTo && QString::compare(operation.Hlc, *reissuedUpTo, Qt::CaseSensitive) <= 0);
    std::shared_ptr<DeviceClock> own;
    for (int attempt = 0; again; ++attempt) {
        if (attempt == MaxReissues)
            throw Foundation::InvalidOperationException(
                QStringLiteral("No free operation id for %1 after %2 stamps; nothing was written.")
                    .arg(operation.OpId, QString::number(MaxReissues)));
        if (!clock) {
            own = Clock();
            clock = own.get();
        }
        const QString takenId = operation.OpId;
        operation = Reissue(operation, *clock, taken);
        if (taken && clock->FirstReissueSinceRealign())
            StoreLog::StampReissued(Foundation::AppLog::For(QStringLiteral("Store")), takenId, operation.OpId);
        reissuedUpTo = operation.Hlc;
        taken = isTaken(operation.OpId);
        again = taken;
    }
    return operation;
}

bool LocalStore::AppendOwn(const Operation& operation, const QString& journaledAt, DeviceClock& clock,
                           std::optional<QString>& reissuedUpTo)
{
    const std::optional<Operation> journaled = JournaledOperation(operation.OpId);
    if (journaled && *journaled == operation) {
        // The same operation again: journaled once, as every append does.
        m_lastApply = false;
        return false;
    }
    const auto taken = [this](const QString& id) { return JournaledOperation(id).has_value(); };
    return Append(FreeOperation(operation, journaled.has_value(), &clock, reissuedUpTo, taken), true, journaledAt);
}

} // namespace Quillmere::Tasks::Sync::Client
