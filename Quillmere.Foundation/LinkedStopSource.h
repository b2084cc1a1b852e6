#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

namespace Quillmere::Foundation {

class ITimer;
class TimeProvider;

// A stop source linked to a parent token: it stops when the parent stops, when Cancel is called,
// or when its time-out passes. The time-out runs on the given time provider (a fake one in tests)
// or, with SystemClock, on the system clock whatever provider the caller holds. TimedOut tells a
// stop by the time-out from the caller's own cancellation. Not copyable or movable (the link
// refers to it); destroying it releases the link and the timer.
class LinkedStopSource {
public:
    // Linked to the parent only.
    explicit LinkedStopSource(std::stop_token parent = {});
    // Linked to the parent, stopping after the time-out on the time provider.
    LinkedStopSource(std::stop_token parent, std::chrono::milliseconds timeout, TimeProvider& time);
    // Linked to the parent, stopping after the time-out on the system clock.
    static std::unique_ptr<LinkedStopSource> SystemClock(std::stop_token parent, std::chrono::milliseconds timeout);

    LinkedStopSource(const LinkedStopSource&) = delete;
    LinkedStopSource& operator=(const LinkedStopSource&) = delete;
    ~LinkedStopSource();

    std::stop_token Token() const { return m_source.get_token(); }
    bool StopRequested() const { return m_source.stop_requested(); }
    void Cancel() { m_source.request_stop(); }
    // True when the time-out (and not the parent or Cancel) stopped the source first.
    bool TimedOut() const { return m_timedOut.load(); }
    // Starts the time-out again from now, as a stall limit that every sign of progress renews. Does
    // nothing without a time-out or once the source has stopped.
    void RestartTimeout();

private:
    struct Forward {
        LinkedStopSource* Owner;
        void operator()() const noexcept { Owner->m_source.request_stop(); }
    };
    void OnTimeout() noexcept;

    std::stop_source m_source;
    std::chrono::milliseconds m_timeout{0};
    std::atomic<bool> m_timedOut{false};
    std::optional<std::stop_callback<Forward>> m_link;
    std::unique_ptr<ITimer> m_timer;
};

} // namespace Quillmere::Foundation
