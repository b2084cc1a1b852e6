#pragma once

#include "Quillmere.Foundation/Date.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Where a new to-do goes. Places in a project or under a heading are built directly with ProjectId
// and HeadingId; the factories cover the rest (every member they do not name is none or false).
struct NewTodoPlace {
    std::optional<QString> ProjectId;
    std::optional<QString> HeadingId;
    std::optional<QString> AreaId;
    std::optional<QString> WhenDate; // "yyyy-MM-dd" or "someday"
    bool Evening = false;
    // true: the Inbox; false: explicitly not the Inbox; none: the place says nothing about it.
    std::optional<bool> Inbox;
    std::optional<QString> ContactId;

    static NewTodoPlace InInbox();
    static NewTodoPlace Today(Foundation::Date date, bool evening);
    static NewTodoPlace Day(Foundation::Date date);
    static NewTodoPlace Someday();
    // Outside the Inbox with no owner.
    static NewTodoPlace Sorted();
    static NewTodoPlace WithPerson(const QString& contactId);
    static NewTodoPlace InArea(const QString& areaId);

    bool operator==(const NewTodoPlace&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
