#pragma once

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Core {

// One checklist item of a to-do on the clipboard.
struct ClipboardChecklistItem {
    QString Title;
    bool Checked = false;

    bool operator==(const ClipboardChecklistItem&) const = default;
};

// One to-do as it travels through the clipboard.
struct ClipboardTask {
    QString Title;
    bool Completed = false;
    QString Notes; // empty when there are none
    QList<ClipboardChecklistItem> Checklist;

    bool operator==(const ClipboardTask&) const = default;
};

} // namespace Quillmere::Tasks::Core
