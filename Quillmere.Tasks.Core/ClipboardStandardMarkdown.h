#pragma once

#include "Quillmere.Tasks.Core/ClipboardTask.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Core {

// Reads task lists written in common Markdown: bullets ("*", "+", "-") and ordered markers ("1." or "1)"),
// optional check boxes, nested check-box items as the checklist and the other indented lines as notes.
class ClipboardStandardMarkdown {
public:
    // The tasks in line order, or none when the lines are not a task list this reading accepts.
    static std::optional<QList<ClipboardTask>> Import(const QList<QString>& lines);

    // The length of the list marker at the start of a line with the spaces after it (0 when none).
    static int MarkerLength(const QString& line);
};

} // namespace Quillmere::Tasks::Core
