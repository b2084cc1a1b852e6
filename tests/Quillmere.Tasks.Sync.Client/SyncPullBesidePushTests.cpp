// Pages pulled beside a push under way: a push that takes longer than a moment has pages pulled
// beside it, each on its own request, so that other devices' edits arrive while an upload stalls;
// what a page teaches the clock holds through a re-stamp of that push; a sign-out the pulls meet
// ends the push, the push's halt and a stop end the pulls; a quick push costs no request beside it.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

#include <QUrlQuery>

#include <atomic>
#include <functional>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Foundation::OperationCanceledException;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::PushRequest;
using Quillmere::Tasks::Sync::Core::SyncJsonContext;
using Quillmere::Testing::Latch;
using Quillmere::Testing::ScriptedHttpTransport;
using Quillmere::Testing::ServerAnswers;
using Quillmere::Testing::SyncServerScript;

namespace {

const QByteArray Accepted = R"({"max_seq":1,"accepted":1,"duplicates":0})";
const QString Other = u"0ther0device"_qs;

// One page holding another device's title of the to-do, stamped so, after which the cursor is next.
HttpResponse PageOf(const ServerAnswers& server, const QString& todo, const QString& stamp, std::int64_t next)
{
    const QString operation =
        uR"({"seq":%1,"operation":{"op_id":"%2:title","device":"%3","hlc":"%2","entity_type":"todo",)"
        uR"("entity_id":"%4","field":"title","value":"\"from the other device\""}})"_qs.arg(next)
            .arg(stamp, Other, todo);
    return server.Json(200, "{\"operations\":[" + operation.toUtf8() + "],\"next_after\":" + QByteArray::number(next) +
                                ",\"has_more\":false}");
}

QString StampAt(std::int64_t milliseconds, const QString& device = Other)
{
    return HlcStamp::Format(milliseconds, 0, device);
}

class SyncPullBesidePush : public Quillmere::Testing::SyncEngineTest {
protected:
    void SetUp() override
    {
        SignIn();
        // A full pull answers at once with nothing after the cursor it was given.
        server.FullPull = [this](const HttpRequest& request, std::stop_token) {
            return server.EmptyPage(QUrlQuery(request.Url).queryItemValue(u"after"_qs).toLongLong());
        };
        server.Push = [this](const HttpRequest& request, std::stop_token token) {
            std::function<HttpResponse(const HttpRequest&, std::stop_token)> answer;
            {
                std::lock_guard lock(m_mutex);
                answer = push;
            }
            return answer ? answer(request, token) : answers.Json(200, Accepted);
        };
        server.Install(*transport);
        // A push whose upload stalls ends only when its token stops: no stall limit comes first.
        SyncClientOptions options;
        options.StallLimit = 1h;
        client = SyncClient::Create(store, Http(), options, time, protector, nullptr, logger);
        client->StateChanged().Subscribe([this](const SyncState& state) { states.Add(state); });
    }

    void Pushes(std::function<HttpResponse(const HttpRequest&, std::stop_token)> answer)
    {
        std::lock_guard lock(m_mutex);
        push = std::move(answer);
    }
    // A push that stalls: answered only once the latch opens, else cut by its token.
    static std::function<HttpResponse(const HttpRequest&, std::stop_token)> StallUntil(Latch& latch,
                                                                                       HttpResponse answer)
    {
        return [&latch, answer](const HttpRequest&, std::stop_token token) {
            if (!latch.Wait(token))
                throw OperationCanceledException();
            return answer;
        };
    }
    Operation Local(const QString& todo)
    {
        const Operation op = client->Clock()->Stamp(u"todo"_qs, todo, u"title"_qs, u"\"mine\""_qs);
        store->AppendLocal(op);
        return op;
    }
    QString Title(const QString& todo) { return store->FieldValue(u"todo"_qs, todo, u"title"_qs); }
    int Count(bool (*kind)(const HttpRequest&)) const { return SyncServerScript::Count(*transport, kind); }
    static bool IsPush(const HttpRequest& request) { return request.Url.path() == u"/v1/sync/push"; }

    std::function<HttpResponse(const HttpRequest&, std::stop_token)> push;

private:
    std::mutex m_mutex;
};

} // namespace

