#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/InvalidDataException.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionSchema.h"
#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include "tests/Quillmere.Tasks.Sync.Client/BackupTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Foundation::SqliteOpenMode;
using Quillmere::Foundation::SqliteOpenOptions;
using Quillmere::Testing::CapturingLogger;

namespace {

QByteArray Hash(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives an empty array, while an existing empty file still gives a
    // 32-byte digest.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class RestoreTest : public Quillmere::Testing::StoreFileTest {
protected:
    RestoreTest()
    {
        AddTodo(u"kept1"_qs);
        AddTodo(u"kept2"_qs);
        EXPECT_TRUE(backups.CreateDaily(Date::FromYmd(2024, 5, 1)));
        daily = QDir(folder.File(u"Backups"_qs)).filePath(u"tasks-2024-05-01.db"_qs);
        // Added after the daily copy, so this id is present in the live state and absent from a
        // restored one.
        AddTodo(u"after-backup"_qs);
    }
    // The trailing star also catches side files, such as a -wal next to a staged copy.
    QStringList Leftovers() const
    {
        return QDir(folder.Path()).entryList({u"*.restore*"_qs}, QDir::Files);
    }
    // Sorts by id as text, so after-backup comes before kept1. The file is opened as a full store
    // and disposed again, so nothing holds it when the caller goes on.
    QStringList TodoIds(const QString& path) const
    {
        const auto reopened = Quillmere::Testing::OpenStore(path, time);
        QStringList ids = reopened->Query<QString>(u"SELECT id FROM todos WHERE deleted = 0 ORDER BY id"_qs,
                                                   [](const auto& row) { return row.Text(0); });
        reopened->Dispose();
        return ids;
    }
    // Returns the path so that a table of cases can write a file and name it in one expression.
    // The bytes are flushed when the QFile closes at the end of the function.
    QString WriteFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder.File(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Initialized before the constructor body runs, which already needs it for the daily copy;
    // store and dataPath come from the base class and exist by then.
    StoreBackups backups{store, dataPath};
    QString daily;
};

TEST_F(RestoreTest, GoodBackupReplacesTheDataFile)
{
    auto logger = std::make_shared<CapturingLogger>();
    std::unique_ptr<RestoreBackup> restore = RestoreBackup::Prepare(daily, dataPath, logger);
    EXPECT_TRUE(QFileInfo::exists(restore->StagingPath()));
    // Starting with the whole data path puts the staged copy in the same folder as the data file.
    EXPECT_TRUE(restore->StagingPath().startsWith(dataPath + u'.'));
    EXPECT_TRUE(restore->StagingPath().endsWith(u".restore"_qs));

    const QString before = backups.CreateBeforeRestore(OffsetInstant{time->UtcNow(), 0});
    store->DisposeForReplacement();
    restore->Replace();
    restore->Dispose();
    restore.reset();

    EXPECT_TRUE(Leftovers().isEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dataPath).constData(), &info), 0);
    // The mask drops the file type bits: a regular file's mode 0100600 becomes 0600, readable and
    // writable by the owner alone.
    EXPECT_EQ(int(info.st_mode & 0777), 0600);
    // Exactly one event means that Prepare and Dispose add none of their own on success. Its value
    // is the bare file name, not the full path.
    ASSERT_EQ(logger->events.size(), 1);
    EXPECT_EQ(logger->events[0].EventName, u"RestoreReplaced"_qs);
    EXPECT_EQ(logger->events[0].Values, QVariantList{u"tasks.db"_qs});
    EXPECT_EQ(TodoIds(dataPath), (QStringList{u"kept1"_qs, u"kept2"_qs}));
    // The state before the restore is kept in its own copy.
    EXPECT_EQ(TodoIds(before), (QStringList{u"after-backup"_qs, u"kept1"_qs, u"kept2"_qs}));
}

