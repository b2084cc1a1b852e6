/*
 * Exercises how the sync client learns what a server supports: it derives a key from the server's
 * base address, reads the capabilities answer, and stores the flags and the push limit under that
 * key. The fixture tests queue a scripted answer, call Refresh, then compare the store with what
 * Features() returns. The store is seeded first where a test has to tell an answer that changes
 * nothing from one that clears the flags. Time comes from a fake clock that the tests advance
 * themselves, which drives both the daily interval and the time-out.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/ServerCapabilities.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncClientTestSupport.h"

#include <atomic>
#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpClient;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Foundation::OperationCanceledException;
using Quillmere::Testing::ScriptedHttpTransport;

namespace {

class CapabilitiesTest : public Quillmere::Testing::SyncClientTest {
protected:
    // The server's own answer.
    ScriptedHttpTransport::Handler Answer(int status, const QByteArray& body) const
    {
        // The handler holds its own copy of the answers and builds the response when the request
        // arrives, so the time header shows the clock at that moment, not at the moment the test
        // queued it.
        return
            [server = answers, status, body](const HttpRequest&, std::stop_token) { return server.Json(status, body); };
    }
};

struct CapabilityCase {
    const char* name;
    ScriptedHttpTransport::Handler answer;
    // The positions stand for sync.long_poll, journal and worklogs, in that order, so journal
    // alone reads 010.
    QString stored; // the flags stored afterwards ("111" was stored before)
};

// An answer without the server's time header: a page of something in front of the server, or of a
// server that writes no such header.
ScriptedHttpTransport::Handler Page(int status, const QByteArray& body)
{
    return [status, body](const HttpRequest&, std::stop_token) {
        return ScriptedHttpTransport::Body(status, body, {}, "text/html");
    };
}

} // namespace

// The path is dropped and the host is lowercased. Whether a port is a default depends on the
// scheme: 443 disappears from an https key but stays in an http one. IPv6 hosts keep their
// brackets, so the port stays distinguishable.
TEST(ServerKeyTest, SchemeHostAndOnlyAPortThatIsNotTheDefault)
{
    const auto transport = std::make_shared<ScriptedHttpTransport>();
    const struct {
        const char* base;
        const char* key;
    } cases[] = {
        {"https://Sync.Example/tenant/api/", "https://sync.example"},
        {"https://sync.example:443/", "https://sync.example"},
        {"https://sync.example:8443/x", "https://sync.example:8443"},
        {"http://sync.example:80", "http://sync.example"},
        {"http://sync.example:443", "http://sync.example:443"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"https://[2001:DB8::1]/", "https://[2001:db8::1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerKey(HttpClient(transport, QUrl(QString::fromLatin1(c.base)))), QString::fromLatin1(c.key))
            << c.base;
    EXPECT_EQ(ServerKey(HttpClient(transport)), QString());
}

// A JSON null is a valid answer that yields no capabilities, which differs from a malformed one.
// "Features" with a capital is skipped like the unknown "extra", so the list stays unset although
// the text contains one.
TEST(CapabilitiesReaderTest, NamesAreExactAndNullIsNone)
{
    EXPECT_EQ(ReadCapabilities("null"), std::nullopt);
    const auto read = ReadCapabilities(R"({"API":"v1","Features":["journal"],"api":"v1","extra":1})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Api, QStringLiteral("v1"));
    EXPECT_EQ(read->Features, std::nullopt);
    // A wrong type fails the whole read instead of being skipped: an array as the root, a string
    // in place of the list, a null inside the list, a number for the api.
    for (const QByteArray& body : {QByteArray("{"), QByteArray("[]"), QByteArray(R"({"features":"journal"})"),
                                  QByteArray(R"({"features":[null]})"), QByteArray(R"({"api":1})")})
        EXPECT_THROW(ReadCapabilities(body), Quillmere::Foundation::FormatException) << body.constData();
}

// A readable 200 replaces the flags and a 404 clears them, both with or without the time header.
// Other statuses, unreadable bodies and network failures say nothing about the server's features,
// so the old flags stay. An api other than v1 counts as no features even when the answer lists
// some.
TEST_F(CapabilitiesTest, AnswersDecideTheStoredFlags)
{
    const CapabilityCase cases[] = {
        {"all three", Answer(200, R"({"api":"v1","features":["sync.long_poll","journal","worklogs"]})"), "111"},
        {"journal only", Answer(200, R"({"api":"v1","features":["journal","other"]})"), "010"},
        {"letter case counts", Answer(200, R"({"api":"v1","features":["Journal","worklogs"]})"), "001"},
        {"another api", Answer(200, R"({"api":"v2","features":["journal"]})"), "000"},
        {"no features", Answer(200, R"({"api":"v1"})"), "000"},
        {"null features", Answer(200, R"({"api":"v1","features":null})"), "000"},
        {"null body", Answer(200, "null"), "000"},
        {"not found", Answer(404, R"({"error":"not_found"})"), "000"},
        // A server without the endpoint, whether it writes the time header or not.
        {"not found without the time header", Page(404, "<html>404 Not Found</html>"), "000"},
        {"a gateway's page", Page(502, "<html>bad gateway</html>"), "111"},
        {"a 2xx without the time header",
         [](const HttpRequest&, std::stop_token) {
             return ScriptedHttpTransport::Body(200, R"({"api":"v1","features":["journal"]})", {}, "application/json");
         },
         "010"},
        {"server error", Answer(500, R"({"api":"v1","features":[]})"), "111"},
        {"empty body", Answer(200, ""), "111"},
        {"invalid body", Answer(200, "{\"api\":"), "111"},
        {"network failure", ScriptedHttpTransport::NetworkFailure(QStringLiteral("down")), "111"},
    };
    const auto client = MakeClient();
    ServerCapabilities& capabilities = client->Capabilities();
    EXPECT_EQ(capabilities.Server(), QStringLiteral("https://sync.example:8443"));
    // Creating the client is enough to record its server in the store; no refresh has run yet.
    EXPECT_EQ(store->CapabilityServer(), std::optional(capabilities.Server()));
    for (const CapabilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding again for each row keeps the rows independent: 111 afterwards means the answer
        // was ignored, 000 that it cleared the flags.
        store->SaveCapabilityFlags(capabilities.Server(), QStringLiteral("111"));
        const int before = transport->RequestCount();
        transport->Enqueue(c.answer);
        // The clock stands still in this loop, so without the force the second row would fall
        // within the day of the first and send nothing. The request count below proves that the
        // row's answer was really used.
        capabilities.Refresh(true);
        ASSERT_EQ(transport->RequestCount(), before + 1);
        EXPECT_EQ(store->LoadCapabilityFlags(capabilities.Server()), c.stored);
        EXPECT_EQ(capabilities.Features(), ServerFeatures::FromFlags(c.stored));
    }
    const HttpRequest sent = transport->Requests().at(0);
    EXPECT_EQ(sent.Method, QByteArray("GET"));
    EXPECT_EQ(sent.Url, QUrl(QStringLiteral("https://sync.example:8443/v1/capabilities")));
    // The capabilities are asked for without credentials.
    EXPECT_EQ(sent.Header("Authorization"), std::nullopt);
}

// The day counts from the last attempt, whether forced, successful or failed. Request 1 goes out
// at the start, and 1 ms short of a day nothing is sent. The forced request 2 restarts the day,
// the 503 of request 3 restarts it again, and 23 h later it is still too early. One more hour
// allows request 4.
TEST_F(CapabilitiesTest, OneRequestADayUnlessForcedEvenAfterAFailure)
{
    const auto client = MakeClient();
    transport->SetFallback(Answer(200, R"({"api":"v1","features":["journal"]})"));
    client->Capabilities().Refresh(false);
    EXPECT_EQ(client->Capabilities().Features(), (ServerFeatures{false, true, false, std::nullopt}));
    time->Advance(24h - 1ms);
    client->Capabilities().Refresh(false);
    EXPECT_EQ(transport->RequestCount(), 1);
    client->Capabilities().Refresh(true);
    EXPECT_EQ(transport->RequestCount(), 2);
    time->Advance(24h);
    transport->Enqueue(Answer(503, ""));
    client->Capabilities().Refresh(false); // fails: the flags stay, the next try waits a day
    EXPECT_EQ(transport->RequestCount(), 3);
    EXPECT_TRUE(client->Capabilities().Features().Journal);
    time->Advance(23h);
    client->Capabilities().Refresh(false);
    EXPECT_EQ(transport->RequestCount(), 3);
    time->Advance(1h);
    client->Capabilities().Refresh(false);
    EXPECT_EQ(transport->RequestCount(), 4);
    // The day runs on the monotonic clock: a wall clock set back a day holds nothing off.
    time->SetUtcNow(time->UtcNow().AddTicks(-24 * 3'600'000LL * 10'000));
    // A wall clock set back 24 h and then moved on 24 h would show no time since request 4, so the
    // fifth request can't come from comparing wall times.
    time->Advance(24h);
    client->Capabilities().Refresh(false);
    EXPECT_EQ(transport->RequestCount(), 5);
}

TEST_F(CapabilitiesTest, ATimeOutKeepsTheFlagsTheCallersCancellationFails)
{
    store->SaveCapabilityFlags(QStringLiteral("https://sync.example:8443"), QStringLiteral("010"));
    // The limit equals one step of the clock thread below, so few steps are needed to pass it.
    const auto client = MakeClient(Http(QStringLiteral("https://sync.example:8443/"), 100ms));
    transport->Enqueue(ScriptedHttpTransport::Hang());
    std::atomic<bool> refreshed{false};
    // Refresh blocks the test's thread, so a second one has to move the clock. It keeps stepping
    // because a single step could come before the request has started to wait.
    std::jthread clock([&] {
        // The transport's stall limit runs on the fake clock.
        while (!refreshed) {
            time->Advance(100ms);
            std::this_thread::sleep_for(5ms);
        }
    });
    EXPECT_NO_THROW(client->Capabilities().Refresh(true));
    // Ends the clock thread's loop. That loop looks at no stop token, so the joining destructor of
    // the jthread would otherwise wait forever.
    refreshed = true;
    EXPECT_EQ(store->LoadCapabilityFlags(client->Capabilities().Server()), QStringLiteral("010"));

    const auto patient = MakeClient();
    transport->Enqueue(ScriptedHttpTransport::Hang());
    std::stop_source stop;
    std::jthread canceller([&] {
        // The count includes the request that timed out above, so 2 means the second client's
        // request has arrived. The stop then interrupts a running request, not one that has yet to
        // start.
        transport->WaitForRequests(2);
        stop.request_stop();
    });
    EXPECT_THROW(patient->Capabilities().Refresh(true, stop.get_token()), OperationCanceledException);
    EXPECT_EQ(store->LoadCapabilityFlags(patient->Capabilities().Server()), QStringLiteral("010"));
}

TEST_F(CapabilitiesTest, FlagsOfAnotherServerReadAsNone)
{
    store->SaveCapabilityFlags(QStringLiteral("https://old.example"), QStringLiteral("111"));
    const auto client = MakeClient();
    EXPECT_EQ(client->Capabilities().Features(), ServerFeatures{});
    // A text of the wrong length is rejected as a whole. With the right length, a character other
    // than 1 just turns its own flag off, as the next line shows.
    EXPECT_EQ(ServerFeatures::FromFlags(QStringLiteral("11")), ServerFeatures{});
    EXPECT_EQ(ServerFeatures::FromFlags(QStringLiteral("1x1")), (ServerFeatures{true, false, true, std::nullopt}));
}

// The limit is replaced together with the flags. A usable answer without a valid limit clears the
// old 4096, while a failed request keeps it. A bad limit doesn't make the answer invalid: if it
// did, 4096 would remain in those rows, as the flags do after an invalid body.
TEST_F(CapabilitiesTest, AStatedPushLimitIsStoredWithTheFlagsOfItsServer)
{
    struct LimitCase {
        const char* name;
        ScriptedHttpTransport::Handler answer;
        std::optional<std::int64_t> stored; // 4096 was stored before
    };
    // The limits are pasted in as raw JSON text, so a row can pass things a JSON writer would not
    // produce from a 64-bit integer, such as 65536.5 or a number of twenty digits.
    const auto body = [this](const char* limits) {
        return Answer(200, QByteArray(R"({"api":"v1","features":["journal"],"limits":)") + limits + "}");
    };
    const LimitCase cases[] = {
        {"stated", body(R"({"push_body_bytes":16777216})"), 16777216},
        {"other limits beside it", body(R"({"pull_bytes":5,"push_body_bytes":70000})"), 70000},
        {"none stated", Answer(200, R"({"api":"v1","features":["journal"]})"), std::nullopt},
        {"null limits", body("null"), std::nullopt},
        {"limits not an object", body("65536"), std::nullopt},
        {"zero", body(R"({"push_body_bytes":0})"), std::nullopt},
        {"negative", body(R"({"push_body_bytes":-1})"), std::nullopt},
        {"fraction", body(R"({"push_body_bytes":65536.5})"), std::nullopt},
        {"text", body(R"({"push_body_bytes":"65536"})"), std::nullopt},
        {"beyond 64 bits", body(R"({"push_body_bytes":99999999999999999999})"), std::nullopt},
        {"another api", Answer(200, R"({"api":"v2","features":[],"limits":{"push_body_bytes":1}})"), std::nullopt},
        {"not found", Answer(404, R"({"error":"not_found"})"), std::nullopt},
        {"server error", Answer(500, R"({"limits":{"push_body_bytes":1}})"), 4096},
        {"network failure", ScriptedHttpTransport::NetworkFailure(QStringLiteral("down")), 4096},
    };
    const auto client = MakeClient();
    ServerCapabilities& capabilities = client->Capabilities();
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        store->SaveCapabilityFlags(capabilities.Server(), QStringLiteral("000"), 4096);
        transport->Enqueue(c.answer);
        capabilities.Refresh(true);
        EXPECT_EQ(capabilities.Features().PushBodyLimit, c.stored);
        EXPECT_EQ(store->LoadCapabilityPushLimit(capabilities.Server()), c.stored);
    }
    // Another server's limit is none of this one's.
    store->SaveCapabilityFlags(QStringLiteral("https://old.example"), QStringLiteral("111"), 1024);
    // The last row left 4096 for this server. Its absence now shows that Features() follows the
    // store and doesn't repeat what the last refresh found.
    EXPECT_EQ(capabilities.Features().PushBodyLimit, std::nullopt);
    EXPECT_EQ(store->LoadCapabilityPushLimit(QStringLiteral("https://old.example")), 1024);
}
