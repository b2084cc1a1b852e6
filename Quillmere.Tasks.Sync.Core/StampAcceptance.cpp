#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Core {

StampPosition StampAcceptance::Advance(StampPosition from, std::int64_t steps)
{
    steps = std::max<std::int64_t>(steps, 0);
    std::int64_t milliseconds = from.Milliseconds + steps / StepsPerMillisecond;
    std::int64_t counter = std::int64_t{from.Counter} + steps % StepsPerMillisecond;
    if (counter >= StepsPerMillisecond) {
        counter -= StepsPerMillisecond;
        ++milliseconds;
    }
    return StampPosition{milliseconds, std::int32_t(counter)};
}

StampPosition StampAcceptance::FollowLimit(StampPosition greatest, std::int64_t place)
{
    // A real place is a row's index in its batch, far below 2^53. A larger one counts as 2^53, so
    // that neither the sum nor Advance can overflow: its limit lies 2^53 + FollowSteps steps past
    // the greatest held, a little over 104 days of milliseconds, and a stamp beyond that follows it
    // at no place.
    const std::int64_t steps = FollowSteps + std::clamp<std::int64_t>(place, 0, std::int64_t{1} << 53);
    return Advance(greatest, steps);
}

bool StampAcceptance::WithinTolerance(std::int64_t stampMilliseconds, std::int64_t serverMilliseconds,
                                      std::int64_t maxSkewMilliseconds)
{
    // A stamp's milliseconds are 15 digits at most, and so is the server's time: the server's own
    // clock, or on a device one it took from the server (ServerTimes). The difference cannot
    // overflow.
    return stampMilliseconds - serverMilliseconds <= maxSkewMilliseconds;
}

bool StampAcceptance::FollowsGreatest(StampPosition stamp, std::int64_t place,
                                      const std::optional<StampPosition>& greatest)
{
    return greatest && stamp <= FollowLimit(*greatest, place);
}

bool StampAcceptance::Takes(StampPosition stamp, std::int64_t place, std::int64_t serverMilliseconds,
                            std::int64_t maxSkewMilliseconds, const std::optional<StampPosition>& greatest)
{
    return WithinTolerance(stamp.Milliseconds, serverMilliseconds, maxSkewMilliseconds)
        || FollowsGreatest(stamp, place, greatest);
}

} // namespace Quillmere::Tasks::Sync::Core
