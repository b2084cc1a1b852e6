// LocalStore: local actions and direct data writes, the change-journal metadata and device cache,
// journal compaction, backups, and the repeat creation proofs.

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/JournalCompactionReport.h"
#include "Quillmere.Tasks.Sync.Client/LocalStoreFingerprints.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"
#include "Quillmere.Tasks.Sync.Client/LocalStoreWrite.h"
#include "Quillmere.Tasks.Sync.Core/Compaction.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <QFile>
#include <QHash>
#include <QLocale>

namespace Quillmere::Tasks::Sync::Client {

using Sync::Core::Operation;
using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::ArgumentOutOfRangeException;
using Foundation::FormatException;
using Foundation::Instant;

namespace {

const QString SuccessorPrefix = QStringLiteral("repeat_successor:");
const QString ReceiptPrefix = QStringLiteral("repeat_receipt:");
const QString ReplaceMeta = QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ($k, $v)");
const QString JournalDevicesKey = QStringLiteral("journal_devices");
const QString CompactedAtKey = QStringLiteral("journal_compacted_at");
const QString CompactedLengthKey = QStringLiteral("journal_compacted_length");

constexpr int CompactionPage = 2000;
constexpr int CompactionChunk = 200;

// A 64-bit integer in the invariant integer style: blanks around it and a leading sign allowed.
std::int64_t ParseCount(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong value = QLocale::c().toLongLong(trimmed, &ok);
    if (ok)
        return value;
    qsizetype digits = trimmed.startsWith(u'-') || trimmed.startsWith(u'+') ? 1 : 0;
    bool allDigits = digits < trimmed.size();
    for (; digits < trimmed.size(); ++digits)
        allDigits = allDigits && trimmed[digits] >= u'0' && trimmed[digits] <= u'9';
    if (allDigits)
        throw FormatException(QStringLiteral("Value was either too large or too small for an Int64."));
    throw FormatException(QStringLiteral("The input string '%1' was not in a correct format.").arg(text));
}

} // namespace

// ---- local actions ----

void LocalStore::RunLocalAction(const std::function<void(const LocalAppend&)>& action,
                                const LocalExtraWrite& extraWrite, DeviceClock* clock)
{
    {
        WriteScope scope(*this);
        // One instant for every row of the action: they are written, and become visible, together.
        const QString at = NowIso();
        const std::shared_ptr<DeviceClock> own = clock ? nullptr : Clock();
        DeviceClock& stamper = clock ? *clock : *own;
        std::optional<QString> reissuedUpTo;
        const LocalAppend append = [&](const Operation& operation) {
            return AppendOwn(operation, at, stamper, reissuedUpTo);
        };
        action(append);
        if (extraWrite)
            extraWrite(*m_writer.Db);
        scope.Commit();
        PrepareSearchAfterCommit();
    }
    RaiseChanged();
}

void LocalStore::WriteLocalData(const std::function<void(Foundation::SqliteConnection&)>& write,
                                const std::function<bool(Foundation::SqliteConnection&)>& unchanged)
{
    m_threads.EnsureWriter();
    {
        std::lock_guard lock(m_writer.Lock);
        CheckWriterOpen();
        if (unchanged && unchanged(*m_writer.Db))
            return;
        WriteScope scope(*this);
        if (write)
            write(*m_writer.Db);
        scope.Commit();
    }
    RaiseChanged();
}

LocalStore::ActionMetadata LocalStore::JournalActionMetadata()
{
    ActionMetadata metadata;
    metadata.AccountId = LastAccountId();
    metadata.CreatedAt = NowIso();
    std::optional<QString> server = CapabilityServer();
    if (!server) {
        std::lock_guard lock(m_writer.Lock);
        server = Meta(QStringLiteral("capabilities_server"));
    }
    const QString flags = LoadCapabilityFlags(server.value_or(QStringLiteral("")));
    metadata.JournalEnabled = flags.size() == 3 && flags[1] == u'1';
    return metadata;
}

// ---- the change journal's device cache ----

std::optional<QString> LocalStore::LoadJournalDeviceCache()
{
    std::lock_guard lock(m_writer.Lock);
    return Meta(JournalDevicesKey);
}

void LocalStore::SaveJournalDeviceCache(const QString& json)
{
    m_threads.EnsureWriter();
    std::lock_guard lock(m_writer.Lock);
    SetMeta(JournalDevicesKey, json);
}

// ---- journal compaction ----

JournalCompactionReport LocalStore::CompactJournal(std::chrono::milliseconds retention)
{
    if (retention.count() < 0)
        throw ArgumentOutOfRangeException(QStringLiteral("retention.Ticks"));
    m_threads.EnsureWriter();
    const std::int64_t cutoff = m_time->UtcNow().Ticks() - retention.count() * Instant::TicksPerMillisecond;

    QList<JournalEntry> rows;
    for (std::int64_t after = 0;;) {
        const QList<JournalEntry> page = ReadJournalPage(after, CompactionPage);
        if (page.isEmpty())
            break;
        after = page.back().Seq;
        rows.append(page);
    }
    QHash<QString, qsizetype> rowOf;
    QList<Operation> operations;
    operations.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rowOf.insert(rows[i].Operation.OpId, i);
        operations.append(rows[i].Operation);
    }
    const Sync::Core::Compaction::Result partition = Sync::Core::Compaction::Partition(operations);
    QHash<Sync::Core::FieldKey, qsizetype> winnerOf;
    for (const Operation& winner : partition.Winners)
        winnerOf.insert(winner.Key(), rowOf.value(winner.OpId));

