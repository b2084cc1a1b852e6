#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The compact state of one to-do that the date, status, contact, tag and repeat planners work from.
// The lists build it from a to-do's row; a draft that is not created yet has an empty Id.
struct TodoState {
    QString Id;
    std::optional<QString> WhenDate; // "yyyy-MM-dd" or "someday"
    bool WhenEvening = false;
    std::optional<QString> Reminder; // "HH:mm"
    std::optional<QString> Deadline; // "yyyy-MM-dd"
    std::optional<QString> RepeatRule; // repeat rule JSON
    std::optional<QString> SeriesId;
    QStringList TagIds;
    QString Status = QStringLiteral("open"); // "open", "completed" or "canceled"
    std::optional<QString> CompletedAt;
    bool Inbox = false;
    std::optional<QString> ContactId;
    std::optional<QString> DeadlineDismissed; // the deadline dismissed from Today

    bool operator==(const TodoState&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
