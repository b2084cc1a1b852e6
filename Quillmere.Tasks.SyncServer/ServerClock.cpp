#include "Quillmere.Tasks.SyncServer/ServerClock.h"

#include <algorithm>

namespace Quillmere::Tasks::SyncServer {

ServerClock::ServerClock(Foundation::TimeProvider& time)
    : m_time(time), m_anchor(time.UtcNow().ToUnixMilliseconds() - time.Monotonic().count())
{
}

std::int64_t ServerClock::NowMs() const
{
    const std::int64_t monotonic = m_time.Monotonic().count();
    const std::int64_t wall = m_time.UtcNow().ToUnixMilliseconds() - monotonic;
    std::int64_t anchor = m_anchor.load();
    // Raised to the wall clock's when that lies ahead; readers racing each other only ever raise it.
    while (wall > anchor && !m_anchor.compare_exchange_weak(anchor, wall)) {
    }
    return monotonic + std::max(anchor, wall);
}

Foundation::Instant ServerClock::Now() const
{
    return Foundation::Instant::FromUnixMilliseconds(NowMs());
}

} // namespace Quillmere::Tasks::SyncServer
