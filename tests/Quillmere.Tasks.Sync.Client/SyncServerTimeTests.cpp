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

namespace {

// Where the table's answer states its time: a clock_ahead refusal's server_time_ms (its header the
// server's true time), that refusal's time header (its body a time a minute on), the tolerance that
// refusal states (its time a minute on), or the time header of a pulled page.
enum class Stated { RefusalBody, RefusalHeader, RefusalSkew, PageHeader };
// What comes of it: a malformed answer that fails the synchronisation; a time taken (the re-stamp
// or the clock follows it); a header value that does not read, so the answer tells no time by it.
enum class Outcome { Malformed, Taken, Unread };

struct StatedTime {
    const char* name;
    Stated where;
    QByteArray value; // as the answer writes it
    Outcome outcome;
};

void PrintTo(const StatedTime& c, std::ostream* os)
{
    *os << c.name;
}

class StatedServerTimes : public SyncServerTime, public ::testing::WithParamInterface<StatedTime> {};

QList<Quillmere::Tasks::Sync::Core::Operation> Journal(Quillmere::Tasks::Sync::Client::LocalStore& store)
{
    QList<Quillmere::Tasks::Sync::Core::Operation> operations;
    for (const auto& entry : store.ReadJournalPage(0, 1000))
        operations.append(entry.Operation);
    return operations;
}

} // namespace

