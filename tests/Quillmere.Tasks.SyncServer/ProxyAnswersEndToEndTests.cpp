// A proxy's own answers and a server that writes no time header, through nginx in front of the real
// server: a refusal without the server's time header is read by its status as the server's would be.
// nginx at its default body limit refuses the device's long note with its own 413 page (HTML, or JSON
// of the refusal's shape whose error is true, null, a number or empty): the push halves down to the
// note, sets it aside with the reason the user reads, and sends the rest. A proxy
// that answers the long upload with its own 408 page: the note is held back as an upload that timed
// out, and the rest goes. Against a server whose answers carry no time header, sign-in, pull, push,
// the re-stamp of a device whose clock is ahead (from the refusal's server_time_ms) and the sign-out
// of a revoked device work as they do with it, and no answer without it moves the device's clock.
#include "tests/Quillmere.Tasks.SyncServer/NginxProxy.h"
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <gtest/gtest.h>

using namespace Quillmere::Testing;
using namespace std::chrono_literals;
using Quillmere::Foundation::TimeProvider;
using Quillmere::Tasks::Sync::Client::HoldCause;
using Quillmere::Tasks::Sync::Client::LocalField;
using Quillmere::Tasks::Sync::Client::SyncSignedOutException;
using Quillmere::Tasks::Sync::Client::SyncStatus;

namespace {

const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");

QString Text(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

// The server in this process on its own port, with the test options.
struct Server {
    explicit Server(const QString& folder)
    {
        store = std::make_shared<Quillmere::Tasks::SyncServer::SqliteServerStore>(folder +
                                                                                  QStringLiteral("/server/sync.db"));
        core = std::make_shared<Quillmere::Tasks::SyncServer::SyncServerCore>(
            store, Quillmere::Tasks::SyncServer::SyncServerOptions::ForTests());
        host = std::make_unique<Quillmere::Tasks::SyncServer::SyncServerHost>(core, QHostAddress::LocalHost, 0);
    }
    QUrl Address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(host->Port())); }

    std::shared_ptr<Quillmere::Tasks::SyncServer::SqliteServerStore> store;
    std::shared_ptr<Quillmere::Tasks::SyncServer::SyncServerCore> core;
    std::unique_ptr<Quillmere::Tasks::SyncServer::SyncServerHost> host;
};

// How far the device's clock lies from its wall clock, in milliseconds.
std::int64_t Correction(const SyncDevice& device)
{
    return device.clock->Now() - device.clock->UncorrectedNow();
}

// The device's clock reads its wall clock's own time, with no correction: its reading lies between
// two readings of the wall clock taken around it, however long the thread waited between them.
bool Uncorrected(const SyncDevice& device)
{
    const std::int64_t before = device.clock->UncorrectedNow();
    const std::int64_t now = device.clock->Now();
    const std::int64_t after = device.clock->UncorrectedNow();
    return before <= now && now <= after;
}

struct RefusedNoteCase {
    const char* name;
    NginxProxy::Options proxy;
    bool setAside; // the note is set aside (too large); otherwise held back (timed out)
};

