// LocalStore: the device clock it stamps with again, the greatest stamp the journal holds (where a
// new clock starts), the re-stamping after the server refused this device's stamps, and the append
// of this device's own operations that never lets one op id stand for two different operations.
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
#include "Quillmere.Tasks.Sync.Client/SyncServerErrors.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"
#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <QSet>

namespace Quillmere::Tasks::Sync::Client {

using Sync::Core::HlcStamp;
using Sync::Core::Operation;
using Sync::Core::OperationCodec;
using Sync::Core::StampAcceptance;
using Sync::Core::StampPosition;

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

// Stamp order: milliseconds, then counter, then device id, whatever form the texts are in.
bool StampAbove(const Sync::Core::HlcParts& stamp, const Sync::Core::HlcParts& than)
{
    if (stamp.Milliseconds != than.Milliseconds)
        return stamp.Milliseconds > than.Milliseconds;
    if (stamp.Counter != than.Counter)
        return stamp.Counter > than.Counter;
    return QString::compare(stamp.Device, than.Device, Qt::CaseSensitive) > 0;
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

std::shared_ptr<DeviceClock> LocalStore::NewClock(std::shared_ptr<Foundation::TimeProvider> time)
{
    auto clock = std::make_shared<DeviceClock>(m_deviceId, time ? std::move(time) : m_time);
    clock->Resume(GreatestStamp(false));
    return clock;
}

std::optional<QString> LocalStore::UnorderedStamp(const Operation& operation)
{
    QString fixed;
    try {
        const Sync::Core::HlcParts parts = HlcStamp::Parse(operation.Hlc);
        fixed = HlcStamp::Format(parts.Milliseconds, parts.Counter, parts.Device);
    } catch (const Foundation::Exception&) {
        return QStringLiteral("");
    }
    // The op id text itself, not the stamp's own text: a stamp written with a sign or blanks (which
    // the codec keeps in fixed form only) puts the row elsewhere in the op id index.
    if (operation.OpId == fixed + u':' + operation.Field)
        return std::nullopt;
    return fixed;
}

std::optional<QString> LocalStore::GreatestStamp(bool acknowledgedOnly)
{
    // No writer lock of its own: a clock is made on any thread, also while a writer job asks for
    // one under the store's clock lock.
    std::optional<QString> greatest;
    const auto take = [&](const QString& stamp) {
        if (!greatest || QString::compare(stamp, *greatest, Qt::CaseSensitive) > 0)
            greatest = stamp;
    };
    // A row whose op id is its stamp in fixed form, ":" and its field begins with 15 digits, so it
    // sorts below ":" by its stamp's milliseconds and counter: the first such row from the end of
    // the op id index holds the greatest of them (a device id decides nothing between stamps of one
    // millisecond and counter for the clock). Its payload is read to take the operation's own
    // stamp; a row written without the column kept up (none should be) is passed over.
    static const QString Ordered = QStringLiteral("SELECT op_id, payload FROM journal WHERE op_id < $before AND "
                                                  "unordered_hlc IS NULL ORDER BY op_id DESC LIMIT 1");
    static const QString OrderedAcknowledged = QStringLiteral(
        "SELECT op_id, payload FROM journal WHERE op_id < $before AND unordered_hlc IS NULL AND pending = "
        "0 ORDER BY op_id DESC LIMIT 1");
    QString before = QStringLiteral(":");
    for (;;) {
        std::optional<std::pair<QString, Operation>> row;
        ReadRows(acknowledgedOnly ? OrderedAcknowledged : Ordered, {{QStringLiteral("$before"), before}},
                 [&](const Foundation::SqliteStatement& r) {
                     Operation operation;
                     try {
                         operation = OperationCodec::Decode(r.Blob(1));
                     } catch (const Foundation::Exception&) {
                     }
                     row.emplace(r.Text(0), std::move(operation));
                 });
        if (!row)
            break;
        // Judged by the op id as the index holds it.
        row->second.OpId = row->first;
        if (!UnorderedStamp(row->second)) {
            take(row->second.Hlc);
            break;
        }
        before = row->first;
    }
    // The rare others (written by a faulty client) keep their stamp in fixed form beside them.
    static const QString Unordered =
        QStringLiteral("SELECT MAX(unordered_hlc) FROM journal WHERE unordered_hlc IS NOT NULL");
    static const QString UnorderedAcknowledged =
        QStringLiteral("SELECT MAX(unordered_hlc) FROM journal WHERE unordered_hlc IS NOT NULL AND pending = 0");
    const std::optional<Foundation::SqliteValue> other = Scalar(acknowledgedOnly ? UnorderedAcknowledged : Unordered);
    if (other && other->IsText() && !other->Text().isEmpty())
        take(other->Text());
    return greatest;
}

QList<std::pair<Operation, Operation>> LocalStore::RestampAhead(DeviceClock& clock, std::int64_t serverMilliseconds,
                                                                std::optional<std::int64_t> maxSkewMilliseconds,
                                                                const QStringList& refusedIds,
                                                                const QStringList& batchIds,
                                                                const QStringList& unansweredIds,
                                                                const std::optional<HeldStamps>& held)
{
    if (clock.DeviceId() != m_deviceId)
        throw Foundation::ArgumentException(QStringLiteral("The clock must belong to this store."),
                                            QStringLiteral("clock"));
    QList<std::pair<Operation, Operation>> pairs;
    {
        WriteScope scope(*this);
        // Every pending row, those held back or set aside for push included: a row left out would
        // keep a stamp above the re-stamped rows after it and win over them. Whether it is set
        // aside tells whether the next push offers it, which gives the rows after it their places.
        struct PendingRow {
            Operation Op;
            bool SetAside = false;
        };
        const QList<PendingRow> pending = Query<PendingRow>(
            QStringLiteral("SELECT payload, EXISTS (SELECT 1 FROM set_aside_operations s WHERE s.direction = 'push' "
                           "AND s.op_id = journal.op_id) FROM journal WHERE pending = 1 ORDER BY seq"),
            [](const Foundation::SqliteStatement& row) {
                return PendingRow{OperationCodec::Decode(row.Blob(0)), row.Int64(1) != 0};
            });
        // What the server may hold that this device has seen: every row it acknowledged or sent,
        // of any device.
        const std::optional<QString> seen = GreatestStamp(true);
        const std::optional<Sync::Core::HlcParts> seenParts =
            seen ? std::optional(HlcStamp::Parse(*seen)) : std::nullopt;
        const std::optional<StampPosition> seenAt =
            seenParts ? std::optional(StampPosition::Of(*seenParts)) : std::nullopt;
        const QSet<QString> named(refusedIds.begin(), refusedIds.end());
        const QSet<QString> batch(batchIds.begin(), batchIds.end());
        const QSet<QString> unanswered(unansweredIds.begin(), unansweredIds.end());
        // The greatest stamp the account held when the server judged the batch, as its refusal
        // stated it; a server that does not state it is judged by what this device has seen.
        const std::optional<StampPosition> heldAt = held ? held->Greatest : seenAt;
        // The server's own rule (StampAcceptance), without the tolerance stated any stamp past its
        // time, against the greatest stamp this device has seen it hold and the row's place were
        // this device's pending rows pushed in one batch from the first.
        const std::int64_t skew = std::max<std::int64_t>(maxSkewMilliseconds.value_or(0), 0);
        struct OwnRow {
            const Operation* Op;
            std::optional<Sync::Core::HlcParts> Parts; // none: no stamp that reads
            std::int64_t Place = 0;
        };
        QList<OwnRow> own;
        // Whether the server may hold the row: one of the refused batch, or one whose upload got no
        // answer at or below the greatest stamp the account held (one above it never reached the
        // server, however often its upload broke, and counts as never sent).
        const auto mayHold = [&](const OwnRow& row) {
            const QString& id = row.Op->OpId;
            if (batch.contains(id))
                return true;
            return unanswered.contains(id) && row.Parts && heldAt && StampPosition::Of(*row.Parts) <= *heldAt;
        };
        std::int64_t place = 0;
        for (const PendingRow& row : pending) {
            if (row.Op.Device != m_deviceId)
                continue;
            std::optional<Sync::Core::HlcParts> parts;
            try {
                parts = HlcStamp::Parse(row.Op.Hlc);
            } catch (const Foundation::Exception&) {
            }
            own.append(OwnRow{&row.Op, std::move(parts), place});
            if (!row.SetAside)
                ++place;
        }
        // The rows that move: from the first the server named, or, before it, from the first that
        // was never sent and that the rule refuses, on to the last. A refusal takes nothing and is
        // all or nothing, so a row of the refused batch the server did not name lies within its
        // rule (it may even hold it already, the answer that said so lost): it keeps its stamp, and
        // so does every row before it, which it would otherwise end below. A row sent before whose
        // answer never came is such a row too, when the server may hold it. Every row after one
        // that moves moves with it, so that this device's journal order of its edits stays their
        // stamp order.
        qsizetype firstNamed = own.size();
        for (qsizetype i = 0; i < own.size(); ++i)
            if (named.contains(own[i].Op->OpId) || !own[i].Parts) {
                firstNamed = i;
                break;
            }
        qsizetype lastSent = -1;
        for (qsizetype i = 0; i < firstNamed; ++i)
            if (mayHold(own[i]))
                lastSent = i;
        qsizetype first = firstNamed;
        for (qsizetype i = lastSent + 1; i < firstNamed; ++i)
            if (!StampAcceptance::Takes(StampPosition::Of(*own[i].Parts), own[i].Place, serverMilliseconds, skew,
                                        seenAt)) {
                first = i;
                break;
            }
        // The re-stamped rows start above what the server may hold: the greatest stamp seen, the
        // greatest the refusal states the account held (edits of other devices this one has not
        // pulled yet lie up to there, and a refused row stamped above them must stay above them
        // once it moves; the server's rule lets a device follow that greatest), then the rows kept
        // as they are. Only the position of the held stamp is known; the clock steps past it.
        std::optional<Sync::Core::HlcParts> floorParts = seenParts;
        if (held && held->Greatest) {
            const Sync::Core::HlcParts heldParts{held->Greatest->Milliseconds, held->Greatest->Counter, m_deviceId};
            if (!floorParts || StampPosition::Of(heldParts) > StampPosition::Of(*floorParts))
                floorParts = heldParts;
        }
        for (qsizetype i = 0; i < first; ++i)
            if (!floorParts || StampAbove(*own[i].Parts, *floorParts))
                floorParts = own[i].Parts;
        // The new stamps come from a copy of the clock, which the shared clock becomes only once
        // they are committed: a re-stamp that fails leaves the clock where it was.
        const std::unique_ptr<DeviceClock> realigned = clock.Fork();
        realigned->Realign(serverMilliseconds,
                           floorParts ? std::optional(HlcStamp::Format(floorParts->Milliseconds, floorParts->Counter,
                                                                       floorParts->Device))
                                      : std::nullopt,
                           {}, maxSkewMilliseconds);
        QList<std::pair<Operation, Operation>> replacements;
        replacements.reserve(own.size() - first);
        for (qsizetype i = first; i < own.size(); ++i) {
            const Operation& old = *own[i].Op;
            // A row the server may hold (not named) that still has to move, after a row the server
            // named before it, ends above that copy of itself.
            if (own[i].Parts && mayHold(own[i]) && !named.contains(old.OpId))
                realigned->Resume(old.Hlc);
            Operation restamped = old;
            restamped.Hlc = realigned->Next();
            restamped.OpId = restamped.Hlc + u':' + old.Field;
            replacements.append({old, restamped});
        }
        // The pairs as written: a new id taken already moved its operation, and those after it, on.
        pairs = RestampRows(replacements, realigned.get());
        // Every re-stamped edit must lie at a time a server's clock may read; above a floor at the
        // end of that range there is no room for them all. Then the transaction rolls back and the
        // clock stays as it was.
        if (!pairs.isEmpty() &&
            HlcStamp::Parse(pairs.back().second.Hlc).Milliseconds > Sync::Core::ServerTimes::Latest) {
            const QString latest =
                Foundation::Instant::FromUnixMilliseconds(Sync::Core::ServerTimes::Latest).ToUtcText();
            const bool stated =
                held && held->Greatest && floorParts && StampPosition::Of(*floorParts) == *held->Greatest;
            if (stated)
                throw SyncServerException(
                    SyncAnswerCodes::Malformed,
                    QStringLiteral("The server stated a greatest stamp that leaves no room above it for the %1 edits "
                                   "this device re-stamps: '%2': the last of them would lie past %3, the last time "
                                   "a server's clock reads. Path: $.greatest_stamp.")
                        .arg(pairs.size())
                        .arg(held->Greatest->ToText(), latest));
            throw SyncServerException(
                SyncAnswerCodes::Malformed,
                QStringLiteral("The %1 edits this device re-stamps would lie past %2, the last time a server's clock "
                               "reads: the stamps the server holds leave no room above them.")
                    .arg(pairs.size())
                    .arg(latest));
        }
        ReprojectRestamped(pairs);
        scope.Commit();
        clock.Adopt(*realigned);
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
    if (!Append(FreeOperation(operation, journaled.has_value(), &clock, reissuedUpTo, taken), true, journaledAt))
        return false;
    m_ownAppends.fetch_add(1, std::memory_order_release);
    return true;
}

} // namespace Quillmere::Tasks::Sync::Client
