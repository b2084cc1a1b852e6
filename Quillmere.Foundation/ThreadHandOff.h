#pragma once

// Hand-offs between threads that synchronise inside Qt, made visible to ThreadSanitizer.
//
// Qt is not built with the sanitizer: the mutexes and wait conditions a QThreadPool queue or a
// QPromise/QFuture pair synchronise through are invisible to it, so everything one thread wrote
// before handing work or a result over looks like a race once another thread reads it. Our own
// async layer marks each such hand-off's happens-before edge instead: Release on the handing side
// before the hand-off, Acquire on the receiving side after it, on a key both sides share. Outside a
// ThreadSanitizer build every function here is empty or a plain call.

#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define QUILLMERE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLMERE_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUILLMERE_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace Quillmere::Foundation::HandOff {

inline void Release([[maybe_unused]] const void* key)
{
#ifdef QUILLMERE_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void Acquire([[maybe_unused]] const void* key)
{
#ifdef QUILLMERE_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(key));
#endif
}

// A future's hand-off: what the completing thread did before it finished the promise happens
// before what a thread does once it has seen the future finished. The key is the shared state,
// common to the promise and every copy of the future.
template <typename T> void Completing([[maybe_unused]] const QFuture<T>& future)
{
#ifdef QUILLMERE_THREAD_SANITIZER
    Release(&QFutureInterfaceBase::get(future).mutex());
#endif
}

template <typename T> void Completing([[maybe_unused]] const QPromise<T>& promise)
{
#ifdef QUILLMERE_THREAD_SANITIZER
    Completing(promise.future());
#endif
}

template <typename T> void Completed([[maybe_unused]] const QFuture<T>& future)
{
#ifdef QUILLMERE_THREAD_SANITIZER
    Acquire(&QFutureInterfaceBase::get(future).mutex());
#endif
}

// Finishes the promise as a hand-off (Completing, then finish): its result or exception and all the
// finishing thread did before are seen by whoever sees the future finished.
template <typename T> void Finish(QPromise<T>& promise)
{
    Completing(promise);
    promise.finish();
}

// Queues fn on the pool; what the caller did before happens before fn runs. The runnable is ours,
// so the receiving side names its key (the runnable itself) without reading anything the caller
// wrote.
inline void Start(QThreadPool& pool, std::function<void()> fn)
{
#ifdef QUILLMERE_THREAD_SANITIZER
    class Runnable final : public QRunnable {
    public:
        explicit Runnable(std::function<void()> work) : m_work(std::move(work)) { setAutoDelete(true); }
        void run() override
        {
            Acquire(this);
            m_work();
        }

    private:
        std::function<void()> m_work;
    };
    auto* runnable = new Runnable(std::move(fn));
    Release(runnable);
    pool.start(runnable);
#else
    pool.start(std::move(fn));
#endif
}

} // namespace Quillmere::Foundation::HandOff
