#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalField.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client::History {

// One inverse field write of an undo step: the field of one entity and the JSON text it gets back.
// Converts one-to-one to and from a LocalField (the same four values in the same order).
struct UndoOperation {
    QString EntityType;
    QString EntityId;
    QString Field;
    QString Value; // field JSON text

    static UndoOperation FromLocal(const LocalField& field);
    static QList<UndoOperation> FromLocal(const QList<LocalField>& fields);
    LocalField ToLocal() const;
    static QList<LocalField> ToLocal(const QList<UndoOperation>& operations);

    bool operator==(const UndoOperation&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::History
