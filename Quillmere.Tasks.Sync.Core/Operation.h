#pragma once

#include <QHash>
#include <QString>

namespace Quillmere::Tasks::Sync::Core {

// Ordinal equality that tells an absent (null) text from an empty one.
inline bool SameText(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && a == b;
}

// The key of last-writer-wins resolution: entity id and field. The entity type is not part of it.
struct FieldKey {
    QString EntityId;
    QString Field;

    bool operator==(const FieldKey& other) const
    {
        return SameText(EntityId, other.EntityId) && SameText(Field, other.Field);
    }
};

inline size_t qHash(const FieldKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.EntityId, key.Field);
}

// One write of one field of one entity. Every member is text; an absent member is a null QString.
struct Operation {
    QString OpId;
    QString Device;
    QString Hlc;
    QString EntityType;
    QString EntityId;
    QString Field;
    QString Value; // the field's JSON text; "null" for a cleared field

    // OpId equals Hlc + ":" + Field (an absent stamp or field joins as empty; an absent OpId never matches).
    bool HasCanonicalOpId() const
    {
        return !OpId.isNull() && OpId == Hlc + u':' + Field;
    }
    FieldKey Key() const { return FieldKey{EntityId, Field}; }

    bool operator==(const Operation& o) const
    {
        return SameText(OpId, o.OpId) && SameText(Device, o.Device) && SameText(Hlc, o.Hlc)
            && SameText(EntityType, o.EntityType) && SameText(EntityId, o.EntityId) && SameText(Field, o.Field)
            && SameText(Value, o.Value);
    }

    // The record's text form: type name, then each member, the derived members included.
    QString ToString() const;
};

inline size_t qHash(const Operation& op, size_t seed = 0)
{
    return qHashMulti(seed, op.OpId, op.Device, op.Hlc, op.EntityType, op.EntityId, op.Field, op.Value);
}

} // namespace Quillmere::Tasks::Sync::Core
