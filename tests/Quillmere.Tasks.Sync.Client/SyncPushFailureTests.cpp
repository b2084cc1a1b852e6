// What a synchronisation does with each way a push can fail: being offline (nothing of the upload
// left) halves and holds back nothing, a break or a 408 is a break of that upload, a refusal fails
// the synchronisation only after the pull, a sign-out or a halt stops at once; the server's clock
// behind holds every pending operation back while pulls go on; what is held back goes at once when
// asked; the upload size a stall taught grows back once uploads go through.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpDate.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/PushUploadEnd.h"
#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

#include <functional>
#include <mutex>
#include <numeric>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpRequestError;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Foundation::HttpStalledError;
using Quillmere::Foundation::OperationCanceledException;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::PushRequest;
using Quillmere::Tasks::Sync::Core::SyncJsonContext;
using Quillmere::Testing::ScriptedHttpTransport;
using Quillmere::Testing::ServerAnswers;
using Quillmere::Testing::SyncServerScript;

namespace {

const QByteArray Accepted = R"({"max_seq":1,"accepted":1,"duplicates":0})";

QString LongText(qsizetype length, char16_t fill)
{
    return u"\""_qs + QString(length, QChar(fill)) + u"\""_qs;
}

// The push side of the server: answers each push request with the next scripted answer, then
// accepts; records how many operations each request carried and their body sizes. An answer makes
// the server's own answers with the server given.
class Pushes {
public:
    using Answer = std::function<HttpResponse(const HttpRequest&, const ServerAnswers&)>;

    explicit Pushes(ServerAnswers server) : m_server(std::move(server)) {}

    HttpResponse Take(const HttpRequest& request)
    {
        Answer answer;
        {
            std::lock_guard lock(m_mutex);
            m_carried.append(SyncJsonContext::DeserializeUtf8<PushRequest>(request.Body).Operations->size());
            m_bodies.append(request.Body.size());
            if (!m_script.isEmpty())
                answer = m_script.takeFirst();
            else if (m_always)
                answer = m_always;
        }
        return answer ? answer(request, m_server) : m_server.Json(200, Accepted);
    }
    void Then(Answer answer, int times = 1)
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < times; ++i)
            m_script.append(answer);
    }
    // Every push request not scripted is answered so (none: accepted).
    void Always(Answer answer)
    {
        std::lock_guard lock(m_mutex);
        m_always = std::move(answer);
    }
    QList<qsizetype> Carried() const
    {
        std::lock_guard lock(m_mutex);
        return m_carried;
    }
    QList<qsizetype> Bodies() const
    {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }

private:
    ServerAnswers m_server;
    mutable std::mutex m_mutex;
    QList<Answer> m_script;
    Answer m_always;
    QList<qsizetype> m_carried;
    QList<qsizetype> m_bodies;
};

class SyncPushFailure : public Quillmere::Testing::SyncEngineTest {
protected:
    void SetUp() override
    {
        SignIn();
        server.Push = [this](const HttpRequest& request, std::stop_token) { return pushes.Take(request); };
        MakeClient();
    }

    // Edits of one size each.
    QStringList Edits(int count, const QString& prefix = u"t"_qs)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString n = u"%1"_qs.arg(i, 3, 10, QChar(u'0'));
            const Operation op = clock.Stamp(u"todo"_qs, prefix + n, u"title"_qs, u"\"edit %1\""_qs.arg(n));
            store->AppendLocal(op);
            ids.append(op.OpId);
        }
        return ids;
    }
    int FullPulls() const { return SyncServerScript::Count(*transport, &SyncServerScript::IsFullPull); }
    // The failure one synchronisation raised, by kind ("" when it succeeded).
    std::string Synchronize()
    {
        try {
            client->Synchronize(0, {});
            return "";
        } catch (const SyncSignedOutException&) {
            return "signed out";
        } catch (const SyncHaltedException&) {
            return "halted";
        } catch (const SyncServerException&) {
            return "refused";
        } catch (const HttpRequestError&) {
            return "network";
        } catch (const OperationCanceledException&) {
            return "stalled";
        }
    }

    DeviceClock clock{store->DeviceId(), time};
    Pushes pushes{answers};
};

