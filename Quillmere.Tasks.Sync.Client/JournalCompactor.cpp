/*
 * Runs journal compactions on a timer: Start launches one thread whose Loop waits, asks IsDue and,
 * when due, calls RunOnceAsync and blocks on its result. The loop's end or failure reaches callers
 * through the future in m_loop, which StopAsync hands out. m_mutex guards m_loop and m_disposed,
 * while the stop source carries the stop request to the thread. Stopping is final, as neither the
 * stop source nor m_loop is ever reset.
 */
#include "Quillmere.Tasks.Sync.Client/JournalCompactor.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/ThreadHandOff.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QPromise>
#include <QThreadPool>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::Instant;
using Foundation::ObjectDisposedException;
using Foundation::OperationCanceledException;

JournalCompactor::JournalCompactor(std::shared_ptr<LocalStore> store, std::optional<JournalCompactionOptions> options,
                                   std::shared_ptr<Foundation::TimeProvider> time,
                                   std::shared_ptr<Foundation::ILogger> logger)
    : m_store(std::move(store)), m_options(options.value_or(JournalCompactionOptions{})), m_time(std::move(time)),
      m_logger(std::move(logger))
{
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!m_time)
        m_time = Foundation::TimeProvider::SystemShared();
    if (!m_logger)
        m_logger = Foundation::NullLogger::Instance();
}

JournalCompactor::~JournalCompactor()
{
    // The thread uses this object through a raw pointer, so it must end before the members are
    // destroyed; a compactor never started has no thread to join.
    m_cancellation.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool JournalCompactor::IsDue()
{
    const auto last = m_store->LastJournalCompaction();
    const std::int64_t length = m_store->JournalLength();
    if (!last)
        return length >= m_options.GrowthThreshold;
    // Growth is counted from the first value of the last compaction's record: with 12000 there and
    // a threshold of 5000, 17000 is due and 16999 goes on to the age check.
    if (length - last->first >= m_options.GrowthThreshold)
        return true;
    const std::int64_t age = m_time->UtcNow().Ticks() - last->second.Utc.Ticks();
    return age >= m_options.AgeThreshold.count() * Instant::TicksPerMillisecond;
}

QFuture<JournalCompactionReport> JournalCompactor::RunOnceAsync(std::stop_token cancellation)
{
    const std::chrono::milliseconds retention = m_options.Retention;
    // The job captures retention by value and not this, so it does not depend on the compactor's
    // lifetime; cancellation plays no part on this path.
    if (m_options.Writer)
        return m_options.Writer->Run<JournalCompactionReport>(
            [retention](LocalStore& store) { return store.CompactJournal(retention); });
    // A store without a writer thread: any thread may write it.
    auto promise = std::make_shared<QPromise<JournalCompactionReport>>();
    QFuture<JournalCompactionReport> future = promise->future();
    promise->start();
    Foundation::HandOff::Start(*QThreadPool::globalInstance(), [promise, store = m_store, retention, cancellation] {
        try {
            // A stop counts only before the work begins; the exception then travels through the
            // future like a failed compaction.
            if (cancellation.stop_requested())
                throw OperationCanceledException();
            promise->addResult(store->CompactJournal(retention));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        Foundation::HandOff::Finish(*promise);
    });
    return future;
}

void JournalCompactor::Start()
{
    std::lock_guard lock(m_mutex);
    if (m_loop || !m_options.Enabled)
        return;
    auto promise = std::make_shared<QPromise<void>>();
    m_loop = promise->future();
    promise->start();
    // Read under the lock and passed by value, so the thread need not take m_mutex; a later
    // Dispose reaches it through the stop token.
    const bool disposed = m_disposed;
    m_thread = std::thread([this, promise, disposed, token = m_cancellation.get_token()] {
        try {
            if (disposed)
                throw ObjectDisposedException(QStringLiteral("JournalCompactor"));
            Loop(token);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        Foundation::HandOff::Finish(*promise);
    });
}

void JournalCompactor::Loop(std::stop_token token)
{
    for (;;) {
        if (token.stop_requested())
            return;
        try {
            m_time->Delay(m_options.Interval, token);
        } catch (const OperationCanceledException&) {
            return;
        }
        if (!IsDue())
            continue;
        // Once handed over, a compaction finishes even when a stop is requested meanwhile.
        const JournalCompactionReport report = RunOnceAsync({}).result();
        // Reached only on success: result() rethrows a failed compaction, which ends the loop and
        // is stored in its future.
        StoreLog::JournalCompacted(m_logger, report.Examined, report.Deleted);
    }
}

QFuture<void> JournalCompactor::StopAsync()
{
    std::lock_guard lock(m_mutex);
    if (!m_loop)
        return QtFuture::makeReadyFuture();
    m_cancellation.request_stop();
    return *m_loop;
}

void JournalCompactor::Dispose()
{
    std::lock_guard lock(m_mutex);
    m_cancellation.request_stop();
    m_disposed = true;
}

} // namespace Quillmere::Tasks::Sync::Client
