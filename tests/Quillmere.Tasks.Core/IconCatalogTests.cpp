/*
 * Checks the emoji catalog at three levels: the loaded table, the search over it and the reader
 * that parses the tab-separated resources. The table tests pin counts, block ends and the link
 * between id and glyph, so a changed data file shows up at once. The search tests combine query
 * words, locale, category and limit, and often build the expected ids by scanning Entries()
 * themselves. The reader tests pass small byte strings straight to IconCatalogData, which lets
 * them try malformed input without touching the real tables.
 */
#include "Quillmere.Tasks.Core/IconCatalog.h"
#include "Quillmere.Tasks.Core/IconCatalogData.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <QSet>

#include <thread>
#include <vector>

using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::FormatException;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Tasks::Core::IconCatalog;
using Quillmere::Tasks::Core::IconCatalogData;
using Quillmere::Tasks::Core::IconEntry;

namespace {

// Keeps the order of the entries, so comparing the ids also checks the order of a search result.
QStringList IdsOf(const QList<IconEntry>& entries)
{
    QStringList ids;
    for (const IconEntry& entry : entries)
        ids.append(entry.Id);
    return ids;
}

// Compares the whole id, so a sequence is not found by its first code point. The pointer leads
// into the list behind Entries() and is not owned by the caller; it relies on Entries() returning
// a reference to a list that stays alive.
const IconEntry* FindEntry(const QString& id)
{
    for (const IconEntry& entry : IconCatalog::Entries()) {
        if (entry.Id == id)
            return &entry;
    }
    return nullptr;
}

// Walks the list once with a single index that moves from block to block. The counts add up to
// 3624, so a new data table needs the total, the counts and perhaps the end rows changed together.
TEST(IconCatalogTableTest, CategoriesHaveTheirCountsAndEnds)
{
    // The position of a row in the vector is the category number, so the rows must not be
    // reordered.
    struct Category {
        int count;
        const char* firstId;
        const char* firstName;
        const char* lastId;
        const char* lastName;
    };
    const std::vector<Category> categories{
        {163, "1F600", "grinning face", "1F4A4", "zzz"},
        {2136, "1F44B", "waving hand", "1F463", "footprints"},
        {144, "1F435", "monkey face", "1FABA", "nest with eggs"},
        {132, "1F347", "grapes", "1F3FA", "amphora"},
        {218, "1F30D", "globe showing Europe-Africa", "1F30A", "water wave"},
        {86, "1F383", "jack-o-lantern", "1FAA2", "knot"},
        {255, "1F453", "glasses", "1FAAA", "identification card"},
        {221, "1F3E7", "ATM sign", "1F532", "black square button"},
        {269, "1F3C1", "chequered flag", "1F3F4-E0067-E0062-E0077-E006C-E0073-E007F", "flag: Wales"},
    };
    const QList<IconEntry>& entries = IconCatalog::Entries();
    // Stops the test on a wrong total, because the indexing below depends on a filled list.
    ASSERT_EQ(entries.size(), 3624);

    // Categories follow each other in file order, each one block.
    qsizetype at = 0;
    for (int category = 0; category < int(categories.size()); ++category) {
        SCOPED_TRACE(category);
        const Category& expected = categories[category];
        const IconEntry& first = entries[at];
        EXPECT_EQ(first.Id, QString::fromUtf8(expected.firstId));
        EXPECT_EQ(first.Name, QString::fromUtf8(expected.firstName));
        qsizetype count = 0;
        // The bound is tested before the element is read, since the last block runs up to the end
        // of the list.
        while (at < entries.size() && entries[at].Category == category) {
            ++count;
            ++at;
        }
        EXPECT_EQ(count, expected.count);
        // The loop leaves at one past the block, so the last entry of the category is one step
        // back.
        const IconEntry& last = entries[at - 1];
        EXPECT_EQ(last.Id, QString::fromUtf8(expected.lastId));
        EXPECT_EQ(last.Name, QString::fromUtf8(expected.lastName));
    }
    // Entries left over here would belong to a category that turns up a second time or has no row
    // above.
    EXPECT_EQ(at, entries.size());
}

// Rebuilds each glyph from its id. The id 263A-FE0F, for example, splits into two hexadecimal
// numbers whose characters, joined in that order, must equal the stored glyph.
TEST(IconCatalogTableTest, GlyphsAreTheCodePointsOfTheirIds)
{
    QSet<QString> ids;
    for (const IconEntry& entry : IconCatalog::Entries()) {
        QString glyph;
        for (const QString& point : entry.Id.split(u'-')) {
            bool ok = false;
            const char32_t code = point.toUInt(&ok, 16);
            ASSERT_TRUE(ok) << entry.Id.toStdString();
            // Writing the number back enforces one spelling: upper case and at least four digits,
            // so 0x23 has to appear as 0023. Without this, two spellings of one code point could
            // pass as different ids.
            EXPECT_EQ(point, QStringLiteral("%1").arg(uint(code), 4, 16, QChar(u'0')).toUpper());
            // Code points above U+FFFF take two QChar units, which is why the conversion goes
            // through fromUcs4 and not through a single QChar.
            glyph += QString::fromUcs4(&code, 1);
        }
        EXPECT_EQ(entry.Glyph, glyph) << entry.Id.toStdString();
        EXPECT_FALSE(entry.Name.isEmpty()) << entry.Id.toStdString();
        ids.insert(entry.Id);
    }
    // The set drops duplicates, so equal sizes prove that no id occurs twice.
    EXPECT_EQ(ids.size(), IconCatalog::Entries().size());
}

TEST(IconCatalogTableTest, TellingRows)
{
    // The smallest code point here needs zeros in front, and the glyph is a plain # followed by
    // two combining characters.
    const IconEntry* keycap = FindEntry(QStringLiteral("0023-FE0F-20E3"));
    ASSERT_NE(keycap, nullptr);
    EXPECT_EQ(*keycap, (IconEntry{QStringLiteral("0023-FE0F-20E3"), QStringLiteral("#\uFE0F\u20E3"), 7,
                                  QStringLiteral("keycap: #")}));

    const IconEntry* smiling = FindEntry(QStringLiteral("263A-FE0F"));
    ASSERT_NE(smiling, nullptr);
    EXPECT_EQ(*smiling, (IconEntry{QStringLiteral("263A-FE0F"), QStringLiteral("\u263A\uFE0F"), 0,
                                   QStringLiteral("smiling face")}));
    // The variation selector FE0F belongs to the id, so the bare code point is not an entry of its
    // own.
    EXPECT_EQ(FindEntry(QStringLiteral("263A")), nullptr);

    const IconEntry* heart = FindEntry(QStringLiteral("2764-FE0F-200D-1F525"));
    ASSERT_NE(heart, nullptr);
    EXPECT_EQ(heart->Category, 0);
    EXPECT_EQ(heart->Name, QStringLiteral("heart on fire"));

    // Skin-tone and hair components are left out; toned people stay.
    EXPECT_EQ(FindEntry(QStringLiteral("1F3FB")), nullptr);
    EXPECT_EQ(FindEntry(QStringLiteral("1F9B0")), nullptr);
    ASSERT_NE(FindEntry(QStringLiteral("1F44B-1F3FB")), nullptr);
    EXPECT_EQ(FindEntry(QStringLiteral("1F44B-1F3FB"))->Category, 1);
}

// Every table must have 25 entries and every key must also be in the English one. As the sizes are
// equal, the key sets are then the same. Each key must also belong to a catalog entry, or its
// aliases could never be found.
TEST(IconCatalogTableTest, AliasTablesCoverTheSameEmoji)
{
    struct Table {
        const char* locale;
        const char* rocket;
        const char* hospital;
    };
    // The strings are compared exactly as stored, including the blank that the French table puts
    // before each semicolon.
    const std::vector<Table> tables{
        {"en-US", "rocket; space; spacecraft", "hospital; health; medicine"},
        {"ru-RU", "ракета; космос; космический корабль", "больница; здоровье; медицина"},
        {"de-DE", "Rakete; Weltraum; Raumfahrzeug", "Krankenhaus; Gesundheit; Medizin"},
        {"es-ES", "cohete; espacio; nave espacial", "hospital; salud; medicina"},
        {"fr-FR", "fusée ; espace ; vaisseau spatial", "hôpital ; santé ; médecine"},
    };
    const QHash<QString, QString>& english = IconCatalog::Aliases(u"en-US");
    for (const Table& table : tables) {
        SCOPED_TRACE(table.locale);
        const QHash<QString, QString>& aliases = IconCatalog::Aliases(QString::fromUtf8(table.locale));
        EXPECT_EQ(aliases.size(), 25);
        EXPECT_EQ(aliases.value(QStringLiteral("1F680")), QString::fromUtf8(table.rocket));
        EXPECT_EQ(aliases.value(QStringLiteral("1F3E5")), QString::fromUtf8(table.hospital));
        for (auto it = aliases.cbegin(); it != aliases.cend(); ++it) {
            EXPECT_TRUE(english.contains(it.key())) << it.key().toStdString();
            EXPECT_NE(FindEntry(it.key()), nullptr) << it.key().toStdString();
        }
    }
    EXPECT_EQ(IconCatalog::Aliases(u"de-DE").value(QStringLiteral("1F3D6-FE0F")),
              QStringLiteral("Strand; Urlaub; Reise"));
    EXPECT_EQ(IconCatalog::Aliases(u"es-ES").value(QStringLiteral("26BD")),
              QStringLiteral("fútbol americano; fútbol; deporte"));
}

TEST(IconCatalogSearchTest, EmptyQueryListsTheCatalogFromTheStart)
{
    const QList<IconEntry> firstTen = IconCatalog::Entries().mid(0, 10);
    EXPECT_EQ(IconCatalog::Search(QStringLiteral(""), QStringLiteral("en-US"), -1, 10), firstTen);
    // A query of nothing but blanks contains no words and therefore acts like the empty one.
    EXPECT_EQ(IconCatalog::Search(QStringLiteral(" \t "), QStringLiteral("en-US"), -1, 10), firstTen);
    EXPECT_EQ(firstTen.first().Name, QStringLiteral("grinning face"));
    // A limit beyond the size of the catalog is allowed and returns every entry.
    EXPECT_EQ(IconCatalog::Search(QStringLiteral(""), QStringLiteral("en-US"), -1, 100000).size(), 3624);
}

// English words are found under other locales too, and so are Russian ones, as the de-DE row with
// the Russian word shows. German, French and Spanish aliases need their own locale: Weltraum finds
// nothing under en-US or ru-RU. The language part decides, in either case, so de, FR and fr-CA
// work. A locale without a table, such as pt-BR, still finds the English alias spacecraft.
TEST(IconCatalogSearchTest, WordsMatchNamesAliasesAndGlyphsByLocale)
{
    struct Case {
        const char* query;
        const char* locale;
        QStringList ids;
    };
    const QStringList rocket{QStringLiteral("1F680")};
    const std::vector<Case> cases{
        {"rocket", "en-US", rocket},
        {"ROCKET", "fr-FR", rocket},
        {"spacecraft", "en-US", rocket},
        {"Weltraum", "de-DE", rocket},
        {"weltraum", "de", rocket},
        {"Weltraum", "en-US", {}},
        {"Weltraum", "ru-RU", {}},
        {"ракета", "en-US", rocket},
        {"РАКЕТА", "de-DE", rocket},
        {"ракета", "", rocket},
        {"spacecraft", "pt-BR", rocket},
        {"Weltraum", "pt-BR", {}},
        {"fusée", "FR", rocket},
        {"FUSÉE", "fr-CA", rocket},
        {"fusée", "en-US", {}},
        {"nave espacial", "es-ES", rocket},
        {"Urlaub", "de-DE", {QStringLiteral("1F3D6-FE0F")}},
        {"rocket space", "en-US", rocket},
        {"rocket банан", "en-US", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + c.locale);
        EXPECT_EQ(IdsOf(IconCatalog::Search(QString::fromUtf8(c.query), QString::fromUtf8(c.locale), -1, 50)), c.ids);
    }
}

// The expected ids come from the names alone, so the test also relies on no English or Russian
// alias adding another match for both words. The doubled blank in the query must not produce an
// empty word.
TEST(IconCatalogSearchTest, EveryWordMustMatch)
{
    QStringList expected;
    for (const IconEntry& entry : IconCatalog::Entries()) {
        if (entry.Name.contains(u"grinning", Qt::CaseInsensitive) && entry.Name.contains(u"face", Qt::CaseInsensitive))
            expected.append(entry.Id);
    }
    // Guards against a comparison of two empty or trivial lists, which would prove little.
    ASSERT_GE(expected.size(), 2);
    const QStringList found =
        IdsOf(IconCatalog::Search(QStringLiteral("grinning  face"), QStringLiteral("en-US"), -1, 1000));
    EXPECT_EQ(found, expected);
    // Shows that the second word narrows the result; a search that joined the words with "or"
    // would return at least as many entries as face alone.
    EXPECT_LT(found.size(),
              IdsOf(IconCatalog::Search(QStringLiteral("face"), QStringLiteral("en-US"), -1, 1000)).size());
}

TEST(IconCatalogSearchTest, GlyphsAreFoundByThemselves)
{
    const QList<IconEntry> grinning = IconCatalog::Search(QStringLiteral("\U0001F600"), QStringLiteral("en-US"), -1, 5);
    // One result means that no other glyph in the catalog contains this character.
    ASSERT_EQ(grinning.size(), 1);
    EXPECT_EQ(grinning.first().Name, QStringLiteral("grinning face"));

    // A glyph inside a longer sequence finds that sequence too: the rocket finds the astronauts.
    const QString rocket = QStringLiteral("\U0001F680");
    QStringList withRocket;
    for (const IconEntry& entry : IconCatalog::Entries()) {
        if (entry.Glyph.contains(rocket))
            withRocket.append(entry.Id);
    }
    const QStringList found = IdsOf(IconCatalog::Search(rocket, QStringLiteral("en-US"), -1, 100));
    EXPECT_EQ(found, withRocket);
    EXPECT_TRUE(found.contains(QStringLiteral("1F9D1-200D-1F680")));
    // Results keep catalog order, and the astronauts stand in an earlier category than the rocket
    // itself.
    EXPECT_EQ(found.last(), QStringLiteral("1F680"));

    // The query lacks the selector FE0F that the stored glyph ends with. It is found all the same
    // because the glyph only has to contain the query.
    const QStringList smiling = IdsOf(IconCatalog::Search(QStringLiteral("\u263A"), QStringLiteral("en-US"), -1, 5));
    EXPECT_EQ(smiling, QStringList{QStringLiteral("263A-FE0F")});
}

// The limit counts entries after the category filter. If the first matches were cut off before
// filtering, a search in category 1 could return fewer than three although more exist.
TEST(IconCatalogSearchTest, CategoryAndLimitNarrowTheResult)
{
    const QList<IconEntry> people = IconCatalog::Search(QStringLiteral("face"), QStringLiteral("en-US"), 1, 1000);
    ASSERT_FALSE(people.isEmpty());
    for (const IconEntry& entry : people)
        EXPECT_EQ(entry.Category, 1) << entry.Id.toStdString();
    const QList<IconEntry> everywhere = IconCatalog::Search(QStringLiteral("face"), QStringLiteral("en-US"), -1, 1000);
    EXPECT_GT(everywhere.size(), people.size());

    EXPECT_EQ(IconCatalog::Search(QStringLiteral("face"), QStringLiteral("en-US"), 1, 3), people.mid(0, 3));
    EXPECT_EQ(IconCatalog::Search(QStringLiteral("face"), QStringLiteral("en-US"), -1, 1), everywhere.mid(0, 1));
    // Categories run from 0 to 8. A number past the end is no error and simply matches nothing.
    EXPECT_TRUE(IconCatalog::Search(QStringLiteral("face"), QStringLiteral("en-US"), 9, 10).isEmpty());

    // An empty query still obeys the category, so this returns the whole last block with its 269
    // entries.
    const QList<IconEntry> flags = IconCatalog::Search(QStringLiteral(""), QStringLiteral("en-US"), 8, 1000);
    ASSERT_EQ(flags.size(), 269);
    EXPECT_EQ(flags.first().Name, QStringLiteral("chequered flag"));
}

TEST(IconCatalogSearchTest, ArgumentErrors)
{
    // The flag range says which of the two exception types is right for the argument. Both
    // handlers check the parameter name, and the wrong type fails through the check on range. An
    // exception of any other type leaves the lambda and fails the test.
    const auto expectParam = [](auto call, const char* param, bool range) {
        try {
            call();
            ADD_FAILURE() << "accepted a bad " << param;
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_TRUE(range) << param;
            EXPECT_EQ(e.ParamName(), QString::fromUtf8(param));
        } catch (const ArgumentNullException& e) {
            EXPECT_FALSE(range) << param;
            EXPECT_EQ(e.ParamName(), QString::fromUtf8(param));
        }
    };
    const QString en = QStringLiteral("en-US");
    // A null query is refused, whereas the empty query in the tests above lists the catalog.
    expectParam([&] { IconCatalog::Search(QString(), en, -1, 10); }, "query", false);
    expectParam([&] { IconCatalog::Search(QStringLiteral("a"), QString(), -1, 10); }, "locale", false);
    // Zero is already out of range, so the smallest valid limit is 1.
    expectParam([&] { IconCatalog::Search(QStringLiteral("a"), en, -1, 0); }, "limit", true);
    expectParam([&] { IconCatalog::Search(QStringLiteral("a"), en, -1, -5); }, "limit", true);
}

TEST(IconCatalogSearchTest, ThreadsMaySearchFromFirstUse)
{
    // Each test runs in its own process, so these threads race to load the catalog.
    constexpr int ThreadCount = 4;
    // Sized before the threads start, so the vector never reallocates while they run. Each thread
    // writes its own element, which is why no lock is needed.
    std::vector<QList<IconEntry>> results(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&results, t] {
            results[t] = IconCatalog::Search(QStringLiteral("cat"), QStringLiteral("fr-FR"), -1, 500);
        });
    // All threads must be joined before results is read; joining also makes their writes visible
    // to this thread.
    for (std::thread& thread : threads)
        thread.join();
    // Four empty lists would be equal as well, so the first is checked for content before the
    // comparison.
    ASSERT_FALSE(results[0].isEmpty());
    for (int t = 1; t < ThreadCount; ++t)
        EXPECT_EQ(results[t], results[0]);
    EXPECT_TRUE(IdsOf(results[0]).contains(QStringLiteral("1F431")));
}

