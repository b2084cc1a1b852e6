/*
 * Gives each sync status its fixed text and builds a starting state from two counts, leaving the
 * other members at their defaults.
 */
#include "Quillmere.Tasks.Sync.Client/SyncState.h"

namespace Quillmere::Tasks::Sync::Client {

QString SyncStatusName(SyncStatus status)
{
    switch (status) {
    case SyncStatus::Idle:
        return QStringLiteral("Idle");
    case SyncStatus::Syncing:
        return QStringLiteral("Syncing");
    case SyncStatus::Error:
        return QStringLiteral("Error");
    case SyncStatus::Halted:
        return QStringLiteral("Halted");
    case SyncStatus::SignedOut:
        return QStringLiteral("SignedOut");
    }
    // Reached only by a value outside the enumerators: a cast 7 gives "7".
    return QString::number(static_cast<int>(status));
}

SyncState SyncState::Initial(std::int64_t pendingCount, std::int64_t setAsideCount)
{
    SyncState state;
    state.PendingCount = pendingCount;
    state.SetAsideCount = setAsideCount;
    return state;
}

} // namespace Quillmere::Tasks::Sync::Client
