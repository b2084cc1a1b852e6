// Real devices against the real server, straight to it and behind nginx as the README configures it:
// while a device's large upload stalls (a link that stops carrying it after 64 KiB, with the
// client's own stall limit), the other device's edits reach it within seconds, on requests beside
// the push; and a server that is down reads as unreachable, as being offline does, behind the
// proxy too (its 502 pages are no refusal of the server's), with nothing held back, and what waits
// goes once the server is back.
#include "tests/Quillmere.Tasks.SyncServer/NginxProxy.h"
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"
#include "tests/support/ThrottlingProxy.h"

#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"

#include <gtest/gtest.h>

using namespace Quillmere::Testing;
using namespace std::chrono_literals;
using Quillmere::Foundation::TimeProvider;
using Quillmere::Tasks::Sync::Client::SyncFooter;
using Quillmere::Tasks::Sync::Client::SyncHistory;
using Quillmere::Tasks::Sync::Client::SyncIndicator;
using Quillmere::Tasks::Sync::Client::SyncStatus;

namespace {

const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");
constexpr std::int64_t KiB = 1024;

QString Quoted(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

QUrl Loopback(std::uint16_t port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

// BehindNginxJsonPages: nginx whose own error pages are JSON error bodies.
enum class Path { Straight, BehindNginx, BehindNginxJsonPages };

std::string PathName(const ::testing::TestParamInfo<Path>& info)
{
    return info.param == Path::Straight      ? "Straight"
           : info.param == Path::BehindNginx ? "BehindNginx"
                                             : "BehindNginxJsonPages";
}

class StallingUpload : public ::testing::TestWithParam<Path> {};
class ServerDown : public ::testing::TestWithParam<Path> {};

} // namespace

// The cabin's push of four long notes meets a link that takes 64 KiB of each upload and then
// nothing: it stalls once for the stall limit (30 s), is halved, stalls again. The desk's edits,
// made at the first and at the second stall, reach the cabin within 10 s each.
TEST_P(StallingUpload, OtherDevicesEditsArriveWithinSecondsWhileAnUploadStalls)
{
    TempFolder folder;
    LoopbackServer server(folder.Path());
    std::unique_ptr<NginxProxy> nginx;
    std::uint16_t front = server.host->Port();
    if (GetParam() == Path::BehindNginx) {
        if (NginxProxy::Program().isEmpty())
            GTEST_SKIP() << NginxProxy::Missing();
        nginx = std::make_unique<NginxProxy>(server.host->Port());
        ASSERT_NE(nginx->Port(), 0) << nginx->Failure().toStdString();
        front = nginx->Port();
    }
    ThrottlingProxy link(front, {0, std::nullopt, 64 * KiB}, {});
    SyncDevice desk(QStringLiteral("Desktop"), server.Address());
    desk.Register(Email, Password);
    desk.SignIn(Email, Password);
    SyncDevice cabin(QStringLiteral("Cabin"), Loopback(link.Port()));
    cabin.SignIn(Email, Password);
    for (int i = 0; i < 4; ++i)
        cabin.Edit({{QStringLiteral("todo"), QStringLiteral("n%1").arg(i), QStringLiteral("notes"),
                     Quoted(QString(100 * KiB, QChar(u'a' + i)))}});
    const std::int64_t pending = cabin.Pending();
    desk.client->Start();
    cabin.client->Start();

    for (int stall = 1; stall <= 2; ++stall) {
        SCOPED_TRACE(stall);
        ASSERT_TRUE(WaitUntil([&] { return link.Stalls() >= stall; }, 2min)) << link.Stalls();
        const QString todo = QStringLiteral("d%1").arg(stall);
        const QString title = QStringLiteral("from the desk during stall %1").arg(stall);
        const auto written = std::chrono::steady_clock::now();
        desk.SetTitle(todo, title);
        desk.client->RequestSync();
        ASSERT_TRUE(WaitUntil([&] { return cabin.Field(todo, QStringLiteral("title")) == Quoted(title); }, 2min));
        const auto took = std::chrono::steady_clock::now() - written;
        EXPECT_LT(took, 10s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        // Still the same push: its upload has not gone through.
        EXPECT_EQ(link.Stalls(), stall);
        EXPECT_EQ(cabin.Pending(), pending);
    }
    for (const auto& state : cabin.states->All())
        EXPECT_NE(state.Status, SyncStatus::Error) << state.Error.value_or(QString()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Paths, StallingUpload, ::testing::Values(Path::Straight, Path::BehindNginx), PathName);

// The server goes down (its port closed) while a device keeps editing: straight to it the pushes
// find no connection, behind nginx they get its 502 page (HTML, or a JSON error body naming
// "bad_gateway"); either way that is being offline, not a problem of the server's: once failures
// show, the footer says Offline, never "Sync problem (502)"; nothing is held back or set aside, the
// clock takes no time from nginx, and once the server is back the edits arrive.
TEST_P(ServerDown, AServerThatIsDownReadsOfflineAndWhatWaitsGoesOnceItIsBack)
{
    TempFolder folder;
    LoopbackServer server(folder.Path());
    const std::uint16_t port = server.host->Port();
    std::unique_ptr<NginxProxy> nginx;
    QUrl front = server.Address();
    if (GetParam() != Path::Straight) {
        if (NginxProxy::Program().isEmpty())
            GTEST_SKIP() << NginxProxy::Missing();
        nginx = std::make_unique<NginxProxy>(port, GetParam() == Path::BehindNginxJsonPages);
        ASSERT_NE(nginx->Port(), 0) << nginx->Failure().toStdString();
        front = nginx->Address();
    }
    SyncDevice phone(QStringLiteral("Phone"), server.Address());
    phone.Register(Email, Password);
    phone.SignIn(Email, Password);
    SyncDevice laptop(QStringLiteral("Laptop"), front);
    laptop.retryBase = 200ms;
    laptop.MakeClient();
    laptop.SignIn(Email, Password);
    laptop.SetTitle(QStringLiteral("t0"), QStringLiteral("before"));
    const std::int64_t written = laptop.Pending();
    phone.client->Start();
    laptop.client->Start();
    ASSERT_TRUE(
        WaitUntil([&] { return phone.Field(QStringLiteral("t0"), QStringLiteral("title")) == Quoted(u"before"_qs); }));

    // Down: the held long polls are let go with the server's own word, then the port closes.
    server.host.reset();
    const qsizetype before = laptop.states->All().size();
    for (int i = 1; i <= 3; ++i)
        laptop.SetTitle(QStringLiteral("t%1").arg(i), QStringLiteral("while down %1").arg(i));
    laptop.client->RequestSync();

    // The footer as the host shows it, from every state the laptop published since.
    const auto footerShows = [&](SyncFooter footer) {
        SyncHistory history;
        const auto states = laptop.states->All().mid(before);
        for (const auto& state : states) {
            const auto now = TimeProvider::System().UtcNow();
            history = history.Next(state, now);
            if (SyncIndicator::From(state, now, history).Footer == footer)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return footerShows(SyncFooter::Offline); }));
    EXPECT_FALSE(footerShows(SyncFooter::Problem));
    for (const auto& state : laptop.states->All().mid(before)) {
        // The server's own 503 as it stopped is its word; nothing else has a code.
        if (state.Status == SyncStatus::Error && state.ErrorCode) {
            EXPECT_EQ(*state.ErrorCode, u"unavailable"_qs) << state.Error.value_or(QString()).toStdString();
        }
        EXPECT_EQ(state.HeldBackCount, 0);
    }
    EXPECT_EQ(laptop.Pending(), 3 * written);
    EXPECT_EQ(laptop.store->SetAsideCount(), 0);
    EXPECT_LT(std::abs(laptop.clock->Now() - laptop.clock->UncorrectedNow()), 1'000);

    // Back on the same port, over the same data: what waited arrives.
    auto options = Quillmere::Tasks::SyncServer::SyncServerOptions::ForTests();
    options.CompactionRetention = 0ms;
    server.core = std::make_shared<Quillmere::Tasks::SyncServer::SyncServerCore>(server.store, std::move(options));
    server.host =
        std::make_unique<Quillmere::Tasks::SyncServer::SyncServerHost>(server.core, QHostAddress::LocalHost, port);
    phone.client->RequestSync();
    ASSERT_TRUE(WaitUntil(
        [&] { return phone.Field(QStringLiteral("t3"), QStringLiteral("title")) == Quoted(u"while down 3"_qs); }));
    EXPECT_TRUE(WaitUntil([&] { return laptop.Pending() == 0 && laptop.State().Status == SyncStatus::Idle; }));
    EXPECT_EQ(laptop.State().HeldBackCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, ServerDown,
                         ::testing::Values(Path::Straight, Path::BehindNginx, Path::BehindNginxJsonPages), PathName);
