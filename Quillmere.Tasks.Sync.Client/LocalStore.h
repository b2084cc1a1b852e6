#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/PreparedSql.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionSchema.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionWriter.h"
#include "Quillmere.Tasks.Sync.Client/StatementCache.h"
#include "Quillmere.Tasks.Sync.Client/StoreConnectionOptions.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"
#include "Quillmere.Tasks.Sync.Client/StoreLock.h"
#include "Quillmere.Tasks.Sync.Client/StoreThreads.h"
#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace Quillmere::Tasks::Sync::Client {

class DeviceClock;

// The open database: operation journal, meta values, projection tables and the source cache tables.
//
// Two connections, two locks: the writer connection serves every write and every read made by a
// thread that holds the writer lock (so a write in progress sees its own rows); the reader
// connection serves all other reads. Every write runs on the registered writer thread (StoreThreads)
// in an immediate transaction under the writer lock; reads may come from any thread.
//
// The store is shared-owned (a StoreWriter keeps it alive while it can still reach it). Dispose
// closes both connections, each under its lock; every later statement fails with
// ObjectDisposedException, so a late writer job fails cleanly instead of touching a closed handle.
class LocalStore {
public:
    struct JournalEntry {
        std::int64_t Seq = 0;
        Core::Operation Operation;
        bool Pending = false;
        Foundation::OffsetInstant JournaledAt;
        bool operator==(const JournalEntry&) const = default;
    };

    struct Credentials {
        bool Found = false;
        std::optional<QString> AccountId;
        std::optional<QByteArray> ProtectedToken;
        bool operator==(const Credentials&) const = default;
    };

    // Opens (creating when missing) the data file: its folder is made owner-only (0700) and the file
    // owner-only (0600), the schema is ensured, the projection rebuilt when its version is not the
    // current one, and the device id made once. An empty path fails with ArgumentException ("path");
    // a missing schema or time provider with ArgumentNullException ("schema", "time"). SQLite errors
    // propagate unchanged.
    static std::shared_ptr<LocalStore> Open(const QString& path, std::shared_ptr<const ProjectionSchema> schema,
                                            std::shared_ptr<Foundation::TimeProvider> time,
                                            const StoreConnectionOptions& options);
    // The same with the default schema and the system clock.
    static std::shared_ptr<LocalStore> Open(const QString& path, const StoreConnectionOptions& options = {});

    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;
    ~LocalStore();

    // Closes the writer connection under the writer lock, then the reader connection under the
    // reader lock. Safe to repeat.
    void Dispose();
    bool IsDisposed() const;

    const QString& DeviceId() const { return m_deviceId; }
    Foundation::TimeProvider& Time() const { return *m_time; }
    const std::shared_ptr<Foundation::TimeProvider>& TimeShared() const { return m_time; }
    const ProjectionSchema& Schema() const { return *m_schema; }
    StoreThreads& Threads() { return m_threads; }
    const StoreThreads& Threads() const { return m_threads; }
    // The projection schema version found at open when the projection was rebuilt from another one.
    const std::optional<QString>& MigratedFrom() const { return m_migratedFrom; }

    // Raised after a committed change, outside both locks, on the thread that wrote.
    StoreEvent<>& Changed() { return m_changed; }

    // True while the calling thread holds the writer lock (inside a store write).
    bool HoldsWriterLock() const { return m_writer.Lock.HeldByCurrentThread(); }

    // Runs a read and maps each row with read, in result order. Any thread.
    template <typename T>
    QList<T> Query(const QString& sql, const std::function<T(const Foundation::SqliteStatement&)>& read,
                   const SqlParameters& parameters = {})
    {
        QList<T> rows;
        ReadRows(sql, parameters, [&](const Foundation::SqliteStatement& row) { rows.append(read(row)); });
        return rows;
    }

    std::optional<QString> Meta(const QString& key);
    // A write: writer thread only.
    void SetMeta(const QString& key, const QString& value);

    // The time provider's UTC now in round-trip form: "yyyy-MM-ddTHH:mm:ss.fffffff+00:00".
    QString NowIso() const;
    // "yyyy-MM-dd".
    static QString Iso(Foundation::Date date);

    // The register's JSON value of a field, or the field's default JSON when it has no register
    // (which fails for a field the schema does not know).
    QString FieldValue(const QString& entityType, const QString& entityId, const QString& field);

    // ---- account and capability values of the sync client (each under the writer lock) ----
    Credentials LoadCredentials();
    std::optional<QString> AccountEmail();
    std::optional<QString> LastAccountId();
    bool HasSyncedData();
    // accountId empty: ArgumentException ("accountId"); a null token: ArgumentNullException ("protectedToken").
    void SaveAccount(const QString& accountId, const std::optional<QString>& email, const QByteArray& protectedToken);
    void ClearCredentials();
    std::int64_t PullCursor();
    void UseCapabilityServer(const std::optional<QString>& server);
    std::optional<QString> CapabilityServer() const;
    QString LoadCapabilityFlags(const QString& server);
    void SaveCapabilityFlags(const QString& server, const QString& flags);

