#include "Quillmere.Tasks.App/SearchText.h"

namespace Quillmere::Tasks::App {

QList<std::pair<int, int>> SearchText::Matches(const QString& text, const QString& query)
{
    QList<std::pair<int, int>> matches;
    const QString needle = query.trimmed();
    if (text.isEmpty() || needle.isEmpty())
        return matches;
    // Case is folded per UTF-16 unit (QString's simple case folding), not by the locale's collation.
    qsizetype from = 0;
    while (from <= text.size() - needle.size()) {
        const qsizetype at = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        matches.append({static_cast<int>(at), static_cast<int>(needle.size())});
        from = at + needle.size();
    }
    return matches;
}

} // namespace Quillmere::Tasks::App
