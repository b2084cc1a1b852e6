/*
 * Turns timer callbacks into ticks that a loop can wait for, through a state that the callback,
 * the waiter and Dispose share under one mutex.
 */
#include "Quillmere.Foundation/PeriodicTimer.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"

namespace Quillmere::Foundation {

PeriodicTimer::PeriodicTimer(TimeProvider& time, std::chrono::milliseconds period) : m_state(std::make_shared<State>())
{
    if (period.count() <= 0)
        throw ArgumentOutOfRangeException(QStringLiteral("period"));
    // The callback holds the shared state rather than this object, so a late run still finds it
    // alive.
    m_timer = time.CreateTimer(
        [state = m_state] {
            {
                std::lock_guard lock(state->Mutex);
                state->Ticked = true; // a tick nobody has taken yet is simply kept: at most one
            }
            state->Changed.notify_all();
        },
        period, period);
}

PeriodicTimer::~PeriodicTimer()
{
    Dispose();
}

bool PeriodicTimer::WaitForNextTick(std::stop_token token)
{
    std::unique_lock lock(m_state->Mutex);
    m_state->Changed.wait(lock, token, [&] { return m_state->Disposed || m_state->Ticked; });
    if (m_state->Disposed)
        return false;
    // With neither flag set, the token ended the wait; a disposal or a tick already there takes
    // precedence over it.
    if (!m_state->Ticked)
        throw OperationCanceledException();
    m_state->Ticked = false;
    return true;
}

void PeriodicTimer::Dispose()
{
    if (m_timer)
        m_timer->Stop();
    {
        std::lock_guard lock(m_state->Mutex);
        m_state->Disposed = true;
    }
    m_state->Changed.notify_all();
}

} // namespace Quillmere::Foundation
