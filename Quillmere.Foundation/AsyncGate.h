#pragma once

#include <QFuture>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

namespace Quillmere::Foundation {

// A gate with one slot (a semaphore of one): Wait takes the slot, Release gives it back. Waits are
// cancellable by their token (OperationCanceledException) and fail with ObjectDisposedException
// once the gate is disposed, which also wakes every current waiter. Waiters are served in no fixed
// order. Shared-owned, so a waiter never touches a freed gate: hold it by std::shared_ptr.
class AsyncGate : public std::enable_shared_from_this<AsyncGate> {
public:
    // name: the object name of the disposed error.
    static std::shared_ptr<AsyncGate> Create(QString name = QStringLiteral("AsyncGate"));

    // Blocks until the slot is taken.
    void Wait(std::stop_token token = {});
    // Takes the slot when it is free; never blocks. False after Dispose.
    bool TryWait();
    // The blocking wait on a worker of the async kit (the future keeps the gate alive).
    QFuture<void> WaitAsync(std::stop_token token = {});
    // Gives the slot back; releasing a free slot fails with InvalidOperationException ("The gate is
    // not held."). After Dispose, does nothing.
    void Release();
    // Wakes every waiter with ObjectDisposedException; later waits fail the same way. Repeatable.
    void Dispose();
    bool IsDisposed() const;
    // True while the slot is taken.
    bool IsHeld() const;

    // Holds the slot until destroyed (or Release is called).
    class Lease {
    public:
        Lease() = default;
        explicit Lease(std::shared_ptr<AsyncGate> gate) : m_gate(std::move(gate)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { Release(); }
        void Release();
        explicit operator bool() const { return m_gate != nullptr; }

    private:
        std::shared_ptr<AsyncGate> m_gate;
    };
    // Waits for the slot and answers the lease that releases it.
    Lease Enter(std::stop_token token = {});

private:
    explicit AsyncGate(QString name) : m_name(std::move(name)) {}

    QString m_name;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_held = false;
    bool m_disposed = false;
};

} // namespace Quillmere::Foundation
