#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::Date;
using Foundation::Instant;

namespace {

constexpr int KeptDailyCopies = 7;
const QString DailyPattern = QStringLiteral("tasks-*.db");

QString NewHex() { return QUuid::createUuid().toString(QUuid::Id128); }

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0')); }

// "yyyy-MM-dd-HHmmss" of the local time the instant was written with.
QString LocalTimeText(const Foundation::OffsetInstant& localTime)
{
    const std::int64_t ticks = localTime.LocalTicks();
    const Date date = Date::FromDayNumber(ticks / Instant::TicksPerDay);
    const std::int64_t seconds = (ticks % Instant::TicksPerDay) / Instant::TicksPerSecond;
    return date.ToIso() + u'-' + TwoDigits(int(seconds / 3600)) + TwoDigits(int(seconds / 60 % 60))
        + TwoDigits(int(seconds % 60));
}

} // namespace

const QString& StoreBackups::WriterMessage()
{
    static const QString text = QStringLiteral("Backups must run as a writer job.");
    return text;
}

QString StoreBackups::FailureTypeName(const std::exception& failure)
{
    const char* mangled = typeid(failure).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    const qsizetype colon = name.lastIndexOf(QStringLiteral("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

StoreBackups::StoreBackups(std::shared_ptr<LocalStore> store, QString dataPath,
                           std::shared_ptr<Foundation::ILogger> logger)
    : m_store(std::move(store)), m_dataPath(std::move(dataPath)), m_logger(std::move(logger))
{
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (m_dataPath.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The value cannot be an empty string."),
                                            QStringLiteral("dataPath"));
}

QString StoreBackups::Folder() const
{
    return QDir(QFileInfo(m_dataPath).absolutePath()).filePath(QStringLiteral("Backups"));
}

QString StoreBackups::DailyName(Date date) { return QStringLiteral("tasks-") + date.ToIso() + QStringLiteral(".db"); }

std::optional<Date> StoreBackups::DateOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.size() != 19 || !name.startsWith(QStringLiteral("tasks-")) || !name.endsWith(QStringLiteral(".db")))
        return std::nullopt;
    return Date::ParseIso(QStringView(name).mid(6, 10));
}

bool StoreBackups::CreateDaily(Date date)
{
    if (!m_store->Threads().OnWriter())
        throw Foundation::InvalidOperationException(WriterMessage());
    const QString folder = Folder();
    Foundation::CreateFolder(folder, true);
    const QString target = QDir(folder).filePath(DailyName(date));
    if (QFileInfo::exists(target)) {
        Rotate(folder);
        return false;
    }
    CopyTo(target, true);
    return true;
}

QString StoreBackups::CreateBeforeRestore(const Foundation::OffsetInstant& localTime)
{
    if (!m_store->Threads().OnWriter())
        throw Foundation::InvalidOperationException(WriterMessage());
    const QString folder = Folder();
    Foundation::CreateFolder(folder, true);
    const QString stem = QStringLiteral("before-restore-") + LocalTimeText(localTime);
    QString target = QDir(folder).filePath(stem + QStringLiteral(".db"));
    if (QFileInfo::exists(target))
        target = QDir(folder).filePath(stem + u'-' + NewHex() + QStringLiteral(".db"));
    return CopyTo(target, false);
}

QString StoreBackups::CopyTo(const QString& target, bool daily)
{
    const QString temporary = target + u'.' + NewHex() + QStringLiteral(".tmp");
    const QString targetName = QFileInfo(target).fileName();
    const auto removeTemporary = [&] {
        if (QFileInfo::exists(temporary) && !QFile::remove(temporary))
            StoreLog::BackupFailed(m_logger, QFileInfo(temporary).fileName(), QStringLiteral("IOException"));
    };
    try {
        m_store->BackupTo(temporary);
        Foundation::MoveFileWithoutReplace(temporary, target);
        if (daily) {
            StoreLog::BackupCreated(m_logger, targetName);
            Rotate(QFileInfo(target).absolutePath());
        } else {
            StoreLog::BeforeRestoreCreated(m_logger, targetName);
        }
    } catch (const std::exception& failure) {
        StoreLog::BackupFailed(m_logger, targetName, FailureTypeName(failure));
        removeTemporary();
        throw;
    }
    removeTemporary();
    return target;
}

void StoreBackups::Rotate(const QString& folder)
{
    const QDir dir(folder);
    QStringList daily;
    for (const QString& name : dir.entryList({DailyPattern}, QDir::Files))
        if (DateOf(name))
            daily.append(dir.filePath(name));
    // The dated names sort like their dates.
    std::sort(daily.begin(), daily.end(), [](const QString& a, const QString& b) { return a > b; });
    for (qsizetype i = KeptDailyCopies; i < daily.size(); ++i)
        if (!QFile::remove(daily[i]))
            throw Foundation::IOException(QStringLiteral("Could not delete the backup '%1'.").arg(daily[i]));
}

QList<BackupEntry> StoreBackups::List() const
{
    const QDir dir(Folder());
    if (!dir.exists())
        return {};
    QList<BackupEntry> entries;
    for (const QString& name : dir.entryList({DailyPattern}, QDir::Files)) {
        const auto date = DateOf(name);
        if (!date) {
            StoreLog::BackupOmitted(m_logger, name, QStringLiteral("InvalidDate"));
            continue;
        }
        const QString path = dir.filePath(name);
        try {
            Foundation::SqliteOpenOptions options;
            options.Mode = Foundation::SqliteOpenMode::ReadOnly;
            options.WriteAheadLog = false;
            options.TrustedSchema = false;
            Foundation::SqliteConnection connection(path, options);
            const Foundation::SqliteValue count =
                connection.Scalar(QStringLiteral("SELECT COUNT(*) FROM todos WHERE deleted = 0"));
            entries.append(BackupEntry{path, *date, count.Integer()});
        } catch (const Foundation::SqliteException& failure) {
            StoreLog::BackupOmitted(m_logger, name, FailureTypeName(failure));
        } catch (const Foundation::IOException& failure) {
            StoreLog::BackupOmitted(m_logger, name, FailureTypeName(failure));
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BackupEntry& a, const BackupEntry& b) { return a.Date > b.Date; });
    return entries;
}

} // namespace Quillmere::Tasks::Sync::Client
