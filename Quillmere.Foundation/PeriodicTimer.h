#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

namespace Quillmere::Foundation {

class ITimer;
class TimeProvider;

// A periodic tick on a time provider for a loop that waits for each tick in turn. Ticks that pass
// while nobody waits are remembered, but at most one: a loop that falls behind runs once more at
// once and then keeps the period, instead of catching up every missed tick.
class PeriodicTimer {
public:
    // period: more than zero (ArgumentOutOfRangeException "period").
    PeriodicTimer(TimeProvider& time, std::chrono::milliseconds period);
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;
    ~PeriodicTimer();

    // Blocks until the next tick (or takes a remembered one): true. False once the timer is disposed
    // (also for a wait under way). The token stopping first throws OperationCanceledException.
    bool WaitForNextTick(std::stop_token token = {});
    // Stops the ticks and ends every wait with false. Repeatable.
    void Dispose();

private:
    struct State {
        std::mutex Mutex;
        std::condition_variable_any Changed;
        bool Ticked = false;
        bool Disposed = false;
    };
    std::shared_ptr<State> m_state;
    std::unique_ptr<ITimer> m_timer;
};

} // namespace Quillmere::Foundation
