/*
 * Replaces an event loop with a queue and a timer list that the caller advances step by step. Both
 * lists share one mutex, and actions and ticks run with it unlocked so that they can call back
 * into the dispatcher. The caller owns each timer; the dispatcher keeps only a raw pointer, which
 * the timer's destructor removes.
 */
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"

#include "Quillmere.Foundation/Errors.h"

#include <algorithm>

namespace Quillmere::Tasks::App::Platform {

using Foundation::ArgumentNullException;

class FakeUiDispatcher::Timer final : public UiTimer {
public:
    Timer(FakeUiDispatcher* owner, std::chrono::milliseconds interval, std::function<void()> tick)
        : m_owner(owner), m_interval(interval), m_tick(std::move(tick))
    {
    }
    ~Timer() override
    {
        // The owner is null once the dispatcher has gone, so a timer that outlives it skips the
        // list.
        if (m_owner) {
            std::lock_guard lock(m_owner->m_mutex);
            std::erase(m_owner->m_timers, this);
        }
    }

    std::chrono::milliseconds Interval() const override { return m_interval; }
    void SetInterval(std::chrono::milliseconds interval) override { m_interval = interval; }
    void Start() override { m_running = true; }
    void Stop() override { m_running = false; }
    bool IsRunning() const override { return m_running; }

    void Tick() { m_tick(); }
    void Detach() { m_owner = nullptr; }

private:
    FakeUiDispatcher* m_owner;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_tick;
    bool m_running = false;
};

FakeUiDispatcher::~FakeUiDispatcher()
{
    std::lock_guard lock(m_mutex);
    for (Timer* timer : m_timers)
        timer->Detach();
}

bool FakeUiDispatcher::Enqueue(std::function<void()> action)
{
    if (!action)
        throw ArgumentNullException(QStringLiteral("action"));
    std::lock_guard lock(m_mutex);
    // Refusing affects new actions only; those already queued still run.
    if (m_refusing)
        return false;
    m_queue.push_back(std::move(action));
    return true;
}

std::unique_ptr<UiTimer> FakeUiDispatcher::CreateTimer(std::chrono::milliseconds interval, std::function<void()> tick)
{
    if (!tick)
        throw ArgumentNullException(QStringLiteral("tick"));
    auto timer = std::make_unique<Timer>(this, interval, std::move(tick));
    std::lock_guard lock(m_mutex);
    m_timers.push_back(timer.get());
    return timer;
}

bool FakeUiDispatcher::RunNext()
{
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return false;
        // The action leaves the queue before it runs, so a nested RunNext takes the following one
        // instead of repeating it.
        action = std::move(m_queue.front());
        m_queue.pop_front();
    }
    action();
    return true;
}

int FakeUiDispatcher::RunPending()
{
    int ran = 0;
    // An action that always queues another keeps this loop from ending.
    while (RunNext())
        ++ran;
    return ran;
}

int FakeUiDispatcher::PendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

int FakeUiDispatcher::TickTimers()
{
    // Works on a snapshot: a timer created or started by a tick waits for the next call.
    std::vector<Timer*> running;
    {
        std::lock_guard lock(m_mutex);
        for (Timer* timer : m_timers)
            if (timer->IsRunning())
                running.push_back(timer);
    }
    int ticked = 0;
    for (Timer* timer : running) {
        {
            // A tick may stop or destroy another timer: only tick those still here and running.
            std::lock_guard lock(m_mutex);
            // The list lookup comes first, so IsRunning() is not called on a destroyed timer. If
            // the first of two running timers stops the second, the result is 1.
            if (std::find(m_timers.begin(), m_timers.end(), timer) == m_timers.end() || !timer->IsRunning())
                continue;
        }
        timer->Tick();
        ++ticked;
    }
    return ticked;
}

int FakeUiDispatcher::TimerCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_timers.size());
}

int FakeUiDispatcher::RunningTimerCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_timers.begin(), m_timers.end(), [](Timer* t) { return t->IsRunning(); }));
}

} // namespace Quillmere::Tasks::App::Platform
