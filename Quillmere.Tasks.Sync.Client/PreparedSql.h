#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Quillmere::Tasks::Sync::Client {

// One statement of the store's hot write path, prepared once for the life of its connection: its
// parameter positions are looked up when it is prepared, so binding allocates nothing. It stays
// valid across schema changes (SQLite prepares it again when a table it names was dropped and made
// anew) and must be destroyed before its connection closes. Not thread-safe: used under the lock of
// its connection.
class PreparedSql {
public:
    PreparedSql(Foundation::SqliteConnection& connection, const QString& sql);
    PreparedSql(const PreparedSql&) = delete;
    PreparedSql& operator=(const PreparedSql&) = delete;
    ~PreparedSql();

    // Binds by name ("$id"); a name the statement does not have fails with InvalidOperationException.
    void Bind(QStringView name, const Foundation::SqliteValue& value);
    void BindText(QStringView name, const QString& text);

    // Runs one step: true when a row is ready. Throws SqliteException.
    bool Step();
    // Steps to the end and answers the rows changed.
    int Execute();
    // Ends the run and clears every binding; each use ends with it (see Use).
    void Reset();

    bool IsNull(int column) const;
    QString Text(int column) const;
    Foundation::SqliteValue Value(int column) const;

    // Resets the statement when the use ends, also when it fails.
    class Use {
    public:
        explicit Use(PreparedSql& statement) : m_statement(statement) {}
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use() { m_statement.Reset(); }
        PreparedSql* operator->() { return &m_statement; }

    private:
        PreparedSql& m_statement;
    };

private:
    int IndexOf(QStringView name) const;
    void BindTextAt(int index, QStringView text);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    QList<QString> m_names; // parameter names by position - 1
    // The UTF-8 bytes of the text bound at each position, read by SQLite in place until the position
    // is bound again or the statement reset; reused from run to run.
    std::vector<QByteArray> m_texts;
};

} // namespace Quillmere::Tasks::Sync::Client
