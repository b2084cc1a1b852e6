#pragma once

#include <QString>
#include <QStringView>

namespace Quillmere::Tasks::Core {

// The one place where text is compared ignoring case. Matching uses culture-neutral simple case folding
// (QString::toCaseFolded), which maps every code point to one of the same UTF-16 length, so a position
// found in folded text is the same position in the original text. Lone surrogates stay as they are.
class CaseFolding {
public:
    static QString Fold(QStringView text);

    static bool Equals(QStringView a, QStringView b);
    // True for an empty query.
    static bool Contains(QStringView text, QStringView query);
    // The first position at or after `from` (clamped to 0) where the query occurs, or -1.
    static qsizetype IndexOf(QStringView text, QStringView query, qsizetype from = 0);
};

} // namespace Quillmere::Tasks::Core
