#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Logging/LogFiles.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace Quillmere::Tasks::App::Logging {

// The one writer of the log files. Any thread logs: the line is formatted on the caller's thread
// and posted to a queue that one pump thread drains into the files, so a caller never touches the
// disk. Focus-tracing events go to an in-memory ring of the last 500 lines instead.
//
// A failed write does not stop the log: the pump reopens the part and tries the batch once more,
// then drops what is left of it and goes on. The queue keeps at most 10,000 lines; a full queue drops
// its oldest line, so posting never blocks and memory stays bounded while the disk fails.
class FileLoggerProvider {
public:
    static constexpr std::size_t QueueLimit = 10'000;
    static constexpr std::size_t RingLimit = 500;

    // The logger of one category.
    class FileLogger final : public Foundation::ILogger {
    public:
        FileLogger(std::shared_ptr<FileLoggerProvider> provider, QString category);
        void Log(const Foundation::LogEvent& event) override;
        const QString& Category() const { return m_category; }

    private:
        std::shared_ptr<FileLoggerProvider> m_provider;
        QString m_category;
    };

    // Missing files are an ArgumentNullException ("files"). The time provider (the system clock when
    // none) must outlive the provider. Starts the pump.
    explicit FileLoggerProvider(std::unique_ptr<LogFiles> files, Foundation::TimeProvider* time = nullptr);
    ~FileLoggerProvider();
    FileLoggerProvider(const FileLoggerProvider&) = delete;
    FileLoggerProvider& operator=(const FileLoggerProvider&) = delete;

    static std::shared_ptr<Foundation::ILogger> CreateLogger(const std::shared_ptr<FileLoggerProvider>& provider,
                                                             const QString& category);

    // Formats the entry at the current UTC time and puts it in the ring or the queue.
    void Enqueue(Foundation::LogLevel level, const QString& category, const QString& message, std::exception_ptr error,
                 int eventId);
    // A copy of the focus ring, oldest first.
    QStringList FocusHistory() const;
    // The folder the log files are written into.
    QString Folder() const;
    // Writes every queued line and puts the open file on the disk. File errors stay here.
    void Flush() noexcept;
    // Closes the queue, gives the pump at most 2 seconds, flushes and closes the files. Once disposed,
    // file entries are dropped; the ring still takes focus lines.
    void Dispose() noexcept;
    // Lines dropped because the queue was full or a write failed twice.
    std::size_t DroppedLines() const;
    // True when the last write into the files failed because the disk (or the quota) is full.
    bool OutOfSpace() const { return m_outOfSpace.load(); }

private:
    struct Pending {
        QString Line;
        Foundation::Instant Time;
    };

    void Pump() noexcept;
    void Drain(); // under the write lock
    void WriteBatch(std::deque<Pending>& batch);

    std::unique_ptr<LogFiles> m_files;
    Foundation::TimeProvider* m_time;

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::condition_variable m_pumpEnded;
    std::deque<Pending> m_queue;
    bool m_closed = false;
    bool m_pumpDone = false;
    std::size_t m_dropped = 0;

    std::mutex m_writeMutex;
    std::atomic<bool> m_outOfSpace = false; // the files' state, copied after each write under the lock

    mutable std::mutex m_focusMutex;
    std::deque<QString> m_ring;

    std::mutex m_disposeMutex;
    bool m_disposed = false;
    std::thread m_pump;
};

} // namespace Quillmere::Tasks::App::Logging
