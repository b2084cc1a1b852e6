#pragma once

#include "Quillmere.Tasks.App/Platform/SystemEvents.h"

#include <mutex>

namespace Quillmere::Tasks::App::Platform {

// SystemEvents that a test drives: each setter stores the value and raises the change on the
// calling thread.
class FakeSystemEvents final : public SystemEvents {
    Q_OBJECT
public:
    using SystemEvents::SystemEvents;

    std::optional<ConnectivityLevel> Connectivity() const override;
    SuspendStatus Suspend() const override;

    void SetConnectivity(std::optional<ConnectivityLevel> level);
    void SetSuspend(SuspendStatus status);

private:
    mutable std::mutex m_mutex;
    std::optional<ConnectivityLevel> m_level;
    SuspendStatus m_suspend = SuspendStatus::Unknown;
};

} // namespace Quillmere::Tasks::App::Platform
