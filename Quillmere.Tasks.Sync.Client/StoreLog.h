#pragma once

#include "Quillmere.Foundation/Logging.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The log events of the store, its backups and restore, the journal compaction, the day tick of the
// repeat engine and the sync client (event ids 2 to 12). Each operation writes one event to the
// given logger; with the null logger (or none) it does nothing.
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

    // A time span as "[-][d.]hh:mm:ss[.fffffff]".
    static QString TimeSpanText(std::chrono::milliseconds span);
};

} // namespace Quillmere::Tasks::Sync::Client
