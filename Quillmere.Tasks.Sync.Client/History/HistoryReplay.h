#pragma once

#include <atomic>

namespace Quillmere::Tasks::Sync::Client::History {

// The marker of one undo or redo replay. The replay job sets Completed on the writer thread as its
// last step; the list that started the replay reads it on the UI thread and applies the entry's redo
// selection only once it is true. Shared between the two threads, so the flag is atomic.
class HistoryReplay {
public:
    bool Completed() const { return m_completed.load(std::memory_order_acquire); }
    void Complete() { m_completed.store(true, std::memory_order_release); }

private:
    std::atomic<bool> m_completed{false};
};

} // namespace Quillmere::Tasks::Sync::Client::History
