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

} // namespace Quillmere::Tasks::Sync::Client