    // ---- the operation journal ----
    // Appends as pending and applies, in one transaction; false when the op id is journaled already.
    bool AppendLocal(const Core::Operation& operation);
    int AppendLocalBatch(const QList<Core::Operation>& operations);
    // Appends every new operation as acknowledged and applies it, then stores the pull cursor, in one
    // transaction; answers how many changed the projection. A negative cursor fails with
    // ArgumentOutOfRangeException ("cursor"). Changed is raised even for an empty page.
    int ApplyRemotePage(const QList<Core::Operation>& operations, std::int64_t cursor);
    // The first pending operations in journal order; limit <= 0: ArgumentOutOfRangeException ("limit").
    QList<Core::Operation> PendingOperations(int limit);
    void Acknowledge(const QStringList& operationIds);
    // Replaces pending operations of this device by their re-stamped forms and rebuilds the
    // projection, all or nothing.
    void Restamp(const QList<std::pair<Core::Operation, Core::Operation>>& replacements);
    QList<JournalEntry> ReadJournalPage(std::int64_t after, int limit);
    std::int64_t JournalLength();
    std::int64_t PendingCount();
    // Drops the projection and applies the whole journal again. Inside a write transaction of the
    // calling thread it joins that transaction; otherwise it runs in its own and raises Changed.
    void RebuildProjection();

    // ---- the one-time inbox upgrade ----
    bool NeedsInboxFill();
    int FillInbox(DeviceClock& clock);

    // ---- repeat receipts kept in step with every append ----
    // The to-do of a checklist item's operation now, or none.
    std::optional<QString> ChecklistOwner(const Core::Operation& operation);
    void InvalidateRepeatReceipt(const Core::Operation& operation, const std::optional<QString>& previousOwner);
    void DeleteRepeatReceipt(const QString& todoId);

    // Runs after every committed journal write while the writer lock is still held; the quick-find
    // cache refreshes itself here.
    void SetSearchRefresh(std::function<void(LocalStore&)> refresh);

    // ---- logbook policy and read queries ----

    // ---- local actions, change journal, repeat proofs, compaction and backups ----

    // ---- fixed statement texts of the data file ----
    static const QString& JournalSql();
    static const QString& JournaledAtSql();
    static const QString& JournalPendingIndexSql();
    static const QString& MetaSql();
    static const QString& SourceSchemaSql();
    static const QString& SourcePositionSql();

private:
    struct Connection {
        // Held by pointer: the connection type is only ever built from a path.
        std::unique_ptr<Foundation::SqliteConnection> Db;
        std::unique_ptr<StatementCache> Cache;
        mutable StoreLock Lock;
        bool Closed = false;
    };
    class WriteScope;

    LocalStore(std::shared_ptr<const ProjectionSchema> schema, std::shared_ptr<Foundation::TimeProvider> time);

    int Exec(const QString& sql, const SqlParameters& parameters = {});
    void ExecScript(const QString& sql);
    std::optional<Foundation::SqliteValue> Scalar(const QString& sql, const SqlParameters& parameters = {});
    void ReadRows(const QString& sql, const SqlParameters& parameters,
                  const std::function<void(const Foundation::SqliteStatement&)>& onRow);
    void CheckWriterOpen() const;
    Connection& ReadConnection();

    void EnsureSchema();
    QString EnsureDeviceId();
    void RebuildProjectionInTransaction();
    bool Append(const Core::Operation& operation, bool pending, const QString& journaledAt);
    void PrepareSearchAfterCommit();
    void RaiseChanged();

    std::shared_ptr<const ProjectionSchema> m_schema;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    Connection m_writer;
    Connection m_reader;
    std::unique_ptr<ProjectionWriter> m_projection;
    StoreThreads m_threads;
    QString m_deviceId;
    std::optional<QString> m_migratedFrom;
    bool m_lastApply = false; // guarded by the writer lock
    // The journal's hot statements on the writer connection, prepared on first use.
    struct JournalStatements {
        std::unique_ptr<PreparedSql> HasOp;
        std::unique_ptr<PreparedSql> Insert;
        std::unique_ptr<PreparedSql> Owner;
        std::unique_ptr<PreparedSql> DeleteMeta;
    } m_journalStatements;
    PreparedSql& Prepared(std::unique_ptr<PreparedSql>& slot, const QString& sql);
    mutable std::mutex m_capabilityMutex;
    std::optional<QString> m_capabilityServer;
    std::function<void(LocalStore&)> m_searchRefresh; // set before the writer starts
    StoreEvent<> m_changed;
};

} // namespace Quillmere::Tasks::Sync::Client
