#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"
#include "Quillmere.Tasks.Sync.Client/LocalStoreTallies.h"
#include "Quillmere.Tasks.Sync.Client/LocalStoreWrite.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"
#include "Quillmere.Tasks.Sync.Client/StoreReadOnlyException.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::FormatException;
using Foundation::SqliteValue;

namespace {

const QString DeviceIdKey = QStringLiteral("device_id");
const QString VersionKey = QStringLiteral("projection_schema_version");
const QString InboxFillKey = QStringLiteral("inbox_fill_pending");
const QString PullCursorKey = QStringLiteral("pull_cursor");
const QString AccountIdKey = QStringLiteral("account_id");
const QString TokenKey = QStringLiteral("token_protected");
const QString LastAccountKey = QStringLiteral("last_account_id");
const QString EmailKey = QStringLiteral("account_email");
const QString CapabilityServerKey = QStringLiteral("capabilities_server");
const QString CapabilityFlagsKey = QStringLiteral("capabilities_flags");
const QString CapabilityPushLimitKey = QStringLiteral("capabilities_push_limit");
// Where an earlier version kept the device clock's correction across starts, which outlived the
// fault it corrected; removed when such a file opens.
const QString FormerClockOffsetKey = QStringLiteral("clock_offset_ms");
// The rule the journal's unordered_hlc marks follow: a row is marked when its op id text is not its
// stamp in fixed form, ":" and its field, and the projection was written again from the journal in
// the same transaction wherever a register may hold the wrong value. A store marked by an earlier
// rule (or whose column an earlier build added without marking, or marked without that rebuild)
// lacks it and is marked once more when it opens.
const QString UnorderedMarksKey = QStringLiteral("unordered_hlc_marks");
const QString UnorderedMarksRule = QStringLiteral("3");

const QString SelectMeta = QStringLiteral("SELECT value FROM meta WHERE key = $k");
const QString ReplaceMeta = QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ($k, $v)");
const QString DeleteMeta = QStringLiteral("DELETE FROM meta WHERE key = $k");

// Whether the operation encodes to exactly these bytes; an operation that does not encode does not.
bool EncodesTo(const Sync::Core::Operation& operation, const QByteArray& bytes)
{
    try {
        return Sync::Core::OperationCodec::Encode(operation) == bytes;
    } catch (const Foundation::Exception&) {
        return false;
    }
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// A whole number in the invariant integer style: blanks around, one leading sign, digits.
// none when the text is no such number; overflow set when it is one but does not fit.
std::optional<std::int64_t> ParseInteger(QStringView text, bool* overflow = nullptr)
{
    if (overflow)
        *overflow = false;
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == u'+' || text[begin] == u'-')) {
        negative = text[begin] == u'-';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;
    unsigned long long magnitude = 0;
    bool tooBig = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (!tooBig) {
            magnitude = magnitude * 10 + (c - u'0');
            if (magnitude > 9223372036854775808ULL)
                tooBig = true;
        }
    }
    if (tooBig || (!negative && magnitude > 9223372036854775807ULL)) {
        if (overflow)
            *overflow = true;
        return std::nullopt;
    }
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// Read-only for this process, or marked read-only for everybody (no write permission bit at all,
// which a process allowed to write anyway, such as one run by root, honours too).
bool ReadOnly(const QByteArray& name, const struct stat& status)
{
    return (status.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0;
}

// The 16 bytes every SQLite database file begins with.
constexpr char SqliteHeader[] = "SQLite format 3";

// An existing data file that is not empty must be a database: checked before the store changes
// anything of it (its permissions), so that a file it refuses is left exactly as it was.
void CheckIsDatabase(const QByteArray& name, const struct stat& status)
{
    if (status.st_size == 0)
        return; // a new database: SQLite writes its header with the first write
    char header[sizeof SqliteHeader] = {};
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return; // unreadable: the open reports it
    const ssize_t read = ::read(fd, header, sizeof header);
    ::close(fd);
    // The same error SQLite gives for such a file.
    if (read != ssize_t(sizeof header) || std::memcmp(header, SqliteHeader, sizeof header) != 0)
        throw Foundation::SqliteException(QStringLiteral("SQLite Error 26: 'file is not a database'."), 26, 26);
}

// Creates the data file owner-only when it is missing; for an existing one answers the mode without
// group and other access, to be set once the store has opened it (it holds the protected sync
// token). A read-only file or folder is refused (SQLite would open it for reading only, and every
// write would fail), and so is a file that is not a database, each before anything is changed.
std::optional<mode_t> PrepareDataFile(const QString& path)
{
    const QFileInfo info(path);
    Foundation::CreateFolder(info.absolutePath(), true);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat folderStatus {};
    // The write-ahead log and its index are made beside the file.
    if (::stat(folder.constData(), &folderStatus) == 0
        && ((folderStatus.st_mode & 0222) == 0 || ::access(folder.constData(), W_OK | X_OK) != 0))
        throw StoreReadOnlyException(info.absolutePath(), true);
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (errno != EEXIST)
        throw Foundation::IOException(QStringLiteral("Cannot create the data file '%1': %2")
                                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat status {};
    if (::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt; // not a file: the open fails with SQLite's error
    if (ReadOnly(name, status))
        throw StoreReadOnlyException(info.absoluteFilePath());
    CheckIsDatabase(name, status);
    if ((status.st_mode & 077) == 0)
        return std::nullopt;
    return status.st_mode & 0700;
}

// Each connection's page cache may grow to 32 MB (allocated as it fills, so a small store uses what
// it is): at 50,000 to-dos the to-do table (about 18 MB) and its indexes stay in it instead of being
// read again with pread by every list, and a large ORDER BY sorts in memory instead of spilling and
// merging. No memory map: the pages it touches count as resident in each connection, which at
// 50,000 to-dos took the peak resident size from about 70 MB to about 140 MB.
void SizeCaches(Foundation::SqliteConnection& connection)
{
    connection.ExecuteScript(QStringLiteral("PRAGMA cache_size = -32768;"));
}

} // namespace

// ---- statement texts ----

const QString& LocalStore::JournalSql()
{
    static const QString text = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS journal (\r\n    seq INTEGER PRIMARY KEY AUTOINCREMENT,\r\n    op_id TEXT NOT NULL "
        "UNIQUE,\r\n    pending INTEGER NOT NULL,\r\n    payload BLOB NOT NULL\r\n)");
    return text;
}

const QString& LocalStore::JournaledAtSql()
{
    static const QString text = QStringLiteral("ALTER TABLE journal ADD COLUMN journaled_at TEXT");
    return text;
}

const QString& LocalStore::JournalPendingIndexSql()
{
    static const QString text =
        QStringLiteral("CREATE INDEX IF NOT EXISTS journal_pending ON journal (pending) WHERE pending = 1");
    return text;
}

const QString& LocalStore::UnorderedStampSql()
{
    static const QString text = QStringLiteral("ALTER TABLE journal ADD COLUMN unordered_hlc TEXT");
    return text;
}

const QString& LocalStore::UnorderedStampIndexSql()
{
    static const QString text = QStringLiteral(
        "CREATE INDEX IF NOT EXISTS journal_unordered_hlc ON journal (unordered_hlc) WHERE unordered_hlc IS NOT NULL");
    return text;
}

const QString& LocalStore::MetaSql()
{
    static const QString text =
        QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID");
    return text;
}

const QString& LocalStore::SourceSchemaSql()
{
    static const QString text = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS source_account (\r\n    provider TEXT NOT NULL PRIMARY KEY, payload TEXT NOT "
        "NULL\r\n) WITHOUT ROWID;\r\nCREATE TABLE IF NOT EXISTS source_credentials (\r\n    provider TEXT NOT NULL "
        "PRIMARY KEY, protected_data BLOB NOT NULL\r\n) WITHOUT ROWID;\r\nCREATE TABLE IF NOT EXISTS source_item "
        "(\r\n    provider TEXT NOT NULL, account TEXT NOT NULL,\r\n    area_id TEXT NOT NULL, item_id TEXT NOT NULL, "
        "payload TEXT NOT NULL,\r\n    position INTEGER NOT NULL DEFAULT 0,\r\n    PRIMARY KEY (provider, account, "
        "area_id, item_id)\r\n) WITHOUT ROWID;\r\nCREATE TABLE IF NOT EXISTS source_declined (\r\n    provider TEXT "
        "NOT NULL, account TEXT NOT NULL,\r\n    area_id TEXT NOT NULL, item_id TEXT NOT NULL,\r\n    PRIMARY KEY "
        "(provider, account, area_id, item_id)\r\n) WITHOUT ROWID;\r\nCREATE TABLE IF NOT EXISTS source_accepted "
        "(\r\n    provider TEXT NOT NULL, account TEXT NOT NULL,\r\n    area_id TEXT NOT NULL, item_id TEXT NOT NULL, "
        "todo_id TEXT NOT NULL,\r\n    PRIMARY KEY (provider, account, area_id, item_id)\r\n) WITHOUT ROWID");
    return text;
}

const QString& LocalStore::SourcePositionSql()
{
    static const QString text = QStringLiteral("ALTER TABLE source_item ADD COLUMN position INTEGER NOT NULL DEFAULT 0");
    return text;
}

// ---- opening and closing ----

LocalStore::LocalStore(std::shared_ptr<const ProjectionSchema> schema, std::shared_ptr<Foundation::TimeProvider> time)
    : m_tallies(std::make_unique<Tallies>()), m_schema(std::move(schema)), m_time(std::move(time))
{
}

std::shared_ptr<LocalStore> LocalStore::Open(const QString& path, const StoreConnectionOptions& options)
{
    return Open(path, ProjectionSchema::Default(), Foundation::TimeProvider::SystemShared(), options);
}

std::shared_ptr<LocalStore> LocalStore::Open(const QString& path, std::shared_ptr<const ProjectionSchema> schema,
                                             std::shared_ptr<Foundation::TimeProvider> time,
                                             const StoreConnectionOptions& options)
{
    if (path.isNull())
        throw ArgumentNullException(QStringLiteral("path"));
    if (path.isEmpty())
        throw ArgumentException(QStringLiteral("The value cannot be an empty string."), QStringLiteral("path"));
    if (!schema)
        throw ArgumentNullException(QStringLiteral("schema"));
    if (!time)
        throw ArgumentNullException(QStringLiteral("time"));
    Q_UNUSED(options); // connections are never pooled here

    const std::optional<mode_t> ownerOnly = PrepareDataFile(path);
    Foundation::SqliteOpenOptions open;
    open.Mode = Foundation::SqliteOpenMode::ReadWriteCreate;
    open.WriteAheadLog = false; // the schema sequence switches the file to WAL itself
    open.BusyTimeoutMs = 5000;

    std::shared_ptr<LocalStore> store(new LocalStore(std::move(schema), std::move(time)));
    store->m_writer.Db = std::make_unique<Foundation::SqliteConnection>(path, open);
    // What the checks above cannot see (a file system mounted read-only, say): SQLite then opens
    // the file for reading only.
    if (store->m_writer.Db->IsReadOnly())
        throw StoreReadOnlyException(QFileInfo(path).absoluteFilePath());
    SizeCaches(*store->m_writer.Db);
    store->m_writer.Cache = std::make_unique<StatementCache>(*store->m_writer.Db);
    store->m_projection = std::make_unique<ProjectionWriter>(*store->m_writer.Db, store->m_schema);
    LogbookPolicy::Register(*store->m_writer.Db);
    store->EnsureSchema();
    store->m_deviceId = store->EnsureDeviceId();
    store->m_reader.Db = std::make_unique<Foundation::SqliteConnection>(path, open);
    SizeCaches(*store->m_reader.Db);
    store->m_reader.Cache = std::make_unique<StatementCache>(*store->m_reader.Db);
    LogbookPolicy::Register(*store->m_reader.Db);
    store->m_searchRefresh = [](LocalStore& opened) { opened.RefreshSearchCache(); };
    // Only a file the store has opened has its access narrowed: one it refuses keeps its own.
    if (ownerOnly)
        ::chmod(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), *ownerOnly);
    // Backups and restores cut short (the process killed mid-copy) leave temporaries and staged
    // copies that nothing else removes.
    try {
        const auto log = Foundation::AppLog::For(QStringLiteral("Store"));
        StoreBackups::RemoveStaleTemporaries(StoreBackups::FolderOf(path), log);
        RestoreBackup::RemoveStaleStaging(path, log);
    } catch (...) {
        // Tidying the backup folder never keeps the store from opening.
    }
    return store;
}

LocalStore::~LocalStore()
{
    try {
        Dispose();
    } catch (...) {
    }
}

void LocalStore::Dispose()
{
    {
        std::lock_guard lock(m_writer.Lock);
        if (!m_writer.Closed) {
            m_writer.Closed = true;
            if (m_projection)
                m_projection->ClearStatements();
            m_journalStatements = JournalStatements{};
            if (m_writer.Cache)
                m_writer.Cache->Clear();
            if (m_writer.Db)
                m_writer.Db->Close();
        }
    }
    {
        std::lock_guard lock(m_reader.Lock);
        if (!m_reader.Closed) {
            m_reader.Closed = true;
            if (m_reader.Cache)
                m_reader.Cache->Clear();
            if (m_reader.Db)
                m_reader.Db->Close();
        }
    }
}

bool LocalStore::IsDisposed() const
{
    std::lock_guard lock(m_writer.Lock);
    return m_writer.Closed;
}

void LocalStore::CheckWriterOpen() const
{
    if (m_writer.Closed)
        throw Foundation::ObjectDisposedException(QStringLiteral("LocalStore"));
}

void LocalStore::EnsureSchema()
{
    Exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    Exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // Statement journals (every write to a guarded projection table keeps one) stay in memory in
    // small chunks: on disk, the first statement past 64 KiB moves them into a temporary file that
    // every later statement of the transaction writes page by page, and the 64 KiB chunk of the
    // memory form is given back to the system after each statement.
    Exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    // A pulled page rewrites a few hundred scattered pages of the projection; checkpointing after
    // 4,000 logged pages instead of 1,000 copies each of them into the file once for several pages
    // instead of after nearly every one (a commit is durable in the log either way).
    Exec(QStringLiteral("PRAGMA wal_autocheckpoint = 4000"));
    // Adds a column a data file from before it lacks; true when it was added.
    const auto addMissingColumn = [this](QStringView table, QStringView column, const QString& addSql) {
        if (Scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('%1') WHERE name = '%2'").arg(table, column))
                ->Integer()
            != 0)
            return false;
        Exec(addSql);
        return true;
    };
    ExecScript(SourceSchemaSql());
    addMissingColumn(u"source_item", u"position", SourcePositionSql());
    Exec(JournalSql());
    Exec(JournalPendingIndexSql());
    Exec(MetaSql());
    Exec(SetAsideSql());
    if (addMissingColumn(u"journal", u"journaled_at", JournaledAtSql())) {
        Exec(QStringLiteral("UPDATE journal SET journaled_at = $now WHERE journaled_at IS NULL"),
             {{QStringLiteral("$now"), NowIso()}});
    }
    // The marks step: a journal from before the unordered_hlc column, or one marked by another rule
    // (or not at all), is marked now.
    const bool addColumn =
        Scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('journal') WHERE name = 'unordered_hlc'"))
            ->Integer() == 0;
    const bool remark = addColumn || Meta(UnorderedMarksKey) != UnorderedMarksRule;
    Exec(DeleteMeta, {{QStringLiteral("$k"), FormerClockOffsetKey}});
    const auto stored = Scalar(SelectMeta, {{QStringLiteral("$k"), VersionKey}});
    const std::optional<QString> previous =
        stored && stored->IsText() ? std::optional<QString>(stored->Text()) : std::nullopt;
    const bool current = previous == ProjectionSchema::VersionText();
    {
        // The marks, the rebuild they call for and the note that the step is done commit together:
        // a store closed or killed at any point before runs the whole step again when it next opens.
        WriteScope scope(*this);
        bool rebuild = !current;
        if (remark) {
            // An earlier build kept registers in other forms or ordered the stamps as text: a
            // register may hold the wrong value wherever a stamp of the journal may not have
            // arrived in its fixed form, and is then written again from the journal.
            const bool mayBeUnfixed = MarkUnorderedStamps(addColumn);
            rebuild = rebuild || mayBeUnfixed || HasUnorderedRegisters();
        }
        Exec(UnorderedStampIndexSql());
        if (rebuild)
            RebuildProjectionInTransaction();
        else
            m_projection->EnsureSchema();
        if (remark)
            Exec(ReplaceMeta, {{QStringLiteral("$k"), UnorderedMarksKey}, {QStringLiteral("$v"), UnorderedMarksRule}});
        if (!current && previous) {
            const auto version = ParseInteger(*previous);
            if (version && *version <= 4)
                Exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ($k, '1')"),
                     {{QStringLiteral("$k"), InboxFillKey}});
        }
        scope.Commit();
    }
    if (!current)
        m_migratedFrom = previous;
}

bool LocalStore::MarkUnorderedStamps(bool addColumn)
{
    if (addColumn)
        Exec(UnorderedStampSql());
    // Collected first: the rows are updated once the read is done.
    QList<std::pair<std::int64_t, std::optional<QString>>> marks;
    bool mayBeUnfixed = false;
    static const QString Rows = QStringLiteral("SELECT seq, op_id, payload, unordered_hlc FROM journal");
    ReadRows(Rows, {}, [&](const Foundation::SqliteStatement& row) {
        std::optional<QString> mark;
        try {
            // The decoded operation's id is rebuilt from its stamp in fixed form when the row's
            // was canonical; the row's own op id text is what the index orders.
            const QByteArray payload = row.Blob(2);
            Sync::Core::Operation operation = Sync::Core::OperationCodec::Decode(payload);
            operation.OpId = row.Text(1);
            mark = UnorderedStamp(operation);
            // The codec keeps a stamp in fixed form only. The stamp as it arrived is known in fixed
            // form when the op id is that stamp, ":" and the field, and the codec took the op id as
            // made of the stamp as it arrived (it keeps no op id of its own then, so the row encodes
            // again to the same bytes); any other row may have come with a sign or blanks.
            if (!mayBeUnfixed)
                mayBeUnfixed = mark.has_value() || !EncodesTo(operation, payload);
        } catch (const Foundation::Exception&) {
            mark = QStringLiteral(""); // no stamp to read: the row moves no clock
            mayBeUnfixed = true;
        }
        if (mark != row.OptionalText(3))
            marks.append({row.Int64(0), mark});
    });
    for (const auto& [seq, mark] : marks)
        Exec(QStringLiteral("UPDATE journal SET unordered_hlc = $u WHERE seq = $seq"),
             {{QStringLiteral("$u"), mark}, {QStringLiteral("$seq"), seq}});
    return mayBeUnfixed;
}

bool LocalStore::HasUnorderedRegisters()
{
    if (Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'field_versions'"))
            ->Integer() == 0)
        return false;
    // The fixed form: 15 digits, "-", 6 digits, "-" and at least one character of the device.
    static const QString Fixed =
        QStringLiteral("[0-9]").repeated(15) + u'-' + QStringLiteral("[0-9]").repeated(6) + QStringLiteral("-?*");
    return Scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM field_versions WHERE hlc NOT GLOB $fixed)"),
                  {{QStringLiteral("$fixed"), Fixed}})
               ->Integer() != 0;
}

