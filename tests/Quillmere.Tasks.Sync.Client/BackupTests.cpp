/*
 * Checks how daily and before-restore copies of a store's data file are made, named, rotated,
 * listed and refused, and what a single copy holds. The fixture fills a store with two to-dos and
 * hands it to a StoreBackups; tests judge the outcome by the files in the Backups folder, their
 * modes and the captured log lines. The last tests call the store's BackupTo directly, then read
 * the copy through a separate connection or probe the data file's locks from a child process.
 * To-dos added between copies tell one copy from the next, so the order of steps matters.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/BackupTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Testing::CapturingLogger;

namespace {

// Gives -1 when stat fails, which equals no real mode, so a missing file fails the comparison
// instead of passing by chance.
int ModeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type bits, so a folder and a file can both be compared with plain
    // octal modes.
    return int(info.st_mode & 0777);
}

class BackupTest : public Quillmere::Testing::StoreFileTest {
protected:
    // These two to-dos are the baseline for the counts below: a copy made before anything else is
    // added holds 2.
    BackupTest()
    {
        AddTodo(u"t1"_qs);
        AddTodo(u"t2"_qs);
    }
    QString Backups() const { return folder.File(u"Backups"_qs); }
    QStringList Files() const { return QDir(Backups()).entryList(QDir::Files, QDir::Name); }
    // Plants a file that has only its name in common with a backup: enough for rotation, which
    // goes by name, but not for List, which has to read the contents. A failed assertion here ends
    // Touch, not the calling test.
    void Touch(const QString& name) const
    {
        QDir().mkpath(Backups());
        QFile file(QDir(Backups()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a database");
    }

    // Must be declared before backups, whose initializer uses it; members are built in the order
    // of declaration.
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
    StoreBackups backups{store, dataPath, logger};
};

TEST_F(BackupTest, DailyCopyIsMadeOnceOwnerOnlyAndListed)
{
    EXPECT_TRUE(backups.CreateDaily(Date::FromYmd(2024, 5, 1)));
    EXPECT_EQ(Files(), QStringList{u"tasks-2024-05-01.db"_qs});
    EXPECT_EQ(ModeOf(QDir(Backups()).filePath(u"tasks-2024-05-01.db"_qs)), 0600);
    EXPECT_EQ(ModeOf(Backups()), 0700);
    EXPECT_EQ(logger->Lines(), QStringList{u"BackupCreated tasks-2024-05-01.db"_qs});

    // Added between the two days, so the copies differ: the one of May 1 keeps 2 to-dos while the
    // one of May 2 holds 3. The refused second call for May 1 must not refresh the first copy.
    AddTodo(u"t3"_qs);
    EXPECT_FALSE(backups.CreateDaily(Date::FromYmd(2024, 5, 1)));
    EXPECT_TRUE(backups.CreateDaily(Date::FromYmd(2024, 5, 2)));
    const QList<BackupEntry> listed = backups.List();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], (BackupEntry{QDir(Backups()).filePath(u"tasks-2024-05-02.db"_qs), Date::FromYmd(2024, 5, 2), 3}));
    EXPECT_EQ(listed[1].Date, Date::FromYmd(2024, 5, 1));
    EXPECT_EQ(listed[1].TodoCount, 2);
    // No temporary file is left behind.
    EXPECT_EQ(Files(), (QStringList{u"tasks-2024-05-01.db"_qs, u"tasks-2024-05-02.db"_qs}));
}

TEST_F(BackupTest, RotationKeepsTheNewestSeven)
{
    for (int day = 1; day <= 9; ++day)
        Touch(StoreBackups::DailyName(Date::FromYmd(2024, 4, day)));
    Touch(u"tasks-notadate.db"_qs); // shorter than a dated name
    Touch(u"tasks-2024-13-01.db"_qs);
    Touch(u"tasks-abcdefghij.db"_qs);
    // Nine planted dates and this new one make ten, so April 1 to 3 go and April 4 to 10 stay. The
    // three names without a valid date neither count towards the seven nor get removed.
    EXPECT_TRUE(backups.CreateDaily(Date::FromYmd(2024, 4, 10)));
    QStringList expected;
    for (int day = 4; day <= 10; ++day)
        expected.append(StoreBackups::DailyName(Date::FromYmd(2024, 4, day)));
    expected += {u"tasks-2024-13-01.db"_qs, u"tasks-abcdefghij.db"_qs, u"tasks-notadate.db"_qs};
    expected.sort();
    EXPECT_EQ(Files(), expected);

    // An existing date makes no copy but still prunes.
    Touch(StoreBackups::DailyName(Date::FromYmd(2024, 4, 1)));
    // With April 1 planted again there are eight dated files, and the oldest has to go although
    // the call returns false.
    EXPECT_FALSE(backups.CreateDaily(Date::FromYmd(2024, 4, 10)));
    EXPECT_EQ(Files(), expected);
}

TEST_F(BackupTest, ListSkipsMisnamedAndUnreadableCopies)
{
    EXPECT_TRUE(backups.List().isEmpty()); // no folder yet
    ASSERT_TRUE(backups.CreateDaily(Date::FromYmd(2024, 5, 1)));
    // Two different reasons to be left out: this name has the right length but no date in it,
    // while the next has a good date but contents that SQLite can't read.
    Touch(u"tasks-abcdefghij.db"_qs);
    Touch(u"tasks-2024-04-30.db"_qs);
    // Drops the line logged for the copy just made, so that only what List logs is compared.
    logger->events.clear();
    const QList<BackupEntry> listed = backups.List();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].TodoCount, 2);
    EXPECT_EQ(logger->Lines(), (QStringList{u"BackupOmitted tasks-2024-04-30.db SqliteException"_qs,
                                            u"BackupOmitted tasks-abcdefghij.db InvalidDate"_qs}));
}

TEST_F(BackupTest, DateOfAcceptsOnlyExactDailyNames)
{
    // The first case shows that leading folders are ignored. The refused ones cover a day that
    // doesn't exist, letter case, a missing zero, an extra digit and the wrong separators.
    const std::pair<QString, std::optional<Date>> cases[] = {
        {u"/x/Backups/tasks-2024-05-01.db"_qs, Date::FromYmd(2024, 5, 1)},
        {u"tasks-0001-01-01.db"_qs, Date::FromYmd(1, 1, 1)},
        {u"tasks-2024-02-30.db"_qs, std::nullopt},
        {u"Tasks-2024-05-01.db"_qs, std::nullopt},
        {u"tasks-2024-05-01.DB"_qs, std::nullopt},
        {u"tasks-2024-5-01.db"_qs, std::nullopt},
        {u"tasks-2024-05-011.db"_qs, std::nullopt},
        {u"tasks-2024/05/01.db"_qs, std::nullopt},
    };
    for (const auto& [path, date] : cases)
        EXPECT_EQ(StoreBackups::DateOf(path), date) << path.toStdString();
}

TEST_F(BackupTest, BeforeRestoreNamesUseLocalTimeAndNeverCollide)
{
    // 22:05:09 UTC with an offset of 120 minutes is 00:05:09 on the next day, hence
    // 2024-05-02-000509 in the name.
    const OffsetInstant at{Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 22, 5, 9), 120};
    const QString first = backups.CreateBeforeRestore(at);
    EXPECT_EQ(QFileInfo(first).fileName(), u"before-restore-2024-05-02-000509.db"_qs);
    // The same instant again would give the same name, so the second copy gets a suffix of 32 hex
    // digits and the first stays as it is.
    const QString second = backups.CreateBeforeRestore(at);
    EXPECT_TRUE(QRegularExpression(u"^before-restore-2024-05-02-000509-[0-9a-f]{32}\\.db$"_qs)
                    .match(QFileInfo(second).fileName())
                    .hasMatch())
        << second.toStdString();
    EXPECT_EQ(ModeOf(second), 0600);
    EXPECT_EQ(logger->Lines().front(), u"BeforeRestoreCreated before-restore-2024-05-02-000509.db"_qs);
    // Before-restore copies are never pruned, nor listed.
    for (int day = 1; day <= 8; ++day)
        backups.CreateDaily(Date::FromYmd(2024, 6, day));
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    // Eight daily copies less the one pruned leave seven; the two before-restore copies would make
    // it nine if they were listed.
    EXPECT_EQ(backups.List().size(), 7);
}

TEST_F(BackupTest, BackupsRunOnlyAsWriterJobs)
{
    std::thread::id otherId;
    // The other thread runs while this one is alive, so its id is sure to differ from the id of
    // the thread making the calls below.
    std::thread([&] { otherId = std::this_thread::get_id(); }).join();
    store->Threads().SetWriterThreadId(otherId);
    EXPECT_THROW_MESSAGE(backups.CreateDaily(Date::FromYmd(2024, 5, 1)), InvalidOperationException,
                         u"Backups must run as a writer job."_qs);
    EXPECT_THROW_MESSAGE(backups.CreateBeforeRestore(OffsetInstant{time->UtcNow(), 0}), InvalidOperationException,
                         u"Backups must run as a writer job."_qs);
    store->Threads().SetWriterThreadId({});
    // The thread is checked before anything is written: the refused calls haven't even made the
    // folder.
    EXPECT_FALSE(QFileInfo::exists(Backups()));
}

TEST_F(BackupTest, FailedCopyIsLoggedAndLeavesNothing)
{
    // Disposing the store first is what makes the copy fail. The failure is logged as one warning
    // and still reaches the caller as an exception.
    store->Dispose();
    EXPECT_THROW(backups.CreateDaily(Date::FromYmd(2024, 5, 1)), Quillmere::Foundation::ObjectDisposedException);
    EXPECT_TRUE(Files().isEmpty());
    ASSERT_EQ(logger->events.size(), 1);
    EXPECT_EQ(logger->events[0].Level, Quillmere::Foundation::LogLevel::Warning);
    EXPECT_EQ(logger->Lines(), QStringList{u"BackupFailed tasks-2024-05-01.db ObjectDisposedException"_qs});
}

TEST_F(BackupTest, BackupToRefusesAnEmptyPathOrAnExistingTarget)
{
    // Caught by hand because the parameter name is checked too; without ADD_FAILURE a call that
    // throws nothing would pass.
    try {
        store->BackupTo(u""_qs);
        ADD_FAILURE();
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"path"_qs);
    }
    const QString target = folder.File(u"copy.db"_qs);
    store->BackupTo(target);
    EXPECT_EQ(ModeOf(target), 0600);
    EXPECT_THROW(store->BackupTo(target), Quillmere::Foundation::SqliteException);
}

// A copy holds the last commit whether the data file was brought up to date for it (writes still
// in the write-ahead log) or could not be (another connection reading an older state keeps them
// out of the file), and is one whole file in the rollback journal mode.
TEST_F(BackupTest, CopyHoldsTheLastCommitWhateverTheLogHolds)
{
    // The rounds build on each other: the first adds t3, so the reader of the second starts from
    // three to-dos and the copy made then holds four.
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "a reader holds an older state" : "no other reader");
        Quillmere::Foundation::SqliteConnection reader;
        if (pinned) {
            Quillmere::Foundation::SqliteOpenOptions options;
            options.Mode = Quillmere::Foundation::SqliteOpenMode::ReadOnly;
            options.WriteAheadLog = false;
            reader.Open(dataPath, options);
            reader.ExecuteScript(u"BEGIN"_qs);
            // BEGIN alone takes no snapshot in SQLite; the first read does. This query therefore
            // has to run before t4 is added, or the reader would hold nothing back.
            ASSERT_EQ(reader.Scalar(u"SELECT COUNT(*) FROM todos"_qs).Integer(), 3); // t1, t2 and t3
        }
        const QString id = pinned ? u"t4"_qs : u"t3"_qs;
        AddTodo(id); // in the log only: far below the automatic checkpoint
        const QString target = folder.File(id + u".db"_qs);
        store->BackupTo(target);
        if (pinned) { // the older state was still readable all along
            EXPECT_EQ(reader.Scalar(u"SELECT COUNT(*) FROM todos"_qs).Integer(), 3);
        }
        reader.Close();

        Quillmere::Foundation::SqliteOpenOptions options;
        options.Mode = Quillmere::Foundation::SqliteOpenMode::ReadOnly;
        options.WriteAheadLog = false;
        Quillmere::Foundation::SqliteConnection copy(target, options);
        EXPECT_EQ(copy.Scalar(u"SELECT COUNT(*) FROM todos WHERE deleted = 0"_qs).Integer(), pinned ? 4 : 3);
        EXPECT_EQ(copy.Scalar(u"SELECT COUNT(*) FROM todos WHERE id = $id"_qs, {{u"$id", id}}).Integer(), 1);
        // Write-ahead logging is recorded in the database file itself, so "delete" shows that the
        // copy doesn't carry that setting over.
        EXPECT_EQ(copy.Scalar(u"PRAGMA journal_mode"_qs).Text(), u"delete"_qs);
        EXPECT_EQ(copy.Scalar(u"PRAGMA integrity_check"_qs).Text(), u"ok"_qs);
        copy.Close();
        for (const QString& side : {u"-wal"_qs, u"-shm"_qs, u"-journal"_qs})
            EXPECT_FALSE(QFile::exists(target + side)) << side.toStdString();
        EXPECT_EQ(ModeOf(target), 0600);
    }
}

// Whether another process sees a lock held on the file (POSIX locks are per process, so only another
// process can ask).
bool LockedForOthers(const QString& path)
{
    // Encoded before the fork, so that the child makes only plain system calls and allocates
    // nothing.
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY);
        struct flock probe {};
        // A write lock conflicts with shared and exclusive locks alike, so asking for one finds
        // either kind. F_GETLK takes no lock; it sets l_type to F_UNLCK when nothing is in the
        // way.
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 0; // the whole file, SQLite's lock bytes included
        ::_exit(fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? 0 : 1);
    }
    int status = 0;
    // True only if the child ran and exited with 0. A failed fork, open or fcntl also gives false,
    // so false alone doesn't prove that the file is unlocked.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The copy reads the data file without opening it again: closing a second descriptor of the file
// would drop the locks the store's connections hold on it, and another process could then take the
// file as unused (and clean up its write-ahead log) while the store still writes.
TEST_F(BackupTest, CopyKeepsTheStoresLocksOnTheDataFile)
{
    // Without a lock to begin with, the check after the copy would say nothing about the copy.
    ASSERT_TRUE(LockedForOthers(dataPath)); // the open store's connections hold the file
    store->BackupTo(folder.File(u"copy.db"_qs));
    EXPECT_TRUE(LockedForOthers(dataPath));
}

} // namespace
