#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

// The items each provider's account returned at its last successful check (table source_item), in
// the source's order; local data outside the journal.
class SourceCache {
public:
    // Replaces the cached items of (provider, account) with the list, positions counted from 0, and
    // drops the declines of items no longer cached; one transaction, then a change signal. When the
    // list equals the cache element by element and every decline names one of its items, nothing is
    // written and nothing signalled: that test costs two reads. Writer thread only. Two items with
    // one (area id, item id) break the primary key: rolled back, the error passes on.
    static void ReplaceSourceItems(LocalStore* store, const QString& provider, const QString& account,
                                   const std::optional<QList<Sources::Abstractions::SourceItem>>& items);
    // The cached items by position, then area id and item id. Any thread. A stored payload of JSON
    // null fails with InvalidDataException ("Invalid cached source item.").
    static QList<Sources::Abstractions::SourceItem> SourceItems(LocalStore* store, const QString& provider,
                                                                const QString& account);

    // Reads a stored item payload; JSON null fails with InvalidDataException.
    static Sources::Abstractions::SourceItem ReadCachedItem(const QString& payload);

    static const QString& SelectSql();
    static const QString& DeleteSql();
    static const QString& InsertSql();
    static const QString& DropStaleDeclinesSql();
};

} // namespace Quillmere::Tasks::Sync::Client
