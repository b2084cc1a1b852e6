// Every text key the program's code asks for by name exists in every language file. The table of keys is
// built from the sources themselves: each Strings::Get, Format or Plural call whose key argument holds
// string literals (a ternary names two) contributes them; a Plural key needs each plural form of the
// language. Keys built at run time from tables are covered by those tables' own tests.
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace Quillmere::Tasks::App;

namespace {

struct KeyUse {
    QString Key;
    bool Plural = false;
    QString Where; // "File.cpp:123"
};

// The first argument of a call that starts at `open` (just after its "("): the text up to the comma
// or closing parenthesis at the call's own depth, string literals skipped whole.
QString FirstArgument(const QString& text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            for (++i; i < text.size() && text[i] != u'"'; ++i)
                if (text[i] == u'\\')
                    ++i;
            continue;
        }
        if (c == u'(' || c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u'}' || c == u']') {
            if (depth == 0)
                return text.mid(open, i - open);
            --depth;
        } else if (c == u',' && depth == 0) {
            return text.mid(open, i - open);
        }
    }
    return {};
}

// Whether the literal at [start, end) of a key argument is a key by itself: the whole argument or a
// branch of a ternary, with or without its string wrapper. A literal the key is built from ("Icon_" +
// name) or one a condition tests (startsWith("project:")) is not.
bool IsWholeKey(const QString& argument, qsizetype start, qsizetype end)
{
    static const QRegularExpression before(QStringLiteral("(^|[?]|[^:]:)\\s*(QStringLiteral\\(|QLatin1String\\(|"
                                                          "QString::fromLatin1\\(|QString::fromUtf8\\()?\\s*(u8?)?$"));
    static const QRegularExpression after(QStringLiteral("^(\\s*\\))?(_qs)?\\s*($|:(?!:))"));
    return before.match(argument.left(start)).hasMatch() && after.match(argument.mid(end)).hasMatch();
}

QList<KeyUse> KeysAskedByTheCode()
{
    static const QRegularExpression call(QStringLiteral("\\bStrings::(Get|Format|Plural)\\("));
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    const QString root = QStringLiteral(QUILLMERE_APP_SOURCE_DIR);
    QList<KeyUse> uses;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QStringLiteral("/Strings.cpp")) || path.endsWith(QStringLiteral("/Strings.h")))
            continue; // the definitions themselves
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Comment lines describe calls; they ask for nothing.
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (QString& line : lines)
            if (line.trimmed().startsWith(QStringLiteral("//")))
                line.clear();
        const QString text = lines.join(u'\n');
        for (const auto& match : call.globalMatch(text)) {
            const QString argument = FirstArgument(text, match.capturedEnd());
            const int lineNumber = static_cast<int>(text.left(match.capturedStart()).count(u'\n')) + 1;
            const QString where = path.mid(root.size() + 1) + u':' + QString::number(lineNumber);
            for (const auto& key : literal.globalMatch(argument))
                if (IsWholeKey(argument, key.capturedStart(), key.capturedEnd()))
                    uses.append({key.captured(1), match.captured(1) == QStringLiteral("Plural"), where});
        }
    }
    return uses;
}

QStringList PluralSuffixes(const QString& language)
{
    if (language == QStringLiteral("ru-RU"))
        return {QStringLiteral("_One"), QStringLiteral("_Few"), QStringLiteral("_Many")};
    return {QStringLiteral("_One"), QStringLiteral("_Other")};
}

} // namespace

TEST(StringKeys, TheScanFindsTheCallsItMustSee)
{
    // The scanner's own check: keys from a plain call, a Format, a Plural and a ternary are all found.
    std::map<QString, bool> found;
    for (const KeyUse& use : KeysAskedByTheCode())
        found[use.Key] = found[use.Key] || use.Plural;
    for (const char* key : {"Card_RepeatDialogTitle", "Dialog_OK", "Later_HideItems", "Later_ShowItems"})
        EXPECT_TRUE(found.count(QString::fromLatin1(key))) << key;
    EXPECT_GT(found.size(), 200u);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const auto& entry) { return entry.second; }))
        << "no Plural call was found";
}

TEST(StringKeys, EveryKeyTheCodeAsksForIsInEveryLanguageFile)
{
    const QList<KeyUse> uses = KeysAskedByTheCode();
    ASSERT_FALSE(uses.isEmpty());
    for (const QString& language : {QStringLiteral("en-US"), QStringLiteral("de-DE"), QStringLiteral("es-ES"),
                                    QStringLiteral("fr-FR"), QStringLiteral("ru-RU")}) {
        const QHash<QString, QString> table = Strings::EmbeddedTable(language);
        ASSERT_FALSE(table.isEmpty()) << language.toStdString();
        const QString file = QStringLiteral("Resources/Strings/") + language + QStringLiteral(".json");
        std::set<QString> reported;
        for (const KeyUse& use : uses) {
            const QStringList wanted =
                use.Plural ? [&] {
                    QStringList forms;
                    for (const QString& suffix : PluralSuffixes(language))
                        forms.append(use.Key + suffix);
                    return forms;
                }()
                           : QStringList{use.Key};
            for (const QString& key : wanted)
                if (table.value(key).isEmpty() && reported.insert(key).second)
                    ADD_FAILURE() << file.toStdString() << " has no text for \"" << key.toStdString()
                                  << "\" (asked for at " << use.Where.toStdString() << ")";
        }
    }
}
