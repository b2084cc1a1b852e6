#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QList>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The planned deletion of a person: the contact's change and one change per to-do that named it.
struct ContactDeletion {
    FieldChange Contact;
    QList<FieldChange> Todos;

    bool operator==(const ContactDeletion&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