struct FailureCase {
    const char* name;
    Pushes::Answer first;          // the answer to the first push request; every later one is accepted
    std::string raised;            // what the synchronisation fails with ("" for nothing)
    int pulls;                     // full pulls it made
    QList<qsizetype> carried;      // what its push requests carried; empty: the first, then halves
    std::int64_t pending;          // pending after it
    bool pushesAgainInFull = true; // the next synchronisation sends what is pending in one request
};

// The server's own refusal.
HttpResponse Refusal(const ServerAnswers& server, int status, const QByteArray& body)
{
    return server.Json(status, body);
}

class SyncPushFailureClasses : public SyncPushFailure, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SyncPushFailureClasses, EachFailureOfAPushIsTakenForWhatItIs)
{
    Edits(20);
    pushes.Then(GetParam().first);

    EXPECT_EQ(Synchronize(), GetParam().raised);
    EXPECT_EQ(FullPulls(), GetParam().pulls);
    const QList<qsizetype> carried = pushes.Carried();
    if (!GetParam().carried.isEmpty()) {
        EXPECT_EQ(carried, GetParam().carried);
    } else {
        // Halved at once: no later body over half the first, and everything went.
        const QList<qsizetype> bodies = pushes.Bodies();
        ASSERT_GE(carried.size(), 3);
        EXPECT_EQ(carried[0], 20);
        for (qsizetype i = 1; i < bodies.size(); ++i)
            EXPECT_LE(bodies[i], bodies[0] / 2) << i;
        EXPECT_EQ(std::accumulate(carried.begin() + 1, carried.end(), qsizetype(0)), 20);
    }
    EXPECT_EQ(store->PendingCount(), GetParam().pending);
    // The server's answers state the device's own time, and no other page moves the clock.
    EXPECT_EQ(client->Clock()->Now(), client->Clock()->UncorrectedNow());
    const SyncState state = client->State();
    EXPECT_EQ(state.HeldBackCount, 0);
    EXPECT_EQ(state.HeldBackCause, HoldCause::None);
    EXPECT_EQ(state.Status, GetParam().raised == "halted"       ? SyncStatus::Halted
                            : GetParam().raised == "signed out" ? SyncStatus::SignedOut
                            : GetParam().raised.empty()         ? SyncStatus::Idle
                                                                : SyncStatus::Error);
    if (state.Status == SyncStatus::Error) {
        // Once shown, the network's failures read "Offline" and refusals "Sync problem (code)".
        SyncHistory failing;
        failing.LastStatus = SyncStatus::Syncing;
        failing.ConsecutiveFailures = SyncIndicator::FailuresShown;
        const SyncIndicatorView view = SyncIndicator::From(state, time->UtcNow(), failing);
        EXPECT_EQ(view.Footer, GetParam().raised == "refused" ? SyncFooter::Problem : SyncFooter::Offline);
        EXPECT_EQ(view.HeldBack, std::nullopt);
    }
    if (!GetParam().pushesAgainInFull)
        return;

    // Once the server takes pushes again, the next synchronisation sends what waits at once and
    // whole: nothing learnt from the failure makes it smaller.
    const qsizetype requests = pushes.Carried().size();
    EXPECT_EQ(Synchronize(), "");
    EXPECT_EQ(pushes.Carried().mid(requests),
              GetParam().pending > 0 ? QList<qsizetype>{GetParam().pending} : QList<qsizetype>{});
    EXPECT_EQ(store->PendingCount(), 0);
    EXPECT_EQ(client->State().Status, SyncStatus::Idle);
}

