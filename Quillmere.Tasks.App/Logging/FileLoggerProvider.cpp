/*
 * Turns log events into lines and gets them into the log files through one background thread. A
 * FileLogger renders the message and calls Enqueue, which formats the line on the calling thread
 * and puts it in the focus ring or the queue. Pump waits for queued lines and writes them in
 * batches; Flush does the same work on its caller's thread. The write lock covers writing to the
 * files, the queue lock the queue and its flags. Where both are held the write lock is taken
 * first, so code holding the queue lock must not ask for the write lock.
 */
#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Logging/LogEvents.h"
#include "Quillmere.Tasks.App/Logging/LogLine.h"

#include <chrono>

namespace Quillmere::Tasks::App::Logging {

using Foundation::LogLevel;

FileLoggerProvider::FileLogger::FileLogger(std::shared_ptr<FileLoggerProvider> provider, QString category)
    : m_provider(std::move(provider)), m_category(std::move(category))
{
    if (m_category.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("category"));
}

void FileLoggerProvider::FileLogger::Log(const Foundation::LogEvent& event)
{
    if (!IsEnabled(event.Level))
        return;
    m_provider->Enqueue(event.Level, m_category, Foundation::FormatLogTemplate(event.MessageTemplate, event.Values),
                        event.Error, event.EventId);
}

FileLoggerProvider::FileLoggerProvider(std::unique_ptr<LogFiles> files, Foundation::TimeProvider* time)
    : m_files(std::move(files)), m_time(time ? time : &Foundation::TimeProvider::System())
{
    if (!m_files)
        throw Foundation::ArgumentNullException(QStringLiteral("files"));
    // Started last, once m_files is known to exist, because the pump uses the files as soon as a
    // line arrives.
    m_pump = std::thread([this] { Pump(); });
}

FileLoggerProvider::~FileLoggerProvider()
{
    Dispose();
}

std::shared_ptr<Foundation::ILogger>
FileLoggerProvider::CreateLogger(const std::shared_ptr<FileLoggerProvider>& provider, const QString& category)
{
    if (!provider)
        throw Foundation::ArgumentNullException(QStringLiteral("provider"));
    // The logger shares ownership, so the provider is not destroyed while one of its loggers
    // remains.
    return std::make_shared<FileLogger>(provider, category);
}

void FileLoggerProvider::Enqueue(LogLevel level, const QString& category, const QString& message,
                                 std::exception_ptr error, int eventId)
{
    const Foundation::Instant now = m_time->UtcNow();
    QString line = LogLine::Format(now, level, category, message, error);
    if (LogEvents::IsRing(eventId)) {
        std::lock_guard lock(m_focusMutex);
        if (m_ring.size() >= RingLimit)
            m_ring.pop_front();
        m_ring.push_back(std::move(line));
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_closed)
            return;
        if (m_queue.size() >= QueueLimit) {
            m_queue.pop_front();
            ++m_dropped;
        }
        // Taken before the push, while an empty queue still shows that the pump may be asleep.
        wake = m_queue.empty();
        m_queue.push_back({std::move(line), now});
    }
    // The pump sleeps only on an empty queue, so only the first line after a drain needs to wake it.
    if (wake)
        m_queueChanged.notify_one();
}

QStringList FileLoggerProvider::FocusHistory() const
{
    std::lock_guard lock(m_focusMutex);
    return QStringList(m_ring.begin(), m_ring.end());
}

std::size_t FileLoggerProvider::DroppedLines() const
{
    std::lock_guard lock(m_queueMutex);
    return m_dropped;
}

void FileLoggerProvider::Pump() noexcept
{
    for (;;) {
        {
            std::unique_lock lock(m_queueMutex);
            m_queueChanged.wait(lock, [this] { return !m_queue.empty() || m_closed; });
            // An empty queue here means closed, so lines queued before the closing are still taken
            // before the thread ends.
            if (m_queue.empty())
                break;
        }
        // The queue lock is already released: a Flush may empty the queue in between, and Drain
        // then finds nothing to do.
        std::lock_guard write(m_writeMutex);
        try {
            Drain();
        } catch (...) {
            // nothing escapes the pump: the next batch tries again
        }
        m_outOfSpace = m_files->OutOfSpace();
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_pumpDone = true;
    }
    m_pumpEnded.notify_all();
}

void FileLoggerProvider::Drain()
{
    std::deque<Pending> batch;
    {
        std::lock_guard lock(m_queueMutex);
        // The swap holds the queue lock only briefly, so callers can go on posting while the batch
        // is written.
        batch.swap(m_queue);
    }
    if (!batch.empty())
        WriteBatch(batch);
}

void FileLoggerProvider::WriteBatch(std::deque<Pending>& batch)
{
    m_files->ReopenIfRemoved();
    std::size_t next = 0;
    // With 5 lines and a failure after LinesWritten grew by 3, next becomes 3 and the second
    // attempt starts at the fourth line. If that one is written and the fifth fails, next is 4 and
    // 1 line counts as dropped.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::int64_t before = m_files->LinesWritten();
        try {
            for (std::size_t i = next; i < batch.size(); ++i)
                m_files->Write(batch[i].Time, batch[i].Line);
            m_files->FlushToSystem();
            return;
        } catch (const std::exception&) {
            // lines that reached the system are not written twice; the part opens again for the rest
            next += std::size_t(m_files->LinesWritten() - before);
            m_files->Close();
        }
    }
    std::lock_guard lock(m_queueMutex);
    m_dropped += batch.size() - next;
}

void FileLoggerProvider::Flush() noexcept
{
    try {
        std::lock_guard write(m_writeMutex);
        try {
            Drain();
        } catch (...) {
        }
        try {
            m_files->FlushToDisk();
        } catch (...) {
            m_files->Close();
        }
        m_outOfSpace = m_files->OutOfSpace();
    } catch (...) {
        // a lock failure or out of memory here must not end an exit or crash path
    }
}

void FileLoggerProvider::Dispose() noexcept
{
    {
        std::lock_guard lock(m_disposeMutex);
        if (m_disposed)
            return;
        m_disposed = true;
    }
    {
        std::unique_lock lock(m_queueMutex);
        m_closed = true;
        m_queueChanged.notify_all();
        // The wait gives up the queue lock, which the pump needs to take its batch and to set
        // m_pumpDone.
        m_pumpEnded.wait_for(lock, std::chrono::seconds(2), [this] { return m_pumpDone; });
    }
    Flush();
    {
        std::lock_guard write(m_writeMutex);
        m_files->Dispose();
    }
    // The queue is closed and drained, so the pump ends once any write in progress returns.
    if (m_pump.joinable())
        m_pump.join();
}

QString FileLoggerProvider::Folder() const
{
    return m_files ? m_files->Folder() : QString();
}

} // namespace Quillmere::Tasks::App::Logging
