#pragma once

#include "Quillmere.Tasks.Core/ClipboardTask.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Core {

// The program's own task-list text on the clipboard.
//
// Each task is a line "- [ ] title" or "- [x] title" (backslash, line feed and carriage return in titles
// escaped as "\\", "\n" and "\r"), its checklist items below it indented by four spaces, and, when it has
// notes, an empty line and the note lines indented by four spaces (a note line beginning with a backslash,
// "- [ ] " or "- [x] " gets a backslash in front). Lines are joined with "\n".
class ClipboardMarkdown {
public:
    static QString Export(const QList<ClipboardTask>& tasks);

    // Reads the own format; failing that, common Markdown task lists; failing that, one open task per
    // non-empty line. An absent (null) text is an argument error naming "text".
    static QList<ClipboardTask> Import(const QString& text);
};

} // namespace Quillmere::Tasks::Core
