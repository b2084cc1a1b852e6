/*
 * Runs the SQLite wrapper against real database files in a temporary folder. A test usually opens
 * a connection with the small table t, prepares or executes SQL through it, and reads the result
 * back through a statement or Scalar. Failures are checked by exception type and by SQLite result
 * code, so misuse of the wrapper stays distinct from errors raised by the database. One test also
 * goes around the wrapper, using the raw handle to compare text reads with SQLite's own
 * conversion.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "tests/common/TestSupport.h"

#include <QFile>

#include <sqlite3.h>

using namespace Quillmere::Foundation;
using Quillmere::Testing::TempFolder;

namespace {

// Gives the tests one column for each of text, integer, real and blob. The primary key on id is
// what lets a test provoke a constraint failure with a repeated value.
SqliteConnection OpenWithTable(const QString& path)
{
    SqliteConnection db(path);
    db.ExecuteScript(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, x REAL, b BLOB);"));
    return db;
}

} // namespace

TEST(Sqlite, BindsNamedParametersAndReadsTextUnchanged)
{
    // Declared before the connection, so it is destroyed after it: the database is closed by the
    // time the folder goes away. The other tests keep the same order.
    TempFolder folder;
    SqliteConnection db = OpenWithTable(folder.File(QStringLiteral("a.db")));
    // The quote and the DROP TABLE would end the literal and run as SQL if the value were pasted
    // into the statement instead of bound. The unpaired high surrogate at the end has no valid
    // UTF-8 form.
    const QString odd = QString::fromUtf16(u"\u00e9\U0001F600'; DROP TABLE t; --") + QChar(char16_t(0xD800));
    auto insert = db.Prepare(QStringLiteral("INSERT INTO t (id, n, x, b) VALUES ($id, $n, $x, $b)"));
    // 1 << 40 does not fit in 32 bits, so a narrowing bind or read would lose it. The blob starts
    // with a zero byte, which is why its length of 2 is given explicitly.
    insert.Bind(u"$id", odd).Bind(u"$n", std::int64_t{1} << 40).Bind(u"$x", 2.5).Bind(u"$b", QByteArray("\0\1", 2));
    EXPECT_EQ(insert.Execute(), 1);

    auto select = db.Prepare(QStringLiteral("SELECT id, n, x, b, NULL FROM t WHERE id = $id"));
    select.Bind(u"$id", odd);
    ASSERT_TRUE(select.Step());
    // The file stores UTF-8: a lone surrogate comes back as U+FFFD, everything else unchanged.
    QString stored = odd;
    stored.back() = QChar(char16_t(0xFFFD));
    EXPECT_EQ(select.Text(0), stored);
    EXPECT_EQ(select.Int64(1), std::int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(select.Double(2), 2.5);
    EXPECT_EQ(select.Blob(3), QByteArray("\0\1", 2));
    EXPECT_TRUE(select.IsNull(4));
    EXPECT_EQ(select.OptionalText(4), std::nullopt);
    // The id is the primary key, so one row at most can match and the second Step must report the
    // end.
    EXPECT_FALSE(select.Step());
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT count(*) FROM t")).Integer(), 1);
}

TEST(Sqlite, UnknownParameterAndBadSqlFail)
{
    TempFolder folder;
    SqliteConnection db = OpenWithTable(folder.File(QStringLiteral("a.db")));
    auto statement = db.Prepare(QStringLiteral("SELECT * FROM t WHERE id = $id"));
    // Bind treats an unknown name as a caller's mistake and throws, while BindIfPresent reports
    // the same case by returning false.
    EXPECT_THROW(statement.Bind(u"$other", 1), InvalidOperationException);
    EXPECT_FALSE(statement.BindIfPresent(u"$other", 1));
    EXPECT_THROW(db.Prepare(QStringLiteral("SELEC 1")), SqliteException);
    try {
        // Both rows belong to one statement, and the second collides with the first on the primary
        // key.
        db.Execute(QStringLiteral("INSERT INTO t (id) VALUES ('a'), ('a')"));
        FAIL() << "expected a constraint failure";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ResultCode(), 19); // SQLITE_CONSTRAINT
    }
}

TEST(Sqlite, TransactionRollsBackUnlessCommittedAndDoesNotNest)
{
    TempFolder folder;
    SqliteConnection db = OpenWithTable(folder.File(QStringLiteral("a.db")));
    // The exception leaves the scope before any Commit, so tx is destroyed during unwinding and
    // has rolled back by the time the handler is done. The count of 0 below proves that the insert
    // went with it.
    try {
        ImmediateTransaction tx(db);
        db.Execute(QStringLiteral("INSERT INTO t (id) VALUES ('lost')"));
        throw IOException(QStringLiteral("boom"));
    } catch (const IOException&) {
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT count(*) FROM t")).Integer(), 0);

    {
        ImmediateTransaction tx(db);
        db.Execute(QStringLiteral("INSERT INTO t (id) VALUES ($id)"), {{u"$id", QStringLiteral("kept")}});
        // The refused inner transaction must not disturb the outer one, which stays active and can
        // still commit its row.
        EXPECT_THROW(ImmediateTransaction nested(db), InvalidOperationException);
        EXPECT_TRUE(tx.IsActive());
        tx.Commit();
    }
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT id FROM t")).Text(), QStringLiteral("kept"));
}

TEST(Sqlite, ReadOnlyConnectionRefusesWrites)
{
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("a.db"));
    {
        // The inner scope closes the writing connection before the read-only one opens. The file
        // has to exist by then, because read-only mode does not create it.
        SqliteConnection db = OpenWithTable(path);
        db.Execute(QStringLiteral("INSERT INTO t (id) VALUES ('a')"));
    }
    SqliteOpenOptions options;
    options.Mode = SqliteOpenMode::ReadOnly;
    options.TrustedSchema = false;
    SqliteConnection reader(path, options);
    EXPECT_TRUE(reader.IsReadOnly());
    EXPECT_EQ(reader.Scalar(QStringLiteral("SELECT count(*) FROM t")).Integer(), 1);
    try {
        reader.Execute(QStringLiteral("DELETE FROM t"));
        FAIL() << "expected a read-only refusal";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ResultCode(), 8); // SQLITE_READONLY
    }
    // A failed read-only open must leave nothing behind, so the folder is checked for a stray
    // empty file.
    EXPECT_THROW(SqliteConnection(folder.File(QStringLiteral("missing.db")), options), SqliteException);
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("missing.db"))));
}

TEST(Sqlite, PathIsAFileNameNeverAUri)
{
    TempFolder folder;
    // Read as a SQLite URI, this name would open read-only through mode=ro, turn %41 into A and
    // lose the part after #. The checks below show that the file is writable and exists under its
    // literal name.
    const QString path = folder.File(QStringLiteral("odd?mode=ro&x=%41#frag.db"));
    SqliteConnection db = OpenWithTable(path);
    db.Execute(QStringLiteral("INSERT INTO t (id) VALUES ('a')"));
    EXPECT_FALSE(db.IsReadOnly());
    EXPECT_TRUE(QFile::exists(path));
    // A new SQLite file starts with a rollback journal, so "wal" shows that opening the connection
    // switched the mode.
    EXPECT_EQ(db.Scalar(QStringLiteral("PRAGMA journal_mode")).Text(), QStringLiteral("wal"));
}

TEST(Sqlite, ScalarFunctionsReceiveAndReturnValues)
{
    TempFolder folder;
    SqliteConnection db(folder.File(QStringLiteral("a.db")));
    // The callback chooses by the type of its argument: NULL stays NULL, text is joined to itself,
    // an integer is doubled. A real such as 1.5 matches none of these and reaches the throw.
    db.RegisterFunction(QStringLiteral("twice"), 1, true, [](const QList<SqliteValue>& args) -> SqliteValue {
        if (args[0].IsNull())
            return {};
        if (args[0].IsText())
            return args[0].Text() + args[0].Text();
        if (args[0].IsInteger())
            return args[0].Integer() * 2;
        throw FormatException(QStringLiteral("twice takes text or integers"));
    });
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT twice('\u00e9')")).Text(), QString::fromUtf16(u"\u00e9\u00e9"));
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT twice(21)")).Integer(), 42);
    EXPECT_TRUE(db.Scalar(QStringLiteral("SELECT twice(NULL)")).IsNull());
    try {
        // The callback's FormatException does not arrive as itself: the caller sees a
        // SqliteException whose message still contains the original text.
        db.Scalar(QStringLiteral("SELECT twice(1.5)"));
        FAIL() << "expected the function's error";
    } catch (const SqliteException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("twice takes text or integers")));
    }
}

TEST(Sqlite, BindsByPositionAndFindsParameterPositions)
{
    TempFolder folder;
    SqliteConnection db = OpenWithTable(folder.File(QStringLiteral("a.db")));
    auto insert = db.Prepare(QStringLiteral("INSERT INTO t (id, n) VALUES ($id, $n)"), SqlitePreparation::Persistent);
    EXPECT_EQ(insert.ParameterCount(), 2);
    const int id = insert.ParameterIndex(u"$id");
    const int n = insert.ParameterIndex(u"$n");
    EXPECT_EQ(id, 1);
    EXPECT_EQ(n, 2);
    // Positions start at 1, which leaves 0 free to mean that the statement has no such parameter.
    EXPECT_EQ(insert.ParameterIndex(u"$other"), 0);
    for (int i = 0; i < 3; ++i) { // one persistent statement, run again and again
        insert.Bind(id, QStringLiteral("k%1").arg(i)).Bind(n, i * 10);
        EXPECT_EQ(insert.Execute(), 1);
        // SQLite rejects new bindings on a statement that has run and was not reset. A reset alone
        // keeps the old values, so they are cleared separately.
        insert.Reset();
        insert.ClearBindings();
    }
    // With two parameters, position 3 is out of range and SQLite itself refuses it. That is a
    // different exception type from the one for an unknown name.
    EXPECT_THROW(insert.Bind(3, 1), SqliteException);
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT group_concat(id || '=' || n, ',') FROM t")).Text(), u"k0=0,k1=10,k2=20"_qs);
}

TEST(Sqlite, TextReadsMatchSqlitesUtf16FormForEveryValueKind)
{
    TempFolder folder;
    SqliteConnection db = OpenWithTable(folder.File(QStringLiteral("a.db")));
    // ASCII, non-ASCII, empty, NULL, an integer, a real, ASCII and non-ASCII blobs, an invalid UTF-8
    // blob, a text with an embedded NUL, a long ASCII text
    const QString sql = QStringLiteral(
        "SELECT 'plain text', 'gr\u00fc\u00dfe \U0001F600', '', NULL, 42, 2.5, X'616263', X'C3A9', X'FF41', "
        "CAST(X'610062' AS TEXT), 'abcdefghijklmnopqrstuvwxyz0123456789'");
    auto select = db.Prepare(sql);
    ASSERT_TRUE(select.Step());
    // The same values read through SQLite's own UTF-16 conversion.
    const QByteArray utf8 = sql.toUtf8();
    // A second statement over the same SQL keeps the two readings apart, since SQLite may convert
    // a column value in place when it is read in another encoding.
    sqlite3_stmt* raw = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.Handle(), utf8.constData(), int(utf8.size()), &raw, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
    for (int i = 0; i < select.ColumnCount(); ++i) {
        const void* text16 = sqlite3_column_text16(raw, i);
        // The byte count is asked for after the text, when the value is already in UTF-16, and is
        // halved to give code units. Passing a length keeps the text with the embedded NUL whole.
        const QString expected =
            text16 ? QString::fromUtf16(static_cast<const char16_t*>(text16), sqlite3_column_bytes16(raw, i) / 2)
                   : QString();
        const QString text = select.Text(i);
        EXPECT_EQ(text, expected) << i;
        // QString compares null and empty as equal, so nullness is checked separately. It is what
        // tells the NULL column from the '' column.
        EXPECT_EQ(text.isNull(), expected.isNull()) << i;
        EXPECT_EQ(text.size(), expected.size()) << i;
        EXPECT_EQ(SqliteColumnText(raw, i), expected) << i;
    }
    // The raw statement has no owning wrapper, so it is released by hand while the connection is
    // still open.
    sqlite3_finalize(raw);
    EXPECT_EQ(select.Text(0), u"plain text"_qs);
    EXPECT_EQ(select.Text(1), QString::fromUtf16(u"gr\u00fc\u00dfe \U0001F600"));
    EXPECT_TRUE(select.Text(2).isEmpty());
    EXPECT_TRUE(select.Text(3).isNull());
    EXPECT_EQ(select.OptionalText(3), std::nullopt);
    EXPECT_EQ(select.Text(4), u"42"_qs);
    EXPECT_EQ(select.Text(5), u"2.5"_qs);
    EXPECT_EQ(select.OptionalText(6), std::optional<QString>(u"abc"_qs));
    EXPECT_EQ(select.Text(7), QString::fromUtf16(u"\u00e9"));
    // The length of 3 is needed because the literal contains a NUL, at which fromUtf16 would
    // otherwise stop after "a".
    EXPECT_EQ(select.Text(9), QString::fromUtf16(u"a\0b", 3));
}
