#pragma once

#include "Quillmere.Tasks.Core/ClipboardTask.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntryPlace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// What the Quick Entry window collected for one new to-do.
struct QuickEntryDraft {
    QString Title;                       // trimmed on save; must not be blank
    QString Notes;                       // empty when there are none
    QuickEntryPlace Place = QuickEntryPlace::Inbox;
    std::optional<QString> PlaceId;      // the project (Project) or area (Area)
    std::optional<QString> WhenDate;     // "yyyy-MM-dd" or "someday"
    bool WhenEvening = false;
    std::optional<QString> Reminder;     // "HH:mm"
    std::optional<QString> Deadline;     // "yyyy-MM-dd"
    QStringList Tags;                    // tag ids
    QList<Tasks::Core::ClipboardChecklistItem> Checklist;

    bool operator==(const QuickEntryDraft&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
