#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <mutex>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// One store write: the writer-thread check, the writer lock, the open check and an immediate
// transaction, taken in that order. Without Commit the transaction rolls back; the lock is released
// last.
class LocalStore::WriteScope {
public:
    explicit WriteScope(LocalStore& store)
    {
        store.m_threads.EnsureWriter();
        m_lock = std::unique_lock<StoreLock>(store.m_writer.Lock);
        store.CheckWriterOpen();
        m_transaction.emplace(*store.m_writer.Db);
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    void Commit() { m_transaction->Commit(); }

private:
    std::unique_lock<StoreLock> m_lock;
    std::optional<Foundation::ImmediateTransaction> m_transaction;
};

} // namespace Quillmere::Tasks::Sync::Client
