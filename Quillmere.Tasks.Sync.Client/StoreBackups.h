#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.Sync.Client/BackupEntry.h"

#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

class LocalStore;

// Copies of the data file in the folder "Backups" beside it: one "tasks-yyyy-MM-dd.db" per day (the
// newest seven kept) and a "before-restore-yyyy-MM-dd-HHmmss.db" before each restore (never pruned).
// Every copy is owner-only, like the data file.
class StoreBackups {
public:
    StoreBackups(std::shared_ptr<LocalStore> store, QString dataPath,
                 std::shared_ptr<Foundation::ILogger> logger = nullptr);

    // The backup folder: the data file's folder + "Backups".
    QString Folder() const;

    // True when it made the copy of that date, false when it existed already; prunes to seven
    // either way. Writer thread only (InvalidOperationException WriterMessage otherwise).
    bool CreateDaily(Foundation::Date date);
    // The full path of a new before-restore copy named after the local time. Writer thread only.
    QString CreateBeforeRestore(const Foundation::OffsetInstant& localTime);
    // The daily copies, newest date first; unreadable or misnamed files are logged and skipped.
    // Any thread: each copy is opened read-only.
    QList<BackupEntry> List() const;

    // Deletes every daily copy of the folder except the newest seven.
    static void Rotate(const QString& folder);
    // Deletes the temporary files that copies cut short left in the folder: only regular files named
    // as this class names them (a daily or before-restore copy name + "." + 32 lower-case hexadecimal
    // digits + ".tmp"), with the SQLite side files of each ("-journal", "-wal", "-shm", also when the
    // temporary itself is gone), all last written more than a minute ago, not being written by a
    // copy of this process and not locked by another process. Never fails: a file that cannot be
    // deleted is logged as BackupFailed and left. Answers how many temporaries were deleted. Runs
    // before every copy and when the store opens.
    static int RemoveStaleTemporaries(const QString& folder, const std::shared_ptr<Foundation::ILogger>& logger);
    // Whether another process holds a lock on the file (SQLite locks the file it writes). Ask it only
    // of files no connection of this process has open: closing the probe drops this process's own
    // locks on the file.
    static bool LockedElsewhere(const QString& path);
    // The backup folder of a data file: its folder + "Backups".
    static QString FolderOf(const QString& dataPath);
    // The date of a daily copy's file name, or none.
    static std::optional<Foundation::Date> DateOf(const QString& path);
    static QString DailyName(Foundation::Date date);

    static const QString& WriterMessage();
    // The class name of a failure, without its namespace ("SqliteException").
    static QString FailureTypeName(const std::exception& failure);

private:
    QString CopyTo(const QString& target, bool daily);

    std::shared_ptr<LocalStore> m_store;
    QString m_dataPath;
    std::shared_ptr<Foundation::ILogger> m_logger;
};

} // namespace Quillmere::Tasks::Sync::Client
