// The server's time checks a clock correction only from the sync server's own answers: a captive
// portal's page or a proxy's error page, dated by a machine whose clock is as wrong as this
// device's, never drops the correction; the server's page or refusal dated alike does.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpDate.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Testing::ScriptedHttpTransport;

namespace {

class SyncServerTime : public Quillmere::Testing::SyncEngineTest {
protected:
    void SetUp() override
    {
        SignIn();
        MakeClient();
    }
};

struct Answer {
    const char* name;
    bool push; // answers a push, else a pull
    HttpResponse response;
    bool serversOwn;
};

HttpResponse Page(int status, const QByteArray& body, const QString& reason, const QByteArray& type)
{
    return ScriptedHttpTransport::Body(status, body, reason, type);
}

} // namespace

TEST_F(SyncServerTime, OnlyTheServersOwnAnswersTellItsTime)
{
    const Answer answers[] = {
        {"a captive portal's login page", false,
         Page(200, "<html><form>Accept the terms to go online</form></html>", u"OK"_qs, "text/html"), false},
        {"a proxy's page while the server is down", false,
         Page(502, "<html><center>502 Bad Gateway</center></html>", u"Bad Gateway"_qs, "text/html"), false},
        {"a portal's redirect", false, Page(302, "<html>moved</html>", u"Found"_qs, "text/html"), false},
        {"a proxy's page to a push", true,
         Page(504, "<html>Gateway Timeout</html>", u"Gateway Timeout"_qs, "text/html"), false},
        {"a 2xx that is no page", false, Page(200, R"(["not","a","page"])", u"OK"_qs, "application/json"), false},
        {"the server's page", false,
         Page(200, R"({"operations":[],"next_after":0,"has_more":false})", u"OK"_qs, "application/json"), true},
        {"the server's refusal", false,
         Page(500, R"({"error":"server_error","message":"boom"})", u"Internal Server Error"_qs, "application/json"),
         true},
        {"the server's acknowledgement", true,
         Page(200, R"({"max_seq":1,"accepted":1,"duplicates":0})", u"OK"_qs, "application/json"), true},
    };
    const std::shared_ptr<DeviceClock>& clock = client->Clock();
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        // This device's wall clock runs ten minutes ahead; the server's refusal corrected it.
        const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
        clock->Realign(now - 600'000, std::nullopt, {});
        ASSERT_EQ(clock->Offset(), -600'000);
        if (answer.push)
            store->AppendLocal(clock->Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"x\""_qs));

        // The answer is dated by a clock as wrong as this device's.
        HttpResponse response = answer.response;
        response.Headers.append({"Date", Quillmere::Foundation::HttpDate::Format(time->UtcNow())});
        transport->Enqueue(response);
        const int requests = transport->RequestCount();
        try {
            if (answer.push)
                client->PushAll({});
            else
                client->PullAll({}, 0);
        } catch (...) {
            // Whatever each answer fails with is told elsewhere; here only the clock counts.
        }
        EXPECT_EQ(transport->RequestCount(), requests + 1);
        EXPECT_EQ(clock->Offset(), answer.serversOwn ? 0 : -600'000);
    }
}
