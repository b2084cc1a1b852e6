#pragma once

#include "Quillmere.Foundation/Sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Quillmere::Tasks::Sync::Client {

// Field value JSON to the SQL values of projection columns.
class SqlValues {
public:
    // null -> NULL; a string -> its text; a number -> a 64-bit integer when it is an integer literal
    // that fits, else a finite double, else FormatException; true -> 1, false -> 0; an object or an
    // array -> its own JSON text. Text that is not one JSON value fails with the reader's error.
    static Foundation::SqliteValue ToSql(QStringView json);

    // One value per column: the object member of the column's name (the last of repeated names)
    // mapped as ToSql does, NULL when it is missing; every value NULL when the JSON is no object.
    static QList<Foundation::SqliteValue> CompositeToSql(QStringView json, const QStringList& columns);
};

} // namespace Quillmere::Tasks::Sync::Client
