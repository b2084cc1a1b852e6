/*
 * Finds and replaces by folding text and query and then comparing the folded forms exactly.
 * Positions from the folded text cut the original, so the parts that are not replaced keep their
 * case. An index from Find can be passed to ReplaceCurrent, which checks the match there again and
 * changes nothing if the query does not stand at it.
 */
#include "Quillmere.Tasks.Core/FieldTextSearch.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/CaseFolding.h"

#include <algorithm>

namespace Quillmere::Tasks::Core {

using Quillmere::Foundation::ArgumentNullException;

namespace {

// Only a null string throws; an empty one passes and is handled by each caller.
void Require(const QString& value, const char16_t* name)
{
    if (value.isNull())
        throw ArgumentNullException(QString::fromUtf16(name));
}

} // namespace

qsizetype FieldTextSearch::Find(const QString& text, const QString& query, qsizetype from, bool backwards)
{
    Require(text, u"text");
    Require(query, u"query");
    if (text.isEmpty() || query.isEmpty())
        return -1;

    // Folding keeps every code unit in place, so positions in the folded text are positions in the text.
    const QString folded = CaseFolding::Fold(text);
    const QString foldedQuery = CaseFolding::Fold(query);
    if (!backwards) {
        const qsizetype start = std::clamp<qsizetype>(from, 0, text.size());
        const qsizetype found = folded.indexOf(foldedQuery, start, Qt::CaseSensitive);
        // Wraps round to the start: "ab" in "abab" from 3 finds nothing ahead and answers 0.
        return found >= 0 ? found : folded.indexOf(foldedQuery, 0, Qt::CaseSensitive);
    }

    // Walks through all matches one position at a time, so overlapping ones count. For "aa" in
    // "aaa" the matches are 0 and 1: from 0 gives 0, and from -1 finds none before it and gives
    // the last, 1.
    qsizetype before = -1;
    qsizetype last = -1;
    for (qsizetype at = folded.indexOf(foldedQuery, 0, Qt::CaseSensitive); at >= 0;
         at = folded.indexOf(foldedQuery, at + 1, Qt::CaseSensitive)) {
        if (at <= from)
            before = at;
        last = at;
    }
    return before >= 0 ? before : last;
}

QString FieldTextSearch::ReplaceCurrent(const QString& text, const QString& query, const QString& replacement,
                                        qsizetype index)
{
    Require(text, u"text");
    Require(query, u"query");
    Require(replacement, u"replacement");
    // The difference is negative when the query is longer than the text, so every index is then
    // refused before the text is cut.
    if (query.isEmpty() || index < 0 || index > text.size() - query.size())
        return text;
    if (!CaseFolding::Equals(QStringView(text).mid(index, query.size()), query))
        return text;
    QString replaced = text;
    replaced.replace(index, query.size(), replacement);
    return replaced;
}

QString FieldTextSearch::ReplaceAll(const QString& text, const QString& query, const QString& replacement)
{
    Require(text, u"text");
    Require(query, u"query");
    Require(replacement, u"replacement");
    if (query.isEmpty())
        return text;

    const QString folded = CaseFolding::Fold(text);
    const QString foldedQuery = CaseFolding::Fold(query);
    QString replaced = text.left(0); // empty, but never absent
    replaced.reserve(text.size());
    qsizetype done = 0;
    // Steps over the whole match, so "aa" replaced by "b" in "aaa" gives "ba". The search stays on
    // the folded original, so inserted text is never matched again.
    for (qsizetype at = folded.indexOf(foldedQuery, 0, Qt::CaseSensitive); at >= 0;
         at = folded.indexOf(foldedQuery, at + query.size(), Qt::CaseSensitive)) {
        replaced += QStringView(text).mid(done, at - done);
        replaced += replacement;
        done = at + query.size();
    }
    replaced += QStringView(text).mid(done);
    return replaced;
}

} // namespace Quillmere::Tasks::Core
