#pragma once

#include <QString>

namespace Quillmere::Tasks::Core {

// The result of an editing command: the whole new notes text and the selection to show in it
// (UTF-16 positions).
struct MarkdownEdit {
    QString Text;
    int Start = 0;
    int Length = 0;

    bool operator==(const MarkdownEdit&) const = default;
};

} // namespace Quillmere::Tasks::Core
