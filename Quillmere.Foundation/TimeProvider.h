#pragma once

#include "Quillmere.Foundation/Instant.h"

#include <QTimeZone>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace Quillmere::Foundation {

// A timer made by a TimeProvider. Its callback runs on a thread of the provider's choosing
// (a timer thread for the system provider, the thread that advances time for the fake one).
class ITimer {
public:
    virtual ~ITimer() = default;
    // Due time and period from now; a period of zero fires once.
    virtual void Change(std::chrono::milliseconds due, std::chrono::milliseconds period) = 0;
    // Stops the timer; once it returns the callback does not start again.
    virtual void Stop() = 0;
};

// The one source of time: UTC now, the local time zone, a monotonic reading, delays and timers.
// Tests replace it.
class TimeProvider {
public:
    virtual ~TimeProvider() = default;
    virtual Instant UtcNow() const = 0;
    // Time that passed, for measuring how much: never goes back, counts the time the machine slept,
    // and is not moved when the wall clock is set. Its origin means nothing.
    virtual std::chrono::milliseconds Monotonic() const = 0;
    virtual QTimeZone LocalTimeZone() const = 0;
    // Blocks until the time has passed; throws OperationCanceledException when the token stops first.
    virtual void Delay(std::chrono::milliseconds duration, std::stop_token token) = 0;
    virtual std::unique_ptr<ITimer> CreateTimer(std::function<void()> callback,
                                                std::chrono::milliseconds due,
                                                std::chrono::milliseconds period) = 0;

    // The local date of now in the local time zone.
    Date LocalToday() const;

    // The process-wide system provider.
    static TimeProvider& System();
    // The system provider for holders that keep a shared provider; it is never deleted.
    static std::shared_ptr<TimeProvider> SystemShared();
};

// A controllable provider for tests: time moves only when Advance or SetUtcNow is called; due
// timers fire and waiting delays end on the advancing thread. Advance is time passing: the wall
// clock and the monotonic reading move together (a negative Advance moves the wall clock only).
// SetUtcNow sets the wall clock, as a user or a time service does: the monotonic reading stays.
class FakeTimeProvider final : public TimeProvider {
public:
    explicit FakeTimeProvider(Instant start = Instant::FromTicks(Instant::UnixEpochTicks),
                              QTimeZone zone = QTimeZone::utc());
    ~FakeTimeProvider() override;

    Instant UtcNow() const override;
    std::chrono::milliseconds Monotonic() const override;
    QTimeZone LocalTimeZone() const override;
    void Delay(std::chrono::milliseconds duration, std::stop_token token) override;
    std::unique_ptr<ITimer> CreateTimer(std::function<void()> callback, std::chrono::milliseconds due,
                                        std::chrono::milliseconds period) override;

    void SetLocalTimeZone(const QTimeZone& zone);
    void Advance(std::chrono::milliseconds by);
    void SetUtcNow(Instant now);
    // Number of callers currently blocked in Delay (lets tests wait until a loop is parked).
    int WaitingDelays() const;

private:
    struct TimerState;
    class FakeTimer;
    void FireDue();

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    Instant m_now;
    std::chrono::milliseconds m_monotonic{0};
    QTimeZone m_zone;
    int m_waiting = 0;
    std::vector<std::shared_ptr<TimerState>> m_timers;
};

} // namespace Quillmere::Foundation
