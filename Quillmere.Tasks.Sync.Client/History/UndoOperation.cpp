/*
 * Carries the four values of a field write between LocalField and UndoOperation, singly or as
 * lists. The list forms call the single forms item by item, so order and duplicates are kept and
 * an empty list gives an empty list.
 */
#include "Quillmere.Tasks.Sync.Client/History/UndoOperation.h"

#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client::History {

UndoOperation UndoOperation::FromLocal(const LocalField& field)
{
    // The members are filled by position and are all QString, so reordering them in UndoOperation
    // would still compile but put values in the wrong member.
    return UndoOperation{field.EntityType, field.EntityId, field.Field, field.Value};
}

QList<UndoOperation> UndoOperation::FromLocal(const QList<LocalField>& fields)
{
    QList<UndoOperation> operations;
    operations.reserve(fields.size());
    for (const LocalField& field : fields)
        operations.append(FromLocal(field));
    return operations;
}

LocalField UndoOperation::ToLocal() const
{
    return LocalField{EntityType, EntityId, Field, Value};
}

QList<LocalField> UndoOperation::ToLocal(const QList<UndoOperation>& operations)
{
    QList<LocalField> fields;
    fields.reserve(operations.size());
    for (const UndoOperation& operation : operations)
        fields.append(operation.ToLocal());
    return fields;
}

QString UndoOperation::ToString() const
{
    return RecordText(u"UndoOperation")
        .Add(u"EntityType", EntityType)
        .Add(u"EntityId", EntityId)
        .Add(u"Field", Field)
        .Add(u"Value", Value)
        .Text();
}

} // namespace Quillmere::Tasks::Sync::Client::History
