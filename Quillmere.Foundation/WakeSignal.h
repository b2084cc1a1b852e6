#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Quillmere::Foundation {

// A counting wake-up signal (a semaphore that starts at 0 and counts up to the largest 32-bit
// value). Used to coalesce requests: ReleaseIfZero adds one only when the count is 0, so any
// number of requests between two waits wake exactly one. Waits are cancellable by their token
// (OperationCanceledException), may have a limit on the system clock, and fail with
// ObjectDisposedException once the signal is disposed. Shared-owned: hold it by std::shared_ptr.
class WakeSignal : public std::enable_shared_from_this<WakeSignal> {
public:
    static std::shared_ptr<WakeSignal> Create(QString name = QStringLiteral("WakeSignal"));

    // Adds one when the count is 0; true when it did. After Dispose, does nothing.
    bool ReleaseIfZero();
    // Adds count (at least 1, else ArgumentOutOfRangeException "count"); a count that would pass the
    // maximum fails with InvalidOperationException and changes nothing.
    void Release(std::int32_t count = 1);
    // Takes the whole count without waiting; answers what it took.
    std::int32_t TakeAll();
    // Blocks until it can take one (true) or the limit passes (false); no limit waits forever.
    bool Wait(std::stop_token token = {}, std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // The blocking wait on a worker of the async kit (the future keeps the signal alive).
    QFuture<bool> WaitAsync(std::stop_token token = {}, std::optional<std::chrono::milliseconds> limit = std::nullopt);
    std::int32_t Count() const;
    // Wakes every waiter with ObjectDisposedException; later waits fail the same way. Repeatable.
    void Dispose();

private:
    explicit WakeSignal(QString name) : m_name(std::move(name)) {}

    QString m_name;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::int32_t m_count = 0;
    bool m_disposed = false;
};

} // namespace Quillmere::Foundation
