/*
 * Drives the app's sync host end to end against an in-process sync server on loopback, with the UI
 * queue, system events and the host's clock replaced by fakes. The fixture builds the server and
 * an open local store, and a test then picks an address, starts the host and signs in. Edits go
 * through the store writer, whose Settled event leads the host to ask its client for a sync;
 * published states come back through the UI queue, so they become visible while a test pumps it.
 * Launch arguments, environment variables and settings are process-wide, so set-up clears them and
 * tear-down restores or clears them again.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/QtHttpTransport.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Platform/FakeSystemEvents.h"
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"
#include "Quillmere.Tasks.App/Host/SyncHost.h"
#include "Quillmere.Tasks.App/Settings/AccountSyncHost.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"
#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncHttpServer.h"
#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"
#include "Quillmere.Tasks.SyncServer/SyncServerOptions.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.SyncServer/NginxProxy.h"
#include "tests/support/ThrottlingProxy.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using Quillmere::Testing::Pumped;
using Quillmere::Testing::RunUntil;
namespace Async = Quillmere::Foundation::Async;
namespace Server = Quillmere::Tasks::SyncServer;
namespace Wire = Quillmere::Tasks::Sync::Core;
using namespace std::chrono_literals;

namespace {

// Shared by the accounts registered here; the device test also searches the log for this text, so
// it must stay distinctive enough not to turn up by chance.
const QString Password = u"correct horse 1"_qs;

// The UI queue of the fake, with one switch: once armed, the next action enqueued from another
// thread holds that thread until the test lets it go (a sync loop stuck in publishing).
class HoldingDispatcher final : public Platform::UiDispatcher {
public:
    // Calls from the UI thread skip the switch, so the test thread, which has to call Release
    // later, cannot block itself. A held action is delayed, not dropped: it is enqueued once the
    // wait ends.
    bool Enqueue(std::function<void()> action) override
    {
        if (!inner.IsUiThread()) {
            std::unique_lock lock(m_mutex);
            if (m_armed) {
                // Disarming before the wait makes the hold one-shot, so later actions from other
                // threads pass while the first is still held.
                m_armed = false;
                m_holding = true;
                m_changed.notify_all();
                // The wait gives up the mutex, which lets Holding see the flag and Release clear
                // it.
                m_changed.wait(lock, [&] { return !m_holding; });
            }
        }
        // The lock's scope has ended here, so the inner queue is entered without holding m_mutex.
        return inner.Enqueue(std::move(action));
    }
    std::unique_ptr<Platform::UiTimer> CreateTimer(std::chrono::milliseconds interval,
                                                   std::function<void()> tick) override
    {
        return inner.CreateTimer(interval, std::move(tick));
    }
    bool IsUiThread() const override { return inner.IsUiThread(); }

    // Affects the next foreign enqueue, not actions already queued. Arm before provoking the sync,
    // or its publication may slip past.
    void Arm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    // Waits up to ten real seconds for a thread to be caught and returns false if none was, so a
    // test asserts the result instead of hanging.
    bool Holding()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_holding; });
    }
    // Clears the hold but not the arming: a call made before a thread is caught leaves the trap
    // set.
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }

    // Open to the fixture because pumping, timers and their counts are reached on the fake itself,
    // through ui().
    Platform::FakeUiDispatcher inner;

private:
    std::mutex m_mutex;
    // Serves both directions: the held thread waits for m_holding to turn false and the test for
    // it to turn true, hence notify_all.
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_holding = false;
};

// Two clocks are in play. The host's quiet second runs on the fake time and moves when a test
// advances it, while network waits, stop limits and the loop's retries take real time. A test
// therefore combines Advance with RunUntil.
class SyncHostTest : public Quillmere::Testing::OpenStoreFixture {
protected:
    // The environment and the launch state are prepared before the base set-up opens the store, so
    // nothing can pick up values from the user's session or from an earlier test.
    void SetUp() override
    {
        // The platform token key goes into the test's folder, not the user's.
        m_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", folder.File(u"config"_qs).toUtf8());
        qunsetenv("QUILLMERE_SYNC_SERVER");
        Launch::SetArguments({u"quillmere"_qs});
        AppSettings::Current().SyncServer.reset();
        OpenStoreFixture::SetUp();
        serverStore = std::make_shared<Server::SqliteServerStore>(folder.File(u"server/sync.db"_qs));
        core = std::make_shared<Server::SyncServerCore>(serverStore, Server::SyncServerOptions::ForTests());
        server = std::make_unique<Server::SyncServerHost>(core);
        url = u"http://127.0.0.1:%1"_qs.arg(server->Port());
        // Bound to the server's address at this moment. A test that later points url at a proxy
        // still reaches the server directly through this client.
        http = std::make_unique<Quillmere::Foundation::HttpClient>(
            std::make_shared<Quillmere::Foundation::QtHttpTransport>(), QUrl(url));
    }
    // The order matters: the host stops while the UI queue is pumped and the server still answers,
    // and the subscription is removed while the store is still open. Server and store go after
    // that.
    void TearDown() override
    {
        if (host) {
            Pumped(ui(), host->StopAsync());
            host->Dispose();
            host.reset();
        }
        // Runs what the host's threads queued before it went, so no action is left over for the
        // later steps.
        ui()->RunPending();
        // A zero token means that Start never subscribed. A test may also have closed the app data
        // itself, and then there is no writer to unsubscribe from.
        if (m_settled && AppData::IsOpen())
            AppData::Writer()->Settled().Unsubscribe(m_settled);
        server.reset();
        OpenStoreFixture::TearDown();
        Launch::SetArguments({});
        qunsetenv("QUILLMERE_SYNC_SERVER");
        AppSettings::Current().SyncServer.reset();
        // A null array means the variable was not set before the test. One that was set but empty
        // is put back as empty rather than removed.
        if (m_config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }

    // Pumped, RunUntil and the timer checks take the inner fake; the host is given the holding
    // wrapper around it.
    Platform::FakeUiDispatcher* ui() { return &dispatcher.inner; }
    // Copies url as it is now, so a test that goes through a proxy replaces url first, and both
    // happen before Start.
    void UseServerOption() { Launch::SetArguments({u"quillmere"_qs, u"--sync-server"_qs, url}); }
    // Prepare comes first so that the host's Settled handler runs ahead of the fixture's. Changed
    // is connected before the transport starts, so changes made by the start are counted too.
    SyncHost& Start()
    {
        host = SyncHost::Prepare(&dispatcher, &system, time);
        QObject::connect(host.get(), &SyncHost::Changed, [this] { ++changed; });
        // A test may start a second host; the first subscription stays in place, since another
        // would count one settle twice.
        if (!m_settled)
            m_settled = AppData::Writer()->Settled().Subscribe([this] { ++settles; });
        host->StartTransport();
        return *host;
    }
    // Stands in for the question to the user and answers with a finished future. The list behind
    // asked must outlive the sign-in, because the callback keeps the bare pointer.
    static SyncHost::ConfirmMerge Answer(bool yes, QStringList* asked = nullptr)
    {
        return [yes, asked](const QString& email) {
            if (asked)
                asked->append(email);
            return Async::FromResult(yes);
        };
    }
    // A registered account, straight at the server.
    void RegisterAtServer(const QString& email)
    {
        // This creates the account without a login, so the server lists no device for it yet.
        const auto response = Send("POST", u"/v1/auth/register"_qs,
                                   Wire::SyncJsonContext::SerializeUtf8(Wire::RegisterRequest{email, Password}));
        ASSERT_EQ(response.StatusCode, 201) << response.Body.toStdString();
    }
    // Blocks until the response is there. The path is relative to the client's base address, and
    // an empty token sends no Authorization header.
    Quillmere::Foundation::HttpResponse Send(const QByteArray& method, const QString& path, const QByteArray& body,
                                             const QString& token = {})
    {
        Quillmere::Foundation::HttpRequest request;
        request.Method = method;
        request.Url = QUrl(path);
        if (!token.isEmpty())
            request.SetHeader("Authorization", "Bearer " + token.toLatin1());
        request.SetHeader("Content-Type", "application/json");
        request.Body = body;
        return http->Send(std::move(request));
    }
    // One pending operation of this device, written as the UI writes: a job of the store writer. Waits
    // until the writer has raised Settled for it (after the host's handler, which subscribed first).
    void Edit(int n)
    {
        // Values are JSON texts, so the quotes belong to the value: Edit(3) stores "Edit 3" with
        // its quotes. The edits hit the same field of the same item, yet each counts as an
        // operation of its own in Pending.
        Write([n](LocalStore& store) {
            LocalActions::WriteLocalAction(&store, AppData::Clock().get(),
                                           {{u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"Edit %1\""_qs.arg(n)}}, {});
        });
    }
    // Usable from a thread other than the UI thread, as the stress test does, because it waits
    // without pumping the UI queue.
    void Write(const std::function<void(LocalStore&)>& write)
    {
        // Read before the job is queued; read afterwards, it could already include this job's
        // settle, and the wait below would run out.
        const int before = settles.load();
        Async::Await(AppData::Writer()->Run<bool>([write](LocalStore& store) {
            write(store);
            return true;
        }));
        // A settle of some other write also ends this wait. Tests that count requests exactly
        // therefore let the sync loop fall quiet first.
        EXPECT_TRUE(RunUntil(
            nullptr, [&] { return settles.load() > before; }, 5s));
    }
    // This device's operations not yet acknowledged, as the store counts them now.
    static std::int64_t Pending() { return AppData::Store()->PendingCount(); }
    // Pumps while waiting, because the host takes over a state when its publication runs on the UI
    // queue.
    bool WaitForStatus(SyncStatus status)
    {
        return RunUntil(ui(), [&] { return host->State().Status == status; });
    }
    // Registers instead of logging in, so the address must be new to the server. The wait for Idle
    // lets a test begin after the first sync rather than in the middle of it.
    void SignIn(const QString& email)
    {
        ASSERT_EQ(Pumped(ui(), host->RegisterAsync(email, Password, Answer(true))),
                  (SignInResult{SignInOutcome::Done, std::nullopt}));
        ASSERT_TRUE(WaitForStatus(SyncStatus::Idle));
    }

    // Members are destroyed in reverse order, so the dispatcher, the events and the clock declared
    // here outlive the host further down.
    HoldingDispatcher dispatcher;
    Platform::FakeSystemEvents system;
    // Seconds since the Unix epoch become 100-nanosecond ticks at 10,000,000 a second, added to
    // the tick count of the epoch. The clock stands still until a test advances it.
    std::shared_ptr<FakeTimeProvider> time = std::make_shared<FakeTimeProvider>(
        Instant::FromTicks(Instant::UnixEpochTicks + 1'773'133'200LL * 10'000'000LL));
    // Held here as well as by the core, so tests can inspect accounts and devices directly and
    // give the same data to a replacement server.
    std::shared_ptr<Server::SqliteServerStore> serverStore;
    std::shared_ptr<Server::SyncServerCore> core;
    std::unique_ptr<Server::SyncServerHost> server;
    QString url;
    std::unique_ptr<Quillmere::Foundation::HttpClient> http;
    std::unique_ptr<SyncHost> host;
    std::atomic<int> changed{0};
    // Atomic because the writer raises Settled on another thread while the test, or its editor
    // thread, polls the count.
    std::atomic<int> settles{0};

private:
    // The value of XDG_CONFIG_HOME from before the test, null if it was unset.
    QByteArray m_config;
    StoreEvent<>::Token m_settled = 0;
};

} // namespace

// With no address configured, the calls must fail as network errors with their futures already
// complete, and the accounts on the running server must stay empty.
TEST_F(SyncHostTest, WithoutAServerTheHostIsSignedOutAndAnswersWithoutARequest)
{
    SyncHost& h = Start();
    EXPECT_EQ(SyncHost::Current(), &h);
    EXPECT_EQ(SyncHost::ServerText(), u""_qs);
    EXPECT_FALSE(SyncHost::ServerFromLaunch());
    EXPECT_EQ(h.Client(), nullptr);
    EXPECT_EQ(h.Server(), std::nullopt);
    SyncState signedOut;
    signedOut.Status = SyncStatus::SignedOut;
    signedOut.ErrorCode = u"signed_out"_qs;
    EXPECT_EQ(h.State(), signedOut);
    EXPECT_FALSE(h.IsSignedIn());

    const QFuture<SignInResult> signIn = h.SignInAsync(u"a@example.com"_qs, Password, Answer(true));
    EXPECT_TRUE(signIn.isFinished()); // nothing was sent
    EXPECT_EQ(Async::Await(signIn), (SignInResult{SignInOutcome::Failed, SignInFailure::Network}));
    EXPECT_EQ(Async::Await(h.RegisterAsync(u"a@example.com"_qs, Password, Answer(true))),
              (SignInResult{SignInOutcome::Failed, SignInFailure::Network}));
    EXPECT_EQ(Async::Await(h.DevicesAsync()), std::nullopt);
    EXPECT_FALSE(Async::Await(h.RevokeDeviceAsync(u"d"_qs)));
    Async::Await(h.SignOutAsync());
    EXPECT_TRUE(serverStore->AccountIds().isEmpty());
    // A missing merge callback is a caller's mistake and throws, even though the missing server
    // would have made the sign-in fail anyway.
    EXPECT_THROW_MESSAGE(Async::Await(h.SignInAsync(u"a@example.com"_qs, Password, {})),
                         Quillmere::Foundation::ArgumentNullException, u"Value cannot be null."_qs);
    EXPECT_TRUE(LogHas(u"Sync signed out: server False"_qs));
}

// SetServer answers and stores the setting at once, while the reconnect to the new address
// completes later through the UI queue.
TEST_F(SyncHostTest, SetServerStoresOnlyAddressesTheSettingsMayHold)
{
    SyncHost& h = Start();
    struct Case {
        QString Text;
        bool Accepted;
        std::optional<QString> Stored;
        std::optional<QUrl> Server;
    };
    // The rows build on each other: the refused ones leave the setting empty, the third fills it,
    // the blank one has something to clear, and the last leaves the live server in place for the
    // sign-in after the loop.
    const Case cases[] = {
        {u"http://sync.example.invalid"_qs, false, std::nullopt, std::nullopt}, // no encryption off loopback
        {u"ftp://sync.example.invalid"_qs, false, std::nullopt, std::nullopt},
        {u"  https://sync.example.invalid/base  "_qs, true, u"https://sync.example.invalid/base"_qs,
         SyncAccountRules::ServerAddress(u"https://sync.example.invalid/base"_qs, false)},
        {u" \t "_qs, true, std::nullopt, std::nullopt},                // blanks clear the setting
        {url, true, url, SyncAccountRules::ServerAddress(url, false)}, // loopback needs no encryption
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(h.SetServer(c.Text), c.Accepted);
        EXPECT_EQ(AppSettings::Current().SyncServer, c.Stored);
        if (c.Accepted) {
            // Only an accepted address leads to a reconnect worth waiting for; after a refusal the
            // host must already be in its final state.
            EXPECT_TRUE(RunUntil(ui(), [&] { return h.Server() == c.Server; }));
        }
        // A client exists exactly when there is a server address, so clearing the setting must
        // remove it.
        EXPECT_EQ(h.Client() != nullptr, c.Server.has_value());
    }

    // Signed in, the address stays.
    SignIn(u"owner@example.com"_qs);
    EXPECT_FALSE(h.SetServer(u"https://other.example.invalid"_qs));
    EXPECT_EQ(AppSettings::Current().SyncServer, url);
}

// The option wins over the variable when both are given, and the variable's mere presence is what
// permits a plain http address off loopback.
TEST_F(SyncHostTest, AnAddressGivenAtLaunchIsFixedAndTheVariableAllowsNoEncryption)
{
    struct Case {
        QStringList Arguments;
        const char* Variable;
        std::optional<QUrl> Server;
        bool Insecure;
    };
    const QStringList plain{u"quillmere"_qs};
    const QStringList option{u"quillmere"_qs, u"--sync-server"_qs, u"http://sync.example.invalid:8080"_qs};
    // In the second row the variable names another host, yet the expected server is the option's;
    // the variable contributes just the permission.
    const Case cases[] = {
        {option, nullptr, std::nullopt, false}, // refused without the variable
        {option, "https://env.example.invalid", SyncAccountRules::ServerAddress(option[2], true), true},
        {plain, "http://env.example.invalid", SyncAccountRules::ServerAddress(u"http://env.example.invalid"_qs, true),
         true},
        {plain, "  ", std::nullopt, false}, // a blank variable counts as unset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString() + " / " + (c.Variable ? c.Variable : "(unset)"));
        Launch::SetArguments(c.Arguments);
        if (c.Variable)
            qputenv("QUILLMERE_SYNC_SERVER", c.Variable);
        else
            qunsetenv("QUILLMERE_SYNC_SERVER");
        // A new host per row, made after the arguments and the variable are in place, and disposed
        // before the next row's host takes the current slot.
        auto made = SyncHost::Prepare(&dispatcher, &system, time);
        made->StartTransport();
        EXPECT_EQ(made->Server(), c.Server);
        // The first row counts as given at launch although its address is refused: three arguments
        // are more than one. In the last row two blanks trim to size 0, so the setting stays
        // editable.
        const bool fromLaunch = c.Arguments.size() > 1 || (c.Variable && QByteArray(c.Variable).trimmed().size());
        EXPECT_EQ(SyncHost::ServerFromLaunch(), fromLaunch);
        if (fromLaunch) {
            EXPECT_FALSE(made->SetServer(url));
            EXPECT_EQ(AppSettings::Current().SyncServer, std::nullopt);
        }
        if (c.Insecure) {
            EXPECT_TRUE(LogHas(u"Sync server "_qs + c.Server->toString() + u" is reached without encryption"_qs));
        }
        made->Dispose();
    }
}

// Each edit restarts the quiet second, so a burst of typing ends in a single request.
TEST_F(SyncHostTest, SettledEditsMakeOneRequestOneSecondAfterTheLast)
{
    UseServerOption();
    SyncHost& h = Start();
    // Signed out, settles ask for nothing.
    Edit(0);
    time->Advance(2s);
    EXPECT_EQ(h.SyncRequests(), 0);

    SignIn(u"editor@example.com"_qs);
    // Quiet: everything pushed and the loop parked in its long poll, so no write of its own settles.
    ASSERT_TRUE(RunUntil(ui(), [&] { return Pending() == 0 && core->WaitingPulls() == 1; }));
    // A settle with nothing pending asks for nothing either.
    Write([](LocalStore& store) {
        // A temporary table is a write that raises Settled without journalling an operation, which
        // separates "something settled" from "something is pending".
        store.WriteLocalData([](Quillmere::Foundation::SqliteConnection& db) {
            db.Execute(u"CREATE TEMP TABLE IF NOT EXISTS marker(x)"_qs);
        });
    });
    time->Advance(2s);
    EXPECT_EQ(h.SyncRequests(), 0);

    // Nine steps of 500 ms never leave a full quiet second. After the tenth edit 999 ms pass, so
    // the request is due exactly 1 ms later.
    for (int i = 1; i <= 10; ++i) {
        Edit(i);
        time->Advance(i < 10 ? 500ms : 999ms);
    }
    EXPECT_EQ(h.SyncRequests(), 0);
    // Ten operations still waiting show that nothing was pushed early by some other path.
    EXPECT_EQ(Pending(), 10);
    time->Advance(1ms);
    EXPECT_EQ(h.SyncRequests(), 1);
    // The request pushes all ten; none of the sync's own writes finds anything pending.
    ASSERT_TRUE(RunUntil(ui(), [&] { return Pending() == 0 && core->WaitingPulls() == 1; }));
    // Far longer than the quiet second: had the sync's own writes of acknowledgements asked for a
    // sync, the count would have moved by now.
    time->Advance(5s);
    EXPECT_EQ(h.SyncRequests(), 1);
}

// A gateway in front of the server answers every push with its own 502 page (the server out of
// reach), while pulls pass. The synchronisation a local edit asks for fails and backs off; its pull
// still applies another device's edit. Neither that page nor anything else the synchronisation writes
// asks for another: the next push goes at the time the state shows, not a quiet second later. A
// local edit still asks after its quiet second.
TEST_F(SyncHostTest, AFailedPushKeepsItsBackOffThroughThePagesItsPullWritesAndALocalEditStillAsks)
{
    // The gateway is a real nginx process; on a machine without the program the test is skipped,
    // not failed.
    if (Quillmere::Testing::NginxProxy::Program().isEmpty())
        GTEST_SKIP() << Quillmere::Testing::NginxProxy::Missing();
    Quillmere::Testing::NginxProxy::Options options;
    options.pushStatus = 502;
    Quillmere::Testing::NginxProxy gateway(server->Port(), options);
    ASSERT_NE(gateway.Port(), 0) << gateway.Failure().toStdString();
    // The host goes through the gateway, while the waiting pulls are still counted at the server
    // core behind it.
    url = u"http://127.0.0.1:%1"_qs.arg(gateway.Port());
    UseServerOption();
    SyncHost& h = Start();
    SignIn(u"gateway@example.com"_qs);
    ASSERT_TRUE(RunUntil(ui(), [&] { return core->WaitingPulls() == 1; }));

    // Another device's edit waits at the server; this device's edit asks for a synchronisation.
    DeviceClock other(u"0ther0device"_qs, time);
    // Written straight into the server's store under a different device id. The account signed in
    // above is the only one there, so the first id is the right one.
    serverStore->Append(serverStore->AccountIds().value(0),
                        {other.Stamp(u"todo"_qs, u"o1"_qs, u"title"_qs, u"\"from the other device\""_qs)},
                        time->UtcNow().ToUnixMilliseconds());
    Edit(1);
    const std::int64_t edited = Pending();
    time->Advance(1s);
    ASSERT_EQ(h.SyncRequests(), 1);
    // The push fails as the server out of reach; the pull applies the page.
    ASSERT_TRUE(RunUntil(
        ui(),
        [&] {
            // The failed push and the applied pull may become visible in either order, so the wait
            // asks for the error, a next attempt and the other device's value together.
            return host->State().Status == SyncStatus::Error && host->State().NextAttempt.has_value() &&
                   AppData::Store()->FieldValue(u"todo"_qs, u"o1"_qs, u"title"_qs) == u"\"from the other device\""_qs;
        },
        30s));
    // Safe to dereference because the wait above ended on has_value. Kept to recognise the loop's
    // next, different attempt.
    const Instant firstNext = *host->State().NextAttempt;
    // The push failed, so not one operation may have been acknowledged.
    EXPECT_EQ(Pending(), edited);
    // A write of this device's local data that journals nothing: once its settle has been raised,
    // every settle of the synchronisation's writes before it has been handled.
    const auto settle = [&] {
        Write([](LocalStore& store) {
            store.WriteLocalData([](Quillmere::Foundation::SqliteConnection& db) {
                db.Execute(u"CREATE TEMP TABLE IF NOT EXISTS marker(x)"_qs);
            });
        });
    };
    settle();
    // Two fake seconds exceed the quiet second, so a request wrongly armed by the pull's writes
    // would show up here.
    time->Advance(2s);
    EXPECT_EQ(h.SyncRequests(), 1);

    // The loop tries again at the time it showed, by itself, and fails again.
    ASSERT_TRUE(RunUntil(
        ui(), [&] { return host->State().NextAttempt.has_value() && *host->State().NextAttempt != firstNext; }, 30s));
    // The back-off is measured on the system clock, not the fake one, so advancing the fake time
    // cannot have caused this retry.
    EXPECT_GE(Quillmere::Foundation::TimeProvider::System().UtcNow().Ticks(), firstNext.Ticks());
    settle();
    time->Advance(2s);
    EXPECT_EQ(h.SyncRequests(), 1);

    // A local edit still asks, after its quiet second.
    Edit(2);
    time->Advance(999ms);
    EXPECT_EQ(h.SyncRequests(), 1);
    time->Advance(1ms);
    EXPECT_EQ(h.SyncRequests(), 2);
}

// The count is read right after the event, with no pumping and no advance of the clock, so a
// request must be made within the event itself.
TEST_F(SyncHostTest, TheNetworksReturnAndAResumeRequestASyncAtOnce)
{
    UseServerOption();
    SyncHost& h = Start();
    SignIn(u"traveller@example.com"_qs);
    struct Case {
        const char* Name;
        std::function<void()> Act;
        int Requests;
    };
    // The order carries meaning: internet access follows a state without a connection, and the
    // resume follows a suspend, so both are real returns.
    const Case cases[] = {
        {"local access", [&] { system.SetConnectivity(Platform::ConnectivityLevel::Local); }, 0},
        {"constrained", [&] { system.SetConnectivity(Platform::ConnectivityLevel::Site); }, 0},
        {"no profile", [&] { system.SetConnectivity(std::nullopt); }, 0},
        {"internet access", [&] { system.SetConnectivity(Platform::ConnectivityLevel::Online); }, 1},
        {"entering suspend", [&] { system.SetSuspend(Platform::SuspendStatus::Entering); }, 0},
        {"resumed", [&] { system.SetSuspend(Platform::SuspendStatus::Resumed); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto before = h.SyncRequests();
        c.Act();
        EXPECT_EQ(h.SyncRequests(), before + c.Requests);
    }
}

// A long note whose upload the link stops carrying after 64 KiB (the server times the slow body out)
// is held back, and the footer says an upload waits. Once the link carries it again, it goes at
// once when the network comes back or the user asks for a sync, not at its minute.
TEST_F(SyncHostTest, AHeldBackUploadGoesAtOnceWhenTheNetworkReturnsOrTheUserAsks)
{
    auto options = Server::SyncServerOptions::ForTests();
    // After half a second of grace a body must arrive at 64 KiB a second or faster, so a stalled
    // upload is cut off quickly in real time.
    options.BodyRateGrace = 500ms;
    options.MinBodyBytesPerSecond = 64 * 1024;
    // The fixture's server goes first; its replacement runs over the same store with the stricter
    // limits and reports its own port to the proxy.
    server.reset();
    core = std::make_shared<Server::SyncServerCore>(serverStore, options);
    server = std::make_unique<Server::SyncServerHost>(core);
    Quillmere::Testing::ThrottlingProxy proxy(server->Port(), {0, std::nullopt, 64 * 1024}, {});
    url = u"http://127.0.0.1:%1"_qs.arg(proxy.Port());
    UseServerOption();
    Start();
    SignIn(u"cabin@example.com"_qs);
    const struct {
        const char* Name;
        std::function<void()> Ask;
    } cases[] = {
        {"the network returns",
         [&] {
             // Dropping the connection first makes the second call a return of the network rather
             // than a repeat of the same level.
             system.SetConnectivity(Platform::ConnectivityLevel::Disconnected);
             system.SetConnectivity(Platform::ConnectivityLevel::Online);
         }},
        {"the user asks", [] { AccountSyncHost::Current()->RequestSync(); }},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].Name);
        proxy.Stall();
        // 300 * 1024 letters are well past the 64 KiB the link lets through. The second round uses
        // b instead of a, so it writes a new value and has something to upload.
        const QString note = u"\"%1\""_qs.arg(QString(300 * 1024, QChar(u'a' + i)));
        Write([&note](LocalStore& store) {
            LocalActions::WriteLocalAction(&store, AppData::Clock().get(),
                                           {{u"todo"_qs, u"long"_qs, u"notes"_qs, note}}, {});
        });
        // Passes the quiet second, so the upload starts and runs into the stalled link.
        time->Advance(1s);
        ASSERT_TRUE(RunUntil(
            ui(),
            [&] {
                return host->State().HeldBackCount == 1 && host->Indicator().Footer == SyncFooter::Waiting &&
                       host->Indicator().HeldBackCause == HoldCause::Network;
            },
            30s));

        proxy.Heal();
        // Taken before the request. Ten seconds are plenty for the upload and far below the minute
        // a held-back upload would otherwise wait.
        const auto asked = std::chrono::steady_clock::now();
        cases[i].Ask();
        ASSERT_TRUE(RunUntil(
            ui(), [&] { return Pending() == 0 && host->State().HeldBackCount == 0; }, 30s));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    }
}

// Declining must undo the login that had to happen before the question could be asked: nothing
// changes locally, and the new token ends on the server.
TEST_F(SyncHostTest, AnotherAccountDeclinedStoresNothingAndStartsNothing)
{
    UseServerOption();
    SyncHost& h = Start();
    SignIn(u"first@example.com"_qs);
    Edit(1);
    // Asks the client directly on each pass, because the quiet second of the edit would need the
    // fake clock to move.
    ASSERT_TRUE(RunUntil(ui(), [&] {
        h.Client()->RequestSync();
        return Pending() == 0;
    }));
    Pumped(ui(), h.SignOutAsync());
    ASSERT_FALSE(h.IsSignedIn());
    RegisterAtServer(u"second@example.com"_qs);
    const auto client = h.Client();
    // The merge question concerns data synced with an earlier account, so without these two
    // conditions the test would not reach it.
    ASSERT_TRUE(AppData::Store()->LastAccountId().has_value());
    ASSERT_TRUE(AppData::Store()->HasSyncedData());

    QStringList asked;
    EXPECT_EQ(Pumped(ui(), h.SignInAsync(u"  second@example.com "_qs, Password, Answer(false, &asked))),
              (SignInResult{SignInOutcome::Declined, std::nullopt}));
    // The question shows the address without the blanks typed around it, and is asked once.
    EXPECT_EQ(asked, QStringList{u"second@example.com"_qs});
    EXPECT_FALSE(h.IsSignedIn());
    EXPECT_EQ(h.Client(), client);
    EXPECT_EQ(h.State().Status, SyncStatus::SignedOut);
    // The declined login was revoked on the server again.
    const QString second = serverStore->FindAccount(u"second@example.com"_qs)->AccountId;
    const auto devices = serverStore->Devices(second);
    ASSERT_EQ(devices.size(), 1);
    EXPECT_TRUE(devices.front().RevokedMs.has_value());

    EXPECT_EQ(Pumped(ui(), h.SignInAsync(u"second@example.com"_qs, Password, Answer(true))),
              (SignInResult{SignInOutcome::Done, std::nullopt}));
    EXPECT_TRUE(h.IsSignedIn());
}

// The conflict must end the whole attempt: falling back to a login with the same password would
// succeed here and leave a device behind.
TEST_F(SyncHostTest, ATakenEmailFailsTheRegistrationWithoutSigningIn)
{
    UseServerOption();
    SyncHost& h = Start();
    RegisterAtServer(u"taken@example.com"_qs);
    EXPECT_EQ(Pumped(ui(), h.RegisterAsync(u"taken@example.com"_qs, Password, Answer(true))),
              (SignInResult{SignInOutcome::Failed, SignInFailure::EmailTaken}));
    const QString account = serverStore->FindAccount(u"taken@example.com"_qs)->AccountId;
    EXPECT_TRUE(serverStore->Devices(account).isEmpty()); // no login was tried
    EXPECT_FALSE(h.IsSignedIn());
    EXPECT_TRUE(LogHas(u"Sign-in or registration refused: EmailTaken (email_taken)"_qs));
}

TEST_F(SyncHostTest, DevicesAreListedAndRevokedAndNoSecretReachesTheLog)
{
    UseServerOption();
    SyncHost& h = Start();
    // The random part rules out that the later search of the log matches unrelated text.
    const QString wrong = u"wrong-password-%1"_qs.arg(QUuid::createUuid().toString(QUuid::Id128));
    RegisterAtServer(u"devices@example.com"_qs);
    EXPECT_EQ(Pumped(ui(), h.SignInAsync(u"devices@example.com"_qs, wrong, Answer(true))),
              (SignInResult{SignInOutcome::Failed, SignInFailure::InvalidCredentials}));
    EXPECT_EQ(Pumped(ui(), h.SignInAsync(u"devices@example.com"_qs, Password, Answer(true))),
              (SignInResult{SignInOutcome::Done, std::nullopt}));
    ASSERT_TRUE(WaitForStatus(SyncStatus::Idle));

    // A second device of the account.
    const auto login = Send("POST", u"/v1/auth/login"_qs,
                            Wire::SyncJsonContext::SerializeUtf8(Wire::LoginRequest{u"devices@example.com"_qs, Password,
                                                                                    u"other-device"_qs, u"Laptop"_qs}));
    ASSERT_EQ(login.StatusCode, 200);
    const QString otherToken = Wire::SyncJsonContext::DeserializeUtf8<Wire::LoginResponse>(login.Body).Token;

    const auto rows = Pumped(ui(), h.DevicesAsync());
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2);
    // This device comes first in the list, marked as current.
    EXPECT_TRUE(rows->front().IsCurrent);
    EXPECT_TRUE(Pumped(ui(), h.RevokeDeviceAsync(u"other-device"_qs)));
    EXPECT_TRUE(LogHas(u"Another device signed out"_qs));
    EXPECT_FALSE(Pumped(ui(), h.RevokeDeviceAsync(u"no-such-device"_qs)));
    EXPECT_TRUE(LogHas(u"Devices: revoke failed ("_qs));

    // This device's token revoked from elsewhere: the next sync is refused and the host shows it.
    const QString token = QString::fromUtf8(
        TokenProtector::ForCurrentPlatform()->Unprotect(*AppData::Store()->LoadCredentials().ProtectedToken));
    // An empty text is found in every string, so an empty token would make the log check fail for
    // the wrong reason.
    ASSERT_FALSE(token.isEmpty());
    // The other device was revoked above, so a third login supplies a valid token to revoke this
    // device with.
    const auto again = Send("POST", u"/v1/auth/login"_qs,
                            Wire::SyncJsonContext::SerializeUtf8(Wire::LoginRequest{u"devices@example.com"_qs, Password,
                                                                                    u"third-device"_qs, u"Phone"_qs}));
    const QString third = Wire::SyncJsonContext::DeserializeUtf8<Wire::LoginResponse>(again.Body).Token;
    // Integer division accepts the whole success range: 200 and 204 both give 2.
    ASSERT_EQ(Send("POST", SyncClient::RevokePath(AppData::Store()->DeviceId()), "{}", third).StatusCode / 100, 2);
    ASSERT_TRUE(RunUntil(ui(), [&] {
        h.Client()->RequestSync();
        return h.State().Status == SyncStatus::SignedOut;
    }));
    EXPECT_EQ(Pumped(ui(), h.DevicesAsync()), std::nullopt);
    EXPECT_TRUE(LogHas(u"Devices: list failed ("_qs));

    // Taken at the very end so that the search covers the refused sign-in, the listings and the
    // revocations.
    const QString log = Log();
    EXPECT_FALSE(log.contains(wrong));
    EXPECT_FALSE(log.contains(Password));
    EXPECT_FALSE(log.contains(token));
    EXPECT_FALSE(log.contains(otherToken));
    EXPECT_FALSE(log.contains(third));
    // Shows that the refusal was logged at all; without it the absences above could come from an
    // empty log.
    EXPECT_TRUE(log.contains(u"Sign-in or registration refused: InvalidCredentials"_qs));
}

// A stop with a limit must return on time even when the loop hangs, and the host must then be
// disposable while that loop is still finishing.
TEST_F(SyncHostTest, AStopPastItsLimitLogsAndLeavesTheStopsToThemselves)
{
    UseServerOption();
    SyncHost& h = Start();
    SignIn(u"stopper@example.com"_qs);
    const int before = changed.load();

    // The loop gets stuck publishing its next state.
    dispatcher.Arm();
    h.Client()->RequestSync();
    // Proceeds only once the loop is really caught; otherwise the stop could finish in time and
    // the limit would go untested.
    ASSERT_TRUE(dispatcher.Holding());
    const auto started = std::chrono::steady_clock::now();
    Pumped(ui(), h.StopAsync(200ms));
    // Ten milliseconds of slack allow for timer granularity around the 200 ms limit.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 190ms);
    EXPECT_TRUE(LogHas(u"The sync did not stop within 00:00:00.2000000 as the window closed"_qs));
    EXPECT_TRUE(h.IsStopped());

    // Dispose waits for the publication under way; the stuck loop is let go meanwhile, then the host
    // goes while the background stop still finishes on its own shares.
    std::thread release([&] {
        // Dispose blocks the test thread, so the release has to come from another one, delayed so
        // that Dispose is likely to be waiting already.
        std::this_thread::sleep_for(100ms);
        dispatcher.Release();
    });
    h.Dispose();
    host.reset();
    release.join();
    ui()->RunPending(); // the late state finds no host
    EXPECT_EQ(SyncHost::Current(), nullptr);
    EXPECT_GE(changed.load(), before);
}

// Unlike the stop with a limit, this one may finish only after the loop has let go, since the
// store is about to be replaced.
TEST_F(SyncHostTest, AStopWithoutLimitWaitsForTheStopsAndNoChangeFollowsIt)
{
    UseServerOption();
    SyncHost& h = Start();
    SignIn(u"restorer@example.com"_qs);
    dispatcher.Arm();
    h.Client()->RequestSync();
    ASSERT_TRUE(dispatcher.Holding());
    const QFuture<void> stop = h.StopForReplacementAsync();
    // Real time, longer than the limit used in the previous test, to show that no limit applies
    // here.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(stop.isFinished());
    dispatcher.Release();
    Pumped(ui(), stop);
    EXPECT_FALSE(LogHas(u"did not stop within"_qs));

    // States still published and a new start change nothing once stopped.
    const int before = changed.load();
    const auto client = h.Client();
    SyncState state = client->State();
    // A changed count makes this a state different from the last one, so it cannot be passed over
    // as a repeat.
    state.PendingCount = 42;
    client->Publish(state);
    ui()->RunPending();
    h.StartTransport();
    EXPECT_EQ(changed.load(), before);
    EXPECT_EQ(h.Client(), client);
    // A stopped host must not leave an indicator timer behind either.
    EXPECT_EQ(ui()->RunningTimerCount(), 0);
}

// A newer host takes the slot while the older one still lives, so disposing the older must not
// clear what the newer one owns.
TEST_F(SyncHostTest, DisposingAHostThatIsNotCurrentLeavesTheSlot)
{
    auto first = SyncHost::Prepare(&dispatcher, &system, time);
    auto second = SyncHost::Prepare(&dispatcher, &system, time);
    EXPECT_EQ(SyncHost::Current(), second.get());
    first->Dispose();
    EXPECT_EQ(SyncHost::Current(), second.get());
    second->Dispose();
    EXPECT_EQ(SyncHost::Current(), nullptr);
    EXPECT_THROW(SyncHost::Prepare(nullptr), Quillmere::Foundation::ArgumentNullException);
    // Without open app data there is no store to build on; the failed Prepare must throw and leave
    // the slot empty.
    AppData::Close();
    EXPECT_THROW(SyncHost::Prepare(&dispatcher), Quillmere::Foundation::InvalidOperationException);
    EXPECT_EQ(SyncHost::Current(), nullptr);
}

// Pages keep one pointer to the view across a restore, so the view has to move its connections to
// the new host instead of being recreated.
TEST_F(SyncHostTest, TheAccountPagesSeeTheCurrentHostThroughOneViewThatFollowsANewHost)
{
    auto first = SyncHost::Prepare(&dispatcher, &system, time);
    AccountSyncHost* view = AccountSyncHost::Current();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->IsSignedIn(), first->IsSignedIn());
    EXPECT_EQ(view->Status(), first->State().Status);
    EXPECT_EQ(view->Indicator(), first->Indicator());
    EXPECT_EQ(view->PendingCount(), Pending());

    // A restore makes a new host: the same view follows it and passes on its changes only.
    auto second = SyncHost::Prepare(&dispatcher, &system, time);
    EXPECT_EQ(AccountSyncHost::Current(), view);
    int changes = 0;
    const QMetaObject::Connection counted = QObject::connect(view, &AccountSyncHost::Changed, [&] { ++changes; });
    // Both hosts emit, but only the second is current, so the count ends at 1, not 2.
    Q_EMIT second->Changed();
    Q_EMIT first->Changed();
    // Disconnected before the hosts are disposed, so changes raised by disposal are not counted.
    QObject::disconnect(counted);
    EXPECT_EQ(changes, 1);

    second->Dispose();
    first->Dispose();
    EXPECT_EQ(AccountSyncHost::Current(), nullptr);
}

// If the local write of a sign-out fails, the account is still stored, so the host must be
// connected again by the time the page sees the error.
TEST_F(SyncHostTest, AFailingLocalSignOutReconnectsBeforeTheErrorReachesThePage)
{
    UseServerOption();
    SyncHost& h = Start();
    SignIn(u"leaver@example.com"_qs);
    const auto old = h.Client();
    // The hook makes the client's write throw, which stands for a full disk at the moment the
    // sign-out is stored.
    old->SetWriteHook([] { throw Quillmere::Foundation::IOException(u"The disk is full."_qs); });
    const QFuture<void> signOut = h.SignOutAsync();
    // Waits for completion without taking the result, so that the exception surfaces in the check
    // on the next line.
    EXPECT_TRUE(RunUntil(ui(), [&] { return signOut.isFinished(); }));
    EXPECT_THROW(Async::Await(signOut), Quillmere::Foundation::IOException);
    // A new client over the account that is still stored.
    EXPECT_NE(h.Client(), nullptr);
    EXPECT_NE(h.Client(), old);
    EXPECT_TRUE(h.IsSignedIn());
    EXPECT_FALSE(LogHas(u"Signed out;"_qs));
}

// A stress test: edits settle on another thread while the address changes, the host stops with a
// short limit and is disposed.
TEST_F(SyncHostTest, SettlesDuringReconnectsAndATimedOutStopThenDispose)
{
    // The address goes into the settings rather than the launch options, because a launch address
    // would make SetServer refuse the changes below.
    AppSettings::Current().SyncServer = url;
    SyncHost& h = Start();
    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (int i = 0; !done; ++i)
            Edit(i);
    });
    // The same server under a second loopback name, so each switch is a real change of address but
    // still connects.
    const QString other = u"http://localhost:%1"_qs.arg(server->Port());
    // Even rounds take the other name and odd ones url, so round 5, the last, ends on url.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(h.SetServer(i % 2 ? url : other));
        // Lets a pending quiet second run out between switches, so that settles and reconnects
        // overlap.
        time->Advance(1s);
        ui()->RunPending();
    }
    // Reconnects run in order: the last address wins.
    ASSERT_TRUE(RunUntil(ui(), [&] { return h.Server() == SyncAccountRules::ServerAddress(url, false); }));
    Pumped(ui(), h.StopAsync(50ms));
    h.Dispose();
    // The editor is ended only after Dispose, so settles keep arriving during the stop and the
    // disposal.
    done = true;
    editor.join();
    ui()->RunPending();
}

// Covers a restart with stored credentials and then the loss of the server, where the indicator
// needs a timer to keep its text current.
TEST_F(SyncHostTest, AStoredSignInRunsAtTheNextStartAndTheIndicatorTicksWhileFailing)
{
    UseServerOption();
    Start();
    SignIn(u"returning@example.com"_qs);
    // Disposed without signing out: the store stays open and keeps the account for the next host.
    host->Dispose();
    host.reset();

    SyncHost& h = Start();
    EXPECT_TRUE(h.IsSignedIn());
    EXPECT_TRUE(LogHas(u"Sync signed in: server True"_qs));
    // The loop runs: the host shows its first successful sync. (The server's count of waiting pulls tells
    // nothing here: the disposed client's long poll may wait there until it expires. Nor does the client's
    // own state: it is set before its publication reaches the UI queue.) The timer follows the same view.
    ASSERT_TRUE(RunUntil(ui(), [&] { return h.Indicator().LastSynced.has_value(); }));
    EXPECT_EQ(h.Indicator().Line, SyncLine::Active);
    // While syncing works there is nothing to count down, so no timer may run.
    EXPECT_EQ(ui()->RunningTimerCount(), 0);

    // The server goes away: the failure is published, announced, and the indicator ticks.
    const int before = changed.load();
    server.reset();
    h.Client()->RequestSync();
    ASSERT_TRUE(WaitForStatus(SyncStatus::Error));
    // Both conditions are awaited together because the status can be visible before the
    // announcement and the timer have followed.
    EXPECT_TRUE(RunUntil(ui(), [&] { return changed.load() > before && ui()->RunningTimerCount() == 1; }));
    EXPECT_EQ(ui()->TickTimers(), 1);
}