// The answers of the first push request, one per way it can fail.
HttpResponse ConnectionRefused(const HttpRequest&, const ServerAnswers&)
{
    throw HttpRequestError(u"Connection refused"_qs, std::nullopt, true);
}
HttpResponse NoConnectionBeforeTheStallLimit(const HttpRequest&, const ServerAnswers&)
{
    throw HttpStalledError(u"The request stalled: nothing was sent or received for 30000 ms."_qs, true);
}
HttpResponse ResetMidUpload(const HttpRequest&, const ServerAnswers&)
{
    throw HttpRequestError(u"Unknown error"_qs);
}
HttpResponse StallMidUpload(const HttpRequest&, const ServerAnswers&)
{
    throw HttpStalledError(u"The request stalled: nothing was sent or received for 30000 ms."_qs, false);
}
HttpResponse SlowBodyAnswered408(const HttpRequest&, const ServerAnswers& server)
{
    return Refusal(server, 408, R"({"error":"request_timeout","message":"The request body came too slowly."})");
}
HttpResponse SlowBody408ThenClosed(const HttpRequest&, const ServerAnswers&)
{
    throw HttpRequestError(u"Connection closed"_qs, 408);
}
HttpResponse ServerError(const HttpRequest&, const ServerAnswers& server)
{
    return Refusal(server, 500, R"({"error":"server_error","message":"boom"})");
}
HttpResponse ClockAheadWithoutServerTime(const HttpRequest&, const ServerAnswers& server)
{
    return Refusal(server, 409, R"({"error":"clock_ahead","message":"late"})");
}
HttpResponse BadGatewayPage(const HttpRequest&, const ServerAnswers&)
{
    return ScriptedHttpTransport::Body(502, "<html>bad gateway</html>", u"Bad Gateway"_qs, "text/html");
}
HttpResponse ProxyUnavailablePage(const HttpRequest&, const ServerAnswers&)
{
    return ScriptedHttpTransport::Body(503, "<html>unavailable</html>", u"Service Unavailable"_qs, "text/html");
}
HttpResponse GatewayTimeoutEmpty(const HttpRequest&, const ServerAnswers&)
{
    return ScriptedHttpTransport::Json(504, "", u"Gateway Timeout"_qs);
}
// A gateway's error in JSON, shaped like the server's own and dated three hours behind.
HttpResponse BadGatewayJson(const HttpRequest&, const ServerAnswers& server)
{
    HttpResponse page = ScriptedHttpTransport::Json(
        502, R"({"error":"bad_gateway","message":"The upstream server did not answer."})", u"Bad Gateway"_qs);
    page.Headers.append(
        {"Date", Quillmere::Foundation::HttpDate::Format(
                     Quillmere::Foundation::Instant::FromUnixMilliseconds(server.Now() - 3 * 3'600'000))});
    return page;
}
HttpResponse PortalRefusalPage(const HttpRequest&, const ServerAnswers&)
{
    return ScriptedHttpTransport::Body(403, "<html>log in to the hotel wifi</html>", u"Forbidden"_qs, "text/html");
}
// A proxy's own refusals (no server time header), as nginx writes them.
HttpResponse ProxyTooLargePage(const HttpRequest&, const ServerAnswers&)
{
    return ScriptedHttpTransport::Body(413, "<html><center>413 Request Entity Too Large</center></html>",
                                       u"Request Entity Too Large"_qs, "text/html");
}
HttpResponse ProxyTimedOutPage(const HttpRequest&, const ServerAnswers&)
{
    return ScriptedHttpTransport::Body(408, "<html><center>408 Request Time-out</center></html>",
                                       u"Request Time-out"_qs, "text/html");
}
HttpResponse ProxyUnauthorizedPage(const HttpRequest&, const ServerAnswers&)
{
    return ScriptedHttpTransport::Body(401, "<html><center>401 Authorization Required</center></html>",
                                       u"Unauthorized"_qs, "text/html");
}
HttpResponse ServerUnavailable(const HttpRequest&, const ServerAnswers& server)
{
    return Refusal(server, 503, R"({"error":"unavailable","message":"Too many connections; try again shortly."})");
}
HttpResponse Revoked(const HttpRequest&, const ServerAnswers& server)
{
    return Refusal(server, 401, R"({"error":"token_revoked","message":"gone"})");
}
HttpResponse SchemaTooNew(const HttpRequest&, const ServerAnswers& server)
{
    return Refusal(server, 409, R"({"error":"schema_too_new","message":"m","supported_schema_version":0})");
}

