// Staged copies of restores cut short (the process killed while preparing) are removed when the
// store opens or the next restore is prepared: only ours, only stale ones, never one a restore of
// this process or another process still holds, never the data file or a backup.

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include "tests/Quillmere.Tasks.Sync.Client/BackupTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Testing::CapturingLogger;

namespace {

const QString Hex = u"0123456789abcdef0123456789abcdef"_qs;
const QString Hex2 = u"fedcba9876543210fedcba9876543210"_qs;

class RestoreStagingTest : public Quillmere::Testing::StoreFileTest {
protected:
    void AddTodoAfterReopen()
    {
        store = Quillmere::Testing::OpenStore(dataPath, time);
        AddTodo(u"reopened"_qs);
    }
    QStringList Files() const
    {
        QStringList names = QDir(folder.Path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
        names.removeAll(u"tasks.db"_qs);
        names.removeAll(u"tasks.db-wal"_qs);
        names.removeAll(u"tasks.db-shm"_qs);
        return names;
    }

    // A file of that name beside the data file, last written minutesAgo minutes ago.
    void Put(const QString& name, int minutesAgo) const
    {
        QFile file(folder.File(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial copy");
        ASSERT_TRUE(file.flush()); // closing would otherwise write now, and stamp the file now
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo),
                                     QFileDevice::FileModificationTime));
    }
    void Age(const QString& path, int minutesAgo) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo),
                                     QFileDevice::FileModificationTime));
    }

    // A staged copy with its side files, all stale, as a kill inside Prepare leaves it.
    QStringList PutStaleOwn() const
    {
        const QString copy = u"tasks.db."_qs + Hex + u".restore"_qs;
        const QStringList own{copy, copy + u"-wal"_qs, copy + u"-shm"_qs, u"tasks.db."_qs + Hex2 + u".restore"_qs,
                              // a side file whose copy is gone already
                              u"tasks.db.cccccccccccccccccccccccccccccccc.restore-journal"_qs};
        for (const QString& name : own)
            Put(name, 5);
        return own;
    }
    QStringList PutOthers() const
    {
        const QStringList others{
            u"tasks.db.restore"_qs,                                   // no id
            u"tasks.db."_qs + Hex.left(31) + u".restore"_qs,          // a short id
            u"tasks.db."_qs + Hex.toUpper() + u".restore"_qs,         // an id we never write
            u"other.db."_qs + Hex + u".restore"_qs,                   // another data file's
            u"tasks.db."_qs + Hex + u".restore.keep"_qs,              // another ending
            u"tasks.db."_qs + Hex + u".restore-log"_qs,               // not a side file of SQLite
            u"xtasks.db."_qs + Hex + u".restore"_qs,                  // a longer data file name
            u"tasks-2024-05-01.db"_qs,                                // named like a backup
            u"tasks.db."_qs + Hex + u".tmp"_qs,                       // a temporary of another kind
        };
        for (const QString& name : others)
            Put(name, 5);
        // Ours, but one of its files is fresh: a restore may still be preparing it.
        const QString fresh = u"tasks.db.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.restore"_qs;
        Put(fresh, 5);
        Put(fresh + u"-wal"_qs, 0);
        return others + QStringList{fresh, fresh + u"-wal"_qs};
    }
};

} // namespace

TEST_F(RestoreStagingTest, OpeningTheStoreRemovesOnlyStaleStagedCopiesOfOurs)
{
    store->Dispose();
    store.reset();
    PutStaleOwn();
    QStringList kept = PutOthers();
    // A link named like ours is not ours; neither it nor what it points to is touched.
    Put(u"target.bin"_qs, 5);
    const QString link = u"tasks.db.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.restore"_qs;
    ASSERT_TRUE(QFile::link(folder.File(u"target.bin"_qs), folder.File(link)));
    kept << u"target.bin"_qs << link;
    AddTodoAfterReopen();
    kept.sort();
    EXPECT_EQ(Files(), kept);
    // The data file itself is the store's, whole.
    EXPECT_TRUE(store->TodoById(u"reopened"_qs).has_value());
    EXPECT_TRUE(QFileInfo::exists(dataPath));
}

TEST_F(RestoreStagingTest, PrepareRemovesThemAndKeepsItsOwnAndLiveCopies)
{
    StoreBackups backups(store, dataPath);
    AddTodo(u"a"_qs);
    ASSERT_TRUE(backups.CreateDaily(Date::FromYmd(2024, 5, 1)));
    const QString daily = QDir(backups.Folder()).filePath(u"tasks-2024-05-01.db"_qs);

    auto first = RestoreBackup::Prepare(daily, dataPath);
    // However old it looks, the copy of a restore this process still holds stays.
    Age(first->StagingPath(), 5);
    PutStaleOwn();
    const QStringList kept = PutOthers();

    auto logger = std::make_shared<CapturingLogger>();
    auto second = RestoreBackup::Prepare(daily, dataPath, logger);
    QStringList expected = kept;
    expected << QFileInfo(first->StagingPath()).fileName() << QFileInfo(second->StagingPath()).fileName();
    expected.sort();
    EXPECT_EQ(Files(), expected);
    EXPECT_TRUE(logger->Lines().filter(u"BackupFailed"_qs).isEmpty());

    // Disposed, the first is gone; nothing else is removed by a later sweep.
    first->Dispose();
    Age(second->StagingPath(), 5);
    EXPECT_EQ(RestoreBackup::RemoveStaleStaging(dataPath, logger), 0);
    expected.removeAll(QFileInfo(first->StagingPath()).fileName());
    EXPECT_EQ(Files(), expected);
    second.reset();
    QStringList rest = kept;
    rest.sort();
    EXPECT_EQ(Files(), rest);
}

TEST_F(RestoreStagingTest, ACopyLockedByAnotherProcessStays)
{
    const QString name = u"tasks.db."_qs + Hex + u".restore"_qs;
    Put(name, 5);
    Put(name + u"-shm"_qs, 5);
    // The lock a connection of another process holds on the shared-memory file while it is open.
    const QByteArray path = QFile::encodeName(folder.File(name + u"-shm"_qs));
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here.
        const int fd = ::open(path.constData(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 128;
        lock.l_len = 1;
        const char status = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'L' : 'F';
        (void)!::write(ready[1], &status, 1);
        char done = 0;
        (void)!::read(release[0], &done, 1);
        ::_exit(0);
    }
    char status = 0;
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    EXPECT_EQ(status, 'L');

    EXPECT_EQ(RestoreBackup::RemoveStaleStaging(dataPath, nullptr), 0);
    EXPECT_TRUE(QFileInfo::exists(folder.File(name)));
    EXPECT_TRUE(QFileInfo::exists(folder.File(name + u"-shm"_qs)));

    const char done = 'x';
    EXPECT_EQ(::write(release[1], &done, 1), 1);
    int exitStatus = 0;
    ::waitpid(child, &exitStatus, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    EXPECT_EQ(RestoreBackup::RemoveStaleStaging(dataPath, nullptr), 1);
    EXPECT_EQ(Files(), QStringList());
}
