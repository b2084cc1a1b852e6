#pragma once

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/ThreadHandOff.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <QFuture>
#include <QPromise>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

namespace Quillmere::Tasks::Sync::Client {

// The single writer thread of a store ("StoreWriter"). Jobs (functions of the store) run one after
// another in the order they were queued. Events, raised on the writer thread unless noted:
// Writing before each job; Written after a job during which the store changed; Settled when the
// queue has drained after any change since the previous Settled; Failed(exception) for a failing
// job or handler (on the caller's thread for a job refused after Stop). Nothing a job or a handler
// throws leaves the writer thread.
//
// The writer shares ownership of the store and of its own running state with its thread, so a job
// that outlives Stop's time limit still finds both alive; when the writer is destroyed it
// unsubscribes from the store, then joins its thread, or, when the thread overran a Stop limit,
// leaves it the shared state to finish with and drops every subscriber.
class StoreWriter {
public:
    using Write = std::function<void(LocalStore&)>;

    // A missing store fails with ArgumentNullException ("store"). Registers the new thread as the
    // store's only writer before the thread starts.
    explicit StoreWriter(std::shared_ptr<LocalStore> store);
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;
    ~StoreWriter();

    // Queues write(store); failures go to Failed. A missing write: ArgumentNullException ("write").
    void Post(Write write);

    // Queues work(store); the future completes with its result or fails with its exception (which
    // also goes to Failed). The future is completed from a pool thread, so its continuations never
    // run on the writer thread. A missing work: ArgumentNullException ("work").
    template <typename T>
    QFuture<T> Run(std::function<T(LocalStore&)> work);

    // Completes once every job queued before it has run.
    QFuture<bool> Flush();

    // Stops taking jobs and waits at most the limit for the queued ones: true when the thread ended.
    bool Stop(std::chrono::milliseconds limit);
    // Stops taking jobs and waits for the queued ones to finish.
    void Dispose();

    StoreEvent<>& Writing();
    StoreEvent<>& Written();
    StoreEvent<>& Settled();
    StoreEvent<std::exception_ptr>& Failed();

    std::thread::id ThreadId() const { return m_threadId; }

    static const QString& StoppedMessage();

private:
    struct State;
    using Job = std::function<void(LocalStore&)>;

    // Queues the job, or raises Failed with the stopped error and answers it.
    std::exception_ptr Queue(Job job);
    static void CompleteLater(std::function<void()> completion);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::thread::id m_threadId;
    StoreEvent<>::Token m_changedToken = 0;
    std::atomic<bool> m_overran{false}; // a Stop ran out of time before the thread ended
};

template <typename T>
QFuture<T> StoreWriter::Run(std::function<T(LocalStore&)> work)
{
    if (!work)
        throw Foundation::ArgumentNullException(QStringLiteral("work"));
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    const std::exception_ptr refused = Queue([promise, work = std::move(work)](LocalStore& store) {
        try {
            if constexpr (std::is_void_v<T>) {
                work(store);
                CompleteLater([promise] {
                    Foundation::HandOff::Finish(*promise);
                });
            } else {
                auto result = std::make_shared<T>(work(store));
                CompleteLater([promise, result] {
                    promise->addResult(std::move(*result));
                    Foundation::HandOff::Finish(*promise);
                });
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            CompleteLater([promise, error] {
                promise->setException(error);
                Foundation::HandOff::Finish(*promise);
            });
            throw; // the loop reports it through Failed
        }
    });
    if (refused) {
        promise->setException(refused);
        promise->finish();
    }
    return future;
}

} // namespace Quillmere::Tasks::Sync::Client
