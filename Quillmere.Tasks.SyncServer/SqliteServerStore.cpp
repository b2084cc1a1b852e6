/*
 * Keeps accounts, devices, tokens and operations in one SQLite database, written through a single
 * connection and, for a file, read through several read-only ones. Methods that write hold
 * m_writeLock and one transaction up to the commit; methods that read borrow a connection through
 * Read() and hold its lock until they return. In memory mode the writer serves both, so reads and
 * writes take turns. Operations are numbered per account from accounts.max_seq, which Compact
 * leaves alone when it deletes old ones.
 */
#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quillmere::Foundation;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::StampPosition;

namespace Quillmere::Tasks::SyncServer {

namespace {

const QString MemoryPath = QStringLiteral(":memory:");

// Creates the file owner-only before SQLite opens it (SQLite gives its -wal and -shm files the
// same mode), and narrows an existing file to owner-only.
void PrepareFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    CreateFolder(folder, true);
    const QByteArray native = QFile::encodeName(path);
    // Must run before this process has a connection to the file: under POSIX, closing any
    // descriptor of a file drops the process's locks on it, SQLite's included.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw IOException(QStringLiteral("Cannot create the sync server's data file '%1'.").arg(path));
    // The mode given to open counts only for a file it creates; one that exists with 0644 keeps
    // that until fchmod. The result is kept so that both paths close the descriptor.
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!narrowed)
        throw IOException(QStringLiteral("Cannot make the sync server's data file '%1' owner-only.").arg(path));
}

