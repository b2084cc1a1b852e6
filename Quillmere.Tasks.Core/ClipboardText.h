#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Core {

// One line pasted into a checklist.
struct ClipboardChecklistLine {
    QString Title;
    std::optional<bool> Checked; // true for a "[x]" box, false for "[ ]", none without a box

    bool operator==(const ClipboardChecklistLine&) const = default;
};

class ClipboardText {
public:
    // The non-blank lines of the text with an optional bullet ("-", "*") or number ("12.") and an optional
    // box ("[x]", "[ ]") taken off; lines left without a title are dropped.
    static QList<ClipboardChecklistLine> ChecklistLines(const QString& text);

    // The text split at every carriage return and line feed, each part trimmed, empty parts dropped.
    static QList<QString> NonEmptyLines(const QString& text);
};

} // namespace Quillmere::Tasks::Core
