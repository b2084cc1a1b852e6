/*
 * Runs a caller's two-column select for one provider account and returns the rows as a set, so
 * duplicates collapse and row order is lost. Null or empty arguments are refused before the query
 * runs.
 */
#include "Quillmere.Tasks.Sync.Client/SourceItemPair.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::Sync::Client {

SourceItemPairs ReadSourceItemPairs(LocalStore* store, const QString& selectSql, const QString& provider,
                                    const QString& account)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    Commands::Arguments::RequireText(provider, QStringLiteral("provider"));
    Commands::Arguments::RequireText(account, QStringLiteral("account"));
    const QList<SourceItemPair> rows =
        store->Query<SourceItemPair>(selectSql,
                                     [](const Foundation::SqliteStatement& row) {
                                         // Columns are read by position. Both are text, so a
                                         // select that swapped them would still run but give pairs
                                         // that match no item.
                                         return SourceItemPair{row.Text(0), row.Text(1)};
                                     },
                                     {{QStringLiteral("$p"), provider}, {QStringLiteral("$a"), account}});
    return SourceItemPairs(rows.begin(), rows.end());
}

} // namespace Quillmere::Tasks::Sync::Client
