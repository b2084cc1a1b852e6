#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Sync.Client/SyncState.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// What the indicator needs to remember of earlier states: how long a synchronisation has been
// running and how many failures came in a row, since when. A value; the host starts from the
// default (Idle, 0, none, none).
struct SyncHistory {
    SyncStatus LastStatus = SyncStatus::Idle;
    std::int32_t ConsecutiveFailures = 0;            // failed synchronisations since the last Idle
    std::optional<Foundation::Instant> FailingSince; // when the first of those failures was recorded
    std::optional<Foundation::Instant> SyncingSince; // when the current run of Syncing states began

    bool operator==(const SyncHistory&) const = default;

    // The history after the new state was published at now (this one is not changed).
    SyncHistory Next(const SyncState& state, Foundation::Instant now) const;
};

// Waiting: nothing else to show, but operations are held back (an upload the network breaks, or
// the server's clock behind).
enum class SyncFooter { None = 0, Syncing = 1, Offline = 2, Problem = 3, Waiting = 4 };
enum class SyncLine { NotSignedIn = 0, Active = 1, Syncing = 2, Offline = 3, Problem = 4, SignedOut = 5, Halted = 6 };
enum class SyncBanner { None = 0, TokenRevoked = 1, Unauthorized = 2, SchemaTooNew = 3, DeviceMismatch = 4 };

// What the user sees of the sync state: the footer, the status line of the account settings and
// the banner. Compared by value (the host announces a view only when it differs).
struct SyncIndicatorView {
    SyncFooter Footer = SyncFooter::None;
    std::optional<std::int64_t> PendingChanges; // only in the syncing footer, only above 0
    SyncLine Line = SyncLine::Active;
    std::optional<Foundation::Instant> LastSynced;  // the state's LastSuccess where shown
    std::optional<Foundation::Instant> NextAttempt; // the state's NextAttempt in the two error views
    std::optional<QString> Code;                    // the server code behind a problem, halt or banner
    SyncBanner Banner = SyncBanner::None;
    std::optional<std::int64_t> SetAside{}; // operations set aside so that sync goes on; only above 0
    std::optional<std::int64_t> HeldBack{}; // operations held back (see HeldBackCause); only above 0
    HoldCause HeldBackCause = HoldCause::None; // why they are held back, with HeldBack

    bool operator==(const SyncIndicatorView&) const = default;
};

// Pure functions from the published state to what the indicator shows.
class SyncIndicator {
public:
    // A syncing footer shows from this long after the first Syncing.
    static constexpr std::int64_t SyncingShownAfterTicks = 2 * Foundation::Instant::TicksPerSecond;
    // A failure is shown from this many in a row.
    static constexpr std::int32_t FailuresShown = 3;
    // A network failure is shown once its anchor is older than this (strictly).
    static constexpr std::int64_t OfflineAfterTicks = 5 * Foundation::Instant::TicksPerMinute;

    static SyncIndicatorView From(const SyncState& state, Foundation::Instant now, const SyncHistory& history);
    // Whether the moment lies on now's local day in the zone (0), on the day before (1) or on any
    // other day (2). An invalid zone: ArgumentNullException ("zone").
    static int DayOf(Foundation::Instant moment, Foundation::Instant now, const QTimeZone& zone);
};

} // namespace Quillmere::Tasks::Sync::Client