QString LocalStore::EnsureDeviceId()
{
    if (const auto stored = Meta(DeviceIdKey))
        return *stored;
    quint8 bytes[6];
    for (quint8& b : bytes)
        b = static_cast<quint8>(QRandomGenerator::system()->bounded(256));
    const QString id = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 6).toHex());
    Exec(QStringLiteral("INSERT OR IGNORE INTO meta (key, value) VALUES ($k, $v)"),
         {{QStringLiteral("$k"), DeviceIdKey}, {QStringLiteral("$v"), id}});
    return Meta(DeviceIdKey).value_or(id);
}

// ---- statement functions ----

int LocalStore::Exec(const QString& sql, const SqlParameters& parameters)
{
    m_threads.EnsureWriter();
    std::lock_guard lock(m_writer.Lock);
    CheckWriterOpen();
    auto statement = m_writer.Cache->Acquire(sql, parameters);
    return statement->Execute();
}

void LocalStore::ExecScript(const QString& sql)
{
    m_threads.EnsureWriter();
    std::lock_guard lock(m_writer.Lock);
    CheckWriterOpen();
    m_writer.Db->ExecuteScript(sql);
}

// The writer's connection while the calling thread holds the writer lock (so a write sees its own
// rows) and during the open sequence, before the reader connection exists; the reader's otherwise.
LocalStore::Connection& LocalStore::ReadConnection()
{
    return m_writer.Lock.HeldByCurrentThread() || !m_reader.Db ? m_writer : m_reader;
}

