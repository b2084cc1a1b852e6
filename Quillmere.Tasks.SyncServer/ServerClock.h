#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Quillmere::Tasks::SyncServer {

// The server's own time: what every answer states and what stamps are measured against. It is the
// provider's monotonic reading plus an anchor, taken from the wall clock when the clock is made and
// moved at each reading:
// - to the wall clock's at once when that lies further ahead (a time service catching up);
// - to the wall clock's when that lies more than the tolerance behind (a clock put right after it
//   ran ahead, or set back that far): the time steps back, and the step is logged as a warning;
// - nowhere when the wall clock lies behind by the tolerance or less: the time runs on from where it
//   was and never runs backwards for such a step. Small steps back add up: once the wall clock lies
//   more than the tolerance behind, the time follows it.
// So the server's time never lies behind its wall clock, nor more than the tolerance ahead of it. A
// restart reads the wall clock again. Safe from any thread.
class ServerClock {
public:
    // toleranceMs: how far the wall clock may lie behind before the time follows it back (the
    // server's tolerance for stamps ahead of its time). The logger gets the line about a step back.
    ServerClock(Foundation::TimeProvider& time, std::int64_t toleranceMs,
                std::shared_ptr<Foundation::ILogger> logger = Foundation::NullLogger::Instance());
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    // Unix milliseconds.
    std::int64_t NowMs() const;
    Foundation::Instant Now() const;

private:
    Foundation::TimeProvider& m_time;
    const std::int64_t m_tolerance;
    std::shared_ptr<Foundation::ILogger> m_logger;
    // Readings are taken under the lock, so that one made before the wall clock was set never moves
    // the anchor after one made since.
    mutable std::mutex m_mutex;
    // The server's time minus the monotonic reading.
    mutable std::int64_t m_anchor;
};

} // namespace Quillmere::Tasks::SyncServer
