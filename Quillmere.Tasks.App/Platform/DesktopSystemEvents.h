#pragma once

#include "Quillmere.Tasks.App/Platform/SystemEvents.h"

#include <atomic>

namespace Quillmere::Tasks::App::Platform {

// SystemEvents over QNetworkInformation and logind on the system D-Bus. Made on the UI thread.
class DesktopSystemEvents final : public SystemEvents {
    Q_OBJECT
public:
    explicit DesktopSystemEvents(QObject* parent = nullptr);

    std::optional<ConnectivityLevel> Connectivity() const override;
    SuspendStatus Suspend() const override;

    // Whether each platform source answered when the object was made.
    bool HasNetworkBackend() const { return m_network != nullptr; }
    bool HasSleepSignal() const { return m_sleepConnected; }

public Q_SLOTS:
    // logind's "PrepareForSleep": true as the system goes to sleep, false once it has woken up.
    void OnPrepareForSleep(bool start);

private:
    QNetworkInformation* m_network = nullptr;
    bool m_sleepConnected = false;
    std::atomic<SuspendStatus> m_suspend{SuspendStatus::Unknown};
};

} // namespace Quillmere::Tasks::App::Platform
