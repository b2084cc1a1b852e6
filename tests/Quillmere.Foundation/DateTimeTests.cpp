/*
 * Tests the date and time types and the time providers. Date counts days, Instant counts ticks in
 * UTC, and OffsetInstant adds an offset in minutes; their tests run tables of values through
 * parsing, formatting and bounds. FakeTimeProvider has a clock that a test moves with Advance, and
 * that call runs the due timer callbacks on the calling thread. The concurrent tests therefore
 * give Advance a thread of its own and step through atomic flags and counters, so that a callback
 * is known to be running before Stop is called. The system provider is tested last, against real
 * time.
 */
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <thread>

using namespace Quillmere::Foundation;
using namespace std::chrono_literals;

TEST(Date, DayNumbersMatchQtAcrossTheRange)
{
    // The rows take in both ends of the range, century years with a leap day (1600, 2000) and one
    // without (1900).
    for (const auto& [y, m, d] : {std::tuple{1, 1, 1}, {1600, 2, 29}, {1900, 3, 1}, {2000, 2, 29}, {2024, 12, 31},
                                   {2026, 12, 13}, {9999, 12, 31}}) {
        const Date date = Date::FromYmd(y, m, d);
        // 1721426 is the Julian day of 1 January of year 1, so that date has day number 0 and the
        // count rises by one a day.
        EXPECT_EQ(date.DayNumber(), QDate(y, m, d).toJulianDay() - 1721426);
        EXPECT_EQ(date.Year(), y);
        EXPECT_EQ(date.Month(), m);
        EXPECT_EQ(date.Day(), d);
        // QDate counts Monday as 1 to Sunday as 7; the remainder by 7 turns Sunday into 0 and
        // leaves the others.
        EXPECT_EQ(date.DayOfWeek(), QDate(y, m, d).dayOfWeek() % 7);
        EXPECT_EQ(Date::FromQDate(date.ToQDate()), date);
    }
    EXPECT_EQ(Date::MaxValue().ToIso(), QStringLiteral("9999-12-31"));
    EXPECT_EQ(Date::MinValue().ToIso(), QStringLiteral("0001-01-01"));
}

TEST(Date, ParsesExactlyTheIsoForm)
{
    EXPECT_EQ(Date::ParseIso(u"2024-02-29"), Date::FromYmd(2024, 2, 29));
    // Refused are impossible dates, single-digit parts, surrounding spaces, other separators, year
    // 0 and a signed year, which a lenient number parser would accept.
    for (const char16_t* text : {u"2023-02-29", u"2024-2-29", u"2024-02-9", u" 2024-02-09", u"2024-02-09 ", u"someday",
                                 u"0000-01-01", u"2024/02/09", u"2024-13-01", u"", u"+024-02-09"})
        EXPECT_FALSE(Date::ParseIso(text).has_value()) << QString::fromUtf16(text).toStdString();
}

TEST(Date, ArithmeticStaysInRangeAndClampsMonths)
{
    EXPECT_EQ(Date::FromYmd(2024, 1, 31).AddMonths(1), Date::FromYmd(2024, 2, 29));
    EXPECT_EQ(Date::FromYmd(2023, 1, 31).AddMonths(1), Date::FromYmd(2023, 2, 28));
    EXPECT_EQ(Date::FromYmd(2024, 2, 29).AddYears(1), Date::FromYmd(2025, 2, 28));
    EXPECT_EQ(Date::FromYmd(2024, 3, 31).AddMonths(-13), Date::FromYmd(2023, 2, 28));
    EXPECT_THROW(Date::MaxValue().AddDays(1), ArgumentOutOfRangeException);
    EXPECT_THROW(Date::MinValue().AddDays(-1), ArgumentOutOfRangeException);
    EXPECT_THROW(Date::FromYmd(9999, 12, 1).AddMonths(1), ArgumentOutOfRangeException);
    EXPECT_THROW(Date::MinValue().AddDays(std::numeric_limits<std::int64_t>::max()), ArgumentOutOfRangeException);
    EXPECT_THROW(Date::FromYmd(2023, 2, 29), ArgumentOutOfRangeException);
}

