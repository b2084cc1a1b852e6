#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TagShortcutChange.h"
#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App::Controls {

// The tags pane's writes, each run as a writer job with the writer's store. Each job writes its stamped
// operations in one transaction (LocalStore::AppendLocalBatch), so a failure leaves the store as it was.
// The writes make no undo entry. A tag that no longer exists makes a job do nothing.
class TagsPaneStore {
public:
    static void Rename(Sync::Client::LocalStore& store, Sync::Client::DeviceClock& clock, const QString& tagId,
                       const QString& title);
    // The change written, or none when no such tag exists.
    static std::optional<Sync::Client::Commands::TagShortcutChange> SetShortcut(Sync::Client::LocalStore& store,
                                                                                Sync::Client::DeviceClock& clock,
                                                                                const QString& tagId,
                                                                                const QString& code);
    static void Delete(Sync::Client::LocalStore& store, Sync::Client::DeviceClock& clock, const QString& tagId);
    // A new root tag after the last root tag: its title and its rank.
    static void Create(Sync::Client::LocalStore& store, Sync::Client::DeviceClock& clock, const QString& tagId,
                       const QString& title);

    // The stamped operations of the change's fields, in order.
    static QList<Sync::Core::Operation> Operations(Sync::Client::DeviceClock& clock, const QString& entityType,
                                                   const Sync::Client::Commands::FieldChange& change);
    // Appends the change's operations in one transaction.
    static void Append(Sync::Client::LocalStore& store, Sync::Client::DeviceClock& clock, const QString& entityType,
                       const Sync::Client::Commands::FieldChange& change);
    // The rank of the last root tag (by rank, ordinal), none without root tags.
    static std::optional<QString> LastRootRank(Sync::Client::LocalStore& store);
};

} // namespace Quillmere::Tasks::App::Controls
