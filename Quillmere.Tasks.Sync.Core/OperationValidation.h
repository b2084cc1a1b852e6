#pragma once

#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Quillmere::Tasks::Sync::Core {

// Whether a device can journal and apply an operation: the one check that the sync server runs on
// every pushed operation and that a device runs on every pulled one, so that the server never stores
// what a device would fail on.
//
// A device fails on an operation when
// - a member is absent (the journal encoding writes every member as a text),
// - the stamp does not read as a stamp, or its device part differs from Device,
// - the field is one the projection writes to a column and
//   - the value is not one JSON value,
//   - a number written to a column (the value itself, or a member of a composite value's object)
//     fits neither a 64-bit integer nor a finite double (1e999), or
//   - the value is null for a column that cannot hold none (the flags and "status").
// A field without a column only has its value kept as text, so any text passes there; the server
// refuses values that are not JSON on its own, before this check.
class OperationValidation {
public:
    // None when a device can apply the operation; otherwise why not, one English sentence.
    static std::optional<QString> Check(const Operation& operation);

    // How a field lands in its projection columns, for the fields that have columns.
    struct FieldShape {
        QStringList Columns;      // the field's column, or the members of its composite object
        bool Composite = false;   // the value is an object spread over Columns
        QStringList NotNull;      // the columns of Columns that cannot hold none
    };
    // The shape of the entity type's field; none when it has no column.
    static std::optional<FieldShape> Shape(QStringView entityType, QStringView field);
    // Every (entity type, field) pair with columns, in declaration order.
    static QList<std::pair<QString, QString>> KnownFields();
};

} // namespace Quillmere::Tasks::Sync::Core
