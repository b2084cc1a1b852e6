/*
 * Finds a query in a text regardless of case and cuts a one-line excerpt of notes from near the
 * first hit. NotesFragment flattens the notes before it calls Matches, so its offsets refer to the
 * flattened text.
 */
#include "Quillmere.Tasks.App/Controls/SearchText.h"

#include <algorithm>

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
        // Going on behind the match keeps hits apart: "aa" in "aaaa" gives (0, 2) and (2, 2).
        from = at + needle.size();
    }
    return matches;
}

std::optional<QString> SearchText::NotesFragment(const std::optional<QString>& notes, const QString& query)
{
    QString text = notes.value_or(QString());
    // CRLF must go first, or it would become two marks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral(" \u00B6 "));
    const QList<std::pair<int, int>> matches = Matches(text, query);
    if (matches.isEmpty())
        return std::nullopt;
    constexpr int Lead = 24;
    // A match at 30 starts the fragment at 6, one at 10 at 0.
    return text.mid(std::max(0, matches.first().first - Lead));
}

} // namespace Quillmere::Tasks::App
