/*
 * Holds settable connectivity and suspend values behind one mutex and signals every set, even one
 * that repeats the current value.
 */
#include "Quillmere.Tasks.App/Platform/FakeSystemEvents.h"

namespace Quillmere::Tasks::App::Platform {

std::optional<ConnectivityLevel> FakeSystemEvents::Connectivity() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

SuspendStatus FakeSystemEvents::Suspend() const
{
    std::lock_guard lock(m_mutex);
    return m_suspend;
}

void FakeSystemEvents::SetConnectivity(std::optional<ConnectivityLevel> level)
{
    {
        // The inner scope unlocks before the signal, because a directly connected slot may call
        // Connectivity(), which takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_level = level;
    }
    Q_EMIT NetworkStatusChanged();
}

void FakeSystemEvents::SetSuspend(SuspendStatus status)
{
    {
        std::lock_guard lock(m_mutex);
        m_suspend = status;
    }
    Q_EMIT SuspendStatusChanged();
}

} // namespace Quillmere::Tasks::App::Platform
