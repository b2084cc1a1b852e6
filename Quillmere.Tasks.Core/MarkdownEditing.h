#pragma once

#include "Quillmere.Tasks.Core/MarkdownCommand.h"
#include "Quillmere.Tasks.Core/MarkdownEdit.h"

#include <QString>

namespace Quillmere::Tasks::Core {

// The notes editor's formatting commands as pure text edits: notes text and selection in, new text and
// selection out. Every command toggles: applied again to its own result it takes its markup away.
// Positions count UTF-16 units of the canonical notes text; out-of-range selections are clamped.
class MarkdownEditing {
public:
    // One line-prefix change: the range of the old text to replace and what replaces it.
    struct PrefixChange {
        int Start = 0;
        int Length = 0;
        QString Text;

        bool operator==(const PrefixChange&) const = default;
    };

    // Applies a formatting command. A selection edge inside a surrogate pair is moved to the pair's start,
    // so no command splits a character. An unknown command is an argument error naming "command".
    static MarkdownEdit Apply(const QString& text, int start, int length, MarkdownCommand command);

    // Replaces the selection by the pasted text, or, when a non-empty selection receives one web address,
    // makes the selection the label of a link to it. The caret ends after the insertion. A selection edge
    // inside a surrogate pair fails with "Selection splits a surrogate pair." (parameter "start").
    static MarkdownEdit Paste(const QString& text, int start, int length, const QString& pasted);
};

} // namespace Quillmere::Tasks::Core
