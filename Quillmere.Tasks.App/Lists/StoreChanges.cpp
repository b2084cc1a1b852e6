/*
 * Keeps a running mark of how far a store's journal has come, and turns two such marks into the
 * list of fields written between them. A callback on the store's Changed moves the mark on the
 * writing thread; Now copies it under the same mutex, and Between reads the journal operations in
 * the range. The static tests then judge from those fields how much a reader has to refresh. A
 * registry of weak references hands the readers of one store the same feed.
 */
#include "Quillmere.Tasks.App/Lists/StoreChanges.h"

#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <new>

namespace Quillmere::Tasks::App {

using Sync::Client::LocalStore;

// Held apart from the feed by shared pointer, so a callback still running while the feed is
// destroyed keeps a valid mutex and mark.
struct StoreChanges::State {
    mutable std::mutex Mutex;
    Mark Last;
};

namespace {

// The journal's last sequence number (AUTOINCREMENT: never handed out twice, also after deletions).
std::int64_t JournalEnd(LocalStore& store)
{
    const QList<std::int64_t> end = store.Query<std::int64_t>(
        QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'journal'"),
        [](const Foundation::SqliteStatement& row) { return row.Int64(0); });
    // SQLite adds the sequence row with the first insert, so a journal never written to has none
    // and counts as ending at 0.
    return end.isEmpty() ? 0 : end.first();
}

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<const LocalStore*, std::weak_ptr<StoreChanges>>& Registry()
{
    static QHash<const LocalStore*, std::weak_ptr<StoreChanges>> feeds;
    return feeds;
}

} // namespace

std::shared_ptr<StoreChanges> StoreChanges::Of(const std::shared_ptr<LocalStore>& store)
{
    if (!store)
        return nullptr;
    std::lock_guard lock(RegistryMutex());
    auto& slot = Registry()[store.get()];
    // The registry is keyed by address, and a new store can be given the address of a destroyed
    // one. Comparing the owning pointers keeps it from receiving the old store's feed.
    if (auto feed = slot.lock())
        if (feed->m_store.lock() == store)
            return feed;
    std::shared_ptr<StoreChanges> feed(new StoreChanges(store));
    slot = feed;
    return feed;
}

StoreChanges::StoreChanges(const std::shared_ptr<LocalStore>& store)
    : m_store(store), m_key(store.get()), m_state(std::make_shared<State>())
{
    // Subscribed before the first read: a write between the two only counts as one more change.
    const std::weak_ptr<LocalStore> weakStore = store;
    // The store is captured weakly, so the subscription does not keep alive the store that holds
    // it.
    m_token = store->Changed().Subscribe([weakStore, state = m_state] {
        // On the thread that wrote, outside the store's locks: one short read of where the journal ends.
        std::int64_t end = -1;
        try {
            if (const auto store = weakStore.lock())
                end = JournalEnd(*store);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            end = -1; // unreadable: an unknown change
        }
        std::lock_guard lock(state->Mutex);
        // With the mark at 10, a callback that reads 12 moves it to 12; a second callback that
        // also reads 12 adds an unknown change. The -1 of a failed read or a vanished store also
        // ends up there.
        if (end > state->Last.Seq)
            state->Last.Seq = end;
        else
            ++state->Last.Unknown;
    });
    std::int64_t end = 0;
    try {
        end = JournalEnd(*store);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        end = 0;
    }
    std::lock_guard lock(m_state->Mutex);
    // A callback may already have moved the mark past the end read here, and the mark must not
    // step back.
    m_state->Last.Seq = std::max(m_state->Last.Seq, end);
}

StoreChanges::~StoreChanges()
{
    if (const auto store = m_store.lock())
        store->Changed().Unsubscribe(m_token);
    std::lock_guard lock(RegistryMutex());
    const auto found = Registry().find(m_key);
    // A newer feed may already have taken the slot under this address; only a slot whose feed is
    // gone is removed.
    if (found != Registry().end() && found->expired())
        Registry().erase(found);
}

StoreChanges::Mark StoreChanges::Now() const
{
    std::lock_guard lock(m_state->Mutex);
    return m_state->Last;
}

std::optional<QList<StoreChanges::Field>> StoreChanges::Between(const Mark& from, const Mark& to, int limit) const
{
    if (from.Unknown != to.Unknown || to.Seq < from.Seq)
        return std::nullopt;
    if (to.Seq == from.Seq)
        return QList<Field>{};
    // Decided before the store is touched: with a limit of 64, marks 100 and 165 are 65 apart and
    // give none.
    if (to.Seq - from.Seq > limit)
        return std::nullopt; // the sequence has no gaps worth counting on: over the limit either way
    const auto store = m_store.lock();
    if (!store || store->IsDisposed())
        return std::nullopt;
    try {
        QList<Field> fields = store->Query<Field>(
            QStringLiteral("SELECT payload FROM journal WHERE seq > $from AND seq <= $to ORDER BY seq LIMIT $n"),
            [](const Foundation::SqliteStatement& row) {
                const Sync::Core::Operation operation = Sync::Core::OperationCodec::Decode(row.Blob(0));
                return Field{operation.EntityType, operation.EntityId, operation.Field};
            },
            {{QStringLiteral("$from"), from.Seq}, {QStringLiteral("$to"), to.Seq}, {QStringLiteral("$n"), limit + 1}});
        if (fields.size() > limit)
            return std::nullopt;
        return fields;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // A payload that cannot be decoded ends here too, so a reader gets no partial list.
        return std::nullopt;
    }
}

bool StoreChanges::OnlyTodoTexts(const QList<Field>& fields)
{
    // An empty list passes as true, since nothing in it speaks against it.
    for (const Field& field : fields) {
        if (field.EntityType == u"journal_entry")
            continue;
        if (field.EntityType != u"todo" || (field.Name != u"title" && field.Name != u"notes"))
            return false;
    }
    return true;
}

bool StoreChanges::TouchesOwnRowOnly(const Field& field)
{
    // Not listed, among others: repeat_rule, repeat_paused, series_id and occurrence (the series' state
    // shows in every row of the series).
    static constexpr QStringView ownFields[] = {
        u"title",   u"notes",    u"placement",          u"status",   u"completed_at", u"when_date",  u"when_evening",
        u"inbox",   u"deadline", u"deadline_dismissed", u"reminder", u"tags",         u"contact_id", u"source_link",
        u"trashed", u"deleted"};
    if (field.EntityType == u"journal_entry")
        return true;
    if (field.EntityType != u"todo")
        return false;
    // A name missing from the list answers false, so a field added later makes readers refresh too
    // much rather than too little.
    return std::any_of(std::begin(ownFields), std::end(ownFields),
                       [&](QStringView name) { return field.Name == name; });
}

bool StoreChanges::TouchesAny(const QList<Field>& fields, std::initializer_list<QStringView> entityTypes)
{
    for (const Field& field : fields)
        for (QStringView type : entityTypes)
            if (field.EntityType == type)
                return true;
    return false;
}

} // namespace Quillmere::Tasks::App
