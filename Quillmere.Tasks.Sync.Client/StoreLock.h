#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace Quillmere::Tasks::Sync::Client {

// A re-entrant lock that can tell whether the calling thread holds it (owner and depth).
// Satisfies Lockable, so std::lock_guard and std::unique_lock work with it.
class StoreLock {
public:
    void lock()
    {
        m_mutex.lock();
        if (m_depth++ == 0)
            m_owner.store(std::this_thread::get_id());
    }

    bool try_lock()
    {
        if (!m_mutex.try_lock())
            return false;
        if (m_depth++ == 0)
            m_owner.store(std::this_thread::get_id());
        return true;
    }

    void unlock()
    {
        if (--m_depth == 0)
            m_owner.store(std::thread::id());
        m_mutex.unlock();
    }

    // Only the owner writes the owner id, so a thread reads its own id here exactly while it holds
    // the lock.
    bool HeldByCurrentThread() const { return m_owner.load() == std::this_thread::get_id(); }
    // How often the holder has entered (meaningful only to the holder).
    int Depth() const { return HeldByCurrentThread() ? m_depth : 0; }

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;
};

} // namespace Quillmere::Tasks::Sync::Client
