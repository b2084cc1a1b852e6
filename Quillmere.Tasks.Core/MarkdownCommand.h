#pragma once

namespace Quillmere::Tasks::Core {

// The formatting commands of the notes editor.
enum class MarkdownCommand {
    Bold = 0,
    Italic = 1,
    StrikeThrough = 2,
    Highlight = 3,
    Heading = 4,
    List = 5,
    NumberedList = 6,
    TaskList = 7,
    Link = 8,
    Code = 9,
    CodeBlock = 10,
    IncreaseIndent = 11,
    DecreaseIndent = 12,
};

} // namespace Quillmere::Tasks::Core