    QList<std::int64_t> chosen;
    for (const Operation& loser : partition.Losers) {
        const JournalEntry& row = rows[rowOf.value(loser.OpId)];
        const JournalEntry& winner = rows[winnerOf.value(loser.Key())];
        if (!row.Pending && !winner.Pending && row.JournaledAt.Utc.Ticks() < cutoff)
            chosen.append(row.Seq);
    }

    // Short transactions: a local action never waits for the whole compaction.
    for (qsizetype start = 0; start < chosen.size(); start += CompactionChunk) {
        QStringList numbers;
        for (qsizetype i = start; i < std::min<qsizetype>(start + CompactionChunk, chosen.size()); ++i)
            numbers.append(QString::number(chosen[i]));
        WriteScope scope(*this);
        // Only decimal numbers of our own reading reach this text.
        m_writer.Db->Execute(QStringLiteral("DELETE FROM journal WHERE pending = 0 AND seq IN (")
                             + numbers.join(QStringLiteral(", ")) + QStringLiteral(")"));
        scope.Commit();
    }
    {
        std::lock_guard lock(m_writer.Lock);
        Exec(ReplaceMeta, {{QStringLiteral("$k"), CompactedAtKey}, {QStringLiteral("$v"), NowIso()}});
        Exec(ReplaceMeta, {{QStringLiteral("$k"), CompactedLengthKey},
                           {QStringLiteral("$v"), QString::number(JournalLength())}});
    }
    return JournalCompactionReport{static_cast<std::int32_t>(rows.size()),
                                   static_cast<std::int32_t>(partition.Losers.size()),
                                   static_cast<std::int32_t>(chosen.size())};
}

std::optional<std::pair<std::int64_t, Foundation::OffsetInstant>> LocalStore::LastJournalCompaction()
{
    std::lock_guard lock(m_writer.Lock);
    const auto at = Meta(CompactedAtKey);
    const auto length = Meta(CompactedLengthKey);
    if (!at || !length)
        return std::nullopt;
    const std::int64_t count = ParseCount(*length);
    const auto instant = Foundation::OffsetInstant::Parse(at->trimmed());
    if (!instant)
        throw FormatException(QStringLiteral("String '%1' was not recognized as a valid DateTime.").arg(*at));
    return std::pair{count, *instant};
}

// ---- backups ----

