/*
 * Wraps SQLite's C interface in owning types and turns failing result codes into exceptions. A
 * connection opens the database, compiles SQL into statements and keeps the C++ callbacks
 * registered as SQL functions; a statement binds values, steps and reads columns, and finalises
 * itself when destroyed. Values cross in both directions as SqliteValue, with text going in as
 * UTF-8 and coming back through an ASCII shortcut or SQLite's UTF-16 form. Statements keep the raw
 * connection handle for error details and change counts. The transaction type drives its
 * connection with plain SQL scripts and rolls back unless it was committed.
 */
#include "Quillmere.Foundation/Sqlite.h"

#include "Quillmere.Foundation/SqliteFileError.h"
#include "Quillmere.Foundation/Utf8.h"

#include <QFile>
#include <QUrl>

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace Quillmere::Foundation {

namespace {

// A failed file operation keeps the system's reason, which tells a full disk from other I/O errors.
[[noreturn]] void Throw(int rc, const QString& message, int extended, int system)
{
    // An extended result code carries its primary code in the low byte: 266 (a read error) & 0xFF
    // gives 10, SQLITE_IOERR. The comparisons below and the message need the primary code, since
    // connections opened here return extended ones.
    const int primary = rc & 0xFF;
    const QString text = QStringLiteral("SQLite Error %1: '%2'.").arg(primary).arg(message);
    if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN)
        throw SqliteFileException(text, primary, extended, system);
    throw SqliteException(text, primary, extended);
}

} // namespace

// The details come from the connection's last error, so call this before any other SQLite call on
// db can replace it. Without a connection only rc is known: the text is SQLite's generic one for
// that code and the system error is 0.
void ThrowSqlite(sqlite3* db, int rc)
{
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    Throw(rc, message, extended, db ? sqlite3_system_errno(db) : 0);
}

namespace {

// True when every byte is below 0x80. SQLite's UTF-16 form of a text (or of a blob read as text) is
// its UTF-8 bytes decoded, and such bytes decode one to one into the same code units, so the text
// can be widened straight from them instead of through SQLite's converted copy.
bool IsAscii(const unsigned char* bytes, int count)
{
    int i = 0;
    // Tests eight bytes at a time; the mask picks the top bit of each, so byte order does not
    // matter. With a count of 11 this loop covers bytes 0 to 7 and the next one bytes 8 to 10. The
    // memcpy allows bytes at any alignment.
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < count; ++i)
        if (bytes[i] & 0x80)
            return false;
    return true;
}

// A non-empty ASCII text read from its UTF-8 bytes; none when the bytes are absent, empty or not
// ASCII (the caller then reads SQLite's UTF-16 form, which keeps every other case as it was).
std::optional<QString> AsciiText(const unsigned char* utf8, int bytes)
{
    if (!utf8 || bytes <= 0 || !IsAscii(utf8, bytes))
        return std::nullopt;
    // Latin-1 and ASCII agree below 0x80, so this widens each byte to one code unit without UTF-8
    // decoding.
    return QString::fromLatin1(reinterpret_cast<const char*>(utf8), bytes);
}

