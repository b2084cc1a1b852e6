#pragma once

#include <QString>

namespace Quillmere::Tasks::Core {

// Find and replace inside the text of one card field. Matching is ordinal and ignores case
// (culture-neutral case folding); positions count UTF-16 code units. Absent (null) arguments fail with
// ArgumentNullException naming them ("text", "query", "replacement").
class FieldTextSearch {
public:
    // The position of a match, or -1 when the text has none (or text or query is empty).
    // Forward: the first match at or after `from` (clamped into the text), else the first of the text.
    // Backward: the last match, overlapping ones included, at or before `from`, else the last of the text.
    static qsizetype Find(const QString& text, const QString& query, qsizetype from, bool backwards);

    // The text with the one occurrence of the query at `index` replaced; unchanged when no occurrence
    // stands there or the query is empty.
    static QString ReplaceCurrent(const QString& text, const QString& query, const QString& replacement,
                                  qsizetype index);

    // Every non-overlapping occurrence, left to right, replaced; unchanged for an empty query.
    static QString ReplaceAll(const QString& text, const QString& query, const QString& replacement);
};

} // namespace Quillmere::Tasks::Core
