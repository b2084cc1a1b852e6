/*
 * Turns one Markdown parse into a list of format runs and the clickable links among them. Of gives
 * each span a run through FormatOf and Add, then adds runs for the pieces of a bracket link, so
 * runs are collected out of text order. A stable sort and one merging pass then restore the order,
 * trim overlaps and join equal neighbours. Nothing is kept between calls.
 */
#include "Quillmere.Tasks.App/Cards/NotesFormatRuns.h"

#include "Quillmere.Tasks.Core/Markdown.h"
#include "Quillmere.Tasks.Core/WebUri.h"

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

using Core::MarkdownBlock;
using Core::MarkdownBlockKind;
using Core::MarkdownSpan;

namespace {

// Either pointer may be null. Link markers pass no span, so inside a heading they still come out
// bold, and in the subtitle size at level 1, but are never underlined.
NotesRunFormat FormatOf(const MarkdownSpan* span, const MarkdownBlock* block, bool marker)
{
    NotesRunFormat format;
    const bool heading = block && block->Kind == MarkdownBlockKind::Heading;
    const bool safe = span && span->Url && NotesFormatRuns::IsSafeUrl(*span->Url);
    format.Bold = (span && span->Bold) || heading;
    format.Italic = span && span->Italic;
    format.Underline = safe && !marker;
    format.Code = span && span->Code;
    format.Subtitle = heading && block->Level == 1;
    format.Foreground = marker ? NotesRunFormat::Color::Marker
                        : safe ? NotesRunFormat::Color::Link
                               : NotesRunFormat::Color::Text;
    return format;
}

void Add(QList<NotesFormatRun>& runs, int start, int end, const NotesRunFormat& format)
{
    // Plain runs are dropped here, so a gap between two runs means text in the box's own format.
    if (start >= end || format.IsPlain())
        return;
    runs.append({start, end, format});
}

} // namespace

bool NotesFormatRuns::IsSafeUrl(const QString& url)
{
    return Core::WebUri::IsAbsolute(url);
}

NotesFormatRuns::Result NotesFormatRuns::Of(const QString& text)
{
    Result result;
    const QList<MarkdownBlock> blocks = Core::Markdown::Parse(text);
    const int length = static_cast<int>(text.size());
    for (const MarkdownBlock& block : blocks) {
        for (const MarkdownSpan& span : block.Spans) {
            // The clamps keep both ends inside the text and end at or after start: with length 10,
            // a span of 5 characters at 8 becomes [8, 10).
            const int start = std::clamp(span.SourceStart, 0, length);
            const int end = std::clamp(span.SourceStart + static_cast<int>(span.Text.size()), start, length);
            Add(result.Runs, start, end, FormatOf(&span, &block, false));
            if (!span.LinkSource || !span.Url || !IsSafeUrl(*span.Url))
                continue;
            const Core::MarkdownLinkSource& link = *span.LinkSource;
            // A bare address is shown as a link but is not a bracket link: it does not take clicks.
            if (link.LabelStart <= link.Start)
                continue;
            result.Links.append({link, *span.Url});
            const NotesRunFormat marker = FormatOf(nullptr, &block, true);
            Add(result.Runs, link.Start, link.LabelStart, marker);
            Add(result.Runs, link.LabelEnd, link.UrlStart, marker);
            Add(result.Runs, link.UrlStart, link.UrlEnd, FormatOf(&span, &block, false));
            Add(result.Runs, link.UrlEnd, link.End, marker);
        }
    }
    // Stability matters for runs with the same start: the one added first stays first, and so
    // keeps the characters in the pass below.
    std::stable_sort(result.Runs.begin(), result.Runs.end(),
                     [](const NotesFormatRun& a, const NotesFormatRun& b) { return a.Start < b.Start; });
    // Runs never overlap: should the parser ever place two on the same characters, the earlier keeps
    // them. Neighbours of one format join.
    QList<NotesFormatRun> merged;
    for (const NotesFormatRun& run : result.Runs) {
        NotesFormatRun next = run;
        // Comparing with the last merged run is enough, because its end is the furthest reached so
        // far. After [0, 5), a run [3, 8) is cut to [5, 8) and a run [3, 5) vanishes.
        if (!merged.isEmpty() && merged.last().End > next.Start) {
            if (merged.last().End >= next.End)
                continue;
            next.Start = merged.last().End;
        }
        if (!merged.isEmpty() && merged.last().End == next.Start && merged.last().Format == next.Format)
            merged.last().End = next.End;
        else
            merged.append(next);
    }
    result.Runs = merged;
    return result;
}

} // namespace Quillmere::Tasks::App::Controls
