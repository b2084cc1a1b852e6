#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Quillmere::Tasks::Sources::Abstractions {

// One task of a source, as a fetch returns it. Members in the order the constructor takes them.
struct SourceItem {
    QString AreaId;                      // the Id of the area the item was fetched from
    QString Id;                          // the source's id of the item, unique within its area
    QString Title;                       // empty when the source gives none
    QUrl Url;                            // opens the item in the source's own web application
    std::optional<QString> Key;          // a short key of the item as the source names it
    std::optional<QString> Status;       // "open" while the item is still to be done
    std::optional<Foundation::Date> Due; // due date without a time of day
    std::optional<QString> Group;        // display name of the item's group
    Foundation::OffsetInstant ChangedAt; // last change at the source, with the offset it was given in
    std::optional<QString> Description;  // notes as plain notes text
    std::optional<QString> StatusName;   // the source's own status, in words
    std::optional<QString> Category;     // "open", "in_progress" or "done"

    // Texts compare ordinally; ChangedAt compares by its instant, whatever the offset.
    bool operator==(const SourceItem& other) const
    {
        return AreaId == other.AreaId && Id == other.Id && Title == other.Title && Url == other.Url &&
               Key == other.Key && Status == other.Status && Due == other.Due && Group == other.Group &&
               ChangedAt.Utc == other.ChangedAt.Utc && Description == other.Description &&
               StatusName == other.StatusName && Category == other.Category;
    }
};

} // namespace Quillmere::Tasks::Sources::Abstractions
