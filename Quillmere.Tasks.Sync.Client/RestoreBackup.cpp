#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/InvalidDataException.h"
#include "Quillmere.Tasks.Sync.Client/LeftoverFiles.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::IOException;

namespace {

const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The write-ahead log and shared-memory files SQLite keeps beside a database.
const QString SideFiles[] = {QStringLiteral("-wal"), QStringLiteral("-shm")};

} // namespace

const QString& RestoreBackup::IntegrityMessage()
{
    static const QString text = QStringLiteral("The backup failed the database integrity check.");
    return text;
}

RestoreBackup::RestoreBackup(QString stagingPath, QString dataPath, std::shared_ptr<Foundation::ILogger> logger)
    : m_stagingPath(std::move(stagingPath)), m_dataPath(std::move(dataPath)), m_logger(std::move(logger))
{
    if (!m_logger)
        m_logger = Foundation::NullLogger::Instance();
    LeftoverFiles::MarkInUse(m_stagingPath);
}

RestoreBackup::~RestoreBackup() { Dispose(); }

std::unique_ptr<RestoreBackup> RestoreBackup::Prepare(const QString& selectedPath, const QString& dataPath,
                                                      std::shared_ptr<Foundation::ILogger> logger)
{
    Commands::Arguments::RequireText(selectedPath, QStringLiteral("selectedPath"));
    Commands::Arguments::RequireText(dataPath, QStringLiteral("dataPath"));
    const QString fullData = QFileInfo(dataPath).absoluteFilePath();
    RemoveStaleStaging(fullData, logger);
    const QString staging =
        fullData + u'.' + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".restore");
    std::unique_ptr<RestoreBackup> restore(new RestoreBackup(staging, fullData, std::move(logger)));
    try {
        // QFile::copy never overwrites.
        if (!QFile::copy(selectedPath, staging))
            throw IOException(QStringLiteral("Could not copy the backup '%1'.").arg(selectedPath));
        if (!QFile::setPermissions(staging, OwnerOnly))
            throw IOException(QStringLiteral("Could not make '%1' owner-only.").arg(staging));
        Validate(staging);
        // Opening brings an older copy to the current schema exactly as at start-up; reading every
        // pending payload proves they decode.
        const std::shared_ptr<LocalStore> store = LocalStore::Open(staging, StoreConnectionOptions{});
        store->PullCursor();
        store->PendingOperations(std::numeric_limits<std::int32_t>::max());
        store->Dispose();
    } catch (...) {
        restore->Dispose();
        throw;
    }
    return restore;
}

void RestoreBackup::Validate(const QString& path)
{
    Foundation::SqliteOpenOptions options;
    options.Mode = Foundation::SqliteOpenMode::ReadOnly;
    options.WriteAheadLog = false;
    options.TrustedSchema = false; // a file of unknown origin
    Foundation::SqliteConnection connection(path, options);
    {
        Foundation::SqliteStatement check = connection.Prepare(QStringLiteral("PRAGMA quick_check"));
        QStringList results;
        while (check.Step())
            results.append(check.Text(0));
        if (results != QStringList{QStringLiteral("ok")})
            throw InvalidDataException(IntegrityMessage());
    }
    // A file lacking any of the three tables fails with the SQLite error.
    connection.Scalar(QStringLiteral("SELECT COUNT(*) FROM todos WHERE deleted = 0"));
    connection.Scalar(QStringLiteral("SELECT COUNT(*) FROM journal"));
    connection.Scalar(QStringLiteral("SELECT COUNT(*) FROM meta"));
    connection.Close();
}

void RestoreBackup::Replace()
{
    // A stale write-ahead log beside the target would be replayed onto the restored file.
    for (const QString& suffix : SideFiles) {
        const QString side = m_dataPath + suffix;
        if (QFileInfo::exists(side) && !QFile::remove(side))
            throw IOException(QStringLiteral("Could not delete '%1'.").arg(side));
    }
    // rename replaces the target in one step.
    if (std::rename(QFile::encodeName(m_stagingPath).constData(), QFile::encodeName(m_dataPath).constData()) != 0) {
        const int error = errno;
        throw IOException(QStringLiteral("Could not move '%1' to '%2': %3")
                              .arg(m_stagingPath, m_dataPath, QString::fromLocal8Bit(std::strerror(error))));
    }
    if (!QFile::setPermissions(m_dataPath, OwnerOnly))
        throw IOException(QStringLiteral("Could not make '%1' owner-only.").arg(m_dataPath));
    StoreLog::RestoreReplaced(m_logger, QFileInfo(m_dataPath).fileName());
}

void RestoreBackup::Dispose()
{
    bool gone = true;
    for (const QString& path : {m_stagingPath + SideFiles[0], m_stagingPath + SideFiles[1], m_stagingPath}) {
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            gone = false;
            StoreLog::BackupFailed(m_logger, QFileInfo(path).fileName(), QStringLiteral("IOException"));
        }
    }
    // A copy that could not be deleted stays ours until this process ends; the next start removes it.
    if (gone)
        LeftoverFiles::UnmarkInUse(m_stagingPath);
}

int RestoreBackup::RemoveStaleStaging(const QString& dataPath, const std::shared_ptr<Foundation::ILogger>& logger)
{
    const QFileInfo data(dataPath);
    const QDir dir = data.absoluteDir();
    if (data.fileName().isEmpty() || !dir.exists())
        return 0;
    // "<data file name>.<32 hex>.restore", then nothing or one of SQLite's side files.
    const QRegularExpression name(u'^' + QRegularExpression::escape(data.fileName())
                                  + QStringLiteral("\\.[0-9a-f]{32}\\.restore(-wal|-shm|-journal)?$"));
    QHash<QString, QList<QFileInfo>> copies; // staged copy path -> its files present
    for (const QFileInfo& file : dir.entryInfoList({data.fileName() + QStringLiteral(".*.restore*")},
                                                   QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = name.match(file.fileName());
        if (!match.hasMatch())
            continue;
        const QString staging = dir.absoluteFilePath(file.fileName().chopped(match.capturedLength(1)));
        copies[staging].append(file);
    }
    const QDateTime staleBefore = LeftoverFiles::StaleBefore();
    int removed = 0;
    for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
        const QString& staging = it.key();
        if (LeftoverFiles::InUseHere(staging))
            continue;
        bool stale = true;
        for (const QFileInfo& file : it.value())
            // A link named like ours is not ours; neither it nor what it points to is touched.
            stale = stale && !file.isSymLink() && file.lastModified() < staleBefore; // compared as instants
        if (!stale)
            continue;
        // A connection open on the copy holds a lock on its shared-memory file for as long as it is open.
        if (StoreBackups::LockedElsewhere(staging) || StoreBackups::LockedElsewhere(staging + SideFiles[1]))
            continue;
        // The side files first: a copy without its log is still whole, a log without its copy is not.
        QList<QFileInfo> files = it.value();
        std::stable_sort(files.begin(), files.end(), [&](const QFileInfo& a, const QFileInfo& b) {
            return a.absoluteFilePath() != staging && b.absoluteFilePath() == staging;
        });
        bool gone = true;
        for (const QFileInfo& file : files) {
            if (!QFile::remove(file.absoluteFilePath()) && QFileInfo::exists(file.absoluteFilePath())) {
                gone = false;
                StoreLog::BackupFailed(logger, file.fileName(), QStringLiteral("IOException"));
            }
        }
        if (gone)
            ++removed;
    }
    return removed;
}

} // namespace Quillmere::Tasks::Sync::Client
