/*
 * Drives the process-wide AppData slots through opening, daily backup, closing and restoring, with
 * real files in a temporary folder and a fake time. That state outlives a test, so SetUp installs
 * the time before anything opens, and TearDown closes the store and clears the test hooks.
 * Asynchronous calls answer a QFuture, which a test first pumps with the event loop and then
 * awaits or reads for its result or error. Jobs posted to the writer have no future, so their
 * failures are collected from WriteFailed, and logged failures are read back from the log files.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDay.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Foundation::IOException;
using Quillmere::Foundation::ObjectDisposedException;
using Quillmere::Testing::TempFolder;
using namespace std::chrono_literals;

namespace {

// The slots share this one message, so a change of its wording in AppData has to be made here too.
const QString NotOpenText = QStringLiteral("The store opens at start (AppData.OpenAsync) before the shell reads it.");

// Waits for the future while the event loop runs, as the UI thread does.
template <typename T> void Pump(const QFuture<T>& future)
{
    // The deadline uses the steady clock, which neither the fake time of the fixture nor a change
    // of the system time can move.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!future.isFinished() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A fatal assertion leaves only the function it stands in, so after a timeout the caller still
    // goes on with its next line. It also requires a void return type, which is why the result is
    // read from the future afterwards.
    ASSERT_TRUE(future.isFinished());
}

// Polls a condition that no future announces, such as a flag set on the writer's thread. It is
// tested before the deadline, so one that already holds answers true without running the event
// loop; after ten seconds the answer is false.
template <typename F> bool Eventually(F condition)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QByteArray ReadLogs(const QString& folder)
{
    // Log lines may still wait to be written, so the flush has to come before the files are read.
    Logging::AppLog::Flush();
    QByteArray all;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + u'/' + name);
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// Every failure AppData.WriteFailed reports while it lives.
class FailureRecorder {
public:
    // The handler captures this, so the object must stay where it is while subscribed. The mutex
    // and the list are initialised before the constructor's body runs, so a failure reported at
    // once finds them ready.
    FailureRecorder()
    {
        m_token = AppData::WriteFailed().Subscribe([this](const std::exception_ptr& error) {
            std::lock_guard lock(m_mutex);
            m_errors.push_back(error);
        });
    }
    // Unsubscribing in the destructor's body stops new reports before the list and the mutex are
    // destroyed.
    ~FailureRecorder() { AppData::WriteFailed().Unsubscribe(m_token); }
    std::vector<std::exception_ptr> Errors() const
    {
        // Failures can be added from another thread while a test polls, so the list is copied
        // under the lock and the caller never holds a reference into it.
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::exception_ptr> m_errors;
    StoreEvent<std::exception_ptr>::Token m_token = 0;
};

// Members are initialised in the order they are declared, so m_folder has to stand before m_path,
// which is built from it. The folder goes away only with the fixture, after TearDown has closed
// the store inside it.
class AppDataTest : public ::testing::Test {
protected:
    // 2026-03-10 09:00 UTC
    FakeTimeProvider* m_time = nullptr;
    // Shared with AppData, so that Advance on m_time moves the time AppData reads as well.
    std::shared_ptr<FakeTimeProvider> m_timeOwner = std::make_shared<FakeTimeProvider>(
        Instant::FromTicks(Instant::UnixEpochTicks + 1'773'133'200LL * 10'000'000LL));
    TempFolder m_folder;
    // Neither nested nor Tasks exists at first, so opening has to create both levels.
    QString m_path = m_folder.File(QStringLiteral("nested/Tasks/tasks.db"));
    AppSettings m_settings;

    void SetUp() override
    {
        m_time = m_timeOwner.get();
        AppData::SetTimeForTesting(m_timeOwner);
    }
    void TearDown() override
    {
        // The store is closed while the fake time is still installed. A test that already closed
        // it loses nothing, since a second close does nothing.
        AppData::Close();
        AppData::SetTimeForTesting(nullptr);
        AppData::SetReplaceForTesting(nullptr);
        Logging::AppLog::ResetForTesting();
    }

    void Open()
    {
        // OpenAsync gets the address of m_settings and writes the logged-through instant into it,
        // so the settings have to live as long as the opening runs. Await then rethrows an opening
        // error, which Pump alone would not show.
        const QFuture<void> opened = AppData::OpenAsync(m_path, &m_settings);
        Pump(opened);
        Quillmere::Foundation::Async::Await(opened);
    }
    QString DailyCopy() const
    {
        // The name follows the fake day, so after Advance(24h) this is the path of another copy.
        return StoreBackups::FolderOf(m_path) + u'/' + StoreBackups::DailyName(m_time->LocalToday());
    }
    static void SetMarker(const QString& value)
    {
        // Written through the writer and awaited, so the marker is in the store before the test
        // takes its next step.
        Quillmere::Foundation::Async::Await(AppData::Writer()->Run<bool>([value](LocalStore& store) {
            store.SetMeta(QStringLiteral("marker"), value);
            return true;
        }));
    }
    static std::shared_ptr<RestoreBackup> Prepare(const QString& backup)
    {
        // Works on the path AppData holds, so the store must have been opened before.
        return std::shared_ptr<RestoreBackup>(RestoreBackup::Prepare(backup, AppData::DataPath()));
    }
};

} // namespace

TEST(AppDataPath, ResolvesOptionThenVariableThenTheDataFolder)
{
    const QString fallback = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                 .filePath(QStringLiteral("Quillmere/Tasks/tasks.db"));
    struct Case {
        QStringList Arguments;
        const char* Variable; // nullptr: unset
        QString Expected;
    };
    const Case cases[] = {
        {{u"quillmere"_qs, u"--data-path"_qs, u"rel/t.db"_qs}, "/env/t.db", u"rel/t.db"_qs},
        {{u"quillmere"_qs}, "/env/t.db", u"/env/t.db"_qs},
        {{u"quillmere"_qs}, " \t ", fallback},
        {{u"quillmere"_qs}, "", fallback},
        {{u"quillmere"_qs}, nullptr, fallback},
        {{u"quillmere"_qs, u"--data-path"_qs}, nullptr, fallback}, // an option without a value
    };
    for (const Case& c : cases) {
        // Arguments and environment belong to the whole process, so each row sets both anew and
        // nothing carries over from the row before.
        Launch::SetArguments(c.Arguments);
        if (c.Variable)
            qputenv("QUILLMERE_DATA_PATH", c.Variable);
        else
            qunsetenv("QUILLMERE_DATA_PATH");
        EXPECT_EQ(AppData::ResolvePath(), c.Expected) << c.Arguments.join(u' ').toStdString();
    }
    // Later tests in this process would otherwise see the last row's arguments.
    qunsetenv("QUILLMERE_DATA_PATH");
    Launch::SetArguments({});
}

TEST_F(AppDataTest, EverySlotAnswersTheNotOpenErrorBeforeOpeningAndAfterClose)
{
    // Run both before the first opening and after a close, as the two states must look the same
    // from outside. BackupDailyAsync throws at the call itself here and does not hand out a failed
    // future.
    const auto expectClosed = [] {
        EXPECT_FALSE(AppData::IsOpen());
        EXPECT_THROW_MESSAGE(AppData::Store(), InvalidOperationException, NotOpenText);
        EXPECT_THROW_MESSAGE(AppData::Writer(), InvalidOperationException, NotOpenText);
        EXPECT_THROW_MESSAGE(AppData::Clock(), InvalidOperationException, NotOpenText);
        EXPECT_THROW_MESSAGE(AppData::Undo(), InvalidOperationException, NotOpenText);
        EXPECT_THROW_MESSAGE(AppData::BackupDailyAsync(Date::MinValue()), InvalidOperationException, NotOpenText);
        EXPECT_THROW_MESSAGE(AppData::NewRepeatDay(), InvalidOperationException, NotOpenText);
    };
    expectClosed();
    // Missing settings are refused at the call too, so there is no future to pump.
    EXPECT_THROW(AppData::OpenAsync(m_path, nullptr), Quillmere::Foundation::ArgumentNullException);

    Open();
    EXPECT_TRUE(AppData::IsOpen());
    EXPECT_EQ(AppData::Clock(), AppData::Clock()); // made once
    EXPECT_EQ(AppData::Clock()->DeviceId(), AppData::Store()->DeviceId());
    EXPECT_NE(AppData::NewRepeatDay(), nullptr);

    AppData::Close();
    expectClosed();
    EXPECT_EQ(AppData::DataPath(), m_path); // the path stays
    AppData::Close();                       // a second close finds nothing to do
}

TEST_F(AppDataTest, ThePartsReadTheSlotsAndTheTimeThroughTheInstalledOpenData)
{
    // The reference is taken while the store is closed and kept through opening and closing. It
    // must look up the slots at each call, as a copy made here would go on answering that nothing
    // is open.
    const OpenData& data = OpenData::Current();
    EXPECT_FALSE(data.IsOpen());
    EXPECT_THROW_MESSAGE(data.Store(), InvalidOperationException, NotOpenText);
    EXPECT_EQ(data.Time(), m_timeOwner);

    Open();
    EXPECT_TRUE(data.IsOpen());
    EXPECT_EQ(data.Store(), AppData::Store());
    EXPECT_EQ(data.Writer(), AppData::Writer());
    EXPECT_EQ(data.Clock(), AppData::Clock());
    EXPECT_EQ(data.Undo(), AppData::Undo());
    const QFuture<bool> backup = data.BackupDailyAsync(m_time->LocalToday());
    Pump(backup);
    EXPECT_TRUE(backup.result());
    EXPECT_TRUE(QFileInfo::exists(DailyCopy()));

    AppData::Close();
    EXPECT_FALSE(data.IsOpen());
    EXPECT_THROW_MESSAGE(data.Writer(), InvalidOperationException, NotOpenText);
}

TEST_F(AppDataTest, TheFirstOpeningSavesTheLoggedThroughInstantAndMakesTheDailyBackup)
{
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(m_path).absolutePath()));
    ASSERT_FALSE(m_settings.LogbookLoggedThrough.has_value());
    Open();

    ASSERT_TRUE(m_settings.LogbookLoggedThrough.has_value());
    EXPECT_EQ(m_settings.LogbookLoggedThrough->Utc, m_time->UtcNow());
    // Reading the file back shows that the instant was saved and not just set in memory.
    EXPECT_EQ(SettingsFile::Load(SettingsFile::ResolvePath()).LogbookLoggedThrough, m_settings.LogbookLoggedThrough);
    EXPECT_EQ(AppData::Store()->LogbookPolicy().LoggedThrough(), m_settings.LogbookLoggedThrough);
    EXPECT_EQ(AppData::Store()->LogbookPolicy().Mode(), u"Daily"_qs);
    EXPECT_TRUE(QFileInfo::exists(m_path));
    EXPECT_TRUE(QFileInfo::exists(DailyCopy()));
    EXPECT_EQ(AppData::DataPath(), m_path);

    // Today's copy exists: the job still ran, so the answer is true, and no second copy appears.
    const QFuture<bool> again = AppData::BackupDailyAsync(m_time->LocalToday());
    Pump(again);
    EXPECT_TRUE(again.result());
    EXPECT_EQ(QDir(StoreBackups::FolderOf(m_path)).entryList(QDir::Files).size(), 1);

    // A second opening keeps the instant it found.
    AppData::Close();
    // With the time moved from 09:00 to 10:00, an instant taken anew would differ from the one
    // kept.
    const auto first = m_settings.LogbookLoggedThrough;
    m_time->Advance(1h);
    Open();
    EXPECT_EQ(m_settings.LogbookLoggedThrough, first);
}

TEST_F(AppDataTest, AStoreThatCannotOpenIsLoggedAndPublishesNothing)
{
    const QString logs = m_folder.File(QStringLiteral("logs"));
    Logging::AppLog::Start(logs);
    // The folder takes the name tasks.db, so no database file can be created or opened there.
    QDir().mkpath(m_path); // a folder where the file should be
    const QFuture<void> opened = AppData::OpenAsync(m_path, &m_settings);
    Pump(opened);
    EXPECT_ANY_THROW(Quillmere::Foundation::Async::Await(opened));
    EXPECT_FALSE(AppData::IsOpen());
    EXPECT_TRUE(ReadLogs(logs).contains("The store could not be opened, data tasks.db"));
}

TEST_F(AppDataTest, ADailyBackupThatFailsIsLoggedAndAnswersFalse)
{
    const QString logs = m_folder.File(QStringLiteral("logs"));
    Logging::AppLog::Start(logs);
    Open();
    // A file in the place of the backup folder makes tomorrow's copy fail.
    m_time->Advance(24h);
    const QString folder = StoreBackups::FolderOf(m_path);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QFuture<bool> backup = AppData::BackupDailyAsync(m_time->LocalToday());
    Pump(backup);
    // The failure is turned into false inside the job. Had it been left in the future, result()
    // would throw here.
    EXPECT_FALSE(backup.result());
    EXPECT_TRUE(ReadLogs(logs).contains("Daily backup failed: ")) << ReadLogs(logs).toStdString();
}

TEST_F(AppDataTest, CloseGivesABusyWriterTwoAndAHalfSecondsAndItsLateJobFailsThroughWriteFailed)
{
    const QString logs = m_folder.File(QStringLiteral("logs"));
    Logging::AppLog::Start(logs);
    Open();
    FailureRecorder failures;
    // Holds the job in the writer until the test has seen Close give up. If an assertion ends the
    // test early, destroying the promise also makes the future ready, so the job is not left
    // waiting.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto started = std::make_shared<std::atomic<bool>>(false);
    // The future and the flag are captured by value because the job outlasts Close and may outlast
    // this function's locals.
    AppData::Writer()->Post([opened, started](LocalStore& store) {
        started->store(true);
        opened.wait();
        store.SetMeta(QStringLiteral("late"), QStringLiteral("1"));
    });
    // Close must meet a job that is already running, not one still in the queue.
    ASSERT_TRUE(Eventually([&] { return started->load(); }));

    const auto before = std::chrono::steady_clock::now();
    AppData::Close();
    // The wait is two and a half seconds; the bound of 2400 ms leaves a little room for timer
    // precision.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 2400ms);
    EXPECT_FALSE(AppData::IsOpen());
    EXPECT_THROW_MESSAGE(AppData::Store(), InvalidOperationException, NotOpenText);
    EXPECT_TRUE(
        ReadLogs(logs).contains("The store's writer did not finish within 00:00:02.5000000 as the window closed"))
        << ReadLogs(logs).toStdString();

    // The job goes on only now, with the store already closed under it, so its SetMeta throws.
    // Waiting for the report also keeps the recorder alive until the failure has arrived.
    gate.set_value();
    ASSERT_TRUE(Eventually([&] { return !failures.Errors().empty(); }));
    EXPECT_THROW(std::rethrow_exception(failures.Errors().front()), ObjectDisposedException);
    EXPECT_TRUE(ReadLogs(logs).contains("The store could not be opened, data "));
}

TEST_F(AppDataTest, ARestoreReplacesTheFileAndLeavesTheStoreClosedWithTheUndoLogInPlace)
{
    Open();
    SetMarker(QStringLiteral("after the backup"));
    // Unlike Close, a restore leaves this slot filled, so the same object must still be there
    // afterwards while the store and the clock answer the not-open error.
    const auto undo = AppData::Undo();
    const auto prepared = Prepare(DailyCopy());

    const QFuture<void> restored = AppData::RestoreAsync(prepared);
    Pump(restored);
    EXPECT_NO_THROW(Quillmere::Foundation::Async::Await(restored));
    EXPECT_FALSE(AppData::IsOpen());
    EXPECT_THROW_MESSAGE(AppData::Store(), InvalidOperationException, NotOpenText);
    EXPECT_THROW_MESSAGE(AppData::Clock(), InvalidOperationException, NotOpenText);
    EXPECT_EQ(AppData::Undo(), undo);
    EXPECT_EQ(AppData::DataPath(), m_path);
    EXPECT_EQ(QDir(StoreBackups::FolderOf(m_path)).entryList({u"before-restore-*.db"_qs}, QDir::Files).size(), 1);

    // An undo now reaches a stopped writer: it fails through WriteFailed and touches nothing.
    {
        // The count is checked right after RecordStep without running the event loop, so the
        // failure has to be reported within the call. The block ends the subscription before the
        // store opens again.
        FailureRecorder failures;
        undo->RecordStep({}, {}, [](LocalStore&, DeviceClock&) { return LocalActionResult{}; });
        ASSERT_EQ(failures.Errors().size(), 1u);
        EXPECT_THROW_MESSAGE(std::rethrow_exception(failures.Errors().front()), InvalidOperationException,
                             StoreWriter::StoppedMessage());
    }

    // The new file is the backup, made before the marker was written.
    Open();
    EXPECT_FALSE(AppData::Store()->Meta(QStringLiteral("marker")).has_value());
    prepared->Dispose();
}

TEST_F(AppDataTest, AReplacementFailingWithAnInputOutputErrorReopensTheOldStoreWithAnEmptyHistory)
{
    Open();
    SetMarker(QStringLiteral("old"));
    const auto oldUndo = AppData::Undo();
    // The entry makes the old history non-empty, so the empty stack at the end proves a new undo
    // log and not an untouched one.
    oldUndo->Push(std::make_shared<History::UndoEntry>());
    const auto prepared = Prepare(DailyCopy());
    QFile::remove(prepared->StagingPath()); // the move of the staged copy now fails

    const QFuture<void> restored = AppData::RestoreAsync(prepared);
    Pump(restored);
    // The caller gets the error although the old store is open again by the time the future
    // finishes.
    EXPECT_THROW(Quillmere::Foundation::Async::Await(restored), IOException);
    ASSERT_TRUE(AppData::IsOpen());
    EXPECT_EQ(AppData::Store()->Meta(QStringLiteral("marker")), u"old"_qs);
    EXPECT_NE(AppData::Undo(), oldUndo);
    EXPECT_TRUE(AppData::Undo()->UndoStack().isEmpty());
}

TEST_F(AppDataTest, AReplacementFailingOtherwisePassesTheErrorOnWithoutReopening)
{
    Open();
    const auto prepared = Prepare(DailyCopy());
    // The hook stands in for the move of the file and throws something other than an IOException,
    // the kind of error that leads to reopening. TearDown removes it, so later tests replace files
    // for real.
    AppData::SetReplaceForTesting(
        [](RestoreBackup&) { throw Quillmere::Foundation::FormatException(QStringLiteral("not a move")); });

    const QFuture<void> restored = AppData::RestoreAsync(prepared);
    Pump(restored);
    EXPECT_THROW(Quillmere::Foundation::Async::Await(restored), Quillmere::Foundation::FormatException);
    for (int i = 0; i < 20; ++i) // a reopen, were one queued, would run here
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(AppData::IsOpen());
    EXPECT_THROW_MESSAGE(AppData::Store(), InvalidOperationException, NotOpenText);
    // With no store open, a second restore is refused at the call, even with the same prepared
    // backup.
    EXPECT_THROW_MESSAGE(AppData::RestoreAsync(prepared), InvalidOperationException, NotOpenText);
    prepared->Dispose();
}
