#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// One entity removed from the trash for good: "todo", "project", "heading" or "checklist_item".
struct TrashTarget {
    QString EntityType;
    QString EntityId;

    bool operator==(const TrashTarget&) const = default;
};

// Removes entries from the trash for good by writing "deleted" = true. The deletions are plain
// pending operations appended in one transaction: no local action, no inverse, no change-journal
// entry, and nothing to undo. Writer thread only (the reads happen in the same job, just before the
// append); a failing append rolls the whole batch back.
class TrashBin {
public:
    // Deletes the trashed to-dos among the ids, each followed by its live checklist items, in the
    // trash list's order; ids that are not in the trash are ignored. Answers the targets in write
    // order. Null store or clock: ArgumentNullException ("store", "clock").
    static QList<TrashTarget> PurgeTodos(LocalStore* store, DeviceClock* clock, const QStringList& ids);

    // Deletes every trashed to-do (with its live checklist items), then every trashed project with all
    // its headings and to-dos (trashed ones included), each entity once. Areas and tags stay.
    // Answers the number of operations appended. Null store or clock: ArgumentNullException.
    static int EmptyTrash(LocalStore* store, DeviceClock* clock);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