// A server time no server's clock reads (before 2000-01-01, after 9999-12-31, negative, the ends of
// 64 bits), in a refusal or in the time header, fails the synchronisation with a message naming it,
// SyncAnswerCodes::ImpossibleServerTime its code: the clock keeps its correction, no stamp moves, and the next stamp
// lies at the server's true time. The range's own ends are taken, and a header value that does not
// read tells no time, as before. No arithmetic on any of them overflows (run under the sanitizers).
TEST_P(StatedServerTimes, OnlyATimeAServersClockReadsIsTakenAnyOtherFailsTheSyncMovingNoClockOrStamp)
{
    const StatedTime& c = GetParam();
    // The program has run a while: the monotonic reading a correction is anchored to is not 0.
    time->Advance(1s);
    // The server's clock ten minutes behind the device's: its first answer corrects the device's.
    answers.SetSkew(-600'000);
    client->PullAll({}, 0);
    ASSERT_EQ(Correction(), -600'000);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store->AppendLocal(
            client->Clock()->Stamp(u"todo"_qs, u"t%1"_qs.arg(i), u"title"_qs, u"\"edit %1\""_qs.arg(i))));
    const auto before = Journal(*store);
    const std::int64_t serverNow = answers.Now();
    const QByteArray minuteOn = QByteArray::number(static_cast<qint64>(serverNow + 60'000));

    std::atomic<int> pushes = 0;
    server.Push = [&](const HttpRequest&, std::stop_token) {
        if (c.where == Stated::PageHeader || pushes++ > 0)
            return answers.Json(200, R"({"max_seq":3,"accepted":3,"duplicates":0})");
        const QByteArray refusal = R"({"error":"clock_ahead","message":"ahead","max_skew_ms":)" +
                                   (c.where == Stated::RefusalSkew ? c.value : QByteArray("300000")) +
                                   R"(,"server_time_ms":)" + (c.where == Stated::RefusalBody ? c.value : minuteOn) +
                                   "}";
        if (c.where != Stated::RefusalHeader)
            return answers.Json(409, refusal);
        HttpResponse answer = ScriptedHttpTransport::Json(409, refusal);
        answer.Headers.append({Quillmere::Tasks::Sync::Core::ServerTimeHeader, c.value});
        return answer;
    };
    // The pulled pages tell no time but where the table says.
    server.FullPull = [&](const HttpRequest&, std::stop_token) {
        HttpResponse page = ScriptedHttpTransport::Json(200, R"({"operations":[],"next_after":0,"has_more":false})");
        if (c.where == Stated::PageHeader)
            page.Headers.append({Quillmere::Tasks::Sync::Core::ServerTimeHeader, c.value});
        return page;
    };

    std::optional<SyncServerException> failure;
    try {
        client->Synchronize(0, {});
    } catch (const SyncServerException& e) {
        failure = e;
    }

    if (c.outcome == Outcome::Malformed) {
        ASSERT_TRUE(failure.has_value());
        // The code names the fault wherever the time was stated, never the answer's status.
        const QString code = SyncAnswerCodes::ImpossibleServerTime;
        EXPECT_EQ(failure->Code(), code);
        EXPECT_TRUE(failure->Message().startsWith(u"The server sent the time "_qs + QString::fromLatin1(c.value) +
                                                  u" (Unix milliseconds) in its "_qs))
            << failure->Message().toStdString();
        EXPECT_TRUE(failure->Message().endsWith(
            u", which no server's clock reads: a server's time lies from 2000-01-01T00:00:00Z to "
            "9999-12-31T23:59:59.999Z."_qs))
            << failure->Message().toStdString();
        const SyncState state = client->State();
        EXPECT_EQ(state.Status, SyncStatus::Error);
        EXPECT_EQ(state.Error, failure->Message());
        EXPECT_EQ(state.ErrorCode, code);
        // Nothing moved: the correction, every stamp (a refused push's rows still pending, none
        // re-stamped; an acknowledged push's as they went), and the hybrid clock.
        EXPECT_EQ(Correction(), -600'000);
        EXPECT_EQ(Journal(*store), before);
        if (c.where != Stated::PageHeader) {
            EXPECT_EQ(store->PendingCount(), 3);
        }
        const auto next = client->Clock()->Stamp(u"todo"_qs, u"t9"_qs, u"title"_qs, u"\"after\""_qs);
        EXPECT_EQ(HlcStamp::Parse(next.Hlc).Milliseconds, serverNow);
        return;
    }

    ASSERT_FALSE(failure.has_value()) << failure->Message().toStdString();
    EXPECT_EQ(store->PendingCount(), 0);
    const auto after = Journal(*store);
    ASSERT_EQ(after.size(), before.size());
    switch (c.where) {
    case Stated::RefusalBody:
    case Stated::RefusalHeader:
    case Stated::RefusalSkew: {
        // Re-stamped at the time the refusal states, and then taken.
        const std::int64_t restampedAt = c.where == Stated::RefusalBody ? c.value.toLongLong() : serverNow + 60'000;
        for (const auto& operation : after)
            EXPECT_EQ(HlcStamp::Parse(operation.Hlc).Milliseconds, restampedAt) << operation.OpId.toStdString();
        EXPECT_EQ(pushes.load(), 2);
        break;
    }
    case Stated::PageHeader:
        EXPECT_EQ(after, before);
        EXPECT_EQ(Correction(),
                  c.outcome == Outcome::Taken ? c.value.toLongLong() - client->Clock()->UncorrectedNow() : -600'000);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StatedServerTimes,
    ::testing::Values(
        StatedTime{"RefusalInt64Min", Stated::RefusalBody, "-9223372036854775808", Outcome::Malformed},
        StatedTime{"RefusalMinusOne", Stated::RefusalBody, "-1", Outcome::Malformed},
        StatedTime{"RefusalZero", Stated::RefusalBody, "0", Outcome::Malformed},
        StatedTime{"RefusalJustBefore2000", Stated::RefusalBody, "946684799999", Outcome::Malformed},
        StatedTime{"Refusal2000", Stated::RefusalBody, "946684800000", Outcome::Taken},
        StatedTime{"RefusalEndOf9999", Stated::RefusalBody, "253402300799999", Outcome::Taken},
        StatedTime{"RefusalJustAfter9999", Stated::RefusalBody, "253402300800000", Outcome::Malformed},
        StatedTime{"RefusalInt64Max", Stated::RefusalBody, "9223372036854775807", Outcome::Malformed},
        StatedTime{"RefusalHeaderInt64Min", Stated::RefusalHeader, "-9223372036854775808", Outcome::Unread},
        StatedTime{"RefusalHeaderMinusOne", Stated::RefusalHeader, "-1", Outcome::Unread},
        StatedTime{"RefusalHeaderZero", Stated::RefusalHeader, "0", Outcome::Malformed},
        StatedTime{"RefusalHeaderJustBefore2000", Stated::RefusalHeader, "946684799999", Outcome::Malformed},
        StatedTime{"RefusalHeader2000", Stated::RefusalHeader, "946684800000", Outcome::Taken},
        StatedTime{"RefusalHeaderEndOf9999", Stated::RefusalHeader, "253402300799999", Outcome::Taken},
        StatedTime{"RefusalHeaderJustAfter9999", Stated::RefusalHeader, "253402300800000", Outcome::Malformed},
        StatedTime{"RefusalHeaderFifteenNines", Stated::RefusalHeader, "999999999999999", Outcome::Malformed},
        StatedTime{"RefusalHeaderInt64Max", Stated::RefusalHeader, "9223372036854775807", Outcome::Unread},
        StatedTime{"RefusalToleranceInt64Min", Stated::RefusalSkew, "-9223372036854775808", Outcome::Taken},
        StatedTime{"RefusalToleranceInt64Max", Stated::RefusalSkew, "9223372036854775807", Outcome::Taken},
        StatedTime{"PageHeaderMinusOne", Stated::PageHeader, "-1", Outcome::Unread},
        StatedTime{"PageHeaderZero", Stated::PageHeader, "0", Outcome::Malformed},
        StatedTime{"PageHeaderJustBefore2000", Stated::PageHeader, "946684799999", Outcome::Malformed},
        StatedTime{"PageHeader2000", Stated::PageHeader, "946684800000", Outcome::Taken},
        StatedTime{"PageHeaderEndOf9999", Stated::PageHeader, "253402300799999", Outcome::Taken},
        StatedTime{"PageHeaderJustAfter9999", Stated::PageHeader, "253402300800000", Outcome::Malformed},
        StatedTime{"PageHeaderFifteenNines", Stated::PageHeader, "999999999999999", Outcome::Malformed},
        StatedTime{"PageHeaderInt64Max", Stated::PageHeader, "9223372036854775807", Outcome::Unread}),
    [](const auto& info) { return std::string(info.param.name); });
