#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {

struct CachedStatement {
    Foundation::SqliteStatement Statement;
    bool Busy = false;
};

// One named parameter of a store statement; the name carries its "$" prefix.
struct SqlParameter {
    QString Name;
    Foundation::SqliteValue Value;
};
using SqlParameters = QList<SqlParameter>;

// Prepared statements of one connection, kept by their SQL text. Not thread-safe: it is used under
// the lock of its connection. A statement already in use (a read made while another read on the
// same connection is still stepping) is lent as a fresh one-off statement instead.
class StatementCache {
public:
    explicit StatementCache(Foundation::SqliteConnection& connection) : m_connection(connection) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        Foundation::SqliteStatement& operator*() { return *m_statement; }
        Foundation::SqliteStatement* operator->() { return m_statement; }

    private:
        friend class StatementCache;
        Lease(std::shared_ptr<CachedStatement> cached, std::unique_ptr<Foundation::SqliteStatement> own);
        std::shared_ptr<CachedStatement> m_cached;
        std::unique_ptr<Foundation::SqliteStatement> m_own;
        Foundation::SqliteStatement* m_statement = nullptr;
    };

    // The prepared statement of the text with the parameters bound. It is reset and its bindings
    // cleared when the lease ends.
    Lease Acquire(const QString& sql, const SqlParameters& parameters = {});
    // Finalises every cached statement (before the connection closes or its schema is dropped).
    void Clear();

private:
    Foundation::SqliteConnection& m_connection;
    QHash<QString, std::shared_ptr<CachedStatement>> m_entries;
};

} // namespace Quillmere::Tasks::Sync::Client
