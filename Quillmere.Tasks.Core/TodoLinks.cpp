/*
 * Finds a to-do's first web link by parsing the title as Markdown, and the notes only when the
 * title yields none.
 */
#include "Quillmere.Tasks.Core/TodoLinks.h"

#include "Quillmere.Tasks.Core/Markdown.h"
#include "Quillmere.Tasks.Core/WebUri.h"

namespace Quillmere::Tasks::Core {

namespace {

std::optional<QUrl> FirstIn(const QString& text)
{
    for (const MarkdownBlock& block : Markdown::Parse(text)) {
        for (const MarkdownSpan& span : block.Spans) {
            if (!span.Url)
                continue;
            // A link WebUri refuses, such as a mailto address, does not end the search.
            if (auto url = WebUri::Absolute(*span.Url))
                return url;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QUrl> TodoLinks::FirstWebLink(const QString& title, const QString& notes)
{
    if (auto url = FirstIn(title))
        return url;
    return FirstIn(notes);
}

} // namespace Quillmere::Tasks::Core
