#include "Quillmere.Foundation/TimeProvider.h"

#include "Quillmere.Foundation/Errors.h"

#include <QDateTime>

#include <algorithm>
#include <thread>

#include <time.h>

namespace Quillmere::Foundation {

Date TimeProvider::LocalToday() const
{
    const QDateTime local = UtcNow().ToQDateTime().toTimeZone(LocalTimeZone());
    return *Date::FromQDate(local.date());
}

namespace {

// A timer on its own thread; callbacks of one timer never overlap. The thread owns a share of the
// timer's state, so a timer stopped from its own callback and destroyed at once (by its owner or by
// the callback) leaves the loop nothing freed to touch. Stop may run on any thread, the callback's
// included, and from several threads at once.
class SystemTimer final : public ITimer {
public:
    SystemTimer(std::function<void()> callback, std::chrono::milliseconds due, std::chrono::milliseconds period)
        : m_state(std::make_shared<State>())
    {
        m_state->Callback = std::move(callback);
        m_state->Schedule(due, period);
        m_thread = std::thread([state = m_state] { Run(*state); });
        m_threadId = m_thread.get_id();
    }

    ~SystemTimer() override { Stop(); }

    void Change(std::chrono::milliseconds due, std::chrono::milliseconds period) override
    {
        std::lock_guard lock(m_state->Mutex);
        m_state->Schedule(due, period);
        m_state->Wake.notify_all();
    }

    void Stop() override
    {
        {
            std::lock_guard lock(m_state->Mutex);
            m_state->Stopped = true;
            m_state->Wake.notify_all();
        }
        const bool onTimerThread = std::this_thread::get_id() == m_threadId;
        std::thread thread;
        bool stoppedByCallback = false;
        {
            std::lock_guard lock(m_threadMutex);
            thread = std::move(m_thread);
            if (thread.joinable())
                m_stoppedByCallback = onTimerThread;
            stoppedByCallback = m_stoppedByCallback;
        }
        if (thread.joinable()) {
            if (onTimerThread)
                thread.detach(); // from inside the callback: the loop ends after it returns
            else
                thread.join();
            return;
        }
        // Another Stop took the thread. When that was a thread joining it, wait like it, so that no
        // callback runs once this Stop returns either. When it was the callback, do not wait: the
        // callback may be waiting for this very caller, and the loop needs nothing of the timer.
        if (!onTimerThread && !stoppedByCallback) {
            std::unique_lock lock(m_state->Mutex);
            m_state->Wake.wait(lock, [&] { return m_state->Ended; });
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    struct State {
        std::function<void()> Callback;
        std::mutex Mutex;
        std::condition_variable Wake;
        bool Armed = false;
        bool Stopped = false;
        bool Ended = false;
        Clock::time_point Next;
        std::chrono::milliseconds Period{0};

        void Schedule(std::chrono::milliseconds due, std::chrono::milliseconds period)
        {
            Armed = due.count() >= 0;
            Next = Clock::now() + due;
            Period = period;
        }
    };

    // Touches nothing but the state it shares.
    static void Run(State& state)
    {
        std::unique_lock lock(state.Mutex);
        while (!state.Stopped) {
            if (!state.Armed) {
                state.Wake.wait(lock, [&] { return state.Armed || state.Stopped; });
                continue;
            }
            const auto next = state.Next;
            if (state.Wake.wait_until(lock, next, [&] { return state.Stopped || state.Next != next || !state.Armed; }))
                continue; // stopped or rescheduled
            if (state.Period.count() > 0)
                state.Next = Clock::now() + state.Period;
            else
                state.Armed = false;
            lock.unlock();
            try {
                state.Callback();
            } catch (...) {
                // A timer callback owns its failures; nothing may end the timer thread.
            }
            lock.lock();
        }
        state.Ended = true;
        state.Wake.notify_all();
    }

    std::shared_ptr<State> m_state;
    std::mutex m_threadMutex; // guards m_thread and m_stoppedByCallback against two Stops at once
    std::thread m_thread;
    bool m_stoppedByCallback = false;
    std::thread::id m_threadId;
};

class SystemTimeProvider final : public TimeProvider {
public:
    Instant UtcNow() const override { return Instant::FromUnixMilliseconds(QDateTime::currentMSecsSinceEpoch()); }

    std::chrono::milliseconds Monotonic() const override
    {
#ifdef CLOCK_BOOTTIME
        // The monotonic clock stops while the machine is suspended; the boot-time clock counts on.
        timespec now{};
        if (clock_gettime(CLOCK_BOOTTIME, &now) == 0)
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(now.tv_sec) +
                                                                         std::chrono::nanoseconds(now.tv_nsec));
#endif
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

    QTimeZone LocalTimeZone() const override { return QTimeZone::systemTimeZone(); }

    void Delay(std::chrono::milliseconds duration, std::stop_token token) override
    {
        std::mutex mutex;
        std::condition_variable_any cv;
        std::unique_lock lock(mutex);
        cv.wait_for(lock, token, duration, [] { return false; });
        if (token.stop_requested())
            throw OperationCanceledException();
    }

    std::unique_ptr<ITimer> CreateTimer(std::function<void()> callback, std::chrono::milliseconds due,
                                        std::chrono::milliseconds period) override
    {
        return std::make_unique<SystemTimer>(std::move(callback), due, period);
    }
};

} // namespace

TimeProvider& TimeProvider::System()
{
    static SystemTimeProvider provider;
    return provider;
}

std::shared_ptr<TimeProvider> TimeProvider::SystemShared()
{
    return std::shared_ptr<TimeProvider>(&System(), [](TimeProvider*) {});
}

struct FakeTimeProvider::TimerState {
    std::function<void()> Callback;
    bool Armed = false;
    std::int64_t DueTicks = 0;
    std::int64_t PeriodTicks = 0;
    // The threads running the callback now, one entry per running call: two threads that advance
    // time, or a callback that re-arms its timer while another thread advances, run it at once.
    std::vector<std::thread::id> Running;
    // The threads inside Stop of this timer.
    std::vector<std::thread::id> Stopping;