TEST_F(RestoreTest, CorruptOrForeignBackupsAreRefusedWithNothingLost)
{
    // With the store closed first, no checkpoint of its log can change the data file between the
    // hashes.
    store->Dispose();
    const QByteArray dataBefore = Hash(dataPath);

    // A database whose journal page lists its rows out of order: the first two cell pointers of
    // the journal's root leaf swapped.
    qint64 pageSize = 0;
    qint64 root = 0;
    {
        SqliteConnection probe(daily);
        pageSize = probe.Scalar(u"PRAGMA page_size"_qs).Integer();
        root = probe.Scalar(u"SELECT rootpage FROM sqlite_schema WHERE name = 'journal'"_qs).Integer();
        probe.Close();
    }
    QFile source(daily);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray damaged = source.readAll();
    // SQLite numbers pages from 1, so with 4096-byte pages a root of 5 starts at byte 16384.
    const qsizetype page = (root - 1) * pageSize;
    ASSERT_EQ(damaged[page], char(13)); // a table leaf
    // Bytes 3 and 4 of the page header hold the cell count, high byte first; quint8 keeps a byte
    // above 127 from turning negative. A leaf header is 8 bytes long, so the two-byte cell
    // pointers sit at offsets 8 and 10. Swapping them leaves both cells intact but out of order,
    // which takes an integrity check to notice.
    ASSERT_EQ((quint8(damaged[page + 3]) << 8) | quint8(damaged[page + 4]), 2);
    const QByteArray first = damaged.mid(page + 8, 2);
    damaged.replace(page + 8, 2, damaged.mid(page + 10, 2));
    damaged.replace(page + 10, 2, first);

    // A sound database that lacks the store's other tables, so its refusal can't come from the
    // integrity check.
    SqliteConnection empty(folder.File(u"no-tables.db"_qs));
    empty.Execute(u"CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)"_qs);
    empty.Close();

    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"not a database", WriteFile(u"garbage.db"_qs, QByteArray(10000, 'x'))},
        {"empty file", WriteFile(u"empty.db"_qs, {})},
        {"damaged pages", WriteFile(u"damaged.db"_qs, damaged)},
        {"missing tables", folder.File(u"no-tables.db"_qs)},
        {"missing file", folder.File(u"nowhere.db"_qs)},
    };
    // The error types differ between cases, so the loop asks only for a throw, no staged files and
    // an unchanged data file. Two of the types are pinned down after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(RestoreBackup::Prepare(c.path, dataPath));
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
        EXPECT_EQ(Hash(dataPath), dataBefore);
    }
    EXPECT_THROW_MESSAGE(RestoreBackup::Prepare(folder.File(u"damaged.db"_qs), dataPath), InvalidDataException,
                         u"The backup failed the database integrity check."_qs);
    EXPECT_THROW(RestoreBackup::Prepare(folder.File(u"no-tables.db"_qs), dataPath),
                 Quillmere::Foundation::SqliteException);
    // Opens the data file as a store, so it has to follow the last hash comparison.
    EXPECT_EQ(TodoIds(dataPath), (QStringList{u"after-backup"_qs, u"kept1"_qs, u"kept2"_qs}));
}

