/*
 * Lends prepared SQLite statements through leases, so that repeated SQL text need not be compiled
 * again. Acquire finds or prepares the entry, marks it busy and binds the parameters; the
 * destructor of the Lease resets the statement and frees the entry for the next caller.
 */
#include "Quillmere.Tasks.Sync.Client/StatementCache.h"

namespace Quillmere::Tasks::Sync::Client {

using Foundation::SqliteStatement;

StatementCache::Lease::Lease(std::shared_ptr<CachedStatement> cached, std::unique_ptr<SqliteStatement> own)
    : m_cached(std::move(cached)), m_own(std::move(own))
{
    m_statement = m_cached ? &m_cached->Statement : m_own.get();
}

StatementCache::Lease::Lease(Lease&& other) noexcept
    : m_cached(std::move(other.m_cached)), m_own(std::move(other.m_own)),
      m_statement(std::exchange(other.m_statement, nullptr))
{
}

StatementCache::Lease::~Lease()
{
    // One-off and moved-from leases have no m_cached, so only the lease that holds the entry
    // clears Busy.
    if (m_cached) {
        m_cached->Statement.Reset();
        m_cached->Statement.ClearBindings();
        m_cached->Busy = false;
    }
}

StatementCache::Lease StatementCache::Acquire(const QString& sql, const SqlParameters& parameters)
{
    auto found = m_entries.find(sql);
    if (found == m_entries.end())
        found = m_entries.insert(sql, std::make_shared<CachedStatement>(CachedStatement{
                                          m_connection.Prepare(sql, Foundation::SqlitePreparation::Persistent), false}));
    // This shared pointer, copied into the lease, keeps a lent statement alive if Clear empties
    // the map meanwhile.
    std::shared_ptr<CachedStatement> cached = *found;
    Lease lease = cached->Busy ? Lease(nullptr, std::make_unique<SqliteStatement>(m_connection.Prepare(sql)))
                               : Lease(cached, nullptr);
    // Set before binding, so that the lease's destructor undoes it when a bind throws.
    if (lease.m_cached)
        cached->Busy = true;
    for (const SqlParameter& parameter : parameters) // a failing bind ends the lease, which resets it
        lease->Bind(parameter.Name, parameter.Value);
    return lease;
}

void StatementCache::Clear() { m_entries.clear(); }

} // namespace Quillmere::Tasks::Sync::Client
