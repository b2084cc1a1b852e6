#pragma once

#include "Quillmere.Foundation/Instant.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

enum class SyncStatus { Idle = 0, Syncing = 1, Error = 2, Halted = 3, SignedOut = 4 };

// The status's name as logs show it ("Idle", "Syncing", "Error", "Halted", "SignedOut").
QString SyncStatusName(SyncStatus status);

// Why pending operations are held back: none are; the network keeps breaking off or stalling their
// upload; the server refuses their stamps because its clock is behind this device's (re-stamping
// could not bring them within its tolerance), so every pending operation waits for it; the server
// refuses them although its clock is not behind this device's: they must lie above stamps this
// device took from elsewhere (an earlier server took them) that are ahead of the server's time and
// that it does not hold, so every pending operation waits for the server's time to reach those.
enum class HoldCause { None = 0, Network = 1, ServerClock = 2, StampsAhead = 3 };

// What the sync client publishes after every step. Every published state is a new value, made
// whole or as a copy of the current one with some members replaced.
struct SyncState {
    SyncStatus Status = SyncStatus::Idle;
    std::optional<Foundation::Instant> LastSuccess; // end of the last successful synchronisation
    std::int64_t PendingCount = 0;                  // this device's operations not yet acknowledged
    std::optional<QString> Error;                   // message of the failure behind Error, Halted, SignedOut
    std::optional<QString> ErrorCode;               // its machine code (the server's, or "signed_out")
    std::optional<Foundation::Instant> NextAttempt; // when the loop tries again after a failure
    std::int64_t SetAsideCount = 0;                 // operations set aside so that sync goes on (the store's)
    // Pending operations held back because the network keeps breaking off their upload, or because
    // the server's clock is behind: they stay pending and are tried again on their own schedule
    // while everything else syncs.
    std::int64_t HeldBackCount = 0;
    std::optional<QString> HeldBackReason;     // why, as a sentence for people; none when none is
    HoldCause HeldBackCause = HoldCause::None; // why, for the indicator; None when none is

    bool operator==(const SyncState&) const = default;

    // Idle with only the pending count (and the set-aside count) set.
    static SyncState Initial(std::int64_t pendingCount, std::int64_t setAsideCount = 0);
};

} // namespace Quillmere::Tasks::Sync::Client
