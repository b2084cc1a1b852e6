#pragma once

#include <QList>

#include <atomic>
#include <functional>
#include <memory>

namespace Quillmere::Tasks::Sync::Client {

// A lock-free cache of one list of rows. Readers compute and publish the rows when nothing is
// cached; the store writer empties the cache after each commit and, once the cache has been used,
// computes it again (or patches the rows it held) at once so the next read finds it filled.
template <typename T>
class SearchCache {
public:
    struct Snapshot {
        std::shared_ptr<const QList<T>> Rows; // none when nothing is cached
    };
    using Factory = std::function<QList<T>()>;

    SearchCache() : m_snapshot(std::make_shared<const Snapshot>()) {}
    SearchCache(const SearchCache&) = delete;
    SearchCache& operator=(const SearchCache&) = delete;

    // The cached rows; computes and publishes them when the cache is empty. A reader that loses the
    // race against Prepare or another reader computes again.
    std::shared_ptr<const QList<T>> Read(const Factory& factory)
    {
        for (;;) {
            std::shared_ptr<const Snapshot> current = m_snapshot.load();
            if (current->Rows)
                return current->Rows;
            auto rows = std::make_shared<const QList<T>>(factory());
            auto next = std::make_shared<const Snapshot>(Snapshot{rows});
            if (m_snapshot.compare_exchange_strong(current, next)) {
                m_used.store(true);
                return rows;
            }
        }
    }

    // Empties the cache and, when it held rows or has ever been read, computes the rows again. A
    // failure of the factory leaves the cache empty and propagates.
    void Prepare(const Factory& factory)
    {
        const std::shared_ptr<const Snapshot> old = m_snapshot.exchange(std::make_shared<const Snapshot>());
        if (!old->Rows && !m_used.load())
            return;
        auto rows = std::make_shared<const QList<T>>(factory());
        m_snapshot.store(std::make_shared<const Snapshot>(Snapshot{rows}));
    }

    // Like Prepare, except that next makes the new rows from the ones cached (none when nothing was
    // cached), so a writer can patch what a commit changed instead of computing everything again.
    void Update(const std::function<QList<T>(const std::shared_ptr<const QList<T>>&)>& next)
    {
        const std::shared_ptr<const Snapshot> old = m_snapshot.exchange(std::make_shared<const Snapshot>());
        if (!old->Rows && !m_used.load())
            return;
        auto rows = std::make_shared<const QList<T>>(next(old->Rows));
        m_snapshot.store(std::make_shared<const Snapshot>(Snapshot{rows}));
    }

    bool Used() const { return m_used.load(); }
    // The rows cached now, without computing (none when empty).
    std::shared_ptr<const QList<T>> Peek() const { return m_snapshot.load()->Rows; }

private:
    std::atomic<std::shared_ptr<const Snapshot>> m_snapshot;
    std::atomic<bool> m_used{false};
};

} // namespace Quillmere::Tasks::Sync::Client
