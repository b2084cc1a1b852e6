#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/HttpDate.h"
#include "Quillmere.Tasks.Sync.Client/SyncServerRequests.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "tests/Quillmere.Tasks.Sync.Client/ServerAnswerSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpClient;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Foundation::OperationCanceledException;
using Quillmere::Tasks::Sync::Core::PushRequest;
using Quillmere::Tasks::Sync::Core::PushResponse;
using Quillmere::Tasks::Sync::Core::SyncJsonContext;
using Quillmere::Testing::ScriptedHttpTransport;
using Quillmere::Testing::ServerAnswers;

namespace {

class SyncRequestsTest : public ::testing::Test {
protected:
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    ServerAnswers answers{time};
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    std::shared_ptr<SodiumTokenProtector> protector = std::make_shared<SodiumTokenProtector>(folder.File(u"keys"_qs));
    // Stall limits run on the fake clock too.
    std::shared_ptr<ScriptedHttpTransport> transport = std::make_shared<ScriptedHttpTransport>(time);
    // A server address with a path of its own: API paths still go directly below host and port.
    std::shared_ptr<HttpClient> http =
        std::make_shared<HttpClient>(transport, QUrl(u"https://sync.example:8443/tenant/api/"_qs), 45s);
    SyncServerRequests requests{store, http, protector, time};

    void SignIn(const QByteArray& token = "tok-1")
    {
        store->SaveAccount(u"acc-1"_qs, u"me@example.com"_qs, protector->Protect(token));
    }
};

struct Refusal {
    const char* name;
    int status;
    QString reason;
    std::optional<qint64> declaredLength;
    QByteArray body;
    enum Kind { Server, SignedOut } kind;
    QString code;
    QString message; // "{word}" stands for the refusal word
};

// Whether an answer carries the server's time header: as the server writes it, not at all, or with
// a value that does not read as a time.
enum class Header { Servers, None, Unreadable };
// How a refusal-shaped page reads: a malformed answer, a refusal with the status digits for its
// code, the device signed out ("unauthorized"), or a refusal with the page's own code.
enum class Read { Malformed, ByStatus, SignedOut, ByItsCode };

void PrintTo(Read read, std::ostream* os)
{
    constexpr const char* names[] = {"Malformed", "ByStatus", "SignedOut", "ByItsCode"};
    *os << names[static_cast<int>(read)];
}

} // namespace

TEST_F(SyncRequestsTest, WithoutCredentialsNothingReachesTheTransport)
{
    EXPECT_FALSE(store->LoadCredentials().Found);
    try {
        requests.Send("GET", u"/v1/auth/devices"_qs, std::nullopt, {});
        ADD_FAILURE() << "expected SyncSignedOutException";
    } catch (const SyncSignedOutException& e) {
        EXPECT_EQ(e.Code(), u"signed_out"_qs);
        EXPECT_EQ(e.Message(), u"Not signed in."_qs);
    }
    EXPECT_EQ(transport->RequestCount(), 0);
}

