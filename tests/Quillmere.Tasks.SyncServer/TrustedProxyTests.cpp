// A TLS proxy in front: the client's address comes from the forwarding headers of trusted proxies
// only, and the failed-login limits, the connection cap per address and the refusal log count it.
#include "tests/Quillmere.Tasks.SyncServer/ServerTestSupport.h"
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include "Quillmere.Tasks.SyncServer/ForwardedAddress.h"
#include "Quillmere.Tasks.SyncServer/TrustedProxyAddresses.h"

#include "Quillmere.Foundation/Logging.h"

#include <QMutex>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace Quillmere::Testing;
using Quillmere::Tasks::SyncServer::ForwardedAddress;
using Quillmere::Tasks::SyncServer::TrustedProxyAddresses;

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

constexpr char Xff[] = "X-Forwarded-For";
constexpr char Fwd[] = "Forwarded";

TEST(ForwardedAddressTests, TheClientIsTheRightMostAddressNotATrustedProxyInTheOneNamedHeader)
{
    const QList<QHostAddress> trusted = {QHostAddress(QStringLiteral("10.0.0.1")),
                                         QHostAddress(QStringLiteral("10.0.0.2"))};
    const QHostAddress proxy(QStringLiteral("10.0.0.1"));
    const QHostAddress stranger(QStringLiteral("203.0.113.9"));
    const struct {
        const char* Name;
        QHostAddress Peer;
        const char* Header; // the one the operator names
        Headers Sent;
        const char* Client;
    } cases[] = {
        {"an untrusted peer's X-Forwarded-For", stranger, Xff, {{"X-Forwarded-For", "198.51.100.7"}}, "203.0.113.9"},
        {"an untrusted peer's Forwarded", stranger, Fwd, {{"Forwarded", "for=198.51.100.7"}}, "203.0.113.9"},
        {"a trusted peer without headers", proxy, Xff, {}, "10.0.0.1"},
        {"one address", proxy, Xff, {{"X-Forwarded-For", "198.51.100.7"}}, "198.51.100.7"},
        {"the right-most", proxy, Xff, {{"X-Forwarded-For", "192.0.2.1, 198.51.100.7"}}, "198.51.100.7"},
        {"trusted proxies passed over", proxy, Xff, {{"X-Forwarded-For", "198.51.100.7, 10.0.0.2"}}, "198.51.100.7"},
        {"what the client wrote is not read",
         proxy,
         Xff,
         {{"X-Forwarded-For", "bogus!, 198.51.100.7"}},
         "198.51.100.7"},
        {"malformed where the client should be", proxy, Xff, {{"X-Forwarded-For", "198.51.100.7, bogus"}}, "10.0.0.1"},
        {"empty", proxy, Xff, {{"X-Forwarded-For", ""}}, "10.0.0.1"},
        {"unknown", proxy, Xff, {{"X-Forwarded-For", "unknown"}}, "10.0.0.1"},
        {"only trusted proxies", proxy, Xff, {{"X-Forwarded-For", "10.0.0.2"}}, "10.0.0.1"},
        {"an octet over 255", proxy, Xff, {{"X-Forwarded-For", "198.51.100.300"}}, "10.0.0.1"},
        {"three octets", proxy, Xff, {{"X-Forwarded-For", "198.51.100"}}, "10.0.0.1"},
        {"a host name", proxy, Xff, {{"X-Forwarded-For", "example.org"}}, "10.0.0.1"},
        {"an IPv4 address with a port", proxy, Xff, {{"X-Forwarded-For", "198.51.100.7:4711"}}, "198.51.100.7"},
        {"an IPv6 address", proxy, Xff, {{"X-Forwarded-For", "2001:db8::17"}}, "2001:db8::17"},
        {"an IPv6 address with a port", proxy, Xff, {{"X-Forwarded-For", "[2001:db8::17]:4711"}}, "2001:db8::17"},
        {"an IPv6 address with a zone", proxy, Xff, {{"X-Forwarded-For", "fe80::1%eth0"}}, "10.0.0.1"},
        {"an IPv4 address mapped into IPv6", proxy, Xff, {{"X-Forwarded-For", "::ffff:198.51.100.7"}}, "198.51.100.7"},
        {"two header lines",
         proxy,
         Xff,
         {{"X-Forwarded-For", "192.0.2.1"}, {"x-forwarded-for", "198.51.100.7"}},
         "198.51.100.7"},
        {"the named header in another case",
         proxy,
         "x-forwarded-for",
         {{"X-FORWARDED-FOR", "198.51.100.7"}},
         "198.51.100.7"},

        // Forged elements and several trusted hops: what the client wrote is on the left of what
        // the proxies appended.
        {"forged addresses and a forged trusted proxy on the left",
         proxy,
         Xff,
         {{"X-Forwarded-For", "10.0.0.2, 198.51.100.66, unknown, 203.0.113.5"}},
         "203.0.113.5"},
        {"several trusted hops",
         proxy,
         Xff,
         {{"X-Forwarded-For", "198.51.100.66, 203.0.113.5, 10.0.0.2, 10.0.0.2"}},
         "203.0.113.5"},
        {"a forged trusted proxy between the client and the hops",
         proxy,
         Xff,
         {{"X-Forwarded-For", "10.0.0.2, 203.0.113.5, 10.0.0.2"}},
         "203.0.113.5"},
        {"Forwarded, several trusted hops",
         proxy,
         Fwd,
         {{"Forwarded", "for=198.51.100.66, for=203.0.113.5;proto=https, for=10.0.0.2"}},
         "203.0.113.5"},

        // Both headers: only the named one is read, whatever the other says or where it stands.
        {"both, X-Forwarded-For named",
         proxy,
         Xff,
         {{"Forwarded", "for=198.51.100.7"}, {"X-Forwarded-For", "203.0.113.5"}},
         "203.0.113.5"},
        {"both, X-Forwarded-For named, Forwarded last",
         proxy,
         Xff,
         {{"X-Forwarded-For", "203.0.113.5"}, {"Forwarded", "for=198.51.100.7"}},
         "203.0.113.5"},
        {"both, Forwarded named",
         proxy,
         Fwd,
         {{"X-Forwarded-For", "198.51.100.7"}, {"Forwarded", "for=203.0.113.5"}},
         "203.0.113.5"},
        {"a forwarded element naming a trusted proxy, X-Forwarded-For named",
         proxy,
         Xff,
         {{"Forwarded", "for=10.0.0.2"}, {"X-Forwarded-For", "203.0.113.5"}},
         "203.0.113.5"},
        {"a Forwarded that does not parse, X-Forwarded-For named",
         proxy,
         Xff,
         {{"Forwarded", "for=\"198.51.100.7"}, {"X-Forwarded-For", "203.0.113.5"}},
         "203.0.113.5"},
        {"only Forwarded, X-Forwarded-For named", proxy, Xff, {{"Forwarded", "for=198.51.100.7"}}, "10.0.0.1"},
        {"only X-Forwarded-For, Forwarded named", proxy, Fwd, {{"X-Forwarded-For", "198.51.100.7"}}, "10.0.0.1"},
        {"X-Real-IP named",
         proxy,
         "X-Real-IP",
         {{"X-Forwarded-For", "198.51.100.7"}, {"Forwarded", "for=198.51.100.8"}, {"X-Real-IP", "203.0.113.5"}},
         "203.0.113.5"},

        {"Forwarded", proxy, Fwd, {{"Forwarded", "for=198.51.100.7"}}, "198.51.100.7"},
        {"Forwarded, quoted IPv6 with a port",
         proxy,
         Fwd,
         {{"Forwarded", "for=\"[2001:db8:cafe::17]:4711\""}},
         "2001:db8:cafe::17"},
        {"Forwarded, a list with parameters",
         proxy,
         Fwd,
         {{"Forwarded", "for=192.0.2.43, For=\"198.51.100.17\";by=10.0.0.1;proto=https"}},
         "198.51.100.17"},
        {"Forwarded, two header lines",
         proxy,
         Fwd,
         {{"Forwarded", "for=192.0.2.43"}, {"forwarded", "for=198.51.100.17"}},
         "198.51.100.17"},
        {"Forwarded, unknown", proxy, Fwd, {{"Forwarded", "for=unknown"}}, "10.0.0.1"},
        {"Forwarded, an obfuscated name", proxy, Fwd, {{"Forwarded", "for=_hidden"}}, "10.0.0.1"},
        {"Forwarded without for", proxy, Fwd, {{"Forwarded", "proto=https;by=10.0.0.1"}}, "10.0.0.1"},
        {"Forwarded, an unclosed quote", proxy, Fwd, {{"Forwarded", "for=\"198.51.100.7"}}, "10.0.0.1"},
        {"Forwarded, two for in one element",
         proxy,
         Fwd,
         {{"Forwarded", "for=198.51.100.7;for=192.0.2.1"}},
         "10.0.0.1"},
        {"Forwarded, no value", proxy, Fwd, {{"Forwarded", "for="}}, "10.0.0.1"},
        {"another trusted peer",
         QHostAddress(QStringLiteral("10.0.0.2")),
         Xff,
         {{"X-Forwarded-For", "198.51.100.7"}},
         "198.51.100.7"},
        {"a trusted peer seen as IPv6",
         QHostAddress(QStringLiteral("::ffff:10.0.0.1")),
         Xff,
         {{"X-Forwarded-For", "198.51.100.7"}},
         "198.51.100.7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForwardedAddress::ClientOf(c.Peer, c.Sent, trusted, c.Header), QString::fromLatin1(c.Client))
            << c.Name;
    EXPECT_EQ(ForwardedAddress::ClientOf(proxy, {{"X-Forwarded-For", "198.51.100.7"}}, {}, Xff), u"10.0.0.1")
        << "no trusted proxies";
}

// A client writes what it likes to the left of the element its proxy appends; the walk from the
// right stops at the client's address before it gets there. Each prefix is sent on the same header
// line and as a line of its own, in front of each proxy's part, for each header form.
TEST(ForwardedAddressTests, NothingTheClientWritesLeftOfItsAddressChangesIt)
{
    const QList<QHostAddress> trusted = {QHostAddress(QStringLiteral("10.0.0.1")),
                                         QHostAddress(QStringLiteral("10.0.0.2"))};
    const QHostAddress proxy(QStringLiteral("10.0.0.1"));
    const struct {
        const char* Header;
        QList<const char*> Prefixes; // as the client writes them
        QList<std::pair<const char*, const char*>> Appended; // what the proxies append, and the client
    } forms[] = {
        {Fwd,
         {"for=\"broken", "garbage", "for=1.1.1.1;for=2.2.2.2", "\"", "for=\"a\\\"", "for=\"[::1", "for=", ";;,,",
          "for=10.0.0.2", "for=198.51.100.66", "for=\"x\", for=198.51.100.66\"", "for=\"a,b\";proto=\"",
          "for=unknown", "for=010.0.0.1"},
         {{"for=203.0.113.5", "203.0.113.5"},
          {"for=203.0.113.5;proto=https, for=10.0.0.2", "203.0.113.5"},
          {"For=\"[2001:db8::17]:4711\";by=10.0.0.1", "2001:db8::17"},
          {"for=unknown", "10.0.0.1"}}},
        {Xff,
         {"garbage", "\"", "1.1.1.1;2.2.2.2", "[::1", "", ",,", "10.0.0.2", "198.51.100.66", "010.001.002.003",
          "for=\"broken"},
         {{"203.0.113.5", "203.0.113.5"},
          {"203.0.113.5, 10.0.0.2", "203.0.113.5"},
          {"[2001:db8::17]:4711", "2001:db8::17"},
          {"unknown", "10.0.0.1"}}},
        {"X-Real-IP", {"garbage", "\"", "198.51.100.66"}, {{"203.0.113.5", "203.0.113.5"}}},
    };
    for (const auto& form : forms) {
        for (const auto& [appended, client] : form.Appended) {
            // Without a prefix, the proxies' part names the client; with any prefix it still does.
            EXPECT_EQ(ForwardedAddress::ClientOf(proxy, {{form.Header, appended}}, trusted, form.Header),
                      QString::fromLatin1(client))
                << form.Header << ": " << appended;
            for (const char* prefix : form.Prefixes) {
                const QByteArray front(prefix);
                const Headers oneLine = {{form.Header, front + ", " + appended}};
                const Headers twoLines = {{form.Header, front}, {form.Header, appended}};
                EXPECT_EQ(ForwardedAddress::ClientOf(proxy, oneLine, trusted, form.Header), QString::fromLatin1(client))
                    << form.Header << ": " << prefix << " | " << appended;
                EXPECT_EQ(ForwardedAddress::ClientOf(proxy, twoLines, trusted, form.Header), QString::fromLatin1(client))
                    << form.Header << " (two lines): " << prefix << " | " << appended;
            }
        }
    }
}

// An IPv4 group with a leading zero reads as octal to some and as decimal to others, so it names no
// address for certain; no client connects from an unspecified or broadcast address. Where the walk
// reaches one, the request counts against the proxy itself, as with any element that is no address;
// nor is such an element taken for a trusted proxy and passed over.
TEST(ForwardedAddressTests, AmbiguousUnspecifiedAndBroadcastAddressesAreNoClients)
{
    const QList<QHostAddress> trusted = {QHostAddress(QStringLiteral("10.0.0.1")),
                                         QHostAddress(QStringLiteral("10.0.0.2")),
                                         QHostAddress(QStringLiteral("127.0.0.1"))};
    const QHostAddress proxy(QStringLiteral("10.0.0.1"));
    const struct {
        const char* Node; // as X-Forwarded-For carries it; Forwarded carries it quoted
        const char* Client;
    } cases[] = {
        {"010.001.002.003", "10.0.0.1"},
        {"127.000.000.001", "10.0.0.1"},
        {"01.2.3.4", "10.0.0.1"},
        {"1.02.3.4", "10.0.0.1"},
        {"1.2.003.4", "10.0.0.1"},
        {"198.51.100.07", "10.0.0.1"},
        {"198.51.100.07:4711", "10.0.0.1"},
        {"00.1.2.3", "10.0.0.1"},
        {"::ffff:010.1.2.3", "10.0.0.1"},
        {"[::ffff:198.51.100.07]:4711", "10.0.0.1"},
        {"0.0.0.0", "10.0.0.1"},
        {"0.0.0.0:4711", "10.0.0.1"},
        {"::", "10.0.0.1"},
        {"[::]:4711", "10.0.0.1"},
        {"0:0:0:0:0:0:0:0", "10.0.0.1"},
        {"::ffff:0.0.0.0", "10.0.0.1"},
        {"::ffff:0:0", "10.0.0.1"},
        {"255.255.255.255", "10.0.0.1"},
        {"255.255.255.255:4711", "10.0.0.1"},
        {"::ffff:255.255.255.255", "10.0.0.1"},
        {"[::ffff:ffff:ffff]:4711", "10.0.0.1"},
        // A single zero is a group as written, and a zero inside a group no leading one.
        {"192.0.2.1", "192.0.2.1"},
        {"10.0.10.100", "10.0.10.100"},
        {"0.1.2.3", "0.1.2.3"},
        {"198.51.100.0", "198.51.100.0"},
        {"255.255.255.254", "255.255.255.254"},
        {"::ffff:198.51.100.70", "198.51.100.70"},
        {"::2", "::2"},
        {"2001:db8::", "2001:db8::"},
    };
    for (const auto& c : cases) {
        const QByteArray node(c.Node);
        EXPECT_EQ(ForwardedAddress::ClientOf(proxy, {{Xff, node}}, trusted, Xff), QString::fromLatin1(c.Client))
            << "X-Forwarded-For: " << c.Node;
        EXPECT_EQ(ForwardedAddress::ClientOf(proxy, {{Fwd, "for=\"" + node + "\""}}, trusted, Fwd),
                  QString::fromLatin1(c.Client))
            << "Forwarded: " << c.Node;
        // Behind the element, the client's own address is not reached: the walk stops there.
        EXPECT_EQ(ForwardedAddress::ClientOf(proxy, {{Xff, "198.51.100.9, " + node}}, trusted, Xff),
                  QString::fromLatin1(c.Client))
            << "X-Forwarded-For after a client: " << c.Node;
    }
    // Written with leading zeros, a trusted proxy's address is no trusted proxy.
    EXPECT_EQ(ForwardedAddress::ClientOf(proxy, {{Xff, "198.51.100.9, 010.000.000.002"}}, trusted, Xff), u"10.0.0.1");
    EXPECT_EQ(ForwardedAddress::ClientOf(proxy, {{Xff, "198.51.100.9, 10.0.0.2"}}, trusted, Xff), u"198.51.100.9");
}

TEST(ForwardedAddressTests, AHeaderNameIsAToken)
{
    for (const char* name : {"X-Forwarded-For", "Forwarded", "X-Real-IP", "true-client-ip", "a"})
        EXPECT_TRUE(ForwardedAddress::IsHeaderName(name)) << name;
    for (const char* name : {"", "X Forwarded", "X-Forwarded-For:", "for=", "Forwarded\r\n", "\"X\""})
        EXPECT_FALSE(ForwardedAddress::IsHeaderName(name)) << name;
}

// A sign-in request as the proxy forwards it, with the given header lines.
QStringList Texts(const QList<QHostAddress>& addresses)
{
    QStringList texts;
    for (const QHostAddress& address : addresses)
        texts.append(ForwardedAddress::Text(address));
    return texts;
}

TEST(TrustedProxyAddressesTests, AnOptionValueIsAnIpv4OrIpv6AddressOrANameAndAnythingElseIsRefused)
{
    const struct {
        const char* Value;
        QStringList Addresses;
    } accepted[] = {
        {"127.0.0.1", {QStringLiteral("127.0.0.1")}},
        {" 10.0.0.1 ", {QStringLiteral("10.0.0.1")}},
        {"::1", {QStringLiteral("::1")}},
        {"[::1]", {QStringLiteral("::1")}},
        {"2001:DB8::1", {QStringLiteral("2001:db8::1")}},
        {"[2001:db8::1]", {QStringLiteral("2001:db8::1")}},
        {"::ffff:10.0.0.1", {QStringLiteral("10.0.0.1")}},
    };
    for (const auto& c : accepted)
        EXPECT_EQ(Texts(TrustedProxyAddresses::Of(QString::fromLatin1(c.Value))), c.Addresses) << c.Value;

    const struct {
        const char* Value;
        const char* Message;
    } refused[] = {
        {"", "--trusted-proxy \"\" is neither an IP address nor a host name."},
        {"10.0.0.1:8080", "--trusted-proxy \"10.0.0.1:8080\" is neither an IP address nor a host name."},
        {"10.0.0.0/8", "--trusted-proxy \"10.0.0.0/8\" is neither an IP address nor a host name."},
        {"proxy one", "--trusted-proxy \"proxy one\" is neither an IP address nor a host name."},
        {"proxy..example", "--trusted-proxy \"proxy..example\" is neither an IP address nor a host name."},
        {"[::1", "--trusted-proxy \"[::1\" is not an IPv6 address in brackets."},
        {"[::1]:8080", "--trusted-proxy \"[::1]:8080\" is not an IPv6 address in brackets."},
        {"[10.0.0.1]", "--trusted-proxy \"[10.0.0.1]\" is not an IPv6 address in brackets."},
        {"[proxy]", "--trusted-proxy \"[proxy]\" is not an IPv6 address in brackets."},
        // A reserved name that never resolves.
        {"no-such-proxy.invalid", "--trusted-proxy \"no-such-proxy.invalid\" does not resolve to an address ("},
    };
    for (const auto& c : refused) {
        try {
            const QList<QHostAddress> addresses = TrustedProxyAddresses::Of(QString::fromLatin1(c.Value));
            ADD_FAILURE() << c.Value << " gave " << Texts(addresses).join(u' ').toStdString();
        } catch (const Quillmere::Foundation::ArgumentException& e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String(c.Message))) << e.Message().toStdString();
        }
    }
}

