#pragma once

#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace Quillmere::Testing {

// Every row of every table the journal is projected into (the journal, meta values, the source
// cache and the operations the sync client set aside are this device's own), each table in a fixed order, a row as its values joined by "|".
// Two stores whose journals hold the same operations give equal dumps.
inline QMap<QString, QStringList> ProjectionRows(Tasks::Sync::Client::LocalStore& store)
{
    using Foundation::SqliteStatement;
    QMap<QString, QStringList> tables;
    const QStringList names = store.Query<QString>(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('journal', 'meta') "
                       "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'source_%' AND name <> 'set_aside_operations' "
                       "ORDER BY name"),
        [](const SqliteStatement& row) { return row.Text(0); });
    for (const QString& name : names) {
        const auto columns =
            store.Query<std::int64_t>(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('%1')").arg(name),
                                      [](const SqliteStatement& row) { return row.Int64(0); });
        QStringList order;
        for (int i = 1; i <= columns.value(0); ++i)
            order.append(QString::number(i));
        tables[name] = store.Query<QString>(
            QStringLiteral("SELECT * FROM \"%1\" ORDER BY %2").arg(name, order.join(u',')),
            [](const SqliteStatement& row) {
                QStringList values;
                for (int i = 0; i < row.ColumnCount(); ++i)
                    values.append(row.IsNull(i)           ? QStringLiteral("NULL")
                                  : row.Value(i).IsBlob() ? QString::fromLatin1(row.Blob(i).toHex())
                                                          : row.Text(i));
                return values.join(u'|');
            });
    }
    return tables;
}

} // namespace Quillmere::Testing
