#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalActionResult.h"
#include "Quillmere.Tasks.Sync.Client/LocalField.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

class DeviceClock;

// The one way the source subsystem writes to-dos: a local action tagged Source (with the source key)
// or, without a key, HistoryReplay. The extra write runs on the same connection inside the action's
// transaction. No writes: nothing at all is written, the extra write included. Writer thread only.
class SourceBatch {
public:
    static LocalActionResult WriteSourceBatch(LocalStore* store, const QList<LocalField>& writes,
                                              const LocalStore::LocalExtraWrite& extraWrite, DeviceClock* clock,
                                              const std::optional<QString>& sourceKey);
};

} // namespace Quillmere::Tasks::Sync::Client
