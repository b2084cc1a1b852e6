#pragma once

#include <QMetaObject>

#include <functional>

namespace Quillmere::Tasks::App {

namespace Platform {
class SystemEvents;
}

// The system events after which a host asks for a round at once: the network coming back online,
// and the system waking from (or not entering) suspend. Connected on construction (to nothing when
// there are no events), disconnected by Disconnect or when dropped. The wake-up runs on the thread
// the platform reports on.
class WakeTriggers {
public:
    WakeTriggers() = default;
    WakeTriggers(Platform::SystemEvents* events, std::function<void()> wake);
    WakeTriggers(WakeTriggers&& other) noexcept;
    WakeTriggers& operator=(WakeTriggers&& other) noexcept;
    WakeTriggers(const WakeTriggers&) = delete;
    WakeTriggers& operator=(const WakeTriggers&) = delete;
    ~WakeTriggers();

    void Disconnect();

private:
    QMetaObject::Connection m_network;
    QMetaObject::Connection m_suspend;
};

} // namespace Quillmere::Tasks::App
