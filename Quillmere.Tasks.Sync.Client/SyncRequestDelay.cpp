/*
 * Collapses a burst of pokes into one request by re-arming a single timer. Poke and Dispose share
 * m_timer under the mutex, and null means disposed.
 */
#include "Quillmere.Tasks.Sync.Client/SyncRequestDelay.h"

#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Tasks::Sync::Client {

SyncRequestDelay::SyncRequestDelay(std::function<void()> request, std::shared_ptr<Foundation::TimeProvider> time,
                                   std::chrono::milliseconds delay)
    : m_delay(delay)
{
    if (!request)
        throw Foundation::ArgumentNullException(QStringLiteral("request"));
    m_time = time ? std::move(time) : Foundation::TimeProvider::SystemShared();
    // Created stopped: a due time of -1 ms never fires until Poke changes it.
    m_timer = m_time->CreateTimer(std::move(request), std::chrono::milliseconds(-1), std::chrono::milliseconds(0));
}

SyncRequestDelay::~SyncRequestDelay()
{
    Dispose();
}

void SyncRequestDelay::Poke()
{
    std::lock_guard lock(m_mutex);
    // Change replaces the pending due time: with a 1000 ms delay, pokes at 0 and 600 give one
    // request at 1600.
    if (m_timer)
        m_timer->Change(m_delay, std::chrono::milliseconds(0));
}

void SyncRequestDelay::Dispose()
{
    // Taken under the lock but stopped after its release, so a concurrent Poke finds null and does
    // not wait for Stop.
    std::unique_ptr<Foundation::ITimer> timer;
    {
        std::lock_guard lock(m_mutex);
        timer = std::move(m_timer);
    }
    if (timer)
        timer->Stop();
}

} // namespace Quillmere::Tasks::Sync::Client