void PrintTo(const RefusedNoteCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProxyRefusesTheNote : public ::testing::TestWithParam<RefusedNoteCase> {};

// The device writes p1's title, a 3 MiB note and three to-dos, then synchronises through the proxy.
// Within 90 s the title and the to-dos are on the server; the note never is: set aside with the
// reason the user reads when the proxy refuses it as too large, held back as an upload that timed
// out when the proxy answers its slow upload with 408. The device never reads as offline, and its
// clock has not moved.
TEST_P(ProxyRefusesTheNote, TheRestReachesTheServerWithin90Seconds)
{
    if (NginxProxy::Program().isEmpty())
        GTEST_SKIP() << NginxProxy::Missing();
    TempFolder folder;
    Server server(folder.Path());
    NginxProxy nginx(server.host->Port(), GetParam().proxy);
    ASSERT_NE(nginx.Port(), 0) << nginx.Failure().toStdString();
    SyncDevice desk(QStringLiteral("Desktop"), server.Address());
    SyncDevice laptop(QStringLiteral("Laptop"), nginx.Address());
    laptop.Register(Email, Password);
    laptop.SignIn(Email, Password);
    desk.SignIn(Email, Password);

    const QString note = Text(QString(3 * 1024 * 1024, u'n'));
    laptop.Edit({{QStringLiteral("project"), QStringLiteral("p1"), QStringLiteral("title"), Text(u"Move house"_qs)}});
    laptop.Edit({{QStringLiteral("project"), QStringLiteral("p1"), QStringLiteral("notes"), note}});
    for (int i = 1; i <= 3; ++i)
        laptop.Edit({{QStringLiteral("todo"), QStringLiteral("t%1").arg(i), QStringLiteral("title"),
                      Text(QStringLiteral("to-do %1").arg(i))},
                     {QStringLiteral("todo"), QStringLiteral("t%1").arg(i), QStringLiteral("notes"),
                      Text(QStringLiteral("part of p1"))}});
    const std::int64_t written = laptop.Pending();
    ASSERT_GE(written, 8);

    const auto started = std::chrono::steady_clock::now();
    laptop.client->Start();
    desk.client->Start();
    const bool arrived = WaitUntil(
        [&] {
            if (desk.store->FieldValue(QStringLiteral("project"), QStringLiteral("p1"), QStringLiteral("title")) !=
                Text(u"Move house"_qs))
                return false;
            for (int i = 1; i <= 3; ++i)
                if (desk.Field(QStringLiteral("t%1").arg(i), QStringLiteral("title")) !=
                    Text(QStringLiteral("to-do %1").arg(i)))
                    return false;
            return true;
        },
        90s);
    ASSERT_TRUE(arrived) << "laptop pending " << laptop.Pending() << ", state "
                         << laptop.State().Error.value_or(QString()).toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 90s);

    if (GetParam().setAside) {
        ASSERT_TRUE(WaitUntil([&] { return laptop.Pending() == 0 && laptop.State().Status == SyncStatus::Idle; }));
        const auto kept = laptop.store->SetAsideOperations();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].Operation.EntityId, u"p1"_qs);
        EXPECT_EQ(kept[0].Operation.Field, u"notes"_qs);
        EXPECT_TRUE(kept[0].Reason.contains(u"too large") && kept[0].Reason.contains(u"kept on this device"))
            << kept[0].Reason.toStdString();
        EXPECT_EQ(laptop.State().HeldBackCount, 0);
    } else {
        ASSERT_TRUE(WaitUntil([&] {
            const auto state = laptop.State();
            return state.Status == SyncStatus::Idle && state.HeldBackCount == 1 && laptop.Pending() == 1;
        }));
        const auto state = laptop.State();
        EXPECT_EQ(state.HeldBackCause, HoldCause::Network);
        EXPECT_TRUE(state.HeldBackReason.value_or(QString()).contains(u"stopped waiting for the upload"))
            << state.HeldBackReason.value_or(QString()).toStdString();
        EXPECT_EQ(laptop.store->SetAsideCount(), 0);
    }
    // The note's value stays on the device; the server never took it.
    EXPECT_EQ(laptop.store->FieldValue(QStringLiteral("project"), QStringLiteral("p1"), QStringLiteral("notes")), note);
    EXPECT_NE(desk.store->FieldValue(QStringLiteral("project"), QStringLiteral("p1"), QStringLiteral("notes")), note);
    // The proxy's refusals were no lost connection.
    for (const auto& published : laptop.states->All())
        EXPECT_FALSE(published.Error.value_or(QString()).contains(u"could not be reached"))
            << published.Error.value_or(QString()).toStdString();
    EXPECT_TRUE(Uncorrected(laptop)) << Correction(laptop);
}

NginxProxy::Options DefaultBodyLimit()
{
    NginxProxy::Options options;
    options.bodyLimit.clear();
    return options;
}

// At nginx's default body limit, its 413 a JSON page of the refusal's shape whose error is no code
// (as some gateways write theirs), without the server's time header.
NginxProxy::Options TooLargeAsJson(const QString& error)
{
    NginxProxy::Options options = DefaultBodyLimit();
    options.tooLargePage = QStringLiteral(R"({"error":%1,"message":"Request body too large"})").arg(error);
    return options;
}

