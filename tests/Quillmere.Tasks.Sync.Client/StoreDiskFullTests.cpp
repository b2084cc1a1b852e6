// The store on a full disk and under write errors: a writer job that cannot write fails through
// Failed with the SQLite error and leaves nothing behind, reads keep working, and the same job
// succeeds once space returns. A backup that cannot be written leaves the data file and the older
// copies as they were.
//
// Two ways to run out of room: the writer connection's "PRAGMA max_page_count" (SQLITE_FULL), and
// the process's file size limit (RLIMIT_FSIZE, with SIGXFSZ ignored), which makes every write past
// the limit fail in the operating system as on a full disk.

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <future>
#include <sys/resource.h>

namespace {

using Quillmere::Foundation::Async::Await;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::SqliteException;
using Quillmere::Foundation::SqliteStatement;
using Quillmere::Tasks::Sync::Core::Operation;

// Limits the size of every file this process writes, for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

QByteArray FileHash(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class StoreDiskFullTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = folder.File(QStringLiteral("tasks.db"));
        store = LocalStore::Open(path);
        clock = std::make_shared<DeviceClock>(store->DeviceId());
        store->UseClock(clock);
        // Some rows to read while the disk is full, and a search cache in use.
        QList<Operation> ops;
        for (int i = 0; i < 40; ++i)
            ops.append(clock->Stamp(QStringLiteral("todo"), QStringLiteral("t%1").arg(i), QStringLiteral("title"),
                                    QStringLiteral("\"Buy milk %1\"").arg(i)));
        store->AppendLocalBatch(ops);
        EXPECT_EQ(store->SearchTodos(QStringLiteral("milk"), {}, 100).size(), 40);
        writer = std::make_unique<StoreWriter>(store);
        writer->Failed().Subscribe([this](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const SqliteException& e) {
                failures.Add(QStringLiteral("SQLite %1: %2").arg(e.ResultCode()).arg(e.Message()));
            } catch (const std::exception& e) {
                failures.Add(QString::fromUtf8(e.what()));
            }
        });
    }

    void TearDown() override
    {
        if (writer)
            writer->Dispose();
        store->Dispose();
    }

    // Runs on the writer connection, outside any transaction.
    void OnWriterConnection(const QString& sql)
    {
        writer
            ->Run<bool>([sql](LocalStore& s) {
                s.WriteLocalData({}, [sql](Quillmere::Foundation::SqliteConnection& db) {
                    db.ExecuteScript(sql);
                    return true; // nothing to write
                });
                return true;
            })
            .waitForFinished();
    }

    std::int64_t PageCount()
    {
        return store->Query<std::int64_t>(QStringLiteral("PRAGMA page_count"),
                                          [](const SqliteStatement& row) { return row.Int64(0); })
            .value(0);
    }

    // What a failed write must leave as it was.
    QStringList Snapshot()
    {
        QStringList rows = store->Query<QString>(
            QStringLiteral("SELECT op_id || ' ' || pending FROM journal ORDER BY seq"),
            [](const SqliteStatement& row) { return row.Text(0); });
        rows += store->Query<QString>(QStringLiteral("SELECT id || ' ' || COALESCE(title, '') || ' ' || "
                                                     "COALESCE(notes, '') FROM todos ORDER BY id"),
                                      [](const SqliteStatement& row) { return row.Text(0); });
        rows += store->Query<QString>(QStringLiteral("SELECT key || '=' || value FROM meta ORDER BY key"),
                                      [](const SqliteStatement& row) { return row.Text(0); });
        return rows;
    }

    bool RunJob(const std::function<void(LocalStore&)>& job)
    {
        QFuture<bool> done = writer->Run<bool>([job](LocalStore& s) {
            job(s);
            return true;
        });
        // The writer raises Failed after the job, when the future may have failed already.
        Await(writer->Flush());
        try {
            Await(done); // rethrows the job's failure
            return Await(done);
        } catch (...) {
            return false;
        }
    }

    Quillmere::Testing::TempFolder folder;
    QString path;
    std::shared_ptr<LocalStore> store;
    std::shared_ptr<DeviceClock> clock;
    std::unique_ptr<StoreWriter> writer;
    Quillmere::Testing::Recorder failures;
};

// Writer jobs that each need room for about 100 KB of new rows.
struct JobCase {
    const char* Name;
    std::function<std::function<void(LocalStore&)>(DeviceClock&)> Make;
};

const QString LongNotes = QStringLiteral("\"%1\"").arg(QString(2000, u'x'));

const JobCase Jobs[] = {
    {"local action",
     [](DeviceClock& clock) {
         return [&clock](LocalStore& s) {
             QList<LocalField> fields;
             for (int i = 0; i < 50; ++i)
                 fields.append({QStringLiteral("todo"), QStringLiteral("new%1").arg(i), QStringLiteral("notes"), LongNotes});
             LocalActions::WriteLocalAction(&s, &clock, fields, LocalActionTag{});
         };
     }},
    {"local batch",
     [](DeviceClock& clock) {
         QList<Operation> ops;
         for (int i = 0; i < 50; ++i)
             ops.append(clock.Stamp(QStringLiteral("todo"), QStringLiteral("t%1").arg(i), QStringLiteral("notes"), LongNotes));
         return [ops](LocalStore& s) { s.AppendLocalBatch(ops); };
     }},
    {"remote page",
     [](DeviceClock&) {
         static int page = 0; // each page new to the store
         ++page;
         QList<Operation> ops;
         for (int i = 0; i < 50; ++i) {
             const QString stamp =
                 Quillmere::Testing::Stamp(1'700'000'000'000 + page * 100 + i, 0, QStringLiteral("feed00000001"));
             ops.append(Quillmere::Testing::MakeOp(QStringLiteral("todo"), QStringLiteral("r%1").arg(i),
                                                   QStringLiteral("notes"), LongNotes, stamp,
                                                   QStringLiteral("feed00000001")));
         }
         return [ops](LocalStore& s) { s.ApplyRemotePage(ops, 77); };
     }},
};