    // Whether Stop on this thread may return: no call runs on another thread. A Stop from within a
    // call does not wait for calls on threads that are stopping the timer themselves: two calls
    // stopping their own timer at once would otherwise wait for each other.
    bool Quiet(std::thread::id self) const
    {
        const auto has = [](const std::vector<std::thread::id>& threads, std::thread::id id) {
            return std::find(threads.begin(), threads.end(), id) != threads.end();
        };
        const bool inCall = has(Running, self);
        for (const std::thread::id running : Running)
            if (running != self && !(inCall && has(Stopping, running)))
                return false;
        return true;
    }
};

class FakeTimeProvider::FakeTimer final : public ITimer {
public:
    FakeTimer(FakeTimeProvider& owner, std::shared_ptr<TimerState> state) : m_owner(owner), m_state(std::move(state)) {}
    ~FakeTimer() override { Stop(); }

    void Change(std::chrono::milliseconds due, std::chrono::milliseconds period) override
    {
        {
            std::lock_guard lock(m_owner.m_mutex);
            m_state->Armed = due.count() >= 0;
            m_state->DueTicks = m_owner.m_now.Ticks() + due.count() * Instant::TicksPerMillisecond;
            m_state->PeriodTicks = period.count() * Instant::TicksPerMillisecond;
        }
        m_owner.FireDue();
    }

    // As with the system timer, every call of the callback running on another thread ends before
    // Stop returns, so the timer's owner may free what the callback touches; a call on this thread
    // (Stop from the callback) is not waited for.
    void Stop() override
    {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock lock(m_owner.m_mutex);
        m_state->Armed = false;
        std::erase(m_owner.m_timers, m_state);
        if (m_state->Quiet(self))
            return;
        m_state->Stopping.push_back(self);
        m_owner.m_changed.notify_all(); // a Stop waiting on this thread's call may return now
        m_owner.m_changed.wait(lock, [&] { return m_state->Quiet(self); });
        m_state->Stopping.erase(std::find(m_state->Stopping.begin(), m_state->Stopping.end(), self));
    }

private:
    FakeTimeProvider& m_owner;
    std::shared_ptr<TimerState> m_state;
};

FakeTimeProvider::FakeTimeProvider(Instant start, QTimeZone zone) : m_now(start), m_zone(std::move(zone)) {}

FakeTimeProvider::~FakeTimeProvider() = default;

Instant FakeTimeProvider::UtcNow() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::chrono::milliseconds FakeTimeProvider::Monotonic() const
{
    std::lock_guard lock(m_mutex);
    return m_monotonic;
}

QTimeZone FakeTimeProvider::LocalTimeZone() const
{
    std::lock_guard lock(m_mutex);
    return m_zone;
}

void FakeTimeProvider::SetLocalTimeZone(const QTimeZone& zone)
{
    std::lock_guard lock(m_mutex);
    m_zone = zone;
}

void FakeTimeProvider::Delay(std::chrono::milliseconds duration, std::stop_token token)
{
    std::unique_lock lock(m_mutex);
    const std::int64_t due = m_now.Ticks() + duration.count() * Instant::TicksPerMillisecond;
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(lock, token, [&] { return m_now.Ticks() >= due; });
    --m_waiting;
    if (m_now.Ticks() < due)
        throw OperationCanceledException();
}

int FakeTimeProvider::WaitingDelays() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

std::unique_ptr<ITimer> FakeTimeProvider::CreateTimer(std::function<void()> callback, std::chrono::milliseconds due,
                                                      std::chrono::milliseconds period)
{
    auto state = std::make_shared<TimerState>();
    state->Callback = std::move(callback);
    {
        std::lock_guard lock(m_mutex);
        m_timers.push_back(state);
    }
    auto timer = std::make_unique<FakeTimer>(*this, state);
    timer->Change(due, period);
    return timer;
}

void FakeTimeProvider::Advance(std::chrono::milliseconds by)
{
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.AddTicks(by.count() * Instant::TicksPerMillisecond);
        m_monotonic += std::max(by, std::chrono::milliseconds(0));
    }
    m_changed.notify_all();
    FireDue();
}

void FakeTimeProvider::SetUtcNow(Instant now)
{
    {
        std::lock_guard lock(m_mutex);
        m_now = now;
    }
    m_changed.notify_all();
    FireDue();
}

void FakeTimeProvider::FireDue()
{
    for (;;) {
        std::shared_ptr<TimerState> next;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& t : m_timers)
                if (t->Armed && t->DueTicks <= m_now.Ticks() && (!next || t->DueTicks < next->DueTicks))
                    next = t;
            if (!next)
                return;
            if (next->PeriodTicks > 0)
                next->DueTicks += next->PeriodTicks;
            else
                next->Armed = false;
            next->Running.push_back(std::this_thread::get_id());
        }
        struct EndFiring {
            FakeTimeProvider& Owner;
            TimerState& State;
            ~EndFiring()
            {
                {
                    std::lock_guard lock(Owner.m_mutex);
                    State.Running.erase(std::find(State.Running.begin(), State.Running.end(),
                                                  std::this_thread::get_id()));
                }
                Owner.m_changed.notify_all();
            }
        } endFiring{*this, *next};
        next->Callback();
    }
}

} // namespace Quillmere::Foundation
