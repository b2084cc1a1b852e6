/*
 * Checks from two threads who may hold the store's lock and who counts as its writer. Results from
 * a second thread are read after its join, or while promises keep it waiting.
 */
#include "Quillmere.Tasks.Sync.Client/StoreLock.h"
#include "Quillmere.Tasks.Sync.Client/StoreThreads.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <future>
#include <mutex>
#include <thread>

using namespace Quillmere::Tasks::Sync::Client;

TEST(StoreLock, KnowsItsHolderAndDepth)
{
    StoreLock lock;
    EXPECT_FALSE(lock.HeldByCurrentThread());
    EXPECT_EQ(lock.Depth(), 0);
    {
        std::lock_guard outer(lock);
        std::lock_guard inner(lock); // re-entrant
        EXPECT_TRUE(lock.HeldByCurrentThread());
        EXPECT_EQ(lock.Depth(), 2);
        bool heldThere = true;
        bool tookIt = true;
        // Uses try_lock because a blocking lock would deadlock: this thread keeps both guards
        // until the join returns. At depth 2 the attempt must fail.
        std::thread other([&] {
            heldThere = lock.HeldByCurrentThread();
            tookIt = lock.try_lock();
            if (tookIt)
                lock.unlock();
        });
        other.join();
        EXPECT_FALSE(heldThere);
        EXPECT_FALSE(tookIt);
    }
    EXPECT_FALSE(lock.HeldByCurrentThread());
    EXPECT_EQ(lock.Depth(), 0);
    // once released, another thread holds it and this one does not
    std::promise<void> taken, release;
    // The guard is taken before the first promise is set and lives until the second, so the checks
    // between them run while the lock is surely held elsewhere.
    std::thread other([&] {
        std::lock_guard guard(lock);
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();
    EXPECT_FALSE(lock.HeldByCurrentThread());
    EXPECT_FALSE(lock.try_lock());
    release.set_value();
    other.join();
    // Succeeds only after the join, which guarantees the other thread's guard is gone.
    EXPECT_TRUE(lock.try_lock());
    EXPECT_TRUE(lock.HeldByCurrentThread());
    lock.unlock();
}

TEST(StoreThreads, OnlyTheRegisteredThreadWrites)
{
    StoreThreads threads;
    // With no writer registered yet, the calling thread passes as writer.
    EXPECT_TRUE(threads.OnWriter());
    EXPECT_NO_THROW(threads.EnsureWriter());
    std::thread writer([&] { threads.SetWriterThreadId(std::this_thread::get_id()); });
    // Read before the join, since a joined std::thread reports an empty id.
    const std::thread::id id = writer.get_id();
    writer.join();
    EXPECT_EQ(threads.WriterThreadId(), id);
    EXPECT_FALSE(threads.OnWriter());
    EXPECT_THROW_MESSAGE(threads.EnsureWriter(), Quillmere::Foundation::InvalidOperationException,
                         u"The store is written only through its StoreWriter (decision 0011); this write came from "
                         "another thread."_qs);
}
