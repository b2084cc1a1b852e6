/*
 * Exercises the waiting tools against each other's ways of ending: a result, a failure, a limit, a
 * stop request and disposal. Tests on the fake clock move it with Advance and can therefore check
 * exact boundaries. The others use real threads and short sleeps, which give the other side time
 * to start waiting; where a state must be certain, they poll for it instead. Promises and signals
 * left open would keep workers blocked, so the tests finish, release or dispose them.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/AsyncGate.h"
#include "Quillmere.Foundation/LinkedStopSource.h"
#include "Quillmere.Foundation/PeriodicTimer.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Foundation/WakeSignal.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Quillmere::Foundation;
using namespace std::chrono_literals;

namespace {

// Blocks until the condition holds (polling); fails the test after a generous limit.
template <typename F> bool Eventually(F condition, std::chrono::milliseconds limit = 5s)
{
    // The steady clock keeps the limit independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The deadline is looked at only after the condition failed, so the condition is tried at
        // least once, and once more after the last sleep.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A future this test completes by hand.
struct Manual {
    // Initialised before the future, which is obtained from it.
    QPromise<int> promise;
    QFuture<int> future = promise.future();
    Manual() { promise.start(); }
    void Finish(int value)
    {
        // The result goes in first, because a finished promise takes no more results.
        promise.addResult(value);
        promise.finish();
    }
};

} // namespace

// ---- LinkedStopSource ----

TEST(LinkedStopSource, StopsWithItsParentButNotTheOtherWayRound)
{
    std::stop_source parent;
    {
        // In its own scope, so this cancelled child is gone before a second one is linked to the
        // still running parent.
        LinkedStopSource child(parent.get_token());
        child.Cancel();
        EXPECT_TRUE(child.StopRequested());
        EXPECT_FALSE(parent.stop_requested());
    }
    LinkedStopSource child(parent.get_token());
    parent.request_stop();
    EXPECT_TRUE(child.Token().stop_requested());
    EXPECT_FALSE(child.TimedOut());
}

TEST(LinkedStopSource, TimesOutOnTheGivenTimeProviderOnly)
{
    FakeTimeProvider time;
    LinkedStopSource source({}, 15s, time);
    std::this_thread::sleep_for(20ms); // real time does not count
    // One millisecond short of 15 s; the next Advance lands exactly on the limit, which already
    // counts as timed out.
    time.Advance(14999ms);
    EXPECT_FALSE(source.StopRequested());
    time.Advance(1ms);
    EXPECT_TRUE(source.StopRequested());
    EXPECT_TRUE(source.TimedOut());
}

TEST(LinkedStopSource, ACancelBeforeTheTimeOutIsNotATimeOut)
{
    FakeTimeProvider time;
    std::stop_source parent;
    LinkedStopSource source(parent.get_token(), 1s, time);
    parent.request_stop();
    // The clock passes the 1 s limit only after the parent's stop. The first cause stands, so
    // TimedOut stays false.
    time.Advance(2s);
    EXPECT_TRUE(source.StopRequested());
    EXPECT_FALSE(source.TimedOut());
}

TEST(LinkedStopSource, ReleasesItsTimerWhenDestroyedFirst)
{
    FakeTimeProvider time;
    {
        LinkedStopSource source({}, 1s, time);
    }
    // There is nothing to assert: a timer that still pointed to the destroyed source would show up
    // as a crash or a sanitizer report here.
    time.Advance(2s); // the timer of the destroyed source must not fire
}

TEST(LinkedStopSource, SystemClockTimeOutIgnoresAFakeProvider)
{
    auto source = LinkedStopSource::SystemClock({}, 30ms);
    // No provider is passed, so the 30 ms run in real time and the test has to poll.
    ASSERT_TRUE(Eventually([&] { return source->StopRequested(); }));
    EXPECT_TRUE(source->TimedOut());
}

// ---- Await / AwaitAny / Run ----

TEST(AsyncAwait, GivesTheResultOrRethrowsTheFailure)
{
    EXPECT_EQ(Async::Await(Async::Run<int>([] { return 42; })), 42);
    // A failure inside the work reaches the awaiting caller with its own type and message.
    EXPECT_THROW_MESSAGE(Async::Await(Async::Run<int>([]() -> int { throw IOException(QStringLiteral("disk")); })),
                         IOException, QStringLiteral("disk"));
    EXPECT_THROW(Async::Await(Async::Run<void>([] { throw TimeoutException(QStringLiteral("t")); })), TimeoutException);
}

TEST(AsyncAwait, APromiseDroppedUnfinishedIsACancellation)
{
    QFuture<int> future;
    {
        // Destroying a started QPromise without finish() cancels its future. Await must report
        // that instead of blocking or reading a result that was never added.
        QPromise<int> promise;
        future = promise.future();
        promise.start();
    }
    EXPECT_THROW(Async::Await(future), OperationCanceledException);
}

TEST(AsyncAwait, IsCancellableAndLeavesTheFutureUsable)
{
    Manual manual;
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    // The stop ends only this wait. The future itself is not cancelled, so it can still deliver 7
    // below.
    EXPECT_THROW(Async::Await(manual.future, stop.get_token()), OperationCanceledException);
    stopper.join();
    manual.Finish(7);
    EXPECT_EQ(Async::Await(manual.future), 7);
    // The future's single continuation slot is still the caller's.
    EXPECT_EQ(manual.future.then([](int v) { return v + 1; }).result(), 8);
}

TEST(AsyncAwait, WaitFinishedHonoursItsLimit)
{
    Manual manual;
    // Running out of time is an answer of false here, not an exception.
    EXPECT_FALSE(Async::WaitFinished(manual.future, {}, 20ms));
    manual.Finish(1);
    EXPECT_TRUE(Async::WaitFinished(manual.future, {}, 20ms));
}

TEST(AsyncAwaitAny, AnswersTheFirstToFinish)
{
    Manual first;
    Manual second;
    std::thread finisher([&] {
        std::this_thread::sleep_for(20ms);
        second.Finish(2);
    });
    // The answer is the position in the list, not the result: the second future finishes first
    // with the value 2, and its index is 1.
    EXPECT_EQ(Async::AwaitAny({first.future, second.future}), 1);
    finisher.join();
    first.Finish(1);
    // Both finished: the lowest index wins.
    EXPECT_EQ(Async::AwaitAny({first.future, second.future}), 0);
}

TEST(AsyncAwaitAny, IsCancellable)
{
    Manual first;
    Manual second;
    std::stop_source stop;
    // Stopped before the call: with neither future finished, an already stopped token must end the
    // wait at once.
    stop.request_stop();
    EXPECT_THROW(Async::AwaitAny({first.future, second.future}, stop.get_token()),
                 OperationCanceledException);
    first.Finish(0);
    second.Finish(0);
}

TEST(AsyncRun, ManyBlockedWorkersDoNotStarveTheNext)
{
    // Long waits are the kit's normal work: more of them than cores must not hold up other work.
    auto signal = WakeSignal::Create();
    QList<QFuture<bool>> waits;
    // The count is zero, so all 64 waits stay blocked while the next piece of work runs.
    for (int i = 0; i < 64; ++i)
        waits.append(signal->WaitAsync());
    EXPECT_EQ(Async::Await(Async::Run<int>([] { return 5; })), 5);
    // Each wait takes one from the count and has no limit, so a smaller release would leave some
    // of them blocked for good.
    signal->Release(64);
    for (const auto& w : waits)
        EXPECT_TRUE(Async::Await(w));
}

TEST(AsyncDelay, EndsOnTheProvidersTimeOrItsToken)
{
    FakeTimeProvider time;
    QFuture<void> delay = Async::DelayAsync(time, 10s);
    // The delay must be registered before the clock moves. If it registered only after the 9 s
    // step, it could be due at 19 s, and the Await below would hang.
    ASSERT_TRUE(Eventually([&] { return time.WaitingDelays() == 1; }));
    time.Advance(9s);
    EXPECT_FALSE(delay.isFinished());
    time.Advance(1s);
    Async::Await(delay);

    std::stop_source stop;
    QFuture<void> cancelled = Async::DelayAsync(time, 10s, stop.get_token());
    // The clock does not move again, so only the token can end this delay.
    stop.request_stop();
    EXPECT_THROW(Async::Await(cancelled), OperationCanceledException);
}

// ---- AsyncGate ----

TEST(AsyncGate, HasOneSlot)
{
    auto gate = AsyncGate::Create();
    gate->Wait();
    EXPECT_TRUE(gate->IsHeld());
    EXPECT_FALSE(gate->TryWait());
    std::atomic<bool> entered{false};
    std::thread second([&] {
        gate->Wait();
        entered = true;
        gate->Release();
    });
    // Gives the second thread time to reach its Wait; that it has not entered by then shows the
    // held gate blocks it.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(entered);
    gate->Release();
    second.join();
    EXPECT_TRUE(entered);
    EXPECT_FALSE(gate->IsHeld());
    // Releasing a free gate throws instead of adding a second slot.
    EXPECT_THROW_MESSAGE(gate->Release(), InvalidOperationException, QStringLiteral("The gate is not held."));
}

TEST(AsyncGate, ACancelledWaitTakesNothing)
{
    auto gate = AsyncGate::Create();
    gate->Wait();
    std::stop_source stop;
    QFuture<void> wait = gate->WaitAsync(stop.get_token());
    stop.request_stop();
    EXPECT_THROW(Async::Await(wait), OperationCanceledException);
    gate->Release();
    // Succeeds only if the cancelled waiter neither took the slot nor kept a claim on it.
    EXPECT_TRUE(gate->TryWait());
}

TEST(AsyncGate, DisposeFailsWaitersAndLaterWaitsWithObjectDisposed)
{
    auto gate = AsyncGate::Create(QStringLiteral("SyncGate"));
    // Held first, so that the following wait cannot complete and is still open at disposal.
    gate->Wait();
    QFuture<void> waiting = gate->WaitAsync();
    // Watches the gate's lifetime without prolonging it.
    std::weak_ptr<AsyncGate> weak = gate;
    gate->Dispose();
    gate.reset(); // the waiter keeps the gate alive
    try {
        Async::Await(waiting);
        ADD_FAILURE() << "expected ObjectDisposedException";
    } catch (const ObjectDisposedException& e) {
        EXPECT_EQ(e.ObjectName(), QStringLiteral("SyncGate"));
    }
    // The waiter's worker may drop the last reference slightly after its future finishes, hence
    // the polling.
    ASSERT_TRUE(Eventually([&] { return weak.expired(); }));

    auto other = AsyncGate::Create();
    other->Dispose();
    // Disposal counts for more than a free slot: this gate was never held, yet waiting fails.
    // TryWait answers false instead of throwing.
    EXPECT_THROW(other->Wait(), ObjectDisposedException);
    EXPECT_THROW(Async::Await(other->WaitAsync()), ObjectDisposedException);
    EXPECT_FALSE(other->TryWait());
    other->Release(); // nothing to release after disposal
}

TEST(AsyncGate, LeaseReleasesOnScopeExit)
{
    auto gate = AsyncGate::Create();
    {
        // The lease needs a name: a discarded temporary would release the gate at the end of the
        // statement.
        AsyncGate::Lease lease = gate->Enter();
        EXPECT_TRUE(gate->IsHeld());
    }
    EXPECT_FALSE(gate->IsHeld());
}

// ---- WakeSignal ----

TEST(WakeSignal, ReleasesOnlyAtZeroSoRequestsCoalesce)
{
    auto signal = WakeSignal::Create();
    int released = 0;
    // The first call raises the count from 0 to 1 and answers true; the other nine find 1 and
    // change nothing.
    for (int i = 0; i < 10; ++i)
        released += signal->ReleaseIfZero() ? 1 : 0;
    EXPECT_EQ(released, 1);
    EXPECT_EQ(signal->Count(), 1);
    // A limit of zero makes Wait a plain try: the first takes the only count, the second finds
    // none.
    EXPECT_TRUE(signal->Wait({}, 0ms));
    EXPECT_FALSE(signal->Wait({}, 0ms));
}

TEST(WakeSignal, TakeAllEmptiesTheCount)
{
    auto signal = WakeSignal::Create();
    signal->Release(3);
    EXPECT_EQ(signal->TakeAll(), 3);
    EXPECT_EQ(signal->TakeAll(), 0);
    EXPECT_FALSE(signal->Wait({}, 10ms));
}

TEST(WakeSignal, WaitEndsByReleaseLimitCancelOrDispose)
{
    auto signal = WakeSignal::Create();
    QFuture<bool> woken = signal->WaitAsync();
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(woken.isFinished());
    signal->ReleaseIfZero();
    EXPECT_TRUE(Async::Await(woken));
    // The woken wait used up the release, so nothing is left to satisfy the timed wait below.
    EXPECT_EQ(signal->Count(), 0);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(signal->Wait({}, 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);

    std::stop_source stop;
    QFuture<bool> cancelled = signal->WaitAsync(stop.get_token());
    stop.request_stop();
    EXPECT_THROW(Async::Await(cancelled), OperationCanceledException);

    // Whether the wait has already begun when Dispose runs or starts just after, it must end with
    // the same exception.
    QFuture<bool> disposed = signal->WaitAsync();
    signal->Dispose();
    EXPECT_THROW(Async::Await(disposed), ObjectDisposedException);
    EXPECT_FALSE(signal->ReleaseIfZero());
}

TEST(WakeSignal, CountsUpToTheLargest32BitValue)
{
    auto signal = WakeSignal::Create();
    signal->Release(std::numeric_limits<std::int32_t>::max());
    // A release past the maximum is refused as a whole: the count stays as it was and does not
    // wrap to a negative number.
    EXPECT_THROW(signal->Release(1), InvalidOperationException);
    EXPECT_EQ(signal->Count(), std::numeric_limits<std::int32_t>::max());
    EXPECT_THROW(signal->Release(0), ArgumentOutOfRangeException);
}

// ---- PeriodicTimer ----

TEST(PeriodicTimer, RemembersAtMostOneMissedTick)
{
    FakeTimeProvider time;
    PeriodicTimer timer(time, 5min);
    // The ticks at 5, 10 and 15 minutes merge into one remembered tick.
    time.Advance(16min); // three ticks pass while nobody waits
    EXPECT_TRUE(timer.WaitForNextTick());
    std::stop_source stop;
    // An already stopped token shows that no second tick is waiting, without blocking the test.
    stop.request_stop();
    EXPECT_THROW(timer.WaitForNextTick(stop.get_token()), OperationCanceledException);
    // 16 + 4 reaches the tick due at 20 minutes. A period restarted by the late wait at 16 would
    // be due only at 21, and the next wait would block.
    time.Advance(4min); // the period keeps its phase: 20 minutes
    EXPECT_TRUE(timer.WaitForNextTick());
}

TEST(PeriodicTimer, WaitsForTheNextTickAndEndsOnDispose)
{
    FakeTimeProvider time;
    PeriodicTimer timer(time, 1s);
    // Run on a worker, because the wait blocks until this thread advances the clock.
    QFuture<bool> tick = Async::Run<bool>([&] { return timer.WaitForNextTick(); });
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(tick.isFinished());
    time.Advance(1s);
    EXPECT_TRUE(Async::Await(tick));

    QFuture<bool> ended = Async::Run<bool>([&] { return timer.WaitForNextTick(); });
    std::this_thread::sleep_for(10ms);
    timer.Dispose();
    // Disposal ends a running wait with false rather than an exception, so a loop on
    // WaitForNextTick simply stops; later waits get the same answer.
    EXPECT_FALSE(Async::Await(ended));
    EXPECT_FALSE(timer.WaitForNextTick());
    EXPECT_THROW(PeriodicTimer(time, 0ms), ArgumentOutOfRangeException);
}