void LocalStore::ReadRows(const QString& sql, const SqlParameters& parameters,
                          const std::function<void(const Foundation::SqliteStatement&)>& onRow)
{
    Connection& connection = ReadConnection();
    std::lock_guard lock(connection.Lock);
    if (connection.Closed)
        throw Foundation::ObjectDisposedException(QStringLiteral("LocalStore"));
    QString text = sql;
    SqlParameters values = parameters;
    BindLogbook(text, values);
    auto statement = connection.Cache->Acquire(text, values);
    while (statement->Step())
        onRow(*statement);
}

std::optional<SqliteValue> LocalStore::Scalar(const QString& sql, const SqlParameters& parameters)
{
    std::optional<SqliteValue> first;
    Connection& connection = ReadConnection();
    std::lock_guard lock(connection.Lock);
    if (connection.Closed)
        throw Foundation::ObjectDisposedException(QStringLiteral("LocalStore"));
    QString text = sql;
    SqlParameters values = parameters;
    BindLogbook(text, values);
    auto statement = connection.Cache->Acquire(text, values);
    if (statement->Step())
        first = statement->Value(0);
    return first;
}

std::optional<QString> LocalStore::Meta(const QString& key)
{
    const auto value = Scalar(SelectMeta, {{QStringLiteral("$k"), key}});
    if (!value || !value->IsText())
        return std::nullopt;
    return value->Text();
}

