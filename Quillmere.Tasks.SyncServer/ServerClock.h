#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"

#include <atomic>
#include <cstdint>

namespace Quillmere::Tasks::SyncServer {

// The server's own time: what every answer states and what stamps are measured against. It is the
// provider's monotonic reading plus an anchor, taken from the wall clock when the clock is made and
// moved at each reading to the wall clock's when that lies further ahead. So the time never runs
// backwards while the server runs: a wall clock set back changes nothing until the next start (when
// the anchor is taken from the wall clock again), while one set forward, as a time service catching
// up does, is followed at once. Safe from any thread.
class ServerClock {
public:
    explicit ServerClock(Foundation::TimeProvider& time);
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    // Unix milliseconds.
    std::int64_t NowMs() const;
    Foundation::Instant Now() const;
    // The wall clock and monotonic reading under it.
    Foundation::TimeProvider& Provider() const { return m_time; }

private:
    Foundation::TimeProvider& m_time;
    // The server's time minus the monotonic reading; only ever raised.
    mutable std::atomic<std::int64_t> m_anchor;
};

} // namespace Quillmere::Tasks::SyncServer
