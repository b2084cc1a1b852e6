#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/ContactDeletion.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Plans the creation, deletion and assignment of people (entities of type "contact"). Nothing is
// read or written.
class ContactCommands {
public:
    // A new contact with the title; undone by deleting it. A null id fails with
    // ArgumentNullException ("id"), an empty one with ArgumentException ("id").
    static FieldChange Create(const QString& id, const QString& title);

    // The contact marked deleted and every listed to-do cleared of its person, in order; neither has
    // an inverse. Null contact id or list: ArgumentNullException ("contactId", "todoIds"); an empty
    // contact id: ArgumentException ("contactId").
    static ContactDeletion Delete(const QString& contactId, const QStringList* todoIds);

    // The to-do's person set to the contact (none clears it); none when it already has that person.
    // A null state fails with ArgumentNullException ("todo").
    static std::optional<FieldChange> Assign(const TodoState* todo, const std::optional<QString>& contactId);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