void LocalStore::SetMeta(const QString& key, const QString& value)
{
    Exec(ReplaceMeta, {{QStringLiteral("$k"), key}, {QStringLiteral("$v"), value}});
}

QString LocalStore::NowIso() const { return m_time->UtcNow().ToRoundTripText(); }

QString LocalStore::Iso(Foundation::Date date) { return date.ToIso(); }

QString LocalStore::FieldValue(const QString& entityType, const QString& entityId, const QString& field)
{
    const auto value = Scalar(
        QStringLiteral("SELECT value FROM field_versions WHERE entity_type = $type AND entity_id = $id AND field = $field"),
        {{QStringLiteral("$type"), entityType}, {QStringLiteral("$id"), entityId}, {QStringLiteral("$field"), field}});
    if (value && value->IsText())
        return value->Text();
    return m_schema->DefaultJson(entityType, field);
}

void LocalStore::SetSearchRefresh(std::function<void(LocalStore&)> refresh)
{
    std::lock_guard lock(m_writer.Lock);
    m_searchRefresh = std::move(refresh);
}

void LocalStore::PrepareSearchAfterCommit()
{
    // What the committed transaction changed goes to the read caches; a transaction rolled back
    // leaves its notes to the next commit, which then reads a few rows again for nothing.
    m_committedChanges = std::move(m_pendingChanges);
    m_pendingChanges = ChangedRows{};
    m_tallies->Note(m_committedChanges);
    m_committed.Raise(m_committedChanges, [](const std::exception_ptr&) {});
    if (m_searchRefresh)
        m_searchRefresh(*this);
    m_committedChanges = ChangedRows{};
}

