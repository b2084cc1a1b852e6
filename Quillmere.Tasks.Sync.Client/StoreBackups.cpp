/*
 * Makes, prunes and lists SQLite copies of the data file. Both create methods run on the writer
 * thread, clear out old temporaries and then go through CopyTo, which writes the database under a
 * temporary name and moves it to its final name afterwards, so a copy cut short does not look like
 * a finished backup. File names carry the state: DateOf decides which files count as daily copies
 * for Rotate and List, and OwnTemporarySuffix decides which leftovers may be deleted. A change to
 * a name format therefore has to be made in the builders and in these parsers together.
 */
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/LeftoverFiles.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::Date;
using Foundation::Instant;

namespace {

constexpr int KeptDailyCopies = 7;
const QString DailyPattern = QStringLiteral("tasks-*.db");

// Id128 gives 32 lower-case hexadecimal digits without dashes or braces, the form that the
// patterns in OwnTemporarySuffix expect.
QString NewHex() { return QUuid::createUuid().toString(QUuid::Id128); }

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0')); }

// SQLite's side files of a database, which a copy cut short may leave beside its temporary (the
// rollback journal of "VACUUM INTO" on a full disk).
const QString TemporarySideFiles[] = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

// "<copy name>.<32 hex>.tmp", then nothing or one of SQLite's side files, where the copy name is a
// daily or a before-restore copy's name. Answers the length of the side-file suffix, or -1 for a
// name that is not ours.
qsizetype OwnTemporarySuffix(const QString& name)
{
    // Group 1 is the copy name, group 2 the side-file suffix. A name ending in ".tmp-wal" gives 4,
    // one ending in ".tmp" gives 0, because a group that took no part in the match has length 0.
    static const QRegularExpression temporary(
        QStringLiteral("^(.+\\.db)\\.[0-9a-f]{32}\\.tmp(-journal|-wal|-shm)?$"));
    // The optional 32 digits are the tail that CreateBeforeRestore adds when the plain name is
    // taken.
    static const QRegularExpression beforeRestore(
        QStringLiteral("^before-restore-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}(-[0-9a-f]{32})?\\.db$"));
    const QRegularExpressionMatch match = temporary.match(name);
    if (!match.hasMatch())
        return -1;
    const QString copy = match.captured(1);
    // The first pattern accepts any text before ".db", so the copy name is checked on its own;
    // another program's "x.db" temporary is left alone here.
    if (!StoreBackups::DateOf(copy).has_value() && !beforeRestore.match(copy).hasMatch())
        return -1;
    return match.capturedLength(2);
}

// "yyyy-MM-dd-HHmmss" of the local time the instant was written with.
QString LocalTimeText(const Foundation::OffsetInstant& localTime)
{
    const std::int64_t ticks = localTime.LocalTicks();
    const Date date = Date::FromDayNumber(ticks / Instant::TicksPerDay);
    // The remainder within the day, in whole seconds. 13:05:09 is 47109: 47109 / 3600 = 13, 47109
    // / 60 % 60 = 5 and 47109 % 60 = 9, which gives "130509".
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
    // typeid looks at the dynamic type, so a failure caught as std::exception still yields its
    // derived class.
    const char* mangled = typeid(failure).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle allocates its result with malloc, so it is released with free; on failure the
    // pointer is null, which free accepts.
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

QString StoreBackups::Folder() const { return FolderOf(m_dataPath); }

QString StoreBackups::FolderOf(const QString& dataPath)
{
    return QDir(QFileInfo(dataPath).absolutePath()).filePath(QStringLiteral("Backups"));
}

QString StoreBackups::DailyName(Date date) { return QStringLiteral("tasks-") + date.ToIso() + QStringLiteral(".db"); }

std::optional<Date> StoreBackups::DateOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // "tasks-" (6) + "yyyy-MM-dd" (10) + ".db" (3) = 19 characters. The length check also makes
    // sure that the ten characters from position 6 are exactly the date part; ParseIso then
    // decides whether they form a date.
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
    RemoveStaleTemporaries(folder, m_logger);
    const QString target = QDir(folder).filePath(DailyName(date));
    // The day's copy is left as it is, but pruning still runs, so a deletion that failed on an
    // earlier call is tried again.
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
    RemoveStaleTemporaries(folder, m_logger);
    const QString stem = QStringLiteral("before-restore-") + LocalTimeText(localTime);
    QString target = QDir(folder).filePath(stem + QStringLiteral(".db"));
    // The name is only precise to the second, so a second copy within the same second gets a
    // random tail instead of colliding with the first.
    if (QFileInfo::exists(target))
        target = QDir(folder).filePath(stem + u'-' + NewHex() + QStringLiteral(".db"));
    return CopyTo(target, false);
}

// Writes the copy under a temporary name in the target's folder, gives it its final name and, for
// a daily copy, prunes the older ones. A failure is logged, the temporary files are removed and
// the exception goes on to the caller.
QString StoreBackups::CopyTo(const QString& target, bool daily)
{
    const QString temporary = target + u'.' + NewHex() + QStringLiteral(".tmp");
    // Marked before the file exists and until this method ends, so that RemoveStaleTemporaries in
    // this process skips it however long the copy takes.
    const LeftoverFiles::InUseMark writing(QFileInfo(temporary).absoluteFilePath());
    const QString targetName = QFileInfo(target).fileName();
    // Deletion failures are logged and not thrown, so that they neither replace the exception
    // being handled below nor turn a finished copy into a failure.
    const auto removeTemporary = [&] {
        for (const QString& suffix : TemporarySideFiles) {
            const QString side = temporary + suffix;
            if (QFileInfo::exists(side) && !QFile::remove(side))
                StoreLog::BackupFailed(m_logger, QFileInfo(side).fileName(), QStringLiteral("IOException"));
        }
        if (QFileInfo::exists(temporary) && !QFile::remove(temporary))
            StoreLog::BackupFailed(m_logger, QFileInfo(temporary).fileName(), QStringLiteral("IOException"));
    };
    try {
        m_store->BackupTo(temporary);
        Foundation::MoveFileWithoutReplace(temporary, target);
        if (daily) {
            StoreLog::BackupCreated(m_logger, targetName);
            // An exception from here also reaches the handler below, but the copy already has its
            // final name and stays; the next CreateDaily for that date finds it and prunes again.
            Rotate(QFileInfo(target).absolutePath());
        } else {
            StoreLog::BeforeRestoreCreated(m_logger, targetName);
        }
    } catch (const std::exception& failure) {
        StoreLog::BackupFailed(m_logger, targetName, FailureTypeName(failure));
        removeTemporary();
        throw;
    }
    // After the move the temporary name is gone, so this clears only side files that may have
    // stayed behind.
    removeTemporary();
    return target;
}

bool StoreBackups::LockedElsewhere(const QString& path)
{
    // O_NOFOLLOW makes the open fail on a symbolic link. A file that cannot be opened counts as
    // not locked, which covers side files whose temporary no longer exists.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock probe {};
    // Asking for a write lock makes shared locks conflict as well as exclusive ones, so readers in
    // other processes are noticed too. F_GETLK only tests and takes no lock; it sets l_type to
    // F_UNLCK when nothing conflicts, and it does not report this process's own locks.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0; // to the end of the file, wherever that is
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

int StoreBackups::RemoveStaleTemporaries(const QString& folder, const std::shared_ptr<Foundation::ILogger>& logger)
{
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    // Each temporary with the side files of it that are present (a side file may be there alone).
    QHash<QString, QList<QFileInfo>> temporaries;
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.tmp*")}, QDir::Files | QDir::System)) {
        const qsizetype suffix = OwnTemporarySuffix(file.fileName());
        // Cutting off the suffix files a temporary and its side files under the same key, the
        // temporary's absolute path, even when only a side file is left.
        if (suffix >= 0)
            temporaries[dir.absoluteFilePath(file.fileName().chopped(suffix))].append(file);
    }
    const QDateTime staleBefore = LeftoverFiles::StaleBefore();
    int removed = 0;
    for (auto it = temporaries.cbegin(); it != temporaries.cend(); ++it) {
        const QString& temporary = it.key();
        // One recently written file or one link keeps the whole group, so a database is not
        // separated from a journal that is still in use.
        bool stale = true;
        for (const QFileInfo& file : it.value())
            // A link named like ours is not ours; neither it nor what it points to is touched.
            stale = stale && !file.isSymLink() && file.lastModified() < staleBefore; // compared as instants
        // The cheap checks come first. InUseHere also has to come before LockedElsewhere, because
        // closing the probe would drop the locks of a connection this process has open on the
        // file.
        if (!stale || LeftoverFiles::InUseHere(temporary) || LockedElsewhere(temporary))
            continue;
        // The side files first: a side file without its temporary is of no use to anybody.
        QList<QFileInfo> files = it.value();
        // Only the temporary itself compares as later than the others, so it moves to the end and
        // the side files keep their order.
        std::stable_sort(files.begin(), files.end(), [&](const QFileInfo& a, const QFileInfo& b) {
            return a.absoluteFilePath() != temporary && b.absoluteFilePath() == temporary;
        });
        bool gone = true;
        for (const QFileInfo& file : files) {
            // A file that has vanished in the meantime counts as deleted; only one that is still
            // there is logged, and the loop goes on with the rest.
            if (!QFile::remove(file.absoluteFilePath()) && QFileInfo::exists(file.absoluteFilePath())) {
                gone = false;
                StoreLog::BackupFailed(logger, file.fileName(), QStringLiteral("IOException"));
            }
        }
        // Counts groups, not files: a temporary with two side files adds 1, and so does a side
        // file found alone.
        if (gone)
            ++removed;
    }
    return removed;
}

void StoreBackups::Rotate(const QString& folder)
{
    const QDir dir(folder);
    QStringList daily;
    // Names without a valid date are neither counted towards the seven nor deleted.
    for (const QString& name : dir.entryList({DailyPattern}, QDir::Files))
        if (DateOf(name))
            daily.append(dir.filePath(name));
    // The dated names sort like their dates.
    std::sort(daily.begin(), daily.end(), [](const QString& a, const QString& b) { return a > b; });
    // The list runs from newest to oldest, so with nine copies the indexes 7 and 8, the two
    // oldest, are deleted. Unlike RemoveStaleTemporaries, the first failure throws and leaves the
    // remaining files for a later call.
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
        // Each copy has its own try block, so one damaged file costs only its own entry. Failures
        // of other types than the two caught below leave List.
        try {
            Foundation::SqliteOpenOptions options;
            options.Mode = Foundation::SqliteOpenMode::ReadOnly;
            options.WriteAheadLog = false;
            options.TrustedSchema = false;
            Foundation::SqliteConnection connection(path, options);
            // Also serves as a check that the file is a readable database with the expected table;
            // rows marked as deleted are not counted.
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
