#include "Quillmere.Tasks.Integrations.ToDo/ToDoOAuth.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoSource.h"
#include "tests/common/TestSupport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/QtHttpTransport.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace Quillmere::Tasks::Integrations::ToDo;
using Quillmere::Foundation::HttpRedirects;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::QtHttpTransport;
using Quillmere::Foundation::Async::Await;
using Quillmere::Tasks::Sources::Abstractions::ISourceCredentials;
using Quillmere::Tasks::Sources::Abstractions::SourceException;

namespace {

// Returns an object that lives on a thread with a running event loop, so calls queued to it run
// there. Both are created once, on the first call, and stay until the process ends.
QObject& ServerThreadContext()
{
    static QObject* context = [] {
        auto* thread = new QThread();
        thread->setObjectName(QStringLiteral("ToDoFakes"));
        thread->start();
        auto* object = new QObject();
        object->moveToThread(thread);
        return object;
    }();
    return *context;
}

// A self-signed certificate for 127.0.0.1, made for this run only.
struct TestCertificate {
    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey key;
    // Stays false on each early return below, so the test can skip instead of failing.
    bool made = false;

    TestCertificate()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            return;
        QProcess openssl;
        // -nodes leaves the private key unencrypted, so it loads without a passphrase. The
        // subjectAltName entry is needed because clients connect by IP address and check the
        // certificate against it.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                       QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return;
        certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        made = !certificate.isNull() && !key.isNull();
    }
};

// The identity service and Graph on one https loopback server.
class FakeServices {
public:
    // Builds and starts the server on the server thread while the caller waits. The wait lets the
    // lambda capture tls by reference and means m_port is set before the constructor returns.
    // Calling this from the server thread itself would deadlock.
    explicit FakeServices(const TestCertificate& tls)
    {
        QMetaObject::invokeMethod(
            &ServerThreadContext(),
            [&] {
                m_server = new QHttpServer();
                m_server->sslSetup(tls.certificate, tls.key);
                // Plays the user's consent: it remembers the PKCE challenge and redirects at once
                // to redirect_uri with a fixed code and the caller's own state.
                m_server->route(QStringLiteral("/authorize"), [this](const QHttpServerRequest& request) {
                    const QUrlQuery query = request.query();
                    {
                        std::lock_guard lock(m_mutex);
                        m_challenge = query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded).toLatin1();
                    }
                    QUrl back(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
                    QUrlQuery answer;
                    answer.addQueryItem(QStringLiteral("code"), QStringLiteral("code-1"));
                    answer.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
                    back.setQuery(answer);
                    QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
                    response.setHeader("Location", back.toEncoded());
                    return response;
                });
                // Hashes the posted verifier and compares it with the challenge seen at
                // /authorize. The outcome is only recorded; tokens are issued either way, and the
                // test asserts VerifierMatched itself.
                m_server->route(QStringLiteral("/token"), QHttpServerRequest::Method::Post,
                                [this](const QHttpServerRequest& request) {
                                    const QUrlQuery form(QString::fromLatin1(request.body()));
                                    const QByteArray verifier =
                                        form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded).toLatin1();
                                    std::lock_guard lock(m_mutex);
                                    m_verifierMatched = Pkce::ChallengeOf(verifier) == m_challenge;
                                    const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
                                    // Three parts joined by dots, as in a JWT, with the claims in
                                    // the middle one. Its oid o and tid t come back in the test as
                                    // the account id o.t, and preferred_username as the account
                                    // name.
                                    const QByteArray id = "e30." +
                                                          QByteArray(R"({"oid":"o","tid":"t","preferred_username":"ann"})").toBase64(b64) +
                                                          ".s";
                                    return QHttpServerResponse(
                                        "application/json",
                                        R"({"access_token":"access-1","expires_in":3600,"refresh_token":"r","id_token":")" + id + R"("})");
                                });
                // Answers only to the access token issued by /token, so a listed area proves that
                // the token was passed on.
                m_server->route(QStringLiteral("/v1.0/me/todo/lists"), [](const QHttpServerRequest& request) {
                    if (request.value("Authorization") != "Bearer access-1")
                        return QHttpServerResponse(QHttpServerResponder::StatusCode::Unauthorized);
                    return QHttpServerResponse("application/json", R"({"value":[{"id":"l1","displayName":"Tasks"}]})");
                });
                // Port 0 lets the system pick a free port, so parallel runs do not collide.
                m_port = m_server->listen(QHostAddress::LocalHost, 0);
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeServices()
    {
        // The server is deleted on the thread that owns it. Blocking until then keeps a handler
        // from touching the mutex or the other members after they are destroyed.
        QMetaObject::invokeMethod(
            &ServerThreadContext(), [&] { delete m_server; }, Qt::BlockingQueuedConnection);
    }
    // An empty path gives just scheme, host and port with no trailing slash, the form used for
    // GraphBase.
    QUrl Url(const QString& path) const { return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path)); }
    bool VerifierMatched() const
    {
        std::lock_guard lock(m_mutex);
        return m_verifierMatched;
    }

private:
    QHttpServer* m_server = nullptr;
    quint16 m_port = 0;
    // Guards the two fields below: the route handlers use them on the server thread,
    // VerifierMatched on the test's.
    mutable std::mutex m_mutex;
    QByteArray m_challenge;
    bool m_verifierMatched = false;
};

