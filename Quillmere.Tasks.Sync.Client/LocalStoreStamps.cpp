// LocalStore: the device clock it stamps with again, the clock's state kept with the store, the
// re-stamping after the server refused this device's stamps, and the append of this device's own
// operations that never lets one op id stand for two different operations.
//
// A realigned clock forgets the stamps it issued that the server never took (so that its stamps
// follow the server's time), and may therefore issue a stamp it used before. With the same field the
// op id is the same too; the journal keeps the first operation under an op id, so the later one would
// be lost without a word. Such an operation is written under the clock's next free stamp instead.

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStoreWrite.h"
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
        m_clock = NewClock();
    return m_clock;
}

const QString LocalStore::ClockOffsetKey = QStringLiteral("clock_offset_ms");

std::shared_ptr<DeviceClock> LocalStore::NewClock(std::shared_ptr<Foundation::TimeProvider> time)
{
    auto clock = std::make_shared<DeviceClock>(m_deviceId, time ? std::move(time) : m_time);
    bool read = false;
    const std::optional<QString> kept = Meta(ClockOffsetKey);
    const std::int64_t offset = kept ? kept->toLongLong(&read) : 0;
    clock->Resume(read ? offset : 0, GreatestOwnStamp(false));
    return clock;
}

std::optional<QString> LocalStore::GreatestOwnStamp(bool acknowledgedOnly)
{
    // This device's op ids are its stamps (15 digits, "-", 6 digits, "-", the device id) followed by
    // ":" and the field, so the greatest such id starts with the greatest stamp. The op id index is
    // walked from its end and the walk stops at the first id of this device: the newest operations
    // are mostly this device's own, and the store opens without reading its whole journal.
    static const QString All = QStringLiteral(
        "SELECT substr(op_id, 1, $n) FROM journal WHERE substr(op_id, 24, $m) = $tail ORDER BY op_id DESC LIMIT 1");
    static const QString Acknowledged = QStringLiteral(
        "SELECT substr(op_id, 1, $n) FROM journal WHERE pending = 0 AND substr(op_id, 24, $m) = $tail "
        "ORDER BY op_id DESC LIMIT 1");
    const std::optional<Foundation::SqliteValue> value =
        Scalar(acknowledgedOnly ? Acknowledged : All,
               {{QStringLiteral("$n"), std::int64_t(23 + m_deviceId.size())},
                {QStringLiteral("$m"), std::int64_t(m_deviceId.size() + 1)},
                {QStringLiteral("$tail"), m_deviceId + u':'}});
    if (!value || !value->IsText())
        return std::nullopt;
    try {
        if (HlcStamp::Parse(value->Text()).Device == m_deviceId)
            return value->Text();
    } catch (const Foundation::Exception&) {
    }
    return std::nullopt;
}

QList<std::pair<Operation, Operation>> LocalStore::RestampAhead(DeviceClock& clock, std::int64_t serverMilliseconds,
                                                                std::optional<std::int64_t> maxSkewMilliseconds,
                                                                const QStringList& refusedIds)
{
    if (clock.DeviceId() != m_deviceId)
        throw Foundation::ArgumentException(QStringLiteral("The clock must belong to this store."),
                                            QStringLiteral("clock"));
    QList<std::pair<Operation, Operation>> pairs;
    {
        WriteScope scope(*this);
        // Every pending row, those held back or set aside for push included: a row left out would
        // keep a stamp above the re-stamped rows after it and win over them.
        const QList<Operation> pending = Query<Operation>(
            QStringLiteral("SELECT payload FROM journal WHERE pending = 1 ORDER BY seq"),
            [](const Foundation::SqliteStatement& row) { return OperationCodec::Decode(row.Blob(0)); });
        // Without the server's tolerance, anything ahead of its time counts as refused.
        const std::int64_t skew = std::max<std::int64_t>(maxSkewMilliseconds.value_or(0), 0);
        const auto refused = [&](const Operation& operation) {
            if (refusedIds.contains(operation.OpId))
                return true;
            try {
                return HlcStamp::Parse(operation.Hlc).Milliseconds - serverMilliseconds > skew;
            } catch (const Foundation::Exception&) {
                return true;
            }
        };
        std::optional<QString> floor = GreatestOwnStamp(true);
        QList<Operation> ahead;
        for (const Operation& operation : pending) {
            if (operation.Device != m_deviceId)
                continue;
            if (ahead.isEmpty() && !refused(operation)) {
                // Taken as it is (and maybe taken already, its acknowledgement lost): whatever
                // follows it is stamped above it.
                if (!floor || QString::compare(operation.Hlc, *floor, Qt::CaseSensitive) > 0)
                    floor = operation.Hlc;
                continue;
            }
            ahead.append(operation);
        }
        pairs = clock.Realign(serverMilliseconds, floor, ahead);
        RestampRows(pairs, &clock);
        Exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ($k, $v)"),
             {{QStringLiteral("$k"), ClockOffsetKey}, {QStringLiteral("$v"), QString::number(clock.Offset())}});
        RebuildProjectionInTransaction();
        scope.Commit();
        PrepareSearchAfterCommit();
    }
    RaiseChanged();
    return pairs;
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
