#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/InvalidDataException.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::IOException;

namespace {

const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void RequirePath(const QString& path, const QString& name)
{
    if (path.isNull())
        throw ArgumentNullException(name);
    if (path.isEmpty())
        throw ArgumentException(QStringLiteral("The value cannot be an empty string."), name);
}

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
}

RestoreBackup::~RestoreBackup() { Dispose(); }

std::unique_ptr<RestoreBackup> RestoreBackup::Prepare(const QString& selectedPath, const QString& dataPath,
                                                      std::shared_ptr<Foundation::ILogger> logger)
{
    RequirePath(selectedPath, QStringLiteral("selectedPath"));
    RequirePath(dataPath, QStringLiteral("dataPath"));
    const QString fullData = QFileInfo(dataPath).absoluteFilePath();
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
    for (const QString& path : {m_stagingPath + SideFiles[0], m_stagingPath + SideFiles[1], m_stagingPath}) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            StoreLog::BackupFailed(m_logger, QFileInfo(path).fileName(), QStringLiteral("IOException"));
    }
}

} // namespace Quillmere::Tasks::Sync::Client
