/*
 * Drives a real MainWindow through startup, closing, session end and the restore of a backup, over
 * a real data file in a temporary folder. Fakes stand in for the hosts, the shell services and the
 * shell page; they write the calls they get to one shared journal, so a test can check both what
 * was called and in which order. Much of the work is queued on the Qt event loop, so tests turn
 * the loop with Eventually or Pump before they look. The last tests cover placement rules, the
 * placeholder page, the sync banner and the info bar.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/SqliteFileError.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Host/App.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/AppHosts.h"
#include "Quillmere.Tasks.App/Host/MainWindow.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Host/ShellServices.h"
#include "Quillmere.Tasks.App/Host/SyncBannerBar.h"
#include "Quillmere.Tasks.App/Host/SyncHost.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/LogFiles.h"
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/common/TestSupport.h"
#include "tests/support/PlaceholderShellPage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <QPromise>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::IOException;
using Quillmere::Testing::PlaceholderShellPage;
using Quillmere::Testing::TempFolder;
using namespace std::chrono_literals;

namespace {

// Turns the event loop until the condition holds. The condition is tested before the clock, so one
// that already holds returns at once without running any event. The answer is false when the limit
// passes, and the caller has to check it.
template <typename F> bool Eventually(F condition, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop for the whole time with no early end. It serves to show that something does
// not happen, where there is no condition to wait for, and to let a queued step settle.
void Pump(std::chrono::milliseconds time = 100ms)
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A small file system of its own over a folder (tmpfs, 1 MiB), detached when it goes (the log may
// still hold a file open on it). Mounting needs CAP_SYS_ADMIN.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : m_folder(QFile::encodeName(folder))
    {
        // A failed mount leaves the flag false, so the destructor won't detach a file system this
        // object didn't mount. The caller asks Mounted and skips its test.
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    // A copy would detach the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }

    // Takes every byte of room that is left with one file.
    static void Fill(const QString& path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray chunk(64 * 1024, 'x');
        // Starts with 64 KiB pieces and halves the size whenever a write falls short: 65536, 32768
        // and so on down to 1, then 0 ends the loop. Large pieces alone would leave a rest smaller
        // than one piece free.
        for (qsizetype size = chunk.size(); size > 0; size /= 2)
            while (::write(fd, chunk.constData(), std::size_t(size)) == ssize_t(size)) {
            }
        // The last write tried was a single byte and failed, so errno is its error. It is copied
        // before close, which may change it.
        const int error = errno;
        ::close(fd);
        EXPECT_EQ(error, ENOSPC);
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// A file that can't be opened gives the same empty array as an empty file, so a test that compares
// contents first checks that they aren't empty.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A future the test finishes by hand (or never).
struct Held {
    QPromise<void> Promise;
    QFuture<void> Future;
    Held()
    {
        // From here the future counts as running, so isFinished stays false until Finish is
        // called.
        Promise.start();
        Future = Promise.future();
    }
    // The tests that hold a stop call this before they end, so whatever still waits on the future
    // can complete.
    void Finish() { Promise.finish(); }
};

// The hosts of the window as a script: every call is one entry of the shared journal.
class FakeHosts final : public AppHosts {
public:
    explicit FakeHosts(QStringList& journal) : m_journal(journal) {}

    // The Hold flags are read when the matching method is called, so a test sets them before that.
    // Changing one later has no effect on a future already handed out.
    bool HoldSourcesStop = false;
    bool HoldSyncStop = false;
    bool HoldPrepare = false;
    bool SourcesReady = true;
    bool RestartResult = true;
    std::optional<QString> Ready;
    QString Banner;
    Held SourcesStop;
    Held SyncStop;
    QPromise<bool> Prepare;

    // Sets the state that SyncExists reports; DisposeSync clears it again. After a restore that
    // reopens the store this runs a second time.
    void PrepareSync(Platform::UiDispatcher&) override
    {
        m_journal << QStringLiteral("PrepareSync");
        m_sync = true;
    }
    bool SyncExists() const override { return m_sync; }
    void StartSyncTransport() override { m_journal << QStringLiteral("StartTransport"); }
    // A call without a limit is kept as -1, so a test can tell "use your own limit" from a number:
    // closing the window gives -1, a session end gives 1000. The limit isn't applied here, so a
    // held stop outlasts it.
    QFuture<void> StopSyncAsync(std::optional<std::chrono::milliseconds> limit) override
    {
        // Counted apart from the journal: the test reads the limit it was asked with.
        m_lastSyncLimit = limit ? limit->count() : -1;
        ++m_syncStops;
        return HoldSyncStop ? SyncStop.Future : Quillmere::Foundation::Async::Completed();
    }
    QFuture<void> StopSyncForReplacementAsync() override
    {
        m_journal << QStringLiteral("StopSyncForReplacement");
        return Quillmere::Foundation::Async::Completed();
    }
    void DisposeSync() override
    {
        m_journal << QStringLiteral("DisposeSync");
        m_sync = false;
    }
    QString SyncBannerText() const override { return Banner; }
    void StartUpdates(Platform::UiDispatcher&) override { m_journal << QStringLiteral("StartUpdates"); }
    std::optional<QString> ReadyUpdateVersion() const override { return Ready; }
    void ApplyUpdateAndRestart() override { m_journal << QStringLiteral("ApplyUpdate"); }
    QFuture<bool> PrepareSourcesAsync(Platform::UiDispatcher&) override
    {
        m_journal << QStringLiteral("PrepareSources");
        // A new preparation forgets the earlier stop, so the next StopSourcesAsync is written to
        // the journal again. Without this, sources started anew after a failed restore would still
        // count as stopping.
        m_stop.reset();
        // A held preparation stays open until the test adds a result and finishes the promise
        // itself.
        if (HoldPrepare) {
            Prepare.start();
            return Prepare.future();
        }
        return Quillmere::Foundation::Async::FromResult(SourcesReady);
    }
    void StartSources(QWidget*) override { m_journal << QStringLiteral("StartSources"); }
    // The first call after a preparation is journaled and its future is kept; later calls get the
    // same future. One "StopSources" entry therefore means one stop, even if the window asked
    // several times.
    QFuture<void> StopSourcesAsync() override
    {
        if (!m_stop) {
            m_journal << QStringLiteral("StopSources");
            m_stop = HoldSourcesStop ? SourcesStop.Future : Quillmere::Foundation::Async::Completed();
        }
        return *m_stop;
    }
    // True as well when no stop was asked for, so SourcesStopping is needed to tell "not asked"
    // from "finished".
    bool SourcesStopped() const override { return !m_stop || m_stop->isFinished(); }
    bool SourcesStopping() const override { return m_stop.has_value(); }
    // With RestartResult false the new process counts as not started, after the restart was still
    // journaled.
    bool TryRestartAfterRestore() override
    {
        m_journal << QStringLiteral("Restart");
        return RestartResult;
    }

    int SyncStops() const { return m_syncStops; }
    qint64 LastSyncLimit() const { return m_lastSyncLimit; }

private:
    QStringList& m_journal;
    bool m_sync = false;
    // No value until a stop is asked for, then that stop's future, finished or not.
    std::optional<QFuture<void>> m_stop;
    // These two are atomic and StopSyncAsync leaves the journal alone, since the journal is a
    // plain list without a lock.
    std::atomic<int> m_syncStops{0};
    std::atomic<qint64> m_lastSyncLimit{0};
};

class FakeServices final : public IShellServices {
public:
    explicit FakeServices(QStringList& journal) : m_journal(journal) {}
    void AttachWindowShortcuts(QWidget*) override { m_journal << QStringLiteral("Shortcuts"); }
    void StartQuickEntry(QWidget*) override { m_journal << QStringLiteral("QuickEntryStart"); }
    void StopQuickEntry() override { m_journal << QStringLiteral("QuickEntryStop"); }
    void NotifyInputLanguageChanged() override { m_journal << QStringLiteral("InputLanguage"); }
    // A plain empty widget owned by its parent; the real bar is tested through ShellServices
    // further down.
    QWidget* CreateSyncBanner(QWidget* parent) override { return new QWidget(parent); }
    void AttachSyncBanner(QWidget*) override { m_journal << QStringLiteral("AttachBanner"); }
    // Completes at once, so no dialog holds up the test. ErrorsShown finds these entries by their
    // "Error: " prefix.
    QFuture<void> ShowErrorAsync(QWidget*, const QString& text) override
    {
        m_journal << QStringLiteral("Error: ") + text;
        return Quillmere::Foundation::Async::Completed();
    }

private:
    QStringList& m_journal;
};

// Widget and page in one object, so a pointer from the window can be cast back to this type. The
// key is fixed when it is made; a test that wants another key sets m_shellKey before the window
// builds its shell.
class FakeShell final : public QWidget, public IShellPage {
public:
    FakeShell(QStringList& journal, QString key) : m_journal(journal), m_key(std::move(key))
    {
        setObjectName(QStringLiteral("ShellPage"));
    }
    QWidget* Widget() override { return this; }
    QString CurrentKey() const override { return m_key; }
    void SuspendForRestore() override { m_journal << QStringLiteral("Suspend"); }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    bool IsEnabled() const override { return isEnabled(); }
    bool IsPaneOpen() const override { return m_pane; }
    void SetPaneOpen(bool open) override { m_pane = open; }
    void FocusHome(const QString& reason) override { m_journal << QStringLiteral("Focus ") + reason; }
    void SetRestoreCallback(RestoreCallback callback) override { Restore = std::move(callback); }
    void SetPaneToggle(std::function<bool()> toggle) override { Toggle = std::move(toggle); }

    // Public, so a test can call what the window put in, as the page's own controls would. Both
    // are empty until the window fills them.
    RestoreCallback Restore;
    std::function<bool()> Toggle;

private:
    QStringList& m_journal;
    QString m_key;
    bool m_pane = false;
};

class MainWindowTest : public ::testing::Test {
protected:
    // Stands first because the paths below are built from it, and members are initialized in the
    // order of their declaration.
    TempFolder m_folder;
    QString m_data = m_folder.File(QStringLiteral("data/tasks.db"));
    QString m_logs = m_folder.File(QStringLiteral("data/logs")); // where the log of the data file goes
    // Declared before the two fakes, which keep a reference to it, so it is made before them and
    // destroyed after them.
    QStringList m_journal;
    FakeHosts m_hosts{m_journal};
    FakeServices m_services{m_journal};
    std::unique_ptr<MainWindow> m_window;
    int m_exits = 0;
    // No value until StartupFinished comes, then whether the store opened. Tests of a failing
    // start wait for this, because ShellStarted doesn't come then.
    std::optional<bool> m_startup;
    bool m_shellStarted = false;
    // The list key the fake shell shows.
    QString m_shellKey = QStringLiteral("list:today");

    void SetUp() override
    {
        // Set before the log, the settings or a window is used, so that the data file and what
        // lies beside it land in the temporary folder.
        qputenv("QUILLMERE_DATA_PATH", m_data.toUtf8());
        Logging::AppLog::Start(m_logs);
        Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
        // The current settings are shared by the whole process, so a placement or list left by an
        // earlier test would change how this one starts.
        AppSettings::Current().Window.reset();
        AppSettings::Current().SelectedList.reset();
    }
    void TearDown() override
    {
        // The window goes first, while the store, the log and the strings it may use are still
        // there. The replacement hook is cleared too, or the next restore in this process would
        // fail in the same way.
        m_window.reset();
        AppData::Close();
        AppData::SetReplaceForTesting(nullptr);
        Logging::AppLog::ResetForTesting();
        Strings::ResetForTesting();
        qunsetenv("QUILLMERE_DATA_PATH");
    }

    // Builds the window without showing it, which matters because the store opens at the first
    // show. The signals are connected before that, so none is missed. The factory runs again for
    // each new shell and reads m_shellKey at that moment.
    MainWindow& Make()
    {
        m_window = std::make_unique<MainWindow>(m_hosts, m_services,
                                                [this] { return std::make_unique<FakeShell>(m_journal, m_shellKey); });
        QObject::connect(m_window.get(), &MainWindow::ExitActionsRan, [this] { ++m_exits; });
        QObject::connect(m_window.get(), &MainWindow::StartupFinished, [this](bool open) { m_startup = open; });
        QObject::connect(m_window.get(), &MainWindow::ShellStarted, [this] { m_shellStarted = true; });
        return *m_window;
    }
    // Shows the window and waits for the shell's first-frame action.
    MainWindow& Start()
    {
        Make().show();
        // An EXPECT, since a function that returns a reference can't use ASSERT; after a timeout
        // the test carries on and its own checks fail.
        EXPECT_TRUE(Eventually([this] { return m_shellStarted; }));
        return *m_window;
    }
    // The cast holds because the factory in Make builds nothing but FakeShell. A window without a
    // shell gives null.
    FakeShell* Shell() const { return static_cast<FakeShell*>(m_window->Shell()); }

    int Count(const QString& entry) const { return static_cast<int>(m_journal.count(entry)); }
    QByteArray Logs() const
    {
        // Lines may still be waiting to be written, so they are flushed before the files are read.
        Logging::AppLog::Flush();
        QByteArray all;
        for (const QString& name : QDir(m_logs).entryList(QDir::Files, QDir::Name)) {
            QFile file(m_logs + u'/' + name);
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
    // Today's copy, made when the store opened: a valid backup to restore.
    QString DailyBackup() const
    {
        const QString folder = Quillmere::Tasks::Sync::Client::StoreBackups::FolderOf(m_data);
        const QStringList copies = QDir(folder).entryList({QStringLiteral("tasks-*.db")}, QDir::Files);
        // An empty answer means that no copy was made; the caller has to check for it before
        // restoring.
        return copies.isEmpty() ? QString() : folder + u'/' + copies.first();
    }
    QString BrokenBackup() const
    {
        // The file exists and can be read but isn't a database, so a restore gets as far as
        // validation and fails there.
        const QString path = m_folder.File(QStringLiteral("broken.db"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a database at all, only words");
        return path;
    }
    // Waits until the restore has ended, whether it succeeded or not. The outcome is read from the
    // journal, the window and the store, not from the future.
    void Restore(const QString& backup)
    {
        const QFuture<void> done = m_window->RestoreAsync(backup);
        ASSERT_TRUE(Eventually([&] { return done.isFinished(); }));
    }
    QStringList ErrorsShown() const { return m_journal.filter(QRegularExpression(QStringLiteral("^Error: "))); }
};

} // namespace

TEST_F(MainWindowTest, TheStoreOpensOnceShownAndSyncQuickEntryAndSourcesStartAfterTheShellsFirstFrame)
{
    MainWindow& window = Make();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillmere Tasks"));
    EXPECT_FALSE(window.windowIcon().isNull());
    Pump(50ms);
    EXPECT_FALSE(AppData::IsOpen()); // not before the first show
    window.show();
    ASSERT_TRUE(Eventually([this] { return m_shellStarted; }));
    EXPECT_TRUE(AppData::IsOpen());
    // The whole journal is compared, so a call that is missing, added or moved fails here. The
    // shell gets the focus before quick entry, the sync transport and the sources start.
    EXPECT_EQ(m_journal, (QStringList{QStringLiteral("Shortcuts"), QStringLiteral("PrepareSync"),
                                      QStringLiteral("AttachBanner"), QStringLiteral("StartUpdates"),
                                      QStringLiteral("PrepareSources"), QStringLiteral("Focus FinishStartupAsync"),
                                      QStringLiteral("QuickEntryStart"), QStringLiteral("StartTransport"),
                                      QStringLiteral("StartSources")}));
    ASSERT_NE(Shell(), nullptr);
    EXPECT_EQ(Shell()->parentWidget(), window.ContentHost());
    // Exactly one direct child: nothing shown before the shell is left behind in the host.
    EXPECT_EQ(window.ContentHost()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_FALSE(window.PreviousSessionNotice()->IsOpen());
    EXPECT_FALSE(window.StoreFailureNotice()->IsOpen());
}

// The first close request is turned down and starts the stop; the window closes itself when that
// is done. The held sources stop keeps the test between the two moments, where a second request
// must change nothing.
TEST_F(MainWindowTest, TwoQuickCloseRequestsStopOnceThenTheWindowClosesItselfAndTheExitActionsRunOnce)
{
    m_hosts.HoldSourcesStop = true;
    MainWindow& window = Start();
    window.close();
    window.close();
    Pump(50ms);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Stopping());
    EXPECT_EQ(Count(QStringLiteral("StopSources")), 1);
    EXPECT_EQ(m_hosts.SyncStops(), 0); // sync waits for the sources
    EXPECT_EQ(m_exits, 0);

    m_hosts.SourcesStop.Finish();
    ASSERT_TRUE(Eventually([&] { return !window.isVisible(); }));
    EXPECT_EQ(m_hosts.SyncStops(), 1);
    EXPECT_EQ(m_hosts.LastSyncLimit(), -1); // the host's own 3 seconds
    EXPECT_EQ(m_exits, 1);
    EXPECT_FALSE(AppData::IsOpen()); // the sources stopped, so the store closed
    EXPECT_EQ(AppSettings::Current().SelectedList, QStringLiteral("list:today"));
    EXPECT_TRUE(AppSettings::Current().Window.has_value());
    const qsizetype stop = m_journal.indexOf(QStringLiteral("QuickEntryStop"));
    // The order on the way out: quick entry ends first, then the shell is suspended, then sync is
    // disposed.
    EXPECT_LT(stop, m_journal.indexOf(QStringLiteral("Suspend")));
    EXPECT_LT(m_journal.indexOf(QStringLiteral("Suspend")), m_journal.indexOf(QStringLiteral("DisposeSync")));
    EXPECT_EQ(Logs().count("Clean exit, data tasks.db"), 1);

    window.close(); // closing again does nothing more
    Pump(50ms);
    EXPECT_EQ(m_exits, 1);
}

// Keys that begin with "search:", "tag:" or "view:" name passing views, so the list remembered
// before them must survive the exit. Each case is a full run of the window, from start to close.
TEST_F(MainWindowTest, QuittingOnASearchATagOrATemporaryViewKeepsTheRememberedListToStartWith)
{
    struct Case {
        QString shown;
        QString stored;
    };
    const Case cases[] = {
        {QStringLiteral("search:milk"), QStringLiteral("project:p1")},
        {QStringLiteral("tag:t1"), QStringLiteral("project:p1")},
        {QStringLiteral("view:repeating"), QStringLiteral("list:upcoming")},
        {QStringLiteral("view:deadlines"), QStringLiteral("settings")},
        // a list the shell shows is stored as it is
        {QStringLiteral("area:a1"), QStringLiteral("area:a1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // Where the shown key is to be stored, the run begins with another remembered list.
        // Otherwise the check would pass even if nothing had been written.
        const QString remembered = c.stored == c.shown ? QStringLiteral("list:inbox") : c.stored;
        AppSettings::Current().SelectedList = remembered;
        AppSettings::Current().Save();
        m_shellKey = c.shown;
        // Start waits for this flag; left true from the round before, it would return before the
        // new shell is there.
        m_shellStarted = false;
        m_exits = 0;
        MainWindow& window = Start();
        window.close();
        ASSERT_TRUE(Eventually([&] { return m_exits == 1; }));
        EXPECT_EQ(AppSettings::Current().SelectedList, c.stored);
        // Loaded from the file again, which shows that the key was saved and not just set in
        // memory.
        EXPECT_EQ(SettingsFile::Load(SettingsFile::ResolvePath()).SelectedList, c.stored);
        m_window.reset();
        AppData::Close();
    }
}

// OnSessionEnding gives up its wait and runs the exit actions, but the store stays open because
// sources that haven't stopped may still be using it. Compare the close test above, where the stop
// finishes and the store is closed.
TEST_F(MainWindowTest, SourcesStillRunningAtExitLeaveTheStoreOpen)
{
    m_hosts.HoldSourcesStop = true;
    MainWindow& window = Start();
    window.OnSessionEnding(); // the sources never finish stopping
    EXPECT_EQ(m_exits, 1);
    EXPECT_TRUE(AppData::IsOpen());
    m_hosts.SourcesStop.Finish();
}

// The session end overtakes a close that is still waiting for the sources. It runs the exit
// actions itself; when the sources finish later, the waiting close goes on and hides the window
// without running them again.
TEST_F(MainWindowTest, ASessionEndAfterACloseBeganStillRunsTheExitActionsOnlyOnce)
{
    m_hosts.HoldSourcesStop = true;
    MainWindow& window = Start();
    window.close();
    Pump(20ms);
    window.OnSessionEnding();
    EXPECT_EQ(m_exits, 1);
    m_hosts.SourcesStop.Finish();
    ASSERT_TRUE(Eventually([&] { return !window.isVisible(); }));
    Pump(50ms);
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(Count(QStringLiteral("StopSources")), 1);
    EXPECT_EQ(Logs().count("Clean exit, data tasks.db"), 1);
}

TEST_F(MainWindowTest, ASessionEndBeforeTheStoreOpenedSavesPlacementAndLogsTheCleanExit)
{
    // (A size above the window's minimum, which a smaller stored size is raised to.)
    AppSettings::Current().Window = WindowPlacement{40, 50, 900, 600};
    MainWindow& window = Make(); // never shown: the store never opens
    window.OnSessionEnding();
    EXPECT_EQ(m_exits, 1);
    EXPECT_FALSE(AppData::IsOpen());
    // Sync was never prepared, so there is nothing to stop.
    EXPECT_EQ(m_hosts.SyncStops(), 0);
    EXPECT_EQ(AppSettings::Current().Window, (WindowPlacement{40, 50, 900, 600}));
    // Without a shell there is no key to store, so the list stays unset instead of becoming an
    // empty key.
    EXPECT_FALSE(AppSettings::Current().SelectedList.has_value());
    QFile saved(SettingsFile::ResolvePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"window\""));
    EXPECT_TRUE(Logs().contains("Clean exit, data tasks.db"));
}

TEST_F(MainWindowTest, ASessionEndStopThatNeverCompletesEndsByItsLimitAndTheExitActionsStillRun)
{
    // The fake ignores the limit it is given and its future stays open, so the wait can end only
    // by the window's own limit.
    m_hosts.HoldSyncStop = true;
    MainWindow& window = Start();
    const auto began = std::chrono::steady_clock::now();
    window.OnSessionEnding();
    const auto waited = std::chrono::steady_clock::now() - began;
    // The 50 ms allow for a timer that fires slightly early; the upper bound below leaves room for
    // a slow machine.
    EXPECT_GE(waited, MainWindow::SessionEndWait - 50ms);
    EXPECT_LT(waited, 10s);
    EXPECT_EQ(m_hosts.LastSyncLimit(), 1000);
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(Count(QStringLiteral("DisposeSync")), 1);
    EXPECT_TRUE(Logs().contains("Clean exit, data tasks.db"));
    m_hosts.SyncStop.Finish();
}

TEST_F(MainWindowTest, AWindowClosedWhileSourcesPrepareBuildsNoShell)
{
    m_hosts.HoldPrepare = true;
    MainWindow& window = Make();
    window.show();
    // Waits until the preparation has been asked for, so the close falls between that request and
    // its result.
    ASSERT_TRUE(Eventually([&] { return m_journal.contains(QStringLiteral("PrepareSources")); }));
    window.close();
    ASSERT_TRUE(Eventually([&] { return !window.isVisible(); }));
    // The result arrives after the window has closed. It says that the sources are ready, yet what
    // was waiting for it must not build a shell or start them.
    m_hosts.Prepare.addResult(true);
    m_hosts.Prepare.finish();
    Pump(100ms);
    EXPECT_EQ(window.Shell(), nullptr);
    EXPECT_FALSE(m_journal.contains(QStringLiteral("StartSources")));
    EXPECT_EQ(m_exits, 1);
}

// A folder stands where the data file should be, so the open fails. The journal then holds just
// the shortcuts, which are attached before the store opens; nothing that depends on the store may
// follow.
TEST_F(MainWindowTest, AStoreThatCannotOpenShowsItsNoticeAndBuildsNothing)
{
    QDir().mkpath(m_data); // a folder where the file should be
    MainWindow& window = Make();
    window.show();
    ASSERT_TRUE(Eventually([this] { return m_startup.has_value(); }));
    EXPECT_FALSE(*m_startup);
    EXPECT_TRUE(window.StoreFailureNotice()->IsOpen());
    EXPECT_TRUE(window.StoreFailureNotice()->Message().contains(m_data));
    EXPECT_TRUE(window.StoreFailureNotice()->Message().contains(m_folder.File(QStringLiteral("data"))));
    EXPECT_EQ(window.Shell(), nullptr);
    EXPECT_EQ(m_journal, QStringList{QStringLiteral("Shortcuts")});
    EXPECT_TRUE(Logs().contains("The store could not be opened, data tasks.db"));
}

TEST_F(MainWindowTest, AReadOnlyDataFolderIsNamedInTheStoreNotice)
{
    // Opened for reading only, the store would fail every write later with a notice about free
    // disk space; refused at the open, the notice names what to mend.
    const QString data = m_folder.File(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    // Mode 0500 lets the owner list the folder but not create files in it. It goes back to 0700
    // before the notice is checked, so the folder can be written and removed again.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0500), 0);
    MainWindow& window = Make();
    window.show();
    ASSERT_TRUE(Eventually([this] { return m_startup.has_value(); }));
    ::chmod(QFile::encodeName(data).constData(), 0700);
    EXPECT_FALSE(*m_startup);
    EXPECT_TRUE(window.StoreFailureNotice()->IsOpen());
    EXPECT_EQ(window.StoreFailureNotice()->Message(),
              Strings::Format(QStringLiteral("Notice_StoreReadOnly"), {QFileInfo(data).absoluteFilePath()}));
    EXPECT_EQ(window.Shell(), nullptr);
    EXPECT_TRUE(Logs().contains("The store could not be opened, data tasks.db"));
}

TEST_F(MainWindowTest, AFullDiskIsNamedInTheStoreNoticeAndTheDataFileKeepsItsBytes)
{
    // A real file system with no room left: SQLite then fails to grow the write-ahead log's index
    // ("SQLite Error 10: disk I/O error", ENOSPC), and the log beside the data file cannot be written.
    const QString data = m_folder.File(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    // Mounted after the folder exists and before the store is made, because a mount hides what the
    // folder held before. It is detached at the end of the test body, ahead of TearDown.
    SmallDisk disk(data);
    if (!disk.Mounted())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs CAP_SYS_ADMIN)";
    {
        // A store with one change in it is made and closed first, so there is a data file whose
        // bytes the failing opens could damage.
        auto store = Quillmere::Tasks::Sync::Client::LocalStore::Open(m_data);
        Quillmere::Tasks::Sync::Client::DeviceClock clock(store->DeviceId());
        store->AppendLocalBatch({clock.Stamp(QStringLiteral("todo"), QStringLiteral("t1"), QStringLiteral("title"),
                                             QStringLiteral("\"Buy milk\""))});
        store->Dispose();
    }
    SmallDisk::Fill(m_folder.File(QStringLiteral("data/filler")));
    // Taken once the disk is full; the comparison at the end covers both failed opens, the
    // window's and the direct one.
    const QByteArray before = Bytes(m_data);
    ASSERT_FALSE(before.isEmpty());

    MainWindow& window = Make();
    window.show();
    ASSERT_TRUE(Eventually([this] { return m_startup.has_value(); }));
    EXPECT_FALSE(*m_startup);
    EXPECT_TRUE(window.StoreFailureNotice()->IsOpen());
    EXPECT_EQ(window.StoreFailureNotice()->Message(), Strings::Format(QStringLiteral("Notice_DiskFull"), {m_data}));
    EXPECT_EQ(window.Shell(), nullptr);
    EXPECT_TRUE(Logging::AppLog::OutOfSpace());

    // SQLite's own error tells the full disk, without the log.
    try {
        Quillmere::Tasks::Sync::Client::LocalStore::Open(m_data);
        ADD_FAILURE() << "the store opened on a full disk";
    } catch (const Quillmere::Foundation::SqliteFileException& e) {
        EXPECT_TRUE(e.DiskFull()) << e.Message().toStdString() << " errno " << e.SystemError();
    }
    EXPECT_EQ(Bytes(m_data), before);
    // QFileInfo gives size 0 for a missing file too, so this accepts both no write-ahead log and
    // an empty one.
    EXPECT_EQ(QFileInfo(m_data + QStringLiteral("-wal")).size(), 0); // nothing written beside it either
}

TEST_F(MainWindowTest, AStoreFailureWhileTheLogBesideItHasNoRoomSaysTheDiskIsFull)
{
    QDir().mkpath(m_data); // a folder where the file should be
    ASSERT_TRUE(QDir().mkpath(m_logs));
    const auto day = Quillmere::Foundation::TimeProvider::System().UtcNow().UtcDate();
    const QString today = Logging::LogFiles::FileName(day, 0);
    // Each write to /dev/full fails with ENOSPC. The link carries the name of today's first log
    // file, so the log runs out of room while the real disk has plenty.
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(m_logs + u'/' + today).constData()), 0);
    MainWindow& window = Make();
    window.show();
    ASSERT_TRUE(Eventually([this] { return m_startup.has_value(); }));
    EXPECT_FALSE(*m_startup);
    // The store itself fails because of the folder in its place, but the log's lack of room
    // decides which text is shown.
    EXPECT_EQ(window.StoreFailureNotice()->Message(), Strings::Format(QStringLiteral("Notice_DiskFull"), {m_data}));
}

TEST_F(MainWindowTest, AWriteFailureOnTheWriterThreadOpensItsNotice)
{
    MainWindow& window = Start();
    EXPECT_FALSE(window.WriteFailureNotice()->IsOpen());
    // The exception is thrown in a job on the writer and ends up in the job's future. The window
    // must learn of it by itself, as nobody here takes the result.
    const QFuture<bool> job = AppData::Writer()->Run<bool>(
        [](Quillmere::Tasks::Sync::Client::LocalStore&) -> bool { throw IOException(QStringLiteral("disk full")); });
    ASSERT_TRUE(Eventually([&] { return window.WriteFailureNotice()->IsOpen(); }));
    // The writer raises Failed before it settles the job: the notice may open first.
    EXPECT_TRUE(Eventually([&] { return job.isFinished(); }));
}

TEST_F(MainWindowTest, APreviousSessionWithoutACleanExitOpensItsNotice)
{
    // With no earlier session read, the notice stays closed; this is the counterpart of the last
    // check.
    EXPECT_FALSE(Make().PreviousSessionNotice()->IsOpen());
    m_window.reset();
    QDir().mkpath(m_logs);
    // An old log of this data file ends with a start line and no clean exit.
    QFile old(m_logs + u'/' + Logging::LogFiles::FileName(Quillmere::Foundation::Date::FromYmd(2020, 1, 2), 0));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("2020-01-02T10:00:00.000Z INF App   Start: 1.0.0 on Linux, 100%, theme Default, en-US, pid 4242, "
              "data tasks.db\r\n");
    // Closed here, so the line is on disk before App::Start reads the folder.
    old.close();
    // Reads the log and keeps the answer in App::Previous, which a window looks at while it is
    // built. That is why a new window is made afterwards.
    App::Start();
    ASSERT_TRUE(App::Previous().has_value());
    EXPECT_EQ(App::Previous()->ProcessId, 4242);
    EXPECT_TRUE(Make().PreviousSessionNotice()->IsOpen());
}

TEST_F(MainWindowTest, AReadyUpdateOpensItsNoticeAndTheRestartButtonClosesThenApplies)
{
    MainWindow& window = Start();
    window.ShowUpdateNotice();
    EXPECT_FALSE(window.UpdateNotice()->IsOpen());
    m_hosts.Ready = QStringLiteral("2.1.0");
    // The signal carries no version, so the window asks ReadyUpdateVersion when it arrives. Ready
    // must be set before the signal is sent.
    Q_EMIT m_hosts.UpdateChanged();
    ASSERT_TRUE(Eventually([&] { return window.UpdateNotice()->IsOpen(); }));
    EXPECT_EQ(window.UpdateNotice()->Message(),
              Strings::Format(QStringLiteral("Update_Ready"), {QStringLiteral("2.1.0")}));
    EXPECT_TRUE(window.UpdateNotice()->Message().contains(QStringLiteral("2.1.0")));
    m_hosts.Ready.reset();
    window.ShowUpdateNotice(); // an open notice stays open
    EXPECT_TRUE(window.UpdateNotice()->IsOpen());

    window.UpdateNotice()->ActionButton()->click();
    EXPECT_TRUE(window.RestartRequested());
    ASSERT_TRUE(Eventually([&] { return !window.isVisible(); }));
    // A missing "ApplyUpdate" has index -1 and fails here as well. The update may be applied only
    // after sync has been disposed.
    EXPECT_GT(m_journal.indexOf(QStringLiteral("ApplyUpdate")), m_journal.indexOf(QStringLiteral("DisposeSync")));
}

TEST_F(MainWindowTest, TogglePaneAnswersFalseWithoutShellAndDuringARestore)
{
    MainWindow& window = Make();
    EXPECT_FALSE(window.TogglePane());
    window.show();
    ASSERT_TRUE(Eventually([this] { return m_shellStarted; }));
    EXPECT_TRUE(Shell()->Toggle());
    EXPECT_TRUE(Shell()->IsPaneOpen());
    // True means that the toggle was carried out, not that the pane is open: this call closes it.
    EXPECT_TRUE(window.TogglePane());
    EXPECT_FALSE(Shell()->IsPaneOpen());

    const QFuture<void> restoring = window.RestoreAsync(BrokenBackup());
    // The flag is already set when RestoreAsync returns, so the pane is blocked before the event
    // loop has run again.
    EXPECT_TRUE(window.Restoring());
    EXPECT_FALSE(window.TogglePane());
    EXPECT_FALSE(Shell()->IsPaneOpen());
    ASSERT_TRUE(Eventually([&] { return restoring.isFinished(); }));
}

// The list gets the focus when the window leaves the minimized state, whether to normal or to
// maximized. The step is queued and checks the state once more when it runs, so each change is
// followed by a Pump before the count is read.
TEST_F(MainWindowTest, MinimizeThenRestoreOrMaximizeFocusesTheListOnceAndRestoringFromMaximizedDoesNothing)
{
    MainWindow& window = Start();
    const QString focus = QStringLiteral("Focus OnWindowSizeForFocus");
    // Each change settles (the platform reports it back) before the next one, as a user's would.
    const auto change = [&](Qt::WindowStates state) {
        window.setWindowState(state);
        Pump(50ms);
    };
    change(Qt::WindowMinimized);
    EXPECT_TRUE(window.Minimized());
    change(Qt::WindowNoState);
    EXPECT_FALSE(window.Minimized());
    EXPECT_EQ(Count(focus), 1);

    change(Qt::WindowMinimized);
    change(Qt::WindowMaximized);
    EXPECT_EQ(Count(focus), 2);

    change(Qt::WindowNoState); // from maximized, never minimized
    EXPECT_EQ(Count(focus), 2);

    // Minimized again before the queued step runs: the step does nothing.
    change(Qt::WindowMinimized);
    window.setWindowState(Qt::WindowNoState);
    window.setWindowState(Qt::WindowMinimized);
    Pump(50ms);
    EXPECT_EQ(Count(focus), 2);
    EXPECT_TRUE(window.Minimized());
}

TEST_F(MainWindowTest, TheKeyboardLayoutChangeReachesTheInputLanguageNoticeOnTheQueue)
{
    MainWindow& window = Make();
    QEvent change(QEvent::KeyboardLayoutChange);
    QCoreApplication::sendEvent(&window, &change);
    // sendEvent calls the handler before it returns, so an empty journal here shows that the
    // notice is queued and not sent from inside the event.
    EXPECT_FALSE(m_journal.contains(QStringLiteral("InputLanguage")));
    Pump(20ms);
    EXPECT_EQ(Count(QStringLiteral("InputLanguage")), 1);
}

// ---- placement ----

TEST(WindowPlacementRules, ASavedRectangleAppliesOnlyWithAPositiveSizeOnAScreen)
{
    // The cases are built from the real screen, so they hold for any resolution. In the last one
    // the window starts 600 to the left and is 640 wide, which leaves a strip of 40 on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        WindowPlacement Placement;
        bool Applies;
    };
    const Case cases[] = {
        {{screen.x() + 10, screen.y() + 10, 640, 480}, true},
        {{screen.x() + 10, screen.y() + 10, 0, 480}, false},
        {{screen.x() + 10, screen.y() + 10, 640, -1}, false},
        {{screen.right() + 5000, screen.bottom() + 5000, 640, 480}, false}, // a display that is gone
        {{screen.x() - 600, screen.y() + 10, 640, 480}, true},              // partly on screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Placement.X << "," << c.Placement.Y << " " << c.Placement.Width << "x"
                                        << c.Placement.Height);
        EXPECT_EQ(MainWindow::PlacementApplies(c.Placement), c.Applies);
    }
}

// Each run starts from the same rectangle and must store it unchanged. If showing or saving added
// the frame's size or offset, the values would differ after the first run.
TEST_F(MainWindowTest, ThePlacementRoundTripsWithoutDrift)
{
    const WindowPlacement saved{60, 70, 820, 610};
    for (int run = 0; run < 3; ++run) {
        AppSettings::Current().Window = saved;
        MainWindow& window = Make();
        window.show();
        Pump(20ms);
        EXPECT_EQ(window.size(), QSize(820, 610));
        window.OnSessionEnding();
        EXPECT_EQ(AppSettings::Current().Window, saved) << "run " << run;
        m_window.reset();
    }
}

TEST_F(MainWindowTest, ARectangleOnNoScreenKeepsTheSystemPlacement)
{
    AppSettings::Current().Window = WindowPlacement{100000, 100000, 820, 610};
    MainWindow& window = Make();
    // The window isn't shown, so the decision about the saved rectangle is checked as it stands
    // after construction.
    EXPECT_NE(window.pos(), QPoint(100000, 100000));
    EXPECT_NE(window.size(), QSize(820, 610));
}

// ---- restore ----

TEST_F(MainWindowTest, ASuccessfulRestoreStopsEverythingStartsANewProcessAndWritesTheCleanExitTwice)
{
    MainWindow& window = Start();
    const QString backup = DailyBackup();
    ASSERT_FALSE(backup.isEmpty());
    ASSERT_TRUE(Shell()->Restore); // the window filled the backups section's callback
    const QFuture<void> done = Shell()->Restore(backup);
    ASSERT_TRUE(Eventually([&] { return done.isFinished() && !window.isVisible(); }));
    EXPECT_TRUE(ErrorsShown().isEmpty());
    EXPECT_EQ(window.Shell(), nullptr);
    EXPECT_FALSE(window.Restoring());
    EXPECT_FALSE(AppData::IsOpen());
    const QStringList expected{QStringLiteral("QuickEntryStop"), QStringLiteral("Suspend"),
                               QStringLiteral("StopSources"), QStringLiteral("StopSyncForReplacement"),
                               QStringLiteral("DisposeSync"), QStringLiteral("Restart")};
    // The search starts at the last entry of the startup, and each step is looked for after the
    // one before. A step that is missing or too early gives an index that isn't greater and fails.
    qsizetype at = m_journal.indexOf(QStringLiteral("StartSources"));
    for (const QString& step : expected) {
        const qsizetype next = m_journal.indexOf(step, at + 1);
        EXPECT_GT(next, at) << step.toStdString();
        at = next;
    }
    // The first line is written by the restore before the new process is tried, as the test of a
    // failed restart below shows. The second comes with the exit actions when the window closes.
    EXPECT_EQ(Logs().count("Clean exit, data tasks.db"), 2);
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(Count(QStringLiteral("QuickEntryStart")), 1); // not registered again
}

// Validation comes before any stop, so the sources keep running and the very same shell is enabled
// again. Quick entry is the exception: it ends when a restore begins, hence its second start.
TEST_F(MainWindowTest, ABackupThatFailsValidationStopsNothingAndGivesTheShellAndQuickEntryBack)
{
    MainWindow& window = Start();
    FakeShell* shell = Shell();
    Restore(BrokenBackup());
    EXPECT_EQ(ErrorsShown(), QStringList{QStringLiteral("Error: ") + Strings::Get(QStringLiteral("Backup_PrepareError"))});
    EXPECT_FALSE(m_journal.contains(QStringLiteral("StopSources")));
    EXPECT_EQ(window.Shell(), shell);
    EXPECT_TRUE(shell->isEnabled());
    EXPECT_TRUE(AppData::IsOpen());
    EXPECT_EQ(Count(QStringLiteral("QuickEntryStart")), 2);
    EXPECT_FALSE(window.Restoring());
    EXPECT_FALSE(window.CloseAllowed());
    EXPECT_TRUE(Logs().contains("Restore failed: Quillmere::"));
}

// An IOException from the replacement means that the old file is still in place. The store is
// opened again and sync, sources and shell are set up as at startup, so their entries appear
// twice. No clean exit is logged, because the session goes on.
TEST_F(MainWindowTest, AReplacementFailureThatReopensTheOldStorePreparesAgainAndBuildsANewShell)
{
    MainWindow& window = Start();
    AppData::SetReplaceForTesting(
        [](Quillmere::Tasks::Sync::Client::RestoreBackup&) { throw IOException(QStringLiteral("locked")); });
    const FakeShell* first = Shell();
    Restore(DailyBackup());
    EXPECT_EQ(ErrorsShown(), QStringList{QStringLiteral("Error: ") + Strings::Get(QStringLiteral("Backup_RestoreError"))});
    EXPECT_TRUE(AppData::IsOpen());
    ASSERT_NE(window.Shell(), nullptr);
    EXPECT_NE(window.Shell(), first);
    EXPECT_TRUE(window.Shell()->IsEnabled());
    EXPECT_FALSE(window.CloseAllowed());
    EXPECT_EQ(Count(QStringLiteral("PrepareSync")), 2);
    EXPECT_EQ(Count(QStringLiteral("StartTransport")), 2);
    EXPECT_EQ(Count(QStringLiteral("PrepareSources")), 2);
    EXPECT_EQ(Count(QStringLiteral("StartSources")), 2);
    EXPECT_EQ(Count(QStringLiteral("QuickEntryStart")), 2);
    EXPECT_EQ(Count(QStringLiteral("Restart")), 0);
    EXPECT_TRUE(Logs().contains("Restore failed: Quillmere::Foundation::IOException"));
    EXPECT_EQ(Logs().count("Clean exit"), 0);
}

// An exception of another kind gives no reopening. With the store closed and no shell there is
// nothing left to stop, so the window may be closed at once.
TEST_F(MainWindowTest, AReplacementFailureWithoutReopenLeavesTheWindowEmpty)
{
    MainWindow& window = Start();
    AppData::SetReplaceForTesting([](Quillmere::Tasks::Sync::Client::RestoreBackup&) {
        throw Quillmere::Foundation::FormatException(QStringLiteral("not a move"));
    });
    Restore(DailyBackup());
    EXPECT_EQ(ErrorsShown(), QStringList{QStringLiteral("Error: ") + Strings::Get(QStringLiteral("Backup_ReopenError"))});
    EXPECT_FALSE(AppData::IsOpen());
    EXPECT_EQ(window.Shell(), nullptr);
    EXPECT_EQ(Count(QStringLiteral("PrepareSync")), 1);
    EXPECT_EQ(Count(QStringLiteral("QuickEntryStart")), 1);
    EXPECT_TRUE(window.CloseAllowed());
}

// The backup is in place but no new process runs, so the window stays visible, without a shell, to
// show the error. Quick entry isn't started again.
TEST_F(MainWindowTest, ARestartThatFailsAfterTheReplacementShowsItsErrorAndTheCloseNeedsNoFurtherStop)
{
    m_hosts.RestartResult = false;
    MainWindow& window = Start();
    Restore(DailyBackup());
    EXPECT_EQ(ErrorsShown(), QStringList{QStringLiteral("Error: ") + Strings::Get(QStringLiteral("Backup_RestartError"))});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Shell(), nullptr);
    EXPECT_FALSE(AppData::IsOpen());
    EXPECT_EQ(Count(QStringLiteral("QuickEntryStart")), 1);
    EXPECT_EQ(Logs().count("Clean exit, data tasks.db"), 1);

    window.close();
    ASSERT_TRUE(Eventually([&] { return !window.isVisible(); }));
    EXPECT_EQ(Count(QStringLiteral("StopSources")), 1);
    // The restore stopped sync through StopSyncForReplacementAsync, which this counter leaves out;
    // zero shows that the close asked for no further stop.
    EXPECT_EQ(m_hosts.SyncStops(), 0);
    EXPECT_EQ(m_exits, 1);
}

TEST_F(MainWindowTest, CloseRequestsAndTheRestartButtonDuringARestoreDoNothing)
{
    MainWindow& window = Start();
    // The broken backup makes the restore end with the window still usable, so afterwards it can
    // be seen that neither the close nor the restart was merely put off.
    const QFuture<void> done = window.RestoreAsync(BrokenBackup());
    ASSERT_TRUE(window.Restoring());
    window.close();
    window.OnRestartNow();
    EXPECT_FALSE(window.Stopping());
    EXPECT_FALSE(window.RestartRequested());
    EXPECT_FALSE(window.RestoreAsync(DailyBackup()).isCanceled()); // a second restore returns at once
    ASSERT_TRUE(Eventually([&] { return done.isFinished(); }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(m_exits, 0);
    // One error for the first restore; the second call left no trace.
    EXPECT_EQ(ErrorsShown().size(), 1);
}

TEST_F(MainWindowTest, ARestoreBeforeTheStoreIsOpenReturnsAtOnce)
{
    MainWindow& window = Make();
    const QFuture<void> done = window.RestoreAsync(BrokenBackup());
    // Finished without turning the event loop, and the filter below matches both the start and the
    // stop of quick entry, so neither was touched.
    EXPECT_TRUE(done.isFinished());
    EXPECT_FALSE(window.Restoring());
    EXPECT_TRUE(m_journal.filter(QStringLiteral("QuickEntry")).isEmpty());
}

// ---- the placeholder page and the shell services ----

TEST_F(MainWindowTest, ThePlaceholderPageShowsTheProductAndDataFileAndAnswersTheStoredKey)
{
    // The path of the open store (AppData keeps the last path after a close, so an earlier opening
    // elsewhere in this process would show otherwise).
    AppSettings settings;
    const QFuture<void> opened = AppData::OpenAsync(m_data, &settings);
    ASSERT_TRUE(Eventually([&] { return opened.isFinished(); }));
    Quillmere::Foundation::Async::Await(opened);
    {
        PlaceholderShellPage page;
        EXPECT_EQ(page.objectName(), QStringLiteral("ShellPage"));
        // With no list stored, the page answers the inbox; further down a stored key is passed on
        // unchanged, even one of a passing view.
        EXPECT_EQ(page.CurrentKey(), QStringLiteral("list:inbox"));
        const auto* data = page.findChild<QLabel*>(QStringLiteral("ShellPageData"));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), m_data);
    }
    AppSettings::Current().SelectedList = QStringLiteral("temp:tag:home");
    PlaceholderShellPage page;
    EXPECT_EQ(page.CurrentKey(), QStringLiteral("temp:tag:home"));
    page.show();
    page.FocusHome(QStringLiteral("test"));
    EXPECT_FALSE(page.IsPaneOpen());
    page.SetPaneOpen(true);
    // The page has no pane, so a request to open it is ignored.
    EXPECT_FALSE(page.IsPaneOpen());
}

TEST_F(MainWindowTest, TheServicesBannerShowsTheHostsBannerTextAndFollowsIt)
{
    // Without a sync host the banner bar shows the hosts' banner text, without an action.
    ASSERT_EQ(SyncHost::Current(), nullptr);
    ShellServices services(m_hosts);
    QWidget parent;
    auto* banner = qobject_cast<Controls::SyncBannerBar*>(services.CreateSyncBanner(&parent));
    ASSERT_NE(banner, nullptr);
    services.AttachSyncBanner(banner);
    EXPECT_FALSE(banner->Bar()->IsOpen());
    EXPECT_TRUE(banner->isHidden());
    m_hosts.Banner = QStringLiteral("Sign in again to keep syncing.");
    // The signal carries no text either: the bar asks the hosts for it, so Banner is set first. An
    // empty text closes the bar again.
    Q_EMIT m_hosts.SyncBannerChanged();
    ASSERT_TRUE(Eventually([&] { return banner->Bar()->IsOpen(); }));
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->Bar()->Message(), m_hosts.Banner);
    EXPECT_TRUE(banner->Bar()->ActionButton()->isHidden());
    m_hosts.Banner.clear();
    Q_EMIT m_hosts.SyncBannerChanged();
    ASSERT_TRUE(Eventually([&] { return !banner->Bar()->IsOpen(); }));
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(MainWindowTest, TheServicesBannerFollowsTheSyncHostWhenOneExists)
{
    AppSettings settings;
    const QFuture<void> opened = AppData::OpenAsync(m_data, &settings);
    ASSERT_TRUE(Eventually([&] { return opened.isFinished(); }));
    Quillmere::Foundation::Async::Await(opened);
    Platform::FakeUiDispatcher ui;
    // From here SyncHost::Current answers this host until it is disposed and destroyed. The
    // dispatcher is declared earlier and so outlives it.
    std::unique_ptr<SyncHost> host = SyncHost::Prepare(&ui);
    ASSERT_EQ(SyncHost::Current(), host.get());

    ShellServices services(m_hosts);
    QWidget parent;
    auto* banner = qobject_cast<Controls::SyncBannerBar*>(services.CreateSyncBanner(&parent));
    ASSERT_NE(banner, nullptr);
    services.AttachSyncBanner(banner);
    // The bar shows the host's banner kind (none while signed out without a server) and follows
    // the host, not the hosts' text.
    EXPECT_EQ(banner->Shown(), Quillmere::Tasks::Sync::Client::SyncBanner::None);
    EXPECT_TRUE(banner->isHidden());
    // The text and both signals are given, yet the bar stays hidden, because an existing host
    // decides alone through its banner kind.
    m_hosts.Banner = QStringLiteral("Sign in again to keep syncing.");
    Q_EMIT m_hosts.SyncBannerChanged();
    Q_EMIT host->Changed();
    QCoreApplication::processEvents();
    EXPECT_TRUE(banner->isHidden());
    EXPECT_TRUE(banner->Bar()->Message().isEmpty());

    // The host gone (a failed restore disposes it), the next attach falls back to the text.
    const QFuture<void> stopped = host->StopAsync();
    // Eventually turns just the Qt loop. The host's work waits in the fake dispatcher's queue, so
    // the condition has to run that queue itself or the stop would not finish.
    ASSERT_TRUE(Eventually([&] {
        ui.RunPending();
        return stopped.isFinished();
    }));
    host->Dispose();
    host.reset();
    ASSERT_EQ(SyncHost::Current(), nullptr);
    services.AttachSyncBanner(banner);
    // The text set earlier shows as soon as the bar is attached again, without a new signal.
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->Bar()->Message(), m_hosts.Banner);
}

TEST(InfoBarWidget, OpensClosesByItsButtonAndShowsTheActionOnlyWithText)
{
    Controls::InfoBar bar;
    int closed = 0;
    int invoked = 0;
    QObject::connect(&bar, &Controls::InfoBar::Closed, [&] { ++closed; });
    QObject::connect(&bar, &Controls::InfoBar::ActionInvoked, [&] { ++invoked; });
    EXPECT_FALSE(bar.IsOpen());
    bar.SetMessage(QStringLiteral("Saved"));
    bar.Open();
    // isVisible is false for a widget that was not shown, so the bar is shown before the buttons
    // are checked.
    bar.show();
    EXPECT_TRUE(bar.IsOpen());
    EXPECT_FALSE(bar.ActionButton()->isVisible());
    bar.SetActionText(QStringLiteral("Undo"));
    EXPECT_TRUE(bar.ActionButton()->isVisible());
    bar.ActionButton()->click();
    EXPECT_EQ(invoked, 1);
    bar.CloseButton()->click();
    EXPECT_FALSE(bar.IsOpen());
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(closed, 1);
    // Closing a closed bar sends no second signal, so a listener can count on one Closed for each
    // time it was open.
    bar.Close();
    EXPECT_EQ(closed, 1);
}
