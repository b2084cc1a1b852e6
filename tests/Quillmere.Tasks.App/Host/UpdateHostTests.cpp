/*
 * Drives an UpdateHost through whole update checks with a fake channel and a fake UI dispatcher in
 * place of the network and the UI thread. The host gets its channels from a factory, and the fakes
 * keep their state in one shared Feed, where the test finds the promises it has to answer.
 * Answering a promise only queues an action, so a test calls RunPending before it looks at the new
 * stage. A full check takes two such rounds, one for the check and one for the download. The tests
 * of the address and of the current host need no Feed.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"
#include "Quillmere.Tasks.App/Host/UpdateHost.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::IOException;
using Quillmere::Tasks::App::Platform::FakeUiDispatcher;
using Quillmere::Tasks::App::Platform::IUpdateChannel;
using Quillmere::Tasks::App::Platform::UpdateInfo;
using Quillmere::Tasks::App::Platform::UpdateRelease;

namespace {

// What the fake channels of one test share: the answers the test gives and what the host asked.
struct Feed {
    bool Installed = true;
    // Stays null until the host calls CheckForUpdatesAsync, so a null pointer shows that a check
    // stopped before that call. A later check replaces the promise.
    std::unique_ptr<QPromise<std::optional<UpdateInfo>>> CheckPromise;
    std::unique_ptr<QPromise<void>> DownloadPromise;
    // Belongs to the latest download only; a test that wants to report for an older download must
    // copy it before the next one starts.
    std::function<void(int)> Progress;
    // Counts constructed channels, so zero means that the host has not even used the factory.
    int Channels = 0;
    std::vector<QString> Applied;

    // Answers the pending check with a release of the version, or with nothing newer.
    void Offer(std::optional<QString> version)
    {
        std::optional<UpdateInfo> info;
        if (version)
            info = UpdateInfo{UpdateRelease{*version, {}, {}, 0, {}, {}}};
        // The result has to be added before finish, because a finished promise takes no more
        // results. An info without a value is still a result: it means nothing newer.
        CheckPromise->addResult(info);
        CheckPromise->finish();
    }
    void FailCheck(const QString& message)
    {
        // Setting the exception does not finish the future, so finish must follow here as well.
        CheckPromise->setException(std::make_exception_ptr(IOException(message)));
        CheckPromise->finish();
    }
    void FinishDownload() { DownloadPromise->finish(); }
};

class FakeChannel final : public IUpdateChannel {
public:
    explicit FakeChannel(Feed& feed) : m_feed(feed) { ++feed.Channels; }
    bool IsInstalled() const override { return m_feed.Installed; }
    QFuture<std::optional<UpdateInfo>> CheckForUpdatesAsync() override
    {
        m_feed.CheckPromise = std::make_unique<QPromise<std::optional<UpdateInfo>>>();
        // The promise is started but left open, which keeps the host in its current stage until
        // the test answers through the Feed.
        m_feed.CheckPromise->start();
        return m_feed.CheckPromise->future();
    }
    QFuture<void> DownloadUpdatesAsync(const UpdateInfo&, std::function<void(int)> progress) override
    {
        m_feed.Progress = std::move(progress);
        m_feed.DownloadPromise = std::make_unique<QPromise<void>>();
        m_feed.DownloadPromise->start();
        return m_feed.DownloadPromise->future();
    }
    // Only notes the version, so the test process goes on and can check what would have been
    // applied.
    void ApplyUpdatesAndRestart(const UpdateRelease& release) override { m_feed.Applied.push_back(release.Version); }

private:
    // Held by reference, so the Feed must outlive each channel the host makes.
    Feed& m_feed;
};

// The order of the members matters: host comes last, so it is built after the feed, the dispatcher
// and the lists its callbacks use, and is destroyed before them.
struct Fixture {
    Feed feed;
    FakeUiDispatcher ui;
    std::vector<QString> failures;
    std::vector<QString> downloaded;
    int changed = 0;
    // The stage as read inside each Changed signal, which shows the order of the stages and not
    // just the last one.
    std::vector<int> stages;
    UpdateHost host{[this] { return std::make_unique<FakeChannel>(feed); },
                    [this](std::exception_ptr error) {
                        // An exception_ptr can only be looked into by rethrowing it. An exception
                        // of another type would leave this callback.
                        try {
                            std::rethrow_exception(error);
                        } catch (const Quillmere::Foundation::Exception& e) {
                            failures.push_back(e.Message());
                        }
                    },
                    [this](const UpdateRelease& release) { downloaded.push_back(release.Version); },
                    [this](std::function<void()> action) { ui.Enqueue(std::move(action)); }};

    Fixture()
    {
        QObject::connect(&host, &UpdateHost::Changed, [this] {
            ++changed;
            stages.push_back(host.Stage());
        });
    }

    // Runs a check to a downloaded release of the version.
    void Download(const QString& version)
    {
        // The first RunPending delivers the offer and makes the host start the download. Only then
        // does DownloadPromise exist for FinishDownload, so the two rounds cannot be merged.
        QFuture<void> done = host.CheckAsync(false);
        feed.Offer(version);
        ui.RunPending();
        feed.FinishDownload();
        ui.RunPending();
        ASSERT_TRUE(done.isFinished());
        ASSERT_EQ(host.Stage(), UpdateHost::Ready);
    }
};

} // namespace

TEST(UpdateHost, ConstructionStartsNothing)
{
    Fixture f;
    EXPECT_EQ(f.host.Stage(), UpdateHost::Idle);
    EXPECT_FALSE(f.host.IsBusy());
    EXPECT_EQ(f.feed.Channels, 0);
    // Four empty callbacks are refused, yet the failure callback alone may be null, as
    // ActionsPostedAfterTheHostIsGoneDoNothing shows.
    EXPECT_THROW(UpdateHost({}, {}, {}, {}), Quillmere::Foundation::ArgumentNullException);
}

TEST(UpdateHost, ChecksDownloadsAndKeepsTheReleaseReady)
{
    Fixture f;
    QFuture<void> done = f.host.CheckAsync(true);
    EXPECT_EQ(f.host.Stage(), UpdateHost::Checking);
    EXPECT_TRUE(f.host.IsBusy());
    f.feed.Offer(QStringLiteral("1.2.0"));
    EXPECT_EQ(f.host.Stage(), UpdateHost::Checking); // the answer waits for the UI thread
    f.ui.RunPending();
    EXPECT_EQ(f.host.Stage(), UpdateHost::Downloading);
    EXPECT_EQ(f.host.AvailableVersion(), QStringLiteral("1.2.0"));
    // The future of CheckAsync covers the download too, so it is still open after the check itself
    // was answered.
    EXPECT_FALSE(done.isFinished());
    f.feed.FinishDownload();
    f.ui.RunPending();
    EXPECT_TRUE(done.isFinished());
    EXPECT_EQ(f.host.Stage(), UpdateHost::Ready);
    // The test reported no progress, so the 100 comes from the end of the download.
    EXPECT_EQ(f.host.Progress(), 100);
    ASSERT_TRUE(f.host.ReadyUpdate());
    EXPECT_EQ(f.host.ReadyUpdate()->Version, QStringLiteral("1.2.0"));
    EXPECT_EQ(f.downloaded, std::vector<QString>{QStringLiteral("1.2.0")});
    // Checking, Downloading and Ready, with one signal each: the jump of the progress to 100
    // raises no signal of its own.
    EXPECT_EQ(f.stages, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(f.failures.empty());
}

TEST(UpdateHost, CheckWhileBusyIsIgnored)
{
    Fixture f;
    f.host.CheckAsync(false);
    QFuture<void> second = f.host.CheckAsync(true);
    // The refused call gets a finished future, so a caller waiting on it does not hang. The single
    // channel and the single change belong to the first check.
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(f.feed.Channels, 1);
    EXPECT_EQ(f.changed, 1);
}

TEST(UpdateHost, NotInstalledEndsQuietlyInIdle)
{
    Fixture f;
    f.feed.Installed = false;
    QFuture<void> done = f.host.CheckAsync(true);
    // Finished without any RunPending: the host has nothing to wait for when the channel says it
    // is not installed.
    EXPECT_TRUE(done.isFinished());
    EXPECT_EQ(f.host.Stage(), UpdateHost::Idle);
    EXPECT_FALSE(f.feed.CheckPromise);
    EXPECT_TRUE(f.failures.empty());
    EXPECT_FALSE(f.host.Error());
}

TEST(UpdateHost, NothingNewerWhileReadyEndsReadyWithTheSameRelease)
{
    Fixture f;
    f.Download(QStringLiteral("1.2.0"));
    f.host.CheckAsync(false);
    EXPECT_EQ(f.host.Stage(), UpdateHost::Checking);
    // A new check clears the offered version and the progress at once, but the release downloaded
    // earlier is kept apart from them.
    EXPECT_FALSE(f.host.AvailableVersion());
    EXPECT_EQ(f.host.Progress(), 0);
    f.feed.Offer(std::nullopt);
    f.ui.RunPending();
    EXPECT_EQ(f.host.Stage(), UpdateHost::Ready);
    // Ready does not imply an available version: after this check the release is found only
    // through ReadyUpdate.
    EXPECT_FALSE(f.host.AvailableVersion());
    ASSERT_TRUE(f.host.ReadyUpdate());
    EXPECT_EQ(f.host.ReadyUpdate()->Version, QStringLiteral("1.2.0"));
}

TEST(UpdateHost, FailuresReportedOrSilent)
{
    struct Case {
        const char* What;
        bool ReportErrors;
        bool ReadyBefore;
        bool FailDownload;
        int Stage;
    };
    // ReportErrors decides where a failure ends. A reported one ends in Failed even when a release
    // is ready; a silent one returns to Ready if there is such a release and to Idle otherwise.
    const Case cases[] = {
        {"user check fails", true, false, false, UpdateHost::Failed},
        {"user download fails", true, false, true, UpdateHost::Failed},
        {"user check fails while ready", true, true, false, UpdateHost::Failed},
        {"timer check fails", false, false, false, UpdateHost::Idle},
        {"timer download fails", false, false, true, UpdateHost::Idle},
        {"timer check fails while ready", false, true, false, UpdateHost::Ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Fixture f;
        if (c.ReadyBefore)
            f.Download(QStringLiteral("1.1.0"));
        QFuture<void> done = f.host.CheckAsync(c.ReportErrors);
        if (c.FailDownload) {
            f.feed.Offer(QStringLiteral("1.3.0"));
            // Lets the host take the offer and start the download, which creates the
            // DownloadPromise that fails next.
            f.ui.RunPending();
            f.feed.DownloadPromise->setException(std::make_exception_ptr(IOException(QStringLiteral("cut off"))));
            f.feed.DownloadPromise->finish();
        } else {
            f.feed.FailCheck(QStringLiteral("cut off"));
        }
        f.ui.RunPending();
        EXPECT_TRUE(done.isFinished());
        EXPECT_EQ(f.host.Stage(), c.Stage);
        // The failure callback hears of silent failures as well; only the stage and Error hide
        // them.
        EXPECT_EQ(f.failures, std::vector<QString>{QStringLiteral("cut off")});
        if (c.ReportErrors)
            EXPECT_EQ(f.host.Error(), QStringLiteral("cut off"));
        else
            EXPECT_FALSE(f.host.Error());
        // A failed check does not throw away a release that was ready before it.
        EXPECT_EQ(f.host.ReadyUpdate().has_value(), c.ReadyBefore);
    }
}

TEST(UpdateHost, NextSuccessfulCheckClearsTheError)
{
    Fixture f;
    f.host.CheckAsync(true);
    f.feed.FailCheck(QStringLiteral("no route"));
    f.ui.RunPending();
    ASSERT_EQ(f.host.Stage(), UpdateHost::Failed);
    f.host.CheckAsync(false);
    // The error is gone as soon as the next check starts, before its answer and even though this
    // check is a silent one.
    EXPECT_FALSE(f.host.Error());
    f.feed.Offer(std::nullopt);
    f.ui.RunPending();
    EXPECT_EQ(f.host.Stage(), UpdateHost::Idle);
    EXPECT_FALSE(f.host.Error());
}

TEST(UpdateHost, ProgressNeverGoesBackNorPast100AndIgnoresOlderChecks)
{
    Fixture f;
    f.host.CheckAsync(false);
    f.feed.Offer(QStringLiteral("2.0.0"));
    f.ui.RunPending();
    // Copied because the next download overwrites the callback in the feed.
    auto firstProgress = f.feed.Progress;
    const int before = f.changed;
    std::vector<int> seen;
    QObject::connect(&f.host, &UpdateHost::Changed, [&] { seen.push_back(f.host.Progress()); });
    for (int percent : {10, 5, 30, 120})
        f.feed.Progress(percent);
    f.ui.RunPending();
    // Of the reports 10, 5, 30 and 120, the 5 is dropped as a step back and the 120 is cut to 100.
    // A dropped report raises no signal, hence three changes.
    EXPECT_EQ(seen, (std::vector<int>{10, 30, 100}));
    EXPECT_EQ(f.changed - before, 3);

    // The download of a later check: reports of the first one are dropped.
    f.feed.DownloadPromise->setException(std::make_exception_ptr(IOException(QStringLiteral("cut off"))));
    f.feed.DownloadPromise->finish();
    f.ui.RunPending();
    // The first check was silent, so its failed download left the host in Idle and a new check is
    // accepted.
    f.host.CheckAsync(false);
    f.feed.Offer(QStringLiteral("2.0.1"));
    f.ui.RunPending();
    ASSERT_EQ(f.host.Stage(), UpdateHost::Downloading);
    firstProgress(50);
    f.ui.RunPending();
    // 50 would be a step forward from 0, so only its origin in the older download can have kept it
    // out.
    EXPECT_EQ(f.host.Progress(), 0);
    f.feed.Progress(40);
    f.ui.RunPending();
    EXPECT_EQ(f.host.Progress(), 40);

    // A report that arrives after the download ended is dropped too.
    f.feed.FinishDownload();
    f.ui.RunPending();
    f.feed.Progress(60);
    f.ui.RunPending();
    EXPECT_EQ(f.host.Progress(), 100);
}

TEST(UpdateHost, UrlFallsBackToTheBuiltInAddressWhenBlank)
{
    // The variable belongs to the whole process, so its value is put back at the end. A null array
    // means it was not set, in which case it stays unset.
    const QByteArray saved = qgetenv("QUILLMERE_UPDATE_URL");
    const QString builtIn = UpdateHost::BuiltInUrl();
    EXPECT_TRUE(builtIn.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(builtIn.endsWith(QStringLiteral("/api/v4/projects/308/packages/generic/quillmere-tasks/win")));
    qputenv("QUILLMERE_UPDATE_URL", "   ");
    EXPECT_EQ(UpdateHost::Url(), builtIn);
    qputenv("QUILLMERE_UPDATE_URL", "https://feed.example/x");
    EXPECT_EQ(UpdateHost::Url(), QStringLiteral("https://feed.example/x"));
    qunsetenv("QUILLMERE_UPDATE_URL");
    EXPECT_EQ(UpdateHost::Url(), builtIn);
    if (!saved.isNull())
        qputenv("QUILLMERE_UPDATE_URL", saved);
}

TEST(UpdateHost, ApplyAndRestartOnlyWithAReadyRelease)
{
    Fixture f;
    f.host.ApplyAndRestart();
    // Without a ready release the host returns before it asks for a channel.
    EXPECT_EQ(f.feed.Channels, 0);
    EXPECT_TRUE(f.feed.Applied.empty());
    f.Download(QStringLiteral("1.4.0"));
    f.host.ApplyAndRestart();
    EXPECT_EQ(f.feed.Applied, std::vector<QString>{QStringLiteral("1.4.0")});
}

TEST(UpdateHost, ActionsPostedAfterTheHostIsGoneDoNothing)
{
    Feed feed;
    FakeUiDispatcher ui;
    int downloaded = 0;
    auto host = std::make_unique<UpdateHost>([&] { return std::make_unique<FakeChannel>(feed); }, nullptr,
                                             [&](const UpdateRelease&) { ++downloaded; },
                                             [&](std::function<void()> action) { ui.Enqueue(std::move(action)); });
    host->CheckAsync(false);
    feed.Offer(QStringLiteral("1.5.0"));
    ui.RunPending();
    feed.Progress(50);
    feed.FinishDownload();
    // One action for the progress report and one for the end of the download, both still waiting
    // when the host is destroyed.
    EXPECT_EQ(ui.PendingCount(), 2);
    host.reset();
    // Both actions do run, so they must notice by themselves that the host is gone; the download
    // callback stays silent.
    EXPECT_EQ(ui.RunPending(), 2);
    EXPECT_EQ(downloaded, 0);
}

TEST(UpdateHost, StartMakesTheCurrentHostChecksAndRunsTheDailyTimer)
{
    EXPECT_THROW(UpdateHost::Start(nullptr), Quillmere::Foundation::ArgumentNullException);
    FakeUiDispatcher ui;
    UpdateHost::Start(&ui);
    UpdateHost* host = UpdateHost::Current();
    ASSERT_NE(host, nullptr);
    // The test program does not run from the install folder: the checks end quietly.
    EXPECT_EQ(host->Stage(), UpdateHost::Idle);
    EXPECT_FALSE(host->Error());
    EXPECT_EQ(ui.RunningTimerCount(), 1);
    int changes = 0;
    QObject::connect(host, &UpdateHost::Changed, [&] { ++changes; });
    EXPECT_EQ(ui.TickTimers(), 1);
    EXPECT_EQ(changes, 2); // checking, then idle again
    // Must come before the local dispatcher goes out of scope, since the host's timer is
    // registered there.
    UpdateHost::ResetForTesting();
    EXPECT_EQ(UpdateHost::Current(), nullptr);
    EXPECT_EQ(ui.TimerCount(), 0);
}