// Offline (nothing of the upload left, as the transport tells it, or a gateway's 502, 503 or 504 without the server's
// time header, HTML or JSON: the server behind it cannot be reached): nothing halved, the pull runs, the
// synchronisation fails as the network's failure. Breaks of the upload: sent again at once after a reset, halved at
// once after a stall or a server or proxy that gave up on a slow body; the synchronisation succeeds. A proxy's 413:
// halved at once. Refusals (the server's own 503, a portal's 403 among them): the pull still runs, then the
// synchronisation fails. A sign-out (a proxy's 401 too) or a halt stops it at once.
INSTANTIATE_TEST_SUITE_P(
    Answers, SyncPushFailureClasses,
    ::testing::Values(FailureCase{"ConnectionRefused", ConnectionRefused, "network", 1, {20}, 20},
                      FailureCase{
                          "NoConnectionBeforeTheStallLimit", NoConnectionBeforeTheStallLimit, "stalled", 1, {20}, 20},
                      FailureCase{"ResetMidUpload", ResetMidUpload, "", 1, {20, 20}, 0},
                      FailureCase{"StallMidUpload", StallMidUpload, "", 1, {}, 0},
                      FailureCase{"SlowBodyAnswered408", SlowBodyAnswered408, "", 1, {}, 0},
                      FailureCase{"SlowBody408ThenClosed", SlowBody408ThenClosed, "", 1, {}, 0},
                      FailureCase{"ServerError", ServerError, "refused", 1, {20}, 20},
                      FailureCase{"ClockAheadWithoutServerTime", ClockAheadWithoutServerTime, "refused", 1, {20}, 20},
                      FailureCase{"BadGatewayPage", BadGatewayPage, "network", 1, {20}, 20},
                      FailureCase{"ProxyUnavailablePage", ProxyUnavailablePage, "network", 1, {20}, 20},
                      FailureCase{"GatewayTimeoutEmpty", GatewayTimeoutEmpty, "network", 1, {20}, 20},
                      FailureCase{"BadGatewayJson", BadGatewayJson, "network", 1, {20}, 20},
                      FailureCase{"PortalRefusalPage", PortalRefusalPage, "refused", 1, {20}, 20},
                      FailureCase{"ProxyTooLargePage", ProxyTooLargePage, "", 1, {20, 10, 10}, 0},
                      FailureCase{"ProxyTimedOutPage", ProxyTimedOutPage, "", 1, {}, 0},
                      FailureCase{"ProxyUnauthorizedPage", ProxyUnauthorizedPage, "signed out", 0, {20}, 20, false},
                      FailureCase{"ServerUnavailable", ServerUnavailable, "refused", 1, {20}, 20},
                      FailureCase{"Revoked", Revoked, "signed out", 0, {20}, 20, false},
                      FailureCase{"SchemaTooNew", SchemaTooNew, "halted", 0, {20}, 20, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::int64_t serverBehindMs; // how far the refusals' server time lies behind this device's clock
    HoldCause cause;
};

class SyncPushRefusedStamps : public SyncPushFailure, public ::testing::WithParamInterface<RefusedCase> {};

// No re-stamp lies within the server's tolerance: every pending operation waits, said so in the
// state, while the pulls go on; pushes wait for the retry; once the server takes them, everything
// goes. The server's clock is named as the cause only when its time is behind this device's own
// clock beyond its tolerance; a server whose time agrees refuses them for the stamps they follow.
TEST_P(SyncPushRefusedStamps, EditsWaitSaidWhyAndGoOnceTheServerTakesThem)
{
    Edits(2);
    const std::int64_t serverMs = 1714564800000 - GetParam().serverBehindMs;
    answers.SetSkew(-GetParam().serverBehindMs);
    pushes.Always([serverMs](const HttpRequest&, const ServerAnswers& server) {
        return Refusal(server, 409,
                       R"({"error":"clock_ahead","message":"stamps ahead","max_skew_ms":300000,"server_time_ms":)" +
                           QByteArray::number(serverMs) + "}");
    });

    EXPECT_EQ(Synchronize(), "");
    EXPECT_EQ(pushes.Carried().size(), client->Options().MaxRestamps + 1);
    EXPECT_EQ(FullPulls(), 1);
    SyncState state = client->State();
    EXPECT_EQ(state.Status, SyncStatus::Idle);
    EXPECT_EQ(state.PendingCount, 2);
    EXPECT_EQ(state.HeldBackCount, 2);
    EXPECT_EQ(state.HeldBackCause, GetParam().cause);
    EXPECT_EQ(state.HeldBackReason, GetParam().cause == HoldCause::ServerClock ? ServerClockText() : StampsAheadText());
    ASSERT_EQ(logger->Named(u"PushesWaiting"_qs).size(), 1);
    EXPECT_EQ(logger->Named(u"PushesWaiting"_qs).front().Values.value(0).toString(),
              state.HeldBackReason.value_or(u""_qs));

    // Within the minute a synchronisation pulls and pushes nothing; a new edit waits with the rest.
    Edits(1, u"later"_qs);
    EXPECT_EQ(Synchronize(), "");
    EXPECT_EQ(pushes.Carried().size(), client->Options().MaxRestamps + 1);
    EXPECT_EQ(FullPulls(), 2);
    EXPECT_EQ(client->State().HeldBackCount, 3);

    // At the minute they are tried again; the server's time has caught up and takes them.
    pushes.Always({});
    time->Advance(client->Options().HeldBackRetry);
    EXPECT_EQ(Synchronize(), "");
    EXPECT_EQ(store->PendingCount(), 0);
    state = client->State();
    EXPECT_EQ(state.HeldBackCount, 0);
    EXPECT_EQ(state.HeldBackCause, HoldCause::None);
    EXPECT_EQ(state.HeldBackReason, std::nullopt);
    EXPECT_EQ(logger->Named(u"PushesResumed"_qs).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ServerTimes, SyncPushRefusedStamps,
    ::testing::Values(RefusedCase{"ServerClockAnHourBehind", 3'600'000, HoldCause::ServerClock},
                      RefusedCase{"ServerClockJustPastTheTolerance", 300'001, HoldCause::ServerClock},
                      RefusedCase{"ServerClockWithinTheTolerance", 300'000, HoldCause::StampsAhead},
                      RefusedCase{"ServerClockAgrees", 0, HoldCause::StampsAhead},
                      RefusedCase{"ServerClockAhead", -3'600'000, HoldCause::StampsAhead}),
    [](const auto& info) { return std::string(info.param.name); });

struct AskedCase {
    const char* name;
    bool serverClock; // held back for the server's clock, else for an upload that stalls
};

class SyncPushFailureAsked : public SyncPushFailure, public ::testing::WithParamInterface<AskedCase> {};

// What is held back goes at the first synchronisation after RetryHeldBack (the user's "sync now",
// the network's return), without waiting for its minute; it is logged as held back with its size,
// and as gone.
TEST_P(SyncPushFailureAsked, WhatIsHeldBackGoesAtOnceWhenAsked)
{
    if (GetParam().serverClock) {
        Edits(1);
        pushes.Then(
            [](const HttpRequest&, const ServerAnswers& server) {
                return Refusal(server, 409,
                               R"({"error":"clock_ahead","message":"ahead","server_time_ms":1714561200000})");
            },
            client->Options().MaxRestamps + 1);
    } else {
        store->AppendLocal(clock.Stamp(u"todo"_qs, u"long"_qs, u"notes"_qs, LongText(100 * 1024, u'n')));
        pushes.Then([](const HttpRequest&, const ServerAnswers&) -> HttpResponse {
            throw HttpStalledError(u"The request stalled: nothing was sent or received for 30000 ms."_qs, false);
        });
    }
    // The note's one stall fails the first synchronisation (nothing went); the clock's hold does not.
    EXPECT_EQ(Synchronize(), GetParam().serverClock ? "" : "stalled");
    const qsizetype requests = pushes.Carried().size();

    // Within the minute, a plain synchronisation sends nothing ...
    EXPECT_EQ(Synchronize(), "");
    EXPECT_EQ(pushes.Carried().size(), requests);
    ASSERT_EQ(client->State().HeldBackCount, 1);
    EXPECT_EQ(client->State().HeldBackCause, GetParam().serverClock ? HoldCause::ServerClock : HoldCause::Network);
    // ... and after RetryHeldBack the next synchronisation sends it, and nothing waits any longer.
    client->RetryHeldBack();
    EXPECT_EQ(Synchronize(), "");
    EXPECT_EQ(pushes.Carried().size(), requests + 1);
    EXPECT_EQ(store->PendingCount(), 0);
    EXPECT_EQ(client->State().HeldBackCount, 0);
    if (GetParam().serverClock)
        return;
    const auto broke = logger->Named(u"UploadBroke"_qs);
    ASSERT_EQ(broke.size(), 1);
    EXPECT_EQ(broke[0].Values.value(2).toString(), u"stalled"_qs);
    const auto held = logger->Named(u"OperationHeldBack"_qs);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].Values.value(1).toLongLong(), pushes.Bodies().front());
    EXPECT_TRUE(held[0].Values.value(2).toString().contains(u"100 kB"))
        << held[0].Values.value(2).toString().toStdString();
    const auto went = logger->Named(u"HeldBackSent"_qs);
    ASSERT_EQ(went.size(), 1);
    EXPECT_EQ(went[0].Values.value(0), held[0].Values.value(0));
}

// A server that keeps refusing (a link that keeps stalling the upload) costs no more than one retry
// a minute however often the user or the system asks (the sync command, the network's return, a
// resume): the first ask retries at once, an ask within a minute of a retry that failed waits for
// that minute. Once what was held back went through, the first ask of a new hold goes at once.
TEST_P(SyncPushFailureAsked, AskingAgainAndAgainRetriesAtMostOnceAMinute)
{
    const bool serverClock = GetParam().serverClock;
    const auto refuse = [&] {
        if (serverClock)
            pushes.Always([](const HttpRequest&, const ServerAnswers& server) {
                return Refusal(server, 409,
                               R"({"error":"clock_ahead","message":"ahead","server_time_ms":1714561200000})");
            });
        else
            pushes.Always([](const HttpRequest&, const ServerAnswers&) -> HttpResponse {
                throw HttpStalledError(u"The request stalled: nothing was sent or received for 30000 ms."_qs, false);
            });
    };
    int edits = 0;
    const auto edit = [&] {
        if (serverClock)
            Edits(1, u"e%1-"_qs.arg(++edits));
        else
            store->AppendLocal(
                clock.Stamp(u"todo"_qs, u"long%1"_qs.arg(++edits), u"notes"_qs, LongText(100 * 1024, u'n')));
    };
    refuse();
    edit();
    Synchronize();
    ASSERT_EQ(client->State().HeldBackCount, 1);
    // One retry sends the batch again after each re-stamp, or the held-back note alone.
    const qsizetype perRetry = serverClock ? client->Options().MaxRestamps + 1 : 1;

    // Asked every 5 seconds for three minutes.
    qsizetype requests = pushes.Carried().size();
    QList<int> retriedAt;
    for (int second = 0; second <= 180; second += 5) {
        if (second > 0)
            time->Advance(5s);
        client->RetryHeldBack();
        Synchronize();
        const qsizetype now = pushes.Carried().size();
        if (now != requests) {
            retriedAt.append(second);
            EXPECT_EQ(now - requests, perRetry) << second;
            requests = now;
        }
    }
    EXPECT_EQ(retriedAt, (QList<int>{0, 60, 120, 180}));
    EXPECT_EQ(client->State().HeldBackCount, 1);

    // The server takes it at the next minute's retry; a new hold's first ask then goes at once.
    pushes.Always({});
    time->Advance(client->Options().HeldBackRetry);
    Synchronize();
    ASSERT_EQ(store->PendingCount(), 0);
    ASSERT_EQ(client->State().HeldBackCount, 0);
    refuse();
    edit();
    Synchronize();
    ASSERT_EQ(client->State().HeldBackCount, 1);
    requests = pushes.Carried().size();
    time->Advance(5s);
    client->RetryHeldBack();
    Synchronize();
    EXPECT_EQ(pushes.Carried().size(), requests + perRetry);
}

// The spacing of the retries runs on the monotonic clock: a wall clock set back an hour after a
// retry keeps the next ask waiting for the minute since that retry, not for an hour more.
TEST_P(SyncPushFailureAsked, AWallClockSetBackKeepsNoAskWaiting)
{
    const bool serverClock = GetParam().serverClock;
    if (serverClock) {
        pushes.Always([](const HttpRequest&, const ServerAnswers& server) {
            return Refusal(server, 409, R"({"error":"clock_ahead","message":"ahead","server_time_ms":1714561200000})");
        });
        Edits(1);
    } else {
        pushes.Always([](const HttpRequest&, const ServerAnswers&) -> HttpResponse {
            throw HttpStalledError(u"The request stalled: nothing was sent or received for 30000 ms."_qs, false);
        });
        store->AppendLocal(clock.Stamp(u"todo"_qs, u"long"_qs, u"notes"_qs, LongText(100 * 1024, u'n')));
    }
    Synchronize();
    ASSERT_EQ(client->State().HeldBackCount, 1);
    const qsizetype perRetry = serverClock ? client->Options().MaxRestamps + 1 : 1;
    // The first ask of the hold goes at once, and is refused again.
    qsizetype requests = pushes.Carried().size();
    client->RetryHeldBack();
    Synchronize();
    ASSERT_EQ(pushes.Carried().size(), requests + perRetry);
    requests = pushes.Carried().size();

    // The wall clock is set back an hour; within the minute an ask waits, a minute on it goes.
    time->SetUtcNow(time->UtcNow().AddTicks(-3'600'000LL * 10'000));
    time->Advance(5s);
    client->RetryHeldBack();
    Synchronize();
    EXPECT_EQ(pushes.Carried().size(), requests);
    time->Advance(client->Options().HeldBackRetry - 5s);
    client->RetryHeldBack();
    Synchronize();
    EXPECT_EQ(pushes.Carried().size(), requests + perRetry);
    EXPECT_EQ(client->State().HeldBackCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Holds, SyncPushFailureAsked,
                         ::testing::Values(AskedCase{"AnUploadThatStalls", false}, AskedCase{"TheServersClock", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stall teaches the push to send no body over half the stalled one. Within a minute of it the
// cap holds; after that, a batch that goes through doubles it, and once it is back at the stalled
// size bodies of any size go again.
TEST_F(SyncPushFailure, TheUploadSizeAStallTaughtGrowsBackOnceUploadsGoThrough)
{
    Edits(40, u"a"_qs);
    pushes.Then([](const HttpRequest&, const ServerAnswers&) -> HttpResponse {
        throw HttpStalledError(u"The request stalled: nothing was sent or received for 30000 ms."_qs, false);
    });
    EXPECT_EQ(Synchronize(), "");
    const qsizetype stalled = pushes.Bodies().front();
    // Each synchronisation from here on: how many requests it made and whether every body kept
    // under half the stalled one.
    qsizetype seen = pushes.Carried().size();
    const auto next = [&](int edits, const QString& prefix) {
        Edits(edits, prefix);
        EXPECT_EQ(Synchronize(), "");
        const QList<qsizetype> bodies = pushes.Bodies().mid(seen);
        seen += bodies.size();
        return std::pair(bodies.size(), std::all_of(bodies.begin(), bodies.end(),
                                                    [stalled](qsizetype body) { return body <= stalled / 2; }));
    };

    // Within the minute: 40 more go in bodies under half the stalled one.
    const auto [within, capped] = next(40, u"b"_qs);
    EXPECT_GE(within, 2);
    EXPECT_TRUE(capped);

    // A minute on: the first batch is still cut, and once it went the rest goes whole; then bodies
    // of any size go.
    time->Advance(client->Options().HeldBackRetry);
    EXPECT_EQ(next(80, u"c"_qs), std::pair(qsizetype(2), false));
    EXPECT_EQ(next(100, u"d"_qs), std::pair(qsizetype(1), false));
    EXPECT_EQ(store->PendingCount(), 0);
}

} // namespace
