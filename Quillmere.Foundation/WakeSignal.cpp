/*
 * Implements a counting semaphore on one mutex and one condition variable. Releasing and disposing
 * change the state under the mutex and then notify; waiters recheck that state, and each
 * successful wait takes one from the count. The asynchronous wait runs the blocking one on a
 * worker.
 */
#include "Quillmere.Foundation/WakeSignal.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"

#include <limits>

namespace Quillmere::Foundation {

std::shared_ptr<WakeSignal> WakeSignal::Create(QString name)
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<WakeSignal>(new WakeSignal(std::move(name)));
}

bool WakeSignal::ReleaseIfZero()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_disposed || m_count != 0)
            return false;
        m_count = 1;
    }
    m_changed.notify_all();
    return true;
}

void WakeSignal::Release(std::int32_t count)
{
    if (count < 1)
        throw ArgumentOutOfRangeException(QStringLiteral("count"));
    {
        std::lock_guard lock(m_mutex);
        if (m_disposed)
            return;
        // Compares by subtraction because m_count + count could itself overflow.
        if (m_count > std::numeric_limits<std::int32_t>::max() - count)
            throw InvalidOperationException(QStringLiteral(
                "Adding the specified count to the semaphore would cause it to exceed its maximum count."));
        m_count += count;
    }
    m_changed.notify_all();
}

std::int32_t WakeSignal::TakeAll()
{
    std::lock_guard lock(m_mutex);
    const std::int32_t taken = m_count;
    m_count = 0;
    return taken;
}

bool WakeSignal::Wait(std::stop_token token, std::optional<std::chrono::milliseconds> limit)
{
    std::unique_lock lock(m_mutex);
    const auto ready = [&] { return m_disposed || m_count > 0; };
    if (limit)
        m_changed.wait_for(lock, token, *limit, ready);
    else
        m_changed.wait(lock, token, ready);
    // The order of these tests matters: disposal wins over a remaining count, and a remaining
    // count wins over a stop request, so a cancelled wait still takes one if it can.
    if (m_disposed)
        throw ObjectDisposedException(m_name);
    if (m_count > 0) {
        --m_count;
        return true;
    }
    if (token.stop_requested())
        throw OperationCanceledException();
    return false;
}

QFuture<bool> WakeSignal::WaitAsync(std::stop_token token, std::optional<std::chrono::milliseconds> limit)
{
    // Needs a shared_ptr owner already in place; without one shared_from_this throws
    // std::bad_weak_ptr.
    return Async::Run<bool>([self = shared_from_this(), token, limit] { return self->Wait(token, limit); });
}

std::int32_t WakeSignal::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

void WakeSignal::Dispose()
{
    {
        std::lock_guard lock(m_mutex);
        m_disposed = true;
    }
    m_changed.notify_all();
}

} // namespace Quillmere::Foundation
