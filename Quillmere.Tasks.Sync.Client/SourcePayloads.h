#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceConnection.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The JSON payloads of the source cache: a cached item and a connected account, each a compact
// object whose members are always written in a fixed order (absent values as null) and read back by
// the same names. Reading: malformed JSON fails with the reader's FormatException, a member of the
// wrong kind with FormatException, and the literal null gives none.
class SourcePayloads {
public:
    // "AreaId", "Id", "Title", "Url", "Key", "Status", "Due" ("yyyy-MM-dd"), "Group", "ChangedAt"
    // (seven fraction digits and the offset), "Description", "StatusName", "Category".
    static QString ItemPayload(const Sources::Abstractions::SourceItem& item);
    static std::optional<Sources::Abstractions::SourceItem> ReadItem(QStringView json);

    // "AccountId", "AccountName", "Areas" (objects of "Id" and "Name", or null).
    static QString ConnectionPayload(const Sources::Abstractions::SourceConnection& connection);
    static std::optional<Sources::Abstractions::SourceConnection> ReadConnection(QStringView json);
};

} // namespace Quillmere::Tasks::Sync::Client
