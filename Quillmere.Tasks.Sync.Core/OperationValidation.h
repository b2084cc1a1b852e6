#pragma once

#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Quillmere::Tasks::Sync::Core {

// Whether a device can journal and apply an operation: the one check that the sync server runs on
// every pushed operation and that a device runs on every pulled one, so that the server never stores
// what a device would fail on or misread.
//
// An operation is refused when
// - a member is absent (the journal encoding writes every member as a text),
// - the stamp does not read as a stamp, or its device part differs from Device,
// - the field is one the projection writes to a column and
//   - the value is not one JSON value,
//   - a number written to a column (the value itself, or a member of a composite value's object)
//     fits neither a 64-bit integer nor a finite double (1e999),
//   - the value is null for a column that cannot hold none (the flags and "status"), or
//   - the value is not of the field's form (ValueRule): a flag is true or false, "status" one of
//     its three words, a date "yyyy-MM-dd" naming a real day, a text field a string or null, a
//     tag list an array of strings, a placement an object whose columns are strings or null, ...
//   - an order key (the field "rank", the member "rank" of a placement) is a string that Rank
//     cannot order (Rank::IsValid), or a completion moment ("completed_at") a string that is not
//     an instant "yyyy-MM-ddTHH:mm:ss[.f{1,7}]" with "Z" or an offset: a device would sort, place
//     or file the row by a value it cannot read.
// A field without a column only has its value kept as text, so any text passes there; the server
// refuses values that are not JSON on its own, before this check.
class OperationValidation {
public:
    // None when a device can apply the operation; otherwise why not, one English sentence.
    static std::optional<QString> Check(const Operation& operation);

    // The forms a field's value may take.
    enum class ValueRule {
        Any,           // any JSON value (the account's fields, change-journal entries)
        TextOrNull,    // a string or null
        RankOrNull,    // an order key Rank can order, or null
        InstantOrNull, // an instant with "Z" or an offset, or null
        Flag,          // true or false
        Status,        // "open", "completed" or "canceled"
        WhenDate,      // a date, "someday" or null
        DateOrNull,    // a date or null
        TextList,      // an array of strings (null elements allowed), or null
        Occurrence,    // a whole number from 0, or null
        ObjectOrNull,  // an object or null
        Placement,     // an object whose column members are strings or null (its "rank" an order key), or null
    };

    // How a field lands in its projection columns, for the fields that have columns.
    struct FieldShape {
        QStringList Columns;      // the field's column, or the members of its composite object
        bool Composite = false;   // the value is an object spread over Columns
        QStringList NotNull;      // the columns of Columns that cannot hold none
        ValueRule Rule = ValueRule::Any;
    };
    // The shape of the entity type's field; none when it has no column.
    static std::optional<FieldShape> Shape(QStringView entityType, QStringView field);
    // Every (entity type, field) pair with columns, in declaration order.
    static QList<std::pair<QString, QString>> KnownFields();
};

} // namespace Quillmere::Tasks::Sync::Core
