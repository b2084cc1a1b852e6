#pragma once

#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Quillmere::Tasks::App::Platform {

// A dispatcher that tests step by hand: enqueued actions wait until RunPending or RunNext runs them on
// the test's thread; timers tick only through TickTimers. Enqueue is safe from any thread.
class FakeUiDispatcher final : public UiDispatcher {
public:
    FakeUiDispatcher() = default;
    ~FakeUiDispatcher() override;

    bool Enqueue(std::function<void()> action) override;
    std::unique_ptr<UiTimer> CreateTimer(std::chrono::milliseconds interval, std::function<void()> tick) override;
    // The thread that made the fake counts as its UI thread.
    bool IsUiThread() const override { return std::this_thread::get_id() == m_owner; }

    // Runs the oldest queued action: false when none was queued.
    bool RunNext();
    // Runs queued actions, including those they queue, until none is left: how many ran.
    int RunPending();
    int PendingCount() const;
    // From now on Enqueue answers false and drops the action.
    void Refuse() { m_refusing = true; }

    // Ticks every running timer once, in creation order: how many ticked.
    int TickTimers();
    // Timers made and not yet destroyed, and how many of them run.
    int TimerCount() const;
    int RunningTimerCount() const;

private:
    class Timer;
    friend class Timer;

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    std::vector<Timer*> m_timers;
    std::thread::id m_owner = std::this_thread::get_id();
    bool m_refusing = false;
};

} // namespace Quillmere::Tasks::App::Platform
