/*
 * Joins the spans' text in order; a block without spans gives an empty string.
 */
#include "Quillmere.Tasks.Core/MarkdownBlock.h"

namespace Quillmere::Tasks::Core {

QString MarkdownBlock::PlainText() const
{
    QString text;
    for (const MarkdownSpan& span : Spans)
        text += span.Text;
    return text;
}

} // namespace Quillmere::Tasks::Core
