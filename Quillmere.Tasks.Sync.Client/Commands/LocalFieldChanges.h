#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/LocalField.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Turns planned changes into local field writes. A FieldChange does not know its entity type; the
// caller names it here. The planner's Inverse is not part of the writes: the undo log takes the
// inverse that the store reports when it writes.
class LocalFieldChanges {
public:
    // Every pair of the change's Fields, in order, on the change's entity.
    static QList<LocalField> Of(const QString& entityType, const FieldChange& change);
    // The same for several changes of one entity type, one change after the other.
    static QList<LocalField> Of(const QString& entityType, const QList<FieldChange>& changes);
    // Appends the change's writes to fields.
    static void Append(QList<LocalField>& fields, const QString& entityType, const FieldChange& change);
    static void Append(QList<LocalField>& fields, const QString& entityType, const QList<FieldChange>& changes);
    // The pairs of the change's own Inverse, in order (for writes that do not go through the undo log
    // and want the planner's view of the undo).
    static QList<LocalField> InverseOf(const QString& entityType, const FieldChange& change);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
