#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceArea.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The content of a source stub file: an account, its areas, the pool of items the areas are served
// from, and an optional failure code every operation reports. Members left out take the defaults
// below; a text member given as JSON null counts as left out.
struct SourceStubDocument {
    QString AccountId;                              // "accountId"; null when left out
    QString AccountName;                            // "accountName"; null when left out
    QList<Sources::Abstractions::SourceArea> Areas; // "areas", in file order
    QList<Sources::Abstractions::SourceItem> Items; // "items", in file order
    std::optional<QString> ErrorCode;               // "errorCode"

    bool operator==(const SourceStubDocument&) const = default;

    // Reads a stub file's bytes: UTF-8 JSON, a leading byte-order mark allowed, strict (no comments,
    // no trailing commas, no repeated member names), member names matched with their exact case.
    // Text that is not such JSON, or a member of the wrong kind or form (an item "url" that is not an
    // absolute http or https address, a "due" that is not "yyyy-MM-dd", a "changedAt" that is not an
    // ISO 8601 date and time), fails with SourceException ("other", "Invalid source stub JSON."); the
    // literal null fails with SourceException ("other", "Empty source stub."). A "changedAt" without
    // an offset is a local time of the given zone.
    static SourceStubDocument Parse(const QByteArray& bytes, const QTimeZone& localZone);

    // An ISO 8601 date and time: "yyyy-MM-dd", optionally followed by "THH:mm", ":ss" and a fraction
    // of 1 to 7 digits, then "Z", "+hh:mm", "-hh:mm" or nothing (a local time of the zone; a local time
    // in a daylight-saving gap or overlap takes the zone's standard offset). None for anything else.
    static std::optional<Foundation::OffsetInstant> ParseTime(QStringView text, const QTimeZone& localZone);
};

} // namespace Quillmere::Tasks::Sync::Client
