// The executable as a person runs it: a free port printed, requests served, a clean stop.
#include "ServerTestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>

using namespace Quillmere::Testing;

namespace {

// Starts the program and reads its first line: the port it listens on, 0 when the line is not
// "Listening on http://<shown host>:<port>".
quint16 StartProgram(QProcess& server, const QStringList& arguments, const QString& shownHost)
{
    server.start(QStringLiteral(QUILLMERE_SYNC_SERVER_PROGRAM), arguments);
    // A program that does not start yields 0 with no message here; the caller's ASSERT_NE on the
    // port is what ends the test.
    if (!server.waitForStarted(10'000))
        return 0;
    QByteArray out;
    // The host is escaped because "[::1]" would otherwise be read as a character class, and a dot
    // would match any character. The pattern ends with the line break so that output arriving in
    // pieces cannot give a cut-off port, such as 43 out of 43127.
    const QRegularExpression listening(
        QStringLiteral("Listening on http://%1:(\\d+)\\n").arg(QRegularExpression::escape(shownHost)));
    QRegularExpressionMatch match;
    // Up to 200 waits of at most 100 ms each, about 20 seconds in all. What arrives is added to
    // the earlier output and the whole is matched again, since one line may come in several reads.
    for (int i = 0; i < 200 && !(match = listening.match(QString::fromUtf8(out))).hasMatch(); ++i) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
    }
    // ADD_FAILURE records both output streams but does not return, so the 0 below still reaches
    // the caller.
    if (!match.hasMatch())
        ADD_FAILURE() << out.toStdString() << server.readAllStandardError().toStdString();
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

TEST(ProgramTests, TheServerPrintsItsFreePortServesAndStopsCleanlyOnSigterm)
{
    TempFolder folder;
    const QString data = folder.File(QStringLiteral("data/sync.db"));
    // Declared after the folder, so destroyed before it: if an assertion leaves the test early,
    // QProcess kills the running server while its data folder still exists.
    QProcess server;
    const quint16 port =
        StartProgram(server, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data},
                     QStringLiteral("127.0.0.1"));
    ASSERT_NE(port, 0);

    Quillmere::Foundation::HttpClient client(std::make_shared<Quillmere::Foundation::QtHttpTransport>(),
                                             QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    Quillmere::Foundation::HttpRequest request;
    request.Url = QUrl(QStringLiteral("/v1/capabilities"));
    EXPECT_EQ(client.Send(request).StatusCode, 200);
    // The request carries no credentials, so 401 shows that the endpoint is served and guarded.
    request.Url = QUrl(QStringLiteral("/v1/auth/devices"));
    EXPECT_EQ(client.Send(request).StatusCode, 401);

    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(30'000));
    // A process ended by the signal's default action would be reported as CrashExit; NormalExit
    // shows that the program handled SIGTERM and exited by itself.
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    // Read only after the process has ended, so the lines of both requests have arrived.
    const QString log = QString::fromUtf8(server.readAllStandardError());
    EXPECT_TRUE(log.contains(u"GET /v1/capabilities 200 ")) << log.toStdString();
    EXPECT_TRUE(log.contains(u"GET /v1/auth/devices 401 ")) << log.toStdString();
    EXPECT_TRUE(QFile::exists(data));
}

} // namespace

// An option the server cannot use stops it before it listens, with a line saying what is wrong.
TEST(ProgramTests, TheServerRefusesToStartOnAnOptionItCannotUse)
{
    TempFolder folder;
    // Each case adds its arguments to an otherwise usable command line and names a part of the
    // error text expected. The case with two --trusted-proxy options has a good value first, so it
    // passes only if the second one is checked too.
    const struct {
        QStringList Arguments;
        const char* Says;
    } cases[] = {
        {{QStringLiteral("--real-ip-header"), QStringLiteral("X Forwarded For")},
         "--real-ip-header takes a header name"},
        {{QStringLiteral("--real-ip-header"), QString()}, "--real-ip-header takes a header name"},
        {{QStringLiteral("--real-ip-header"), QStringLiteral("X-Forwarded-For:")},
         "--real-ip-header takes a header name"},
        {{QStringLiteral("--trusted-proxy"), QStringLiteral("no-such-proxy.invalid")},
         "--trusted-proxy \"no-such-proxy.invalid\" does not resolve to an address"},
        {{QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1"), QStringLiteral("--trusted-proxy"),
          QStringLiteral("[::1]:8080")},
         "--trusted-proxy \"[::1]:8080\" is not an IPv6 address in brackets"},
        {{QStringLiteral("--trusted-proxy"), QStringLiteral("10.0.0.0/8")},
         "--trusted-proxy \"10.0.0.0/8\" is neither an IP address nor a host name"},
    };
    for (const auto& c : cases) {
        QProcess server;
        server.start(QStringLiteral(QUILLMERE_SYNC_SERVER_PROGRAM),
                     QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                 folder.File(QStringLiteral("sync.db"))} +
                         c.Arguments);
        // A server that accepted the option would keep running, so this wait would fail after 30
        // seconds.
        ASSERT_TRUE(server.waitForFinished(30'000)) << c.Arguments.join(u' ').toStdString();
        EXPECT_EQ(server.exitCode(), 2) << c.Arguments.join(u' ').toStdString();
        const QString error = QString::fromUtf8(server.readAllStandardError());
        EXPECT_TRUE(error.contains(QLatin1String(c.Says))) << error.toStdString();
        EXPECT_TRUE(server.readAllStandardOutput().isEmpty());
    }
    // The cases share one database path, so a single check after the loop shows that none of them
    // got as far as creating it.
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("sync.db"))));
}

// "--trusted-proxy localhost" trusts a proxy that connects over ::1: behind it one client's
// guesses hold back that client only.
TEST(ProgramTests, AProxyOverIpv6LoopbackIsTrustedAsLocalhost)
{
    TempFolder folder;
    QProcess server;
    // The address is passed bare as ::1 but expected in brackets, as a URL writes an IPv6 host.
    const quint16 port =
        StartProgram(server,
                     {QStringLiteral("--host"), QStringLiteral("::1"), QStringLiteral("--port"), QStringLiteral("0"),
                      QStringLiteral("--data"), folder.File(QStringLiteral("sync.db")),
                      QStringLiteral("--trusted-proxy"), QStringLiteral("localhost")},
                     QStringLiteral("[::1]"));
    ASSERT_NE(port, 0);
    // The test plays the proxy: it connects over ::1 itself and names the client in
    // X-Forwarded-For. Content-Length is counted from the body's bytes.
    const auto post = [&](const QByteArray& path, const QByteArray& body, const QByteArray& client) {
        return StatusOf(Exchange(QHostAddress(QHostAddress::LocalHostIPv6), port,
                                 "POST " + path + " HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + client +
                                     "\r\nContent-Type: application/json\r\nContent-Length: " +
                                     QByteArray::number(body.size()) + "\r\n\r\n" + body));
    };
    const auto login = [](const QString& password) {
        return SyncJsonContext::SerializeUtf8(Quillmere::Tasks::Sync::Core::LoginRequest{
            QStringLiteral("ada@example.org"), password, QStringLiteral("dev1"), QStringLiteral("Phone")});
    };
    EXPECT_EQ(post("/v1/auth/register",
                   SyncJsonContext::SerializeUtf8(Quillmere::Tasks::Sync::Core::RegisterRequest{
                       QStringLiteral("ada@example.org"), QStringLiteral("right password")}),
                   "198.51.100.7"),
              201);
    // The free failures of the pair, then a wait.
    QList<int> statuses;
    // Six wrong passwords from one forwarded address: five are answered 401, the sixth 429.
    for (int i = 0; i < 6; ++i)
        statuses.append(post("/v1/auth/login", login(QStringLiteral("guess")), "198.51.100.66"));
    EXPECT_EQ(statuses, QList<int>({401, 401, 401, 401, 401, 429}));
    // The same account and device from another forwarded address gets in at once. Were the header
    // ignored, both clients would count as ::1 and this login would meet the wait as well.
    EXPECT_EQ(post("/v1/auth/login", login(QStringLiteral("right password")), "198.51.100.7"), 200);

    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(30'000));
    EXPECT_EQ(server.exitCode(), 0);
}
