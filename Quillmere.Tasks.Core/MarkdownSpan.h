#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Core {

// Where a link's parts stand in the canonical notes text (UTF-16 positions; every End is just after).
// A bracket link "[label](target)": Start at "[", LabelStart = Start + 1, LabelEnd at "](",
// UrlStart = LabelEnd + 2, UrlEnd at ")", End = UrlEnd + 1. A bare web address: all three pairs are
// (start, start + length).
struct MarkdownLinkSource {
    int Start = 0;
    int End = 0;
    int LabelStart = 0;
    int LabelEnd = 0;
    int UrlStart = 0;
    int UrlEnd = 0;

    bool operator==(const MarkdownLinkSource&) const = default;
};

// A run of text with one style, and where its first visible character stands in the canonical notes text.
struct MarkdownSpan {
    QString Text;               // the visible text, markers removed
    bool Bold = false;          // inside strong emphasis
    bool Italic = false;        // inside emphasis
    bool Code = false;          // inline code or a code block
    std::optional<QString> Url; // the target of a link span
    int SourceStart = 0;
    std::optional<MarkdownLinkSource> LinkSource; // link spans only

    bool operator==(const MarkdownSpan&) const = default;
};

} // namespace Quillmere::Tasks::Core