// The milliseconds and counter of a stamp as the push check reads them; none for text that is no
// stamp (the server takes none such, but the store is not the one to refuse it).
std::optional<StampPosition> StampAt(const QString& hlc)
{
    try {
        return StampPosition::Of(Sync::Core::HlcStamp::Parse(hlc));
    } catch (const Exception&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> OptionalMs(const SqliteStatement& s, int column)
{
    return s.OptionalInt64(column);
}

// Reads seven neighbouring columns, which must be selected in the order op_id, device, hlc,
// entity_type, entity_id, field, value. All are text, so a changed order would still compile but
// fill the wrong members.
Operation OperationAt(const SqliteStatement& s, int first)
{
    return Operation{s.Text(first),     s.Text(first + 1), s.Text(first + 2), s.Text(first + 3),
                     s.Text(first + 4), s.Text(first + 5), s.Text(first + 6)};
}

// A read transaction, so that a page and its cursor come from one state of the file.
class ReadTransaction {
public:
    // A deferred transaction takes its snapshot at the first SELECT, not at BEGIN; later reads see
    // that same state whatever the writer commits meanwhile.
    explicit ReadTransaction(SqliteConnection& db) : m_db(db) { m_db.ExecuteScript(QStringLiteral("BEGIN DEFERRED;")); }
    ~ReadTransaction()
    {
        // SQLite ends the transaction itself on some errors, hence the InTransaction test. An
        // exception leaving a destructor would end the process, so it is swallowed here.
        try {
            if (m_db.InTransaction())
                m_db.ExecuteScript(QStringLiteral("COMMIT;"));
        } catch (...) {
        }
    }

private:
    SqliteConnection& m_db;
};

} // namespace

// A borrowed connection and the lock that goes with it. Declare it before any statement or
// transaction on Db: locals are destroyed in reverse order, so those finish while the lock is
// held.
struct SqliteServerStore::Reader {
    std::unique_lock<std::mutex> Lock;
    SqliteConnection& Db;
};

// For a file the order matters: it is created with its mode, then the writer makes or upgrades the
// schema, and only then do the read-only connections open, which could not create tables
// themselves.
SqliteServerStore::SqliteServerStore(const QString& path) : m_memory(path == MemoryPath)
{
    if (m_memory) {
        SqliteOpenOptions options;
        options.WriteAheadLog = false;
        m_writer.Open(QString(), options); // a private temporary database, gone when closed
    } else {
        PrepareFile(path);
        m_writer.Open(path);
        // With a write-ahead log, FULL syncs the log at each commit; NORMAL could lose the latest
        // commits in a power cut.
        m_writer.ExecuteScript(QStringLiteral("PRAGMA synchronous=FULL;"));
    }
    CreateSchema();
    if (!m_memory) {
        SqliteOpenOptions options;
        options.Mode = SqliteOpenMode::ReadOnly;
        for (int i = 0; i < ReadConnections; ++i) {
            auto slot = std::make_unique<ReadSlot>();
            slot->Db.Open(path, options);
            m_readers.push_back(std::move(slot));
        }
    }
}

SqliteServerStore::~SqliteServerStore() = default;

// Must not be called while holding m_writeLock: in memory mode it takes that same lock, and one
// thread cannot lock a std::mutex twice. Append and Compact therefore read their cursor with
// CursorOn on the writer, not through Cursor.
SqliteServerStore::Reader SqliteServerStore::Read()
{
    if (m_memory)
        return Reader{std::unique_lock(m_writeLock), m_writer};
    // The first free connection from a rotating start; when all are busy, wait for the start one.
    const unsigned start = m_nextReader.fetch_add(1, std::memory_order_relaxed);
    // The start only spreads callers, so relaxed ordering is enough. With 4 connections and start
    // 6, slots 2, 3, 0 and 1 are tried; if all are busy, the caller waits for slot 2.
    for (std::size_t i = 0; i < m_readers.size(); ++i) {
        ReadSlot& slot = *m_readers[(start + i) % m_readers.size()];
        std::unique_lock lock(slot.Lock, std::try_to_lock);
        if (lock.owns_lock())
            return Reader{std::move(lock), slot.Db};
    }
    ReadSlot& slot = *m_readers[start % m_readers.size()];
    return Reader{std::unique_lock(slot.Lock), slot.Db};
}

void SqliteServerStore::CreateSchema()
{
    std::lock_guard lock(m_writeLock);
    ImmediateTransaction tx(m_writer);
    // IF NOT EXISTS leaves an older table as it is, so a new column belongs both here and in the
    // upgrade below. Append's conflict clause depends on the UNIQUE constraint over (account_id,
    // op_id).
    m_writer.ExecuteScript(QStringLiteral(R"(
        CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS accounts (
            id TEXT PRIMARY KEY,
            email TEXT NOT NULL,
            email_key TEXT NOT NULL UNIQUE,
            password_hash TEXT NOT NULL,
            created_ms INTEGER NOT NULL,
            max_seq INTEGER NOT NULL DEFAULT 0,
            compacted_through INTEGER NOT NULL DEFAULT 0,
            greatest_stamp_ms INTEGER NOT NULL DEFAULT 0,
            greatest_stamp_counter INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE IF NOT EXISTS devices (
            account_id TEXT NOT NULL REFERENCES accounts(id),
            device_id TEXT NOT NULL,
            position INTEGER NOT NULL,
            name TEXT,
            registered_ms INTEGER NOT NULL,
            last_seen_ms INTEGER,
            revoked_ms INTEGER,
            PRIMARY KEY (account_id, device_id));
        CREATE TABLE IF NOT EXISTS tokens (
            token_hash BLOB PRIMARY KEY,
            account_id TEXT NOT NULL,
            device_id TEXT NOT NULL,
            created_ms INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS tokens_by_device ON tokens (account_id, device_id);
        CREATE TABLE IF NOT EXISTS operations (
            account_id TEXT NOT NULL,
            seq INTEGER NOT NULL,
            op_id TEXT NOT NULL,
            device TEXT NOT NULL,
            hlc TEXT NOT NULL,
            entity_type TEXT NOT NULL,
            entity_id TEXT NOT NULL,
            field TEXT NOT NULL,
            value TEXT NOT NULL,
            stored_ms INTEGER NOT NULL,
            PRIMARY KEY (account_id, seq),
            UNIQUE (account_id, op_id));
    )"));
    const SqliteValue version = m_writer.Scalar(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'"));
    if (version.IsNull()) {
        m_writer.Execute(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema_version', $v)"),
                         {{u"$v", QString::number(StorageVersion)}});
    } else if (version.Text().toInt() > StorageVersion) {
        throw InvalidOperationException(
            QStringLiteral("The sync server's data file has storage version %1; this server reads up to %2.")
                .arg(version.Text())
                .arg(StorageVersion));
    } else if (version.Text().toInt() < StorageVersion) {
        // An older file is brought up by reading what each account holds. A server of an older
        // version would not keep the new columns up, hence the new version, which it refuses.
        const auto addColumn = [this](const char* name) {
            // SQLite's ADD COLUMN fails on a column that is already there, as greatest_stamp_ms is
            // in a version 2 file, so it is looked up first.
            const SqliteValue kept =
                m_writer.Scalar(QStringLiteral("SELECT 1 FROM pragma_table_info('accounts') WHERE name = $n"),
                                {{u"$n", QString::fromLatin1(name)}});
            if (kept.IsNull())
                m_writer.ExecuteScript(QStringLiteral("ALTER TABLE accounts ADD COLUMN %1 INTEGER NOT NULL DEFAULT 0;")
                                           .arg(QLatin1String(name)));
        };
        addColumn("greatest_stamp_ms");
        addColumn("greatest_stamp_counter");
        // The milliseconds must be settled first, as the counter update looks only at stamps of
        // exactly those milliseconds. Characters 1 to 15 of hlc hold the milliseconds, 17 to 22
        // the counter. Stamps (1000, 3), (1000, 7) and (900, 9) give 1000 and then 7, not 9.
        if (version.Text().toInt() < 2) {
            // Version 1 kept no greatest stamp at all.
            m_writer.ExecuteScript(QStringLiteral(
                "UPDATE accounts SET greatest_stamp_ms = COALESCE((SELECT MAX(CAST(substr(hlc, 1, 15) AS INTEGER)) "
                "FROM operations WHERE operations.account_id = accounts.id), 0);"));
        }
        // Version 2 kept the milliseconds only (never lowered by compaction); the counter is the
        // greatest held at them. Compaction never deletes the greatest stamp of a key, so one is
        // always there; were none, the counter's top is taken, so that no device following a
        // stamp of that millisecond is refused.
        m_writer.ExecuteScript(QStringLiteral(
            "UPDATE accounts SET greatest_stamp_counter = COALESCE((SELECT MAX(CAST(substr(hlc, 17, 6) AS INTEGER)) "
            "FROM operations WHERE operations.account_id = accounts.id AND CAST(substr(hlc, 1, 15) AS INTEGER) = "
            "accounts.greatest_stamp_ms), CASE WHEN max_seq > 0 THEN %1 ELSE 0 END);")
                                   .arg(Sync::Core::HlcStamp::MaxCounter));
        m_writer.Execute(QStringLiteral("UPDATE meta SET value = $v WHERE key = 'schema_version'"),
                         {{u"$v", QString::number(StorageVersion)}});
    }
    tx.Commit();
}

bool SqliteServerStore::CreateAccount(const NewAccount& account)
{
    std::lock_guard lock(m_writeLock);
    ImmediateTransaction tx(m_writer);
    // The conflict clause names no column, so a clash on id or on email_key alike inserts nothing
    // and leaves rows at 0.
    const int rows =
        m_writer.Execute(QStringLiteral("INSERT INTO accounts (id, email, email_key, password_hash, created_ms) "
                                        "VALUES ($id, $email, $key, $hash, $now) ON CONFLICT DO NOTHING"),
                         {{u"$id", account.AccountId},
                          {u"$email", account.Email},
                          {u"$key", account.EmailKey},
                          {u"$hash", account.PasswordHash},
                          {u"$now", account.CreatedMs}});
    tx.Commit();
    return rows == 1;
}

std::optional<AccountLogin> SqliteServerStore::FindAccount(const QString& emailKey)
{
    Reader r = Read();
    SqliteStatement s = r.Db.Prepare(QStringLiteral("SELECT id, password_hash FROM accounts WHERE email_key = $key"));
    s.Bind(u"$key", emailKey);
    if (!s.Step())
        return std::nullopt;
    return AccountLogin{s.Text(0), s.Text(1)};
}

void SqliteServerStore::SaveLogin(const QString& accountId, const QString& deviceId, const QString& deviceName,
                                  const QByteArray& tokenHash, std::int64_t nowMs)
{
    std::lock_guard lock(m_writeLock);
    ImmediateTransaction tx(m_writer);
    const int renamed = m_writer.Execute(
        QStringLiteral("UPDATE devices SET name = $name, revoked_ms = NULL WHERE account_id = $a AND device_id = $d"),
        {{u"$name", deviceName}, {u"$a", accountId}, {u"$d", deviceId}});
    if (renamed == 0) {
        // The position is the account's highest plus one, so 1 for its first device; Devices()
        // sorts by it.
        m_writer.Execute(
            QStringLiteral(
                "INSERT INTO devices (account_id, device_id, position, name, registered_ms) "
                "VALUES ($a, $d, (SELECT COALESCE(MAX(position), 0) + 1 FROM devices WHERE account_id = $a), "
                "$name, $now)"),
            {{u"$a", accountId}, {u"$d", deviceId}, {u"$name", deviceName}, {u"$now", nowMs}});
    }
    // RevokeDevice leaves tokens in place, and the update above has just cleared the revocation
    // that blocked them. Without this delete an old token would work again once its device logs in
    // anew.
    m_writer.Execute(QStringLiteral("DELETE FROM tokens WHERE account_id = $a AND device_id = $d"),
                     {{u"$a", accountId}, {u"$d", deviceId}});
    m_writer.Execute(QStringLiteral("INSERT INTO tokens (token_hash, account_id, device_id, created_ms) "
                                    "VALUES ($h, $a, $d, $now)"),
                     {{u"$h", tokenHash}, {u"$a", accountId}, {u"$d", deviceId}, {u"$now", nowMs}});
    tx.Commit();
}

std::optional<TokenOwner> SqliteServerStore::FindToken(const QByteArray& tokenHash)
{
    Reader r = Read();
    // The join reads the device's revoked_ms at each lookup, so a revocation takes effect without
    // touching the tokens table. A token with no device row counts as unknown.
    SqliteStatement s = r.Db.Prepare(QStringLiteral(
        "SELECT t.account_id, t.device_id, d.revoked_ms, d.last_seen_ms FROM tokens t "
        "JOIN devices d ON d.account_id = t.account_id AND d.device_id = t.device_id WHERE t.token_hash = $h"));
    s.Bind(u"$h", tokenHash);
    if (!s.Step())
        return std::nullopt;
    return TokenOwner{s.Text(0), s.Text(1), !s.IsNull(2), OptionalMs(s, 3)};
}

void SqliteServerStore::SetLastSeen(const QString& accountId, const QString& deviceId, std::int64_t nowMs)
{
    std::lock_guard lock(m_writeLock);
    ImmediateTransaction tx(m_writer);
    m_writer.Execute(QStringLiteral("UPDATE devices SET last_seen_ms = $now WHERE account_id = $a AND device_id = $d"),
                     {{u"$now", nowMs}, {u"$a", accountId}, {u"$d", deviceId}});
    tx.Commit();
}

QList<DeviceRecord> SqliteServerStore::Devices(const QString& accountId)
{
    Reader r = Read();
    SqliteStatement s = r.Db.Prepare(QStringLiteral(
        "SELECT device_id, name, registered_ms, last_seen_ms, revoked_ms FROM devices WHERE account_id = $a "
        "ORDER BY position"));
    s.Bind(u"$a", accountId);
    QList<DeviceRecord> devices;
    while (s.Step())
        devices.append(DeviceRecord{s.Text(0), s.OptionalText(1).value_or(QString()), s.Int64(2), OptionalMs(s, 3),
                                    OptionalMs(s, 4)});
    return devices;
}

bool SqliteServerStore::RevokeDevice(const QString& accountId, const QString& deviceId, std::int64_t nowMs)
{
    std::lock_guard lock(m_writeLock);
    ImmediateTransaction tx(m_writer);
    const SqliteValue found =
        m_writer.Scalar(QStringLiteral("SELECT 1 FROM devices WHERE account_id = $a AND device_id = $d"),
                        {{u"$a", accountId}, {u"$d", deviceId}});
    // Nothing is written yet, so no commit is needed. The update's row count could not replace
    // this lookup: it is 0 for a device already revoked too, where the answer is true.
    if (found.IsNull())
        return false;
    // The device's tokens stay, so that they answer "revoked" rather than "unknown"; the device's
    // revocation is what refuses them.
    m_writer.Execute(QStringLiteral("UPDATE devices SET revoked_ms = $now "
                                    "WHERE account_id = $a AND device_id = $d AND revoked_ms IS NULL"),
                     {{u"$now", nowMs}, {u"$a", accountId}, {u"$d", deviceId}});
    tx.Commit();
    return true;
}

// Reads inside the caller's own transaction. An unknown account gives zeros, not an error.
AccountCursor SqliteServerStore::CursorOn(SqliteConnection& db, const QString& accountId)
{
    SqliteStatement s = db.Prepare(QStringLiteral("SELECT max_seq, compacted_through FROM accounts WHERE id = $a"));
    s.Bind(u"$a", accountId);
    if (!s.Step())
        return {};
    return AccountCursor{s.Int64(0), s.Int64(1)};
}

// With max_seq 10 and three operations of which the second is already held, the first takes 11 and
// the third 12; the result is Accepted 2, Duplicates 1, MaxSeq 12. An id repeated within the list
// counts as a duplicate as well.
AppendResult SqliteServerStore::Append(const QString& accountId, const QList<Operation>& operations, std::int64_t nowMs)
{
    std::lock_guard lock(m_writeLock);
    ImmediateTransaction tx(m_writer);
    // Taken from the account row, not from MAX(seq): Compact may have deleted the highest
    // operation, and readers already past a number would miss it if it were reused.
    std::int64_t maxSeq = CursorOn(m_writer, accountId).MaxSeq;
    AppendResult result;
    StampPosition greatest;
    SqliteStatement insert = m_writer.Prepare(QStringLiteral(
        "INSERT INTO operations (account_id, seq, op_id, device, hlc, entity_type, entity_id, field, value, stored_ms) "
        "VALUES ($a, $seq, $op, $dev, $hlc, $type, $id, $field, $value, $now) ON CONFLICT (account_id, op_id) DO "
        "NOTHING"));
    for (const Operation& op : operations) {
        insert.Reset();
        insert.Bind(u"$a", accountId)
            .Bind(u"$seq", maxSeq + 1)
            .Bind(u"$op", op.OpId)
            .Bind(u"$dev", op.Device)
            .Bind(u"$hlc", op.Hlc)
            .Bind(u"$type", op.EntityType)
            .Bind(u"$id", op.EntityId)
            .Bind(u"$field", op.Field)
            .Bind(u"$value", op.Value)
            .Bind(u"$now", nowMs);
        // The number is used up only when the row went in, so duplicates leave no gaps in the
        // sequence.
        if (insert.Execute() == 1) {
            ++maxSeq;
            ++result.Accepted;
            greatest = std::max(greatest, StampAt(op.Hlc).value_or(StampPosition{}));
        } else {
            ++result.Duplicates;
        }
    }
    // For the second update below: against a stored greatest of (1000, 5), both (1000, 7) and
    // (1001, 0) replace it, while (999, 9) does not.
    m_writer.Execute(QStringLiteral("UPDATE accounts SET max_seq = $m WHERE id = $a"), {{u"$m", maxSeq}, {u"$a", accountId}});
    // The greatest stamp moves by milliseconds and counter together, and only up.
    m_writer.Execute(QStringLiteral("UPDATE accounts SET greatest_stamp_ms = $gm, greatest_stamp_counter = $gc "
                                    "WHERE id = $a AND ($gm > greatest_stamp_ms OR ($gm = greatest_stamp_ms AND "
                                    "$gc > greatest_stamp_counter))"),
                     {{u"$gm", greatest.Milliseconds}, {u"$gc", std::int64_t{greatest.Counter}}, {u"$a", accountId}});
    tx.Commit();
    result.MaxSeq = maxSeq;
    return result;
}

AccountCursor SqliteServerStore::Cursor(const QString& accountId)
{
    Reader r = Read();
    return CursorOn(r.Db, accountId);
}

std::optional<StampPosition> SqliteServerStore::GreatestStamp(const QString& accountId)
{
    Reader r = Read();
    SqliteStatement s = r.Db.Prepare(
        QStringLiteral("SELECT greatest_stamp_ms, greatest_stamp_counter, max_seq FROM accounts WHERE id = $a"));
    s.Bind(u"$a", accountId);
    // The stamp columns default to 0, so max_seq tells whether anything was ever stored; it stays
    // above 0 after compaction.
    if (!s.Step() || s.Int64(2) == 0)
        return std::nullopt;
    return StampPosition{s.Int64(0), std::int32_t(s.Int64(1))};
}

// A negative limit means no bound on the count. The statement ends before the transaction commits,
// and the connection's lock is released last.
OperationPage SqliteServerStore::ReadOperations(const QString& accountId, std::int64_t after, int limit,
                                                std::int64_t maxBytes)
{
    Reader r = Read();
    ReadTransaction tx(r.Db);
    OperationPage page;
    page.Cursor = CursorOn(r.Db, accountId);
    // The size comes first, so that the operation that would pass the budget is never copied out.
    SqliteStatement s = r.Db.Prepare(QStringLiteral(
        "SELECT length(op_id) + length(device) + length(hlc) + length(entity_type) + length(entity_id) + "
        "length(field) + length(value), seq, op_id, device, hlc, entity_type, entity_id, field, value "
        "FROM operations WHERE account_id = $a AND seq > $after ORDER BY seq LIMIT $limit"));
    // One row beyond the limit is asked for, so that its presence sets HasMore without a second
    // query. Adding in 64 bits keeps the largest int from overflowing; SQLite takes a negative
    // LIMIT as none.
    s.Bind(u"$a", accountId)
        .Bind(u"$after", after)
        .Bind(u"$limit", limit < 0 ? std::int64_t{-1} : std::int64_t{limit} + 1);
    std::int64_t bytes = 0;
    while (s.Step()) {
        const std::int64_t size = s.Int64(0);
        // With maxBytes 100 and sizes 60, 30 and 20, two are taken (90) and the third (110) stops
        // the page. Without the isEmpty test, a first operation larger than the budget would give
        // an empty page at every try.
        if ((limit >= 0 && page.Operations.size() == limit) ||
            (maxBytes > 0 && !page.Operations.isEmpty() && bytes + size > maxBytes)) {
            page.HasMore = true;
            break;
        }
        bytes += size;
        page.Operations.append(StoredOperation{s.Int64(1), OperationAt(s, 2)});
    }
    return page;
}

OperationPage SqliteServerStore::ReadPage(const QString& accountId, std::int64_t after, int limit,
                                          std::int64_t maxBytes)
{
    // Raised to 0 because ReadOperations would take a negative limit as a request for everything.
    return ReadOperations(accountId, after, std::max(limit, 0), std::max<std::int64_t>(maxBytes, 0));
}

OperationPage SqliteServerStore::ReadAll(const QString& accountId)
{
    return ReadOperations(accountId, 0, -1, 0);
}

QList<QString> SqliteServerStore::AccountIds()
{
    Reader r = Read();
    SqliteStatement s = r.Db.Prepare(QStringLiteral("SELECT id FROM accounts ORDER BY id"));
    QList<QString> ids;
    while (s.Step())
        ids.append(s.Text(0));
    return ids;
}

// The chooser runs inside the transaction with m_writeLock held, so it must not call the store's
// writing methods, nor in memory mode its reading ones. If it throws, nothing is committed.
std::int64_t SqliteServerStore::Compact(const QString& accountId, std::int64_t cutoffMs,
                                        const CompactionChooser& chooser)
{
    std::lock_guard lock(m_writeLock);
    ImmediateTransaction tx(m_writer);
    const AccountCursor cursor = CursorOn(m_writer, accountId);
    const SqliteValue newest = m_writer.Scalar(
        QStringLiteral("SELECT MAX(seq) FROM operations WHERE account_id = $a AND stored_ms <= $cutoff"),
        {{u"$a", accountId}, {u"$cutoff", cutoffMs}});
    // A mark of 40 becomes 55 when the newest operation stored by the cutoff is 55, and stays 40
    // when that is 30 or when there is none.
    const std::int64_t mark = std::max(cursor.CompactedThrough, newest.IsNull() ? std::int64_t{0} : newest.Integer());
    QList<StoredOperation> below;
    {
        SqliteStatement s = m_writer.Prepare(
            QStringLiteral("SELECT seq, op_id, device, hlc, entity_type, entity_id, field, value FROM operations "
                           "WHERE account_id = $a AND seq <= $mark ORDER BY seq"));
        s.Bind(u"$a", accountId).Bind(u"$mark", mark);
        while (s.Step())
            below.append(StoredOperation{s.Int64(0), OperationAt(s, 1)});
    }
    const QList<std::int64_t> losers = chooser(below);
    SqliteStatement remove =
        m_writer.Prepare(QStringLiteral("DELETE FROM operations WHERE account_id = $a AND seq = $seq"));
    for (std::int64_t seq : losers) {
        if (seq > mark)
            continue; // only what lies at or below the mark may go
        remove.Reset();
        remove.Bind(u"$a", accountId).Bind(u"$seq", seq);
        remove.Execute();
    }
    // The mark is stored even when nothing was deleted, and in the same transaction, so it never
    // disagrees with the deletions.
    m_writer.Execute(QStringLiteral("UPDATE accounts SET compacted_through = $m WHERE id = $a"),
                     {{u"$m", mark}, {u"$a", accountId}});
    tx.Commit();
    return mark;
}

} // namespace Quillmere::Tasks::SyncServer
