#pragma once

#include "Quillmere.Tasks.Sync.Core/Operation.h"
#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace Quillmere::Tasks::SyncServer {

// Times are Unix milliseconds throughout; the store never reads a clock of its own.

struct NewAccount {
    QString AccountId;
    QString Email;        // as registered (trimmed)
    QString EmailKey;     // the case-folded form that must be unique
    QString PasswordHash; // an argon2id string
    std::int64_t CreatedMs = 0;
};

struct AccountLogin {
    QString AccountId;
    QString PasswordHash;
};

// Who a bearer token belongs to.
struct TokenOwner {
    QString AccountId;
    QString DeviceId;
    bool DeviceRevoked = false;
    std::optional<std::int64_t> LastSeenMs;
};

struct DeviceRecord {
    QString DeviceId;
    QString Name;
    std::int64_t RegisteredMs = 0;
    std::optional<std::int64_t> LastSeenMs;
    std::optional<std::int64_t> RevokedMs;
};

struct StoredOperation {
    std::int64_t Seq = 0;
    Sync::Core::Operation Operation;
};

struct AppendResult {
    int Accepted = 0;
    int Duplicates = 0;
    std::int64_t MaxSeq = 0;
};

struct AccountCursor {
    std::int64_t MaxSeq = 0;
    std::int64_t CompactedThrough = 0;
};

// One page read in one read transaction, together with the cursor it was read against.
struct OperationPage {
    QList<StoredOperation> Operations;
    bool HasMore = false;
    AccountCursor Cursor;
};

// Decides which operations at or below the compaction mark are deleted: receives them in
// sequence order and answers the sequence numbers to delete.
using CompactionChooser = std::function<QList<std::int64_t>(const QList<StoredOperation>& operations)>;

// The one place that knows the storage. Every account-scoped call names its account, and no
// answer ever reaches past it. Implementations are safe to call from several threads at once;
// each call is atomic (one transaction), and a failing call changes nothing and throws.
class ServerStore {
public:
    virtual ~ServerStore() = default;

    // False (and nothing stored) when the e-mail key is already taken.
    virtual bool CreateAccount(const NewAccount& account) = 0;
    virtual std::optional<AccountLogin> FindAccount(const QString& emailKey) = 0;

    // Registers the device at its first login, renames and un-revokes it at later ones, deletes its
    // older tokens and stores the new token's hash.
    virtual void SaveLogin(const QString& accountId, const QString& deviceId, const QString& deviceName,
                           const QByteArray& tokenHash, std::int64_t nowMs) = 0;
    virtual std::optional<TokenOwner> FindToken(const QByteArray& tokenHash) = 0;
    virtual void SetLastSeen(const QString& accountId, const QString& deviceId, std::int64_t nowMs) = 0;

    // The account's devices in registration order.
    virtual QList<DeviceRecord> Devices(const QString& accountId) = 0;
    // Sets the revocation time unless it is already set and revokes the device's tokens; false when
    // the account has no such device.
    virtual bool RevokeDevice(const QString& accountId, const QString& deviceId, std::int64_t nowMs) = 0;

    // In one transaction: an operation id the account already holds counts as a duplicate, the
    // others take the account's next sequence numbers in order.
    virtual AppendResult Append(const QString& accountId, const QList<Sync::Core::Operation>& operations,
                                std::int64_t nowMs) = 0;
    virtual AccountCursor Cursor(const QString& accountId) = 0;
    // The milliseconds and counter of the greatest stamp the account's stored operations have
    // carried (none when it has stored none): kept by Append, never lowered by compaction, read
    // without touching the operations.
    virtual std::optional<Sync::Core::StampPosition> GreatestStamp(const QString& accountId) = 0;
    // At most limit operations after the sequence number, in sequence order, cut before the
    // operation that would take the page's texts (the seven members' characters, summed) past
    // maxBytes; the first operation is always taken, however large. maxBytes 0: no byte bound.
    virtual OperationPage ReadPage(const QString& accountId, std::int64_t after, int limit,
                                   std::int64_t maxBytes = 0) = 0;
    // Every stored operation of the account in sequence order.
    virtual OperationPage ReadAll(const QString& accountId) = 0;

    virtual QList<QString> AccountIds() = 0;
    // In one transaction: moves the account's compacted-through mark up to the highest sequence
    // number stored at or before cutoffMs (never down) and deletes what the chooser picks among the
    // operations at or below the mark. Answers the mark.
    virtual std::int64_t Compact(const QString& accountId, std::int64_t cutoffMs, const CompactionChooser& chooser) = 0;
};

} // namespace Quillmere::Tasks::SyncServer
