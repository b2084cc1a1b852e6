#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/NewChecklistItem.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// What a new to-do holds.
struct NewTodoContent {
    QString Title;
    QString Notes;
    std::optional<QString> WhenDate; // "yyyy-MM-dd" or "someday"
    bool WhenEvening = false;
    std::optional<QString> Reminder; // "HH:mm"
    std::optional<QString> Deadline; // "yyyy-MM-dd"
    QStringList TagIds;
    QList<NewChecklistItem> Checklist;
    std::optional<QString> ContactId;

    // The empty content for a place: no title or notes, the place's When, evening and person.
    // A null place fails with ArgumentNullException("place").
    static NewTodoContent For(const NewTodoPlace* place);
    // The same with a title.
    static NewTodoContent Titled(const QString& title, const NewTodoPlace* place);

    bool operator==(const NewTodoContent&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
