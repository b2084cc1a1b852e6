// The server's own time (forward with the wall clock at once; back with it only when it lies more
// than the tolerance behind, which is logged; from the wall clock at a start) and the stamps it takes
// against it, on a clock the test moves.
#include "ServerTestSupport.h"
#include "tests/Quillmere.Tasks.SyncServer/NginxProxy.h"

#include "Quillmere.Tasks.SyncServer/ServerClock.h"

#include "Quillmere.Foundation/TimeProvider.h"

#include <QMutex>

#include <functional>

using namespace Quillmere::Testing;
using namespace Quillmere::Tasks::Sync::Core;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::SyncServer::ServerClock;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t Minute = 60'000;
constexpr std::int64_t Hour = 60 * Minute;
constexpr std::int64_t Tolerance = 300'000;

// Now on a whole second plus a quarter, so that Date's whole seconds differ from the milliseconds.
std::int64_t StartingTime()
{
    return NowMs() / 1000 * 1000 + 250;
}

// The lines the server's time writes when it steps back: each one's step in milliseconds and text.
class StepBackLog final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& event) override
    {
        if (event.EventName != u"ServerTimeBack")
            return;
        QMutexLocker lock(&m_mutex);
        m_levels.append(event.Level);
        m_steps.append(event.Values.value(0).toLongLong());
        m_lines.append(Quillmere::Foundation::FormatLogTemplate(event.MessageTemplate, event.Values));
    }
    // The steps logged since the last call.
    QList<std::int64_t> TakeSteps()
    {
        QMutexLocker lock(&m_mutex);
        for (const auto level : std::as_const(m_levels))
            EXPECT_EQ(level, Quillmere::Foundation::LogLevel::Warning);
        m_levels.clear();
        return std::exchange(m_steps, {});
    }
    QStringList Lines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    QMutex m_mutex;
    QList<Quillmere::Foundation::LogLevel> m_levels;
    QList<std::int64_t> m_steps;
    QStringList m_lines;
};

