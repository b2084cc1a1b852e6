// Temporaries of copies cut short (the process killed mid-copy) are removed when the next backup
// runs or the store opens: only ours, only stale ones, never one another process still writes.

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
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

class BackupTemporaryTest : public Quillmere::Testing::StoreFileTest {
protected:
    QString Backups() const { return folder.File(u"Backups"_qs); }
    QString PathOf(const QString& name) const { return QDir(Backups()).filePath(name); }
    QStringList Files() const { return QDir(Backups()).entryList(QDir::Files | QDir::System, QDir::Name); }

    // A file of that name in the backup folder, last written minutesAgo minutes ago.
    void Put(const QString& name, int minutesAgo) const
    {
        QDir().mkpath(Backups());
        QFile file(PathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial copy");
        ASSERT_TRUE(file.flush()); // closing would otherwise write now, and stamp the file now
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo),
                                     QFileDevice::FileModificationTime));
    }

    // Names of our own temporaries and other files in the folder, all old enough to be stale.
    QStringList PutStaleOwnTemporaries() const
    {
        const QStringList own{
            u"tasks-2024-05-01.db."_qs + Hex + u".tmp"_qs,
            u"before-restore-2024-05-01-120000.db."_qs + Hex + u".tmp"_qs,
            u"before-restore-2024-05-01-120000-"_qs + Hex + u".db."_qs + Hex + u".tmp"_qs,
            // SQLite's side files: with their temporary, and alone (a copy that failed on a full
            // disk removed its temporary but not the rollback journal beside it).
            u"before-restore-2024-05-01-120000-"_qs + Hex + u".db."_qs + Hex + u".tmp-journal"_qs,
            u"tasks-2024-05-07.db."_qs + Hex + u".tmp-journal"_qs,
            u"tasks-2024-05-04.db."_qs + Hex + u".tmp-wal"_qs,
            u"tasks-2024-05-04.db."_qs + Hex + u".tmp-shm"_qs,
        };
        for (const QString& name : own)
            Put(name, 5);
        return own;
    }
    QStringList PutOthers() const
    {
        const QStringList others{
            u"tasks-2024-04-30.db"_qs,                               // a backup
            u"notes.tmp"_qs,                                         // not named like ours
            u"tasks-2024-05-01.db.tmp"_qs,                           // no id
            u"tasks-2024-05-01.db."_qs + Hex.left(31) + u".tmp"_qs,  // a short id
            u"tasks-2024-05-01.db."_qs + Hex.toUpper() + u".tmp"_qs, // an id we never write
            u"tasks-word.db."_qs + Hex + u".tmp"_qs,                 // no date
            u"mine.db."_qs + Hex + u".tmp"_qs,                       // another copy name
            u"before-restore-2024-05-01.db."_qs + Hex + u".tmp"_qs,  // no time
            u"tasks-2024-05-01.db."_qs + Hex + u".tmp.keep"_qs,      // another ending
            u"tasks-2024-05-01.db."_qs + Hex + u".tmp-journal.keep"_qs,
            u"tasks-2024-05-01.db."_qs + Hex + u".tmp-log"_qs,       // not a side file of SQLite
            u"mine.db."_qs + Hex + u".tmp-journal"_qs,               // the side file of another name
        };
        for (const QString& name : others)
            Put(name, 5);
        // Ours, but fresh: a copy may still run. A stale temporary whose journal is fresh is one
        // too, and so is a stale journal of a fresh temporary.
        const QStringList fresh{u"tasks-2024-05-02.db."_qs + Hex + u".tmp"_qs,
                                u"tasks-2024-05-05.db."_qs + Hex + u".tmp-journal"_qs,
                                u"tasks-2024-05-06.db."_qs + Hex + u".tmp"_qs};
        for (const QString& name : fresh)
            Put(name, 0);
        Put(u"tasks-2024-05-05.db."_qs + Hex + u".tmp"_qs, 5);
        Put(u"tasks-2024-05-06.db."_qs + Hex + u".tmp-journal"_qs, 5);
        return others + fresh
            + QStringList{u"tasks-2024-05-05.db."_qs + Hex + u".tmp"_qs,
                          u"tasks-2024-05-06.db."_qs + Hex + u".tmp-journal"_qs};
    }
};

} // namespace

TEST_F(BackupTemporaryTest, OpeningTheStoreRemovesOnlyStaleTemporariesOfOurs)
{
    store.reset();
    PutStaleOwnTemporaries();
    QStringList kept = PutOthers();
    // A link named like ours is not ours; neither it nor what it points to is touched.
    Put(u"target.bin"_qs, 5);
    const QString link = u"tasks-2024-05-03.db."_qs + Hex + u".tmp"_qs;
    ASSERT_TRUE(QFile::link(PathOf(u"target.bin"_qs), PathOf(link)));
    kept << u"target.bin"_qs << link;

    store = Quillmere::Testing::OpenStore(dataPath, time);
    kept.sort();
    EXPECT_EQ(Files(), kept);
}

TEST_F(BackupTemporaryTest, TheNextBackupRemovesThemToo)
{
    const QStringList own = PutStaleOwnTemporaries();
    QStringList kept = PutOthers();
    auto logger = std::make_shared<CapturingLogger>();
    StoreBackups backups(store, dataPath, logger);
    ASSERT_TRUE(backups.CreateDaily(Date::FromYmd(2024, 5, 4)));
    kept << u"tasks-2024-05-04.db"_qs;
    kept.sort();
    EXPECT_EQ(Files(), kept);

    Put(own[1], 5);
    backups.CreateBeforeRestore(Quillmere::Foundation::OffsetInstant{time->UtcNow(), 0});
    EXPECT_FALSE(QFileInfo::exists(PathOf(own[1])));
    EXPECT_EQ(StoreBackups::RemoveStaleTemporaries(Backups(), logger), 0);
    EXPECT_TRUE(logger->Lines().filter(u"BackupFailed"_qs).isEmpty());
}

TEST_F(BackupTemporaryTest, ATemporaryLockedByAnotherProcessStays)
{
    const QString name = u"tasks-2024-05-01.db."_qs + Hex + u".tmp"_qs;
    Put(name, 5);
    const QByteArray path = QFile::encodeName(PathOf(name));
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here: hold a write lock the way SQLite does while it writes.
        const int fd = ::open(path.constData(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char status = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'L' : 'F';
        (void)!::write(ready[1], &status, 1);
        char done = 0;
        (void)!::read(release[0], &done, 1);
        ::_exit(0);
    }
    char status = 0;
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    EXPECT_EQ(status, 'L');

    EXPECT_EQ(StoreBackups::RemoveStaleTemporaries(Backups(), nullptr), 0);
    EXPECT_TRUE(QFileInfo::exists(PathOf(name)));

    const char done = 'x';
    EXPECT_EQ(::write(release[1], &done, 1), 1);
    int exitStatus = 0;
    ::waitpid(child, &exitStatus, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    EXPECT_EQ(StoreBackups::RemoveStaleTemporaries(Backups(), nullptr), 1);
    EXPECT_FALSE(QFileInfo::exists(PathOf(name)));
}
