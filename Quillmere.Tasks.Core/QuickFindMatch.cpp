/*
 * Rates how well a title matches a typed query and filters title lists by that rating. Of folds
 * both texts and tries the kinds of match in a fixed order, returning the first that holds. Filter
 * uses Of for the query itself and looks at the readings in a second pass, so titles found only
 * through a reading come last.
 */
#include "Quillmere.Tasks.Core/QuickFindMatch.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/CaseFolding.h"

namespace Quillmere::Tasks::Core {

using Quillmere::Foundation::ArgumentNullException;

namespace {

// The code point that ends just before `position`, a surrogate pair read as one character.
char32_t CodePointBefore(QStringView text, qsizetype position)
{
    // Needs a position of at least 1; StartsWord answers 0 itself.
    const QChar last = text[position - 1];
    if (last.isLowSurrogate() && position >= 2 && text[position - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[position - 2], last);
    return last.unicode();
}

bool ContainsReading(const QString& foldedTitle, const QStringList& readings)
{
    for (const QString& reading : readings) {
        // Every title contains the empty string, so an empty reading would match them all.
        if (!reading.isEmpty() && foldedTitle.contains(CaseFolding::Fold(reading), Qt::CaseSensitive))
            return true;
    }
    return false;
}

// The query's characters, compared by code point after case folding, appear in the title in order.
bool IsSubsequence(const QString& foldedTitle, const QString& foldedQuery)
{
    // Whole code points are compared, so half of a surrogate pair cannot match by itself.
    const QList<uint> title = foldedTitle.toUcs4();
    const QList<uint> query = foldedQuery.toUcs4();
    qsizetype next = 0;
    // Taking the earliest fit for each character is enough: "qfm" is found in "quick find match".
    for (qsizetype i = 0; i < title.size() && next < query.size(); ++i) {
        if (title[i] == query[next])
            ++next;
    }
    return next == query.size();
}

} // namespace

bool QuickFindMatch::StartsWord(QStringView title, qsizetype position)
{
    if (position == 0)
        return true;
    // Anything but a letter or digit before the position starts a word, punctuation included.
    const char32_t before = CodePointBefore(title, position);
    return !QChar::isLetter(before) && !QChar::isDigit(before);
}

MatchQuality QuickFindMatch::Of(const QString& title, const QString& query, const QStringList& readings)
{
    if (query.isNull())
        throw ArgumentNullException(QStringLiteral("query"));
    if (query.isEmpty() || title.isEmpty())
        return MatchQuality::None;

    // Folding keeps every code unit in place, so positions in the folded title are positions in the title.
    const QString foldedTitle = CaseFolding::Fold(title);
    const QString foldedQuery = CaseFolding::Fold(query);

    qsizetype position = foldedTitle.indexOf(foldedQuery, 0, Qt::CaseSensitive);
    if (position == 0)
        return MatchQuality::Prefix;
    if (position > 0) {
        // Tries each occurrence, because a later one may start a word: for "ab" in "cab ab",
        // position 1 follows a letter, but position 4 follows a space.
        for (; position >= 0; position = foldedTitle.indexOf(foldedQuery, position + 1, Qt::CaseSensitive)) {
            if (StartsWord(title, position))
                return MatchQuality::WordStart;
        }
        return MatchQuality::Substring;
    }
    if (ContainsReading(foldedTitle, readings))
        return MatchQuality::Reading;
    if (IsSubsequence(foldedTitle, foldedQuery))
        return MatchQuality::Subsequence;
    return MatchQuality::None;
}

QList<qsizetype> QuickFindMatch::Filter(const QStringList& titles, const QString& query, const QStringList& readings)
{
    if (query.isNull())
        throw ArgumentNullException(QStringLiteral("query"));

    const QString trimmed = query.trimmed();
    QList<qsizetype> indexes;
    // A blank query filters nothing out.
    if (trimmed.isEmpty()) {
        for (qsizetype i = 0; i < titles.size(); ++i)
            indexes.append(i);
        return indexes;
    }

    // Marks the titles found in the first pass, so that no index is listed twice.
    QList<bool> taken(titles.size(), false);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (Of(titles[i], trimmed) != MatchQuality::None) {
            indexes.append(i);
            taken[i] = true;
        }
    }
    if (!readings.isEmpty()) {
        for (qsizetype i = 0; i < titles.size(); ++i) {
            if (!taken[i] && !titles[i].isEmpty() && ContainsReading(CaseFolding::Fold(titles[i]), readings))
                indexes.append(i);
        }
    }
    return indexes;
}

} // namespace Quillmere::Tasks::Core
