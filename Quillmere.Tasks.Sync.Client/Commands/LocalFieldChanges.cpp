/*
 * Flattens planned changes into a list of single-field writes, each carrying the entity type and
 * id it applies to. The Of overloads start an empty list and pass it to Append, which adds to
 * whatever the list holds. InverseOf takes the same route with the undo pairs instead of the
 * writes.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/LocalFieldChanges.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

namespace {

void AppendPairs(QList<LocalField>& fields, const QString& entityType, const QString& entityId,
                 const QList<FieldPair>& pairs)
{
    // A change without pairs adds nothing. The order of the pairs is kept, so a later pair for the
    // same field also comes later in the result.
    for (const FieldPair& pair : pairs)
        fields.append(LocalField{entityType, entityId, pair.first, pair.second});
}

} // namespace

QList<LocalField> LocalFieldChanges::Of(const QString& entityType, const FieldChange& change)
{
    QList<LocalField> fields;
    Append(fields, entityType, change);
    return fields;
}

QList<LocalField> LocalFieldChanges::Of(const QString& entityType, const QList<FieldChange>& changes)
{
    QList<LocalField> fields;
    Append(fields, entityType, changes);
    return fields;
}

void LocalFieldChanges::Append(QList<LocalField>& fields, const QString& entityType, const FieldChange& change)
{
    // Existing entries of fields stay in front, so one list can gather changes of several entity
    // types over several calls.
    AppendPairs(fields, entityType, change.EntityId, change.Fields);
}

void LocalFieldChanges::Append(QList<LocalField>& fields, const QString& entityType, const QList<FieldChange>& changes)
{
    for (const FieldChange& change : changes)
        Append(fields, entityType, change);
}

QList<LocalField> LocalFieldChanges::InverseOf(const QString& entityType, const FieldChange& change)
{
    QList<LocalField> fields;
    AppendPairs(fields, entityType, change.EntityId, change.Inverse);
    return fields;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
