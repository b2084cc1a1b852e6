/*
 * Keeps the slot as two flags under one mutex, with a condition variable on which blocked waiters
 * sleep. Release and Dispose change a flag under the lock and notify after unlocking; a woken
 * waiter looks at both flags again before it takes the slot. A lease ties giving the slot back to
 * its own lifetime.
 */
#include "Quillmere.Foundation/AsyncGate.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Foundation {

std::shared_ptr<AsyncGate> AsyncGate::Create(QString name)
{
    return std::shared_ptr<AsyncGate>(new AsyncGate(std::move(name)));
}

void AsyncGate::Wait(std::stop_token token)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, token, [&] { return m_disposed || !m_held; });
    // Disposal is checked first, so it wins over both a free slot and a stopped token.
    if (m_disposed)
        throw ObjectDisposedException(m_name);
    if (m_held) // only a stop ends the wait with the slot still taken
        throw OperationCanceledException();
    m_held = true;
}

bool AsyncGate::TryWait()
{
    std::lock_guard lock(m_mutex);
    if (m_disposed || m_held)
        return false;
    m_held = true;
    return true;
}

QFuture<void> AsyncGate::WaitAsync(std::stop_token token)
{
    {
        // The common case needs no worker.
        std::lock_guard lock(m_mutex);
        if (m_disposed)
            return Async::FromException<void>(std::make_exception_ptr(ObjectDisposedException(m_name)));
        if (!m_held && !token.stop_requested()) {
            m_held = true;
            return Async::Completed();
        }
    }
    return Async::Run<void>([self = shared_from_this(), token] { self->Wait(token); });
}

void AsyncGate::Release()
{
    {
        std::lock_guard lock(m_mutex);
        // A lease may outlive Dispose and still come through here; the held flag then stays as it
        // was.
        if (m_disposed)
            return;
        if (!m_held)
            throw InvalidOperationException(QStringLiteral("The gate is not held."));
        m_held = false;
    }
    m_changed.notify_all();
}

void AsyncGate::Dispose()
{
    {
        std::lock_guard lock(m_mutex);
        m_disposed = true;
    }
    m_changed.notify_all();
}

bool AsyncGate::IsDisposed() const
{
    std::lock_guard lock(m_mutex);
    return m_disposed;
}

bool AsyncGate::IsHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

AsyncGate::Lease& AsyncGate::Lease::operator=(Lease&& other) noexcept
{
    // Without this check, a self-assignment would give up the slot.
    if (this != &other) {
        Release();
        m_gate = std::move(other.m_gate);
    }
    return *this;
}

void AsyncGate::Lease::Release()
{
    // Moving empties the member first, so a second call, or the destructor after it, does not
    // release the slot twice.
    if (auto gate = std::move(m_gate))
        gate->Release();
}

AsyncGate::Lease AsyncGate::Enter(std::stop_token token)
{
    Wait(token);
    return Lease(shared_from_this());
}

} // namespace Quillmere::Foundation
