/*
 * Tests the source and update sections of the settings against fakes whose futures stay pending
 * until the test ends them, so the busy state between start and finish can be checked.
 * SourceSettings reads its state from a FakeSource whose fields the tests set directly.
 * UpdateSettings follows a real UpdateHost, which works through a FakeChannel and queues its UI
 * actions on a fake dispatcher. A typical test starts an action, checks the busy texts, ends the
 * promise, runs the pending work until the state settles and then checks the widgets.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"
#include "Quillmere.Tasks.App/Host/IUpdateChannel.h"
#include "Quillmere.Tasks.App/Host/PartsWiring.h"
#include "Quillmere.Tasks.App/Host/ProductInfo.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Host/UpdateHost.h"
#include "Quillmere.Tasks.App/Settings/SourceSettings.h"
#include "Quillmere.Tasks.App/Settings/UpdateSettings.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::IOException;
using Quillmere::Tasks::App::Platform::FakeUiDispatcher;
using Quillmere::Tasks::App::Platform::IUpdateChannel;
using Quillmere::Tasks::App::Platform::UpdateInfo;
using Quillmere::Tasks::App::Platform::UpdateRelease;
using Quillmere::Testing::RunUntil;
namespace Async = Quillmere::Foundation::Async;

namespace {

// ---- sources ----

// A running source the test sets up, whose connection changes wait until the test ends them.
class FakeSource final : public SourceSettingsSource {
public:
    // Plain values that the overrides below hand out. Setting one tells nobody, so a test has to
    // call Refresh or Raise, or end a change, before the section shows it.
    bool exists = true;
    std::optional<QString> code;
    std::optional<QString> diagnostic;
    std::optional<QString> account;
    bool stopping = false;
    int connects = 0;
    int disconnects = 0;
    // The promise of the latest connect or disconnect. Both share it, so a test can have only one
    // change open at a time.
    std::shared_ptr<QPromise<void>> change;
    // Guards the handler, because Raise is also called from a thread other than the one that
    // subscribes.
    std::mutex mutex;
    std::function<void()> changed;

    bool Exists() const override { return exists; }
    std::optional<QString> ErrorCode() const override { return code; }
    std::optional<QString> DiagnosticCode() const override { return diagnostic; }
    std::optional<QString> AccountName() const override { return account; }
    bool Stopping() const override { return stopping; }
    QFuture<void> ConnectAsync(QWidget*) override
    {
        ++connects;
        return Pending();
    }
    QFuture<void> DisconnectAsync() override
    {
        ++disconnects;
        return Pending();
    }
    // Keeps a single handler; a later subscription replaces the earlier one. The returned function
    // unsubscribes and holds a plain pointer to this source, so it must not be called after the
    // source is gone.
    std::function<void()> Subscribe(std::function<void()> handler) override
    {
        std::lock_guard lock(mutex);
        changed = std::move(handler);
        return [this] {
            std::lock_guard inner(mutex);
            changed = nullptr;
        };
    }
    // Runs the handler with the lock held, so an unsubscribe on another thread waits until it
    // returns. The mutex is not recursive, so the handler itself must not subscribe or
    // unsubscribe. After an unsubscribe this does nothing.
    void Raise()
    {
        std::lock_guard lock(mutex);
        if (changed)
            changed();
    }
    // Needs an earlier ConnectAsync or DisconnectAsync, since change is null until then. An error
    // is stored first, and finish() is still needed after it for the future to count as finished.
    void End(std::exception_ptr error = nullptr)
    {
        if (error)
            change->setException(error);
        change->finish();
    }

private:
    // Starts the promise without finishing it, so the caller gets a running future that ends only
    // through End.
    QFuture<void> Pending()
    {
        change = std::make_shared<QPromise<void>>();
        change->start();
        return change->future();
    }
};

class SourceTest : public ::testing::Test {
protected:
    // The strings come first, because the section takes its texts from them. It is shown because a
    // hidden section does not follow its source.
    void SetUp() override
    {
        Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
        section = std::make_unique<SourceSettings>(nullptr, source);
        section->show();
    }
    void TearDown() override
    {
        // The section goes while the strings and the source it subscribed to are still there.
        section.reset();
        Strings::ResetForTesting();
    }
    static QString Get(const char* key) { return Strings::Get(QString::fromLatin1(key)); }

    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::unique_ptr<SourceSettings> section;
};

// Connect shows when there is no account or when the code calls for a new sign-in, which here
// means unauthorized and canceled. Disconnect shows whenever there is an account, whatever the
// code. So unreachable with an account leaves only Disconnect, while unauthorized leaves both. A
// diagnostic code is added to the action text in brackets.
TEST_F(SourceTest, ButtonsAndTextsFollowTheConnectionAndItsErrorCode)
{
    struct Case {
        std::optional<QString> Account, Code, Diagnostic;
        bool Connect, Disconnect;
        QString Status, Action;
    };
    const QString account = u"Ann <ann@example.com>"_qs;
    const QList<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt, true, false, Get("SourceSettings_NotConnected"), u""_qs},
        {account, std::nullopt, std::nullopt, false, true, u"Connected as Ann <ann@example.com>."_qs, u""_qs},
        {account, u"unauthorized"_qs, std::nullopt, true, true, Get("SourceInbox_SignIn"),
         Get("SourceSettings_SignInRetry")},
        {account, u"unauthorized"_qs, u"AADSTS70000"_qs, true, true, Get("SourceInbox_SignIn"),
         Get("SourceSettings_SignInRetry") + u" (AADSTS70000)"_qs},
        {account, u"canceled"_qs, std::nullopt, true, true, Get("SourceInbox_Unavailable"),
         Get("SourceSettings_SignInRetry")},
        {account, u"unreachable"_qs, std::nullopt, false, true, Get("SourceInbox_Unavailable"),
         Get("SourceSettings_Offline")},
        {account, u"forbidden"_qs, std::nullopt, false, true, Get("SourceInbox_Unavailable"),
         Get("SourceSettings_Retry")},
        {std::nullopt, u"other"_qs, std::nullopt, true, false, Get("SourceInbox_Unavailable"),
         Get("SourceSettings_Retry")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Code.value_or(u"none"_qs) + u'/' + c.Account.value_or(u"none"_qs)).toStdString());
        source->account = c.Account;
        source->code = c.Code;
        source->diagnostic = c.Diagnostic;
        section->Refresh();
        EXPECT_EQ(section->ConnectButton()->isVisible(), c.Connect);
        EXPECT_EQ(section->DisconnectButton()->isVisible(), c.Disconnect);
        EXPECT_EQ(section->StatusText()->text(), c.Status);
        EXPECT_EQ(section->ActionText()->text(), c.Action);
        // The button's help text repeats the action text, so a screen reader gets the same advice
        // at the button.
        EXPECT_EQ(Controls::Automation::HelpText(section->ConnectButton()), c.Action);
        EXPECT_TRUE(section->ConnectButton()->isEnabled());
    }
    // The account name holds angle brackets, which automatic format detection could take for
    // markup and hide.
    EXPECT_EQ(section->StatusText()->textFormat(), Qt::PlainText);
}

// Two separate reasons disable the button, each with its own text. Stopping is cleared before
// exists is set to false, so the second half tests the missing source alone.
TEST_F(SourceTest, StoppingAndNoLifetimeDisableTheButtons)
{
    source->stopping = true;
    section->Refresh();
    EXPECT_EQ(section->ActionText()->text(), Get("SourceSettings_Stopped"));
    EXPECT_FALSE(section->ConnectButton()->isEnabled());
    source->stopping = false;
    source->exists = false;
    section->Refresh();
    EXPECT_EQ(section->ActionText()->text(), Get("SourceSettings_Update"));
    EXPECT_FALSE(section->ConnectButton()->isEnabled());
}

TEST_F(SourceTest, AChangeShowsItsBusyTextAndASecondClickDoesNothing)
{
    QTest::mouseClick(section->ConnectButton(), Qt::LeftButton);
    EXPECT_TRUE(section->IsBusy());
    EXPECT_EQ(section->ActionText()->text(), Get("SourceSettings_Connecting"));
    EXPECT_FALSE(section->ConnectButton()->isEnabled());
    // While a change is running, another call returns a finished future and starts nothing, which
    // is why connects stays at 1.
    const QFuture<void> second = section->OnConnect();
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(source->connects, 1);
    // Set before the promise ends, because the section reads the source again when the change is
    // over.
    source->account = u"Ann"_qs;
    source->End();
    // The end of the future reaches the section through the event loop, so the test has to run it
    // before looking at the texts.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !section->IsBusy(); }));
    EXPECT_EQ(section->StatusText()->text(), u"Connected as Ann."_qs);
    EXPECT_TRUE(section->DisconnectButton()->isEnabled());

    const QFuture<void> disconnect = section->OnDisconnect();
    EXPECT_EQ(section->ActionText()->text(), Get("SourceSettings_Disconnecting"));
    EXPECT_EQ(source->disconnects, 1);
    source->account.reset();
    source->End();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return disconnect.isFinished(); }));
    EXPECT_EQ(section->StatusText()->text(), Get("SourceSettings_NotConnected"));
}

// The source reports no error code here; the exception alone must put the section into its failed
// state. The future from OnDisconnect still finishes, and Connect stays enabled for another try.
TEST_F(SourceTest, AFailureEscapingTheChangeShowsUnavailableWithRetry)
{
    source->account = u"Ann"_qs;
    section->Refresh();
    const QFuture<void> done = section->OnDisconnect();
    source->End(std::make_exception_ptr(IOException(u"gone"_qs)));
    ASSERT_TRUE(RunUntil(nullptr, [&] { return done.isFinished(); }));
    EXPECT_TRUE(section->IsFailed());
    EXPECT_EQ(section->StatusText()->text(), Get("SourceInbox_Unavailable"));
    EXPECT_EQ(section->ActionText()->text(), Get("SourceSettings_Retry"));
    EXPECT_TRUE(section->ConnectButton()->isEnabled());
}

TEST_F(SourceTest, AChangeFromAnotherThreadIsShownOnTheUiThread)
{
    source->account = u"Ann"_qs;
    std::thread raiser([&] { source->Raise(); });
    // Once the thread is joined, the handler has surely run. The old text below then shows that
    // the update was queued for the UI thread and not made on the raising thread.
    raiser.join();
    EXPECT_NE(section->StatusText()->text(), u"Connected as Ann."_qs); // not yet: it was posted
    ASSERT_TRUE(RunUntil(nullptr, [&] { return section->StatusText()->text() == u"Connected as Ann."_qs; }));
}

// The end of a change always clears the busy flag, but a hidden section leaves its texts alone.
// They still say connecting and not connected until show() reads the source again.
TEST_F(SourceTest, AHiddenSectionIsNotRefreshedWhenItsChangeEnds)
{
    const QFuture<void> done = section->OnConnect();
    section->hide();
    source->account = u"Ann"_qs;
    source->End();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return done.isFinished(); }));
    EXPECT_FALSE(section->IsBusy());
    EXPECT_EQ(section->ActionText()->text(), Get("SourceSettings_Connecting"));
    EXPECT_EQ(section->StatusText()->text(), Get("SourceSettings_NotConnected"));
    // Nor does a change raised while hidden reach it.
    source->Raise();
    // Delivers anything that Raise may have posted, so the unchanged text means it was ignored and
    // not merely still waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(section->StatusText()->text(), Get("SourceSettings_NotConnected"));
    section->show();
    EXPECT_EQ(section->StatusText()->text(), u"Connected as Ann."_qs);
}

// ---- updates ----

struct Feed {
    // The test's side of the channel. The host makes the channel objects itself, so their promises
    // and the progress callback are kept here, where the test can reach them. A null member means
    // that the matching call has not been made since the start or the last reset.
    std::unique_ptr<QPromise<std::optional<UpdateInfo>>> Check;
    std::unique_ptr<QPromise<void>> Download;
    std::function<void(int)> Progress;
};

class FakeChannel final : public IUpdateChannel {
public:
    explicit FakeChannel(Feed& feed) : m_feed(feed) {}
    bool IsInstalled() const override { return true; }
    // Each check gets a new promise, which replaces the one before.
    QFuture<std::optional<UpdateInfo>> CheckForUpdatesAsync() override
    {
        m_feed.Check = std::make_unique<QPromise<std::optional<UpdateInfo>>>();
        m_feed.Check->start();
        return m_feed.Check->future();
    }
    // Stores the callback and the promise in one call, so a test that sees Progress set can rely
    // on Download too.
    QFuture<void> DownloadUpdatesAsync(const UpdateInfo&, std::function<void(int)> progress) override
    {
        m_feed.Progress = std::move(progress);
        m_feed.Download = std::make_unique<QPromise<void>>();
        m_feed.Download->start();
        return m_feed.Download->future();
    }
    void ApplyUpdatesAndRestart(const UpdateRelease&) override {}

private:
    // Only a reference, so the feed has to outlive the channels made for it.
    Feed& m_feed;
};

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override { Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US"))); }
    void TearDown() override { Strings::ResetForTesting(); }
    // Runs until the dispatcher's queue is empty or five seconds have passed. An empty queue does
    // not prove that a future's end has been handled, so after ending a promise the tests first
    // wait for the host to move on and then pump.
    void Pump()
    {
        RunUntil(
            &ui, [&] { return ui.PendingCount() == 0; }, std::chrono::seconds(5));
    }

    // Declared before the host, which uses the feed and the dispatcher through its lambdas;
    // members are destroyed in reverse order, so the host goes first.
    Feed feed;
    FakeUiDispatcher ui;
    // Failures and releases passed to the callbacks are ignored. UI actions are only queued, so a
    // test decides when they run.
    UpdateHost host{[this] { return std::make_unique<FakeChannel>(feed); }, [](std::exception_ptr) {},
                    [](const UpdateRelease&) {},
                    [this](std::function<void()> action) { ui.Enqueue(std::move(action)); }};
};

// With no host to ask, a click must leave the section as it was: no status text, no ring, no bar
// and the same button text.
TEST_F(UpdateTest, WithoutAHostTheButtonIsEnabledAndDoesNothing)
{
    UpdateHost::ResetForTesting();
    UpdateSettings section;
    section.show();
    EXPECT_EQ(section.VersionText()->text(), u"Version "_qs + ProductInfo::Version());
    EXPECT_TRUE(section.CheckButton()->isEnabled());
    QTest::mouseClick(section.CheckButton(), Qt::LeftButton);
    EXPECT_TRUE(section.StatusText()->text().isEmpty());
    EXPECT_FALSE(section.DownloadBar()->isVisible());
    EXPECT_FALSE(section.CheckingRing()->isVisible());
    EXPECT_EQ(section.CheckButton()->text(), Strings::Get(u"Update_CheckForUpdates"_qs));
}

TEST_F(UpdateTest, WithoutAHostSourceTheSectionShowsTheProgramTheHostHandedIn)
{
    // Its destructor installs the normal wiring again even if the test ends early. Declared first,
    // it runs after both sections are destroyed.
    struct Rewire {
        ~Rewire() { PartsWiring::Install(); }
    } rewire;
    // No host is passed to the section's constructor, so both the version and the host that the
    // click reaches have to come from here.
    UpdateSettings::SetProgram({[this] { return &host; }, u"9.8.7"_qs});
    UpdateSettings section;
    section.show();
    EXPECT_EQ(section.VersionText()->text(), u"Version 9.8.7"_qs);
    QTest::mouseClick(section.CheckButton(), Qt::LeftButton);
    Pump();
    EXPECT_NE(feed.Check, nullptr);
    EXPECT_TRUE(section.CheckingRing()->isVisible());

    // An empty program must still give a usable section, with nothing after the word Version and
    // the button enabled.
    UpdateSettings::SetProgram({});
    UpdateSettings bare;
    EXPECT_EQ(bare.VersionText()->text(), u"Version "_qs);
    EXPECT_TRUE(bare.CheckButton()->isEnabled());
}

// Follows one update through its stages. The button is disabled while checking and downloading and
// comes back when the update is ready; the ring shows only for the check and the bar only for the
// download.
TEST_F(UpdateTest, TheSectionMirrorsCheckingDownloadingAndReady)
{
    UpdateSettings section(nullptr, [this] { return &host; });
    section.show();
    QTest::mouseClick(section.CheckButton(), Qt::LeftButton);
    Pump();
    ASSERT_NE(feed.Check, nullptr);
    EXPECT_TRUE(section.CheckingRing()->isVisible());
    EXPECT_FALSE(section.CheckButton()->isEnabled());
    EXPECT_EQ(section.StatusText()->text(), Strings::Get(u"Update_Checking"_qs));

    feed.Check->addResult(UpdateInfo{UpdateRelease{u"2.1.0"_qs, {}, {}, 0, {}, {}}});
    feed.Check->finish();
    // A found update leads straight to the download without another click. The callback appears
    // only once the host has handled the result and asked the channel for it.
    ASSERT_TRUE(RunUntil(&ui, [&] { return feed.Progress != nullptr; }));
    feed.Progress(40);
    Pump();
    EXPECT_FALSE(section.CheckingRing()->isVisible());
    EXPECT_TRUE(section.DownloadBar()->isVisible());
    EXPECT_EQ(section.DownloadBar()->value(), 40);
    EXPECT_EQ(section.StatusText()->text(), u"Downloading version 2.1.0… 40%"_qs);
    EXPECT_FALSE(section.CheckButton()->isEnabled());

    // The stage is waited for first, because the host has to notice the end of the download before
    // it can queue the section's last update.
    feed.Download->finish();
    ASSERT_TRUE(RunUntil(&ui, [&] { return host.Stage() == UpdateHost::Ready; }));
    Pump();
    EXPECT_FALSE(section.DownloadBar()->isVisible());
    EXPECT_TRUE(section.CheckButton()->isEnabled());
    EXPECT_EQ(section.StatusText()->text(), Strings::Format(u"Update_Ready"_qs, {u"2.1.0"_qs}));
}

TEST_F(UpdateTest, AFailedCheckShowsTheErrorAndOffersARetry)
{
    UpdateSettings section(nullptr, [this] { return &host; });
    section.show();
    section.OnCheckNow();
    Pump();
    // Angle brackets in the message show that an error text from outside is displayed as it stands
    // and not read as markup.
    feed.Check->setException(std::make_exception_ptr(IOException(u"feed <down>"_qs)));
    feed.Check->finish();
    ASSERT_TRUE(RunUntil(&ui, [&] { return host.Stage() == UpdateHost::Failed; }));
    Pump();
    EXPECT_EQ(section.CheckButton()->text(), Strings::Get(u"Update_Retry"_qs));
    EXPECT_TRUE(section.CheckButton()->isEnabled());
    EXPECT_EQ(section.StatusText()->text(), Strings::Format(u"Update_Error"_qs, {u"feed <down>"_qs}));
    EXPECT_EQ(section.StatusText()->textFormat(), Qt::PlainText);
    // The retry starts another check.
    feed.Check.reset();
    // The old promise has just been dropped, so a Check that is set again can only come from a
    // second call to the channel.
    QTest::mouseClick(section.CheckButton(), Qt::LeftButton);
    Pump();
    EXPECT_NE(feed.Check, nullptr);
    EXPECT_EQ(section.StatusText()->text(), Strings::Get(u"Update_Checking"_qs));
}

} // namespace
