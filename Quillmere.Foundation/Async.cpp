#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/ThreadHandOff.h"

#include "Quillmere.Foundation/TimeProvider.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

namespace Quillmere::Foundation::Async {

namespace {

// The kit's pool: blocking waits are its normal work, so it may grow far beyond the core count.
// It is never destroyed, so a wait still blocked when the program exits holds nothing up.
QThreadPool& Pool()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1024);
        p->setExpiryTimeout(30000);
        p->setObjectName(QStringLiteral("AsyncKit"));
        return p;
    }();
    return *pool;
}

// The thread whose event loop receives the finish notices of watched futures. A QFutureWatcher
// is the only public way to learn that a future finished without taking its one continuation
// slot. Like the pool, it lives until the process ends. Its loop is running before the first watch
// is queued: a thread still starting when a short program ends would make its loop after the
// application object is gone, which Qt refuses with a warning whose logging state then leaks.
QObject& WatchContext()
{
    static QObject* const context = [] {
        auto* thread = new QThread();
        thread->setObjectName(QStringLiteral("AsyncKitWatch"));
        auto* object = new QObject();
        object->moveToThread(thread);
        std::promise<void> running;
        QMetaObject::invokeMethod(
            object, [&running] { running.set_value(); }, Qt::QueuedConnection);
        thread->start();
        running.get_future().wait();
        return object;
    }();
    return *context;
}

// Shared between a waiter and the watchers that tell it which future finished first.
struct FinishNotice {
    std::mutex Mutex;
    std::condition_variable_any Changed;
    int First = -1;

    void Set(int index)
    {
        {
            std::lock_guard lock(Mutex);
            if (First < 0 || index < First)
                First = index;
        }
        Changed.notify_all();
    }
};

// Watches waiting for the watch thread. They reach it through this queue under its mutex, not as
// state captured in the queued call: a hand-off through Qt's event queue alone is invisible to
// ThreadSanitizer, and the call itself carries nothing.
//
// Connecting a watcher walks the future's result store (Qt posts the watcher one notice per stored
// result), under the future's own lock. Qt frees that store without the lock once the last typed
// holder of the future lets go, trusting that nobody reads results then. So the request holds the
// typed future (WaitedFuture) until its watcher is connected: the promise's own holder, let go on
// the completing thread, is then never the last one while the watch reads. And a watcher is never
// connected after its waiter has returned: the thread connects under WatchMutex, and a waiter
// leaving takes back, under the same mutex, every watch of its own not yet connected. Once it
// holds the mutex, each of its watches is either connected already or gone.
struct WatchRequest {
    WaitedFuture Future;
    int Index = 0;
    std::shared_ptr<FinishNotice> Notice;
};
// Like the watch thread, the queue lives until the process ends: a request queued just before exit
// may reach the thread after static destruction, and must not find the queue freed under it. Once
// the process has begun to exit, the thread starts no more watchers: Qt's own state may be gone, and
// nobody is left to wait for the notices.
std::mutex WatchMutex;
std::atomic<bool> WatchesClosed{false};
std::vector<WatchRequest>& PendingWatches()
{
    static std::vector<WatchRequest>* const requests = [] {
        std::atexit([] { WatchesClosed.store(true); });
        return new std::vector<WatchRequest>();
    }();
    return *requests;
}

// On the watch thread: a watcher for every request queued so far.
void StartWatches()
{
    std::lock_guard lock(WatchMutex);
    if (WatchesClosed.load())
        return;
    std::vector<WatchRequest> requests;
    requests.swap(PendingWatches());
    QObject& context = WatchContext();
    for (WatchRequest& request : requests)
        request.Future.Watch(&context, [index = request.Index, notice = std::move(request.Notice)] {
            notice->Set(index);
        });
    // The requests, and with them the typed holders, go only now that every watcher is connected.
    // A holder let go last frees the results here: of a future seen finished, as a hand-off.
    for (const WatchRequest& request : requests)
        if (request.Future.IsFinished())
            request.Future.Completed();
}

// Queues a watch of every future for the watch thread, each telling the notice its index.
void Watch(const std::vector<WaitedFuture>& futures, const std::shared_ptr<FinishNotice>& notice)
{
    QObject& context = WatchContext();
    {
        std::lock_guard lock(WatchMutex);
        for (std::size_t i = 0; i < futures.size(); ++i)
            PendingWatches().push_back(WatchRequest{futures[i], static_cast<int>(i), notice});
    }
    QMetaObject::invokeMethod(
        &context, [] { StartWatches(); }, Qt::QueuedConnection);
}

// Takes back the watches of the notice that the watch thread has not connected yet.
void Unwatch(const std::shared_ptr<FinishNotice>& notice)
{
    std::lock_guard lock(WatchMutex);
    std::erase_if(PendingWatches(), [&](const WatchRequest& request) {
        if (request.Notice != notice)
            return false;
        // The request may hold the future last: what the completing thread stored is freed here then.
        if (request.Future.IsFinished())
            request.Future.Completed();
        return true;
    });
}

// Waits until one of the futures has finished: its index, or -1 when the limit passed.
int WaitFirst(const std::vector<WaitedFuture>& futures, std::stop_token token,
              std::optional<std::chrono::milliseconds> limit)
{
    for (std::size_t i = 0; i < futures.size(); ++i)
        if (futures[i].IsFinished())
            return static_cast<int>(i);
    if (token.stop_requested())
        throw OperationCanceledException();
    auto notice = std::make_shared<FinishNotice>();
    Watch(futures, notice);
    // However the wait ends (a notice, the limit, the token), no watch of it is left to connect.
    const struct Leave {
        const std::shared_ptr<FinishNotice>& Notice;
        ~Leave() { Unwatch(Notice); }
    } leave{notice};
    std::unique_lock lock(notice->Mutex);
    const auto done = [&] { return notice->First >= 0; };
    if (limit) {
        notice->Changed.wait_for(lock, token, *limit, done);
    } else {
        notice->Changed.wait(lock, token, done);
    }
    if (notice->First >= 0) {
        // A notice may name a later future while an earlier one finished at the same time.
        for (std::size_t i = 0; i < futures.size(); ++i)
            if (futures[i].IsFinished())
                return static_cast<int>(i);
        return notice->First;
    }
    if (token.stop_requested())
        throw OperationCanceledException();
    return -1;
}

} // namespace

void Start(std::function<void()> fn)
{
    if (!fn)
        throw ArgumentNullException(QStringLiteral("fn"));
    HandOff::Start(Pool(), std::move(fn));
}

bool WaitFinished(const WaitedFuture& future, std::stop_token token, std::optional<std::chrono::milliseconds> limit)
{
    if (WaitFirst({future}, token, limit) != 0)
        return false;
    future.Completed();
    return true;
}

int AwaitAny(std::initializer_list<WaitedFuture> futures, std::stop_token token)
{
    if (futures.size() == 0)
        throw ArgumentException(QStringLiteral("At least one future is needed."), QStringLiteral("futures"));
    const std::vector<WaitedFuture> waited(futures);
    const int first = WaitFirst(waited, token, std::nullopt);
    if (first >= 0)
        waited[std::size_t(first)].Completed();
    return first;
}

QFuture<void> DelayAsync(TimeProvider& time, std::chrono::milliseconds duration, std::stop_token token)
{
    return Run<void>([&time, duration, token] { time.Delay(duration, token); });
}

QFuture<void> Completed()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.finish();
    return future;
}

} // namespace Quillmere::Foundation::Async
