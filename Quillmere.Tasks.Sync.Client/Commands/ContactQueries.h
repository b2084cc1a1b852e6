#pragma once

#include "Quillmere.Tasks.Sync.Client/ContactRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// The store's reads of people (contacts). Any thread, through the store's read path.
// A null store fails with ArgumentNullException ("store"); a null id with ArgumentNullException and
// an empty one with ArgumentException, naming the id's parameter.
class ContactQueries {
public:
    // Every contact that is neither deleted nor trashed, by name (ContactRow::ByName).
    static QList<ContactRow> Contacts(LocalStore* store);
    // The contact with that id while it is live; none otherwise. ("id")
    static std::optional<ContactRow> Contact(LocalStore* store, const QString& id);
    // The person's to-dos as the working lists show them (logbook policy bound). ("contactId")
    static QList<TodoRow> PersonTodos(LocalStore* store, const QString& contactId);
    // Every to-do naming the person that is not deleted (trashed, finished and templates too), by
    // id. ("contactId")
    static QStringList ContactTodoIds(LocalStore* store, const QString& contactId);

    // The fixed statement texts.
    static const QString& ContactsSql();
    static const QString& ContactSql();
    static const QString& ContactTodoIdsSql();
    static const QString& PersonTodosSql();
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
