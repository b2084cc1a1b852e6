// A TLS proxy in front: the client's address comes from the forwarding headers of trusted proxies
// only, and the failed-login limits, the connection cap per address and the refusal log count it.
#include "tests/Quillmere.Tasks.SyncServer/ServerTestSupport.h"
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include "Quillmere.Tasks.SyncServer/ForwardedAddress.h"

#include "Quillmere.Foundation/Logging.h"

#include <QMutex>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace Quillmere::Testing;
using Quillmere::Tasks::SyncServer::ForwardedAddress;

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

TEST(ForwardedAddressTests, TheClientIsTheRightMostAddressNotATrustedProxyAndOnlyTrustedPeersAreRead)
{
    const QList<QHostAddress> trusted = {QHostAddress(QStringLiteral("10.0.0.1")),
                                         QHostAddress(QStringLiteral("10.0.0.2"))};
    const QHostAddress proxy(QStringLiteral("10.0.0.1"));
    const QHostAddress stranger(QStringLiteral("203.0.113.9"));
    const struct {
        const char* Name;
        QHostAddress Peer;
        Headers Sent;
        const char* Client;
    } cases[] = {
        {"an untrusted peer's X-Forwarded-For", stranger, {{"X-Forwarded-For", "198.51.100.7"}}, "203.0.113.9"},
        {"an untrusted peer's Forwarded", stranger, {{"Forwarded", "for=198.51.100.7"}}, "203.0.113.9"},
        {"a trusted peer without headers", proxy, {}, "10.0.0.1"},
        {"one address", proxy, {{"X-Forwarded-For", "198.51.100.7"}}, "198.51.100.7"},
        {"the right-most", proxy, {{"X-Forwarded-For", "192.0.2.1, 198.51.100.7"}}, "198.51.100.7"},
        {"trusted proxies passed over", proxy, {{"X-Forwarded-For", "198.51.100.7, 10.0.0.2"}}, "198.51.100.7"},
        {"what the client wrote is not read", proxy, {{"X-Forwarded-For", "bogus!, 198.51.100.7"}}, "198.51.100.7"},
        {"malformed where the client should be", proxy, {{"X-Forwarded-For", "198.51.100.7, bogus"}}, "10.0.0.1"},
        {"empty", proxy, {{"X-Forwarded-For", ""}}, "10.0.0.1"},
        {"unknown", proxy, {{"X-Forwarded-For", "unknown"}}, "10.0.0.1"},
        {"only trusted proxies", proxy, {{"X-Forwarded-For", "10.0.0.2"}}, "10.0.0.1"},
        {"an octet over 255", proxy, {{"X-Forwarded-For", "198.51.100.300"}}, "10.0.0.1"},
        {"three octets", proxy, {{"X-Forwarded-For", "198.51.100"}}, "10.0.0.1"},
        {"a host name", proxy, {{"X-Forwarded-For", "example.org"}}, "10.0.0.1"},
        {"an IPv4 address with a port", proxy, {{"X-Forwarded-For", "198.51.100.7:4711"}}, "198.51.100.7"},
        {"an IPv6 address", proxy, {{"X-Forwarded-For", "2001:db8::17"}}, "2001:db8::17"},
        {"an IPv6 address with a port", proxy, {{"X-Forwarded-For", "[2001:db8::17]:4711"}}, "2001:db8::17"},
        {"an IPv6 address with a zone", proxy, {{"X-Forwarded-For", "fe80::1%eth0"}}, "10.0.0.1"},
        {"an IPv4 address mapped into IPv6", proxy, {{"X-Forwarded-For", "::ffff:198.51.100.7"}}, "198.51.100.7"},
        {"two header lines",
         proxy,
         {{"X-Forwarded-For", "192.0.2.1"}, {"x-forwarded-for", "198.51.100.7"}},
         "198.51.100.7"},
        {"Forwarded", proxy, {{"Forwarded", "for=198.51.100.7"}}, "198.51.100.7"},
        {"Forwarded, quoted IPv6 with a port",
         proxy,
         {{"Forwarded", "for=\"[2001:db8:cafe::17]:4711\""}},
         "2001:db8:cafe::17"},
        {"Forwarded, a list with parameters",
         proxy,
         {{"Forwarded", "for=192.0.2.43, For=\"198.51.100.17\";by=10.0.0.1;proto=https"}},
         "198.51.100.17"},
        {"Forwarded, a trusted hop passed over",
         proxy,
         {{"Forwarded", "for=198.51.100.17, for=10.0.0.2"}},
         "198.51.100.17"},
        {"Forwarded, unknown", proxy, {{"Forwarded", "for=unknown"}}, "10.0.0.1"},
        {"Forwarded, an obfuscated name", proxy, {{"Forwarded", "for=_hidden"}}, "10.0.0.1"},
        {"Forwarded without for", proxy, {{"Forwarded", "proto=https;by=10.0.0.1"}}, "10.0.0.1"},
        {"Forwarded, an unclosed quote", proxy, {{"Forwarded", "for=\"198.51.100.7"}}, "10.0.0.1"},
        {"Forwarded, two for in one element", proxy, {{"Forwarded", "for=198.51.100.7;for=192.0.2.1"}}, "10.0.0.1"},
        {"Forwarded, no value", proxy, {{"Forwarded", "for="}}, "10.0.0.1"},
        {"Forwarded before X-Forwarded-For",
         proxy,
         {{"X-Forwarded-For", "192.0.2.1"}, {"Forwarded", "for=198.51.100.7"}},
         "198.51.100.7"},
        {"another trusted peer",
         QHostAddress(QStringLiteral("10.0.0.2")),
         {{"X-Forwarded-For", "198.51.100.7"}},
         "198.51.100.7"},
        {"a trusted peer seen as IPv6",
         QHostAddress(QStringLiteral("::ffff:10.0.0.1")),
         {{"X-Forwarded-For", "198.51.100.7"}},
         "198.51.100.7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForwardedAddress::ClientOf(c.Peer, c.Sent, trusted), QString::fromLatin1(c.Client)) << c.Name;
    EXPECT_EQ(ForwardedAddress::ClientOf(proxy, {{"X-Forwarded-For", "198.51.100.7"}}, {}), u"10.0.0.1")
        << "no trusted proxies";
}

QByteArray LoginFor(const QString& email, const QString& password, const QByteArray& forwardedFor)
{
    const QByteArray body = SyncJsonContext::SerializeUtf8(
        Quillmere::Tasks::Sync::Core::LoginRequest{email, password, QStringLiteral("dev1"), QStringLiteral("Phone")});
    return "POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + forwardedFor +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

class CapturingLogger final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& event) override
    {
        QMutexLocker lock(&mutex);
        lines.append(Quillmere::Foundation::FormatLogTemplate(event.MessageTemplate, event.Values));
    }
    QStringList Containing(const QString& text)
    {
        QMutexLocker lock(&mutex);
        QStringList found;
        for (const QString& line : lines)
            if (line.contains(text))
                found.append(line);
        return found;
    }
    QMutex mutex;
    QStringList lines;
};

class TrustedProxyTests : public ServerFixture {
protected:
    void SetUp() override {}

    // The server with 127.0.0.1 (this test's own requests) as the trusted proxy.
    void StartBehindProxy(SyncServerOptions options)
    {
        options.TrustedProxies = {QHostAddress(QHostAddress::LocalHost)};
        Start(options);
    }
};

TEST_F(TrustedProxyTests, FailedLoginsLockOutTheForwardedClientOnlyAndUntrustedHeadersAreIgnored)
{
    SyncServerOptions options = SyncServerOptions::ForTests();
    options.MaxFailedLoginsPerPeer = 4;
    StartBehindProxy(options);
    Register(QStringLiteral("ada@example.org"), QStringLiteral("right password"));
    const QHostAddress proxy(QHostAddress::LocalHost);
    // A guesser behind the proxy tries many accounts until its address is refused.
    int refused = 0;
    for (int i = 0; i < 8; ++i) {
        const int status = StatusOf(
            Exchange(proxy, host->Port(),
                     LoginFor(QStringLiteral("user%1@example.org").arg(i), QStringLiteral("guess"), "198.51.100.66")));
        refused += status == 429 ? 1 : 0;
    }
    EXPECT_EQ(refused, 4);
    // The owner behind the same proxy is not held back by it.
    EXPECT_EQ(StatusOf(Exchange(
                  proxy, host->Port(),
                  LoginFor(QStringLiteral("ada@example.org"), QStringLiteral("right password"), "198.51.100.7"))),
              200);
    // The guesser's address stays refused, right password or not.
    EXPECT_EQ(StatusOf(Exchange(proxy, host->Port(),
                                LoginFor(QStringLiteral("ada@example.org"), QStringLiteral("right password"),
                                         "192.0.2.1, 198.51.100.66"))),
              429);

    // A peer that is no trusted proxy cannot name another address to escape its own limit.
    for (int i = 0; i < 4; ++i)
        Exchange(OtherAddress, host->Port(),
                 LoginFor(QStringLiteral("user%1@example.org").arg(i), QStringLiteral("guess"),
                          QByteArray::number(i) + ".2.3.4"));
    EXPECT_EQ(StatusOf(Exchange(
                  OtherAddress, host->Port(),
                  LoginFor(QStringLiteral("ada@example.org"), QStringLiteral("right password"), "198.51.100.99"))),
              429);
}

// Through the proxy, the cap per address counts each client's requests under way; the proxy's
// own connections count only against the overall cap. Refusals are logged once per address and
// interval, with a count.
TEST_F(TrustedProxyTests, TheCapPerAddressCountsForwardedClientsAndRefusalsAreLoggedWithACount)
{
    auto capture = std::make_shared<CapturingLogger>();
    logger = capture;
    SyncServerOptions options = SyncServerOptions::ForTests();
    options.MaxConnectionsPerAddress = 2;
    options.RefusalLogInterval = std::chrono::milliseconds(1500);
    StartBehindProxy(options);
    Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    const auto longPoll = [&](const QByteArray& client) {
        return "GET /v1/sync/pull?after=0&limit=10&wait=30 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
               token.toLatin1() + "\r\nX-Forwarded-For: " + client + "\r\n\r\n";
    };
    // Two long polls of one client through the proxy are held; its third is refused at once.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, host->Port());
        ASSERT_TRUE(held.back()->waitForConnected(5000));
        held.back()->write(longPoll("198.51.100.7"));
        held.back()->flush();
    }
    ASSERT_TRUE(WaitForWaitingPulls(2));
    const QByteArray third = Exchange(QHostAddress::LocalHost, host->Port(), longPoll("198.51.100.7"));
    EXPECT_EQ(StatusOf(third), 503) << third.toStdString();
    EXPECT_TRUE(third.contains("\r\nRetry-After: ")) << third.toStdString();
    // Another client through the same proxy, over more connections than the cap of one address.
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, host->Port());
        ASSERT_TRUE(held.back()->waitForConnected(5000));
        held.back()->write(longPoll("198.51.100.8"));
        held.back()->flush();
    }
    EXPECT_TRUE(WaitForWaitingPulls(4));

    // A flood of refusals from one address writes one line, then one with the count of the rest.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(StatusOf(Exchange(QHostAddress::LocalHost, host->Port(), longPoll("198.51.100.7"))), 503);
    const QStringList first = capture->Containing(QStringLiteral(" from 198.51.100.7 refused"));
    ASSERT_EQ(first.size(), 1) << capture->lines.join(u'\n').toStdString();
    EXPECT_TRUE(first.front().contains(u": 1 connection(s) from")) << first.front().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return capture->Containing(QStringLiteral(" from 198.51.100.7 refused")).size() == 2; },
                          std::chrono::seconds(10)));
    EXPECT_TRUE(capture->Containing(QStringLiteral(" from 198.51.100.7 refused")).at(1).contains(u": 9 connection(s)"))
        << capture->lines.join(u'\n').toStdString();
    EXPECT_TRUE(capture->Containing(QStringLiteral(" from 198.51.100.8 ")).isEmpty());
    held.clear();
}

} // namespace
