// The server's time reaches the clock only from the sync server's own answers, told apart by the
// time header the server writes on each of them: a captive portal's page or a gateway's error page,
// whatever its Date, never moves it. A clock off by more than the server's tolerance is corrected
// to the server's time whichever way it is off, and keeps the correction while it stays off, so
// that an edit made later in true time is stamped later.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpDate.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::PushRequest;
using Quillmere::Testing::SyncServerScript;
using Quillmere::Testing::ScriptedHttpTransport;

namespace {

const QString Other = u"0ther0device"_qs;

class SyncServerTime : public Quillmere::Testing::SyncEngineTest {
protected:
    void SetUp() override
    {
        SignIn();
        MakeClient();
    }

    // How far the clock's time lies from the device's wall clock.
    std::int64_t Correction() const { return client->Clock()->Now() - client->Clock()->UncorrectedNow(); }

    // A page with the other device's notes of t1 under that stamp, the cursor then at next.
    HttpResponse NotesPage(const QString& stamp, std::int64_t next) const
    {
        const QString operation =
            uR"({"seq":%1,"operation":{"op_id":"%2:notes","device":"%3","hlc":"%2","entity_type":"todo",)"
            uR"("entity_id":"t1","field":"notes","value":"\"the other device's\""}})"_qs.arg(next)
                .arg(stamp, Other);
        return answers.Json(200, "{\"operations\":[" + operation.toUtf8() +
                                     "],\"next_after\":" + QByteArray::number(next) + ",\"has_more\":false}");
    }
};

struct Answer {
    const char* name;
    bool push; // answers a push, else a pull
    HttpResponse response;
    bool serverTime; // carries the server's time header
    bool tellsTime;  // the clock takes the server's time from it
};

HttpResponse Page(int status, const QByteArray& body, const QString& reason, const QByteArray& type)
{
    return ScriptedHttpTransport::Body(status, body, reason, type);
}

} // namespace

