#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App {

// What changed in one store between two moments, for readers that keep what they read and would rather
// read again only what a write touched (the list view, the sidebar).
//
// Every committed write raises the store's Changed on the thread that wrote; the feed then notes where the
// journal ends. A write that journaled operations moved that end, and its operations say which fields of
// which entities it touched; a write that changed the store without journaling (a rebuild, a restamp, the
// logbook policy, the source tables) leaves the end where it was and counts as an unknown change, after
// which a reader must read everything again. One feed per store, shared by its readers; any thread.
class StoreChanges {
public:
    // Where the store stood: the journal's last sequence number and the count of unknown changes so far.
    struct Mark {
        std::int64_t Seq = 0;
        std::uint64_t Unknown = 0;
        bool operator==(const Mark&) const = default;
    };

    // One written field.
    struct Field {
        QString EntityType;
        QString EntityId;
        QString Name;
        bool operator==(const Field&) const = default;
    };

    // The feed of the store, made on first use and kept while a reader holds it. A null store: none.
    static std::shared_ptr<StoreChanges> Of(const std::shared_ptr<Sync::Client::LocalStore>& store);

    ~StoreChanges();
    StoreChanges(const StoreChanges&) = delete;
    StoreChanges& operator=(const StoreChanges&) = delete;

    // Where the store stands now. Take it before reading the store: a write that lands during the read is
    // then found again by the next Between.
    Mark Now() const;

    // The fields written after `from` up to `to`, in journal order (a field may repeat); none when that
    // cannot be told: an unknown change between the marks, more than `limit` operations, a store already
    // closed or a failing read.
    std::optional<QList<Field>> Between(const Mark& from, const Mark& to, int limit = 64) const;

    // True when every field is one of a to-do's texts (title, notes) or belongs to a change-journal entry
    // (read by a to-do's history alone): a change that moves no to-do into or out of a list, changes no
    // order, count or progress, and shows only in the written to-do's own row.
    static bool OnlyTodoTexts(const QList<Field>& fields);
    // True when the field is one of the to-do fields listed as touching only the written to-do (its row,
    // whether and where a list shows it, and what its list counts of it), or belongs to a change-journal
    // entry. The list is closed: a field not on it, and every field of another entity, reaches rows
    // beyond the written to-do's own. A to-do of a repeat series is the exception a reader must still
    // look for: what its series shows in each of its rows follows its dates and whether it is live.
    static bool TouchesOwnRowOnly(const Field& field);
    // True when some field belongs to an entity of one of the types.
    static bool TouchesAny(const QList<Field>& fields, std::initializer_list<QStringView> entityTypes);

private:
    struct State;
    explicit StoreChanges(const std::shared_ptr<Sync::Client::LocalStore>& store);

    std::weak_ptr<Sync::Client::LocalStore> m_store;
    const Sync::Client::LocalStore* m_key = nullptr; // the registry's key, also once the store is gone
    std::shared_ptr<State> m_state;
    std::uint64_t m_token = 0;
};

} // namespace Quillmere::Tasks::App
