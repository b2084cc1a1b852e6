/*
 * Pins how a text key becomes a text: the lookup, the filling of numbered placeholders, the choice
 * of plural suffix, and the language tables built into the program. Strings keeps one source for
 * the whole process, so tests that install one with Use end by resetting it. Number formats and
 * plural suffixes follow QLocale's default instead, which CultureScope sets for a block. The
 * TextTables tests mostly read the embedded tables directly and hold the languages to the same
 * keys and placeholders as English.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.App/Controls/AppLanguage.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Tasks.Core/WhenParser.h"

#include "tests/common/TestSupport.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::ArgumentNullException;

namespace {

// Sets the process culture for one test and puts the previous one back.
class CultureScope {
public:
    explicit CultureScope(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~CultureScope() { QLocale::setDefault(m_previous); }

private:
    // A default-constructed QLocale is a copy of the current default, and members are initialised
    // before the constructor's body runs. So this already holds the old culture when setDefault
    // replaces it; scopes that nest must end in reverse order.
    QLocale m_previous;
};

Strings::Lookup TableLookup(QHash<QString, QString> table)
{
    // The table is captured by value, so the lookup can outlive this call. An absent key gives a
    // null string, which is also empty, so the lookup itself does not tell a missing text from an
    // empty one.
    return [table](const QString& key) { return table.value(key); };
}

// The placeholder indexes a text uses ("{0}", "{1}", ...), braces doubled for escaping left out.
QSet<int> Placeholders(const QString& text)
{
    QSet<int> found;
    QString plain = text;
    // Doubled braces go first, or the escaped part of "{{0}} is {0}" would be taken for a
    // placeholder. That text becomes "0 is {0}" and yields the single index 0.
    plain.replace(QStringLiteral("{{"), QString()).replace(QStringLiteral("}}"), QString());
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)\\}"));
    for (const auto& match : placeholder.globalMatch(plain))
        found.insert(match.captured(1).toInt());
    return found;
}

} // namespace

TEST(Strings, GetBeforeUseShowsTheKey)
{
    // An earlier test in the same process may have installed a source; without this reset the test
    // would not see the state before use.
    Strings::ResetForTesting();
    EXPECT_EQ(Strings::Get(QStringLiteral("Sync_Active")), QStringLiteral("[Sync_Active]"));
    // The bracketed key holds no placeholder, so the argument simply goes unused.
    EXPECT_EQ(Strings::Format(QStringLiteral("Sync_Today"), {QStringLiteral("10:00")}), QStringLiteral("[Sync_Today]"));
}

TEST(Strings, UseRequiresALookupAndGetShowsMissingTextsAsTheKey)
{
    // An empty lookup is refused at Use, where the mistake is made, and not at some later Get.
    try {
        Strings::Use({});
        ADD_FAILURE() << "expected an argument error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("source"));
    }
    // "Empty" is in the table without a text and "Missing" is not in it at all. Both must show as
    // the bracketed key, so that a gap is visible on screen instead of a blank label.
    Strings::Use(TableLookup({{QStringLiteral("A"), QStringLiteral("Text A")}, {QStringLiteral("Empty"), QString()}}));
    EXPECT_EQ(Strings::Get(QStringLiteral("A")), QStringLiteral("Text A"));
    EXPECT_EQ(Strings::Get(QStringLiteral("Empty")), QStringLiteral("[Empty]"));
    EXPECT_EQ(Strings::Get(QStringLiteral("Missing")), QStringLiteral("[Missing]"));
    Strings::ResetForTesting();
}

TEST(Strings, FormatTable)
{
    struct Case {
        const char* culture;
        QString text;
        QVariantList arguments;
        QString expected;
    };
    // Numbers take the culture's decimal mark but no group separators: 1.5 is "1,5" in German,
    // while 12345678 stays "12345678". Filling is all or nothing: with the argument 3, "{0} and {
    // alone" keeps even its valid {0}, because one brace does not fit. Surplus arguments are
    // ignored, as the last row shows.
    const std::vector<Case> cases = {
        {"en-US", QStringLiteral("{0} of {1}"), {3, QStringLiteral("Inbox")}, QStringLiteral("3 of Inbox")},
        {"en-US",
         QStringLiteral("{1}, then {0}, then {1}"),
         {QStringLiteral("a"), QStringLiteral("b")},
         QStringLiteral("b, then a, then b")},
        {"en-US", QStringLiteral("{{0}} is {0}"), {7}, QStringLiteral("{0} is 7")},
        {"de-DE", QStringLiteral("{0}"), {qlonglong(12345678)}, QStringLiteral("12345678")},
        {"de-DE", QStringLiteral("{0}"), {-42}, QStringLiteral("-42")},
        {"de-DE", QStringLiteral("{0}"), {1.5}, QStringLiteral("1,5")},
        {"en-US", QStringLiteral("{0}"), {1234567.25}, QStringLiteral("1234567.25")},
        {"fr-FR", QStringLiteral("{0}"), {0.25}, QStringLiteral("0,25")},
        {"en-US", QStringLiteral("{0}"), {true}, QStringLiteral("True")},
        // Placeholders that do not fit: the text unformatted, never an error.
        {"en-US", QStringLiteral("{1} items"), {3}, QStringLiteral("{1} items")},
        {"en-US", QStringLiteral("{0} items"), {}, QStringLiteral("{0} items")},
        {"en-US", QStringLiteral("{0} and { alone"), {3}, QStringLiteral("{0} and { alone")},
        {"en-US", QStringLiteral("{0} and } alone"), {3}, QStringLiteral("{0} and } alone")},
        {"en-US", QStringLiteral("{name}"), {3}, QStringLiteral("{name}")},
        {"en-US", QStringLiteral("{0"), {3}, QStringLiteral("{0")},
        {"en-US", QStringLiteral("{99999999999999999999}"), {3}, QStringLiteral("{99999999999999999999}")},
        {"en-US", QStringLiteral("no placeholders"), {3}, QStringLiteral("no placeholders")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + c.culture);
        // The scope lives for one pass of the loop, so each row starts from the original culture
        // again.
        CultureScope culture(QString::fromLatin1(c.culture));
        EXPECT_EQ(Strings::FormatText(c.text, c.arguments), c.expected);
    }
}

TEST(Strings, PluralSuffixTable)
{
    // The smallest value has no positive counterpart in 64 bits, so a suffix rule that simply
    // negates a negative count would overflow on it.
    const std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* culture;
        std::vector<std::int64_t> counts;
        const char* suffix;
    };
    // The sign is ignored in choosing a suffix. Russian looks at the last two digits first: 11 to
    // 14 take _Many, so 111 does too, while 101 ends in 01 and takes _One. Otherwise a last digit
    // of 1 gives _One, 2 to 4 give _Few and the rest _Many; the two limits end in 08 and 07, hence
    // _Many. French counts 0 as _One, where English, German and Spanish use _Other.
    const std::vector<Case> cases = {
        {"ru-RU", {1, 21, 101, -1, 1001}, "_One"},
        {"ru-RU", {2, 3, 4, 22, -2, 104}, "_Few"},
        {"ru-RU", {11, 111, 12, 13, 14, 112, 0, 5, 20, smallest, largest}, "_Many"},
        {"fr-FR", {-1, 0, 1}, "_One"},
        {"fr-FR", {2, -2, smallest}, "_Other"},
        {"en-US", {1, -1}, "_One"},
        {"en-US", {0, 2, 11, 21, smallest, largest}, "_Other"},
        {"de-DE", {1, -1}, "_One"},
        {"de-DE", {0, 21}, "_Other"},
        {"es-ES", {1}, "_One"},
        {"es-ES", {0, 2}, "_Other"},
    };
    for (const Case& c : cases) {
        CultureScope culture(QString::fromLatin1(c.culture));
        for (const std::int64_t count : c.counts) {
            SCOPED_TRACE(std::string(c.culture) + " " + std::to_string(count));
            EXPECT_EQ(Strings::PluralSuffix(count), QString::fromLatin1(c.suffix));
        }
    }
}

TEST(Strings, PluralPutsTheCountFirst)
{
    // The forms of both languages stand in one table, so the culture alone decides which is
    // picked. No row asks for the Russian singular, since _One holds the English text.
    Strings::Use(TableLookup({
        {QStringLiteral("Items_One"), QStringLiteral("{0} item in {1}")},
        {QStringLiteral("Items_Other"), QStringLiteral("{0} items in {1}")},
        {QStringLiteral("Items_Few"), QStringLiteral("{0} задачи в {1}")},
        {QStringLiteral("Items_Many"), QStringLiteral("{0} задач в {1}")},
    }));
    {
        CultureScope culture(QStringLiteral("en-US"));
        // The count becomes {0} and the caller's arguments move up by one, so "Inbox" fills {1}.
        // Texts for counted keys must be numbered with that in mind.
        EXPECT_EQ(Strings::Plural(QStringLiteral("Items"), 1, {QStringLiteral("Inbox")}),
                  QStringLiteral("1 item in Inbox"));
        EXPECT_EQ(Strings::Plural(QStringLiteral("Items"), 1000, {QStringLiteral("Inbox")}),
                  QStringLiteral("1000 items in Inbox"));
    }
    {
        CultureScope culture(QStringLiteral("ru-RU"));
        EXPECT_EQ(Strings::Plural(QStringLiteral("Items"), 23, {QStringLiteral("Входящих")}),
                  QStringLiteral("23 задачи в Входящих"));
        // The count ends in 08 and so takes _Many, and it must be printed whole, with its sign.
        EXPECT_EQ(
            Strings::Plural(QStringLiteral("Items"), std::numeric_limits<std::int64_t>::min(), {QStringLiteral("X")}),
            QStringLiteral("-9223372036854775808 задач в X"));
    }
    Strings::ResetForTesting();
}

TEST(TextTables, EveryLanguageHasEveryKeyWithTheSamePlaceholders)
{
    const QHash<QString, QString> english = Strings::EmbeddedTable(QStringLiteral("en-US"));
    // English is the yardstick. Were it empty, a language table that is empty too would pass the
    // comparisons below.
    ASSERT_FALSE(english.isEmpty());
    for (const QString& language : AppLanguage::Supported()) {
        SCOPED_TRACE(language.toStdString());
        const QHash<QString, QString> table = Strings::EmbeddedTable(language);
        QStringList keys = table.keys();
        QStringList englishKeys = english.keys();
        // A QHash gives its keys in no fixed order, so both lists are sorted before they are
        // compared as lists.
        keys.sort();
        englishKeys.sort();
        // Counted keys differ by language only in their suffixes; compare the rest directly.
        static const QRegularExpression counted(QStringLiteral("_(One|Few|Many|Other)$"));
        // This only asks that both tables have counted keys or neither has. Which suffixes a
        // language needs is checked by CountedKeysHaveEverySuffixOfTheirLanguage.
        EXPECT_EQ(keys.filter(counted).isEmpty(), englishKeys.filter(counted).isEmpty());
        QStringList plain = keys, englishPlain = englishKeys;
        plain.removeIf([](const QString& k) { return counted.match(k).hasMatch(); });
        englishPlain.removeIf([](const QString& k) { return counted.match(k).hasMatch(); });
        EXPECT_EQ(plain, englishPlain);
        for (const QString& key : plain) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_FALSE(table.value(key).trimmed().isEmpty());
            // Sets are compared, so a translation may reorder or repeat placeholders but may not
            // drop or add one.
            EXPECT_EQ(Placeholders(table.value(key)), Placeholders(english.value(key)));
            // Every placeholder is filled when the listed arguments are given.
            const QSet<int> used = Placeholders(table.value(key));
            // There is one argument for each distinct index, which suffices only if the indexes
            // run from 0 without a gap. A text using {1} alone would get one argument, come back
            // unformatted and fail on its brace. A text that shows a literal brace would fail as
            // well.
            QVariantList arguments;
            for (int i = 0; i < used.size(); ++i)
                arguments.append(QStringLiteral("arg"));
            EXPECT_FALSE(Strings::FormatText(table.value(key), arguments).contains(u'{'));
        }
        // Names with a leading underscore, such as _review, are notes within the language file and
        // must not turn up as texts.
        EXPECT_TRUE(keys.filter(QRegularExpression(QStringLiteral("^_"))).isEmpty());

        // The review list names only keys of the table.
        QFile file(QStringLiteral(":/Strings/") + language + QStringLiteral(".json"));
        // The file is read raw because the table leaves out the _review list that is wanted here.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto root = Quillmere::Foundation::JsonReader::ParseUtf8(file.readAll());
        const auto* review = root.Find(u"_review");
        ASSERT_NE(review, nullptr);
        for (const auto& entry : review->Elements())
            EXPECT_TRUE(table.contains(entry.AsString())) << entry.AsString().toStdString();
    }
}

TEST(TextTables, CountedKeysHaveEverySuffixOfTheirLanguage)
{
    for (const QString& language : AppLanguage::Supported()) {
        SCOPED_TRACE(language.toStdString());
        const QHash<QString, QString> table = Strings::EmbeddedTable(language);
        const QStringList suffixes =
            language == u"ru-RU" ? QStringList{QStringLiteral("_One"), QStringLiteral("_Few"), QStringLiteral("_Many")}
                                 : QStringList{QStringLiteral("_One"), QStringLiteral("_Other")};
        // The first group is greedy, so only the last suffix is split off: "Items_One" gives
        // "Items" and "One".
        static const QRegularExpression counted(QStringLiteral("^(.*)_(One|Few|Many|Other)$"));
        for (const QString& key : table.keys()) {
            const auto match = counted.match(key);
            if (!match.hasMatch())
                continue;
            // Finding one form demands all of them. A base with only _One in the German table
            // fails here for lack of _Other.
            for (const QString& suffix : suffixes) {
                SCOPED_TRACE((match.captured(1) + suffix).toStdString());
                EXPECT_TRUE(table.contains(match.captured(1) + suffix));
            }
            // The reverse check: a suffix the language does not use, such as _Few in German or
            // _Other in Russian, is an entry that no count would ever pick.
            EXPECT_TRUE(suffixes.contains(u'_' + match.captured(2))) << key.toStdString();
        }
    }
}

TEST(TextTables, LookupAnswersInItsLanguageAndFallsBackToEnglish)
{
    EXPECT_EQ(Strings::EmbeddedLookup(QStringLiteral("de-DE"))(QStringLiteral("Sync_Problem")),
              QStringLiteral("Synchronisierungsproblem"));
    EXPECT_EQ(Strings::EmbeddedLookup(QStringLiteral("ru-RU"))(QStringLiteral("Sync_Today")),
              QStringLiteral("сегодня в {0}"));
    // An unknown language answers in English rather than with nothing.
    EXPECT_EQ(Strings::EmbeddedLookup(QStringLiteral("xx-XX"))(QStringLiteral("Sync_Problem")),
              QStringLiteral("Sync problem"));
    // The file has a _review entry, yet neither the language's own table nor the English fallback
    // may give it out as a text.
    EXPECT_EQ(Strings::EmbeddedLookup(QStringLiteral("fr-FR"))(QStringLiteral("_review")), QString());
    // The name must match a language as it stands; a relative path that would lead to the English
    // file gives an empty table.
    EXPECT_TRUE(Strings::EmbeddedTable(QStringLiteral("../en-US")).isEmpty());

    Strings::Use(Strings::EmbeddedLookup(QStringLiteral("es-ES")));
    EXPECT_EQ(
        Strings::Format(QStringLiteral("Sync_ProblemLine"), {QStringLiteral("server_busy"), QStringLiteral("10:30")}),
        QStringLiteral("Problema de sincronización (server_busy). Próximo intento: 10:30."));
    EXPECT_EQ(Strings::Get(QStringLiteral("No_Such_Key")), QStringLiteral("[No_Such_Key]"));
    Strings::ResetForTesting();
}

// The When box's hint gives examples: each must be text the parser reads in that language, or the
// hint teaches words that choose nothing.
TEST(TextTables, TheWhenHintsExamplesAreReadInTheirLanguage)
{
    // The examples stand in the brackets, after each language's "for example".
    const QRegularExpression examples(
        QStringLiteral("\\((?:e\\.g\\.|z\\. B\\.|p\\. ex\\.|p\\. ej\\.,|например,) (.+)\\)$"));
    // A fixed day keeps the outcome independent of the date on which the tests run.
    const Quillmere::Foundation::Date today = Quillmere::Foundation::Date::FromYmd(2026, 12, 14);
    for (const char16_t* language : {u"en-US", u"de-DE", u"fr-FR", u"es-ES", u"ru-RU"}) {
        const QString name = QString::fromUtf16(language);
        SCOPED_TRACE(name.toStdString());
        const QString hint = Strings::EmbeddedLookup(name)(QStringLiteral("WhenPicker_TypePlaceholder"));
        const QRegularExpressionMatch match = examples.match(hint);
        ASSERT_TRUE(match.hasMatch()) << hint.toStdString();
        // The examples are separated by a comma and a space, so no single example may contain that
        // pair. The comma in the Spanish "p. ej.," belongs to the prefix the pattern has already
        // consumed.
        const QStringList words = match.captured(1).split(QStringLiteral(", "));
        ASSERT_GE(words.size(), 3) << hint.toStdString();
        const auto* culture = Quillmere::Foundation::Culture::Find(QStringView(language));
        ASSERT_NE(culture, nullptr);
        // Only that the parser finds a meaning is checked, not which date it chooses.
        for (const QString& word : words)
            EXPECT_TRUE(Quillmere::Tasks::Core::WhenParser::Parse(word, today, culture).has_value())
                << word.toStdString();
    }
}
