#include "Quillmere.Foundation/TimeProvider.h"

#include "Quillmere.Foundation/Errors.h"

#include <QDateTime>

#include <thread>

namespace Quillmere::Foundation {

Date TimeProvider::LocalToday() const
{
    const QDateTime local = UtcNow().ToQDateTime().toTimeZone(LocalTimeZone());
    return *Date::FromQDate(local.date());
}

namespace {

// A timer on its own thread; callbacks of one timer never overlap.
class SystemTimer final : public ITimer {
public:
    SystemTimer(std::function<void()> callback, std::chrono::milliseconds due, std::chrono::milliseconds period)
        : m_callback(std::move(callback))
    {
        Schedule(due, period);
        m_thread = std::jthread([this](std::stop_token token) { Run(token); });
    }

    ~SystemTimer() override { Stop(); }

    void Change(std::chrono::milliseconds due, std::chrono::milliseconds period) override
    {
        std::lock_guard lock(m_mutex);
        Schedule(due, period);
        m_wake.notify_all();
    }

    void Stop() override
    {
        if (!m_thread.joinable())
            return;
        m_thread.request_stop();
        m_wake.notify_all();
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // stopping from inside the callback: the loop ends after it returns
        else
            m_thread.join();
    }

private:
    using Clock = std::chrono::steady_clock;

    void Schedule(std::chrono::milliseconds due, std::chrono::milliseconds period)
    {
        m_armed = due.count() >= 0;
        m_next = Clock::now() + due;
        m_period = period;
    }

    void Run(std::stop_token token)
    {
        std::unique_lock lock(m_mutex);
        while (!token.stop_requested()) {
            if (!m_armed) {
                m_wake.wait(lock, token, [&] { return m_armed; });
                continue;
            }
            const auto next = m_next;
            if (m_wake.wait_until(lock, token, next, [&] { return m_next != next || !m_armed; }))
                continue; // rescheduled
            if (token.stop_requested())
                break;
            if (m_period.count() > 0)
                m_next = Clock::now() + m_period;
            else
                m_armed = false;
            lock.unlock();
            try {
                m_callback();
            } catch (...) {
                // A timer callback owns its failures; nothing may end the timer thread.
            }
            lock.lock();
        }
    }

    std::function<void()> m_callback;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_armed = false;
    Clock::time_point m_next;
    std::chrono::milliseconds m_period{0};
    std::jthread m_thread;
};

class SystemTimeProvider final : public TimeProvider {
public:
    Instant UtcNow() const override { return Instant::FromUnixMilliseconds(QDateTime::currentMSecsSinceEpoch()); }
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

struct FakeTimeProvider::TimerState {
    std::function<void()> Callback;
    bool Armed = false;
    std::int64_t DueTicks = 0;
    std::int64_t PeriodTicks = 0;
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

    void Stop() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_state->Armed = false;
        std::erase(m_owner.m_timers, m_state);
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
        }
        next->Callback();
    }
}

} // namespace Quillmere::Foundation
