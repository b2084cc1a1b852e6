#pragma once

#include "Quillmere.Foundation/TimeProvider.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace Quillmere::Tasks::Sync::Client {

// The host's debounce in front of SyncClient::RequestSync: each Poke restarts a one-shot timer, so
// the request runs once the delay has passed without another Poke. The request runs on a timer
// thread of the time provider. Any thread may poke.
class SyncRequestDelay {
public:
    static constexpr std::chrono::milliseconds DefaultDelay{1000};

    // request is required (ArgumentNullException "request"); time: the system provider when none.
    explicit SyncRequestDelay(std::function<void()> request, std::shared_ptr<Foundation::TimeProvider> time = nullptr,
                              std::chrono::milliseconds delay = DefaultDelay);
    SyncRequestDelay(const SyncRequestDelay&) = delete;
    SyncRequestDelay& operator=(const SyncRequestDelay&) = delete;
    ~SyncRequestDelay();

    void Poke();
    // Disposes the timer; later pokes do nothing. Repeatable.
    void Dispose();

private:
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::unique_ptr<Foundation::ITimer> m_timer;
};

} // namespace Quillmere::Tasks::Sync::Client