TEST_F(SyncServerTime, OnlyTheServersOwnAnswersTellItsTime)
{
    const Answer cases[] = {
        {"a captive portal's login page", false,
         Page(200, "<html><form>Accept the terms to go online</form></html>", u"OK"_qs, "text/html"), false, false},
        {"a proxy's page while the server is down", false,
         Page(502, "<html><center>502 Bad Gateway</center></html>", u"Bad Gateway"_qs, "text/html"), false, false},
        {"a gateway's error in JSON", false,
         Page(502, R"({"error":"bad_gateway","message":"upstream down"})", u"Bad Gateway"_qs, "application/json"),
         false, false},
        {"a portal's redirect", false, Page(302, "<html>moved</html>", u"Found"_qs, "text/html"), false, false},
        // The one operation pending is set aside.
        {"a proxy's own 413 to a push", true,
         Page(413, "<html><center>413 Request Entity Too Large</center></html>", u"Request Entity Too Large"_qs,
              "text/html"),
         false, false},
        {"a proxy's page to a push", true,
         Page(504, "<html>Gateway Timeout</html>", u"Gateway Timeout"_qs, "text/html"), false, false},
        {"a proxy's own 401 to a pull", false,
         Page(401, "<html>401 Authorization Required</html>", u"Unauthorized"_qs, "text/html"), false, false},
        {"the server's 2xx that is no page", false, Page(200, R"(["not","a","page"])", u"OK"_qs, "application/json"),
         true, false},
        {"the server's page", false,
         Page(200, R"({"operations":[],"next_after":0,"has_more":false})", u"OK"_qs, "application/json"), true, true},
        {"the server's refusal", false,
         Page(500, R"({"error":"server_error","message":"boom"})", u"Internal Server Error"_qs, "application/json"),
         true, true},
        {"the server's refusal without a body", false, Page(503, "", u"Service Unavailable"_qs, "text/plain"), true,
         true},
        {"the server's acknowledgement", true,
         Page(200, R"({"max_seq":1,"accepted":1,"duplicates":0})", u"OK"_qs, "application/json"), true, true},
    };
    const std::shared_ptr<DeviceClock>& clock = client->Clock();
    // The server's clock is ten minutes behind this device's.
    answers.SetSkew(-600'000);
    for (const Answer& answer : cases) {
        SCOPED_TRACE(answer.name);
        // No correction to begin with (the wall clock within the tolerance of that time drops it).
        clock->CheckServerTime(clock->UncorrectedNow());
        ASSERT_EQ(Correction(), 0);
        if (answer.push)
            store->AppendLocal(clock->Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"x\""_qs));

        // Every answer is dated by a clock as wrong as the server's, and three hours more.
        HttpResponse response = answer.response;
        response.Headers.append(
            {"Date", Quillmere::Foundation::HttpDate::Format(time->UtcNow().AddTicks(-3 * 3'600'000LL * 10'000))});
        if (answer.serverTime)
            response = answers.Own(response);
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
        EXPECT_EQ(Correction(), answer.tellsTime ? -600'000 : 0);
    }
}

// A device's wall clock off by ten minutes: behind from the start, or ahead and corrected, then set
// back an hour while no server answers. The other device edits the notes (the device has not seen
// it), the device edits them a little later in true time: its edit is stamped later and wins, here
// and on every device that applies both.
TEST_F(SyncServerTime, AClockOffEitherWayStampsTheServersTimeSoTheLaterEditWins)
{
    struct Case {
        const char* name;
        std::int64_t serverAhead;   // of this device's wall clock, in milliseconds
        bool setBackWhileOffline;   // the wall clock set back an hour after the first answer
        std::chrono::seconds later; // the device's edit after the other device's, in true time
    };
    const Case cases[] = {
        {"behind from the start", 600'000, false, 30s},
        {"ahead, corrected, then set back an hour offline", -600'000, true, 20s},
    };
    std::int64_t cursor = 0;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An hour on from the last case: its stamps lie behind this one's times.
        time->Advance(1h);
        const QString todo = u"t1"_qs;
        answers.SetSkew(c.serverAhead);
        // The first answer of the server corrects the clock to its time.
        transport->Enqueue(server.EmptyPage(cursor));
        client->PullAll({}, 0);
        EXPECT_EQ(Correction(), c.serverAhead);
        if (c.setBackWhileOffline) {
            // Offline, the wall clock is set back an hour: the clock keeps the server's time ...
            time->SetUtcNow(time->UtcNow().AddTicks(-3'600'000LL * 10'000));
            answers.SetSkew(c.serverAhead + 3'600'000);
            time->Advance(5s);
            EXPECT_EQ(client->Clock()->Now(), answers.Now());
            // ... and the server's next answer, its wall clock still off, keeps the correction.
            transport->Enqueue(server.EmptyPage(cursor));
            client->PullAll({}, 0);
            EXPECT_EQ(client->Clock()->Now(), answers.Now());
        }

        // The other device's edit, at the server's (true) time, which this device has not seen.
        const QString theirs = HlcStamp::Format(answers.Now(), 0, Other);
        time->Advance(c.later);
        const auto ours = client->Clock()->Stamp(u"todo"_qs, todo, u"notes"_qs, u"\"ours %1\""_qs.arg(++round));
        ASSERT_TRUE(store->AppendLocal(ours));
        EXPECT_EQ(HlcStamp::Parse(ours.Hlc).Milliseconds, answers.Now());
        EXPECT_LT(QString::compare(theirs, ours.Hlc), 0);
        // Pulled afterwards, the other device's earlier edit loses here too.
        transport->Enqueue(NotesPage(theirs, ++cursor));
        client->PullAll({}, 0);
        EXPECT_EQ(store->FieldValue(u"todo"_qs, todo, u"notes"_qs), u"\"ours %1\""_qs.arg(round));
    }
}

// A device whose wall clock is 315 s ahead of the server's (its tolerance: 300 s). A quick answer
// corrects it; the idle long polls after it, each held by the server for its whole wait and answered
// with the server's time at its end, cannot tell whether the wall clock is off, and keep the
// correction: every edit after them is stamped at the server's time and taken at once.
TEST_F(SyncServerTime, AClockAheadKeepsItsCorrectionThroughIdleLongPollsAndItsEditsAreTaken)
{
    const std::int64_t ahead = 315'000;
    answers.SetSkew(-ahead);
    std::atomic<int> refused = 0;
    // The server's rule: a stamp more than the tolerance past its time is refused.
    server.Push = [this, &refused](const HttpRequest& request, std::stop_token) {
        const auto pushed = Quillmere::Tasks::Sync::Core::SyncJsonContext::DeserializeUtf8<PushRequest>(request.Body);
        const std::int64_t serverNow = answers.Now();
        for (const auto& operation : pushed.Operations.value_or(QList<Quillmere::Tasks::Sync::Core::OperationDto>()))
            if (HlcStamp::Parse(operation.Hlc).Milliseconds > serverNow + 300'000) {
                ++refused;
                return answers.Json(409, R"({"error":"clock_ahead","message":"ahead","max_skew_ms":300000,)"
                                         R"("server_time_ms":)" +
                                             QByteArray::number(serverNow) + "}");
            }
        return answers.Json(200, R"({"max_seq":1,"accepted":1,"duplicates":0})");
    };
    server.LongPoll = [this](const HttpRequest&, std::stop_token) {
        time->Advance(30s);
        return server.EmptyPage();
    };

    client->PullAll({}, 0);
    ASSERT_EQ(Correction(), -ahead);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        for (int poll = 0; poll < 4; ++poll) {
            client->PullAll({}, 30);
            EXPECT_EQ(Correction(), -ahead);
        }
        EXPECT_EQ(SyncServerScript::Count(*transport, &SyncServerScript::IsLongPoll), round * 4);
        time->Advance(2s);
        const auto edit = client->Clock()->Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"edit %1\""_qs.arg(round));
        ASSERT_TRUE(store->AppendLocal(edit));
        EXPECT_EQ(HlcStamp::Parse(edit.Hlc).Milliseconds, answers.Now());
        client->PushAll({});
        EXPECT_EQ(refused.load(), 0);
        EXPECT_EQ(store->PendingCount(), 0);
        EXPECT_EQ(Correction(), -ahead);
    }
}
