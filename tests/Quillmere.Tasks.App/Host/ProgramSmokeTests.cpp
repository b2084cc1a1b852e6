/*
 * Runs the built program as a separate process and judges it by its exit and by what it leaves on
 * disk: logs, settings and a store backup. The test first waits for the sync line in the log, then
 * for the Inbox in the settings, and sends SIGTERM only after both, so the shutdown begins from a
 * program that is fully up. Store, settings and XDG data and cache folders lie in a temporary
 * folder. It needs a POSIX system because of the signal.
 */
#include "Quillmere.Tasks.App/Host/LastSession.h"
#include "Quillmere.Tasks.App/Logging/LogFiles.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::TempFolder;
using namespace std::chrono_literals;

namespace {

// The program of the same build: <build>/Quillmere.Tasks.App/quillmere-tasks beside this test's
// <build>/tests/Quillmere.Tasks.App/.
QString ProgramPath()
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../Quillmere.Tasks.App"))
        .absoluteFilePath(QStringLiteral("quillmere-tasks"));
}

// Joins the files in name order. A folder that does not exist yet gives an empty text, so this can
// be polled before the program has written its first log.
QString ReadLogs(const QString& folder)
{
    QString all;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        QFile file(folder + u'/' + name);
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

} // namespace

// The real executable offscreen: it opens the store, shows the shell on the Inbox and starts sync, then ends
// cleanly on SIGTERM with its clean-exit line, today's backup and the saved window placement.
TEST(ProgramSmoke, StartsOffscreenAndEndsCleanlyOnTerm)
{
    const QString program = ProgramPath();
    ASSERT_TRUE(QFileInfo::exists(program)) << "build the target quillmere-tasks first: " << program.toStdString();
    TempFolder folder;
    const QString data = folder.File(QStringLiteral("data/tasks.db"));
    const QString settings = folder.File(QStringLiteral("settings.json"));
    const QString logs = Logging::LogFiles::DirectoryFor(data);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.File(QStringLiteral("xdg-data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.File(QStringLiteral("xdg-cache")));
    // Nothing leaves loopback: the update check goes to a closed local port.
    environment.insert(QStringLiteral("QUILLMERE_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/feed.json"));
    // Values inherited from the shell that runs the tests are taken out, so they cannot compete
    // with the paths given on the command line.
    environment.remove(QStringLiteral("QUILLMERE_SETTINGS_PATH"));
    environment.remove(QStringLiteral("QUILLMERE_DATA_PATH"));
    environment.remove(QStringLiteral("QUILLMERE_SYNC_SERVER"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {QStringLiteral("--data-path"), data, QStringLiteral("--settings-path"), settings});
    ASSERT_TRUE(process.waitForStarted(10'000));
    // Read while the process is running, because QProcess reports 0 once it has ended. The signal
    // and the log check below both need it.
    const qint64 pid = process.processId();

    // Event 205: the sync host started its transport, after the store opened and the shell's first frame.
    static const QRegularExpression syncStarted(QStringLiteral(" Sync  Sync [^\\r\\n]*: server "));
    // One deadline of 60 seconds covers both waiting loops together. Each loop also ends early if
    // the program exits.
    const auto end = std::chrono::steady_clock::now() + 60s;
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < end && process.state() == QProcess::Running) {
        // The logs are read again from the start on each pass. Between passes waitForFinished
        // serves as a 100 ms pause that also lets QProcess notice an exit, since no event loop
        // runs here.
        started = ReadLogs(logs).contains(syncStarted);
        if (!started)
            process.waitForFinished(100);
    }
    ASSERT_TRUE(started) << ReadLogs(logs).toStdString();

    // The shell page opened the Inbox: showing it stores it as the selected list at once.
    static const QRegularExpression inboxShown(QStringLiteral("\"selected_list\"\\s*:\\s*\"list:inbox\""));
    // Opens the file anew each time and gives an empty text while it cannot be opened, which
    // simply counts as not yet shown.
    const auto readSettings = [&settings] {
        QFile file(settings);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    bool inbox = false;
    while (!inbox && std::chrono::steady_clock::now() < end && process.state() == QProcess::Running) {
        inbox = readSettings().contains(inboxShown);
        if (!inbox)
            process.waitForFinished(100);
    }
    ASSERT_TRUE(inbox) << readSettings().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(30'000));
    // A process killed by the signal itself would count as a crash here, so NormalExit shows that
    // the program handled SIGTERM and returned.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    const QString log = ReadLogs(logs);
    QString lastApp;
    // Lines for which MessageOf gives nothing are passed over, so lastApp ends as the last message
    // it recognises, even if other lines follow.
    for (const QString& line : LastSession::SplitLines(log)) {
        if (const auto message = LastSession::MessageOf(line))
            lastApp = message->toString();
    }
    EXPECT_EQ(lastApp, QStringLiteral("Clean exit, data tasks.db")) << log.toStdString();
    // Ties the log to the process started above by its id.
    EXPECT_TRUE(log.contains(QStringLiteral(", pid %1, data tasks.db").arg(pid)));

    const QString today = Quillmere::Tasks::Sync::Client::StoreBackups::FolderOf(data) + u'/'
                          + QStringLiteral("tasks-%1.db").arg(QDate::currentDate().toString(Qt::ISODate));
    EXPECT_TRUE(QFileInfo::exists(today)) << today.toStdString();
    QFile saved(settings);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"window\""));
}