TEST_F(SyncRequestsTest, SendsTheStoredTokenToTheApiPathBelowTheHost)
{
    SignIn("tok-\xc3\xa9");
    transport->Enqueue(answers.Json(200, R"({"max_seq":9,"accepted":1,"duplicates":0})"));
    PushRequest push;
    push.SchemaVersion = 1;
    const HttpResponse response = requests.Send("POST", u"/v1/sync/push"_qs, push, {});
    EXPECT_EQ(SyncServerRequests::Read<PushResponse>(response).MaxSeq, 9);

    const auto sent = transport->Requests().at(0);
    EXPECT_EQ(sent.Method, QByteArray("POST"));
    EXPECT_EQ(sent.Url, QUrl(u"https://sync.example:8443/v1/sync/push"_qs));
    EXPECT_EQ(sent.Header("authorization"), QByteArray("Bearer tok-\xc3\xa9"));
    EXPECT_EQ(sent.Header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(sent.Body, SyncJsonContext::SerializeUtf8(push));
    EXPECT_EQ(sent.Redirects, Quillmere::Foundation::HttpRedirects::SameOrigin);
    // Bounded by silence only, with the layer's own stall limit rather than the HTTP client's.
    EXPECT_EQ(transport->LastDeadline(), std::nullopt);
    EXPECT_EQ(sent.StallLimit, std::optional(SyncServerRequests::StallLimit));

    transport->Enqueue(answers.Json(200, R"({"devices":[]})"));
    requests.Send("GET", u"/v1/sync/pull?after=12&limit=500&wait=0"_qs, std::nullopt, {});
    const auto pull = transport->Requests().at(1);
    EXPECT_EQ(pull.Url.toString(), u"https://sync.example:8443/v1/sync/pull?after=12&limit=500&wait=0"_qs);
    EXPECT_TRUE(pull.Body.isNull());
    EXPECT_FALSE(pull.Header("Content-Type"));
}

TEST_F(SyncRequestsTest, AGivenTokenIsSentInsteadOfTheStoredOne)
{
    transport->Enqueue(answers.Json(204, ""));
    requests.Send("POST", SyncServerRequests::RevokePath(u"dev 1/ü~"_qs), std::nullopt, u"declined-token"_qs, {});
    const auto sent = transport->Requests().at(0);
    EXPECT_EQ(sent.Header("Authorization"), QByteArray("Bearer declined-token"));
    EXPECT_EQ(sent.Url.toString(QUrl::FullyEncoded),
              u"https://sync.example:8443/v1/auth/devices/dev%201%2F%C3%BC~/revoke"_qs);
}

TEST_F(SyncRequestsTest, ATokenThatCannotBeUnprotectedFailsBeforeSending)
{
    SodiumTokenProtector stranger(folder.File(u"other-user"_qs));
    store->SaveAccount(u"acc-1"_qs, std::nullopt, stranger.Protect("tok"));
    EXPECT_THROW(requests.Send("GET", u"/v1/auth/devices"_qs, std::nullopt, {}),
                 Quillmere::Foundation::CryptographicException);
    // A token that would split the header is refused as well.
    SignIn("tok\r\nX-Injected: 1");
    EXPECT_THROW(requests.Send("GET", u"/v1/auth/devices"_qs, std::nullopt, {}),
                 Quillmere::Foundation::FormatException);
    EXPECT_EQ(transport->RequestCount(), 0);
}

TEST_F(SyncRequestsTest, EveryRefusalHasItsTypeCodeAndText)
{
    const Refusal table[] = {
        {"error body", 409, u"Conflict"_qs, std::nullopt, R"({"error":"busy","message":"Try later"})", Refusal::Server,
         u"busy"_qs, u"{word} refused (busy): Try later"_qs},
        {"revoked", 401, u"Unauthorized"_qs, std::nullopt, R"({"error":"token_revoked","message":"gone"})",
         Refusal::SignedOut, u"token_revoked"_qs, u"This device was revoked by the account owner; sign in again."_qs},
        {"401 other code", 401, u"Unauthorized"_qs, std::nullopt, R"({"error":"token_expired","message":"old"})",
         Refusal::SignedOut, u"token_expired"_qs,
         u"The server does not accept this device's token (token_expired); sign in again."_qs},
        {"401 empty", 401, u"Unauthorized"_qs, 0, "", Refusal::SignedOut, u"unauthorized"_qs,
         u"The server does not accept this device's token (unauthorized); sign in again."_qs},
        {"502 html", 502, u"Bad Gateway"_qs, std::nullopt, "<html><body>Bad gateway</body></html>", Refusal::Server,
         u"502"_qs, u"{word} refused (502): The server answered 502 Bad Gateway."_qs},
        // Declared length 0: the body is not read, even a valid one.
        {"500 length 0", 500, u"Internal Server Error"_qs, 0, R"({"error":"hidden","message":"unread"})",
         Refusal::Server, u"500"_qs, u"{word} refused (500): The server answered 500 Internal Server Error."_qs},
        {"503 null", 503, u"Service Unavailable"_qs, std::nullopt, " null ", Refusal::Server, u"503"_qs,
         u"{word} refused (503): The server answered 503 Service Unavailable."_qs},
        {"no reason", 504, QString(), std::nullopt, "", Refusal::Server, u"504"_qs,
         u"{word} refused (504): The server answered 504 ."_qs},
        {"json not an error", 400, u"Bad Request"_qs, std::nullopt, "[1,2]", Refusal::Server, u"400"_qs,
         u"{word} refused (400): The server answered 400 Bad Request."_qs},
        {"schema code", 409, u"Conflict"_qs, std::nullopt,
         R"({"error":"schema_too_new","message":"Update the app","supported_schema_version":2})", Refusal::Server,
         u"schema_too_new"_qs, u"{word} refused (schema_too_new): Update the app"_qs},
    };
    const QString words[] = {u"Device list"_qs, u"Revocation"_qs, u"Push"_qs, u"Pull"_qs, u"Snapshot"_qs};
    for (const Refusal& row : table) {
        for (const QString& word : words) {
            SCOPED_TRACE(std::string(row.name) + " / " + word.toStdString());
            HttpResponse response = ScriptedHttpTransport::Body(row.status, row.body, row.reason);
            if (row.declaredLength)
                response.Headers.append({"Content-Length", QByteArray::number(*row.declaredLength)});
            const QString message = QString(row.message).replace(u"{word}"_qs, word);
            try {
                SyncServerRequests::EnsureSuccess(response, word);
                ADD_FAILURE() << "no failure";
            } catch (const SyncServerException& e) {
                EXPECT_EQ(row.kind, Refusal::Server);
                EXPECT_EQ(e.Code(), row.code);
                EXPECT_EQ(e.Message(), message);
            } catch (const SyncSignedOutException& e) {
                EXPECT_EQ(row.kind, Refusal::SignedOut);
                EXPECT_EQ(e.Code(), row.code);
                EXPECT_EQ(e.Message(), message);
            }
        }
    }
}

TEST_F(SyncRequestsTest, SuccessPassesAndTheErrorReaderKeepsTheServersMembers)
{
    for (const int status : {200, 204, 299})
        SyncServerRequests::EnsureSuccess(ScriptedHttpTransport::Json(status, "null"), u"Push"_qs);
    const auto error = SyncServerRequests::ReadError(ScriptedHttpTransport::Json(
        409, R"({"error":"clock_ahead","message":"m","server_time_ms":1700000000000,"supported_schema_version":3})"));
    EXPECT_EQ(error.Error, u"clock_ahead"_qs);
    EXPECT_EQ(error.ServerTimeMs, std::optional<std::int64_t>(1700000000000));
    EXPECT_EQ(error.SupportedSchemaVersion, std::optional<std::int32_t>(3));
    // A made error has no optional members.
    const auto made = SyncServerRequests::ReadError(ScriptedHttpTransport::Json(500, "oops", u"Oops"_qs));
    EXPECT_EQ(made.Error, u"500"_qs);
    EXPECT_EQ(made.ServerTimeMs, std::nullopt);
    EXPECT_EQ(made.SupportedSchemaVersion, std::nullopt);
    // A status that is not 401 passes the signed-out check.
    SyncServerRequests::ThrowIfSignedOut(ScriptedHttpTransport::Json(403, ""), made);
}

TEST_F(SyncRequestsTest, ReadingABodyTellsNullFromMalformed)
{
    try {
        SyncServerRequests::Read<PushResponse>(ScriptedHttpTransport::Json(201, "null"));
        ADD_FAILURE();
    } catch (const SyncServerException& e) {
        EXPECT_EQ(e.Code(), u"201"_qs);
        EXPECT_EQ(e.Message(), u"The server answered with an empty body."_qs);
    }
    EXPECT_THROW(SyncServerRequests::Read<PushResponse>(ScriptedHttpTransport::Json(200, "")),
                 Quillmere::Foundation::FormatException);
    EXPECT_THROW(SyncServerRequests::Read<PushResponse>(ScriptedHttpTransport::Json(200, "{\"max_seq\":")),
                 Quillmere::Foundation::FormatException);
    EXPECT_THROW(SyncServerRequests::Read<PushResponse>(ScriptedHttpTransport::Json(200, "nul")),
                 Quillmere::Foundation::FormatException);
}

// A request ends when nothing has moved for the stall limit (a long poll: its wait more), never
// while bytes keep coming, however long it takes; the caller's cancellation still ends it.
TEST_F(SyncRequestsTest, ARequestIsCutAfterTheStallLimitWithoutAByteALongPollAfterItsWaitMore)
{
    SignIn();
    const HttpResponse page = answers.Json(200, R"({"operations":[],"next_after":0})");
    const struct {
        const char* name;
        bool longPoll;
        int parts; // of the answer, each after the interval
        std::chrono::milliseconds every;
        bool cut;
    } cases[] = {
        {"a part every 29 s", false, 3, 29s, false},
        {"silent for 31 s", false, 1, 31s, true},
        // A 4 MiB page over 64 KiB/s: a part every 10 seconds for two minutes.
        {"a part every 10 s for two minutes", false, 12, 10s, false},
        {"a long poll silent for 59 s", true, 1, 59s, false},
        {"a long poll silent for 61 s", true, 1, 61s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport->Enqueue(ScriptedHttpTransport::Trickle(page, c.parts, c.every));
        auto pull =
            requests.SendAsync("GET", u"/v1/sync/pull?after=0&limit=500&wait=0"_qs, std::nullopt, {}, c.longPoll);
        // Time moves by the interval whenever the answer waits for its next part.
        ASSERT_TRUE(transport->AdvanceWhileWaiting(*time, c.every, [&] { return pull.isFinished(); }));
        if (c.cut) {
            EXPECT_THROW_MESSAGE(Quillmere::Foundation::Async::Await(pull), OperationCanceledException,
                                 QStringLiteral("The request stalled: nothing was sent or received for %1 ms.")
                                     .arg(c.longPoll ? 60000 : 30000));
        } else {
            EXPECT_EQ(Quillmere::Foundation::Async::Await(pull).StatusCode, 200);
        }
    }
    EXPECT_EQ(transport->LastStallLimit(), std::optional(60000ms));

    transport->Enqueue(ScriptedHttpTransport::Hang());
    std::stop_source stop;
    auto poll =
        requests.SendAsync("GET", u"/v1/sync/pull?after=0&limit=500&wait=30"_qs, std::nullopt, stop.get_token(), true);
    ASSERT_TRUE(transport->WaitForRequests(int(std::size(cases)) + 1));
    stop.request_stop();
    EXPECT_THROW(Quillmere::Foundation::Async::Await(poll), OperationCanceledException);
}

TEST_F(SyncRequestsTest, NetworkFailuresPassUnchanged)
{
    SignIn();
    transport->Enqueue(ScriptedHttpTransport::NetworkFailure(u"Connection refused"_qs));
    try {
        requests.Send("GET", u"/v1/sync/snapshot"_qs, std::nullopt, {});
        ADD_FAILURE();
    } catch (const Quillmere::Foundation::HttpRequestError& e) {
        EXPECT_EQ(e.Message(), u"Connection refused"_qs);
        EXPECT_EQ(e.StatusCode(), std::nullopt);
    }
}

// Every refusal is read by its status and body, whoever wrote it: the server's own answers carry its
// time header and tell its time at once; a proxy's own refusal (a 413 over its body limit, a 408 for
// a slow upload) or any answer of a server that writes no such header tells none, with any Date, and
// is read as the server's would be (a 401 signs out). Only a 502, 503 or 504 without the header is a
// gateway's page over a server it cannot reach, which fails as no connection does; the server's own
// 503 is its refusal. A header whose value is no plain time counts as none.
TEST_F(SyncRequestsTest, EveryRefusalReadsByItsStatusOnlyTheServersTellItsTimeAndAGatewaysIsOutOfReach)
{
    SignIn();
    std::vector<std::int64_t> heard;
    const SyncServerRequests listening(
        store, http, protector, time, SyncServerRequests::StallLimit,
        [&heard](std::int64_t ms, std::chrono::milliseconds) { heard.push_back(ms); });
    // Three hours behind, as a gateway with a wrong clock dates its pages.
    const Quillmere::Foundation::Instant dated = time->UtcNow().AddTicks(-3 * 3600 * 10'000'000LL);
    const std::int64_t serverMs = time->UtcNow().ToUnixMilliseconds() - 7 * 60'000;
    const QByteArray stated = QByteArray::number(static_cast<qint64>(serverMs));
    const struct {
        const char* name;
        int status;
        QString reason;
        QByteArray body;
        QString code;   // the code the refusal reads as (SyncServerException, or signed out for a 401)
        bool gateway;   // a gateway's status: out of reach unless the server's time header is there
    } cases[] = {
        {"a 302 page", 302, u"Found"_qs, "<html>moved</html>", u"302"_qs, false},
        {"a 400 in JSON", 400, u"Bad Request"_qs, R"({"error":"invalid_request","message":"bad"})",
         u"invalid_request"_qs, false},
        {"a 401 page", 401, u"Unauthorized"_qs, "<html>401 Authorization Required</html>", u"unauthorized"_qs, false},
        {"a 401 in JSON", 401, u"Unauthorized"_qs, R"({"error":"token_revoked","message":"gone"})",
         u"token_revoked"_qs, false},
        {"a 403 page", 403, u"Forbidden"_qs, "<html>log in to the hotel wifi</html>", u"403"_qs, false},
        {"a 404 page", 404, u"Not Found"_qs, "<html>404 Not Found</html>", u"404"_qs, false},
        {"a 408 page", 408, u"Request Time-out"_qs, "<html><center>408 Request Time-out</center></html>", u"408"_qs,
         false},
        {"a 409 clock_ahead", 409, u"Conflict"_qs,
         R"({"error":"clock_ahead","message":"late","server_time_ms":1700000000000})", u"clock_ahead"_qs, false},
        {"a 413 page", 413, u"Request Entity Too Large"_qs,
         "<html><center>413 Request Entity Too Large</center></html>", u"413"_qs, false},
        {"a 413 without a body", 413, u"Payload Too Large"_qs, "", u"413"_qs, false},
        {"a 429 in JSON", 429, u"Too Many Requests"_qs, R"({"error":"too_many_requests","message":"slow down"})",
         u"too_many_requests"_qs, false},
        {"a 500 page", 500, u"Internal Server Error"_qs, "<html>oops</html>", u"500"_qs, false},
        {"an nginx 502 page", 502, u"Bad Gateway"_qs, "<html><center>502 Bad Gateway</center></html>", u"502"_qs,
         true},
        {"a gateway's JSON 502", 502, u"Bad Gateway"_qs,
         R"({"error":"bad_gateway","message":"The upstream server is not answering."})", u"bad_gateway"_qs, true},
        {"a 503 in JSON", 503, u"Service Unavailable"_qs,
         R"({"error":"unavailable","message":"Too many connections; try again shortly."})", u"unavailable"_qs, true},
        {"a 504 without a body", 504, u"Gateway Timeout"_qs, "", u"504"_qs, true},
    };
    // Values of the header: none, a plain time, and ones that are no plain time.
    const std::optional<QByteArray> headers[] = {std::nullopt,        stated,          "+" + stated,
                                                 " " + stated,        stated + ".5",   QByteArray(""),
                                                 "1000000000000000"};
    for (const auto& c : cases) {
        for (const std::optional<QByteArray>& header : headers) {
            const bool told = header == std::optional(stated);
            SCOPED_TRACE(std::string(c.name) + (header ? " with the header " + header->toStdString() : " without it"));
            heard.clear();
            HttpResponse answer = ScriptedHttpTransport::Body(c.status, c.body, c.reason, "text/html");
            answer.Headers.append({"Date", Quillmere::Foundation::HttpDate::Format(dated)});
            if (header)
                answer.Headers.append({Quillmere::Tasks::Sync::Core::ServerTimeHeader, *header});
            transport->Enqueue(answer);
            try {
                const HttpResponse response =
                    listening.Send("GET", u"/v1/sync/pull?after=0&limit=500&wait=0"_qs, std::nullopt, {});
                EXPECT_TRUE(told || !c.gateway) << "a gateway's page was taken for the server's answer";
                EXPECT_EQ(response.StatusCode, c.status);
                // Read as the status table reads it.
                try {
                    SyncServerRequests::EnsureSuccess(response, u"Pull"_qs);
                    ADD_FAILURE() << "a refusal passed";
                } catch (const SyncSignedOutException& e) {
                    EXPECT_EQ(c.status, 401);
                    EXPECT_EQ(e.Code(), c.code);
                } catch (const SyncServerException& e) {
                    EXPECT_NE(c.status, 401);
                    EXPECT_EQ(e.Code(), c.code);
                    EXPECT_TRUE(e.Message().startsWith(u"Pull refused ("_qs + c.code + u"): "_qs))
                        << e.Message().toStdString();
                }
            } catch (const Quillmere::Foundation::HttpRequestError& e) {
                EXPECT_TRUE(c.gateway && !told) << e.Message().toStdString();
                EXPECT_TRUE(e.NothingSent());
                EXPECT_EQ(e.StatusCode(), std::nullopt);
                EXPECT_TRUE(e.Message().startsWith(
                    u"The server could not be reached: something in front of it answered "_qs +
                    QString::number(c.status)))
                    << e.Message().toStdString();
            }
            // No clock moves without the server's time, whatever the Date says.
            EXPECT_EQ(heard, told ? std::vector<std::int64_t>{serverMs} : std::vector<std::int64_t>{});
        }
    }

    // A 2xx tells the time once read as the message asked for; one without the header never does.
    for (const bool withHeader : {true, false}) {
        SCOPED_TRACE(withHeader ? "a 2xx with the header" : "a 2xx without it");
        heard.clear();
        HttpResponse answer = ScriptedHttpTransport::Body(200, R"({"max_seq":1,"accepted":1,"duplicates":0})",
                                                          u"OK"_qs, "application/json");
        answer.Headers.append({"Date", Quillmere::Foundation::HttpDate::Format(dated)});
        if (withHeader)
            answer.Headers.append({Quillmere::Tasks::Sync::Core::ServerTimeHeader, stated});
        transport->Enqueue(answer);
        const HttpResponse response = listening.Send("POST", u"/v1/sync/push"_qs, PushRequest{}, {});
        EXPECT_EQ(response.StatusCode, 200);
        EXPECT_TRUE(heard.empty());
        listening.TakeServerTime(response, time->Monotonic());
        EXPECT_EQ(heard, withHeader ? std::vector<std::int64_t>{serverMs} : std::vector<std::int64_t>{});
    }
}

// A time no server's clock reads makes the answer malformed whatever its status (its code
// SyncAnswerCodes::ImpossibleServerTime, never the status), and nothing of it tells a time: a
// gateway's status with such a header is the server's own answer, not out of reach; a refusal whose
// body states such a time tells none by its header; a 2xx fails once its time is taken.
TEST_F(SyncRequestsTest, ATimeNoServersClockReadsMakesAnyAnswerMalformedAndTellsNoTime)
{
    SignIn();
    std::vector<std::int64_t> heard;
    const SyncServerRequests listening(store, http, protector, time, SyncServerRequests::StallLimit,
                                       [&heard](std::int64_t ms, std::chrono::milliseconds) { heard.push_back(ms); });
    const QByteArray now = QByteArray::number(static_cast<qint64>(time->UtcNow().ToUnixMilliseconds()));
    const struct {
        const char* name;
        int status;
        QByteArray header;
        QByteArray body;
        QString stated; // the time the message names
    } cases[] = {
        {"the server's 503 stating 0", 503, "0", R"({"error":"unavailable","message":"later"})", u"0"_qs},
        {"an empty 502 stating a time past 9999", 502, "253402300800000", "", u"253402300800000"_qs},
        {"a refusal stating -1", 409, now, R"({"error":"clock_ahead","message":"m","server_time_ms":-1})", u"-1"_qs},
        {"a refusal of another code stating the least 64-bit time", 500, now,
         R"({"error":"server_error","message":"m","server_time_ms":-9223372036854775808})", u"-9223372036854775808"_qs},
        {"an acknowledgement stating a time before 2000", 200, "946684799999",
         R"({"max_seq":1,"accepted":1,"duplicates":0})", u"946684799999"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        HttpResponse answer = ScriptedHttpTransport::Json(c.status, c.body);
        answer.Headers.append({Quillmere::Tasks::Sync::Core::ServerTimeHeader, c.header});
        transport->Enqueue(answer);
        try {
            const HttpResponse response = listening.Send("POST", u"/v1/sync/push"_qs, PushRequest{}, {});
            ASSERT_EQ(response.StatusCode, 200);
            listening.TakeServerTime(response, time->Monotonic());
            ADD_FAILURE() << "the answer passed";
        } catch (const SyncServerException& e) {
            EXPECT_EQ(e.Code(), SyncAnswerCodes::ImpossibleServerTime);
            EXPECT_TRUE(e.Message().startsWith(u"The server sent the time "_qs + c.stated + u" (Unix milliseconds)"_qs))
                << e.Message().toStdString();
        }
        EXPECT_TRUE(heard.empty());
    }
}

// A refusal of the server's shape (a JSON object with a member "error") with the server's time
// header is read as one or is malformed; only a body of another shape is read by its status. Its
// code must be a text, not an empty one; a clock_ahead refusal's greatest stamp must leave room
// above it for the edits it names (one when it names none), as many steps after it lying at or
// before the last time a server's clock reads (9999-12-31T23:59:59.999Z). A malformed one fails
// with SyncAnswerCodes::Malformed and a message naming the member, and tells no time.
TEST_F(SyncRequestsTest, ARefusalOfTheServersShapeReadsOrIsMalformedNeverReadByItsStatus)
{
    SignIn();
    std::vector<std::int64_t> heard;
    const SyncServerRequests listening(store, http, protector, time, SyncServerRequests::StallLimit,
                                       [&heard](std::int64_t ms, std::chrono::milliseconds) { heard.push_back(ms); });
    // A clock_ahead refusal stating that greatest stamp, naming those op ids (none: no list).
    const auto ahead = [](const char* greatest, const QByteArray& named = {}) {
        return QByteArray(R"({"error":"clock_ahead","message":"m","server_time_ms":1700000000000,"greatest_stamp":")") +
               greatest + "\"" + (named.isEmpty() ? QByteArray() : ",\"rejected_op_ids\":[" + named + "]") + "}";
    };
    const QByteArray three = R"("a:title","b:title","c:title")";
    const QString noStep = u"The server stated a greatest stamp that leaves no room above it: '%1': the stamp after "
                           u"it would lie past 9999-12-31T23:59:59.999Z, the last time a server's clock reads. "
                           u"Path: $.greatest_stamp."_qs;
    const struct {
        const char* name;
        QByteArray body;
        QString code;    // the code it reads as; empty: malformed
        QString message; // the malformed answer's message
    } cases[] = {
        {"a code of null",
         R"({"error":null,"message":"m"})",
         {},
         u"The server sent a malformed refusal (409 Conflict): its code is null. Path: $.error."_qs},
        {"a code that is a number",
         R"({"error":409,"message":"m"})",
         {},
         u"The server sent a malformed refusal (409 Conflict): its code is a number. Path: $.error."_qs},
        {"a code that is a boolean, named in capitals",
         R"({"ERROR":false})",
         {},
         u"The server sent a malformed refusal (409 Conflict): its code is a boolean. Path: $.error."_qs},
        // a gateway's own error page, read by its status as before
        {"a code that is an object", R"({"error":{"code":409,"message":"m"}})", u"409"_qs, {}},
        {"a code that is a list", R"({"error":["clock_ahead"]})", u"409"_qs, {}},
        {"an empty code",
         R"({"error":"","message":"m"})",
         {},
         u"The server sent a malformed refusal (409 Conflict): its code is empty. Path: $.error."_qs},
        {"a code repeated, the last one null",
         R"({"error":"busy","error":null})",
         {},
         u"The server sent a malformed refusal (409 Conflict): its code is null. Path: $.error."_qs},
        {"a code repeated, the last one a text", R"({"error":null,"error":"busy","message":"m"})", u"busy"_qs, {}},
        {"an object without a code", R"({"message":"m"})", u"409"_qs, {}},
        {"a list", R"([{"error":null}])", u"409"_qs, {}},
        {"no greatest stamp held", ahead(""), u"clock_ahead"_qs, {}},
        {"the first stamp", ahead("000000000000000-000000"), u"clock_ahead"_qs, {}},
        {"the second last millisecond's last counter", ahead("253402300799998-999999"), u"clock_ahead"_qs, {}},
        {"the last stamp with a step after it", ahead("253402300799999-999998"), u"clock_ahead"_qs, {}},
        {"the last millisecond's last counter",
         ahead("253402300799999-999999"),
         {},
         noStep.arg(u"253402300799999-999999"_qs)},
        {"past the last millisecond", ahead("253402300800000-000000"), {}, noStep.arg(u"253402300800000-000000"_qs)},
        {"the top of the stamp range", ahead("999999999999999-999999"), {}, noStep.arg(u"999999999999999-999999"_qs)},
        {"one op id named, the last stamp with a step after it",
         ahead("253402300799999-999998", R"("a:title")"),
         u"clock_ahead"_qs,
         {}},
        {"three op ids named, room for exactly three", ahead("253402300799999-999996", three), u"clock_ahead"_qs, {}},
        {"three op ids named, room for two",
         ahead("253402300799999-999997", three),
         {},
         u"The server stated a greatest stamp that leaves no room above it for the 3 edits it refuses: "
         u"'253402300799999-999997': the last of them would lie past 9999-12-31T23:59:59.999Z, the last time a "
         u"server's clock reads. Path: $.greatest_stamp."_qs},
        {"three op ids named, two of them the same, room for two",
         ahead("253402300799999-999997", R"("a:title","a:title","b:title")"),
         u"clock_ahead"_qs,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        transport->Enqueue(answers.Json(409, c.body, u"Conflict"_qs));
        try {
            const HttpResponse response = listening.Send("POST", u"/v1/sync/push"_qs, PushRequest{}, {});
            EXPECT_FALSE(c.code.isEmpty()) << "a malformed refusal passed";
            EXPECT_EQ(SyncServerRequests::ReadError(response).Error, c.code);
            EXPECT_EQ(heard.size(), 1u);
        } catch (const SyncServerException& e) {
            EXPECT_TRUE(c.code.isEmpty()) << e.Message().toStdString();
            EXPECT_EQ(e.Code(), SyncAnswerCodes::Malformed);
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_TRUE(heard.empty());
        }
    }
}

// A page of the refusal's shape whose "error" is no code (true, false, a number, null, an empty
// text) is the server's malformed refusal only with the server's time header. Without it (or with
// one whose value does not read) something in front of the server wrote it, and it is read by its
// status as any such page: a 413 stays the push too large, a 401 signs the device out as one
// without a body does, a 409 is refused with its status digits. An "error" that is an object is a
// gateway's page with the header or without it; a code that is a text is read as the code either way.
TEST_F(SyncRequestsTest, ARefusalShapedPageWithoutTheServersTimeIsReadByItsStatusWhateverItsErrorHolds)
{
    SignIn();
    std::vector<std::int64_t> heard;
    const SyncServerRequests listening(store, http, protector, time, SyncServerRequests::StallLimit,
                                       [&heard](std::int64_t ms, std::chrono::milliseconds) { heard.push_back(ms); });
    const QByteArrayList noCode = {"true", "false", "0", "413", "null", R"("")"};
    const QByteArrayList object = {R"({"code":413})"};
    const QByteArrayList code = {R"("payload_too_large")"};
    const struct {
        const char* name;
        int status;
        QString reason;
        QByteArrayList errors; // the values of "error" the row holds for
        Header header;
        Read read;
    } rows[] = {
        {"a 413 of the server's", 413, u"Payload Too Large"_qs, noCode, Header::Servers, Read::Malformed},
        {"a 413 without the header", 413, u"Payload Too Large"_qs, noCode, Header::None, Read::ByStatus},
        {"a 413 whose header does not read", 413, u"Payload Too Large"_qs, noCode, Header::Unreadable, Read::ByStatus},
        {"a 401 of the server's", 401, u"Unauthorized"_qs, noCode, Header::Servers, Read::Malformed},
        {"a 401 without the header", 401, u"Unauthorized"_qs, noCode, Header::None, Read::SignedOut},
        {"a 409 of the server's", 409, u"Conflict"_qs, noCode, Header::Servers, Read::Malformed},
        {"a 409 without the header", 409, u"Conflict"_qs, noCode, Header::None, Read::ByStatus},
        {"a 413 with an object, the server's", 413, u"Payload Too Large"_qs, object, Header::Servers, Read::ByStatus},
        {"a 413 with an object, without the header", 413, u"Payload Too Large"_qs, object, Header::None,
         Read::ByStatus},
        {"a 401 with an object, without the header", 401, u"Unauthorized"_qs, object, Header::None, Read::SignedOut},
        {"a 413 with a code, the server's", 413, u"Payload Too Large"_qs, code, Header::Servers, Read::ByItsCode},
        {"a 413 with a code, without the header", 413, u"Payload Too Large"_qs, code, Header::None, Read::ByItsCode},
    };
    const auto kind = [](const QByteArray& error) {
        if (error == "null")
            return u"null"_qs;
        if (error == R"("")")
            return u"empty"_qs;
        return error == "true" || error == "false" ? u"a boolean"_qs : u"a number"_qs;
    };
    for (const auto& row : rows) {
        for (const QByteArray& value : row.errors) {
            SCOPED_TRACE(std::string(row.name) + ", error " + value.toStdString());
            heard.clear();
            HttpResponse answer = ScriptedHttpTransport::Json(
                row.status, R"({"error":)" + value + R"(,"message":"Refused here"})", row.reason);
            if (row.header == Header::Servers)
                answer = answers.Own(answer);
            else if (row.header == Header::Unreadable)
                answer.Headers.append({QByteArray(Quillmere::Tasks::Sync::Core::ServerTimeHeader), QByteArray("soon")});
            transport->Enqueue(answer);
            const QString status = QString::number(row.status);
            try {
                const HttpResponse response = listening.Send("POST", u"/v1/sync/push"_qs, PushRequest{}, {});
                EXPECT_NE(row.read, Read::Malformed) << "a malformed refusal passed";
                EXPECT_EQ(response.StatusCode, row.status);
                EXPECT_EQ(heard.size(), row.header == Header::Servers ? 1u : 0u);
                try {
                    SyncServerRequests::EnsureSuccess(response, u"Push"_qs);
                    ADD_FAILURE() << "a refusal passed";
                } catch (const SyncSignedOutException& e) {
                    EXPECT_EQ(row.read, Read::SignedOut);
                    EXPECT_EQ(e.Code(), u"unauthorized"_qs);
                    EXPECT_EQ(e.Message(),
                              u"The server does not accept this device's token (unauthorized); sign in again."_qs);
                } catch (const SyncServerException& e) {
                    if (row.read == Read::ByItsCode) {
                        EXPECT_EQ(e.Code(), u"payload_too_large"_qs);
                        EXPECT_EQ(e.Message(), u"Push refused (payload_too_large): Refused here"_qs);
                    } else {
                        EXPECT_EQ(row.read, Read::ByStatus);
                        EXPECT_EQ(e.Code(), status);
                        EXPECT_EQ(e.Message(),
                                  u"Push refused (%1): The server answered %1 %2."_qs.arg(status, row.reason));
                    }
                }
            } catch (const SyncServerException& e) {
                EXPECT_EQ(row.read, Read::Malformed) << e.Message().toStdString();
                EXPECT_EQ(e.Code(), SyncAnswerCodes::Malformed);
                EXPECT_EQ(e.Message(),
                          u"The server sent a malformed refusal (%1 %2): its code is %3. Path: $.error."_qs.arg(
                              status, row.reason, kind(value)));
                EXPECT_TRUE(heard.empty());
            }
        }
    }
}

// The server wrote its time somewhere within the exchange: how long that took comes with it, so
// that a slow answer's time is not taken for a clock that is behind.
TEST_F(SyncRequestsTest, TheServersTimeComesWithHowLongItsAnswerTook)
{
    SignIn();
    std::vector<std::pair<std::int64_t, std::int64_t>> heard;
    const SyncServerRequests listening(store, http, protector, time, SyncServerRequests::StallLimit,
                                       [&heard](std::int64_t ms, std::chrono::milliseconds took) {
                                           heard.push_back({ms, took.count()});
                                       });
    const std::int64_t stated = answers.Now();
    transport->Enqueue(
        ScriptedHttpTransport::Trickle(answers.Json(409, R"({"error":"busy","message":"later"})"), 3, 10s));
    auto sent = listening.SendAsync("GET", u"/v1/sync/pull?after=0&limit=500&wait=0"_qs, std::nullopt, {});
    ASSERT_TRUE(transport->AdvanceWhileWaiting(*time, 10s, [&] { return sent.isFinished(); }));
    EXPECT_EQ(Quillmere::Foundation::Async::Await(sent).StatusCode, 409);
    EXPECT_EQ(heard, (std::vector<std::pair<std::int64_t, std::int64_t>>{{stated, 30'000}}));
    // A 2xx read as asked for: from the reading its caller took before sending.
    heard.clear();
    const std::chrono::milliseconds sentAt = time->Monotonic();
    time->Advance(4s);
    listening.TakeServerTime(answers.Json(200, "{}"), sentAt);
    EXPECT_EQ(heard, (std::vector<std::pair<std::int64_t, std::int64_t>>{{answers.Now(), 4'000}}));
}

TEST_F(SyncRequestsTest, TheThreeFailuresAreNotCaughtAsOneAnother)
{
    // Each derives from std::runtime_error only; a handler for one never takes another.
    static_assert(!std::is_base_of_v<SyncServerException, SyncSignedOutException>);
    static_assert(!std::is_base_of_v<SyncServerException, SyncHaltedException>);
    static_assert(!std::is_base_of_v<SyncSignedOutException, SyncHaltedException>);
    static_assert(!std::is_base_of_v<Quillmere::Foundation::Exception, SyncServerException>);
    const SyncHaltedException halted(u"device_mismatch"_qs, u"Stop"_qs);
    EXPECT_EQ(halted.Code(), u"device_mismatch"_qs);
    EXPECT_STREQ(halted.what(), "Stop");
}
