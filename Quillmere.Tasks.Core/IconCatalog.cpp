/*
 * Loads the emoji list and the alias tables of five languages once and answers searches over them.
 * Public methods reach the shared catalog through Data(), whose first call runs Load(). Load()
 * also keeps case-folded copies of names and aliases, so Search folds only the words of the query
 * and then compares plain substrings. The loaded catalog is const, and the references handed out
 * stay valid until the program's statics are destroyed.
 */
#include "Quillmere.Tasks.Core/IconCatalog.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/CaseFolding.h"
#include "Quillmere.Tasks.Core/IconCatalogData.h"

#include <QStringList>

#include <array>

namespace Quillmere::Tasks::Core {

using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;

namespace {

// The values index the arrays in Catalog and AliasTables in Load(), so a new language goes before
// LanguageCount and needs its table name at the same position.
enum Language { English, Russian, German, Spanish, French, LanguageCount };

struct Catalog {
    std::array<QHash<QString, QString>, LanguageCount> Aliases;
    // Case-folded copies of the aliases, keyed like Aliases, for matching.
    std::array<QHash<QString, QString>, LanguageCount> FoldedAliases;
    QList<IconEntry> Entries;
    QStringList FoldedNames; // parallel to Entries
};

Catalog Load()
{
    static constexpr std::array<const char16_t*, LanguageCount> AliasTables{u"aliases-en", u"aliases-ru", u"aliases-de",
                                                                            u"aliases-es", u"aliases-fr"};
    Catalog catalog;
    for (int language = 0; language < LanguageCount; ++language) {
        const QString name = QString::fromUtf16(AliasTables[language]);
        // The bytes are a temporary that lives until the end of this statement, which is long
        // enough because the reader returns strings of its own.
        catalog.Aliases[language] = IconCatalogData::ReadAliases(IconCatalogData::Resource(name), name);
        for (auto it = catalog.Aliases[language].cbegin(); it != catalog.Aliases[language].cend(); ++it)
            catalog.FoldedAliases[language].insert(it.key(), CaseFolding::Fold(it.value()));
    }
    const QString emoji = QStringLiteral("emoji-14");
    catalog.Entries = IconCatalogData::ReadEntries(IconCatalogData::Resource(emoji), emoji);
    catalog.FoldedNames.reserve(catalog.Entries.size());
    // Appends one folded name per entry in the same order, because Search uses one index for both
    // lists.
    for (const IconEntry& entry : catalog.Entries)
        catalog.FoldedNames.append(CaseFolding::Fold(entry.Name));
    return catalog;
}

const Catalog& Data()
{
    // Initialisation of a local static is thread-safe, and concurrent first callers wait for it.
    // If Load() throws, the static stays uninitialised and the next call tries again.
    static const Catalog catalog = Load();
    return catalog;
}

Language LanguageOf(QStringView locale)
{
    const qsizetype dash = locale.indexOf(u'-');
    // "de-AT" gives "de", while "ru_RU" has no dash, is compared whole and so falls through to
    // English.
    const QString language = (dash < 0 ? locale : locale.left(dash)).toString().toLower();
    if (language == u"ru")
        return Russian;
    if (language == u"de")
        return German;
    if (language == u"es")
        return Spanish;
    if (language == u"fr")
        return French;
    return English;
}

QStringList WordsOf(QStringView query)
{
    QStringList words;
    qsizetype start = -1;
    // Runs one step past the end and treats that position as a space, which closes a word that
    // reaches the end of the query. A blank query gives no words.
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool space = i == query.size() || query[i].isSpace();
        if (space && start >= 0) {
            words.append(query.mid(start, i - start).toString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

// Both strings must be folded already, since the comparison itself is case-sensitive. An id
// without an alias simply does not match.
bool AliasContains(const QHash<QString, QString>& foldedAliases, const QString& id, const QString& foldedWord)
{
    const auto alias = foldedAliases.constFind(id);
    return alias != foldedAliases.constEnd() && alias->contains(foldedWord, Qt::CaseSensitive);
}

} // namespace

const QList<IconEntry>& IconCatalog::Entries()
{
    return Data().Entries;
}

const QHash<QString, QString>& IconCatalog::Aliases(QStringView locale)
{
    return Data().Aliases[LanguageOf(locale)];
}

QList<IconEntry> IconCatalog::Search(const QString& query, const QString& locale, int category, int limit)
{
    // Only a null query is refused. An empty or blank one has no words, so the first `limit`
    // entries of the category are returned.
    if (query.isNull())
        throw ArgumentNullException(QStringLiteral("query"));
    if (locale.isNull())
        throw ArgumentNullException(QStringLiteral("locale"));
    if (limit <= 0)
        throw ArgumentOutOfRangeException(QStringLiteral("limit"));

    const QStringList words = WordsOf(query);
    QStringList foldedWords;
    for (const QString& word : words)
        foldedWords.append(CaseFolding::Fold(word));

    const Catalog& catalog = Data();
    const QHash<QString, QString>& aliases = catalog.FoldedAliases[LanguageOf(locale)];
    const QHash<QString, QString>& russian = catalog.FoldedAliases[Russian];

    QList<IconEntry> found;
    for (qsizetype i = 0; i < catalog.Entries.size() && found.size() < limit; ++i) {
        const IconEntry& entry = catalog.Entries[i];
        if (category >= 0 && entry.Category != category)
            continue;
        bool all = true;
        for (qsizetype w = 0; w < words.size() && all; ++w) {
            const QString& folded = foldedWords[w];
            // Each word may match in a different place, one in the name and another in an alias,
            // but every word has to match somewhere. The glyph is compared with the word as typed,
            // the other texts with its folded form.
            all = catalog.FoldedNames[i].contains(folded, Qt::CaseSensitive) ||
                  entry.Glyph.contains(words[w], Qt::CaseSensitive) || AliasContains(aliases, entry.Id, folded) ||
                  AliasContains(russian, entry.Id, folded);
        }
        if (all)
            found.append(entry);
    }
    return found;
}

} // namespace Quillmere::Tasks::Core
