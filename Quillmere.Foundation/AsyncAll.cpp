/*
 * Waits for the futures in turn against one deadline fixed at the start, so the limit bounds the
 * whole wait and not each future.
 */
#include "Quillmere.Foundation/AsyncAll.h"

#include "Quillmere.Foundation/Async.h"

#include <algorithm>

namespace Quillmere::Foundation::Async {

bool WaitAll(std::initializer_list<WaitedFuture> futures, std::stop_token token,
             std::optional<std::chrono::milliseconds> limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    for (const WaitedFuture& future : futures) {
        std::optional<std::chrono::milliseconds> left;
        if (deadline) {
            // Rounding up keeps a remaining 0.4 ms from becoming 0. Past the deadline, 0 still
            // lets an already finished future count.
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            left = std::max(remaining, std::chrono::milliseconds(0));
        }
        if (!WaitFinished(future, token, left))
            return false;
    }
    return true;
}

} // namespace Quillmere::Foundation::Async