// Once per process, before the first connection: SQLite's memory statistics off, so an allocation
// inside SQLite takes no global mutex. Nothing here reads the statistics or sets a heap limit. When
// SQLite was already initialised the call is refused and changes nothing.
void ConfigureOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// Picks the bind call from the type the variant holds; the last branch is the blob. An empty text
// or blob still binds as text or blob and not as NULL, because QByteArray's constData gives a
// non-null pointer even when empty. The connection serves only to report a failure.
void BindValue(sqlite3_stmt* statement, sqlite3* db, int index, const SqliteValue& value)
{
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                rc = sqlite3_bind_null(statement, index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                rc = sqlite3_bind_int64(statement, index, v);
            else if constexpr (std::is_same_v<T, double>)
                rc = sqlite3_bind_double(statement, index, v);
            else if constexpr (std::is_same_v<T, QString>)
            {
                // The file's text is UTF-8; our helper writes U+FFFD for a lone surrogate, so a value
                // binds the same way whether it is stored or compared.
                const QByteArray utf8 = ToUtf8(v);
                // SQLITE_TRANSIENT makes SQLite take its own copy before the call returns; the
                // UTF-8 buffer dies at the end of this block, long before the statement is
                // stepped.
                rc = sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
            else
                rc = sqlite3_bind_blob(statement, index, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        },
        value.Value());
    if (rc != SQLITE_OK)
        ThrowSqlite(db, rc);
}

// Copies a value out of SQLite by its storage type, so the result stays valid after the statement
// moves on. Serves both result columns and the arguments of registered functions.
SqliteValue ReadValue(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return SqliteValue(std::int64_t{sqlite3_value_int64(value)});
    case SQLITE_FLOAT:
        return SqliteValue(sqlite3_value_double(value));
    case SQLITE_TEXT: {
        const unsigned char* utf8 = sqlite3_value_text(value); // before its byte count, as SQLite asks
        if (auto ascii = AsciiText(utf8, sqlite3_value_bytes(value)))
            return SqliteValue(std::move(*ascii));
        // Asking for UTF-16 may convert the value in place and invalidate the UTF-8 pointer, which
        // is why utf8 is not used from here on. The byte count is read after the conversion and
        // halved into code units: 6 bytes are 3 units.
        const void* text = sqlite3_value_text16(value);
        const int bytes = sqlite3_value_bytes16(value);
        return SqliteValue(QString::fromUtf16(static_cast<const char16_t*>(text), bytes / 2));
    }
    case SQLITE_BLOB: {
        const void* blob = sqlite3_value_blob(value);
        const int bytes = sqlite3_value_bytes(value);
        return SqliteValue(QByteArray(static_cast<const char*>(blob), bytes));
    }
    // SQLITE_NULL lands here and becomes the empty variant.
    default:
        return SqliteValue();
    }
}

} // namespace

// ---- statement ----

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)), m_db(std::exchange(other.m_db, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this test a self-move would finalise the statement and then keep the dangling
    // pointer.
    if (this != &other) {
        if (m_statement)
            sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

void SqliteStatement::Check(int rc) const
{
    if (rc != SQLITE_OK)
        ThrowSqlite(m_db, rc);
}

SqliteStatement& SqliteStatement::Bind(QStringView name, const SqliteValue& value)
{
    if (!BindIfPresent(name, value))
        throw InvalidOperationException(QStringLiteral("The statement has no parameter named '%1'.").arg(name));
    return *this;
}

bool SqliteStatement::BindIfPresent(QStringView name, const SqliteValue& value)
{
    // SQLite numbers parameters from 1, so 0 is free to mean that the name is unknown. The name
    // must include its prefix, as in "$id".
    const int index = ParameterIndex(name);
    if (index == 0)
        return false;
    BindValue(m_statement, m_db, index, value);
    return true;
}

int SqliteStatement::ParameterIndex(QStringView name) const
{
    const QByteArray key = ToUtf8(name);
    return sqlite3_bind_parameter_index(m_statement, key.constData());
}

int SqliteStatement::ParameterCount() const { return sqlite3_bind_parameter_count(m_statement); }

SqliteStatement& SqliteStatement::Bind(int index, const SqliteValue& value)
{
    BindValue(m_statement, m_db, index, value);
    return *this;
}

// Sets every parameter back to NULL. Reset does not do this: bound values survive it and are used
// again by the next run.
void SqliteStatement::ClearBindings() { sqlite3_clear_bindings(m_statement); }

// The result code is dropped because it only repeats the failure of the last step, which Step has
// already thrown. A statement that has been stepped must be reset before new values are bound, or
// SQLite refuses the bind.
void SqliteStatement::Reset() { sqlite3_reset(m_statement); }

bool SqliteStatement::Step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Resetting ends the failed run, so the statement can be bound and stepped again after the
    // exception. SQLite keeps the step's error on the connection through the reset, so ThrowSqlite
    // still finds its message.
    sqlite3_reset(m_statement);
    ThrowSqlite(m_db, rc);
}

// Rows the statement produces are stepped over and lost. The count is the connection's own, set by
// the last completed insert, update or delete, so after a statement of another kind it still holds
// the earlier number. The statement is not reset here; call Reset before binding it again.
int SqliteStatement::Execute()
{
    while (Step()) {
    }
    return sqlite3_changes(m_db);
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(m_statement); }

QString SqliteStatement::ColumnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement, index));
}