TEST(Instant, TextForms)
{
    const Date date = Date::FromYmd(2026, 3, 5);
    struct Case {
        // In ticks of 100 nanoseconds, ten million to a second: 1'234'500 is 0.12345 s. The UTC
        // form drops trailing zeros, and the point as well when nothing is left; the round-trip
        // form keeps seven digits.
        std::int64_t fraction;
        const char16_t* utc;
        const char16_t* roundTrip;
    } cases[] = {
        {0, u"2026-03-05T07:08:09Z", u"2026-03-05T07:08:09.0000000+00:00"},
        {1'000'000, u"2026-03-05T07:08:09.1Z", u"2026-03-05T07:08:09.1000000+00:00"},
        {1'234'500, u"2026-03-05T07:08:09.12345Z", u"2026-03-05T07:08:09.1234500+00:00"},
        {9'999'999, u"2026-03-05T07:08:09.9999999Z", u"2026-03-05T07:08:09.9999999+00:00"},
    };
    for (const auto& c : cases) {
        const Instant instant = Instant::FromDateAndTime(date, 7, 8, 9, c.fraction);
        EXPECT_EQ(instant.ToUtcText(), QString::fromUtf16(c.utc));
        EXPECT_EQ(instant.ToRoundTripText(), QString::fromUtf16(c.roundTrip));
        EXPECT_EQ(OffsetInstant::Parse(c.utc)->Utc, instant);
        EXPECT_EQ(OffsetInstant::Parse(c.roundTrip)->Utc, instant);
    }
}

TEST(Instant, OffsetsAndStrictParsing)
{
    const auto parsed = OffsetInstant::Parse(u"2026-03-05T07:08:09.5+02:30");
    ASSERT_TRUE(parsed.has_value());
    // 2 hours 30 minutes make 150. Taken from the local 07:08:09.5 they give 04:38:09.5 UTC, and
    // the text forms add them back.
    EXPECT_EQ(parsed->OffsetMinutes, 150);
    EXPECT_EQ(parsed->Utc, Instant::FromDateAndTime(Date::FromYmd(2026, 3, 5), 4, 38, 9, 5'000'000));
    EXPECT_EQ(parsed->ToTrimmedText(), QStringLiteral("2026-03-05T07:08:09.5+02:30"));
    EXPECT_EQ(parsed->ToRoundTripText(), QStringLiteral("2026-03-05T07:08:09.5000000+02:30"));
    // Refused are a missing offset, a space for the T, hour 24, a point without digits, eight
    // digits, an offset of 15 hours and trailing text. The last text is well formed, but its UTC
    // time would fall an hour before year 1.
    for (const char16_t* text : {u"2026-03-05T07:08:09", u"2026-03-05 07:08:09Z", u"2026-03-05T24:00:00Z",
                                 u"2026-03-05T07:08:09.Z", u"2026-03-05T07:08:09.12345678Z", u"2026-03-05T07:08:09+15:00",
                                 u"2026-03-05T07:08:09Zx", u"0001-01-01T00:00:00+01:00"})
        EXPECT_FALSE(OffsetInstant::Parse(text).has_value()) << QString::fromUtf16(text).toStdString();
}

TEST(Instant, BoundsAndUnixMilliseconds)
{
    EXPECT_EQ(Instant::FromUnixMilliseconds(0).Ticks(), Instant::UnixEpochTicks);
    EXPECT_EQ(Instant::FromUnixMilliseconds(-1).ToUnixMilliseconds(), -1);
    EXPECT_EQ(Instant::MaxValue().ToUtcText(), QStringLiteral("9999-12-31T23:59:59.9999999Z"));
    EXPECT_THROW(Instant::MaxValue().AddTicks(1), ArgumentOutOfRangeException);
    EXPECT_THROW(Instant::FromTicks(-1), ArgumentOutOfRangeException);
    const QDateTime qt(QDate(2026, 12, 13), QTime(8, 0, 0, 250), QTimeZone::utc());
    EXPECT_EQ(Instant::FromQDateTime(qt).ToQDateTime(), qt);
}

TEST(FakeTimeProvider, FiresTimersAndEndsDelaysAsTimeAdvances)
{
    FakeTimeProvider time(Instant::FromUnixMilliseconds(0));
    int fired = 0;
    // First due at 100 ms, then every 50 ms. The later step from 100 to 200 ms covers two due
    // times, 150 and 200, and each gets its own call, which makes three.
    auto timer = time.CreateTimer([&] { ++fired; }, 100ms, 50ms);
    time.Advance(99ms);
    EXPECT_EQ(fired, 0);
    time.Advance(1ms);
    EXPECT_EQ(fired, 1);
    time.Advance(100ms);
    EXPECT_EQ(fired, 3);
    timer->Stop();
    time.Advance(1000ms);
    EXPECT_EQ(fired, 3);

    std::atomic<bool> done = false;
    std::jthread waiter([&] {
        time.Delay(500ms, {});
        done = true;
    });
    // Time may move only once the delay is registered; a delay begun after an Advance would count
    // its 500 ms from a later start, and the join would hang.
    while (time.WaitingDelays() == 0)
        std::this_thread::yield();
    time.Advance(499ms);
    EXPECT_FALSE(done);
    time.Advance(1ms);
    waiter.join();
    EXPECT_TRUE(done);
}

