/*
 * Records a decline as the mere presence of a row: declining inserts it, taking it back deletes
 * it, and reading collects the pairs. SourceCache reads those pairs to spot declines whose items
 * have gone and deletes them with a statement of its own.
 */
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"

#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::Sync::Client {

using Commands::Arguments::RequireText;

const QString& SourceDeclines::InsertSql()
{
    // OR IGNORE makes declining the same item twice harmless: the second insert is skipped instead
    // of failing on the key.
    static const QString text = QStringLiteral(
        "INSERT OR IGNORE INTO source_declined(provider,account,area_id,item_id) VALUES($p,$a,$area,$id)");
    return text;
}

const QString& SourceDeclines::DeleteSql()
{
    static const QString text = QStringLiteral(
        "DELETE FROM source_declined WHERE provider=$p AND account=$a AND area_id=$area AND item_id=$id");
    return text;
}

const QString& SourceDeclines::SelectSql()
{
    static const QString text =
        QStringLiteral("SELECT area_id,item_id FROM source_declined WHERE provider=$p AND account=$a");
    return text;
}

void SourceDeclines::SetSourceDeclined(LocalStore* store, const QString& provider, const QString& account,
                                       const QString& areaId, const QString& itemId, bool declined)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    RequireText(provider, QStringLiteral("provider"));
    RequireText(account, QStringLiteral("account"));
    RequireText(areaId, QStringLiteral("areaId"));
    RequireText(itemId, QStringLiteral("itemId"));
    // The item is not looked up in the cache. A decline for an uncached item is stored all the
    // same and lasts until the next ReplaceSourceItems of that account finds and drops it.
    store->WriteLocalData([&](Foundation::SqliteConnection& db) {
        db.Execute(declined ? InsertSql() : DeleteSql(),
                   {{u"$p", provider}, {u"$a", account}, {u"$area", areaId}, {u"$id", itemId}});
    });
}

SourceItemPairs SourceDeclines::DeclinedSourceItems(LocalStore* store, const QString& provider, const QString& account)
{
    return ReadSourceItemPairs(store, SelectSql(), provider, account);
}

} // namespace Quillmere::Tasks::Sync::Client
