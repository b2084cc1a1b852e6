/*
 * Runs the To Do source through sign-in, token refresh and its failure paths, with scripted HTTP
 * replies and credentials in memory but a real loopback listener and real sockets. The fixture's
 * browser callback records the authorize address and starts a thread that sends the redirect back,
 * while the test thread waits for the sign-in to finish. Replies are queued in the order the
 * source asks for them, the token reply before the list reply. Afterwards the tests look at the
 * recorded requests, the number of saves and the stored cache. The clock is a fake that stands
 * still, so expiry times can be compared exactly.
 */
#include "Quillmere.Tasks.Integrations.ToDo/ToDoAuthentication.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoOAuth.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoSource.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoTokenCache.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ScriptedHttpTransport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"

#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace Quillmere::Tasks::Integrations::ToDo;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OperationCanceledException;
using Quillmere::Foundation::Async::Await;
using Quillmere::Testing::ScriptedHttpTransport;
using Quillmere::Tasks::Sources::Abstractions::ISourceCredentials;
using Quillmere::Tasks::Sources::Abstractions::SourceException;

namespace {

// Credentials in memory that count their saves.
class MemoryCredentials final : public ISourceCredentials {
public:
    // Completes at once, with the stored error if one is set, and otherwise with the blob, which
    // is an empty optional when nothing was stored.
    QFuture<std::optional<QByteArray>> LoadAsync(std::stop_token) override
    {
        std::lock_guard lock(m_mutex);
        // Checked before the blob, so a failing store hides whatever was put in it.
        if (m_loadFailure)
            return Quillmere::Foundation::Async::FromException<std::optional<QByteArray>>(m_loadFailure);
        return Quillmere::Foundation::Async::FromResult(m_blob);
    }
    QFuture<void> SaveAsync(const QByteArray& blob, std::stop_token) override
    {
        std::lock_guard lock(m_mutex);
        // This constructor copies the bytes, so the store shares no buffer with the caller.
        m_blob = QByteArray(blob.constData(), blob.size());
        ++m_saves;
        return Quillmere::Foundation::Async::Completed();
    }
    // Leaves the save count alone, so the count means writes and nothing else.
    QFuture<void> DeleteAsync(std::stop_token) override
    {
        std::lock_guard lock(m_mutex);
        m_blob.reset();
        return Quillmere::Foundation::Async::Completed();
    }
    std::optional<QByteArray> Blob() const
    {
        std::lock_guard lock(m_mutex);
        return m_blob;
    }
    int Saves() const
    {
        std::lock_guard lock(m_mutex);
        return m_saves;
    }
    // For arranging a test before the source runs: it takes no lock, and it does not raise the
    // save count, so a later count of zero means the source itself wrote nothing.
    void Set(QByteArray blob) { m_blob = std::move(blob); }
    // Every load fails with this error, as a stored blob the protector cannot open does.
    void FailLoads(std::exception_ptr failure) { m_loadFailure = std::move(failure); }

private:
    // Null means that loads succeed.
    std::exception_ptr m_loadFailure;
    // Guards the blob and the save count. It is mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::optional<QByteArray> m_blob;
    int m_saves = 0;
};

// Joins the three parts of a JWT with dots: header and claims in base64url without padding, and a
// fixed word in place of the signature.
QByteArray IdToken(const char* claims)
{
    const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    return QByteArray(R"({"alg":"none"})").toBase64(b64) + '.' + QByteArray(claims).toBase64(b64) + ".sig";
}

// The oid and tid claims become the account id "o-1.t-1", and preferred_username becomes the
// account name. Both arguments are pasted in unescaped, so they must not contain quotes or
// backslashes.
QByteArray TokenJson(const char* access, const char* refresh)
{
    return QByteArray(R"({"token_type":"Bearer","expires_in":3600,"access_token":")") + access +
           R"(","refresh_token":")" + refresh + R"(","id_token":")" +
           IdToken(R"({"oid":"o-1","tid":"t-1","preferred_username":"ann@example.com"})") + R"("})";
}

