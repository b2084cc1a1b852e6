#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Whole-entity edits in lists: creating an entity, duplicating a to-do, trashing and putting back,
// and a new order key for a to-do. Nothing is read or written.
class ListCommands {
public:
    // ("title", title), ("placement", the given JSON as it is), then the extra pairs; undone by deleting.
    static FieldChange Create(const QString& id, const QString& title, const QString& placementJson,
                              const std::optional<QList<FieldPair>>& extra = std::nullopt);

    // An open duplicate of the to-do under newId: title, placement with the given key, notes, When,
    // deadline, reminder, tags and the Inbox flag. Null original: ArgumentNullException("original").
    static FieldChange Copy(const TodoRow* original, const QString& newId, const std::optional<QString>& rank);

    static FieldChange Trash(const QString& id);
    static FieldChange PutBack(const QString& id);

    // The to-do's placement with the new key (written even when the key is unchanged).
    // Null row: ArgumentNullException("row").
    static FieldChange ChangeRank(const TodoRow* row, const std::optional<QString>& rank);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
