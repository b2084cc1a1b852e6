#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalField.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client {

// What a local action leaves behind. Inverse holds, in order, the deletions of entities it created,
// one former value per field write, and one void-write per change-journal entry; writing the list
// from its last element to its first undoes the action. JournalEntries are the ids of the
// change-journal entries written.
struct LocalActionResult {
    QList<LocalField> Inverse;
    QStringList JournalEntries;
    bool operator==(const LocalActionResult&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
