#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <utility>

namespace Quillmere::Tasks::Sync::Client {

// What identifies a source item within its provider and account: (area id, item id), compared
// ordinally.
using SourceItemPair = std::pair<QString, QString>;
using SourceItemPairs = QSet<SourceItemPair>;

class LocalStore;

// The pairs one provider's account keeps in a table of declines or acceptances: `selectSql` reads
// (area id, item id) and binds $p (provider) and $a (account). Both names must be non-empty.
SourceItemPairs ReadSourceItemPairs(LocalStore* store, const QString& selectSql, const QString& provider,
                                    const QString& account);

} // namespace Quillmere::Tasks::Sync::Client