// Keeps nothing: loading finds no stored credentials, so each connect starts without a saved
// sign-in, and saving only counts the calls.
class MemoryCredentials final : public ISourceCredentials {
public:
    QFuture<std::optional<QByteArray>> LoadAsync(std::stop_token) override
    {
        return Quillmere::Foundation::Async::FromResult(std::optional<QByteArray>());
    }
    QFuture<void> SaveAsync(const QByteArray&, std::stop_token) override
    {
        ++Saves;
        return Quillmere::Foundation::Async::Completed();
    }
    QFuture<void> DeleteAsync(std::stop_token) override { return Quillmere::Foundation::Async::Completed(); }
    std::atomic<int> Saves{0};
};

} // namespace

TEST(ToDoLoopback, SignsInAndListsOverHttpsTrustedOnlyByTheTest)
{
    const TestCertificate tls;
    if (!tls.made)
        GTEST_SKIP() << "openssl is not available to make a test certificate";
    FakeServices services(tls);
    ToDoEndpoints endpoints;
    endpoints.GraphBase = services.Url(QString());
    endpoints.AuthorizeUrl = services.Url(QStringLiteral("/authorize"));
    endpoints.TokenUrl = services.Url(QStringLiteral("/token"));
    endpoints.ClientId = QStringLiteral("client-1");

    auto browserHttp = std::make_shared<QtHttpTransport>();
    browserHttp->SetExtraTrustedCertificates({tls.certificate});
    std::vector<std::thread> browsers;
    // A browser that follows the authorize address and its redirect back to the listener.
    const ToDoBrowser browser = [&](const QUrl& address, quintptr) {
        // The callback returns at once and leaves the requests to a thread, so ConnectAsync is
        // free to wait for the redirect. The address is copied because the thread can outlive the
        // reference; the rest is captured by reference and must last until the join.
        browsers.emplace_back([&, address] {
            HttpRequest authorize;
            authorize.Url = address;
            authorize.Redirects = HttpRedirects::None;
            const auto answer = Await(browserHttp->SendAsync(authorize, {}, std::chrono::seconds(30)));
            HttpRequest back;
            // Without a Location header this becomes an empty, invalid URL and the second request
            // is skipped.
            back.Url = QUrl::fromEncoded(answer.Header("Location").value_or(QByteArray()));
            if (back.Url.isValid())
                Await(browserHttp->SendAsync(back, {}, std::chrono::seconds(30)));
        });
        return true;
    };

    {
        auto http = std::make_shared<QtHttpTransport>();
        http->SetExtraTrustedCertificates({tls.certificate});
        auto credentials = std::make_shared<MemoryCredentials>();
        ToDoSource source(http, endpoints, browser);
        const auto connection = Await(source.ConnectAsync(0, credentials, {}));
        EXPECT_EQ(connection.AccountId, QStringLiteral("o.t"));
        EXPECT_EQ(connection.AccountName, QStringLiteral("ann"));
        ASSERT_TRUE(connection.Areas);
        EXPECT_EQ(connection.Areas->size(), 1);
        EXPECT_TRUE(services.VerifierMatched());
        EXPECT_EQ(credentials->Saves, 1);
    }
    {
        // A transport that does not trust the test certificate never completes the token request.
        auto http = std::make_shared<QtHttpTransport>();
        auto credentials = std::make_shared<MemoryCredentials>();
        // The browser's own transport still trusts the certificate, so the authorize step can
        // succeed and the failure comes from the source's transport.
        ToDoSource source(http, endpoints, browser);
        try {
            Await(source.ConnectAsync(0, credentials, {}));
            ADD_FAILURE() << "an untrusted certificate was accepted";
        } catch (const SourceException& error) {
            EXPECT_EQ(error.Code(), SourceException::Unreachable);
        }
        EXPECT_EQ(credentials->Saves, 0);
    }
    // Destroying a std::thread that is still joinable ends the process, and these threads also use
    // browserHttp.
    for (std::thread& t : browsers)
        t.join();
}