NginxProxy::Options TimesOutLargeUploads()
{
    NginxProxy::Options options;
    options.timeOutLargePushes = true;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, ProxyRefusesTheNote,
    ::testing::Values(RefusedNoteCase{"TooLargeAtNginxsDefaultLimit", DefaultBodyLimit(), true},
                      RefusedNoteCase{"TooLargeAsJsonWhoseErrorIsTrue", TooLargeAsJson(u"true"_qs), true},
                      RefusedNoteCase{"TooLargeAsJsonWhoseErrorIsNull", TooLargeAsJson(u"null"_qs), true},
                      RefusedNoteCase{"TooLargeAsJsonWhoseErrorIsANumber", TooLargeAsJson(u"413"_qs), true},
                      RefusedNoteCase{"TooLargeAsJsonWhoseErrorIsEmpty", TooLargeAsJson(u"\"\""_qs), true},
                      RefusedNoteCase{"TimedOutByTheProxy", TimesOutLargeUploads(), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A server whose answers carry no time header (as an older build of it): the laptop, its clock 20
// minutes ahead, and the phone register, sign in, push and pull through it. The laptop's edit is
// refused as ahead of the server's time and re-stamped from the time the refusal states, so it
// reaches the phone stamped near true time; the laptop's clock keeps that correction, since no
// answer without the header moves it. Revoked from the phone, the laptop is signed out at its next
// synchronisation.
TEST(ProxyAnswersEndToEnd, AgainstAServerThatWritesNoTimeHeaderSyncWorksAsWithIt)
{
    if (NginxProxy::Program().isEmpty())
        GTEST_SKIP() << NginxProxy::Missing();
    TempFolder folder;
    Server server(folder.Path());
    NginxProxy::Options options;
    options.hideServerTime = true;
    NginxProxy nginx(server.host->Port(), options);
    ASSERT_NE(nginx.Port(), 0) << nginx.Failure().toStdString();
    {
        // The server writes its time on every answer; through this proxy none arrives.
        Quillmere::Foundation::HttpRequest request;
        request.Method = "GET";
        request.Url = QUrl(QStringLiteral("/v1/sync/pull?after=0&limit=1&wait=0"));
        const auto direct = Quillmere::Foundation::HttpClient(
                                std::make_shared<Quillmere::Foundation::QtHttpTransport>(), server.Address())
                                .Send(request);
        EXPECT_EQ(direct.StatusCode, 401);
        EXPECT_TRUE(direct.Header(Quillmere::Tasks::Sync::Core::ServerTimeHeader).has_value());
        const auto proxied = Quillmere::Foundation::HttpClient(
                                 std::make_shared<Quillmere::Foundation::QtHttpTransport>(), nginx.Address())
                                 .Send(request);
        EXPECT_EQ(proxied.StatusCode, 401);
        EXPECT_FALSE(proxied.Header(Quillmere::Tasks::Sync::Core::ServerTimeHeader).has_value());
    }

    constexpr std::int64_t Ahead = 20 * 60'000;
    SyncDevice laptop(QStringLiteral("Laptop"), nginx.Address(), std::make_shared<ShiftedTime>(Ahead));
    SyncDevice phone(QStringLiteral("Phone"), nginx.Address());
    laptop.Register(Email, Password);
    laptop.SignIn(Email, Password);
    phone.SignIn(Email, Password);

    laptop.SetTitle(QStringLiteral("t1"), QStringLiteral("from the laptop"));
    laptop.client->Synchronize(0, {});
    EXPECT_EQ(laptop.Pending(), 0);
    EXPECT_EQ(laptop.State().Status, SyncStatus::Idle);
    // Re-stamped from the refusal's time: the clock now tells the server's time, and the edit's
    // stamp lies near true time, not 20 minutes ahead.
    EXPECT_NEAR(static_cast<double>(Correction(laptop)), static_cast<double>(-Ahead), 60'000.0);
    const std::int64_t trueNow = TimeProvider::System().UtcNow().ToUnixMilliseconds();
    bool found = false;
    for (const auto& entry : laptop.store->ReadJournalPage(0, 100)) {
        if (entry.Operation.EntityId != u"t1"_qs || entry.Operation.Field != u"title"_qs)
            continue;
        found = true;
        const std::int64_t stamped =
            Quillmere::Tasks::Sync::Core::HlcStamp::Parse(entry.Operation.Hlc).Milliseconds;
        EXPECT_LT(std::abs(stamped - trueNow), 60'000) << entry.Operation.Hlc.toStdString();
    }
    EXPECT_TRUE(found);

    phone.client->Synchronize(0, {});
    EXPECT_EQ(phone.Field(QStringLiteral("t1"), QStringLiteral("title")), Text(u"from the laptop"_qs));
    phone.SetTitle(QStringLiteral("t1"), QStringLiteral("from the phone, later"));
    phone.client->Synchronize(0, {});
    laptop.client->Synchronize(0, {});
    EXPECT_EQ(laptop.Field(QStringLiteral("t1"), QStringLiteral("title")), Text(u"from the phone, later"_qs));
    // The laptop's later edit wins everywhere, and the correction stays: no answer moved it.
    laptop.SetTitle(QStringLiteral("t1"), QStringLiteral("from the laptop, last"));
    laptop.client->Synchronize(0, {});
    phone.client->Synchronize(0, {});
    EXPECT_EQ(phone.Field(QStringLiteral("t1"), QStringLiteral("title")), Text(u"from the laptop, last"_qs));
    EXPECT_EQ(laptop.Pending(), 0);
    EXPECT_NEAR(static_cast<double>(Correction(laptop)), static_cast<double>(-Ahead), 60'000.0);

    // Revoked: the server's 401 without its header signs the laptop out.
    phone.client->RevokeDevice(laptop.client->DeviceId());
    laptop.SetTitle(QStringLiteral("t2"), QStringLiteral("after the revocation"));
    EXPECT_THROW(laptop.client->Synchronize(0, {}), SyncSignedOutException);
    EXPECT_EQ(laptop.State().Status, SyncStatus::SignedOut);
}
