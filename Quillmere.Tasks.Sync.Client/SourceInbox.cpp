/*
 * Reads the undecided source items of one provider account from the local store. The SQL removes
 * rows that have a match in the accepted or declined table, SourceCache parses each remaining
 * payload, and the status test then runs in C++ on the parsed items. The last step only appends or
 * skips, so the order set by the query survives.
 */
#include "Quillmere.Tasks.Sync.Client/SourceInbox.h"

#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"

namespace Quillmere::Tasks::Sync::Client {

using Commands::Arguments::RequireText;
using Sources::Abstractions::SourceItem;

// Multi-line statement texts break their lines with CR LF, like the store's schema texts.
const QString& SourceInbox::WaitingSql()
{
    // Items may share a position, so area_id and item_id break the tie and keep the order the same
    // from one read to the next.
    static const QString text =
        QStringLiteral("SELECT i.payload FROM source_item i WHERE i.provider=$p AND i.account=$a\r\n"
                       "AND NOT EXISTS (SELECT 1 FROM source_accepted a WHERE a.provider=i.provider\r\n"
                       "    AND a.account=i.account AND a.area_id=i.area_id AND a.item_id=i.item_id)\r\n"
                       "AND NOT EXISTS (SELECT 1 FROM source_declined d WHERE d.provider=i.provider\r\n"
                       "    AND d.account=i.account AND d.area_id=i.area_id AND d.item_id=i.item_id)\r\n"
                       "ORDER BY i.position,i.area_id,i.item_id");
    return text;
}

QList<SourceItem> SourceInbox::ReadSourceInboxItems(LocalStore* store, const QString& provider, const QString& account)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    RequireText(provider, QStringLiteral("provider"));
    RequireText(account, QStringLiteral("account"));
    const QList<SourceItem> cached = store->Query<SourceItem>(
        WaitingSql(), [](const Foundation::SqliteStatement& row) { return SourceCache::ReadCachedItem(row.Text(0)); },
        {{QStringLiteral("$p"), provider}, {QStringLiteral("$a"), account}});
    QList<SourceItem> waiting;
    waiting.reserve(cached.size());
    for (const SourceItem& item : cached) {
        // The comparison is case-sensitive: an item with the status "Open", or with no status at
        // all, is left out.
        if (item.Status && QString::compare(*item.Status, u"open", Qt::CaseSensitive) == 0)
            waiting.append(item);
    }
    return waiting;
}

} // namespace Quillmere::Tasks::Sync::Client