bool SqliteStatement::IsNull(int index) const { return sqlite3_column_type(m_statement, index) == SQLITE_NULL; }

// SQLite converts on reading: NULL gives 0, and so does text that does not start with a number.
// Use OptionalInt64 where NULL must be told apart.
std::int64_t SqliteStatement::Int64(int index) const { return sqlite3_column_int64(m_statement, index); }

double SqliteStatement::Double(int index) const { return sqlite3_column_double(m_statement, index); }

namespace {

// The text of one value as SQLite's UTF-16 form reads it; the caller holds the connection.
QString ValueText(sqlite3_value* value)
{
    const unsigned char* utf8 = sqlite3_value_text(value); // before its byte count, as SQLite asks
    if (auto ascii = AsciiText(utf8, sqlite3_value_bytes(value)))
        return std::move(*ascii);
    const void* text = sqlite3_value_text16(value);
    // A NULL value has no text in either form and ends here as a null QString. Numbers do not:
    // SQLite renders them as text first, so the integer 42 reads as "42".
    if (!text)
        return QString();
    const int bytes = sqlite3_value_bytes16(value);
    return QString::fromUtf16(static_cast<const char16_t*>(text), bytes / 2);
}

} // namespace

// The column's value is read through one call that takes the connection's mutex; the reads of
// that value need no other (the connection is used by one thread at a time, see SqliteConnection).
QString SqliteColumnText(sqlite3_stmt* statement, int index)
{
    return ValueText(sqlite3_column_value(statement, index));
}

QString SqliteStatement::Text(int index) const { return SqliteColumnText(m_statement, index); }

std::optional<QString> SqliteStatement::OptionalText(int index) const
{
    // One fetched value serves both the type test and the read. Testing the type first keeps NULL
    // apart from an empty text, which Text does not.
    sqlite3_value* value = sqlite3_column_value(m_statement, index);
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    return std::optional<QString>(ValueText(value));
}

std::optional<std::int64_t> SqliteStatement::OptionalInt64(int index) const
{
    if (IsNull(index))
        return std::nullopt;
    return Int64(index);
}

QByteArray SqliteStatement::Blob(int index) const
{
    // The pointer is fetched before the size, because fetching it may convert the value and change
    // its length. SQLite gives a null pointer for a zero-length blob as well as for NULL, so both
    // come back as an empty array.
    const void* blob = sqlite3_column_blob(m_statement, index);
    const int bytes = sqlite3_column_bytes(m_statement, index);
    return blob ? QByteArray(static_cast<const char*>(blob), bytes) : QByteArray();
}

SqliteValue SqliteStatement::Value(int index) const
{
    return ReadValue(sqlite3_column_value(m_statement, index));
}

QString SqliteStatement::Sql() const { return QString::fromUtf8(sqlite3_sql(m_statement)); }

// ---- connection ----

struct SqliteConnection::FunctionBox {
    // Holds a callback at a fixed heap address, which SQLite keeps as the function's user data.
    // The owning vector may grow or move with its connection, since only the pointers to the boxes
    // move.
    SqliteFunction Function;
};

SqliteConnection::SqliteConnection() = default;

