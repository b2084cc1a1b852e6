#pragma once

#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncHttpServer.h"
#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/HttpDate.h"
#include "Quillmere.Foundation/QtHttpTransport.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Testing {

using Foundation::HttpResponse;
using Tasks::Sync::Core::OperationDto;
using Tasks::Sync::Core::SyncError;
using Tasks::Sync::Core::SyncJsonContext;
using Tasks::SyncServer::ServerStore;
using Tasks::SyncServer::SyncServerCore;
using Tasks::SyncServer::SyncServerOptions;

// A stamp of the device at the given Unix milliseconds.
inline QString Stamp(std::int64_t ms, int counter, const QString& device)
{
    return Tasks::Sync::Core::HlcStamp::Format(ms, counter, device);
}

// One well-formed operation of the device, stamped at ms, with a canonical id.
inline OperationDto Op(const QString& device, std::int64_t ms, const QString& entity, const QString& field,
                       const QString& value, int counter = 0)
{
    const QString hlc = Stamp(ms, counter, device);
    return OperationDto{hlc + u':' + field, device, hlc, QStringLiteral("todo"), entity, field, value};
}

inline std::int64_t NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A server on a free loopback port over a SQLite file in a temporary folder, and a client that
// talks to it through the program's own HTTP transport. The server runs on serverTime when a test
// sets it (before Start), else on the system's clock; Start again is a restart over the same data.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(SyncServerOptions::ForTests()); }
    void TearDown() override { host.reset(); }

    // Listens on a loopback address, 127.0.0.1 unless ::1 is given.
    void Start(SyncServerOptions options, const QHostAddress& loopback = QHostAddress(QHostAddress::LocalHost))
    {
        host.reset();
        core.reset();
        store = std::make_shared<Tasks::SyncServer::SqliteServerStore>(folder.File(QStringLiteral("server/sync.db")));
        core = std::make_shared<SyncServerCore>(store, std::move(options),
                                                serverTime ? *serverTime : Foundation::TimeProvider::System(), logger);
        host = std::make_unique<Tasks::SyncServer::SyncServerHost>(core, loopback, 0, logger);
        QUrl base;
        base.setScheme(QStringLiteral("http"));
        base.setHost(loopback.toString());
        base.setPort(host->Port());
        client = std::make_unique<Foundation::HttpClient>(transport, base);
    }

    // The one place that sends a request; every test goes through it.
    QFuture<HttpResponse> SendAsync(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                                    const QByteArray& authorization = {})
    {
        Foundation::HttpRequest request;
        request.Method = method;
        request.Url = QUrl(pathAndQuery, QUrl::StrictMode);
        if (!authorization.isNull())
            request.SetHeader("Authorization", authorization);
        if (!body.isNull()) {
            request.SetHeader("Content-Type", "application/json");
            request.Body = body;
        }
        return client->SendAsync(std::move(request));
    }
    HttpResponse Send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                      const QByteArray& authorization = {})
    {
        return Foundation::Async::Await(SendAsync(method, pathAndQuery, body, authorization));
    }
    static QByteArray Bearer(const QString& token) { return "Bearer " + token.toLatin1(); }
    HttpResponse Get(const QString& path, const QString& token) { return Send("GET", path, {}, Bearer(token)); }
    HttpResponse Post(const QString& path, const QByteArray& body, const QString& token = {})
    {
        return Send("POST", path, body, token.isNull() ? QByteArray() : Bearer(token));
    }

    static SyncError ErrorOf(const HttpResponse& response)
    {
        return SyncJsonContext::DeserializeUtf8<SyncError>(response.Body);
    }
    template <class T> static T Read(const HttpResponse& response)
    {
        return SyncJsonContext::DeserializeUtf8<T>(response.Body);
    }

    QString Register(const QString& email, const QString& password = QStringLiteral("password1"))
    {
        const HttpResponse r =
            Post(QStringLiteral("/v1/auth/register"),
                 SyncJsonContext::SerializeUtf8(Tasks::Sync::Core::RegisterRequest{email, password}));
        EXPECT_EQ(r.StatusCode, 201) << r.Body.toStdString();
        return Read<Tasks::Sync::Core::RegisterResponse>(r).AccountId;
    }
    HttpResponse LoginResponse(const QString& email, const QString& password, const QString& device,
                               const QString& name = QStringLiteral("Device"))
    {
        return Post(QStringLiteral("/v1/auth/login"),
                    SyncJsonContext::SerializeUtf8(Tasks::Sync::Core::LoginRequest{email, password, device, name}));
    }
    QString Login(const QString& email, const QString& device, const QString& password = QStringLiteral("password1"))
    {
        const HttpResponse r = LoginResponse(email, password, device);
        EXPECT_EQ(r.StatusCode, 200) << r.Body.toStdString();
        return Read<Tasks::Sync::Core::LoginResponse>(r).Token;
    }
    HttpResponse Push(const QString& token, const QList<OperationDto>& ops, int schemaVersion = 1)
    {
        return Post(QStringLiteral("/v1/sync/push"),
                    SyncJsonContext::SerializeUtf8(Tasks::Sync::Core::PushRequest{schemaVersion, ops}), token);
    }
    HttpResponse Pull(const QString& token, std::int64_t after, int limit = 100, int wait = 0)
    {
        return Get(QStringLiteral("/v1/sync/pull?after=%1&limit=%2&wait=%3").arg(after).arg(limit).arg(wait), token);
    }

    // Everything the store holds that a request could change, as one text to compare.
    QString StoredState()
    {
        QString out;
        for (const QString& account : store->AccountIds()) {
            const auto all = store->ReadAll(account);
            out += QStringLiteral("account %1 max %2 compacted %3\n")
                       .arg(account)
                       .arg(all.Cursor.MaxSeq)
                       .arg(all.Cursor.CompactedThrough);
            for (const auto& d : store->Devices(account))
                out +=
                    QStringLiteral(" device %1 %2 revoked %3\n").arg(d.DeviceId, d.Name).arg(d.RevokedMs.has_value());
            for (const auto& s : all.Operations)
                out += QStringLiteral(" op %1 %2\n").arg(s.Seq).arg(s.Operation.OpId);
        }
        return out;
    }

    // Waits (bounded) until the core holds the number of pulls.
    bool WaitForWaitingPulls(int count)
    {
        QElapsedTimer timer;
        timer.start();
        while (core->WaitingPulls() != count) {
            if (timer.elapsed() > 5000)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    TempFolder folder;
    std::shared_ptr<Foundation::ILogger> logger = Foundation::NullLogger::Instance();
    std::shared_ptr<Foundation::TimeProvider> serverTime; // outlives the core, which keeps a reference
    std::shared_ptr<Tasks::SyncServer::SqliteServerStore> store;
    std::shared_ptr<SyncServerCore> core;
    std::unique_ptr<Tasks::SyncServer::SyncServerHost> host;
    std::shared_ptr<Foundation::IHttpTransport> transport = std::make_shared<Foundation::QtHttpTransport>();
    std::unique_ptr<Foundation::HttpClient> client;
};

// The second loopback address: a peer other than this test's own 127.0.0.1.
inline const QHostAddress OtherAddress{QStringLiteral("127.0.0.2")};

// One raw HTTP exchange from the given local address to the loopback address of its kind (::1 from
// an IPv6 address): the answer's bytes up to the end of its body (by Content-Length) or until the
// server closes.
inline QByteArray Exchange(const QHostAddress& from, quint16 port, const QByteArray& request, int waitMs = 10'000)
{
    QTcpSocket socket;
    if (!socket.bind(from, 0))
        return "bind failed";
    socket.connectToHost(
        from.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "connect failed";
    socket.write(request);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(50))
            answer += socket.readAll();
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end >= 0) {
            const qsizetype at = answer.toLower().indexOf("content-length:");
            if (at >= 0) {
                const qsizetype line = answer.indexOf("\r\n", at);
                const int length = answer.mid(at + 15, line - at - 15).trimmed().toInt();
                if (answer.size() >= end + 4 + length)
                    break;
            }
        }
        if (socket.state() == QAbstractSocket::UnconnectedState && socket.bytesAvailable() == 0)
            break;
    }
    return answer;
}

