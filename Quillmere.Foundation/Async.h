#pragma once

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/ThreadHandOff.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <chrono>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>

namespace Quillmere::Foundation {

class TimeProvider;

// The async model of the program (the kit: this header, LinkedStopSource, AsyncGate, WakeSignal,
// PeriodicTimer).
//
// - An operation named "...Async" returns a QFuture<T> at once and does its work elsewhere. Its
//   result, or its failure as the exception it threw, is in the future; a cancelled operation fails
//   with OperationCanceledException, never with a silently cancelled future.
// - Inside, the work is plain blocking code on a worker thread: it waits on gates, signals, delays
//   and other futures with the blocking members of the kit, each of which takes a std::stop_token.
//   Async::Run starts such work on the kit's own thread pool, which grows as needed, so work that
//   blocks for a long time (a long poll, a wait for a wake-up) never starves other work.
// - Cancellation is a std::stop_token passed down the call chain. A blocking wait that sees its
//   token stop throws OperationCanceledException; so does the work that notices it. A time-out is a
//   LinkedStopSource: a stop source linked to the caller's token that also stops when its time-out
//   passes, on a given TimeProvider or on the system clock (each caller says which), and that tells
//   afterwards whether the time-out stopped it.
// - Waiting for a future goes through Await / AwaitAny, which are cancellable and never attach a
//   continuation to the future (a QFuture has room for only one, which stays the caller's). The
//   waits take a future of any result type as it is (WaitedFuture) and hold it, typed, for as long
//   as their watch may read it: Qt frees a future's results, without its lock, once the
//   last typed holder lets go, and the kit's watch reads them while it connects. So a typed future
//   is never handed on as QFuture<void> (the explicit conversion, which keeps no typed holder); an
//   operation with no result to give makes a QFuture<void> of its own (the test build compiles
//   against a QFuture with that conversion deleted: cmake/FutureHandOffs.cmake).
// - Objects that waiters block on (AsyncGate, WakeSignal) are shared-owned (std::shared_ptr), so a
//   waiter keeps what it waits on alive; Dispose wakes every waiter with ObjectDisposedException,
//   and every later wait fails the same way.
// - Continuations run wherever the future is completed (a worker thread). Work that must touch the
//   user interface moves there itself (QFuture::then with a context object, or a queued call).
namespace Async {

// A future the kit waits for, of any result type. It holds the future as the type it is, so that
// the results stay where they are while the kit's watch reads them, whoever else lets go meanwhile,
// and watches it with a watcher of that type: the kit never sees it as a QFuture<void>.
class WaitedFuture {
public:
    // Implicit, so that a wait takes a future of any type as it stands.
    template <typename T>
    WaitedFuture(const QFuture<T>& future) : m_held(std::make_shared<const Held<T>>(future))
    {
    }

    bool IsFinished() const { return m_held->IsFinished(); }
    // Marks on this thread that the future was seen finished (what its completing thread wrote is
    // visible here: ThreadHandOff.h).
    void Completed() const { m_held->Completed(); }
    // Watches the future on parent's thread: once it has finished, the watcher lets go of it, then
    // calls onFinished and deletes itself (or goes with parent).
    void Watch(QObject* parent, std::function<void()> onFinished) const
    {
        m_held->Watch(parent, std::move(onFinished));
    }

private:
    struct Base {
        virtual ~Base() = default;
        virtual bool IsFinished() const = 0;
        virtual void Completed() const = 0;
        virtual void Watch(QObject* parent, std::function<void()> onFinished) const = 0;
    };
    template <typename T> struct Held final : Base {
        explicit Held(const QFuture<T>& future) : Future(future) {}
        bool IsFinished() const override { return Future.isFinished(); }
        void Completed() const override { HandOff::Completed(Future); }
        void Watch(QObject* parent, std::function<void()> onFinished) const override
        {
            auto* watcher = new QFutureWatcher<T>(parent);
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                             [watcher, onFinished = std::move(onFinished)] {
                                 // The watcher lets go of the future before it wakes the waiter,
                                 // which then holds it still, so that what the future stores (an
                                 // exception the waiter reads) is freed by a thread that has seen
                                 // it finished.
                                 HandOff::Completed(watcher->future());
                                 watcher->setFuture(QFuture<T>());
                                 onFinished();
                                 watcher->deleteLater();
                             });
            watcher->setFuture(Future);
        }
        QFuture<T> Future;
    };
    std::shared_ptr<const Base> m_held;
};

// Runs work() on the kit's thread pool; the future carries its result or its exception.
template <typename T> QFuture<T> Run(std::function<T()> work);

// Starts fn on the kit's thread pool (the plain form behind Run).
void Start(std::function<void()> fn);

// Blocks until the future has finished or the token stops (OperationCanceledException). A future
// that failed rethrows its exception; one cancelled without an exception throws
// OperationCanceledException.
template <typename T> T Await(const QFuture<T>& future, std::stop_token token = {});

// Blocks until the future has finished, the token stops (OperationCanceledException) or the limit
// (system clock) passes; true when it finished. Does not read the result.
bool WaitFinished(const WaitedFuture& future, std::stop_token token,
                  std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Blocks until the first of the futures has finished and answers its index (the lowest index when
// several have finished); neither result is read. The token stopping throws OperationCanceledException.
int AwaitAny(std::initializer_list<WaitedFuture> futures, std::stop_token token = {});

// A future that completes after the duration on the time provider; the token stopping first fails
// it with OperationCanceledException.
QFuture<void> DelayAsync(TimeProvider& time, std::chrono::milliseconds duration, std::stop_token token = {});

// A finished future with the value, or failed with the exception.
template <typename T> QFuture<T> FromResult(T value);
QFuture<void> Completed();
template <typename T> QFuture<T> FromException(std::exception_ptr error);

// Completes a promise from a function: its result, or the exception it throws.
template <typename T> void Complete(QPromise<T>& promise, const std::function<T()>& work);

} // namespace Async

// ---- implementation ----

namespace Async {

template <typename T> void Complete(QPromise<T>& promise, const std::function<T()>& work)
{
    try {
        if constexpr (std::is_void_v<T>) {
            work();
        } else {
            promise.addResult(work());
        }
    } catch (...) {
        promise.setException(std::current_exception());
    }
    HandOff::Finish(promise);
}

template <typename T> QFuture<T> Run(std::function<T()> work)
{
    if (!work)
        throw ArgumentNullException(QStringLiteral("work"));
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    Start([promise, work = std::move(work)] { Complete<T>(*promise, work); });
    return future;
}

template <typename T> T Await(const QFuture<T>& future, std::stop_token token)
{
    WaitFinished(future, token); // acquires the completing thread's writes
    if constexpr (std::is_void_v<T>) {
        QFuture<void> copy = future;
        copy.waitForFinished(); // rethrows a stored exception
        if (copy.isCanceled())
            throw OperationCanceledException();
    } else {
        QFuture<T> copy = future;
        copy.waitForFinished(); // rethrows a stored exception
        if (copy.isCanceled() || copy.resultCount() == 0)
            throw OperationCanceledException();
        return copy.result();
    }
}

template <typename T> QFuture<T> FromResult(T value)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return future;
}

template <typename T> QFuture<T> FromException(std::exception_ptr error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

} // namespace Async

} // namespace Quillmere::Foundation
