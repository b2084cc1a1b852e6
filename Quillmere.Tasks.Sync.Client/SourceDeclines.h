#pragma once

#include "Quillmere.Tasks.Sync.Client/SourceItemPair.h"

#include <QString>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

// The items the user declined, per provider and account (table source_declined); local data
// outside the journal. A decline lasts while its item stays cached.
class SourceDeclines {
public:
    // Adds (declined) or removes the decline; always commits and signals, also when nothing
    // changed. Writer thread only.
    static void SetSourceDeclined(LocalStore* store, const QString& provider, const QString& account,
                                  const QString& areaId, const QString& itemId, bool declined);
    // The declined (area id, item id) pairs. Any thread.
    static SourceItemPairs DeclinedSourceItems(LocalStore* store, const QString& provider, const QString& account);

    static const QString& InsertSql();
    static const QString& DeleteSql();
    static const QString& SelectSql();
};

} // namespace Quillmere::Tasks::Sync::Client
