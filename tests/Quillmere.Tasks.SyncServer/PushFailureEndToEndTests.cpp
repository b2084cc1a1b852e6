// Pushes that fail, through the real transport against the real server: the server program killed
// mid-push and started again (being offline is no broken upload: what waits goes within seconds of
// the restart), a link that stops carrying an upload after 64 KiB while the server's 408 answer
// still comes back (a break of that upload: held back, while everything else syncs), and a server
// whose time is behind the stamps a device follows, which it does not hold (the pull goes on, the
// state says why the edits wait, and they go once the server's time has caught up).
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"
#include "tests/support/ThrottlingProxy.h"

#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/PushUploadEnd.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <csignal>

using namespace Quillmere::Testing;
using namespace std::chrono_literals;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::TimeProvider;
using Quillmere::Tasks::Sync::Client::HoldCause;
using Quillmere::Tasks::Sync::Client::SyncStatus;
using Quillmere::Tasks::SyncServer::SyncServerOptions;

namespace {

const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");

using Clock = std::chrono::steady_clock;

QString Title(const QString& title)
{
    return QStringLiteral("\"%1\"").arg(title);
}

// A loopback port free at the moment.
quint16 FreePort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// The server program on a fixed port over one data file, started, killed and started again.
class ServerProgram {
public:
    ServerProgram(QString data, quint16 port) : m_data(std::move(data)), m_port(port) {}
    ~ServerProgram() { Kill(); }

