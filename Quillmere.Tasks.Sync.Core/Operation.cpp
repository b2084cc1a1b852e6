/*
 * Joins an operation's members into one line of text, then adds the derived ones, whether the id
 * is canonical and the key. A null member joins as nothing, so absent and empty look alike here.
 */
#include "Quillmere.Tasks.Sync.Core/Operation.h"

namespace Quillmere::Tasks::Sync::Core {

QString Operation::ToString() const
{
    return QStringLiteral("Operation { OpId = ") + OpId + QStringLiteral(", Device = ") + Device
        + QStringLiteral(", Hlc = ") + Hlc + QStringLiteral(", EntityType = ") + EntityType
        + QStringLiteral(", EntityId = ") + EntityId + QStringLiteral(", Field = ") + Field
        + QStringLiteral(", Value = ") + Value + QStringLiteral(", HasCanonicalOpId = ")
        + (HasCanonicalOpId() ? QStringLiteral("True") : QStringLiteral("False"))
        + QStringLiteral(", Key = FieldKey { EntityId = ") + EntityId + QStringLiteral(", Field = ") + Field
        + QStringLiteral(" } }");
}

} // namespace Quillmere::Tasks::Sync::Core
