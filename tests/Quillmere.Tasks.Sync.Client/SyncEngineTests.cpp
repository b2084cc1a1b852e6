/*
 * Drives the sync client's background loop against a scripted server and checks which requests it
 * sends, which states it publishes and when it retries, stops or ends. The tests set up server
 * handlers first, then create and start the client, then wait for request counts or published
 * states. Timestamps and announced retry moments come from a fake clock, while the waits run in
 * real time because the loop works on other threads. A handler that may still answer after the
 * test body has returned holds its latch, counter and answers by value.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/SyncRequestDelay.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Foundation::Instant;
using Quillmere::Testing::Latch;
using Quillmere::Testing::ScriptedHttpTransport;
using Quillmere::Testing::SyncServerScript;
using States = QList<SyncState>;

namespace {

constexpr auto LongPolls = &SyncServerScript::IsLongPoll;
constexpr auto FullPulls = &SyncServerScript::IsFullPull;

// Whole seconds from now to the announced next attempt; the tick division drops any fraction. The
// state must carry a next attempt, since the optional is dereferenced without a check.
std::int64_t SecondsAhead(const SyncState& state, Instant now)
{
    return (state.NextAttempt->Ticks() - now.Ticks()) / Instant::TicksPerSecond;
}

bool HasStatus(const States& states, SyncStatus status)
{
    return std::any_of(states.begin(), states.end(), [status](const SyncState& s) { return s.Status == status; });
}

// Signs an account in before each test but creates no client, so that a test can replace server
// handlers before its own MakeClient and Start. The counts given to WaitForLongPolls are totals
// since the transport was made, so a test waiting for a second poll passes 2. A failed wait there
// ends only the helper, not the calling test.
class SyncEngine : public Quillmere::Testing::SyncEngineTest {
protected:
    void SetUp() override { SignIn(); }

    // Waits for the first long poll, so the loop is parked; a pause shows that nothing else follows.
    void WaitForLongPolls(int count) { ASSERT_TRUE(SyncServerScript::WaitForCount(*transport, LongPolls, count)); }
    // Sleeps in real time, because the fake clock does not hold back the loop's threads. That a
    // request or state does not come can only be shown over a span of time.
    static void Settle() { std::this_thread::sleep_for(200ms); }
};

} // namespace

TEST(SyncRetryDelay, DoublesFromTheBaseUpToTheCap)
{
    const SyncClientOptions options;
    // The wait is 2 s doubled once per failure after the first: the eighth gives 2 * 2^7 = 256 s,
    // and the ninth would give 512 s but is cut to 300 s. The counts 31, 32 and 1000 check that a
    // large exponent still ends at the cap instead of overflowing.
    const std::pair<int, std::int64_t> cases[] = {{1, 2},    {2, 4},    {3, 8},     {4, 16},  {5, 32},
                                                  {6, 64},   {7, 128},  {8, 256},   {9, 300}, {10, 300},
                                                  {31, 300}, {32, 300}, {1000, 300}};
    for (const auto& [failures, seconds] : cases)
        EXPECT_EQ(SyncClient::RetryDelay(failures, options), std::chrono::seconds(seconds)) << failures;

    // With a 1 ms base and a cap of 2^40 ms the cap is out of reach, so the limit on the doubling
    // itself shows: 31 failures give 2^30 ms, and 200 failures give the same.
    SyncClientOptions wide;
    wide.RetryBase = 1ms;
    wide.RetryCap = std::chrono::milliseconds(std::int64_t{1} << 40);
    EXPECT_EQ(SyncClient::RetryDelay(31, wide), std::chrono::milliseconds(std::int64_t{1} << 30));
    EXPECT_EQ(SyncClient::RetryDelay(200, wide), std::chrono::milliseconds(std::int64_t{1} << 30));

    // Failure counts start at one, so zero and negative counts are refused with an exception that
    // names the parameter.
    for (const int refused : {0, -1}) {
        try {
            SyncClient::RetryDelay(refused, options);
            ADD_FAILURE() << refused;
        } catch (const Quillmere::Foundation::ArgumentOutOfRangeException& error) {
            EXPECT_EQ(error.ParamName(), QStringLiteral("consecutiveFailures"));
        }
    }
}

TEST(SyncRequestDelayTest, RunsOnceAfterTheLastPoke)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    std::atomic<int> runs = 0;
    SyncRequestDelay delay([&runs] { ++runs; }, time);
    time->Advance(5s);
    EXPECT_EQ(runs, 0); // made stopped
    // This poke falls at 5.0 s of the fake clock and the next at 5.9 s. At 6.8 s nothing has run
    // although the first poke is 1.8 s old, so the second one restarted the wait; 6.9 s is exactly
    // one second after it, and the callback runs.
    delay.Poke();
    time->Advance(900ms);
    delay.Poke();
    time->Advance(900ms);
    EXPECT_EQ(runs, 0);
    time->Advance(100ms);
    EXPECT_EQ(runs, 1);
    time->Advance(10s);
    EXPECT_EQ(runs, 1); // no period
    // A poke after Dispose must arm nothing; the 2 s that follow are twice the delay, so a timer
    // still alive would raise the count.
    delay.Dispose();
    delay.Poke();
    time->Advance(2s);
    EXPECT_EQ(runs, 1);

    // A missing callback is refused on construction, not at the first run.
    try {
        SyncRequestDelay missing(nullptr, time);
        ADD_FAILURE();
    } catch (const Quillmere::Foundation::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), QStringLiteral("request"));
    }
}

TEST_F(SyncEngine, StartNeedsASharedClientAndStartsOnce)
{
    // This client lives on the stack, so no shared pointer owns it. A running loop keeps a share
    // of its client, which it cannot get here, and Start throws.
    SyncClient plain(store, Http(), std::nullopt, time, protector, nullptr, logger);
    EXPECT_THROW(plain.Start(), Quillmere::Foundation::InvalidOperationException);

    MakeClient();
    client->Start();
    // A second loop would show up as a second full pull and a second long poll in the counts
    // below.
    client->Start();
    WaitForLongPolls(1);
    Settle();
    EXPECT_EQ(SyncServerScript::Count(*transport, FullPulls), 1);
    EXPECT_EQ(SyncServerScript::Count(*transport, LongPolls), 1);
    // The first synchronisation refreshed the capabilities by force.
    EXPECT_EQ(transport->Requests().front().Url.path(), QStringLiteral("/v1/capabilities"));
}

TEST_F(SyncEngine, RequestsBeforeStartAreDropped)
{
    MakeClient();
    for (int i = 0; i < 3; ++i)
        client->RequestSync();
    // Requests do not add up: three of them leave a single pending wake.
    EXPECT_EQ(client->Wake()->Count(), 1);
    client->Start();
    // Start has discarded the early wake. Had it stayed, the loop would synchronise a second time
    // right after its first run, and the full pull count below would be 2.
    EXPECT_EQ(client->Wake()->Count(), 0);
    WaitForLongPolls(1);
    Settle();
    EXPECT_EQ(SyncServerScript::Count(*transport, FullPulls), 1);
    EXPECT_EQ(SyncServerScript::Count(*transport, LongPolls), 1);
    // The one open request is the long poll that the loop is parked on.
    EXPECT_EQ(transport->InFlight(), 1);
    const States seen = states.States();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].Status, SyncStatus::Syncing);
    EXPECT_EQ(seen[1].Status, SyncStatus::Idle);
    // Nothing advances the fake clock in this test, so the moment of success equals the current
    // time exactly.
    EXPECT_EQ(seen[1].LastSuccess, time->UtcNow());
    EXPECT_EQ(logger->Named(QStringLiteral("SyncDone")).size(), 1);
}

TEST_F(SyncEngine, TenRequestsDuringOneSynchronisationCauseExactlyOneMore)
{
    // The script may still answer a request after the body returns, so it owns what it touches.
    auto release = std::make_shared<Latch>();
    auto fullPulls = std::make_shared<std::atomic<int>>(0);
    server.FullPull = [release, fullPulls, answers = answers](const HttpRequest&, std::stop_token token) {
        // Only the first full pull is held at the latch; the second, caused by the requests,
        // answers at once. The token also ends the wait, so a cancelled request does not hang.
        if (++*fullPulls == 1)
            release->Wait(token);
        return SyncServerScript::EmptyPage(answers);
    };
    MakeClient();
    client->Start();
    ASSERT_TRUE(SyncServerScript::WaitForCount(*transport, FullPulls, 1));
    // The loop is inside the held pull and cannot take a wake, so all ten requests fall into the
    // same synchronisation and leave one wake between them.
    for (int i = 0; i < 10; ++i)
        client->RequestSync();
    EXPECT_EQ(client->Wake()->Count(), 1);
    release->Open();
    // Each of the two synchronisations ends in one Idle state, so the second Idle marks the end of
    // the extra run.
    ASSERT_TRUE(states.WaitFor([](const States& s) {
        return std::count_if(s.begin(), s.end(), [](const SyncState& x) { return x.Status == SyncStatus::Idle; }) == 2;
    }));
    WaitForLongPolls(1);
    Settle();
    EXPECT_EQ(*fullPulls, 2);
    EXPECT_EQ(SyncServerScript::Count(*transport, FullPulls), 2);
    EXPECT_EQ(client->Wake()->Count(), 0);
}

TEST_F(SyncEngine, FailuresBackOffTwoFourEightUpToFiveMinutesAndRequestsRetryAtOnce)
{
    // Each attempt takes a second of the fake clock, so every announced next attempt is new.
    server.FullPull = [this](const HttpRequest&, std::stop_token) {
        time->Advance(1s);
        return answers.Json(500, R"({"error":"server_error","message":"boom"})");
    };
    // Guards both lists, which the subscriber fills on the publishing thread while the test body
    // reads them.
    std::mutex mutex;
    QList<SyncState> retries; // the states that announced a new next attempt
    QList<std::int64_t> ahead;
    MakeClient();
    // Each announced retry is asked for at once, so the system-clock wait never runs out. Later
    // states copy the announced next attempt until the loop replaces it.
    client->StateChanged().Subscribe([&](const SyncState& state) {
        // The lock is still held when RequestSync is called below, so that call must not publish a
        // state on this thread: the subscriber would lock the same mutex twice.
        std::lock_guard lock(mutex);
        const std::optional<Instant> previous = retries.isEmpty() ? std::nullopt : retries.back().NextAttempt;
        // Counts an announcement only when its moment differs from the last one kept. At the cap,
        // failures 9 and 10 both wait 300 s, and only the second that passes during each attempt
        // tells their moments apart.
        if (state.NextAttempt && state.NextAttempt != previous) {
            retries.append(state);
            // Measured inside the callback, while the fake clock still stands where the retry was
            // announced; the next attempt moves it on by a second.
            ahead.append(SecondsAhead(state, time->UtcNow()));
            // After the eleventh announcement no request follows, so the loop stays in its 300 s
            // wait and the lists keep eleven entries for the checks.
            if (retries.size() < 11)
                client->RequestSync();
        }
    });
    client->Start();
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return retries.size();
    };
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (count() < 11 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    std::lock_guard lock(mutex);
    ASSERT_EQ(retries.size(), 11);
    for (const SyncState& state : retries) {
        EXPECT_EQ(state.Status, SyncStatus::Error);
        EXPECT_EQ(state.ErrorCode, QStringLiteral("server_error"));
        EXPECT_EQ(state.Error, QStringLiteral("Pull refused (server_error): boom"));
    }
    EXPECT_EQ(ahead, (QList<std::int64_t>{2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300}));
    const auto retryLog = logger->Named(QStringLiteral("SyncRetry"));
    ASSERT_GE(retryLog.size(), 11);
    // Index 8 is the ninth retry, and its first logged value is 9.
    EXPECT_EQ(retryLog[8].Values.value(0).toInt(), 9);
    // The first error of each attempt keeps the previous next attempt until the loop replaces it.
    const States seen = states.States();
    const auto firstError =
        std::find_if(seen.begin(), seen.end(), [](const SyncState& s) { return s.Status == SyncStatus::Error; });
    ASSERT_NE(firstError, seen.end());
    // No retry had been announced before the first failure, so the value it keeps is empty.
    EXPECT_FALSE(firstError->NextAttempt.has_value());
}

TEST_F(SyncEngine, UnauthorizedLongPollSignsOutAndWaitsForARequest)
{
    auto longPolls = std::make_shared<std::atomic<int>>(0);
    server.LongPoll = [longPolls, answers = answers](const HttpRequest& request, std::stop_token token) {
        // Only the first long poll is refused; later ones hang, so the loop can park again once a
        // request has restarted it.
        if (++*longPolls == 1)
            return answers.Json(401, R"({"error":"token_revoked","message":"revoked"})");
        return ScriptedHttpTransport::Hang()(request, token);
    };
    MakeClient();
    client->Start();
    ASSERT_TRUE(states.WaitFor([](const States& s) { return HasStatus(s, SyncStatus::SignedOut); }));
    // The pause comes before the states are read, so that a wrong retry or a later state would
    // show up in the last entry.
    Settle();
    const States seen = states.States();
    const SyncState last = seen.back();
    EXPECT_EQ(last.Status, SyncStatus::SignedOut);
    EXPECT_EQ(last.ErrorCode, QStringLiteral("token_revoked"));
    EXPECT_FALSE(last.NextAttempt.has_value());
    EXPECT_FALSE(HasStatus(seen, SyncStatus::Error));
    EXPECT_EQ(SyncServerScript::Count(*transport, FullPulls), 1); // no retry on its own
    EXPECT_EQ(logger->Named(QStringLiteral("SyncRetry")).size(), 0);

    // A request brings the loop back: it runs a second full pull and then opens a second long
    // poll. Idle is published before that poll is sent, so waiting for the poll is enough to read
    // the last state.
    client->RequestSync();
    WaitForLongPolls(2);
    EXPECT_EQ(SyncServerScript::Count(*transport, FullPulls), 2);
    EXPECT_EQ(states.States().back().Status, SyncStatus::Idle);
}

TEST_F(SyncEngine, HaltEndsTheLoopForGood)
{
    // A local change gives the client something to push; the refusal that halts it is the answer
    // to that push.
    DeviceClock clock(store->DeviceId(), time);
    store->AppendLocalBatch(
        {clock.Stamp(QStringLiteral("todo"), QStringLiteral("t1"), QStringLiteral("title"), QStringLiteral("\"x\""))});
    server.Push = [answers = answers](const HttpRequest&, std::stop_token) {
        return answers.Json(409, R"({"error":"schema_too_new","message":"newer","supported_schema_version":0})");
    };
    MakeClient();
    client->Start();
    ASSERT_TRUE(states.WaitFor([](const States& s) { return HasStatus(s, SyncStatus::Halted); }));
    const SyncState halted = states.States().back();
    EXPECT_EQ(halted.ErrorCode, QStringLiteral("schema_too_new"));
    // The refused operation is still counted as pending: a halt does not drop local changes.
    EXPECT_EQ(halted.PendingCount, 1);
    EXPECT_FALSE(halted.NextAttempt.has_value());
    // The loop has ended: its stop completes at once and nothing more is sent.
    EXPECT_TRUE(Quillmere::Foundation::Async::WaitFinished(client->StopAsync(), {}, 5s));
    // Taken after the loop has ended, so any later request would come from RequestSync or Start
    // reviving it.
    const int sent = transport->RequestCount();
    client->RequestSync();
    client->Start();
    Settle();
    EXPECT_EQ(transport->RequestCount(), sent);
    EXPECT_EQ(states.States().size(), 2u); // Syncing, Halted
}

TEST_F(SyncEngine, StopDuringALongPollCancelsItAndCompletes)
{
    // This also installs the script on the transport, which the second client below shares.
    MakeClient();
    // A client never started stops at once.
    const QFuture<void> idleStop = client->StopAsync();
    EXPECT_TRUE(idleStop.isFinished());

    auto started = SyncClient::Create(store, Http(), std::nullopt, time, protector, nullptr, logger);
    started->Start();
    WaitForLongPolls(1);
    const QFuture<void> stop = started->StopAsync();
    ASSERT_TRUE(Quillmere::Foundation::Async::WaitFinished(stop, {}, 5s));
    // WaitFinished only tells that the stop ended; Await would rethrow an error, so this shows
    // that the cancelled poll does not surface as one.
    EXPECT_NO_THROW(Quillmere::Foundation::Async::Await(stop));
    // The transport may count the cancelled request as open for a moment after the stop completes,
    // so the count is polled.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (transport->InFlight() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(transport->InFlight(), 0);
    // TearDown disposes only the fixture's own client, so this one is disposed here.
    started->Dispose();
}

TEST_F(SyncEngine, LongPollWithNewOperationsPublishesIdleNeverSyncing)
{
    auto answer = std::make_shared<Latch>();
    auto longPolls = std::make_shared<std::atomic<int>>(0);
    server.LongPoll = [answer, longPolls, answers = answers](const HttpRequest& request, std::stop_token token) {
        // The first long poll waits for the latch and then delivers one operation; later ones
        // hang, so exactly one answer with new data arrives.
        if (++*longPolls > 1)
            return ScriptedHttpTransport::Hang()(request, token);
        answer->Wait(token);
        return answers.Json(
            200, R"({"operations":[{"seq":7,"operation":{"op_id":"001714560000000-000000-dev-other:title",)"
                 R"("device":"dev-other","hlc":"001714560000000-000000-dev-other","entity_type":"todo",)"
                 R"("entity_id":"r1","field":"title","value":"\"remote\""}}],"next_after":7,"has_more":false})");
    };
    MakeClient();
    client->Start();
    WaitForLongPolls(1);
    const int before = states.States().size();
    // Moves the clock so that the success published after the poll differs from that of the first
    // synchronisation.
    time->Advance(5s);
    answer->Open();
    WaitForLongPolls(2);
    Settle();
    const States seen = states.States();
    // Exactly one state was added and it is Idle, which leaves no room for a Syncing state in
    // between.
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().Status, SyncStatus::Idle);
    EXPECT_EQ(seen.back().LastSuccess, time->UtcNow());
    EXPECT_NE(seen[before - 1].LastSuccess, seen.back().LastSuccess);
    // The cursor has moved to the answer's next_after, 7, without another full pull.
    EXPECT_EQ(store->PullCursor(), 7);
    EXPECT_EQ(SyncServerScript::Count(*transport, FullPulls), 1);
}

TEST_F(SyncEngine, FailedLongPollEntersBackOff)
{
    auto longPolls = std::make_shared<std::atomic<int>>(0);
    server.LongPoll = [longPolls](const HttpRequest& request, std::stop_token token) -> HttpResponse {
        // The error is thrown by the transport, with no server answer behind it, which is why the
        // published state has a message but no error code.
        if (++*longPolls == 1)
            throw Quillmere::Foundation::HttpRequestError(QStringLiteral("reset"));
        return ScriptedHttpTransport::Hang()(request, token);
    };
    MakeClient();
    client->Start();
    // Waits for a next attempt and not just for Error, because the first Error state of an attempt
    // comes without one.
    ASSERT_TRUE(states.WaitFor([](const States& s) { return !s.isEmpty() && s.back().NextAttempt.has_value(); }));
    const SyncState retry = states.States().back();
    EXPECT_EQ(retry.Status, SyncStatus::Error);
    EXPECT_EQ(retry.Error, QStringLiteral("reset"));
    EXPECT_FALSE(retry.ErrorCode.has_value());
    EXPECT_EQ(SecondsAhead(retry, time->UtcNow()), 2);
}

TEST_F(SyncEngine, SignOutDuringALongPollPublishesSignedOutThenNotSignedIn)
{
    MakeClient();
    client->Start();
    WaitForLongPolls(1);
    Quillmere::Foundation::Async::Await(client->SignOutAsync());
    // Both signed-out states carry the code signed_out, so only their messages tell them apart.
    // This one is last, so the "Signed out." state found below must have come before it.
    ASSERT_TRUE(states.WaitFor(
        [](const States& s) { return !s.isEmpty() && s.back().Error == QStringLiteral("Not signed in."); }));
    const States seen = states.States();
    const auto signedOut = std::find_if(seen.begin(), seen.end(),
                                        [](const SyncState& s) { return s.Error == QStringLiteral("Signed out."); });
    ASSERT_NE(signedOut, seen.end());
    EXPECT_EQ(signedOut->Status, SyncStatus::SignedOut);
    EXPECT_EQ(signedOut->ErrorCode, QStringLiteral("signed_out"));
    EXPECT_EQ(seen.back().Status, SyncStatus::SignedOut);
    EXPECT_EQ(seen.back().ErrorCode, QStringLiteral("signed_out"));
    EXPECT_FALSE(client->IsSignedIn());
    // Signing out ends the session, but the store still remembers which account was last used.
    EXPECT_EQ(store->LastAccountId(), QStringLiteral("acc-1"));
    // The loop waits without limit now.
    const int sent = transport->RequestCount();
    Settle();
    EXPECT_EQ(transport->RequestCount(), sent);
}

namespace {

// Forwards to the scripted transport but blocks inside a long poll, ignoring cancellation, until
// released: a transport that cannot abort a request.
class StubbornTransport final : public Quillmere::Foundation::IHttpTransport {
public:
    StubbornTransport(std::shared_ptr<ScriptedHttpTransport> inner, Quillmere::Testing::ServerAnswers answers)
        : m_inner(std::move(inner)), m_answers(std::move(answers))
    {
    }
    // Blocks the calling thread itself for a long poll and then returns a finished future; other
    // requests go on to the scripted transport with their token and deadline.
    QFuture<HttpResponse> SendAsync(HttpRequest request, std::stop_token token,
                                    std::optional<std::chrono::milliseconds> deadline) override
    {
        if (SyncServerScript::IsLongPoll(request)) {
            // Raised before the wait, so a test that sees 1 knows that the loop has reached the
            // blocking call.
            ++Blocked;
            // An empty stop token can never be stopped, so only Open ends this wait.
            Release.Wait({});
            return Quillmere::Foundation::Async::FromResult(SyncServerScript::EmptyPage(m_answers));
        }
        return m_inner->SendAsync(std::move(request), token, deadline);
    }
    std::atomic<int> Blocked = 0;
    Latch Release;

private:
    std::shared_ptr<ScriptedHttpTransport> m_inner;
    Quillmere::Testing::ServerAnswers m_answers;
};

} // namespace

TEST_F(SyncEngine, DisposeAfterATimedOutStopFreesNothingTheLateLoopUses)
{
    auto stubborn = std::make_shared<StubbornTransport>(transport, answers);
    MakeClient(stubborn);
    std::atomic<bool> disposed = false;
    std::atomic<int> afterDispose = 0;
    // Counts only states that arrive once disposed is set; the late loop must not reach
    // subscribers after Dispose.
    client->StateChanged().Subscribe([&](const SyncState&) {
        if (disposed)
            ++afterDispose;
    });
    client->Start();
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (stubborn->Blocked == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(stubborn->Blocked, 1);

    // The loop is stuck in the transport, so the stop cannot complete and the wait runs into its
    // 100 ms limit.
    EXPECT_FALSE(Quillmere::Foundation::Async::WaitFinished(client->StopAsync(), {}, 100ms));
    client->Dispose();
    disposed = true;
    // Watches the client's lifetime without prolonging it.
    std::weak_ptr<SyncClient> alive = client;
    // With the pointer empty, TearDown also skips its own stop and Dispose.
    client.reset(); // the host drops its share; the loop still holds one
    EXPECT_FALSE(alive.expired());

    // Once released, the loop can finish and drop the last share, which frees the client on a
    // thread of its own timing; hence the polling for expiry.
    stubborn->Release.Open();
    const auto freed = std::chrono::steady_clock::now() + 10s;
    while (!alive.expired() && std::chrono::steady_clock::now() < freed)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(afterDispose, 0);
}
