// LocalStore: the projection after a re-stamp. A field's value is its operation with the greatest
// stamp, and a re-stamp moves only the stamps of the operations it re-stamps, so only their fields
// can change: each of them takes its winner again from its register and from the few journal rows
// that can beat it now, and nothing else is read or written. A re-stamp thus costs what it
// re-stamps, where rebuilding the projection costs the whole journal.
//
// Per field, with R the stamp its register holds (the greatest of all its operations before the
// re-stamp) and M the greatest new stamp among its re-stamped operations:
// - M above R: that operation wins, whoever held the field before;
// - otherwise, when the register's operation kept its stamp, it still wins;
// - otherwise (the winner moved down) the winner's stamp lies between M and R: the journal rows of
//   the field stamped in that window are read and the greatest stamp wins, the first journaled on
//   a tie, as a rebuild applying the journal in order leaves it.
// What the rebuild would settle in ways no journal of ours produces (a field whose operations
// carry two entity types, stamps or ids that are not in their fixed form, equal stamps of two
// re-stamped operations) makes this fall back to the rebuild, so the result is the rebuild's in
// every case.

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <QHash>

#include <vector>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::SqliteStatement;
using Sync::Core::HlcStamp;
using Sync::Core::Operation;
using Sync::Core::OperationCodec;

