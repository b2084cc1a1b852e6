/*
 * Runs queued functions against the store one by one on a dedicated thread. Queue appends a job
 * under the mutex; Loop takes it from the front, runs it without the lock and then raises the
 * events that its changes call for. The store's Changed handler only sets two flags, which Loop
 * reads and clears between jobs. Closing refuses new jobs but lets the queued ones run, after
 * which Loop marks itself finished and Stop can join the thread.
 */
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "Quillmere.Foundation/ThreadHandOff.h"

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include <pthread.h>

namespace Quillmere::Tasks::Sync::Client {

struct StoreWriter::State {
    explicit State(std::shared_ptr<LocalStore> s) : Store(std::move(s)) {}

    // Set by the store's Changed handler, which may run on any thread that changed the store.
    struct Flags {
        std::atomic<bool> Written{false};
        std::atomic<bool> Settled{false};
    };

    std::shared_ptr<LocalStore> Store;
    // Held apart from State because the Changed handler keeps a share of it: a handler owning
    // State, which owns the store, would form a cycle that keeps both alive.
    std::shared_ptr<Flags> ChangeFlags = std::make_shared<Flags>();

    std::mutex Mutex;
    std::condition_variable Available;
    std::condition_variable Ended;
    std::deque<Job> Jobs;
    bool Closed = false;
    bool Finished = false;

    StoreEvent<> Writing;
    StoreEvent<> Written;
    StoreEvent<> Settled;
    StoreEvent<std::exception_ptr> Failed;

    // Failed handlers must not throw; whatever they throw is dropped here.
    void RaiseFailed(const std::exception_ptr& error) noexcept
    {
        try {
            Failed.Raise(error, [](std::exception_ptr) {});
        } catch (...) {
        }
    }

    void RaiseGuarded(const StoreEvent<>& event) noexcept
    {
        try {
            // A handler's exception is passed on to Failed; the outer catch does the same for one
            // that leaves Raise itself.
            event.Raise([this](std::exception_ptr error) { RaiseFailed(error); });
        } catch (...) {
            RaiseFailed(std::current_exception());
        }
    }

    void Close()
    {
        std::lock_guard lock(Mutex);
        Closed = true;
        Available.notify_all();
    }

    bool QueueEmpty()
    {
        std::lock_guard lock(Mutex);
        return Jobs.empty();
    }

    void Loop() noexcept
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(Mutex);
                Available.wait(lock, [&] { return !Jobs.empty() || Closed; });
                // Closed alone does not end the loop: jobs queued before the close are still run,
                // and only an empty queue breaks out.
                if (Jobs.empty())
                    break;
                job = std::move(Jobs.front());
                Jobs.pop_front();
            }
            RaiseGuarded(Writing);
            try {
                job(*Store);
            } catch (...) {
                RaiseFailed(std::current_exception());
            }
            try {
                job = nullptr; // what the job captured goes now, on this thread
            } catch (...) {
                RaiseFailed(std::current_exception());
            }
            // The exchange clears the flag before the handlers run, so a change made meanwhile
            // sets it again and is reported after a later job.
            if (ChangeFlags->Written.exchange(false))
                RaiseGuarded(Written);
            // The queue is tested first so that the flag survives while jobs remain. With three
            // jobs queued and only the first changing the store, Written follows job one and
            // Settled follows job three, once each.
            if (QueueEmpty() && ChangeFlags->Settled.exchange(false))
                RaiseGuarded(Settled);
        }
        std::lock_guard lock(Mutex);
        Finished = true;
        Ended.notify_all();
    }
};

const QString& StoreWriter::StoppedMessage()
{
    static const QString text = QStringLiteral("The store's writer is stopped; a job queued after Stop was dropped.");
    return text;
}