// Sends one GET to the loopback listener as a browser would, and answers the status line.
QByteArray BrowserGet(quint16 port, const QByteArray& target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Tests compare against this text to see that the listener is gone, so it is a result and not
    // just a diagnostic.
    if (!socket.waitForConnected(5000))
        return "no connection";
    // The empty line at the end completes the request headers.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    // Collects data until the listener closes the connection or stays silent for five seconds.
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    // Without a line break in the answer, indexOf gives -1 and left returns an empty array.
    return answer.left(answer.indexOf("\r\n"));
}

// The browser threads hold a pointer to this object, so it must stay where it is until they have
// been joined. Transport and credentials are shared pointers so that a test can still inspect them
// after a temporary source is gone.
struct Fixture {
    std::shared_ptr<ScriptedHttpTransport> http = std::make_shared<ScriptedHttpTransport>();
    std::shared_ptr<MemoryCredentials> credentials = std::make_shared<MemoryCredentials>();
    FakeTimeProvider time{Instant::FromUnixMilliseconds(1'700'000'000'000)};
    // Handed over when Source() is called, so tests change it before that.
    ToDoEndpoints endpoints;
    // What the fake browser does with the authorize address (on a thread of its own).
    std::function<void(const QUrl&, quint16)> browse;
    // The address from the latest browser call, to be read once the sign-in has ended.
    QUrl authorize;
    std::vector<std::thread> browsers;
    // Staying at zero proves that a sign-in failed before the browser was opened.
    int browserCalls = 0;

    Fixture()
    {
        endpoints.GraphBase = QUrl(QStringLiteral("https://graph.test"));
        endpoints.AuthorizeUrl = QUrl(QStringLiteral("https://login.test/authorize"));
        endpoints.TokenUrl = QUrl(QStringLiteral("https://login.test/token"));
        endpoints.ClientId = QStringLiteral("client-1");
        // The default browser approves the sign-in by echoing the state it was given together with
        // a fixed code.
        browse = [](const QUrl& url, quint16 port) {
            const QUrlQuery query(url);
            // The state is taken still percent-encoded, because it goes straight into the request
            // target.
            BrowserGet(port, "/?code=code-1&state=" +
                                 query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded).toLatin1());
        };
    }
    ~Fixture()
    {
        // Destroying a std::thread that is still joinable ends the process, so they are joined
        // even when a test stops early.
        for (std::thread& t : browsers)
            t.join();
    }

    // Builds a source whose browser callback is this fixture. Calling it again gives a new source
    // over the same transport, credentials and clock.
    ToDoSource Source()
    {
        return ToDoSource(http, endpoints,
                          [this](const QUrl& url, quintptr) {
                              ++browserCalls;
                              authorize = url;
                              // The listener's port is known only at run time, so it is taken from
                              // the redirect_uri, which has to be decoded before it parses as an
                              // address.
                              const quint16 port = QUrl(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"),
                                                                                     QUrl::FullyDecoded))
                                                       .port();
                              // The browse function blocks until the listener answers, so running
                              // it inline would hold up the callback. The address is captured by
                              // value because the reference ends with the callback.
                              browsers.emplace_back([this, url, port] { browse(url, port); });
                              return true;
                          },
                          time);
    }

    // Stores an account whose access token has the given number of seconds left on the fake clock.
    // It goes in through Set, so the save count stays at zero.
    void StoreAccount(std::int64_t secondsLeft, const char* refresh = "refresh-0")
    {
        credentials->Set(ToDoTokenCache::Write(
            ToDoAccountTokens{QStringLiteral("o-1.t-1"), QStringLiteral("ann@example.com"), QStringLiteral("access-0"),
                              Instant::FromTicks(time.UtcNow().Ticks() + secondsLeft * Instant::TicksPerSecond),
                              QString::fromLatin1(refresh)}));
    }
};

// Turns an expected source failure into its code and message. Other exception types pass through
// and fail the test, or reach an EXPECT_THROW around it.
std::pair<QString, QString> FailureOf(const std::function<void()>& call, std::optional<QString>* diagnostic = nullptr)
{
    try {
        call();
    } catch (const SourceException& error) {
        // Filled only when a failure was caught; otherwise the caller's value stays untouched.
        if (diagnostic)
            *diagnostic = error.DiagnosticCode();
        return {error.Code(), error.Message()};
    }
    // A call that succeeds is reported here, and the empty pair then fails the caller's comparison
    // too.
    ADD_FAILURE() << "no source failure";
    return {};
}