SqliteConnection::SqliteConnection(const QString& path, const SqliteOpenOptions& options) { Open(path, options); }

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_functions(std::move(other.m_functions))
{
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept
{
    if (this != &other) {
        Close();
        m_db = std::exchange(other.m_db, nullptr);
        m_functions = std::move(other.m_functions);
    }
    return *this;
}

SqliteConnection::~SqliteConnection() { Close(); }

// Any failure leaves the connection closed, which the opening constructor relies on, as no
// destructor runs when it throws. Reopening drops the registered functions, so they have to be
// registered again.
void SqliteConnection::Open(const QString& path, const SqliteOpenOptions& options)
{
    Close();
    // Must come before sqlite3_open_v2, which initialises SQLite; after that the setting is
    // refused.
    ConfigureOnce();
    int flags = SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI;
    switch (options.Mode) {
    case SqliteOpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case SqliteOpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case SqliteOpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    // A path is a file name, never a URI: escape it so no query text can change how it opens.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/");
    sqlite3* db = nullptr;
    // SQLite decodes the escaped name again: a path "a?b.db" is passed as "file:a%3Fb.db" and
    // opens the file "a?b.db", instead of treating "b.db" as options.
    const int rc = sqlite3_open_v2(uri.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still hands back a handle, which holds the error details and must
        // be closed. They are copied out first because closing destroys them; only when no handle
        // could be allocated is the bare code used.
        if (db) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            const int extended = sqlite3_extended_errcode(db);
            const int system = sqlite3_system_errno(db);
            sqlite3_close_v2(db);
            Throw(rc, message, extended, system);
        }
        ThrowSqlite(nullptr, rc);
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    try {
        sqlite3_busy_timeout(m_db, options.BusyTimeoutMs);
        if (!options.TrustedSchema)
            ExecuteScript(QStringLiteral("PRAGMA trusted_schema=OFF;"));
        if (options.ForeignKeys)
            ExecuteScript(QStringLiteral("PRAGMA foreign_keys=ON;"));
        if (options.WriteAheadLog && options.Mode != SqliteOpenMode::ReadOnly)
            ExecuteScript(QStringLiteral("PRAGMA journal_mode=WAL;"));
    } catch (...) {
        Close();
        throw;
    }
}

void SqliteConnection::Close()
{
    if (m_db) {
        // This variant accepts a handle that still has unfinalised statements; SQLite then frees
        // it once the last of them is finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_functions.clear();
}

// Asks SQLite instead of the open options, because a read-write open falls back to read-only when
// the file is write-protected. A closed connection answers false.
bool SqliteConnection::IsReadOnly() const { return m_db && sqlite3_db_readonly(m_db, "main") == 1; }

// Runs the statements in order and discards their rows. It stops at the first failure, and without
// a surrounding transaction the statements before it stay in effect.
void SqliteConnection::ExecuteScript(const QString& sql)
{
    if (!m_db)
        throw ObjectDisposedException(QStringLiteral("SqliteConnection"));
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, ToUtf8(sql).constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The separate message copy is freed before the throw, which would otherwise leak it;
        // ThrowSqlite reads the text from the connection.
        sqlite3_free(error);
        ThrowSqlite(m_db, rc);
    }
}

SqliteStatement SqliteConnection::Prepare(const QString& sql, SqlitePreparation preparation)
{
    if (!m_db)
        throw ObjectDisposedException(QStringLiteral("SqliteConnection"));
    const QByteArray text = ToUtf8(sql);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const unsigned flags = preparation == SqlitePreparation::Persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    // Compiles only the first statement of the text; several statements belong in ExecuteScript.
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), flags, &statement, &tail);
    if (rc != SQLITE_OK)
        ThrowSqlite(m_db, rc);
    // Blank text or a lone comment compiles without error but yields no statement, so the result
    // code alone does not catch it.
    if (!statement)
        throw InvalidOperationException(QStringLiteral("The SQL text holds no statement."));
    return SqliteStatement(statement, m_db);
}

int SqliteConnection::Execute(const QString& sql, std::initializer_list<std::pair<QStringView, SqliteValue>> parameters)
{
    SqliteStatement statement = Prepare(sql);
    for (const auto& [name, value] : parameters)
        statement.Bind(name, value);
    return statement.Execute();
}

SqliteValue SqliteConnection::Scalar(const QString& sql, std::initializer_list<std::pair<QStringView, SqliteValue>> parameters)
{
    SqliteStatement statement = Prepare(sql);
    for (const auto& [name, value] : parameters)
        statement.Bind(name, value);
    if (!statement.Step())
        return SqliteValue();
    // The value is an owned copy, so it outlives the statement, which is finalised on return.
    // Later rows are never stepped to.
    return statement.Value(0);
}

