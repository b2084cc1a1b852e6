#pragma once

#include "Quillmere.Tasks.Core/MarkdownSpan.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Core {

enum class MarkdownBlockKind {
    Paragraph = 0,
    Heading = 1,
    Bullet = 2,
    Numbered = 3,
    Code = 4,
};

// One line of notes (or one fenced code block) read as styled spans.
struct MarkdownBlock {
    MarkdownBlockKind Kind = MarkdownBlockKind::Paragraph;
    QList<MarkdownSpan> Spans;     // empty for an empty line
    int Level = 0;                 // heading level 1 to 3; 0 for every other kind
    std::optional<QString> Number; // the digits of a numbered item

    // The concatenation of the spans' text.
    QString PlainText() const;

    bool operator==(const MarkdownBlock&) const = default;
};

} // namespace Quillmere::Tasks::Core
