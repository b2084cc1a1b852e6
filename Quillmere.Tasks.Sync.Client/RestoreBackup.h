#pragma once

#include "Quillmere.Foundation/Logging.h"

#include <QString>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {

// A backup chosen for restore: copied beside the data file, checked and brought to the current
// schema on that staged copy, then moved over the data file once the store has been closed with
// DisposeForReplacement. The data file is untouched until Replace.
class RestoreBackup {
public:
    // Empty or missing paths: ArgumentException ("selectedPath", "dataPath"). A backup that fails the
    // integrity check: InvalidDataException IntegrityMessage; SQLite, file and decoding errors
    // propagate. On failure the staged copy is deleted first.
    static std::unique_ptr<RestoreBackup> Prepare(const QString& selectedPath, const QString& dataPath,
                                                  std::shared_ptr<Foundation::ILogger> logger = nullptr);

    RestoreBackup(const RestoreBackup&) = delete;
    RestoreBackup& operator=(const RestoreBackup&) = delete;
    ~RestoreBackup();

    const QString& StagingPath() const { return m_stagingPath; }
    const QString& DataPath() const { return m_dataPath; }

    // Removes the data file's leftover "-wal" and "-shm" files, then moves the staged copy over the
    // data file (owner-only).
    void Replace();
    // Deletes the staged copy when it is still there; file errors are logged, not passed on.
    void Dispose();

    // Deletes what restores cut short (the process killed while preparing) left beside the data file:
    // only regular files named as Prepare names its staged copy (the data file's name + "." + 32
    // lower-case hexadecimal digits + ".restore") and that copy's "-wal", "-shm" and "-journal" files,
    // when every file of the copy was last written more than a minute ago, the copy belongs to no
    // restore of this process and no other process holds a lock on it. Never the data file, its own
    // side files or a backup. Never fails: a file that cannot be deleted is logged as BackupFailed
    // and left. Answers how many staged copies were deleted. Runs when the store opens and before
    // every Prepare.
    static int RemoveStaleStaging(const QString& dataPath, const std::shared_ptr<Foundation::ILogger>& logger);

    // Opens the file read-only and checks "PRAGMA quick_check" and the three core tables.
    static void Validate(const QString& path);
    static const QString& IntegrityMessage();

private:
    RestoreBackup(QString stagingPath, QString dataPath, std::shared_ptr<Foundation::ILogger> logger);

    QString m_stagingPath;
    QString m_dataPath;
    std::shared_ptr<Foundation::ILogger> m_logger;
};

} // namespace Quillmere::Tasks::Sync::Client