TEST_F(SyncPullBesidePush, WhileAPushIsUnderWayOtherDevicesPagesArriveBesideItAndItsEndEndsThem)
{
    // A quick push: no request goes beside it.
    Local(u"t1"_qs);
    client->Synchronize(0, {});
    EXPECT_EQ(Count(&SyncServerScript::IsLongPoll), 0);
    EXPECT_EQ(Count(&SyncServerScript::IsFullPull), 1);

    Latch release;
    Pushes(StallUntil(release, answers.Json(200, Accepted)));
    const QString remote = StampAt(time->UtcNow().ToUnixMilliseconds() + 60'000);
    std::atomic<int> polls{0};
    server.LongPoll = [&polls, remote, answers = answers](const HttpRequest& request, std::stop_token token) {
        if (polls++ == 0)
            return PageOf(answers, u"r1"_qs, remote, 1);
        return ScriptedHttpTransport::Hang()(request, token);
    };
    Local(u"t2"_qs);
    const auto started = std::chrono::steady_clock::now();
    const QFuture<void> sync = client->SynchronizeAsync(0, {});

    // The other device's edit arrives while the upload still stalls, and the clock has learnt it.
    ASSERT_TRUE(SyncServerScript::Eventually([&] { return Title(u"r1"_qs) == u"\"from the other device\""_qs; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, SyncClient::PullBesidePushAfter);
    EXPECT_FALSE(sync.isFinished());
    EXPECT_EQ(store->PendingCount(), 1);
    EXPECT_EQ(store->PullCursor(), 1);
    EXPECT_GT(client->Clock()->Next(), remote);
    EXPECT_EQ(client->State().Status, SyncStatus::Syncing);
    // Then one long poll after another beside the push.
    ASSERT_TRUE(SyncServerScript::WaitForCount(*transport, &SyncServerScript::IsLongPoll, 2));

    // The push ends: so does the long poll beside it, and the synchronisation pulls once more.
    const int fullPulls = Count(&SyncServerScript::IsFullPull);
    release.Open();
    ASSERT_TRUE(Quillmere::Foundation::Async::WaitFinished(sync, {}, 10s));
    Quillmere::Foundation::Async::Await(sync);
    EXPECT_EQ(Count(&SyncServerScript::IsFullPull), fullPulls + 1);
    EXPECT_TRUE(SyncServerScript::Eventually([&] { return transport->InFlight() == 0; }));
    EXPECT_EQ(store->PendingCount(), 0);
    EXPECT_EQ(client->State().Status, SyncStatus::Idle);
    EXPECT_EQ(client->Received(), 1);
}

// A page applied while the push is refused and re-stamped: the stamps the page brought before the
// re-stamp are the floor of the re-stamped edits, and those it brought after it stay in the clock.
TEST_F(SyncPullBesidePush, WhatPagesBesideAPushTeachTheClockHoldsThroughItsRestamp)
{
    // This device's clock is ten minutes ahead of the server's; another device's edit the server
    // took lies four minutes ahead of it (within its tolerance), the next one five.
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    const std::int64_t serverTime = now - 600'000;
    const QString before = StampAt(serverTime + 240'000);
    const QString after = StampAt(serverTime + 300'000);
    const Operation mine = Local(u"t1"_qs);
    Local(u"t2"_qs);
    // The server's answers state its time.
    answers.SetSkew(-600'000);

    Latch refuse;
    Latch accept;
    Latch restamped;
    std::atomic<int> pushes{0};
    Pushes([&](const HttpRequest& request, std::stop_token token) {
        if (pushes++ == 0)
            return StallUntil(refuse, answers.Json(409, QStringLiteral(R"({"error":"clock_ahead","message":"ahead",)"
                                                                       R"("server_time_ms":%1,"max_skew_ms":300000})")
                                                            .arg(serverTime)
                                                            .toUtf8()))(request, token);
        return StallUntil(accept, answers.Json(200, Accepted))(request, token);
    });
    std::atomic<int> polls{0};
    server.LongPoll = [&](const HttpRequest& request, std::stop_token token) {
        const int poll = polls++;
        if (poll == 0)
            return PageOf(answers, u"r1"_qs, before, 1);
        if (poll == 1 && restamped.Wait(token))
            return PageOf(answers, u"r2"_qs, after, 2);
        return ScriptedHttpTransport::Hang()(request, token);
    };
    const QFuture<void> sync = client->SynchronizeAsync(0, {});

    // The first page comes in before the push is refused, the second once the re-stamped batch
    // is on its way.
    ASSERT_TRUE(SyncServerScript::Eventually([&] { return Title(u"r1"_qs) == u"\"from the other device\""_qs; }));
    refuse.Open();
    ASSERT_TRUE(SyncServerScript::Eventually([&] { return Count(&IsPush) == 2; }));
    restamped.Open();
    ASSERT_TRUE(SyncServerScript::Eventually([&] { return Title(u"r2"_qs) == u"\"from the other device\""_qs; }));
    accept.Open();
    ASSERT_TRUE(Quillmere::Foundation::Async::WaitFinished(sync, {}, 10s));
    Quillmere::Foundation::Async::Await(sync);
    EXPECT_EQ(store->PendingCount(), 0);

    EXPECT_TRUE(SyncServerScript::Eventually([&] { return transport->InFlight() == 0; }));

    // Re-stamped above the page that came first, under the server's tolerance.
    QList<HttpRequest> pushed = transport->Requests();
    pushed.removeIf([](const HttpRequest& request) { return !IsPush(request); });
    ASSERT_EQ(pushed.size(), 2);
    const PushRequest second = SyncJsonContext::DeserializeUtf8<PushRequest>(pushed.last().Body);
    ASSERT_EQ(second.Operations->size(), 2);
    for (const auto& op : *second.Operations) {
        EXPECT_GT(op.Hlc, before);
        EXPECT_LT(op.Hlc, StampAt(serverTime + 300'000, client->DeviceId()));
        EXPECT_NE(op.OpId, mine.OpId);
    }
    // Every stamp from now on lies above the page that came after the re-stamp.
    EXPECT_EQ(client->Clock()->Now() - client->Clock()->UncorrectedNow(), -600'000);
    EXPECT_GT(client->Clock()->Next(), after);
}

TEST_F(SyncPullBesidePush, ASignOutThePullsBesideItMeetEndsThePush)
{
    Latch never;
    Pushes(StallUntil(never, answers.Json(200, Accepted)));
    const auto revoked = [this](const HttpRequest&, std::stop_token) {
        return answers.Json(401, R"({"error":"token_revoked","message":"gone"})");
    };
    server.FullPull = revoked;
    server.LongPoll = revoked;
    Local(u"t1"_qs);

    const QFuture<void> sync = client->SynchronizeAsync(0, {});
    ASSERT_TRUE(Quillmere::Foundation::Async::WaitFinished(sync, {}, 10s));
    EXPECT_THROW(Quillmere::Foundation::Async::Await(sync), SyncSignedOutException);
    EXPECT_TRUE(SyncServerScript::Eventually([&] { return transport->InFlight() == 0; }));
    EXPECT_EQ(client->State().Status, SyncStatus::SignedOut);
    EXPECT_EQ(client->State().ErrorCode, u"token_revoked"_qs);
    EXPECT_EQ(store->PendingCount(), 1);
}

TEST_F(SyncPullBesidePush, AHaltOfThePushEndsThePullsBesideIt)
{
    Pushes([this](const HttpRequest&, std::stop_token) {
        // Refused for good once a long poll waits beside it.
        EXPECT_TRUE(SyncServerScript::WaitForCount(*transport, &SyncServerScript::IsLongPoll, 1));
        return answers.Json(409, R"({"error":"schema_too_new","message":"m","supported_schema_version":0})");
    });
    Local(u"t1"_qs);

    const QFuture<void> sync = client->SynchronizeAsync(0, {});
    ASSERT_TRUE(Quillmere::Foundation::Async::WaitFinished(sync, {}, 20s));
    EXPECT_THROW(Quillmere::Foundation::Async::Await(sync), SyncHaltedException);
    EXPECT_TRUE(SyncServerScript::Eventually([&] { return transport->InFlight() == 0; }));
    EXPECT_EQ(client->State().Status, SyncStatus::Halted);
    EXPECT_EQ(Count(&SyncServerScript::IsLongPoll), 1);
}

TEST_F(SyncPullBesidePush, StoppingTheLoopEndsAPushAndThePullsBesideIt)
{
    Latch never;
    Pushes(StallUntil(never, answers.Json(200, Accepted)));
    Local(u"t1"_qs);
    client->Start();
    ASSERT_TRUE(SyncServerScript::WaitForCount(*transport, &SyncServerScript::IsLongPoll, 1, 20s));
    EXPECT_EQ(transport->InFlight(), 2);

    EXPECT_TRUE(Quillmere::Foundation::Async::WaitFinished(client->StopAsync(), {}, 10s));
    EXPECT_TRUE(SyncServerScript::Eventually([&] { return transport->InFlight() == 0; }));
    for (const SyncState& state : states.States())
        EXPECT_NE(state.Status, SyncStatus::Error) << state.Error.value_or(QString()).toStdString();
    EXPECT_EQ(store->PendingCount(), 1);
}
