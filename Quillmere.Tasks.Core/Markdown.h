#pragma once

#include "Quillmere.Tasks.Core/MarkdownBlock.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Core {

// Reads notes in the program's Markdown subset: fenced code blocks; headings ("# " to "### "), bullets
// ("- ", "* ") and numbered items ("12. ") at the very start of a line; inline code, bracket links, bare
// web addresses, strong and plain emphasis. Every text has a reading; parsing never fails.
class Markdown {
public:
    // The blocks of the canonical notes text in order, one per line outside code blocks. Positions are
    // UTF-16 indexes into the canonical text. Absent or empty notes give no blocks.
    static QList<MarkdownBlock> Parse(const QString& notes);
};

} // namespace Quillmere::Tasks::Core
