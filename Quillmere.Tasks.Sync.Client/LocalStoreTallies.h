#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <mutex>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The sidebar's counts (Inbox, Today, Today's due) and every project's progress, kept as each
// to-do's share in them. Until a commit changes a to-do, the totals are read by the counts' own
// statements (on indexes, without a pass over every to-do: the start's first counts); the first read
// after such a commit computes every share, and from then on a commit hands over the to-dos it
// changed and the next read reads only those again, taking their old shares out and their new ones
// in. A change to a project or an area (which decide over many to-dos), another day or a rebuild
// computes everything again. Reads may come from any thread; the writer's own reads inside a write
// do not come here.
class LocalStore::Tallies {
public:
    std::int64_t Inbox = 0;
    std::int64_t Today = 0;
    std::int64_t Due = 0;
    QHash<QString, std::pair<std::int32_t, std::int32_t>> Progress; // projects with counted to-dos only

    // What a commit changed; called after the commit under the writer lock.
    void Note(const ChangedRows& changes);

    // answer over the tallies brought up to date for the day (none: the day they hold, else today).
    template <typename Answer>
    auto Read(LocalStore& store, std::optional<Foundation::Date> day, Answer answer) -> decltype(answer(*this))
    {
        std::lock_guard lock(m_compute);
        Refresh(store, day);
        return answer(*this);
    }

private:
    struct Share {
        bool Inbox = false;
        bool Today = false;
        bool Due = false;
        bool Counted = false;
        bool Completed = false;
        QString Project;
    };
    void Refresh(LocalStore& store, std::optional<Foundation::Date> day);
    void ReadTotals(LocalStore& store, Foundation::Date day);
    void Add(const QString& id, Share share);
    void Remove(const QString& id);

    std::mutex m_compute; // one reader brings the tallies up to date at a time
    std::mutex m_pendingMutex;
    bool m_pendingAll = true; // m_pendingMutex
    QSet<QString> m_pending;  // m_pendingMutex
    bool m_valid = false;
    bool m_sharesKept = false; // m_shares holds every to-do's share (once a commit changed to-dos)
    Foundation::Date m_day;
    QHash<QString, Share> m_shares; // to-dos with any share
};

} // namespace Quillmere::Tasks::Sync::Client
