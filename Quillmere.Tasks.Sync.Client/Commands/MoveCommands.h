#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveTarget.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// The destinations of the "move" command and the change of one moved to-do. Nothing is written;
// For and LastRank read the store through its read queries (any thread).
class MoveCommands {
public:
    // Inbox, Today, Someday; the open projects without a live area; each live area followed by its
    // open projects; then the live headings of the current project when one is given.
    // Null store: ArgumentNullException("store").
    static QList<MoveTarget> For(LocalStore* store, const std::optional<QString>& projectId);

    // The targets whose title contains the trimmed query (ignoring case), then those that contain one
    // of the alternative re-typings instead. A blank or absent query answers the given list itself
    // (sharing its data). Null targets: ArgumentNullException("targets").
    static QList<MoveTarget> Matching(const QList<MoveTarget>* targets, const std::optional<QString>& query,
                                      const std::optional<QStringList>& alternatives = std::nullopt);

    // The greatest order key among the to-dos already at the destination, of the keys Rank can order
    // (new rows go after it); none for Today and Someday, and when no row there has such a key. Null
    // store or target: ArgumentNullException.
    static std::optional<QString> LastRank(LocalStore* store, const MoveTarget* target);

    // True when the move changes the to-do's placement (Inbox, project, area, heading).
    // Null target: ArgumentNullException("target").
    static bool Places(const MoveTarget* target);

    // The change of one to-do moved to the target with the given key at its new place. The
    // "placement" pair is always written for placing kinds; the other pairs only when they change.
    // Null target or row: ArgumentNullException("target", "row").
    static FieldChange Operations(const MoveTarget* target, const TodoRow* row, const std::optional<QString>& rank,
                                  Foundation::Date today);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
