#pragma once

#include "Quillmere.Tasks.Sync.Client/JournalEntryRow.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

// Reading a to-do's change journal back. Any thread.
class JournalQueries {
public:
    // The visible entries of a live to-do, by creation stamp and then id; hidden and void entries,
    // and every entry of a trashed or deleted to-do, are left out. Missing store:
    // ArgumentNullException ("store").
    static QList<JournalEntryRow> Journal(LocalStore* store, const QString& todoId);
    static const QString& JournalSql();
};

} // namespace Quillmere::Tasks::Sync::Client
