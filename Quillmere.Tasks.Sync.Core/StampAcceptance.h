#pragma once

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include <compare>
#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Core {

// Where a stamp lies in stamp order without its device: milliseconds, then counter.
struct StampPosition {
    std::int64_t Milliseconds = 0;
    std::int32_t Counter = 0;

    static StampPosition Of(const HlcParts& parts) { return StampPosition{parts.Milliseconds, parts.Counter}; }
    auto operator<=>(const StampPosition&) const = default;

    // The position as a stamp text begins: 15 digits of milliseconds, "-", 6 digits of counter (the
    // stamp without "-" and its device), so that these texts order as the positions do. Outside
    // the ranges HlcStamp::Format takes: ArgumentOutOfRangeException, as it throws.
    QString ToText() const;
    // The position of exactly such a text (ASCII digits, no sign, no blanks); none for any other.
    static std::optional<StampPosition> FromText(QStringView text);
};

// Which pushed stamps the sync server takes. The server reads it for every stamp of a batch, and a
// device reads the same to tell which of its pending stamps a server would refuse. Stateless.
//
// A stamp is taken when it lies no more than the tolerance past the server's time (by milliseconds),
// or when it lies at most FollowSteps steps, plus one step for each operation before it in its
// batch, past the greatest stamp the account held when the batch came (stamps behind it included).
// A step is the one the device clock takes: the counter's next value, and after the counter's top
// the next millisecond's counter 0. So a device that has seen the greatest stamp can always follow
// it, whatever its counter, and many edits made at one held millisecond go in one batch; a row held
// back or set aside before others leaves a place that the next ones fill. Since the greatest stamp
// moves only with what is taken, one batch moves it at most a few thousand steps (thousandths of a
// millisecond) past where it was or past the tolerance: no run of pushes carries the account's time
// ahead of the server's.
class StampAcceptance {
public:
    // Steps past the greatest stamp held that the first stamp of a batch may lie.
    static constexpr std::int64_t FollowSteps = 1'000;
    // One millisecond holds this many steps (counters 0 to HlcStamp::MaxCounter).
    static constexpr std::int64_t StepsPerMillisecond = std::int64_t{HlcStamp::MaxCounter} + 1;

    // The position steps steps past from (a negative count counts as none). Never overflows: the
    // milliseconds and counter are carried apart, and no product of them is formed.
    static StampPosition Advance(StampPosition from, std::int64_t steps);
    // The furthest a stamp at that place of its batch (0: the first) may lie past the greatest held.
    static StampPosition FollowLimit(StampPosition greatest, std::int64_t place);
    // Within the tolerance past the server's time: stampMilliseconds - serverMilliseconds <= maxSkew.
    static bool WithinTolerance(std::int64_t stampMilliseconds, std::int64_t serverMilliseconds,
                                std::int64_t maxSkewMilliseconds);
    // At or behind FollowLimit(greatest, place); never when the account holds nothing.
    static bool FollowsGreatest(StampPosition stamp, std::int64_t place, const std::optional<StampPosition>& greatest);
    // The whole rule.
    static bool Takes(StampPosition stamp, std::int64_t place, std::int64_t serverMilliseconds,
                      std::int64_t maxSkewMilliseconds, const std::optional<StampPosition>& greatest);
};

} // namespace Quillmere::Tasks::Sync::Core
