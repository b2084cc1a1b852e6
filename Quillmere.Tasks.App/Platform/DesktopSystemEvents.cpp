/*
 * Feeds network reachability and system sleep from the desktop into the SystemEvents interface.
 * The constructor tries each source once and does not come back to one that failed. Reachability
 * is read from the backend at every query, while the suspend status is whatever the last sleep
 * signal stored.
 */
#include "Quillmere.Tasks.App/Platform/DesktopSystemEvents.h"

#include <QDBusConnection>

namespace Quillmere::Tasks::App::Platform {

DesktopSystemEvents::DesktopSystemEvents(QObject* parent) : SystemEvents(parent)
{
    // Loading is process-wide and idempotent: the first successful load keeps its backend.
    if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend())
        m_network = QNetworkInformation::instance();
    if (m_network)
        connect(m_network, &QNetworkInformation::reachabilityChanged, this, &SystemEvents::NetworkStatusChanged);

    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        m_sleepConnected =
            bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                        SLOT(OnPrepareForSleep(bool)));
    }
}

std::optional<ConnectivityLevel> DesktopSystemEvents::Connectivity() const
{
    if (!m_network)
        return std::nullopt;
    return LevelOf(m_network->reachability());
}

SuspendStatus DesktopSystemEvents::Suspend() const
{
    return m_suspend.load();
}

void DesktopSystemEvents::OnPrepareForSleep(bool start)
{
    // The status is stored before the signal goes out, so a slot that calls Suspend() in response
    // reads the new value.
    m_suspend.store(start ? SuspendStatus::Entering : SuspendStatus::Resumed);
    Q_EMIT SuspendStatusChanged();
}

} // namespace Quillmere::Tasks::App::Platform
