/*
 * Stores the items last fetched for an account as payload rows and reads them back in list order.
 * Replacing deletes the account's rows, inserts the new list with fresh positions and then removes
 * declines left without an item, in that order. A test passed along with the write compares the
 * decoded cache and the declines with the new list first, so that an unchanged check costs no
 * write.
 */
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"

#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/InvalidDataException.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"
#include "Quillmere.Tasks.Sync.Client/SourcePayloads.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

using Commands::Arguments::RequireText;
using Sources::Abstractions::SourceItem;

// ReplaceSourceItems gives each row of an account its own position; the two id columns only settle
// the order should positions ever tie.
const QString& SourceCache::SelectSql()
{
    static const QString text = QStringLiteral(
        "SELECT payload FROM source_item WHERE provider=$p AND account=$a ORDER BY position,area_id,item_id");
    return text;
}

const QString& SourceCache::DeleteSql()
{
    static const QString text = QStringLiteral("DELETE FROM source_item WHERE provider=$p AND account=$a");
    return text;
}

const QString& SourceCache::InsertSql()
{
    static const QString text =
        QStringLiteral("INSERT INTO source_item(provider,account,area_id,item_id,payload,position) "
                       "VALUES($p,$a,$area,$id,$payload,$position)");
    return text;
}

// Multi-line statement texts break their lines with CR LF, like the store's schema texts.
const QString& SourceCache::DropStaleDeclinesSql()
{
    // The match covers provider, account, area and item, so an item with the same id in another
    // area does not keep a decline alive.
    static const QString text =
        QStringLiteral("DELETE FROM source_declined WHERE provider=$p AND account=$a\r\n"
                       "AND NOT EXISTS (SELECT 1 FROM source_item i WHERE i.provider=source_declined.provider\r\n"
                       "    AND i.account=source_declined.account AND i.area_id=source_declined.area_id\r\n"
                       "    AND i.item_id=source_declined.item_id)");
    return text;
}

SourceItem SourceCache::ReadCachedItem(const QString& payload)
{
    auto item = SourcePayloads::ReadItem(payload);
    if (!item)
        throw InvalidDataException(QStringLiteral("Invalid cached source item."));
    return std::move(*item);
}

QList<SourceItem> SourceCache::SourceItems(LocalStore* store, const QString& provider, const QString& account)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    RequireText(provider, QStringLiteral("provider"));
    RequireText(account, QStringLiteral("account"));
    return store->Query<SourceItem>(SelectSql(),
                                    [](const Foundation::SqliteStatement& row) { return ReadCachedItem(row.Text(0)); },
                                    {{QStringLiteral("$p"), provider}, {QStringLiteral("$a"), account}});
}

void SourceCache::ReplaceSourceItems(LocalStore* store, const QString& provider, const QString& account,
                                     const std::optional<QList<SourceItem>>& items)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    RequireText(provider, QStringLiteral("provider"));
    RequireText(account, QStringLiteral("account"));
    // Only a missing list is refused. An empty one is valid: it clears the account's cache and,
    // with it, all of the account's declines.
    if (!items)
        throw Foundation::ArgumentNullException(QStringLiteral("items"));
    const QList<SourceItem>& list = *items;

    // Runs under the writer lock before any transaction: reads only.
    const auto unchanged = [&](Foundation::SqliteConnection&) {
        // Equal lists alone are not enough to skip the write, since a leftover decline must still
        // be removed. Example: cache and list both hold (A,1) and a decline names (A,2); the pair
        // is not in present, the test answers false, and the write drops the decline.
        const SourceItemPairs declined = SourceDeclines::DeclinedSourceItems(store, provider, account);
        if (!declined.isEmpty()) {
            SourceItemPairs present;
            present.reserve(list.size());
            for (const SourceItem& item : list)
                present.insert({item.AreaId, item.Id});
            for (const SourceItemPair& pair : declined) {
                if (!present.contains(pair))
                    return false;
            }
        }
        // List equality includes order, so the same items in a new order count as a change and get
        // new positions.
        return SourceItems(store, provider, account) == list;
    };

    store->WriteLocalData(
        [&](Foundation::SqliteConnection& db) {
            // The old rows have to go first: an item that is still in the list would otherwise
            // collide with its own earlier row.
            db.Execute(DeleteSql(), {{u"$p", provider}, {u"$a", account}});
            Foundation::SqliteStatement insert = db.Prepare(InsertSql());
            // Provider and account are bound once for all rows, so Reset in the loop must leave
            // bindings in place; the other four are bound anew for each row.
            insert.Bind(u"$p", provider);
            insert.Bind(u"$a", account);
            const int area = insert.ParameterIndex(u"$area");
            const int id = insert.ParameterIndex(u"$id");
            const int payload = insert.ParameterIndex(u"$payload");
            const int position = insert.ParameterIndex(u"$position");
            for (qsizetype i = 0; i < list.size(); ++i) {
                const SourceItem& item = list[i];
                insert.Bind(area, item.AreaId);
                insert.Bind(id, item.Id);
                insert.Bind(payload, SourcePayloads::ItemPayload(item));
                insert.Bind(position, std::int64_t{i});
                insert.Execute();
                insert.Reset();
            }
            // Must follow the inserts. Run while the account's rows are still deleted, it would
            // find no item for any decline and remove them all.
            db.Execute(DropStaleDeclinesSql(), {{u"$p", provider}, {u"$a", account}});
        },
        unchanged);
}

} // namespace Quillmere::Tasks::Sync::Client
