#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace Quillmere::Tasks::Sync::Client {

// The one thread allowed to write the store. No thread is registered until a StoreWriter starts;
// until then any thread may write (which is how the open sequence writes).
class StoreThreads {
public:
    // The registered writer thread; a default id while none is registered.
    std::thread::id WriterThreadId() const { return m_writer.load(); }
    void SetWriterThreadId(std::thread::id id) { m_writer.store(id); }

    // True when no writer is registered or the calling thread is the writer.
    bool OnWriter() const;
    // Fails with InvalidOperationException (RefusalMessage) unless OnWriter.
    void EnsureWriter() const;

    static const QString& RefusalMessage();

private:
    std::atomic<std::thread::id> m_writer{};
};

} // namespace Quillmere::Tasks::Sync::Client