// A form body has the syntax of a URL query, so the query parser can take it apart.
QUrlQuery FormOf(const HttpRequest& request)
{
    return QUrlQuery(QString::fromLatin1(request.Body));
}

} // namespace

// Follows one complete sign-in: authorize address, code exchange, first list request and saved
// cache.
TEST(ToDoSignIn, ConnectRedeemsTheCodeWithTheVerifierAndListsAreas)
{
    Fixture f;
    f.http->Enqueue([](const HttpRequest&, std::stop_token) {
        return ScriptedHttpTransport::Json(200, TokenJson("access-1", "refresh-1"));
    });
    f.http->Enqueue(ScriptedHttpTransport::Json(200, R"({"value":[{"id":"l1","displayName":"Tasks"}]})"));
    const auto connection = Await(f.Source().ConnectAsync(0, f.credentials, {}));
    EXPECT_EQ(connection.AccountId, QStringLiteral("o-1.t-1"));
    EXPECT_EQ(connection.AccountName, QStringLiteral("ann@example.com"));
    ASSERT_TRUE(connection.Areas);
    EXPECT_EQ(connection.Areas->size(), 1);

    const QUrlQuery authorize(f.authorize);
    EXPECT_EQ(f.authorize.host(), QStringLiteral("login.test"));
    EXPECT_EQ(authorize.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_EQ(authorize.queryItemValue(QStringLiteral("prompt")), QStringLiteral("select_account"));
    EXPECT_EQ(authorize.queryItemValue(QStringLiteral("client_id")), QStringLiteral("client-1"));
    EXPECT_TRUE(authorize.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                    .startsWith(QStringLiteral("http://127.0.0.1:")));

    const auto requests = f.http->Requests();
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 2);
    const QUrlQuery form = FormOf(requests[0]);
    EXPECT_EQ(requests[0].Url, f.endpoints.TokenUrl);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code")), QStringLiteral("code-1"));
    const QByteArray verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded).toLatin1();
    EXPECT_EQ(verifier.size(), 43); // 32 bytes, base64url
    // Ties the two halves together: hashing the verifier sent to the token address must give the
    // challenge that went out with the browser.
    EXPECT_EQ(Pkce::ChallengeOf(verifier),
              authorize.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded).toLatin1());
    EXPECT_EQ(requests[1].Header("Authorization"), QByteArray("Bearer access-1"));

    EXPECT_EQ(f.credentials->Saves(), 1);
    const auto stored = ToDoTokenCache::Read(*f.credentials->Blob());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->RefreshToken, QStringLiteral("refresh-1"));
    // The reply said 3600 seconds, counted from the fake clock, which has not moved since.
    EXPECT_EQ(stored->ExpiresOn.Ticks(), f.time.UtcNow().Ticks() + 3600 * Instant::TicksPerSecond);
}

// A browser may ask for other things, such as an icon, before or besides the redirect. Such a
// request must not end the wait, and the real callback afterwards must still succeed.
TEST(ToDoSignIn, OtherPathsGet404AndTheListenerClosesAfterTheCallback)
{
    Fixture f;
    QByteArray notFound;
    quint16 port = 0;
    // Runs on the browser thread and writes to the test's locals by reference, so they may be read
    // only after that thread is joined.
    f.browse = [&](const QUrl& url, quint16 p) {
        port = p;
        notFound = BrowserGet(p, "/favicon.ico");
        BrowserGet(p, "/?code=code-1&state=" +
                          QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded).toLatin1());
    };
    f.http->Enqueue(ScriptedHttpTransport::Json(200, TokenJson("access-1", "refresh-1")));
    f.http->Enqueue(ScriptedHttpTransport::Json(200, R"({"value":[]})"));
    EXPECT_TRUE(Await(f.Source().ConnectAsync(0, f.credentials, {})).Areas->isEmpty());
    for (std::thread& t : f.browsers)
        t.join();
    // Joining a thread a second time throws, so the joined threads are removed before the
    // fixture's destructor goes through the list.
    f.browsers.clear();
    EXPECT_EQ(notFound, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(BrowserGet(port, "/?code=code-2&state=x"), "no connection");
}

