#pragma once

#include "Quillmere.Foundation/Logging.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The log events of the store, its backups and restore, the journal compaction, the day tick of the
// repeat engine (event ids 2 to 12) and the sync client's own (213 to 218, of the "Sync" range).
// Each operation writes one event to the given logger; with the null logger (or none) it does
// nothing.
class StoreLog {
public:
    using Logger = std::shared_ptr<Foundation::ILogger>;

    static void DayChanged(const Logger& logger, const QString& day);
    static void JournalCompacted(const Logger& logger, std::int32_t examined, std::int32_t deleted);
    // status: the sync status name ("Idle", "Syncing", "Error", "Halted", "SignedOut"); errorCode: the
    // failure's machine code, or its message when it has none.
    static void SyncStatus(const Logger& logger, const QString& status, const std::optional<QString>& errorCode,
                           std::int64_t pending);
    static void SyncDone(const Logger& logger, std::int32_t sent, std::int32_t received, std::int64_t milliseconds);
    static void SyncRetry(const Logger& logger, std::int32_t failures, std::chrono::milliseconds wait);
    static void BackupCreated(const Logger& logger, const QString& file);
    static void BackupFailed(const Logger& logger, const QString& file, const QString& errorType);
    static void BackupOmitted(const Logger& logger, const QString& file, const QString& errorType);
    static void RestoreReplaced(const Logger& logger, const QString& file);
    static void BeforeRestoreCreated(const Logger& logger, const QString& file);
    // A local operation's id was journaled already with other content (the device clock had been
    // realigned back over stamps it issued); it was written under the clock's next free stamp.
    static void StampReissued(const Logger& logger, const QString& opId, const QString& newOpId);
    // The sync client set an operation aside so that it cannot stop synchronisation (event 213 of
    // the "Sync" range, a warning): direction "pull" or "push", the operation's id, entity type
    // and field, why, and how many are set aside in all.
    static void OperationSetAside(const Logger& logger, const QString& direction, const QString& opId,
                                  const QString& entityType, const QString& field, const QString& reason,
                                  std::int64_t total);

    // A push upload broke (event 214, a warning): how many operations ("1 operation", "20
    // operations"), its body in bytes, how it ended ("broke off", "stalled", "timed out at the
    // server") and the failure's message.
    static void UploadBroke(const Logger& logger, qsizetype operations, std::int64_t bytes, const QString& how,
                            const QString& message);
    // An operation is held back, pending, because its upload breaks (event 215, a warning): its id,
    // its upload in bytes, why, and how many are held back in all.
    static void OperationHeldBack(const Logger& logger, const QString& opId, std::int64_t bytes, const QString& reason,
                                  std::int64_t heldBack);
    // A held-back operation went through (event 216): its id, its upload in bytes, and how many
    // logged as held back still wait.
    static void HeldBackSent(const Logger& logger, const QString& opId, std::int64_t bytes, std::int64_t stillHeld);
    // Every pending operation waits because the server's clock is behind (event 217, a warning).
    static void PushesWaiting(const Logger& logger, const QString& reason, std::int64_t pending);
    // The server took this device's stamps again after PushesWaiting (event 218).
    static void PushesResumed(const Logger& logger, std::int64_t pending);

    // A time span as "[-][d.]hh:mm:ss[.fffffff]".
    static QString TimeSpanText(std::chrono::milliseconds span);
};

} // namespace Quillmere::Tasks::Sync::Client
