#pragma once

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace Quillmere::Tasks::Sync::Core {

// A device's hybrid logical clock. Not thread-safe: the owner (the store's device clock) serialises
// Next, Observe and the setters under one lock.
class HybridLogicalClock {
public:
    using WallClock = std::function<std::int64_t()>; // current time as Unix milliseconds

    // Absent callback: ArgumentNullException("nowMilliseconds"); absent or empty device id:
    // ArgumentException("deviceId").
    HybridLogicalClock(WallClock nowMilliseconds, QString deviceId);

    // The next local stamp: a wall time past LastMilliseconds is taken with counter 0, otherwise the
    // counter goes up by one. When the counter would pass 999999, LastMilliseconds moves forward by one
    // and the counter restarts at 0, so every stamp keeps its fixed width and stays greater than the
    // previous one.
    QString Next();

    // Merges a stamp taken elsewhere. A stamp HlcStamp::Parse refuses fails the same way before the
    // clock is touched.
    void Observe(const QString& stamp);

    std::int64_t LastMilliseconds() const { return m_lastMilliseconds; }
    void SetLastMilliseconds(std::int64_t value) { m_lastMilliseconds = value; }
    std::int32_t Counter() const { return m_counter; }
    void SetCounter(std::int32_t value) { m_counter = value; }
    const QString& DeviceId() const { return m_deviceId; }

private:
    WallClock m_now;
    QString m_deviceId;
    std::int64_t m_lastMilliseconds = 0;
    std::int32_t m_counter = 0;
};

} // namespace Quillmere::Tasks::Sync::Core