// A wrong state fails the sign-in even when a code is present, and a right state without a code
// fails too. A denial counts as the user's own only with the right state; with a wrong one it is
// an authentication failure and not a cancellation.
TEST(ToDoSignIn, CallbacksThatFailTheSignIn)
{
    const struct {
        const char* query; // state placeholder: STATE
        const char* code;
        // The trailing space belongs to the text: diagnostic codes follow it when the token
        // service sends them.
        const char* message;
    } cases[] = {
        {"/?code=code-1&state=wrong", "unauthorized", "Microsoft To Do authentication failed. "},
        {"/?state=STATE", "unauthorized", "Microsoft To Do authentication failed. "},
        {"/?error=access_denied&state=wrong", "unauthorized", "Microsoft To Do authentication failed. "},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.browse = [&](const QUrl& url, quint16 port) {
            QByteArray target(c.query);
            // The replacement is case-sensitive, so rows with "state=wrong" go out as written.
            target.replace("STATE",
                           QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded).toLatin1());
            BrowserGet(port, target);
        };
        ToDoSource source = f.Source();
        EXPECT_EQ(FailureOf([&] { Await(source.ConnectAsync(0, f.credentials, {})); }),
                  std::make_pair(QString::fromLatin1(c.code), QString::fromLatin1(c.message)))
            << c.query;
        // The callback is rejected before the code is redeemed, so the token address is not
        // contacted.
        EXPECT_EQ(f.http->RequestCount(), 0) << c.query;
        EXPECT_EQ(f.credentials->Saves(), 0);
    }
}

// Case 0 denies access with the right state, case 1 requests a stop from the browser thread, and
// case 2 sends nothing and lets the wait run out. The caller sees the same cancellation in the
// three cases, not a source failure.
TEST(ToDoSignIn, DeniedCancelledAndTimedOutSignInsAreCancellations)
{
    for (int which = 0; which < 3; ++which) {
        Fixture f;
        std::stop_source stop;
        // Only the last case gets the short limit. Five minutes for the others keeps the timeout
        // from ending them first.
        f.endpoints.InteractiveTimeout = which == 2 ? std::chrono::milliseconds(200) : std::chrono::minutes(5);
        f.browse = [&](const QUrl& url, quint16 port) {
            if (which == 0)
                BrowserGet(port, "/?error=access_denied&state=" +
                                     QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded).toLatin1());
            else if (which == 1)
                stop.request_stop();
        };
        ToDoSource source = f.Source();
        try {
            Await(source.ConnectAsync(0, f.credentials, stop.get_token()));
            ADD_FAILURE() << which;
        } catch (const OperationCanceledException& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Microsoft To Do sign-in was canceled.")) << which;
        }
        EXPECT_EQ(f.http->RequestCount(), 0);
    }
}