enum class Room { PageLimit, FileSizeLimit };

} // namespace

TEST_F(StoreDiskFullTest, AJobWithoutRoomFailsLeavesNothingAndSucceedsOnceRoomReturns)
{
    for (const Room room : {Room::PageLimit, Room::FileSizeLimit}) {
        for (const JobCase& job : Jobs) {
            SCOPED_TRACE(std::string(job.Name) + (room == Room::PageLimit ? " (page limit)" : " (file size limit)"));
            failures.Clear();
            // Everything written so far in the data file, so that only the new rows need room.
            OnWriterConnection(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            const QStringList before = Snapshot();
            const auto run = job.Make(*clock);
            bool written = false;
            if (room == Room::PageLimit) {
                OnWriterConnection(QStringLiteral("PRAGMA max_page_count = %1").arg(PageCount()));
                written = RunJob(run);
            } else {
                // The write-ahead log, empty after the checkpoint, cannot grow past 16 KB.
                const FileSizeLimit limit(16 * 1024);
                written = RunJob(run);
            }
            EXPECT_FALSE(written);
            ASSERT_EQ(failures.Lines().size(), 1) << failures.Lines().join(u'\n').toStdString();
            const QString failure = failures.Lines().first();
            if (room == Room::PageLimit)
                EXPECT_TRUE(failure.startsWith(QStringLiteral("SQLite %1:").arg(SQLITE_FULL))) << failure.toStdString();
            else
                EXPECT_TRUE(failure.startsWith(QStringLiteral("SQLite %1:").arg(SQLITE_FULL))
                            || failure.startsWith(QStringLiteral("SQLite %1:").arg(SQLITE_IOERR)))
                    << failure.toStdString();

            // Nothing of the transaction is left, and the reads the lists make keep working.
            EXPECT_EQ(Snapshot(), before);
            EXPECT_GE(store->OpenTodos().size(), 40);
            EXPECT_EQ(store->SearchTodos(QStringLiteral("milk"), {}, 100).size(), 40);
            auto fromAnotherThread =
                std::async(std::launch::async, [this] { return store->TodoById(QStringLiteral("t7")); });
            EXPECT_TRUE(fromAnotherThread.get().has_value());

            // Room again: the same job goes through.
            OnWriterConnection(QStringLiteral("PRAGMA max_page_count = 1073741823"));
            failures.Clear();
            EXPECT_TRUE(RunJob(run)) << failures.Lines().join(u'\n').toStdString();
            EXPECT_NE(Snapshot(), before);
        }
    }
    // The file is whole and opens again with everything written.
    const QStringList last = Snapshot();
    writer->Dispose();
    writer.reset();
    store->Dispose();
    store = LocalStore::Open(path);
    EXPECT_EQ(store->Query<QString>(QStringLiteral("PRAGMA integrity_check"),
                                    [](const SqliteStatement& row) { return row.Text(0); }),
              QStringList{QStringLiteral("ok")});
    EXPECT_EQ(Snapshot(), last);
}

TEST_F(StoreDiskFullTest, ABackupThatCannotBeWrittenLeavesTheDataFileAndOlderCopies)
{
    // More rows than the limit below lets a copy hold.
    QList<Operation> ops;
    for (int i = 0; i < 60; ++i)
        ops.append(clock->Stamp(QStringLiteral("todo"), QStringLiteral("big%1").arg(i), QStringLiteral("notes"), LongNotes));
    ASSERT_TRUE(RunJob([ops](LocalStore& s) { s.AppendLocalBatch(ops); }));
    StoreBackups backups(store, path);
    ASSERT_TRUE(RunJob([&](LocalStore&) { backups.CreateDaily(Date::FromYmd(2024, 5, 1)); }));
    const QString older = QDir(backups.Folder()).filePath(QStringLiteral("tasks-2024-05-01.db"));
    const QByteArray olderHash = FileHash(older);
    OnWriterConnection(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QByteArray dataHash = FileHash(path);
    const QStringList before = Snapshot();

    failures.Clear();
    {
        const FileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(RunJob([&](LocalStore&) { backups.CreateDaily(Date::FromYmd(2024, 5, 2)); }));
    }
    ASSERT_EQ(failures.Lines().size(), 1);
    EXPECT_EQ(QDir(backups.Folder()).entryList(QDir::Files), QStringList{QStringLiteral("tasks-2024-05-01.db")});
    EXPECT_EQ(FileHash(older), olderHash);
    EXPECT_EQ(FileHash(path), dataHash);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(backups.List().size(), 1);

    // With room again the copy of that day is made.
    EXPECT_TRUE(RunJob([&](LocalStore&) { backups.CreateDaily(Date::FromYmd(2024, 5, 2)); }));
    EXPECT_EQ(backups.List().size(), 2);
}