namespace {

int Compare(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

// A stamp as the clock writes it: 15 digits, "-", 6 digits, "-", the device; its journal row's op
// id (when canonical) then begins with the same 23 characters.
bool FixedStamp(const QString& stamp)
{
    if (!stamp.isValidUtf16())
        return false;
    try {
        const Sync::Core::HlcParts parts = HlcStamp::Parse(stamp);
        return HlcStamp::Format(parts.Milliseconds, parts.Counter, parts.Device) == stamp;
    } catch (const Foundation::Exception&) {
        return false;
    }
}

// The op ids of the rows stamped in one millisecond lie between its prefix followed by "-" and by
// "." (the next character in ordinal order).
QString MillisecondPrefix(std::int64_t milliseconds, QChar last)
{
    return QStringLiteral("%1").arg(milliseconds, 15, 10, QChar(u'0')) + last;
}

// A field key in the form SQLite keeps its texts, so that two ids that are one register are one key.
QByteArray StoredKey(const QString& entityId, const QString& field)
{
    QByteArray key = Foundation::ToUtf8(entityId);
    key += '\0';
    key += Foundation::ToUtf8(field);
    return key;
}

// One field of the re-stamped operations.
struct Reprojected {
    QString EntityId;
    QString Field;
    QList<const std::pair<Operation, Operation>*> Moved;
    // its register before
    QString Hlc;
    QString Value;
    QString EntityType;
    // the window of stamps the winner lies in, when the journal has to be read for it
    bool Scan = false;
    QString From;
    QString To;
    std::optional<Operation> Winner;
    std::int64_t WinnerSeq = 0;
};

} // namespace

bool LocalStore::ReprojectFields(const QList<std::pair<Operation, Operation>>& written)
{
    std::vector<Reprojected> fields;
    QHash<QByteArray, std::size_t> fieldOf;
    for (const auto& pair : written) {
        const Operation& restamped = pair.second;
        const QByteArray key = StoredKey(restamped.EntityId, restamped.Field);
        const auto found = fieldOf.constFind(key);
        if (found != fieldOf.cend()) {
            fields[*found].Moved.append(&pair);
            continue;
        }
        fieldOf.insert(key, fields.size());
        Reprojected field;
        field.EntityId = restamped.EntityId;
        field.Field = restamped.Field;
        field.Moved.append(&pair);
        fields.push_back(std::move(field));
    }

    // Each field's register, and what it needs.
    static const QString SelectRegister =
        QStringLiteral("SELECT hlc, value, entity_type FROM field_versions WHERE entity_id = $e AND field = $f");
    bool anyScan = false;
    for (Reprojected& field : fields) {
        bool registered = false;
        ReadRows(SelectRegister, {{QStringLiteral("$e"), field.EntityId}, {QStringLiteral("$f"), field.Field}},
                 [&](const SqliteStatement& row) {
                     registered = !row.IsNull(0);
                     // As the projection orders it (a register of an older build may keep a stamp
                     // as it arrived).
                     field.Hlc = ProjectionWriter::OrderedStamp(row.Text(0));
                     field.Value = row.Text(1);
                     field.EntityType = row.Text(2);
                 });
        if (!registered)
            return false;
        const Operation* greatest = nullptr;
        bool tied = false;
        bool winnerMoved = false;
        for (const auto* pair : std::as_const(field.Moved)) {
            const Operation& restamped = pair->second;
            if (restamped.EntityType != field.EntityType || !restamped.Field.isValidUtf16())
                return false;
            if (pair->first.Hlc == field.Hlc)
                winnerMoved = true;
            const int order = greatest ? Compare(restamped.Hlc, greatest->Hlc) : 1;
            if (order > 0)
                greatest = &restamped;
            tied = order == 0 || (tied && order < 0);
        }
        if (tied)
            return false;
        const int order = Compare(greatest->Hlc, field.Hlc);
        if (order > 0) {
            field.Winner = *greatest;
            continue;
        }
        if (!winnerMoved) {
            if (order == 0)
                return false;
            continue; // the register's operation kept its stamp and still wins
        }
        if (!FixedStamp(greatest->Hlc) || !FixedStamp(field.Hlc))
            return false;
        field.Scan = true;
        field.From = greatest->Hlc;
        field.To = field.Hlc;
        anyScan = true;
    }

    if (anyScan) {
        std::int64_t first = HlcStamp::MaxMilliseconds;
        std::int64_t last = 0;
        QStringList tails;
        for (const Reprojected& field : fields) {
            if (!field.Scan)
                continue;
            first = std::min(first, HlcStamp::Parse(field.From).Milliseconds);
            last = std::max(last, HlcStamp::Parse(field.To).Milliseconds);
            const QString tail = u':' + field.Field;
            if (!tails.contains(tail))
                tails.append(tail);
        }
        bool odd = false;
        const auto consider = [&](const Operation& operation, std::int64_t seq) {
            const auto found = fieldOf.constFind(StoredKey(operation.EntityId, operation.Field));
            if (found == fieldOf.cend())
                return;
            Reprojected& field = fields[*found];
            if (!field.Scan || Compare(operation.Hlc, field.From) < 0 || Compare(operation.Hlc, field.To) > 0)
                return;
            if (operation.EntityType != field.EntityType || !operation.Hlc.isValidUtf16()) {
                odd = true;
                return;
            }
            const int order = field.Winner ? Compare(operation.Hlc, field.Winner->Hlc) : 1;
            if (order > 0 || (order == 0 && seq < field.WinnerSeq)) {
                field.Winner = operation;
                field.WinnerSeq = seq;
            }
        };
        // Rows whose op id is their stamp and field: found by the op id index, over the whole
        // milliseconds of the windows, and read only when the op id ends in one of the fields.
        std::vector<std::int64_t> seqs;
        ReadRows(QStringLiteral("SELECT seq, op_id FROM journal WHERE op_id >= $from AND op_id < $to"),
                 {{QStringLiteral("$from"), MillisecondPrefix(first, u'-')},
                  {QStringLiteral("$to"), MillisecondPrefix(last, u'.')}},
                 [&](const SqliteStatement& row) {
                     const QString opId = row.Text(1);
                     for (const QString& tail : std::as_const(tails))
                         if (opId.endsWith(tail)) {
                             seqs.push_back(row.Int64(0));
                             break;
                         }
                 });
        for (const std::int64_t seq : seqs)
            ReadRows(QStringLiteral("SELECT payload FROM journal WHERE seq = $seq AND unordered_hlc IS NULL"),
                     {{QStringLiteral("$seq"), seq}},
                     [&](const SqliteStatement& row) { consider(OperationCodec::Decode(row.Blob(0)), seq); });
        // The rare others keep their stamp apart from their op id: all of them are looked at.
        ReadRows(QStringLiteral("SELECT seq, payload FROM journal WHERE unordered_hlc IS NOT NULL"), {},
                 [&](const SqliteStatement& row) { consider(OperationCodec::Decode(row.Blob(1)), row.Int64(0)); });
        if (odd)
            return false;
        for (const Reprojected& field : fields)
            if (field.Scan && !field.Winner)
                return false; // the re-stamped operation itself lies in its window: never so
    }

    ProjectionWriter::BatchGuard guard(*m_projection);
    for (const Reprojected& field : fields) {
        for (const auto* pair : field.Moved)
            NoteChange(pair->second.EntityType, pair->second.EntityId);
        if (!field.Winner || (field.Winner->Hlc == field.Hlc && field.Winner->Value == field.Value))
            continue;
        m_projection->Overwrite(*field.Winner);
    }
    guard.End();
    return true;
}

void LocalStore::ReprojectRestamped(const QList<std::pair<Operation, Operation>>& written)
{
    if (!ReprojectFields(written))
        RebuildProjectionInTransaction();
}

} // namespace Quillmere::Tasks::Sync::Client
