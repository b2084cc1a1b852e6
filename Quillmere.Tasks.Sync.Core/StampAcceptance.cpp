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
    // A place so large that the sum would overflow lies past every stamp anyway.
    const std::int64_t steps = FollowSteps + std::clamp<std::int64_t>(place, 0, std::int64_t{1} << 53);
    return Advance(greatest, steps);
}

bool StampAcceptance::WithinTolerance(std::int64_t stampMilliseconds, std::int64_t serverMilliseconds,
                                      std::int64_t maxSkewMilliseconds)
{
    // Both times are 15-digit milliseconds at most: the difference cannot overflow.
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