    // Starts it and waits until it says it listens; false when it does not.
    bool Start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->start(QStringLiteral(QUILLMERE_SYNC_SERVER_PROGRAM),
                         {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--data"), m_data});
        if (!m_process->waitForStarted(10'000))
            return false;
        QByteArray out;
        for (int i = 0; i < 300 && !out.contains("Listening on"); ++i) {
            m_process->waitForReadyRead(100);
            out += m_process->readAllStandardOutput();
        }
        return out.contains("Listening on");
    }
    // SIGKILL, as a crash or a power cut ends it: no connection is closed in order.
    void Kill()
    {
        if (!m_process)
            return;
        ::kill(pid_t(m_process->processId()), SIGKILL);
        m_process->waitForFinished(30'000);
        m_process.reset();
    }
    QUrl Address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }

private:
    QString m_data;
    quint16 m_port;
    std::unique_ptr<QProcess> m_process;
};

// The server in this process with the options a case needs, on a clock off by offsetMs from its
// start (a clock set back later is not followed while the server runs; one set forward is).
struct Server {
    Server(const QString& folder, SyncServerOptions options, std::int64_t offsetMs = 0)
        : time(std::make_shared<ShiftedTime>(offsetMs))
    {
        store = std::make_shared<Quillmere::Tasks::SyncServer::SqliteServerStore>(folder +
                                                                                  QStringLiteral("/server/sync.db"));
        core = std::make_shared<Quillmere::Tasks::SyncServer::SyncServerCore>(store, std::move(options), *time);
        host = std::make_unique<Quillmere::Tasks::SyncServer::SyncServerHost>(core, QHostAddress::LocalHost, 0);
    }
    QUrl Address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(host->Port())); }

    std::shared_ptr<ShiftedTime> time;
    std::shared_ptr<Quillmere::Tasks::SyncServer::SqliteServerStore> store;
    std::shared_ptr<Quillmere::Tasks::SyncServer::SyncServerCore> core;
    std::unique_ptr<Quillmere::Tasks::SyncServer::SyncServerHost> host;
};

} // namespace

// The server dies mid-push (kill -9) and comes back a few seconds later on the same port and data:
// the laptop's pushes meet refused connections meanwhile, which are being offline and teach the
// push nothing, so everything it holds (an edit made while the server was down too) reaches the
// phone within seconds of the devices' first try after the restart, in full batches, with nothing
// held back.
TEST(PushFailureEndToEnd, AServerKilledMidPushAndStartedAgainGetsEveryPendingEditWithinSeconds)
{
    TempFolder folder;
    ServerProgram program(folder.File(QStringLiteral("server/sync.db")), FreePort());
    ASSERT_TRUE(program.Start());
    SyncDevice laptop(QStringLiteral("Laptop"), program.Address());
    SyncDevice phone(QStringLiteral("Phone"), program.Address());
    laptop.Register(Email, Password);
    laptop.SignIn(Email, Password);
    phone.SignIn(Email, Password);
    phone.client->Start();

    // Edits made offline, many batches of them.
    constexpr int Edits = 3000;
    QList<Quillmere::Tasks::Sync::Client::LocalField> fields;
    for (int i = 0; i < Edits; ++i)
        fields.append({QStringLiteral("todo"), QStringLiteral("t%1").arg(i), QStringLiteral("title"),
                       Title(QStringLiteral("edit %1").arg(i))});
    laptop.Edit(fields);
    const std::int64_t written = laptop.Pending();
    ASSERT_GE(written, Edits);
    laptop.client->Start();

    // Killed once the first batches went and more are on their way.
    ASSERT_TRUE(WaitUntil([&] { return laptop.Pending() < written; }, 30s));
    program.Kill();
    const std::int64_t left = laptop.Pending();
    ASSERT_GT(left, 0);
    laptop.SetTitle(QStringLiteral("down"), QStringLiteral("written while the server was down"));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(program.Start());
    // Both devices back off while the server is down; each tries again at its next attempt. What
    // waits goes at the first of those that finds the server answering.
    Instant firstTry = TimeProvider::System().UtcNow();
    for (const SyncDevice* device : {&laptop, &phone})
        if (const auto next = device->State().NextAttempt; next && next->Ticks() > firstTry.Ticks())
            firstTry = *next;

    // Being offline is no broken upload: nothing is ever held back for the held-back retry, a
    // minute away, which is what the time bound below tells apart from a first try (it leaves
    // room for a loaded machine running the sanitizer build).
    bool heldBack = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            heldBack = heldBack || laptop.State().HeldBackCount > 0;
            return phone.Field(QStringLiteral("down"), QStringLiteral("title")) ==
                       Title(QStringLiteral("written while the server was down")) &&
                   phone.Field(QStringLiteral("t%1").arg(Edits - 1), QStringLiteral("title")) ==
                       Title(QStringLiteral("edit %1").arg(Edits - 1));
        },
        2min))
        << "laptop pending " << laptop.Pending();
    const std::int64_t tookMs = (TimeProvider::System().UtcNow().Ticks() - firstTry.Ticks()) / 10'000;
    EXPECT_FALSE(heldBack);
    EXPECT_LT(tookMs, 45'000);
    EXPECT_TRUE(WaitUntil([&] { return laptop.Pending() == 0 && laptop.State().Status == SyncStatus::Idle; }));
    const auto state = laptop.State();
    EXPECT_EQ(state.HeldBackCount, 0);
    EXPECT_EQ(laptop.store->SetAsideCount(), 0);
    for (int i = 0; i < Edits; i += 997)
        EXPECT_EQ(phone.Field(QStringLiteral("t%1").arg(i), QStringLiteral("title")),
                  Title(QStringLiteral("edit %1").arg(i)))
            << i;
}

