// The executable as a person runs it: a free port printed, requests served, a clean stop.
#include "ServerTestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>

using namespace Quillmere::Testing;

namespace {

TEST(ProgramTests, TheServerPrintsItsFreePortServesAndStopsCleanlyOnSigterm)
{
    TempFolder folder;
    const QString data = folder.File(QStringLiteral("data/sync.db"));
    QProcess server;
    server.start(QStringLiteral(QUILLMERE_SYNC_SERVER_PROGRAM),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data});
    ASSERT_TRUE(server.waitForStarted(10'000));
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("Listening on http://127\\.0\\.0\\.1:(\\d+)\\n"));
    QRegularExpressionMatch match;
    for (int i = 0; i < 200 && !(match = listening.match(QString::fromUtf8(out))).hasMatch(); ++i) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
    }
    ASSERT_TRUE(match.hasMatch()) << out.toStdString() << server.readAllStandardError().toStdString();

    Quillmere::Foundation::HttpClient client(std::make_shared<Quillmere::Foundation::QtHttpTransport>(),
                                             QUrl(QStringLiteral("http://127.0.0.1:%1").arg(match.captured(1))));
    Quillmere::Foundation::HttpRequest request;
    request.Url = QUrl(QStringLiteral("/v1/capabilities"));
    EXPECT_EQ(client.Send(request).StatusCode, 200);
    request.Url = QUrl(QStringLiteral("/v1/auth/devices"));
    EXPECT_EQ(client.Send(request).StatusCode, 401);

    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(30'000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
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
    const struct {
        QStringList Arguments;
        const char* Says;
    } cases[] = {
        {{QStringLiteral("--real-ip-header"), QStringLiteral("X Forwarded For")},
         "--real-ip-header takes a header name"},
        {{QStringLiteral("--real-ip-header"), QString()}, "--real-ip-header takes a header name"},
        {{QStringLiteral("--real-ip-header"), QStringLiteral("X-Forwarded-For:")},
         "--real-ip-header takes a header name"},
    };
    for (const auto& c : cases) {
        QProcess server;
        server.start(QStringLiteral(QUILLMERE_SYNC_SERVER_PROGRAM),
                     QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                 folder.File(QStringLiteral("sync.db"))} +
                         c.Arguments);
        ASSERT_TRUE(server.waitForFinished(30'000)) << c.Arguments.join(u' ').toStdString();
        EXPECT_EQ(server.exitCode(), 2) << c.Arguments.join(u' ').toStdString();
        const QString error = QString::fromUtf8(server.readAllStandardError());
        EXPECT_TRUE(error.contains(QLatin1String(c.Says))) << error.toStdString();
        EXPECT_TRUE(server.readAllStandardOutput().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("sync.db"))));
}
