/*
 * Turns a list of to-do field writes into one local action, picks its tag from the presence of a
 * source key, and passes writes, tag and extra write on to LocalActions.
 */
#include "Quillmere.Tasks.Sync.Client/SourceBatch.h"

#include "Quillmere.Tasks.Sync.Client/LocalActions.h"

namespace Quillmere::Tasks::Sync::Client {

LocalActionResult SourceBatch::WriteSourceBatch(LocalStore* store, const QList<LocalField>& writes,
                                                const LocalStore::LocalExtraWrite& extraWrite, DeviceClock* clock,
                                                const std::optional<QString>& sourceKey)
{
    // Presence decides, not content: a key that is set but empty still gives a Source action.
    const LocalActionTag tag = sourceKey ? LocalActionTag{LocalActionKind::Source, sourceKey}
                                         : LocalActionTag{LocalActionKind::HistoryReplay, std::nullopt};
    return LocalActions::WriteLocalAction(store, clock, writes, tag, extraWrite);
}

} // namespace Quillmere::Tasks::Sync::Client