StoreWriter::StoreWriter(std::shared_ptr<LocalStore> store)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    m_state = std::make_shared<State>(std::move(store));
    std::promise<void> registered;
    std::shared_future<void> gate = registered.get_future().share();
    m_thread = std::thread([state = m_state, gate] {
        pthread_setname_np(pthread_self(), "StoreWriter");
        // Holds the loop back until the constructor has registered this thread's id and subscribed
        // to the store.
        gate.wait();
        state->Loop();
    });
    m_threadId = m_thread.get_id();
    m_state->Store->Threads().SetWriterThreadId(m_threadId);
    m_changedToken = m_state->Store->Changed().Subscribe([flags = m_state->ChangeFlags] {
        flags->Written.store(true);
        flags->Settled.store(true);
    });
    registered.set_value();
}

StoreWriter::~StoreWriter()
{
    m_state->Store->Changed().Unsubscribe(m_changedToken);
    m_state->Close();
    if (!m_thread.joinable())
        return;
    bool finished = false;
    {
        std::lock_guard lock(m_state->Mutex);
        finished = m_state->Finished;
    }
    // A thread that overran a Stop but has ended since is joined normally, not detached.
    const bool overran = !finished && m_overran.load();
    // The writer may be destroyed by a job or handler on its own thread, and a thread cannot join
    // itself.
    if (std::this_thread::get_id() == m_threadId || overran) {
        // The thread keeps its own share of the state and the store; nobody can reach these
        // events any more, so nothing is raised into subscribers that may be gone.
        m_state->Writing.Clear();
        m_state->Written.Clear();
        m_state->Settled.Clear();
        m_state->Failed.Clear();
        m_thread.detach();
        return;
    }
    m_thread.join();
}

void StoreWriter::Post(Write write)
{
    if (!write)
        throw Foundation::ArgumentNullException(QStringLiteral("write"));
    Queue(std::move(write));
}

QFuture<bool> StoreWriter::Flush()
{
    // The queue is first in, first out, so this job's turn comes after all earlier ones; after a
    // stop the future fails instead.
    return Run<bool>([](LocalStore&) { return true; });
}

std::exception_ptr StoreWriter::Queue(Job job)
{
    {
        std::lock_guard lock(m_state->Mutex);
        if (!m_state->Closed) {
            m_state->Jobs.push_back(std::move(job));
            m_state->Available.notify_one();
            return nullptr;
        }
    }
    const std::exception_ptr error =
        std::make_exception_ptr(Foundation::InvalidOperationException(StoppedMessage()));
    // Raised after the lock is released, since a handler that calls back into the writer would
    // need the same non-recursive mutex.
    m_state->RaiseFailed(error);
    return error;
}

void StoreWriter::CompleteLater(std::function<void()> completion)
{
    // Marked for ThreadSanitizer: the job's writes on this thread happen before the completion runs.
    Foundation::HandOff::Start(*QThreadPool::globalInstance(), std::move(completion));
}

bool StoreWriter::Stop(std::chrono::milliseconds limit)
{
    m_state->Close();
    bool finished = false;
    {
        std::unique_lock lock(m_state->Mutex);
        // Called on the writer thread, this waits out the whole limit and answers false, because
        // Loop cannot finish while the calling job or handler is running.
        finished = m_state->Ended.wait_for(lock, limit, [&] { return m_state->Finished; });
    }
    if (finished) {
        if (m_thread.joinable() && std::this_thread::get_id() != m_threadId)
            m_thread.join();
    } else {
        m_overran = true;
    }
    return finished;
}

void StoreWriter::Dispose()
{
    // On the writer thread this only closes the queue and returns; the remaining jobs run after
    // the current one. From any other thread the join has no time limit.
    m_state->Close();
    if (m_thread.joinable() && std::this_thread::get_id() != m_threadId)
        m_thread.join();
}

StoreEvent<>& StoreWriter::Writing() { return m_state->Writing; }
StoreEvent<>& StoreWriter::Written() { return m_state->Written; }
StoreEvent<>& StoreWriter::Settled() { return m_state->Settled; }
StoreEvent<std::exception_ptr>& StoreWriter::Failed() { return m_state->Failed; }

} // namespace Quillmere::Tasks::Sync::Client
