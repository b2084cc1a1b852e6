/*
 * Turns two system signals into calls of one wake function and holds both connections, so that
 * moving or destroying the object decides how long they last.
 */
#include "Quillmere.Tasks.App/Host/WakeTriggers.h"

#include "Quillmere.Tasks.App/Platform/SystemEvents.h"

#include <utility>

namespace Quillmere::Tasks::App {

WakeTriggers::WakeTriggers(Platform::SystemEvents* events, std::function<void()> wake)
{
    if (!events || !wake)
        return;
    // The handlers capture copies and not this object, so it can be moved while connected.
    m_network = QObject::connect(events, &Platform::SystemEvents::NetworkStatusChanged, [events, wake] {
        if (events->Connectivity() == Platform::ConnectivityLevel::Online)
            wake();
    });
    m_suspend = QObject::connect(events, &Platform::SystemEvents::SuspendStatusChanged, [events, wake] {
        if (events->Suspend() != Platform::SuspendStatus::Entering)
            wake();
    });
}

// Emptying the source keeps its destructor from cutting the connections just taken over.
WakeTriggers::WakeTriggers(WakeTriggers&& other) noexcept
    : m_network(std::exchange(other.m_network, {})), m_suspend(std::exchange(other.m_suspend, {}))
{
}

WakeTriggers& WakeTriggers::operator=(WakeTriggers&& other) noexcept
{
    if (this != &other) {
        // Overwriting a connection handle does not disconnect it, so the old ones are cut first.
        Disconnect();
        m_network = std::exchange(other.m_network, {});
        m_suspend = std::exchange(other.m_suspend, {});
    }
    return *this;
}

WakeTriggers::~WakeTriggers()
{
    Disconnect();
}

void WakeTriggers::Disconnect()
{
    QObject::disconnect(std::exchange(m_network, {}));
    QObject::disconnect(std::exchange(m_suspend, {}));
}

} // namespace Quillmere::Tasks::App