// The status of a raw HTTP answer; 0 for anything else.
inline int StatusOf(const QByteArray& answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// The value of a raw HTTP answer's header (the first of the name, whatever its case), trimmed.
inline std::optional<QByteArray> HeaderOf(const QByteArray& answer, QByteArrayView name)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = answer.left(end < 0 ? answer.size() : end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && QByteArrayView(lines[i]).first(colon).compare(name, Qt::CaseInsensitive) == 0)
            return lines[i].mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

// Whether the answer's headers state the server's time as the server writes it: its own header a
// plain decimal count of Unix milliseconds within the tolerance of expectedMs, and Date the same
// reading in whole seconds.
inline ::testing::AssertionResult StatesServerTime(const std::optional<QByteArray>& serverTime,
                                                   const std::optional<QByteArray>& date, std::int64_t expectedMs,
                                                   std::int64_t toleranceMs = 0)
{
    if (!serverTime)
        return ::testing::AssertionFailure() << "no Quillmere-Server-Time";
    if (serverTime->isEmpty() || serverTime->size() > 18 ||
        !std::all_of(serverTime->begin(), serverTime->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return ::testing::AssertionFailure()
               << "Quillmere-Server-Time is no plain number: " << serverTime->toStdString();
    const std::int64_t ms = serverTime->toLongLong();
    if (std::llabs(ms - expectedMs) > toleranceMs)
        return ::testing::AssertionFailure() << "Quillmere-Server-Time " << ms << ", expected " << expectedMs;
    const QByteArray sameReading = Foundation::HttpDate::Format(Foundation::Instant::FromUnixMilliseconds(ms));
    if (date != sameReading)
        return ::testing::AssertionFailure()
               << "Date " << date.value_or("<none>").toStdString() << ", expected " << sameReading.toStdString();
    return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult StatesServerTime(const HttpResponse& response, std::int64_t expectedMs,
                                                   std::int64_t toleranceMs = 0)
{
    return StatesServerTime(response.Header("Quillmere-Server-Time"), response.Header("Date"), expectedMs, toleranceMs);
}
inline ::testing::AssertionResult StatesServerTime(const QByteArray& rawAnswer, std::int64_t expectedMs,
                                                   std::int64_t toleranceMs = 0)
{
    return StatesServerTime(HeaderOf(rawAnswer, "Quillmere-Server-Time"), HeaderOf(rawAnswer, "Date"), expectedMs,
                            toleranceMs);
}

} // namespace Quillmere::Testing
