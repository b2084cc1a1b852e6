#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace Quillmere::Tasks::App {

// Where a search query occurs in a text, for highlighting.
class SearchText {
public:
    // (start, length) of every non-overlapping occurrence of the trimmed query in the text, in UTF-16
    // units, compared ordinally ignoring case; empty for an empty text or a blank query.
    static QList<std::pair<int, int>> Matches(const QString& text, const QString& query);
    // The notes on one line (each line break shown as " ¶ ") from 24 characters before the first match
    // to the end; none when the query does not occur.
    static std::optional<QString> NotesFragment(const std::optional<QString>& notes, const QString& query);
};

} // namespace Quillmere::Tasks::App
