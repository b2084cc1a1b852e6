#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusChange.h"
#include "Quillmere.Tasks.Sync.Client/LocalActionResult.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// Called with (completed to-do id, new copy id) for every repeat copy a status write makes.
using RepeatCopyCallback = std::function<void(const QString& completedId, const QString& copyId)>;

// The writer-thread body of a batch of status changes.
class TodoStatusActions {
public:
    // Writes the whole batch as one transaction: the repeat templates normalise themselves first
    // (not part of the inverse); then per change its status fields and additional fields (a User
    // action); for a reopened completion that is still pending, the deletion of the untouched copy it
    // made; for a completed or cancelled series instance, the series' next copy with its creation
    // proof. Today is the local date the copies are planned for; the time provider feeds the logbook
    // policy. Answers the collected inverse (in write order) and change-journal entries. Any failure
    // rolls everything back. Writer thread only.
    static LocalActionResult Write(LocalStore& store, DeviceClock& clock, const QList<TodoStatusChange>& changes,
                                   const Foundation::OffsetInstant& completion, Foundation::Date today,
                                   const std::shared_ptr<Foundation::TimeProvider>& time,
                                   const RepeatCopyCallback& onCopy = {});

    // The repeat copy to delete when the to-do is reopened: the copy its completion made, while that
    // completion is still pending in the working lists and the copy has not been touched since.
    static std::optional<QString> PendingSuccessor(LocalStore& store, const QString& todoId,
                                                   const std::shared_ptr<Foundation::TimeProvider>& time);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
