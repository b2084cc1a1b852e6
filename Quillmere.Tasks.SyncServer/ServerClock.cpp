/*
 * Gives the server one time that runs on through small backward steps of the wall clock. Each
 * reading adds the monotonic time to a shared anchor, corrects that anchor under the mutex when
 * the wall clock calls for it, and reports a large step back after the lock is released.
 */
#include "Quillmere.Tasks.SyncServer/ServerClock.h"

namespace Quillmere::Tasks::SyncServer {

ServerClock::ServerClock(Foundation::TimeProvider& time, std::int64_t toleranceMs,
                         std::shared_ptr<Foundation::ILogger> logger)
    : m_time(time), m_tolerance(toleranceMs), m_logger(logger ? std::move(logger) : Foundation::NullLogger::Instance()),
      m_anchor(time.UtcNow().ToUnixMilliseconds() - time.Monotonic().count())
{
}

std::int64_t ServerClock::NowMs() const
{
    std::int64_t now = 0;
    std::int64_t stepBack = 0;
    {
        std::lock_guard lock(m_mutex);
        const std::int64_t monotonic = m_time.Monotonic().count();
        const std::int64_t wall = m_time.UtcNow().ToUnixMilliseconds() - monotonic;
        if (wall > m_anchor) {
            m_anchor = wall;
        } else if (m_anchor - wall > m_tolerance) {
            // With a tolerance of 60000, a wall clock 60000 ms behind changes nothing, while one
            // 60001 ms behind moves the anchor.
            stepBack = m_anchor - wall;
            m_anchor = wall;
        }
        now = monotonic + m_anchor;
    }
    // The step was copied out under the lock, so a slow logger holds up no other reading.
    if (stepBack > 0 && !m_logger->IsNull()) {
        Foundation::LogEvent event;
        event.Level = Foundation::LogLevel::Warning;
        event.EventId = 4;
        event.EventName = QStringLiteral("ServerTimeBack");
        event.MessageTemplate = QStringLiteral(
            "The server's time went back {StepMs} ms to {Now}: its wall clock lay more than the tolerance behind "
            "it (set back, or put right after it ran ahead). Stamps taken before stay held; devices follow the "
            "new time at their next answer.");
        event.Values = {qint64(stepBack), Foundation::Instant::FromUnixMilliseconds(now).ToUtcText()};
        m_logger->Log(event);
    }
    return now;
}

Foundation::Instant ServerClock::Now() const
{
    return Foundation::Instant::FromUnixMilliseconds(NowMs());
}

} // namespace Quillmere::Tasks::SyncServer