namespace {

[[noreturn]] void ThrowCopyFailure(const QString& what, const QString& path, int error)
{
    throw Foundation::IOException(
        QStringLiteral("%1 '%2': %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// Copies the first length bytes of the data file through SQLite's own handle of it. The file is not
// opened a second time: closing any descriptor of a file drops every POSIX lock this process holds on
// it, the locks of the store's connections included. Where the handle maps the file, the bytes are
// written from the map (one copy); else they are read into a buffer first.
void CopyBytes(sqlite3_file* source, int target, std::int64_t length, const QString& sourcePath,
               const QString& targetPath)
{
    const sqlite3_io_methods* methods = source->pMethods;
    std::vector<char> buffer;
    constexpr std::int64_t step = 8 << 20;
    for (std::int64_t done = 0; done < length;) {
        const int chunk = int(std::min(length - done, step));
        void* mapped = nullptr;
        if (methods->iVersion < 3 || methods->xFetch(source, done, chunk, &mapped) != SQLITE_OK)
            mapped = nullptr;
        const char* bytes = static_cast<const char*>(mapped);
        if (!bytes) {
            buffer.resize(std::size_t(step));
            if (methods->xRead(source, buffer.data(), chunk, done) != SQLITE_OK)
                ThrowCopyFailure(QStringLiteral("Cannot read"), sourcePath, EIO);
            bytes = buffer.data();
        }
        int written = 0;
        while (written < chunk) {
            const ssize_t n = ::pwrite(target, bytes + written, std::size_t(chunk - written), done + written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += int(n);
        }
        const int error = errno;
        if (mapped)
            methods->xUnfetch(source, done, mapped);
        if (written < chunk)
            ThrowCopyFailure(QStringLiteral("Cannot write"), targetPath, error != 0 ? error : EIO);
        done += chunk;
    }
}

// Copies the data file's bytes into target (an empty file) when they provably are the database as
// of its last commit, and answers whether it did (false leaves target empty).
//
// Only a checkpoint writes the data file in write-ahead-log mode. A read transaction held on a
// connection of its own pins the file: no checkpoint copies a logged page into the file past the
// snapshot of a reader. With that snapshot held, a checkpoint that reports every logged frame
// copied shows that the file holds all the snapshot holds, and that the snapshot is the newest (a
// frame committed after it, in this process or another, could not have been copied). The file is
// then copied, up to the snapshot's page count, while the reader still holds it.
bool CopyCheckpointedFile(sqlite3* writer, const QString& targetPath, int target)
{
    const char* name = sqlite3_db_filename(writer, "main");
    if (!name || !*name)
        return false; // a database without a file of its own
    const QString dataPath = QString::fromUtf8(name);
    Foundation::SqliteConnection pin;
    try {
        Foundation::SqliteOpenOptions options;
        options.Mode = Foundation::SqliteOpenMode::ReadOnly;
        options.WriteAheadLog = false;
        pin.Open(dataPath, options);
        if (pin.Scalar(QStringLiteral("PRAGMA journal_mode")).Text() != QLatin1String("wal"))
            return false;
        pin.ExecuteScript(QStringLiteral("BEGIN"));
        // The snapshot starts with the first read.
        pin.Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema"));
        const std::int64_t pages = pin.Scalar(QStringLiteral("PRAGMA page_count")).Integer();
        const std::int64_t pageSize = pin.Scalar(QStringLiteral("PRAGMA page_size")).Integer();
        int logged = -1;
        int copied = -1;
        if (sqlite3_wal_checkpoint_v2(writer, "main", SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) != SQLITE_OK
            || logged < 0 || copied != logged || pages <= 0 || pageSize <= 0)
            return false;
        sqlite3_file* source = nullptr;
        sqlite3_int64 size = 0;
        if (sqlite3_file_control(pin.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &source) != SQLITE_OK || !source
            || !source->pMethods || source->pMethods->xFileSize(source, &size) != SQLITE_OK
            || size < pages * pageSize)
            return false;
        // The read-only connection maps the file for the copy; the map goes with the connection.
        pin.ExecuteScript(QStringLiteral("PRAGMA mmap_size = %1").arg(size));
        CopyBytes(source, target, pages * pageSize, dataPath, targetPath);
        if (::fsync(target) != 0)
            ThrowCopyFailure(QStringLiteral("Cannot write"), targetPath, errno);
        pin.ExecuteScript(QStringLiteral("COMMIT"));
        return true;
    } catch (const Foundation::SqliteException&) {
        // The file cannot be proven whole (it could not be read as the store reads it): the online
        // backup decides, and reports what fails.
        if (::ftruncate(target, 0) != 0)
            ThrowCopyFailure(QStringLiteral("Cannot write"), targetPath, errno);
        return false;
    }
}

} // namespace

void LocalStore::BackupTo(const QString& path)
{
    if (path.isNull())
        throw ArgumentNullException(QStringLiteral("path"));
    if (path.isEmpty())
        throw ArgumentException(QStringLiteral("The value cannot be an empty string."), QStringLiteral("path"));
    m_threads.EnsureWriter();
    std::lock_guard lock(m_writer.Lock);
    CheckWriterOpen();
    // The target is claimed first, owner-only: a copy holds everything the data file holds.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            throw Foundation::SqliteException(QStringLiteral("output file already exists"), SQLITE_ERROR, SQLITE_ERROR);
        throw Foundation::IOException(
            QStringLiteral("Cannot create '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // A byte copy of the checkpointed data file runs at the speed of a plain file copy; SQLite's
    // online backup, below, reads and writes page by page at under half of it (its own page cache
    // spilling to the file on the way).
    bool copied = false;
    try {
        copied = CopyCheckpointedFile(m_writer.Db->Handle(), path, fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    {
        Foundation::SqliteOpenOptions options;
        options.Mode = Foundation::SqliteOpenMode::ReadWrite;
        options.WriteAheadLog = false;
        Foundation::SqliteConnection target(path, options);
        if (!copied) {
            // The online backup copies the file's pages as they are, in one step (the writer lock
            // keeps every write of this process out meanwhile).
            // A fresh file that nothing else reads: no rollback journal for it (a failed copy is
            // deleted whole); it is still synced once at the end.
            target.ExecuteScript(QStringLiteral("PRAGMA journal_mode = OFF;"));
            sqlite3_backup* backup = sqlite3_backup_init(target.Handle(), "main", m_writer.Db->Handle(), "main");
            if (!backup)
                throw Foundation::SqliteException(QString::fromUtf8(sqlite3_errmsg(target.Handle())),
                                                  sqlite3_errcode(target.Handle()),
                                                  sqlite3_extended_errcode(target.Handle()));
            const int step = sqlite3_backup_step(backup, -1);
            const int finish = sqlite3_backup_finish(backup);
            if (step != SQLITE_DONE || finish != SQLITE_OK) {
                const int code = step != SQLITE_DONE ? step : finish;
                throw Foundation::SqliteException(QString::fromUtf8(sqlite3_errstr(code)), code & 0xff, code);
            }
        }
        // The pages carry the data file's write-ahead-log mark; the copy is one file on its own.
        target.ExecuteScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA journal_mode = DELETE;"));
        target.Close();
    }
    // Owner-only however the file was made.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Foundation::IOException(QStringLiteral("Could not make '%1' owner-only.").arg(path));
}

void LocalStore::DisposeForReplacement()
{
    // Connections are never pooled: closing both (the last close checkpoints and removes the
    // write-ahead log) leaves no handle on the file.
    Dispose();
}

// ---- repeat creation proofs ----

void LocalStore::AppendRepeatCreation(const TodoRow& completed, const QString& successorId,
                                      const QList<Operation>& operations)
{
    {
        WriteScope scope(*this);
        const QString at = NowIso();
        const std::shared_ptr<DeviceClock> clock = Clock();
        std::optional<QString> reissuedUpTo;
        for (const Operation& operation : operations)
            AppendOwn(operation, at, *clock, reissuedUpTo);
        // After the successor's own operations: they invalidate its receipt.
        RecordRepeatCreation(completed, successorId);
        scope.Commit();
        PrepareSearchAfterCommit();
    }
    RaiseChanged();
}

void LocalStore::RecordRepeatCreation(const TodoRow& completed, const QString& successorId)
{
    Exec(ReplaceMeta, {{QStringLiteral("$k"), SuccessorPrefix + completed.Id}, {QStringLiteral("$v"), successorId}});
    Exec(ReplaceMeta, {{QStringLiteral("$k"), ReceiptPrefix + successorId},
                       {QStringLiteral("$v"), RepeatCompletionProof(completed.CompletedAt).value_or(QString())
                                                  + u'\n' + RepeatVersionFingerprint(successorId)}});
}

std::optional<QString> LocalStore::UntouchedRepeatSuccessor(const QString& completedId,
                                                            const std::optional<QString>& completedAt)
{
    std::lock_guard lock(m_writer.Lock);
    const auto successor = Meta(SuccessorPrefix + completedId);
    if (!successor || !completedAt)
        return std::nullopt;
    const auto receipt = Meta(ReceiptPrefix + *successor);
    const QString expected =
        RepeatCompletionProof(completedAt).value_or(QString()) + u'\n' + RepeatVersionFingerprint(*successor);
    if (receipt && *receipt == expected)
        return successor;
    return std::nullopt;
}

std::optional<QString> LocalStore::RepeatCompletionProof(const std::optional<QString>& completedAt)
{
    const auto ticks = Client::LogbookPolicy::CompletionTicks(completedAt);
    if (!ticks)
        return std::nullopt;
    return QString::number(*ticks);
}

QString LocalStore::RepeatVersionFingerprint(const QString& todoId)
{
    const QStringList lines = Query<QString>(
        QStringLiteral("SELECT entity_id, field, hlc FROM field_versions WHERE entity_id = $id OR entity_id IN (SELECT "
                       "id FROM checklist_items WHERE todo_id = $id) ORDER BY entity_id, field"),
        [](const Foundation::SqliteStatement& row) {
            return row.Text(0) + u'\n' + row.Text(1) + u'\n' + row.Text(2);
        },
        {{QStringLiteral("$id"), todoId}});
    return LocalStoreFingerprints::RepeatVersions(lines);
}

bool LocalStore::HasTodoRegisters(const QString& todoId)
{
    return Scalar(QStringLiteral(
                      "SELECT 1 FROM field_versions WHERE entity_type = 'todo' AND entity_id = $id LIMIT 1"),
                  {{QStringLiteral("$id"), todoId}})
        .has_value();
}

std::optional<QString> LocalStore::RepeatRuleStamp(const QString& todoId)
{
    const auto stamp = Scalar(QStringLiteral("SELECT hlc FROM field_versions WHERE entity_type = 'todo' AND "
                                             "entity_id = $id AND field = 'repeat_rule'"),
                              {{QStringLiteral("$id"), todoId}});
    if (!stamp || !stamp->IsText())
        return std::nullopt;
    return stamp->Text();
}

void LocalStore::ExpireRepeatCreationProofs()
{
    WriteScope scope(*this);
    struct Proof {
        QString Key;
        QString Successor;
        bool Pending = false;
    };
    const Client::LogbookPolicy policy = LogbookPolicy();
    const QList<Proof> proofs = Query<Proof>(
        QStringLiteral("SELECT m.key, m.value, t.status, t.completed_at, t.trashed, t.deleted FROM meta m LEFT JOIN "
                       "todos t ON t.id = substr(m.key, $start) WHERE m.key GLOB $prefix"),
        [&](const Foundation::SqliteStatement& row) {
            const bool pending = !row.IsNull(2) && row.OptionalInt64(4).value_or(0) == 0
                && row.OptionalInt64(5).value_or(0) == 0
                && policy.IsPending(row.Text(2), row.OptionalText(3), m_time);
            return Proof{row.Text(0), row.Text(1), pending};
        },
        {{QStringLiteral("$start"), static_cast<std::int64_t>(SuccessorPrefix.size() + 1)}, {QStringLiteral("$prefix"), SuccessorPrefix + u'*'}});
    for (const Proof& proof : proofs) {
        if (proof.Pending)
            continue;
        Exec(QStringLiteral("DELETE FROM meta WHERE key = $k"), {{QStringLiteral("$k"), proof.Key}});
        DeleteRepeatReceipt(proof.Successor);
    }
    scope.Commit();
}

} // namespace Quillmere::Tasks::Sync::Client
