#pragma once

#include "Quillmere.Foundation/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace Quillmere::Foundation {

// One SQLite value: NULL, 64-bit integer, double, text or blob.
class SqliteValue {
public:
    using Storage = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;
    SqliteValue() = default;
    SqliteValue(std::nullptr_t) {}
    SqliteValue(std::int64_t v) : m_value(v) {}
    SqliteValue(int v) : m_value(std::int64_t{v}) {}
    SqliteValue(bool v) : m_value(std::int64_t{v ? 1 : 0}) {}
    SqliteValue(double v) : m_value(v) {}
    SqliteValue(QString v) : m_value(std::move(v)) {}
    SqliteValue(const char16_t* v) : m_value(QString::fromUtf16(v)) {}
    SqliteValue(QByteArray v) : m_value(std::move(v)) {}
    template <typename T>
    SqliteValue(const std::optional<T>& v) {
        if (v) *this = SqliteValue(*v);
    }

    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool IsInteger() const { return std::holds_alternative<std::int64_t>(m_value); }
    bool IsDouble() const { return std::holds_alternative<double>(m_value); }
    bool IsText() const { return std::holds_alternative<QString>(m_value); }
    bool IsBlob() const { return std::holds_alternative<QByteArray>(m_value); }
    std::int64_t Integer() const { return std::get<std::int64_t>(m_value); }
    double Double() const { return std::get<double>(m_value); }
    const QString& Text() const { return std::get<QString>(m_value); }
    const QByteArray& Blob() const { return std::get<QByteArray>(m_value); }
    const Storage& Value() const { return m_value; }

    bool operator==(const SqliteValue&) const = default;

private:
    Storage m_value;
};

class SqliteConnection;

// A prepared statement. Parameters are named with a "$" prefix and bound by name or by their
// 1-based position; every text is bound as UTF-8 through ToUtf8 (U+FFFD for a lone surrogate) and
// read back as SQLite's UTF-16 form of it.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Binds by name ("$id"); a name the statement does not have fails with InvalidOperationException.
    SqliteStatement& Bind(QStringView name, const SqliteValue& value);
    // Binds by name when the statement has that parameter; answers whether it did.
    bool BindIfPresent(QStringView name, const SqliteValue& value);
    // The 1-based position of a named parameter, 0 when the statement has no such parameter. Look it
    // up once and bind by position when one statement runs many times.
    int ParameterIndex(QStringView name) const;
    int ParameterCount() const;
    // Binds by 1-based position; a position outside 1..ParameterCount fails with SqliteException.
    SqliteStatement& Bind(int index, const SqliteValue& value);
    void ClearBindings();
    void Reset();

    // Runs one step: true when a row is ready, false when done. Throws SqliteException.
    bool Step();
    // Steps to the end; answers the number of rows changed.
    int Execute();

    int ColumnCount() const;
    QString ColumnName(int index) const;
    bool IsNull(int index) const;
    std::int64_t Int64(int index) const;
    double Double(int index) const;
    QString Text(int index) const;            // NULL reads as an empty text
    std::optional<QString> OptionalText(int index) const;
    std::optional<std::int64_t> OptionalInt64(int index) const;
    QByteArray Blob(int index) const;
    SqliteValue Value(int index) const;

    QString Sql() const;

private:
    friend class SqliteConnection;
    SqliteStatement(sqlite3_stmt* statement, sqlite3* db) : m_statement(statement), m_db(db) {}
    void Check(int rc) const;
    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_db = nullptr;
};

enum class SqliteOpenMode { ReadWriteCreate, ReadWrite, ReadOnly };

// How long a prepared statement is meant to live: OneOff for a statement run once or a few times
// and finalised soon, Persistent for one kept and run again and again (SQLite then keeps it out of
// the connection's small-allocation pool, which stays free for the statements' running memory).
enum class SqlitePreparation { OneOff, Persistent };

struct SqliteOpenOptions {
    SqliteOpenMode Mode = SqliteOpenMode::ReadWriteCreate;
    int BusyTimeoutMs = 5000;
    bool WriteAheadLog = true;  // journal_mode=WAL (not for read-only connections)
    bool TrustedSchema = true;  // off for files of unknown origin
    bool ForeignKeys = false;
};

using SqliteFunction = std::function<SqliteValue(const QList<SqliteValue>& arguments)>;

// One connection. Not thread-safe: callers serialise its use (the store keeps a lock per connection).
class SqliteConnection {
public:
    SqliteConnection();
    explicit SqliteConnection(const QString& path, const SqliteOpenOptions& options = {});
    SqliteConnection(SqliteConnection&&) noexcept;
    SqliteConnection& operator=(SqliteConnection&&) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    void Open(const QString& path, const SqliteOpenOptions& options = {});
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    bool IsReadOnly() const;

    // Runs one or more statements without parameters.
    void ExecuteScript(const QString& sql);
    SqliteStatement Prepare(const QString& sql, SqlitePreparation preparation = SqlitePreparation::OneOff);
    // Prepares, binds the named parameters, and steps to the end; answers the rows changed.
    int Execute(const QString& sql, std::initializer_list<std::pair<QStringView, SqliteValue>> parameters = {});
    // The first column of the first row, or NULL when there is no row.
    SqliteValue Scalar(const QString& sql, std::initializer_list<std::pair<QStringView, SqliteValue>> parameters = {});

    std::int64_t LastInsertRowId() const;
    int Changes() const;
    bool InTransaction() const;

    // Registers a scalar function on this connection.
    void RegisterFunction(const QString& name, int argumentCount, bool deterministic, SqliteFunction function);

    sqlite3* Handle() const { return m_db; }

private:
    struct FunctionBox;
    sqlite3* m_db = nullptr;
    std::vector<std::unique_ptr<FunctionBox>> m_functions;
};

// "BEGIN IMMEDIATE" on construction; rolls back on destruction unless committed. A transaction
// already open on the connection is refused with InvalidOperationException (no nesting).
class ImmediateTransaction {
public:
    explicit ImmediateTransaction(SqliteConnection& connection);
    ImmediateTransaction(const ImmediateTransaction&) = delete;
    ImmediateTransaction& operator=(const ImmediateTransaction&) = delete;
    ~ImmediateTransaction();
    void Commit();
    void Rollback();
    bool IsActive() const { return m_active; }

private:
    SqliteConnection& m_connection;
    bool m_active = false;
};

// The text of a result column exactly as SQLite's UTF-16 form reads it (a null text for NULL),
// widened straight from the UTF-8 bytes when they are ASCII. For code that keeps raw statements.
QString SqliteColumnText(sqlite3_stmt* statement, int index);

// Throws SqliteException for a failing result code with the connection's message.
[[noreturn]] void ThrowSqlite(sqlite3* db, int rc);

} // namespace Quillmere::Foundation
