#pragma once

#include "Quillmere.Tasks.SyncServer/ServerStore.h"

#include "Quillmere.Foundation/Sqlite.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Quillmere::Tasks::SyncServer {

// The embedded store: one SQLite file (accounts, devices, tokens, operations, meta with the schema
// version), created 0600 in an owner-only folder, WAL with synchronous FULL so that an answered push
// is on disk. Writes run in BEGIN IMMEDIATE transactions on one connection; reads on a second one.
// The path ":memory:" keeps everything in memory on one connection (tests, fuzzing).
class SqliteServerStore final : public ServerStore {
public:
    // 2: each account keeps the milliseconds of the greatest stamp its operations have carried.
    // 3: and its counter.
    static constexpr int StorageVersion = 3;

    // Opens or creates the file, bringing a file of an older storage version up to this one; a file
    // of a newer storage version fails with InvalidOperationException.
    explicit SqliteServerStore(const QString& path);
    ~SqliteServerStore() override;

    bool CreateAccount(const NewAccount& account) override;
    std::optional<AccountLogin> FindAccount(const QString& emailKey) override;
    void SaveLogin(const QString& accountId, const QString& deviceId, const QString& deviceName,
                   const QByteArray& tokenHash, std::int64_t nowMs) override;
    std::optional<TokenOwner> FindToken(const QByteArray& tokenHash) override;
    void SetLastSeen(const QString& accountId, const QString& deviceId, std::int64_t nowMs) override;
    QList<DeviceRecord> Devices(const QString& accountId) override;
    bool RevokeDevice(const QString& accountId, const QString& deviceId, std::int64_t nowMs) override;
    AppendResult Append(const QString& accountId, const QList<Sync::Core::Operation>& operations,
                        std::int64_t nowMs) override;
    AccountCursor Cursor(const QString& accountId) override;
    std::optional<Sync::Core::StampPosition> GreatestStamp(const QString& accountId) override;
    OperationPage ReadPage(const QString& accountId, std::int64_t after, int limit, std::int64_t maxBytes = 0) override;
    OperationPage ReadAll(const QString& accountId) override;
    QList<QString> AccountIds() override;
    std::int64_t Compact(const QString& accountId, std::int64_t cutoffMs, const CompactionChooser& chooser) override;

private:
    struct Reader; // the read connection with its lock held
    Reader Read();
    void CreateSchema();
    static AccountCursor CursorOn(Foundation::SqliteConnection& db, const QString& accountId);
    OperationPage ReadOperations(const QString& accountId, std::int64_t after, int limit, std::int64_t maxBytes);

    struct ReadSlot {
        std::mutex Lock;
        Foundation::SqliteConnection Db;
    };
    static constexpr int ReadConnections = 4;

    bool m_memory = false;
    std::mutex m_writeLock;
    Foundation::SqliteConnection m_writer;
    std::vector<std::unique_ptr<ReadSlot>> m_readers;
    std::atomic<unsigned> m_nextReader{0};
};

} // namespace Quillmere::Tasks::SyncServer