TEST(FakeTimeProvider, TheMonotonicReadingMovesWithTimePassingNotWithTheWallClockSet)
{
    FakeTimeProvider time(Instant::FromUnixMilliseconds(1'000'000));
    const auto start = time.Monotonic();
    time.Advance(250ms);
    EXPECT_EQ(time.Monotonic() - start, 250ms);
    EXPECT_EQ(time.UtcNow(), Instant::FromUnixMilliseconds(1'000'250));
    // The wall clock set back, then ahead: the monotonic reading stays.
    time.SetUtcNow(Instant::FromUnixMilliseconds(400'000));
    EXPECT_EQ(time.Monotonic() - start, 250ms);
    time.SetUtcNow(Instant::FromUnixMilliseconds(9'000'000));
    EXPECT_EQ(time.Monotonic() - start, 250ms);
    // A negative advance moves the wall clock back, and the monotonic reading not back.
    time.Advance(-1000ms);
    EXPECT_EQ(time.UtcNow(), Instant::FromUnixMilliseconds(8'999'000));
    EXPECT_EQ(time.Monotonic() - start, 250ms);
}

TEST(FakeTimeProvider, DelayEndsWithCancellation)
{
    FakeTimeProvider time;
    std::stop_source stop;
    std::atomic<bool> cancelled = false;
    std::jthread waiter([&] {
        try {
            time.Delay(10s, stop.get_token());
        } catch (const OperationCanceledException&) {
            cancelled = true;
        }
    });
    while (time.WaitingDelays() == 0)
        std::this_thread::yield();
    stop.request_stop();
    waiter.join();
    EXPECT_TRUE(cancelled);
}

// The thread that advances time runs the callbacks; a timer stopped on another thread meanwhile
// (an owner freeing what the callback touches) waits for the running callback to end. A callback
// may stop and destroy its own timer.
TEST(FakeTimeProvider, StopWaitsForACallbackRunningOnAnotherThread)
{
    FakeTimeProvider time(Instant::FromUnixMilliseconds(0));
    // entered says that the callback is running, release lets it end, and left is set as its last
    // step, so a Stop that has returned must find left true.
    std::atomic<bool> entered = false;
    std::atomic<bool> release = false;
    std::atomic<bool> left = false;
    auto timer = time.CreateTimer(
        [&] {
            entered = true;
            while (!release)
                std::this_thread::yield();
            left = true;
        },
        10ms, 0ms);
    std::jthread advancing([&] { time.Advance(10ms); });
    while (!entered)
        std::this_thread::yield();
    std::atomic<bool> stopped = false;
    std::jthread stopping([&] {
        timer->Stop();
        stopped = true;
        EXPECT_TRUE(left.load());
    });
    // Gives a Stop that does not wait the time to return and be noticed. A slow start of the
    // stopping thread cannot make the check fail.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stopped.load());
    release = true;
    stopping.join();
    EXPECT_TRUE(stopped.load());

    std::unique_ptr<ITimer> own;
    int fired = 0;
    own = time.CreateTimer(
        [&] {
            ++fired;
            // Destroys the timer inside its own callback. Without this the 20 ms step would make
            // four calls, at 5, 10, 15 and 20 ms.
            own.reset();
        },
        5ms, 5ms);
    time.Advance(20ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(own, nullptr);
}

// Calls of one timer's callback that overlap: each call k waits until the test lets k calls end,
// so the first may end while a later one still runs.
struct OverlappingCalls {
    std::atomic<int> Entered = 0;
    std::atomic<int> Running = 0;
    // The highest call number that may leave: 1 frees the first call and holds the second, 2 frees
    // both.
    std::atomic<int> Released = 0;

    // The body of call k (counted from 1 as the calls enter).
    int Enter()
    {
        // Raised before Entered, so whoever sees two calls entered also sees both counted as
        // running. The other way round, the wait for Running to be 1 could end before the first
        // call had left.
        ++Running;
        return ++Entered;
    }
    void Leave(int k)
    {
        while (Released < k)
            std::this_thread::yield();
        --Running;
    }
    // Waits for equality, not for at least the target, so the counter must come to rest at that
    // value; one that ran past it would keep the thread here.
    static void WaitUntil(const std::atomic<int>& value, int target)
    {
        while (value != target)
            std::this_thread::yield();
    }
};

// Two calls run at once, on two threads that advance time; the first ends, the second still runs.
// Stop on a third thread returns only once the second has ended too.
void StopWaitsForTheLaterOfTwoCalls(FakeTimeProvider& time, ITimer& timer, OverlappingCalls& calls)
{
    std::jthread first([&] { time.Advance(10ms); });
    // The second Advance starts only after call 1 has entered. This fixes which thread holds which
    // call: first can be joined once call 1 is released, while second stays in call 2.
    OverlappingCalls::WaitUntil(calls.Entered, 1);
    std::jthread second([&] { time.Advance(10ms); });
    OverlappingCalls::WaitUntil(calls.Entered, 2);
    calls.Released = 1;
    OverlappingCalls::WaitUntil(calls.Running, 1);
    first.join();

    std::atomic<bool> stopped = false;
    // Starts at -1, so that the final 0 can only have been written by the stopping thread after
    // Stop returned.
    std::atomic<int> runningWhenStopped = -1;
    std::jthread stopping([&] {
        timer.Stop();
        runningWhenStopped = calls.Running.load();
        stopped = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stopped.load());
    calls.Released = 2;
    stopping.join();
    second.join();
    EXPECT_EQ(runningWhenStopped.load(), 0);
    EXPECT_EQ(calls.Entered.load(), 2);
}

TEST(FakeTimeProvider, StopWaitsForEveryCallOfAPeriodicTimerAdvancedOnTwoThreads)
{
    FakeTimeProvider time(Instant::FromUnixMilliseconds(0));
    OverlappingCalls calls;
    auto timer = time.CreateTimer([&] { calls.Leave(calls.Enter()); }, 10ms, 10ms);
    StopWaitsForTheLaterOfTwoCalls(time, *timer, calls);
    time.Advance(100ms);
    EXPECT_EQ(calls.Entered.load(), 2);
}

// A one-shot timer re-armed from its own callback (a stall limit renewed as progress shows) fires
// again on another thread that advances time while the first call still runs.
TEST(FakeTimeProvider, StopWaitsForEveryCallOfAOneShotTimerReArmedInItsCallback)
{
    FakeTimeProvider time(Instant::FromUnixMilliseconds(0));
    OverlappingCalls calls;
    std::unique_ptr<ITimer> timer;
    timer = time.CreateTimer(
        [&] {
            // Re-armed before the call counts as entered, so the second thread advances past it.
            if (calls.Entered == 0)
                timer->Change(10ms, 0ms);
            // The second call finds Entered at 1 and does not re-arm, so the timer has nothing
            // more to fire after it.
            calls.Leave(calls.Enter());
        },
        10ms, 0ms);
    StopWaitsForTheLaterOfTwoCalls(time, *timer, calls);
    time.Advance(100ms);
    EXPECT_EQ(calls.Entered.load(), 2);
}

// Two calls that each stop their own timer while the other runs both return, and the timer fires no
// more.
TEST(FakeTimeProvider, TwoCallsStoppingTheirOwnTimerAtOnceBothReturn)
{
    FakeTimeProvider time(Instant::FromUnixMilliseconds(0));
    OverlappingCalls calls;
    std::atomic<int> stops = 0;
    std::unique_ptr<ITimer> timer;
    timer = time.CreateTimer(
        [&] {
            const int k = calls.Enter();
            // Holds each call until both are in, so that neither stops the timer before the other
            // has begun.
            OverlappingCalls::WaitUntil(calls.Entered, 2);
            timer->Stop();
            ++stops;
            calls.Leave(k);
        },
        10ms, 10ms);
    std::jthread first([&] { time.Advance(10ms); });
    OverlappingCalls::WaitUntil(calls.Entered, 1);
    std::jthread second([&] { time.Advance(10ms); });
    // One Stop returns at once; the other waits for that call, which ends once released.
    while (stops == 0)
        std::this_thread::yield();
    // Must not wait for the second Stop: that one waits for the call whose Stop has returned, and
    // that call waits in Leave for this line.
    calls.Released = 2;
    first.join();
    second.join();
    EXPECT_EQ(stops.load(), 2);
    time.Advance(100ms);
    EXPECT_EQ(calls.Entered.load(), 2);
    EXPECT_EQ(calls.Running.load(), 0);
}

TEST(SystemTimeProvider, TheMonotonicReadingMovesOnAndNeverBack)
{
    const auto start = TimeProvider::System().Monotonic();
    auto previous = start;
    // Bounds the loop by another clock, so a reading that stands still ends in a failed check
    // after ten seconds and not in a hang.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (TimeProvider::System().Monotonic() - start < 20ms && std::chrono::steady_clock::now() < deadline) {
        const auto now = TimeProvider::System().Monotonic();
        ASSERT_GE(now, previous);
        previous = now;
        std::this_thread::yield();
    }
    EXPECT_GE(TimeProvider::System().Monotonic() - start, 20ms);
}

TEST(SystemTimeProvider, TimerFiresAndStops)
{
    std::atomic<int> fired = 0;
    auto timer = TimeProvider::System().CreateTimer([&] { ++fired; }, 1ms, 1ms);
    while (fired < 3)
        std::this_thread::yield();
    timer->Stop();
    // Read after Stop, which must leave no call running, so a later rise would mean that the timer
    // still fired.
    const int after = fired;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(fired, after);
}
