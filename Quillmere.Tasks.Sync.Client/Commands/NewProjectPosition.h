#pragma once

#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include <QChar>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// Where a project created from a list goes: the end of that list's area, or of the projects
// without area. Reads the store; writes nothing.
class NewProjectPosition {
public:
    // key is the list the user is in: "area:" + id names that area, "project:" + id the area of that
    // project; an unknown, trashed or missing area, or any other key, gives no area.
    // Null store: ArgumentNullException("store").
    static ProjectPlacement Resolve(LocalStore* store, const QString& key, QChar rankDigit);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
