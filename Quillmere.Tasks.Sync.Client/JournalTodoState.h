#pragma once

#include <QString>

namespace Quillmere::Tasks::Sync::Client {

// A to-do as far as its change journal cares: every member but Exists is the field's JSON text as
// its register holds it, or the schema default when the field was never written.
struct JournalTodoState {
    bool Exists = false;
    QString Status;
    QString Trashed;
    QString Placement;
    QString Inbox;
    QString WhenDate;
    QString WhenEvening;
    QString Deadline;
    QString Notes;
    bool operator==(const JournalTodoState&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