// Advance is time passing (wall clock and monotonic reading together); SetUtcNow sets the wall clock
// alone, as a user or a time service does. A restart is a new clock over the same provider. Each
// step is read twice: a step back is followed and logged once.
TEST(ServerClockTests, FollowsTheWallClockForwardAtOnceAndBackOnlyPastTheTolerance)
{
    const std::int64_t t0 = StartingTime();
    FakeTimeProvider time(Instant::FromUnixMilliseconds(t0));
    auto log = std::make_shared<StepBackLog>();
    auto clock = std::make_unique<ServerClock>(time, Tolerance, log);
    const auto wall = [&](std::int64_t ms) { time.SetUtcNow(Instant::FromUnixMilliseconds(ms)); };
    const struct {
        const char* Name;
        std::function<void()> Change;
        std::int64_t Expected;
        QList<std::int64_t> Logged; // the step back logged, if any
    } steps[] = {
        {"made", [] {}, t0, {}},
        {"time passes", [&] { time.Advance(5s); }, t0 + 5'000, {}},
        {"the wall clock set forward an hour", [&] { wall(t0 + 5'000 + Hour); }, t0 + 5'000 + Hour, {}},
        {"time passes after it", [&] { time.Advance(1s); }, t0 + 6'000 + Hour, {}},
        {"the wall clock put right: back an hour", [&] { wall(t0 + 6'000); }, t0 + 6'000, {Hour}},
        {"back four minutes, under the tolerance", [&] { wall(t0 + 6'000 - 4 * Minute); }, t0 + 6'000, {}},
        {"time passes after it: it runs on from where it was", [&] { time.Advance(2s); }, t0 + 8'000, {}},
        {"back four minutes more: eight behind in all",
         [&] { wall(t0 + 8'000 - 8 * Minute); },
         t0 + 8'000 - 8 * Minute,
         {8 * Minute}},
        {"set right again: forward", [&] { wall(t0 + 8'000); }, t0 + 8'000, {}},
        {"back by the tolerance exactly", [&] { wall(t0 + 8'000 - Tolerance); }, t0 + 8'000, {}},
        {"back one millisecond more",
         [&] { wall(t0 + 8'000 - Tolerance - 1); },
         t0 + 8'000 - Tolerance - 1,
         {Tolerance + 1}},
        {"set right again and time passes",
         [&] {
             wall(t0 + 8'000);
             time.Advance(1s);
         },
         t0 + 9'000,
         {}},
        {"back ten minutes", [&] { wall(t0 + 9'000 - 10 * Minute); }, t0 + 9'000 - 10 * Minute, {10 * Minute}},
        {"back one minute at a time, five times",
         [&] {
             for (int i = 1; i <= 5; ++i) {
                 wall(t0 + 9'000 - 10 * Minute - i * Minute);
                 EXPECT_EQ(clock->NowMs(), t0 + 9'000 - 10 * Minute) << "after " << i << " minute(s) back";
             }
         },
         t0 + 9'000 - 10 * Minute,
         {}},
        {"a sixth minute back", [&] { wall(t0 + 9'000 - 16 * Minute); }, t0 + 9'000 - 16 * Minute, {6 * Minute}},
        {"set right and time passes",
         [&] {
             wall(t0 + 9'000);
             time.Advance(1s);
         },
         t0 + 10'000,
         {}},
        {"back four minutes, then a restart",
         [&] {
             wall(t0 + 10'000 - 4 * Minute);
             EXPECT_EQ(clock->NowMs(), t0 + 10'000);
             clock = std::make_unique<ServerClock>(time, Tolerance, log);
         },
         t0 + 10'000 - 4 * Minute,
         {}},
    };
    for (const auto& step : steps) {
        step.Change();
        EXPECT_EQ(clock->NowMs(), step.Expected) << step.Name;
        EXPECT_EQ(clock->Now().ToUnixMilliseconds(), step.Expected) << step.Name;
        EXPECT_EQ(log->TakeSteps(), step.Logged) << step.Name;
    }
}

// A step back of the tolerance or less, at any point, never makes the time run back: it stays where
// it was and runs on with time passing, however often it is read, and nothing is logged.
TEST(ServerClockTests, AStepBackWithinTheToleranceNeverMakesItRunBack)
{
    for (const std::int64_t step : {std::int64_t{1}, std::int64_t{1'000}, 4 * Minute, Tolerance}) {
        for (const std::int64_t ahead : {std::int64_t{0}, Hour}) {
            SCOPED_TRACE(testing::Message() << "a step of " << step << " ms from " << ahead << " ms ahead");
            const std::int64_t t0 = StartingTime();
            FakeTimeProvider time(Instant::FromUnixMilliseconds(t0 + ahead));
            auto log = std::make_shared<StepBackLog>();
            ServerClock clock(time, Tolerance, log);
            time.SetUtcNow(Instant::FromUnixMilliseconds(t0 + ahead - step));
            std::int64_t last = clock.NowMs();
            EXPECT_EQ(last, t0 + ahead);
            for (int i = 0; i < 20; ++i) {
                time.Advance(std::chrono::milliseconds(1 + i * 997));
                const std::int64_t now = clock.NowMs();
                EXPECT_EQ(now, last + 1 + i * 997);
                last = now;
            }
            EXPECT_TRUE(log->TakeSteps().isEmpty());
        }
    }
}

// A server on a fake clock started at t0, with one account and its laptop signed in.
class ServerTimeTests : public ServerFixture {
protected:
    void SetUp() override
    {
        time = std::make_shared<FakeTimeProvider>(Instant::FromUnixMilliseconds(t0));
        serverTime = time;
        logger = stepLog;
        ServerFixture::SetUp();
        SignUp(QStringLiteral("ada@example.org"));
    }

    // A new account, its laptop signed in.
    void SignUp(const QString& email)
    {
        account = Register(email);
        laptop = Login(email, QStringLiteral("laptop"));
    }

    OperationDto LaptopOp(std::int64_t ms, int counter = 0)
    {
        return Op(QStringLiteral("laptop"), ms, QStringLiteral("t%1").arg(++m_entities), QStringLiteral("title"),
                  QStringLiteral("\"x\""), counter);
    }

    // A push of one stamp that must be refused as too far ahead: the refusal names it and states the
    // server's time, as its headers do; that time.
    std::int64_t RefusedAhead(const OperationDto& op)
    {
        const HttpResponse r = Push(laptop, {op});
        EXPECT_EQ(r.StatusCode, 409) << r.Body.toStdString();
        const SyncError error = ErrorOf(r);
        EXPECT_EQ(error.Error, u"clock_ahead");
        EXPECT_EQ(error.RejectedOpIds.value_or(QStringList()), QStringList{op.OpId});
        EXPECT_EQ(error.MaxSkewMs, Tolerance);
        EXPECT_TRUE(StatesServerTime(r, error.ServerTimeMs.value_or(-1)));
        return error.ServerTimeMs.value_or(-1);
    }

    std::int64_t Greatest()
    {
        return store->GreatestStamp(account).value_or(Quillmere::Tasks::Sync::Core::StampPosition{}).Milliseconds;
    }

    const std::int64_t t0 = StartingTime();
    std::shared_ptr<FakeTimeProvider> time;
    std::shared_ptr<StepBackLog> stepLog = std::make_shared<StepBackLog>();
    QString account;
    QString laptop;

private:
    int m_entities = 0;
};

// What every answer states and what a refusal measures by: the server's time runs on from where it
// was when the wall clock is set back by less than the tolerance while the server runs, follows it
// back when it is put right or set back further (one line in the server's log, with the step),
// follows it forward at once, and starts from the wall clock at a restart.
TEST_F(ServerTimeTests, TheServersTimeFollowsTheWallClockBackOnlyPastTheToleranceAndSaysSo)
{
    const auto wall = [&](std::int64_t ms) { time->SetUtcNow(Instant::FromUnixMilliseconds(ms)); };
    const auto restart = [&] { Start(SyncServerOptions::ForTests()); };
    const struct {
        const char* Name;
        std::function<void()> Change;
        std::int64_t Expected;
        QList<std::int64_t> Logged;
    } steps[] = {
        {"started", [] {}, t0, {}},
        {"time passes", [&] { time->Advance(5s); }, t0 + 5'000, {}},
        {"the wall clock set back four minutes", [&] { wall(t0 + 5'000 - 4 * Minute); }, t0 + 5'000, {}},
        {"time passes after it", [&] { time->Advance(2s); }, t0 + 7'000, {}},
        {"the wall clock set forward an hour", [&] { wall(t0 + 7'000 + Hour); }, t0 + 7'000 + Hour, {}},
        {"the wall clock put right while it runs", [&] { wall(t0 + 7'000); }, t0 + 7'000, {Hour}},
        {"the wall clock set back ten minutes",
         [&] { wall(t0 + 7'000 - 10 * Minute); },
         t0 + 7'000 - 10 * Minute,
         {10 * Minute}},
        {"a restart", restart, t0 + 7'000 - 10 * Minute, {}},
        {"the wall clock set forward an hour", [&] { wall(t0 + 7'000 + Hour); }, t0 + 7'000 + Hour, {}},
        {"a restart ahead", restart, t0 + 7'000 + Hour, {}},
        {"a restart with the wall clock put right",
         [&] {
             wall(t0 + 7'000);
             restart();
         },
         t0 + 7'000,
         {}},
    };
    const OperationDto ahead = LaptopOp(t0 + 100 * 24 * Hour);
    for (const auto& step : steps) {
        step.Change();
        EXPECT_EQ(RefusedAhead(ahead), step.Expected) << step.Name;
        EXPECT_TRUE(StatesServerTime(Send("GET", QStringLiteral("/v1/capabilities")), step.Expected)) << step.Name;
        EXPECT_EQ(stepLog->TakeSteps(), step.Logged) << step.Name;
    }
    const QStringList lines = stepLog->Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("went back 3600000 ms"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(Instant::FromUnixMilliseconds(t0 + 7'000).ToUtcText())) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("went back 600000 ms"))) << lines[1].toStdString();
}

// A client that pushes each stamp just under the bound from the last one taken, and one whose clock
// runs a little further ahead before each push, a second apart: neither moves the account's stamps
// more than the tolerance past the server's time. The first is refused from its second push, the
// second once its clock is past the tolerance, and every push after that is refused too.
TEST_F(ServerTimeTests, NoSequenceOfPushesCarriesTheAccountsStampsPastTheTolerance)
{
    const struct {
        const char* Name;
        // The next stamp's milliseconds from the push's index, the server's time and the last taken.
        std::function<std::int64_t(int, std::int64_t, std::int64_t)> Next;
        int FirstRefused;
    } clients[] = {
        {"each stamp 299 s past the last taken", [](int, std::int64_t, std::int64_t last) { return last + 299'000; },
         1},
        {"a clock 20 s further ahead at each push",
         [](int i, std::int64_t now, std::int64_t) { return now + 20'000 * std::int64_t(i + 1); }, 15},
    };
    for (const auto& client : clients) {
        SCOPED_TRACE(client.Name);
        SignUp(QString::fromLatin1(client.Name).remove(u' ') + QStringLiteral("@example.org"));
        // No wall clock set in this test: the server's time is the wall clock's.
        std::int64_t now = time->UtcNow().ToUnixMilliseconds();
        std::int64_t last = now;
        int firstRefused = -1;
        for (int i = 0; i < 50; ++i) {
            const OperationDto op = LaptopOp(client.Next(i, now, last), i);
            const HttpResponse r = Push(laptop, {op});
            if (r.StatusCode == 200) {
                EXPECT_EQ(firstRefused, -1) << "push " << i << " taken after a refusal";
                last = HlcStamp::Parse(op.Hlc).Milliseconds;
            } else {
                ASSERT_EQ(r.StatusCode, 409) << r.Body.toStdString();
                const SyncError error = ErrorOf(r);
                EXPECT_EQ(error.Error, u"clock_ahead");
                EXPECT_EQ(error.ServerTimeMs, now);
                EXPECT_EQ(error.RejectedOpIds.value_or(QStringList()), QStringList{op.OpId});
                if (firstRefused < 0)
                    firstRefused = i;
            }
            EXPECT_LE(Greatest(), now + Tolerance) << "after push " << i;
            time->Advance(1s);
            now += 1'000;
        }
        EXPECT_EQ(firstRefused, client.FirstRefused);
    }
}

// The server's time behind the greatest stamp the account holds by more than the tolerance, either
// after a restart with the wall clock an hour behind, or because stamps were taken while its clock
// ran an hour ahead and the clock was then put right while it runs: the held stamp stays held, a
// device follows it at its millisecond with a higher counter, and stamps within the tolerance of the
// server's time are taken; only a stamp past both is refused, with the server's time. Once the
// server's time comes within the tolerance of it, stamps past it are taken again.
TEST_F(ServerTimeTests, AHeldStampIsFollowedWhenTheServersTimeLiesBehindIt)
{
    const auto wall = [&](std::int64_t ms) { time->SetUtcNow(Instant::FromUnixMilliseconds(ms)); };
    for (const bool putRight : {false, true}) {
        SCOPED_TRACE(putRight ? "the clock ahead, then put right while it runs" : "a restart an hour behind");
        SignUp(putRight ? QStringLiteral("put-right@example.org") : QStringLiteral("restart@example.org"));
        const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
        std::int64_t held = 0;
        std::int64_t serverNow = 0;
        if (putRight) {
            wall(now + Hour);
            held = now + Hour + 200'000;
            ASSERT_EQ(Push(laptop, {LaptopOp(held)}).StatusCode, 200);
            wall(now);
            serverNow = now;
        } else {
            held = now + 200'000;
            ASSERT_EQ(Push(laptop, {LaptopOp(held)}).StatusCode, 200);
            wall(now - Hour);
            Start(SyncServerOptions::ForTests());
            serverNow = now - Hour;
        }
        ASSERT_EQ(Greatest(), held);

        EXPECT_EQ(Push(laptop, {LaptopOp(held, 1)}).StatusCode, 200);
        EXPECT_EQ(RefusedAhead(LaptopOp(held + 1)), serverNow);
        EXPECT_EQ(Push(laptop, {LaptopOp(serverNow + Tolerance)}).StatusCode, 200);
        EXPECT_EQ(Greatest(), held);

        time->Advance(std::chrono::milliseconds(Hour));
        EXPECT_EQ(Push(laptop, {LaptopOp(held + 1)}).StatusCode, 200);
        EXPECT_EQ(Greatest(), held + 1);
    }
}

// Behind nginx configured as the README shows, the server's own header reaches the client as the
// server wrote it (nginx writes a Date of its own), on answers and refusals alike.
TEST_F(ServerTimeTests, TheServersTimeHeaderPassesThroughNginx)
{
    if (NginxProxy::Program().isEmpty())
        GTEST_SKIP() << NginxProxy::Missing();
    time->SetUtcNow(Instant::FromUnixMilliseconds(t0 - Hour));
    Start(SyncServerOptions::ForTests()); // an hour behind nginx's clock, so that the two differ
    NginxProxy nginx(host->Port());
    ASSERT_NE(nginx.Port(), 0) << nginx.Failure().toStdString();
    const struct {
        QByteArray Request;
        int Status;
    } cases[] = {
        {"GET /v1/capabilities HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200},
        {"GET /v1/sync/pull?after=0&limit=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 401},
    };
    for (const auto& c : cases) {
        const QByteArray answer = Exchange(QHostAddress::LocalHost, nginx.Port(), c.Request);
        EXPECT_EQ(StatusOf(answer), c.Status) << answer.toStdString();
        EXPECT_EQ(HeaderOf(answer, "Quillmere-Server-Time"), QByteArray::number(t0 - Hour)) << answer.toStdString();
    }
}

} // namespace

// The rule through the push endpoint, with the server's time an hour behind the greatest stamp the
// account holds (taken while its clock ran ahead): a stamp is taken when it lies at most 1000 steps,
// plus its place in the batch, past that greatest stamp by millisecond and counter, the step after
// the counter's top being the next millisecond's 0. A batch with one stamp past that is refused
// whole, naming it and stating the server's time and tolerance; what is taken moves the greatest.
TEST_F(ServerTimeTests, APushedStampFollowsTheGreatestHeldByMillisecondCounterAndPlaceInTheBatch)
{
    const std::int64_t held = t0 + Hour;
    struct Case {
        const char* Name;
        int HeldCounter;
        QList<std::pair<std::int64_t, int>> Batch; // offsets from the held millisecond, counters
        QList<int> Refused;                         // places in the batch
    };
    const Case cases[] = {
        {"exactly 1000 steps past", 500, {{0, 1'500}}, {}},
        {"1001 steps past", 500, {{0, 1'501}}, {0}},
        {"exactly 1000 + i steps past at each place", 500, {{0, 1'500}, {0, 1'501}, {0, 1'502}}, {}},
        {"1001 + i steps past at place i, all or nothing", 500, {{0, 1'400}, {0, 1'502}}, {1}},
        {"the counter's top followed by the next millisecond",
         HlcStamp::MaxCounter,
         {{1, 0}, {1, 1}, {1, 1'001}},
         {}},
        {"past the counter's top by 1001 steps", HlcStamp::MaxCounter, {{1, 1'000}}, {0}},
        {"the next millisecond at the held counter", 500, {{1, 500}}, {0}},
        {"behind the greatest held", 500, {{-1, 999'999}, {0, 499}}, {}},
        {"far ahead of it", 500, {{24 * Hour, 0}}, {0}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SignUp(QStringLiteral("follow%1@example.org").arg(++round));
        store->Append(account, {LaptopOp(held, c.HeldCounter).ToOperation()}, t0);
        ASSERT_EQ(store->GreatestStamp(account), (StampPosition{held, c.HeldCounter}));
        QList<OperationDto> batch;
        for (const auto& [offset, counter] : c.Batch)
            batch.append(LaptopOp(held + offset, counter));
        const std::int64_t storedBefore = store->Cursor(account).MaxSeq;
        const HttpResponse r = Push(laptop, batch);
        if (c.Refused.isEmpty()) {
            ASSERT_EQ(r.StatusCode, 200) << r.Body.toStdString();
            StampPosition greatest{held, c.HeldCounter};
            for (const auto& [offset, counter] : c.Batch)
                greatest = std::max(greatest, StampPosition{held + offset, counter});
            EXPECT_EQ(store->GreatestStamp(account), greatest);
            continue;
        }
        ASSERT_EQ(r.StatusCode, 409) << r.Body.toStdString();
        const SyncError error = ErrorOf(r);
        EXPECT_EQ(error.Error, u"clock_ahead");
        QStringList named;
        for (int place : c.Refused)
            named.append(batch[place].OpId);
        EXPECT_EQ(error.RejectedOpIds.value_or(QStringList()), named);
        EXPECT_EQ(error.ServerTimeMs, t0);
        EXPECT_EQ(error.MaxSkewMs, Tolerance);
        EXPECT_EQ(store->Cursor(account).MaxSeq, storedBefore);
        EXPECT_EQ(store->GreatestStamp(account), (StampPosition{held, c.HeldCounter}));
    }
}

// A client that pushes, 50 times, the furthest stamp the rule takes (1000 steps past the greatest
// held, starting from one near the end of the tolerance's last millisecond, so that the pushes
// leave the tolerance at once): every push is taken, and the account's greatest stamp moves 50,000
// steps, a twentieth of a millisecond. One step further is refused.
TEST_F(ServerTimeTests, PushesAtTheFollowLimitMoveTheAccountsGreatestStampByThousandthsOfAMillisecond)
{
    const std::int64_t now = t0;
    ASSERT_EQ(Push(laptop, {LaptopOp(now + Tolerance, 999'000)}).StatusCode, 200);
    StampPosition greatest{now + Tolerance, 999'000};
    for (int i = 0; i < 50; ++i) {
        const StampPosition next = StampAcceptance::FollowLimit(greatest, 0);
        ASSERT_GT(next.Milliseconds - now, Tolerance);
        const HttpResponse r = Push(laptop, {LaptopOp(next.Milliseconds, next.Counter)});
        ASSERT_EQ(r.StatusCode, 200) << "push " << i << ": " << r.Body.toStdString();
        greatest = next;
        ASSERT_EQ(store->GreatestStamp(account), greatest);
    }
    EXPECT_EQ(greatest, (StampPosition{now + Tolerance + 1, 49'000}));
    EXPECT_EQ(Greatest(), now + Tolerance + 1);
    const StampPosition past = StampAcceptance::Advance(StampAcceptance::FollowLimit(greatest, 0), 1);
    RefusedAhead(LaptopOp(past.Milliseconds, past.Counter));
    EXPECT_EQ(store->GreatestStamp(account), greatest);
}