TEST(ToDoSignIn, TheListenerIsBoundToIpv4LoopbackOnly)
{
    LoopbackRedirect redirect;
    EXPECT_EQ(redirect.Address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(redirect.RedirectUri(), QStringLiteral("http://127.0.0.1:%1/").arg(redirect.Port()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHostIPv6), redirect.Port());
    EXPECT_FALSE(socket.waitForConnected(2000));
}

TEST(ToDoSignIn, TokenRefusalsMapToCodes)
{
    {
        // The numeric error codes 12345 and 678 become "AADSTS12345,AADSTS678", both in the
        // message and as the diagnostic code. The text entry "9x" is dropped.
        Fixture f;
        f.http->Enqueue(ScriptedHttpTransport::Json(
            400, R"({"error":"invalid_grant","error_codes":[12345,678,"9x"],"error_description":"no"})"));
        std::optional<QString> diagnostic;
        EXPECT_EQ(FailureOf([&] { Await(f.Source().ConnectAsync(0, f.credentials, {})); }, &diagnostic),
                  std::make_pair(QStringLiteral("unauthorized"),
                                 QStringLiteral("Microsoft To Do authentication failed. AADSTS12345,AADSTS678")));
        EXPECT_EQ(diagnostic, QStringLiteral("AADSTS12345,AADSTS678"));
        EXPECT_EQ(f.credentials->Saves(), 0);
    }
    // These statuses mean the service is busy or down, so they map to unreachable and not to
    // unauthorized, even though the body is an OAuth error.
    for (int status : {503, 408, 429}) {
        Fixture f;
        f.http->Enqueue(ScriptedHttpTransport::Json(status, R"({"error":"temporarily_unavailable"})"));
        EXPECT_EQ(FailureOf([&] { Await(f.Source().ConnectAsync(0, f.credentials, {})); }),
                  std::make_pair(QStringLiteral("unreachable"),
                                 QStringLiteral("Microsoft To Do authentication service is unavailable.")));
    }
    {
        Fixture f;
        // Sixty seconds left is little enough to force a refresh, so the network failure hits the
        // token request and not the list request.
        f.StoreAccount(60);
        f.http->Enqueue(ScriptedHttpTransport::NetworkFailure(QStringLiteral("refused")));
        EXPECT_EQ(FailureOf([&] { Await(f.Source().ListAreasAsync(f.credentials, {})); }).first,
                  QStringLiteral("unreachable"));
    }
}

// With 301 seconds left the token is used as it is: the one request is the list itself. Together
// with the refresh test at 300 seconds this pins the limit to the second.
TEST(ToDoSignIn, AValidTokenIsUsedAndNothingIsSaved)
{
    Fixture f;
    f.StoreAccount(301);
    f.http->Enqueue(ScriptedHttpTransport::Json(200, R"({"value":[]})"));
    EXPECT_TRUE(Await(f.Source().ListAreasAsync(f.credentials, {})).isEmpty());
    ASSERT_EQ(f.http->RequestCount(), 1);
    EXPECT_EQ(f.http->Requests()[0].Header("Authorization"), QByteArray("Bearer access-0"));
    EXPECT_EQ(f.credentials->Saves(), 0);
}

TEST(ToDoSignIn, ATokenNearItsEndIsRefreshedAndTheCacheSaved)
{
    Fixture f;
    f.StoreAccount(300);
    // The reply has neither a refresh token nor an id token, so the old refresh token and the
    // account id must be carried over into the saved cache.
    f.http->Enqueue(ScriptedHttpTransport::Json(200, R"({"access_token":"access-2","expires_in":3600})"));
    f.http->Enqueue(ScriptedHttpTransport::Json(200, R"({"value":[]})"));
    Await(f.Source().FetchAsync(Quillmere::Tasks::Sources::Abstractions::SourceArea{QStringLiteral("l1"),
                                                                                   QStringLiteral("L")},
                                f.credentials, {}));
    const auto requests = f.http->Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(FormOf(requests[0]).queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    EXPECT_EQ(FormOf(requests[0]).queryItemValue(QStringLiteral("refresh_token")), QStringLiteral("refresh-0"));
    EXPECT_EQ(requests[1].Header("Authorization"), QByteArray("Bearer access-2"));
    EXPECT_EQ(f.credentials->Saves(), 1);
    const auto stored = ToDoTokenCache::Read(*f.credentials->Blob());
    EXPECT_EQ(stored->AccessToken, QStringLiteral("access-2"));
    EXPECT_EQ(stored->RefreshToken, QStringLiteral("refresh-0")); // kept when none came back
    EXPECT_EQ(stored->HomeAccountId, QStringLiteral("o-1.t-1"));
}

// These cases fail from the stored state alone. An absent blob and a cache without accounts ask
// for a sign-in, whereas unreadable bytes, another version number or a decryption error count as
// an invalid cache. An expiring token without a refresh token cannot be renewed, and an empty
// client id fails even with an hour left.
TEST(ToDoSignIn, SilentFailuresBeforeAnyRequest)
{
    const struct {
        // Prepares the fixture before the source is built, so it may change the endpoints as well
        // as the credentials.
        std::function<void(Fixture&)> arrange;
        const char* message;
    } cases[] = {
        {[](Fixture&) {}, "Microsoft To Do sign-in is required."},
        {[](Fixture& f) { f.credentials->Set(R"({"version":1,"accounts":[]})"); }, "Microsoft To Do sign-in is required."},
        {[](Fixture& f) { f.credentials->Set("not a cache"); }, "Invalid Microsoft To Do credential cache."},
        {[](Fixture& f) { f.credentials->Set(R"({"version":2,"accounts":[]})"); }, "Invalid Microsoft To Do credential cache."},
        {[](Fixture& f) {
             f.credentials->FailLoads(std::make_exception_ptr(Quillmere::Foundation::CryptographicException(
                 QStringLiteral("The protected data is damaged or was protected for someone else."))));
         },
         "Invalid Microsoft To Do credential cache."},
        {[](Fixture& f) { f.StoreAccount(10, ""); }, "Microsoft To Do authentication failed. "},
        {[](Fixture& f) { f.StoreAccount(3600); f.endpoints.ClientId.clear(); }, "Microsoft To Do authentication failed. "},
    };
    int index = 0;
    for (const auto& c : cases) {
        Fixture f;
        c.arrange(f);
        EXPECT_EQ(FailureOf([&] { Await(f.Source().ListAreasAsync(f.credentials, {})); }),
                  std::make_pair(QStringLiteral("unauthorized"), QString::fromLatin1(c.message)))
            << index;
        EXPECT_EQ(f.http->RequestCount(), 0) << index++;
    }
}

// Only a decryption error is turned into an invalid cache. Other load errors reach the caller with
// their own type, so trouble in the store is not mistaken for a need to sign in.
TEST(ToDoSignIn, AStoreFailureWhileLoadingTheCacheIsPassedOnUnchanged)
{
    Fixture f;
    f.credentials->FailLoads(std::make_exception_ptr(Quillmere::Foundation::InvalidOperationException(
        QStringLiteral("The store is closed."))));
    EXPECT_THROW(Await(f.Source().ListAreasAsync(f.credentials, {})), Quillmere::Foundation::InvalidOperationException);
    EXPECT_EQ(f.http->RequestCount(), 0);
}

// Without a client id the authorize address would be useless, so the failure has to come before
// the user sees a browser.
TEST(ToDoSignIn, AnEmptyClientIdFailsBeforeTheBrowserOpens)
{
    Fixture f;
    f.endpoints.ClientId.clear();
    EXPECT_EQ(FailureOf([&] { Await(f.Source().ConnectAsync(0, f.credentials, {})); }).first,
              QStringLiteral("unauthorized"));
    EXPECT_EQ(f.browserCalls, 0);
}

// The two entries are empty objects, so the number of accounts has to be judged before their
// contents; otherwise this would end as an invalid cache.
TEST(ToDoSignIn, ACacheWithTwoAccountsIsAnInvalidOperation)
{
    Fixture f;
    f.credentials->Set(R"({"version":1,"accounts":[{},{}]})");
    EXPECT_THROW(Await(f.Source().ListAreasAsync(f.credentials, {})), Quillmere::Foundation::InvalidOperationException);
}

// The cache is saved once the code is redeemed and before the lists are requested, so a 403 on the
// lists fails the connect but leaves the new tokens in place.
TEST(ToDoSignIn, AConnectWhoseListIsForbiddenKeepsTheSavedCache)
{
    Fixture f;
    f.http->Enqueue(ScriptedHttpTransport::Json(200, TokenJson("access-1", "refresh-1")));
    f.http->Enqueue(ScriptedHttpTransport::Json(403, R"({"error":{"code":"Forbidden"}})"));
    EXPECT_EQ(FailureOf([&] { Await(f.Source().ConnectAsync(0, f.credentials, {})); }),
              std::make_pair(QStringLiteral("forbidden"), QStringLiteral("Microsoft To Do request failed.")));
    EXPECT_EQ(f.credentials->Saves(), 1);
    EXPECT_EQ(ToDoTokenCache::Read(*f.credentials->Blob())->AccessToken, QStringLiteral("access-1"));
}

// The quotes in the account name check that the writer escapes JSON text, and comparing whole
// accounts covers the expiry time too.
TEST(ToDoTokenCacheBlob, WritesAndReadsBack)
{
    const ToDoAccountTokens account{QStringLiteral("a.b"), QStringLiteral("Ann \"A\""), QStringLiteral("x"),
                                    Instant::FromUnixMilliseconds(1'700'000'000'000), QStringLiteral("r")};
    EXPECT_EQ(ToDoTokenCache::Read(ToDoTokenCache::Write(account)), account);
}