// The message has to show the full resource name: the short name passed in, with the prefix in
// front and .tsv behind it.
TEST(IconCatalogDataTest, MissingResourceIsNamed)
{
    EXPECT_THROW_MESSAGE(IconCatalogData::Resource(QStringLiteral("emoji-15")), InvalidOperationException,
                         QStringLiteral("Missing icon catalog resource: Quillmere.Tasks.Icons.emoji-15.tsv"));
    EXPECT_FALSE(IconCatalogData::Resource(QStringLiteral("aliases-fr")).isEmpty());
}

TEST(IconCatalogDataTest, LinesEndWithCrLfCrOrLf)
{
    const QString name = QStringLiteral("test");
    const QList<IconEntry> expected{
        {QStringLiteral("1F600"), QStringLiteral("a"), 0, QStringLiteral("one")},
        {QStringLiteral("1F601"), QStringLiteral("b"), 3, QStringLiteral("two")},
        {QStringLiteral("1F602"), QStringLiteral("c"), 8, QStringLiteral("three")},
    };
    // The texts mix the three line ends, and the second has none after its last line. The third
    // starts with a UTF-8 byte order mark, which must not end up in the first id, and has a fifth
    // field, which is ignored. The mark is a literal of its own because a hexadecimal escape takes
    // in every hex digit that follows, so 1F600 would become part of it.
    const char* texts[]{
        "1F600\ta\t0\tone\r\n1F601\tb\t3\ttwo\r\n1F602\tc\t8\tthree\r\n",
        "1F600\ta\t0\tone\n1F601\tb\t3\ttwo\r1F602\tc\t8\tthree",
        "\xEF\xBB\xBF"
        "1F600\ta\t0\tone\r\n1F601\tb\t3\ttwo\tmore\n1F602\tc\t8\tthree\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IconCatalogData::ReadEntries(QByteArrayView(text), name), expected);
    }
    // Empty input has no lines and is not treated as malformed.
    EXPECT_TRUE(IconCatalogData::ReadEntries(QByteArrayView(""), name).isEmpty());

    // An alias line is split at its first tab only. The tab after ball therefore stays in the
    // value, unlike in the emoji table, where extra fields are dropped.
    const QHash<QString, QString> aliases =
        IconCatalogData::ReadAliases(QByteArrayView("1F680\trocket; space\r\n26BD\tball\twith tab\r\n"), name);
    EXPECT_EQ(aliases, (QHash<QString, QString>{{QStringLiteral("1F680"), QStringLiteral("rocket; space")},
                                                {QStringLiteral("26BD"), QStringLiteral("ball\twith tab")}}));
}

