#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Quillmere::Tasks::Core {

// How well a title matches a typed query; a greater value is a better match.
enum class MatchQuality {
    None = 0,
    Subsequence = 1, // the query's characters appear in the title in order
    Reading = 2,     // another reading of the query (another keyboard layout) occurs in the title
    Substring = 3,
    WordStart = 4, // the query occurs at the start of a word
    Prefix = 5,
};

// Grades titles against a quick-find query. Matching is ordinal and ignores case (culture-neutral case
// folding). Readings are other spellings of the query, for instance the query re-typed through other
// keyboard layouts (KeyboardLayoutSwap::Readings); an empty list means there are none.
class QuickFindMatch {
public:
    // The query is taken as typed (not trimmed). Absent (null) query: ArgumentNullException("query").
    // An absent or empty title, or an empty query, is MatchQuality::None.
    static MatchQuality Of(const QString& title, const QString& query, const QStringList& readings = {});

    // The indexes of the matching titles: first those that match the trimmed query itself, then those
    // that contain one of the readings, each group in index order. A blank query keeps every index.
    // Absent (null) query: ArgumentNullException("query").
    static QList<qsizetype> Filter(const QStringList& titles, const QString& query, const QStringList& readings = {});

    // A word of the title starts at the position (a code unit index): the position is 0 or follows a
    // character that is neither a letter nor a digit. Of grades an occurrence there WordStart.
    static bool StartsWord(QStringView title, qsizetype position);
};

} // namespace Quillmere::Tasks::Core
