/*
 * Wraps one SQLite statement that is prepared once and run many times. A run binds values by name,
 * steps through the rows or calls Execute, and then calls Reset before the next binding. Column
 * reads are valid only while the last Step returned true. SQLite failures are thrown through
 * ThrowSqlite.
 */
#include "Quillmere.Tasks.Sync.Client/PreparedSql.h"

#include "Quillmere.Foundation/Utf8.h"

#include <sqlite3.h>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::SqliteValue;


// Keeps the raw connection handle for error reports and change counts, so the connection must stay
// open as long as this object is used.
PreparedSql::PreparedSql(Foundation::SqliteConnection& connection, const QString& sql) : m_db(connection.Handle())
{
    if (!m_db)
        throw Foundation::ObjectDisposedException(QStringLiteral("SqliteConnection"));
    const QByteArray text = Foundation::ToUtf8(sql);
    // The persistent flag tells SQLite that the statement will be kept for long. The null tail
    // pointer means that text after the first statement is ignored.
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                                      &m_statement, nullptr);
    if (rc != SQLITE_OK)
        Foundation::ThrowSqlite(m_db, rc);
    // Blank or comment-only SQL prepares without an error but yields no statement.
    if (!m_statement)
        throw Foundation::InvalidOperationException(QStringLiteral("The SQL text holds no statement."));
    const int count = sqlite3_bind_parameter_count(m_statement);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(m_statement, i);
        // Nameless parameters get an empty entry, so that list position i - 1 still matches
        // SQLite's index i.
        m_names.append(name ? QString::fromUtf8(name) : QString());
    }
    m_texts.resize(std::size_t(count));
}

PreparedSql::~PreparedSql()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

// Names are compared with their prefix, as SQLite reports them: "$id", not "id".
int PreparedSql::IndexOf(QStringView name) const
{
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return int(i + 1);
    throw Foundation::InvalidOperationException(
        QStringLiteral("The statement has no parameter named '%1'.").arg(name.toString()));
}

void PreparedSql::BindText(QStringView name, const QString& text) { BindTextAt(IndexOf(name), text); }

void PreparedSql::BindTextAt(int index, QStringView text)
{
    // Encoded by the one rule every bound text follows (U+FFFD for a lone surrogate, a leading U+FEFF
    // kept as a character), into a buffer reused from run to run.
    QByteArray& utf8 = m_texts[std::size_t(index - 1)];
    Foundation::ToUtf8(text, utf8);
    // SQLITE_STATIC makes SQLite read the buffer without copying it, so the buffer must stay
    // unchanged while the statement runs. Each parameter has its own for that reason.
    const int rc = sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        Foundation::ThrowSqlite(m_db, rc);
}

void PreparedSql::Bind(QStringView name, const SqliteValue& value)
{
    const int index = IndexOf(name);
    int rc = SQLITE_OK;
    if (value.IsNull())
        rc = sqlite3_bind_null(m_statement, index);
    else if (value.IsInteger())
        rc = sqlite3_bind_int64(m_statement, index, value.Integer());
    else if (value.IsDouble())
        rc = sqlite3_bind_double(m_statement, index, value.Double());
    else if (value.IsText()) {
        BindTextAt(index, value.Text());
        return;
    } else
        rc = sqlite3_bind_blob(m_statement, index, value.Blob().constData(), int(value.Blob().size()),
                               SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Foundation::ThrowSqlite(m_db, rc);
}

bool PreparedSql::Step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Foundation::ThrowSqlite(m_db, rc);
}

int PreparedSql::Execute()
{
    while (Step()) {
    }
    // SQLite reports the rows changed by the connection's latest INSERT, UPDATE or DELETE, so
    // after a SELECT the number is an older one.
    return sqlite3_changes(m_db);
}

void PreparedSql::Reset()
{
    // The result repeats an error from the last step, which Step has already thrown. Clearing the
    // bindings turns them to NULL, so no value carries over to the next run.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

bool PreparedSql::IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

QString PreparedSql::Text(int column) const { return Foundation::SqliteColumnText(m_statement, column); }

SqliteValue PreparedSql::Value(int column) const
{
    // The type is read before any value, because a converting read can make the reported type
    // undefined.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return SqliteValue(std::int64_t{sqlite3_column_int64(m_statement, column)});
    case SQLITE_FLOAT:
        return SqliteValue(sqlite3_column_double(m_statement, column));
    case SQLITE_TEXT:
        return SqliteValue(Text(column));
    case SQLITE_BLOB: {
        const void* blob = sqlite3_column_blob(m_statement, column);
        // Copies the bytes, as SQLite's pointer does not outlive the next step or reset.
        return SqliteValue(QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(m_statement, column)));
    }
    default:
        return SqliteValue();
    }
}

} // namespace Quillmere::Tasks::Sync::Client
