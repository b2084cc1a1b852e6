#include "Quillmere.Tasks.Sync.Client/PreparedSql.h"

#include "Quillmere.Foundation/Sqlite.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Foundation;
using Quillmere::Tasks::Sync::Client::PreparedSql;
using Quillmere::Testing::TempFolder;

// The store's hot write path and the general statement layer must store the same bytes for the
// same text, whatever its code units: a leading U+FEFF is a character, not a byte-order mark, and a
// lone surrogate becomes U+FFFD either way.
TEST(PreparedSql, BindsTextByTheSameRuleAsEveryStatement)
{
    TempFolder folder;
    SqliteConnection db(folder.File(QStringLiteral("a.db")));
    db.ExecuteScript(QStringLiteral("CREATE TABLE t (way TEXT, v TEXT);"));
    const QString texts[] = {
        QString::fromUtf16(u"\uFEFFtitle"),
        QString::fromUtf16(u"\uFFFEtitle"),
        QString(QChar(char16_t(0xD83D))) + u'x',
        QString::fromUtf16(u"caf\u00e9 \U0001F600"),
        QString(),
        QStringLiteral("plain"),
    };
    {
        PreparedSql hot(db, QStringLiteral("INSERT INTO t (way, v) VALUES ('hot', $v)"));
        for (const QString& text : texts) {
            PreparedSql::Use use(hot);
            use->BindText(u"$v", text);
            use->Execute();
        }
    }
    for (const QString& text : texts)
        db.Execute(QStringLiteral("INSERT INTO t (way, v) VALUES ('general', $v)"), {{u"$v", text}});

    auto read = db.Prepare(QStringLiteral("SELECT a.v, b.v, hex(a.v) FROM t a JOIN t b ON a.rowid + $n = b.rowid "
                                          "WHERE a.way = 'hot'"));
    read.Bind(u"$n", std::int64_t(std::size(texts)));
    int rows = 0;
    while (read.Step()) {
        const QString& original = texts[rows];
        EXPECT_EQ(read.Text(0), read.Text(1)) << read.Text(2).toStdString();
        if (!original.isEmpty() && original.front().unicode() == 0xFEFF) {
            EXPECT_TRUE(read.Text(2).startsWith(QStringLiteral("EFBBBF"))) << read.Text(2).toStdString();
        }
        ++rows;
    }
    EXPECT_EQ(rows, int(std::size(texts)));
}