void LocalStore::RaiseChanged() { m_changed.Raise(); }

// ---- account and capability values ----

LocalStore::Credentials LocalStore::LoadCredentials()
{
    std::lock_guard lock(m_writer.Lock);
    const auto account = Meta(AccountIdKey);
    const auto token = Meta(TokenKey);
    if (!account || !token)
        return Credentials{};
    const auto decoded =
        QByteArray::fromBase64Encoding(token->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    bool wellFormed = token->size() % 4 == 0; // whole groups of four, as written by SaveAccount
    for (const QChar c : *token)
        wellFormed = wellFormed && c.unicode() < 0x80;
    if (!decoded || !wellFormed)
        throw FormatException(QStringLiteral(
            "The input is not a valid Base-64 string as it contains a non-base 64 character, more than two padding "
            "characters, or an illegal character among the padding characters."));
    return Credentials{true, account, *decoded};
}

std::optional<QString> LocalStore::AccountEmail()
{
    std::lock_guard lock(m_writer.Lock);
    return Meta(EmailKey);
}

std::optional<QString> LocalStore::LastAccountId()
{
    std::lock_guard lock(m_writer.Lock);
    if (auto last = Meta(LastAccountKey))
        return last;
    return Meta(AccountIdKey);
}

bool LocalStore::HasSyncedData()
{
    std::lock_guard lock(m_writer.Lock);
    return PullCursor() > 0 || Scalar(QStringLiteral("SELECT 1 FROM journal WHERE pending = 0 LIMIT 1")).has_value();
}

void LocalStore::SaveAccount(const QString& accountId, const std::optional<QString>& email,
                             const QByteArray& protectedToken, bool resetPullCursor)
{
    if (accountId.isNull())
        throw ArgumentNullException(QStringLiteral("accountId"));
    if (accountId.isEmpty())
        throw ArgumentException(QStringLiteral("The value cannot be an empty string."), QStringLiteral("accountId"));
    if (protectedToken.isNull())
        throw ArgumentNullException(QStringLiteral("protectedToken"));
    WriteScope scope(*this);
    SetMeta(AccountIdKey, accountId);
    SetMeta(TokenKey, QString::fromLatin1(protectedToken.toBase64()));
    SetMeta(LastAccountKey, accountId);
    if (email)
        SetMeta(EmailKey, *email);
    else
        Exec(DeleteMeta, {{QStringLiteral("$k"), EmailKey}});
    if (resetPullCursor)
        SetMeta(PullCursorKey, QStringLiteral("0"));
    scope.Commit();
}

void LocalStore::ClearCredentials()
{
    std::lock_guard lock(m_writer.Lock);
    Exec(QStringLiteral("DELETE FROM meta WHERE key IN ($a, $t, $e)"),
         {{QStringLiteral("$a"), AccountIdKey}, {QStringLiteral("$t"), TokenKey}, {QStringLiteral("$e"), EmailKey}});
}

std::int64_t LocalStore::PullCursor()
{
    std::lock_guard lock(m_writer.Lock);
    const auto text = Meta(PullCursorKey);
    if (!text)
        return 0;
    bool overflow = false;
    const auto value = ParseInteger(*text, &overflow);
    if (overflow)
        throw FormatException(QStringLiteral("Value was either too large or too small for an Int64."));
    if (!value)
        throw FormatException(QStringLiteral("The input string '%1' was not in a correct format.").arg(*text));
    return *value;
}

void LocalStore::UseCapabilityServer(const std::optional<QString>& server)
{
    std::lock_guard lock(m_capabilityMutex);
    m_capabilityServer = server;
}

std::optional<QString> LocalStore::CapabilityServer() const
{
    std::lock_guard lock(m_capabilityMutex);
    return m_capabilityServer;
}

QString LocalStore::LoadCapabilityFlags(const QString& server)
{
    std::lock_guard lock(m_writer.Lock);
    const auto stored = Meta(CapabilityServerKey);
    const auto flags = Meta(CapabilityFlagsKey);
    if (stored && !server.isNull() && *stored == server && flags)
        return *flags;
    return QStringLiteral("000");
}

void LocalStore::SaveCapabilityFlags(const QString& server, const QString& flags,
                                     std::optional<std::int64_t> pushBodyLimit)
{
    WriteScope scope(*this);
    SetMeta(CapabilityServerKey, server);
    SetMeta(CapabilityFlagsKey, flags);
    if (pushBodyLimit)
        SetMeta(CapabilityPushLimitKey, QString::number(*pushBodyLimit));
    else
        Exec(DeleteMeta, {{QStringLiteral("$k"), CapabilityPushLimitKey}});
    scope.Commit();
}

std::optional<std::int64_t> LocalStore::LoadCapabilityPushLimit(const QString& server)
{
    std::lock_guard lock(m_writer.Lock);
    const auto stored = Meta(CapabilityServerKey);
    const auto limit = Meta(CapabilityPushLimitKey);
    if (!stored || server.isNull() || *stored != server || !limit)
        return std::nullopt;
    bool ok = false;
    const std::int64_t value = limit->toLongLong(&ok);
    // Written only by SaveCapabilityFlags; anything else there is no limit this client can rely on.
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace Quillmere::Tasks::Sync::Client