TEST_F(RestoreTest, UndecodablePendingPayloadIsRefused)
{
    store->Dispose();
    {
        SqliteConnection copy(daily);
        // The row is valid to SQLite, so an integrity check alone would accept this file; the
        // pending payload itself has to be decoded for the refusal.
        copy.Execute(u"INSERT INTO journal (op_id, pending, payload, journaled_at) VALUES ('bad', 1, x'ff00', "
                     "'2024-05-01T12:00:00.0000000+00:00')"_qs);
        copy.Close();
    }
    EXPECT_ANY_THROW(RestoreBackup::Prepare(daily, dataPath));
    EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(RestoreTest, OlderProjectionVersionIsUpgradedOnTheStagedCopy)
{
    {
        SqliteConnection copy(daily);
        copy.Execute(u"UPDATE meta SET value = '1' WHERE key = 'projection_schema_version'"_qs);
        copy.Execute(u"DROP TABLE todos"_qs);
        // The new table is empty and has no title column, so the two titled rows counted below can
        // only come from a rebuild during Prepare.
        copy.Execute(u"CREATE TABLE todos (id TEXT PRIMARY KEY, deleted INTEGER NOT NULL DEFAULT 0)"_qs);
        copy.Close();
    }
    std::unique_ptr<RestoreBackup> restore = RestoreBackup::Prepare(daily, dataPath);
    {
        SqliteOpenOptions options;
        options.Mode = SqliteOpenMode::ReadOnly;
        options.WriteAheadLog = false;
        SqliteConnection staged(restore->StagingPath(), options);
        EXPECT_EQ(staged.Scalar(u"SELECT value FROM meta WHERE key = 'projection_schema_version'"_qs).Text(),
                  ProjectionSchema::VersionText());
        EXPECT_EQ(staged.Scalar(u"SELECT COUNT(*) FROM todos WHERE title = 'x'"_qs).Integer(), 2);
    }
    // Kept in a variable because the object that knows the path is destroyed on the next line.
    const QString staging = restore->StagingPath();
    restore.reset(); // disposing deletes the staged copy
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_TRUE(Leftovers().isEmpty());
}

// SQLite recovers a log with valid checksums found beside a database without knowing whether it
// belongs to it. A leftover log could therefore bring old pages into the restored file.
TEST_F(RestoreTest, StaleWriteAheadLogBesideTheTargetIsNeverReplayed)
{
    // Frames of a change the restored file never saw, kept from the live store's log.
    store->SetMeta(u"wal_probe"_qs, u"1"_qs);
    AddTodo(u"stale"_qs);
    const QString wal = dataPath + u"-wal"_qs;
    ASSERT_TRUE(QFileInfo::exists(wal));
    ASSERT_GT(QFileInfo(wal).size(), 0);
    const QString saved = folder.File(u"saved-wal"_qs);
    // Copied while the store is open, since closing the last connection normally checkpoints the
    // log and deletes it.
    ASSERT_TRUE(QFile::copy(wal, saved));

    std::unique_ptr<RestoreBackup> restore = RestoreBackup::Prepare(daily, dataPath);
    store->DisposeForReplacement();
    // The old log is planted after the store has let go and before Replace, the moment at which a
    // real leftover would do harm.
    QFile::remove(wal);
    ASSERT_TRUE(QFile::copy(saved, wal));
    WriteFile(u"tasks.db-shm"_qs, QByteArray(32768, '\0'));
    restore->Replace();
    EXPECT_FALSE(QFileInfo::exists(wal));
    EXPECT_FALSE(QFileInfo::exists(dataPath + u"-shm"_qs));

    // A replayed log would show here as after-backup or stale, and below as a wal_probe entry.
    EXPECT_EQ(TodoIds(dataPath), (QStringList{u"kept1"_qs, u"kept2"_qs}));
    SqliteConnection check(dataPath);
    EXPECT_EQ(check.Scalar(u"PRAGMA quick_check"_qs).Text(), u"ok"_qs);
    EXPECT_TRUE(check.Scalar(u"SELECT value FROM meta WHERE key = 'wal_probe'"_qs).IsNull());
}

TEST_F(RestoreTest, PathsAreRequired)
{
    const struct {
        QString selected;
        QString data;
        QString parameter;
    } cases[] = {
        {u""_qs, dataPath, u"selectedPath"_qs},
        {QString(), dataPath, u"selectedPath"_qs},
        {daily, u""_qs, u"dataPath"_qs},
        {daily, QString(), u"dataPath"_qs},
    };
    // Null and empty paths must be refused alike, with the error naming the argument at fault. If
    // Prepare returns normally, the explicit failure reports it; another exception type escapes
    // the catch and fails the test.
    for (const auto& c : cases) {
        try {
            RestoreBackup::Prepare(c.selected, c.data);
            ADD_FAILURE() << c.parameter.toStdString();
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), c.parameter);
        }
    }
}

TEST_F(RestoreTest, ValidationOpensTheBackupReadOnly)
{
    store->Dispose();
    const QByteArray before = Hash(daily);
    // The modification time catches a rewrite with identical bytes, which the hash can't see.
    const QDateTime modified = QFileInfo(daily).lastModified();
    RestoreBackup::Validate(daily);
    EXPECT_EQ(Hash(daily), before);
    EXPECT_EQ(QFileInfo(daily).lastModified(), modified);
    // A read-only validation leaves no log files behind either.
    EXPECT_FALSE(QFileInfo::exists(daily + u"-wal"_qs));
}

} // namespace