// A proxy on this machine may connect over either loopback address, whatever the hosts file lists.
TEST(TrustedProxyAddressesTests, LocalhostNamesBothLoopbackAddresses)
{
    for (const char* name : {"localhost", "LocalHost"}) {
        const QList<QHostAddress> addresses = TrustedProxyAddresses::Of(QString::fromLatin1(name));
        QStringList texts = Texts(addresses);
        EXPECT_TRUE(texts.contains(u"127.0.0.1")) << texts.join(u' ').toStdString();
        EXPECT_TRUE(texts.contains(u"::1")) << texts.join(u' ').toStdString();
        for (const QHostAddress& address : addresses)
            EXPECT_TRUE(address.isLoopback()) << address.toString().toStdString();
        EXPECT_EQ(texts.removeDuplicates(), 0) << texts.join(u' ').toStdString();
    }
}

QByteArray LoginWith(const QString& email, const QString& password, const Headers& headers)
{
    const QByteArray body = SyncJsonContext::SerializeUtf8(
        Quillmere::Tasks::Sync::Core::LoginRequest{email, password, QStringLiteral("dev1"), QStringLiteral("Phone")});
    QByteArray request = "POST /v1/auth/login HTTP/1.1\r\nHost: x\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    return request + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QByteArray LoginFor(const QString& email, const QString& password, const QByteArray& forwardedFor)
{
    return LoginWith(email, password, {{"X-Forwarded-For", forwardedFor}});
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

    // The server with this machine (this test's own requests) as the trusted proxy, named as an
    // operator names it.
    void StartBehindProxy(SyncServerOptions options,
                          const QHostAddress& loopback = QHostAddress(QHostAddress::LocalHost))
    {
        options.TrustedProxies = TrustedProxyAddresses::Of(QStringLiteral("localhost"));
        Start(options, loopback);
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

// A proxy that connects over IPv6 loopback is trusted as "localhost": each client behind it is
// counted by its own address, so one guesser does not lock out the others.
TEST_F(TrustedProxyTests, AProxyConnectingOverIpv6LoopbackIsTrustedAsLocalhost)
{
    SyncServerOptions options = SyncServerOptions::ForTests();
    options.FreeFailedLoginsPerPair = 2;
    options.LoginDelay = std::chrono::minutes(10);
    StartBehindProxy(options, QHostAddress(QHostAddress::LocalHostIPv6));
    Register(QStringLiteral("ada@example.org"), QStringLiteral("right password"));
    const QHostAddress proxy(QHostAddress::LocalHostIPv6);
    QList<int> statuses;
    for (int i = 0; i < 4; ++i)
        statuses.append(
            StatusOf(Exchange(proxy, host->Port(),
                              LoginFor(QStringLiteral("ada@example.org"), QStringLiteral("guess"), "198.51.100.66"))));
    EXPECT_EQ(statuses, QList<int>({401, 401, 429, 429}));
    EXPECT_EQ(StatusOf(Exchange(
                  proxy, host->Port(),
                  LoginFor(QStringLiteral("ada@example.org"), QStringLiteral("right password"), "2001:db8::7"))),
              200);
}

// A client behind the proxy writes whatever forwarding headers it likes; the proxy passes on those
// it does not write itself. Only the header the operator named is read, so a new address in
// another header on each guess does not escape the throttle, and naming another client's address
// does not lock that client out.
TEST_F(TrustedProxyTests, AForwardingHeaderTheProxyDoesNotWriteNeitherEscapesNorRedirectsTheThrottle)
{
    const struct {
        const char* Named;  // the header the proxy writes
        const char* Forged; // the one the client sends through it
        QByteArray (*Real)(const QByteArray&);
        QByteArray (*Fake)(const QByteArray&);
    } cases[] = {
        {"X-Forwarded-For", "Forwarded", [](const QByteArray& a) { return a; },
         [](const QByteArray& a) { return "for=" + a; }},
        {"Forwarded", "X-Forwarded-For", [](const QByteArray& a) { return "for=" + a; },
         [](const QByteArray& a) { return a; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Named);
        SyncServerOptions options = SyncServerOptions::ForTests();
        options.FreeFailedLoginsPerPair = 3;
        options.LoginDelay = std::chrono::minutes(10);
        options.MaxFailedLoginsPerPeer = 6;
        options.RealIpHeader = c.Named;
        StartBehindProxy(options);
        // The store outlives the restart: each case has its own account.
        const QString ada = QStringLiteral("ada.%1@example.org").arg(QLatin1String(c.Named));
        Register(ada, QStringLiteral("right password"));
        const QHostAddress proxy(QHostAddress::LocalHost);
        const auto login = [&](const QString& email, const QString& password, const QByteArray& client,
                               const QByteArray& forged) {
            Headers headers = {{c.Forged, c.Fake(forged)}};
            if (!client.isNull())
                headers.append({c.Named, c.Real(client)});
            return StatusOf(Exchange(proxy, host->Port(), LoginWith(email, password, headers)));
        };

        // A guesser at 203.0.113.5 names a new address on each guess: after the free failures
        // of the pair, every guess waits.
        QList<int> statuses;
        for (int n = 1; n <= 8; ++n)
            statuses.append(login(ada, QStringLiteral("guess"), "203.0.113.5", "198.51.100." + QByteArray::number(n)));
        EXPECT_EQ(statuses, QList<int>({401, 401, 401, 429, 429, 429, 429, 429}));
        // So does one behind a proxy that writes no header (counted as the proxy itself), over many
        // accounts, until the limit of its address.
        statuses.clear();
        for (int n = 1; n <= 8; ++n)
            statuses.append(login(QStringLiteral("user%1@example.org").arg(n), QStringLiteral("guess"), {},
                                  "198.51.100." + QByteArray::number(100 + n)));
        EXPECT_EQ(statuses, QList<int>({401, 401, 401, 401, 401, 401, 429, 429}));

        // Another guesser names the owner's address on every guess, for the owner's account and
        // for many others: the owner at 198.51.100.7, who never failed, still signs in.
        for (int n = 1; n <= 8; ++n) {
            login(ada, QStringLiteral("guess"), "203.0.113.6", "198.51.100.7");
            login(QStringLiteral("user%1@example.org").arg(n), QStringLiteral("guess"), "203.0.113.6", "198.51.100.7");
        }
        EXPECT_EQ(login(ada, QStringLiteral("guess"), "203.0.113.6", "198.51.100.7"), 429);
        EXPECT_EQ(login(ada, QStringLiteral("right password"), "198.51.100.7", "198.51.100.7"), 200);
        EXPECT_EQ(login(ada, QStringLiteral("right password"), "198.51.100.7", "203.0.113.6"), 200);
    }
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
    EXPECT_TRUE(StatesServerTime(third, NowMs(), 10'000)) << third.toStdString();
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
