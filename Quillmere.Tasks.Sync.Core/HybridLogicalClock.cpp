/*
 * Gives a device stamps that keep rising even when the wall clock stands still or runs back,
 * unless a setter lowers the state. That state is the last time and a counter: Next moves it
 * forward for each stamp, and Observe lifts it to at least a stamp from elsewhere, so the next
 * local one is later than both.
 */
#include "Quillmere.Tasks.Sync.Core/HybridLogicalClock.h"

#include "Quillmere.Foundation/Errors.h"

using namespace Quillmere::Foundation;

namespace Quillmere::Tasks::Sync::Core {

HybridLogicalClock::HybridLogicalClock(WallClock nowMilliseconds, QString deviceId)
    : m_now(std::move(nowMilliseconds)), m_deviceId(std::move(deviceId))
{
    if (!m_now)
        throw ArgumentNullException(QStringLiteral("nowMilliseconds"));
    if (m_deviceId.isEmpty())
        throw ArgumentException(QStringLiteral("The device id must not be empty."), QStringLiteral("deviceId"));
}

QString HybridLogicalClock::Next()
{
    const std::int64_t now = m_now();
    if (now > m_lastMilliseconds) {
        m_lastMilliseconds = now;
        m_counter = 0;
    } else if (m_counter >= HlcStamp::MaxCounter) {
        // The counter has no seventh digit: borrow the next millisecond instead, which keeps the stamp
        // at its fixed width and still greater than the previous one.
        ++m_lastMilliseconds;
        m_counter = 0;
    } else {
        // With 1000 and counter 5 held, a wall time of 1000 or 990 gives 1000 and 6.
        ++m_counter;
    }
    return HlcStamp::Format(m_lastMilliseconds, m_counter, m_deviceId);
}

void HybridLogicalClock::Observe(const QString& stamp)
{
    const HlcParts remote = HlcStamp::Parse(stamp);
    const std::int64_t now = m_now();
    // The remote counter is taken along so that Next goes on from it. A remote time above the held
    // one but behind the wall clock falls to the last branch.
    if (remote.Milliseconds > m_lastMilliseconds && remote.Milliseconds >= now) {
        m_lastMilliseconds = remote.Milliseconds;
        m_counter = remote.Counter;
    } else if (remote.Milliseconds == m_lastMilliseconds) {
        m_counter = std::max(m_counter, remote.Counter);
    } else if (now > m_lastMilliseconds) {
        m_lastMilliseconds = now;
        m_counter = 0;
    }
}

} // namespace Quillmere::Tasks::Sync::Core