// A link that takes 64 KiB of an upload and then reads nothing more, while what the server answers
// still comes back: the server gives up on the slow body first (408, well before the client's own
// stall limit). That is a break of the upload: the long note is held back, the edit behind it goes,
// the desk's edits keep arriving, the state is never Error; once the link carries it again, the
// note goes at its retry.
TEST(PushFailureEndToEnd, AnUploadTheServerTimesOutIsHeldBackWhileEverythingElseSyncs)
{
    TempFolder folder;
    auto options = SyncServerOptions::ForTests();
    options.BodyRateGrace = 500ms;
    options.MinBodyBytesPerSecond = 64 * 1024;
    Server server(folder.Path(), options);
    ThrottlingProxy proxy(server.host->Port(), {0, std::nullopt, 64 * 1024}, {});
    SyncDevice desk(QStringLiteral("Desktop"), server.Address());
    desk.Register(Email, Password);
    desk.SignIn(Email, Password);
    SyncDevice far(QStringLiteral("Cabin"), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(proxy.Port())));
    far.heldBackRetry = 4s;
    far.MakeClient();
    far.SignIn(Email, Password);
    const QString note = QStringLiteral("\"%1\"").arg(QString(300 * 1024, u'n'));
    far.Edit({{QStringLiteral("todo"), QStringLiteral("long"), QStringLiteral("notes"), note}});
    far.SetTitle(QStringLiteral("after"), QStringLiteral("behind the note"));
    desk.client->Start();
    far.client->Start();

    ASSERT_TRUE(WaitUntil(
        [&] { return desk.Field(QStringLiteral("after"), QStringLiteral("title")) == Title(u"behind the note"_qs); }));
    ASSERT_TRUE(WaitUntil([&] { return far.State().Status == SyncStatus::Idle && far.State().HeldBackCount == 1; }));
    const auto state = far.State();
    EXPECT_EQ(state.HeldBackCause, HoldCause::Network);
    EXPECT_TRUE(state.HeldBackReason.value_or(QString()).contains(u"The server stopped waiting for the upload"))
        << state.HeldBackReason.value_or(QString()).toStdString();
    EXPECT_EQ(far.Pending(), 1);
    EXPECT_EQ(far.store->SetAsideCount(), 0);
    // No upload waited for the client's own stall limit: the server's answer came back each time.
    EXPECT_GE(proxy.Stalls(), 1);
    for (const auto& published : far.states->All())
        EXPECT_NE(published.Status, SyncStatus::Error) << published.Error.value_or(QString()).toStdString();

    // The desk's edits reach the far device within seconds while the note waits.
    const auto written = Clock::now();
    desk.SetTitle(QStringLiteral("d1"), QStringLiteral("from the desk"));
    desk.client->RequestSync();
    ASSERT_TRUE(WaitUntil(
        [&] { return far.Field(QStringLiteral("d1"), QStringLiteral("title")) == Title(u"from the desk"_qs); }));
    EXPECT_LT(Clock::now() - written, 10s);

    // The link heals: the next retry gets the note through.
    proxy.Heal();
    ASSERT_TRUE(WaitUntil([&] { return desk.Field(QStringLiteral("long"), QStringLiteral("notes")) == note; }));
    ASSERT_TRUE(WaitUntil([&] { return far.Pending() == 0 && far.State().HeldBackCount == 0; }));
    for (const auto& published : far.states->All())
        EXPECT_NE(published.Status, SyncStatus::Error) << published.Error.value_or(QString()).toStdString();
}

struct MovedCase {
    const char* name;
    std::int64_t firstAheadMs;   // the first server's clock and the phone's, ahead of the laptop's
    std::int64_t secondOffsetMs; // the second server's clock against the laptop's
    HoldCause cause;             // why the laptop's edit waits on the second server
};

class PushFailureEndToEndMoved : public ::testing::TestWithParam<MovedCase> {};

