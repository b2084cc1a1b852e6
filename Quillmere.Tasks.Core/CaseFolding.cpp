#include "Quillmere.Tasks.Core/CaseFolding.h"

namespace Quillmere::Tasks::Core {

QString CaseFolding::Fold(QStringView text)
{
    QString folded = text.toString().toCaseFolded();
    // Qt writes U+FFFD for a lone surrogate; keep it as it was, so it matches only itself.
    for (qsizetype i = 0; i < folded.size() && i < text.size(); ++i) {
        if (folded[i] == QChar::ReplacementCharacter && text[i].isSurrogate())
            folded[i] = text[i];
    }
    return folded;
}

bool CaseFolding::Equals(QStringView a, QStringView b)
{
    return a.size() == b.size() && Fold(a) == Fold(b);
}

bool CaseFolding::Contains(QStringView text, QStringView query)
{
    return IndexOf(text, query) >= 0;
}

qsizetype CaseFolding::IndexOf(QStringView text, QStringView query, qsizetype from)
{
    if (from < 0)
        from = 0;
    if (from > text.size())
        return -1;
    if (query.isEmpty())
        return from;
    return Fold(text).indexOf(Fold(query), from, Qt::CaseSensitive);
}

} // namespace Quillmere::Tasks::Core