// One bad line rejects the whole table. The messages carry the table name and a line number that
// starts at 1, so the faulty row can be found in the data.
TEST(IconCatalogDataTest, MalformedLinesFailTheLoading)
{
    const QString name = QStringLiteral("emoji-test");
    EXPECT_THROW_MESSAGE(IconCatalogData::ReadEntries(QByteArrayView("1F600\ta\t0\tone\r\n1F601\tb\t3\r\n"), name),
                         FormatException,
                         QStringLiteral("Icon catalog table emoji-test, line 2: an emoji line needs four fields."));
    // An empty line between rows counts as a line with too few fields and is not skipped. Only the
    // line end after the last row is free of this.
    EXPECT_THROW_MESSAGE(
        IconCatalogData::ReadEntries(QByteArrayView("1F600\ta\t0\tone\r\n\r\n1F601\tb\t3\ttwo\r\n"), name),
        FormatException, QStringLiteral("Icon catalog table emoji-test, line 2: an emoji line needs four fields."));
    EXPECT_THROW_MESSAGE(
        IconCatalogData::ReadEntries(QByteArrayView("1F600\ta\tx1\tone\r\n"), name), FormatException,
        QStringLiteral("Icon catalog table emoji-test, line 1: the category 'x1' is not a decimal number."));
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. The message names
    // no line, unlike those for the other faults.
    EXPECT_THROW_MESSAGE(IconCatalogData::ReadEntries(QByteArrayView("1F600\t\xC3\x28\t0\tone\r\n"), name),
                         FormatException, QStringLiteral("Icon catalog table emoji-test is not UTF-8 text."));
    EXPECT_THROW_MESSAGE(IconCatalogData::ReadAliases(QByteArrayView("1F680 rocket\r\n"), name), FormatException,
                         QStringLiteral("Icon catalog table emoji-test, line 1: an alias line needs a tab."));
    // A repeated id is an error and does not silently replace the earlier alias; the number given
    // is that of the second occurrence.
    EXPECT_THROW_MESSAGE(IconCatalogData::ReadAliases(QByteArrayView("1F680\trocket\r\n1F680\tspace\r\n"), name),
                         FormatException,
                         QStringLiteral("Icon catalog table emoji-test, line 2: the id '1F680' has an alias already."));
}

} // namespace