// The devices move to another server (another host, a machine restored from an old backup) that
// does not hold what the first one took. The laptop pulled the phone's edit there, so its next edit
// is stamped above that one, which lies beyond the second server's tolerance: its clock an hour
// behind the laptop's, or the first server's and the phone's an hour ahead. No re-stamp brings the
// edit within it. The laptop's pull still runs (another device's edit arrives), its state says why
// its edit waits (the server's clock only when that is behind the laptop's own), nothing is lost,
// and once the server's time has reached those stamps the edit goes at its retry.
TEST_P(PushFailureEndToEndMoved, WhileTheServersTimeIsBehindTheStampsPullsGoOnAndTheEditGoesOnceItCatchesUp)
{
    TempFolder folder;
    Server first(folder.File(QStringLiteral("first")), SyncServerOptions::ForTests(), GetParam().firstAheadMs);
    Server server(folder.File(QStringLiteral("second")), SyncServerOptions::ForTests(), GetParam().secondOffsetMs);
    SyncDevice laptop(QStringLiteral("Laptop"), first.Address());
    SyncDevice phone(QStringLiteral("Phone"), first.Address(), std::make_shared<ShiftedTime>(GetParam().firstAheadMs));
    laptop.Register(Email, Password);
    laptop.heldBackRetry = 3s;
    laptop.MakeClient();
    laptop.SignIn(Email, Password);
    phone.SignIn(Email, Password);
    phone.SetTitle(QStringLiteral("t1"), QStringLiteral("before"));
    phone.client->Synchronize(0, {});
    laptop.client->Synchronize(0, {});
    ASSERT_EQ(laptop.Field(QStringLiteral("t1"), QStringLiteral("title")), Title(u"before"_qs));

    laptop.MoveTo(server.Address());
    phone.MoveTo(server.Address());
    laptop.Register(Email, Password);
    laptop.SignIn(Email, Password);
    phone.SignIn(Email, Password);
    laptop.client->Start();
    phone.client->Start();
    laptop.SetTitle(QStringLiteral("t1"), QStringLiteral("after"));
    laptop.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] {
        const auto state = laptop.State();
        return state.Status == SyncStatus::Idle && state.HeldBackCause != HoldCause::None;
    })) << laptop.State().Error.value_or(QString()).toStdString();
    auto state = laptop.State();
    EXPECT_EQ(state.HeldBackCause, GetParam().cause);
    EXPECT_EQ(state.HeldBackCount, 1);
    EXPECT_EQ(state.HeldBackReason, GetParam().cause == HoldCause::ServerClock
                                        ? Quillmere::Tasks::Sync::Client::ServerClockText()
                                        : Quillmere::Tasks::Sync::Client::StampsAheadText());
    EXPECT_EQ(laptop.Pending(), 1);

    // Another device's edit, stamped by the server's time, reaches the server; the laptop's next
    // synchronisation pulls it while its own edit still waits.
    Quillmere::Tasks::Sync::Client::DeviceClock other(QStringLiteral("0ther0device"), server.time);
    server.store->Append(server.store->AccountIds().value(0),
                         {other.Stamp(QStringLiteral("todo"), QStringLiteral("p1"), QStringLiteral("title"),
                                      Title(u"from the tablet"_qs))},
                         server.time->UtcNow().ToUnixMilliseconds());
    laptop.client->RequestSync();
    ASSERT_TRUE(WaitUntil(
        [&] { return laptop.Field(QStringLiteral("p1"), QStringLiteral("title")) == Title(u"from the tablet"_qs); }));
    EXPECT_EQ(laptop.Pending(), 1);
    EXPECT_EQ(laptop.Field(QStringLiteral("t1"), QStringLiteral("title")), Title(u"after"_qs));
    for (const auto& published : laptop.states->All()) {
        EXPECT_NE(published.Status, SyncStatus::Error) << published.Error.value_or(QString()).toStdString();
        EXPECT_TRUE(published.HeldBackCause == HoldCause::None || published.HeldBackCause == GetParam().cause);
    }

    // The server's time reaches the stamps: the edit goes at the next retry and wins everywhere.
    server.time->offsetMs = GetParam().firstAheadMs;
    ASSERT_TRUE(WaitUntil(
        [&] { return phone.Field(QStringLiteral("t1"), QStringLiteral("title")) == Title(u"after"_qs); }, 30s));
    ASSERT_TRUE(WaitUntil([&] { return laptop.Pending() == 0 && laptop.State().HeldBackCount == 0; }));
    state = laptop.State();
    EXPECT_EQ(state.HeldBackCause, HoldCause::None);
    EXPECT_EQ(state.HeldBackReason, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Clocks, PushFailureEndToEndMoved,
                         ::testing::Values(MovedCase{"TheServersClockBehind", 0, -3'600'000, HoldCause::ServerClock},
                                           MovedCase{"StampsAnEarlierServerTookAhead", 3'600'000, 0,
                                                     HoldCause::StampsAhead}),
                         [](const auto& info) { return std::string(info.param.name); });