std::int64_t SqliteConnection::LastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

int SqliteConnection::Changes() const { return sqlite3_changes(m_db); }

// SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, or when an error
// makes it roll back by itself, so this shows the true state and not what the caller last asked
// for.
bool SqliteConnection::InTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

void SqliteConnection::RegisterFunction(const QString& name, int argumentCount, bool deterministic, SqliteFunction function)
{
    if (!m_db)
        throw ObjectDisposedException(QStringLiteral("SqliteConnection"));
    // Owned locally until SQLite has accepted the function, so a refused registration frees it.
    // Once accepted it joins m_functions and lives until the connection closes.
    auto box = std::make_unique<FunctionBox>(FunctionBox{std::move(function)});
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    const int rc = sqlite3_create_function_v2(
        m_db, ToUtf8(name).constData(), argumentCount, flags, box.get(),
        [](sqlite3_context* context, int argc, sqlite3_value** argv) {
            auto* self = static_cast<FunctionBox*>(sqlite3_user_data(context));
            QList<SqliteValue> arguments;
            arguments.reserve(argc);
            for (int i = 0; i < argc; ++i)
                arguments.append(ReadValue(argv[i]));
            // A C++ exception must not unwind through SQLite's C frames. It becomes an SQL error
            // instead, which fails the running statement and reaches the caller as a
            // SqliteException with this message.
            try {
                const SqliteValue result = self->Function(arguments);
                std::visit(
                    [&](const auto& v) {
                        using T = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<T, std::monostate>)
                            sqlite3_result_null(context);
                        else if constexpr (std::is_same_v<T, std::int64_t>)
                            sqlite3_result_int64(context, v);
                        else if constexpr (std::is_same_v<T, double>)
                            sqlite3_result_double(context, v);
                        else if constexpr (std::is_same_v<T, QString>)
                        {
                            const QByteArray utf8 = ToUtf8(v);
                            sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                        }
                        else
                            sqlite3_result_blob(context, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                    },
                    result.Value());
            } catch (const Exception& e) {
                sqlite3_result_error(context, e.Message().toUtf8().constData(), -1);
            } catch (const std::exception& e) {
                sqlite3_result_error(context, e.what(), -1);
            }
        },
        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(m_db, rc);
    m_functions.push_back(std::move(box));
}

// ---- transaction ----

ImmediateTransaction::ImmediateTransaction(SqliteConnection& connection) : m_connection(connection)
{
    if (connection.InTransaction())
        throw InvalidOperationException(QStringLiteral("A transaction is already open on this connection; transactions do not nest."));
    // IMMEDIATE takes the write lock now, so waiting for another writer, up to the busy timeout,
    // happens here and not at the first write in the middle of the work.
    connection.ExecuteScript(QStringLiteral("BEGIN IMMEDIATE;"));
    m_active = true;
}

ImmediateTransaction::~ImmediateTransaction()
{
    if (m_active) {
        try {
            Rollback();
        } catch (...) {
            // The connection may already have rolled back on its own (an I/O error); nothing to do.
        }
    }
}

void ImmediateTransaction::Commit()
{
    if (!m_active)
        throw InvalidOperationException(QStringLiteral("The transaction is no longer active."));
    // The flag is cleared only after COMMIT succeeds. If it throws, for example because the
    // database is busy, the transaction stays active: the caller can try again, or the destructor
    // rolls it back.
    m_connection.ExecuteScript(QStringLiteral("COMMIT;"));
    m_active = false;
}

void ImmediateTransaction::Rollback()
{
    if (!m_active)
        return;
    // Cleared first, so a failing ROLLBACK is not tried again by the destructor and a second call
    // does nothing. The check below skips the script when SQLite has already ended the
    // transaction, since ROLLBACK would then be an error.
    m_active = false;
    if (m_connection.InTransaction())
        m_connection.ExecuteScript(QStringLiteral("ROLLBACK;"));
}

} // namespace Quillmere::Foundation
