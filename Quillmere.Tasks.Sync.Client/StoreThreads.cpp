/*
 * Checks store writes by comparing the calling thread with one registered id, loaded once so that
 * both comparisons see the same value. While that id is the default one, every thread passes;
 * otherwise a mismatch makes EnsureWriter throw.
 */
#include "Quillmere.Tasks.Sync.Client/StoreThreads.h"

#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Tasks::Sync::Client {

bool StoreThreads::OnWriter() const
{
    const std::thread::id writer = m_writer.load();
    return writer == std::thread::id() || writer == std::this_thread::get_id();
}

void StoreThreads::EnsureWriter() const
{
    if (!OnWriter())
        throw Foundation::InvalidOperationException(RefusalMessage());
}

const QString& StoreThreads::RefusalMessage()
{
    static const QString text = QStringLiteral(
        "The store is written only through its StoreWriter (decision 0011); this write came from another thread.");
    return text;
}

} // namespace Quillmere::Tasks::Sync::Client
