/*
 * Pins down how a wait for a group of futures ends (all finished, limit reached, stop requested)
 * and how a cached task is started, shared, reset and reported. Most futures here come from a
 * promise the test finishes by hand, inline or from a helper thread that sleeps first, so that the
 * wait is normally already running. Helper threads work on the test's locals by reference and are
 * therefore joined before the test ends.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/AsyncAll.h"
#include "Quillmere.Foundation/CachedTask.h"
#include "Quillmere.Foundation/Errors.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace Quillmere::Foundation;
using namespace std::chrono_literals;

namespace {

// A void future this test finishes by hand.
struct Pending {
    // Must stay declared before the future, which is taken from it during member initialisation.
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    Pending() { promise.start(); }
    void Finish() { promise.finish(); }
    void Fail()
    {
        // The exception alone does not finish the future; isFinished() turns true only with
        // finish().
        promise.setException(std::make_exception_ptr(std::runtime_error("failed")));
        promise.finish();
    }
};

} // namespace

TEST(WaitAll, AnswersTrueOnlyOnceEveryFutureHasFinished)
{
    Pending first;
    Pending second;
    std::thread finisher([&] {
        std::this_thread::sleep_for(20ms);
        first.Finish();
        std::this_thread::sleep_for(20ms);
        second.Fail(); // a failure counts as finished; the caller reads it when it awaits
    });
    // The futures finish about 20 and 40 ms in, so 5 s is only a safety net. An answer after the
    // first one alone would fail the check of the second.
    EXPECT_TRUE(Async::WaitAll({first.future, second.future}, {}, 5s));
    EXPECT_TRUE(first.future.isFinished());
    EXPECT_TRUE(second.future.isFinished());
    finisher.join();
    EXPECT_THROW(Async::Await(second.future), std::runtime_error);
}

TEST(WaitAll, AnswersFalseWhenOneFutureOutlastsTheLimit)
{
    Pending done;
    done.Finish();
    Pending stuck;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Async::WaitAll({done.future, stuck.future}, {}, 50ms));
    // 5 ms below the limit, to tolerate a wait that ends slightly early by this clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    EXPECT_FALSE(stuck.future.isFinished());
    stuck.Finish();
}

TEST(WaitAll, TheLimitCoversAllFuturesTogether)
{
    // Each future alone would fit in the limit; both in sequence do not.
    Pending first;
    Pending second;
    std::thread finisher([&] {
        std::this_thread::sleep_for(60ms);
        first.Finish();
    });
    EXPECT_FALSE(Async::WaitAll({first.future, second.future}, {}, 100ms));
    finisher.join();
    second.Finish();
}

TEST(WaitAll, NoFuturesAndFinishedFuturesAnswerTrueAtOnce)
{
    // With a limit of zero, finished futures must be noticed before the limit counts.
    EXPECT_TRUE(Async::WaitAll({}, {}, 0ms));
    EXPECT_TRUE(Async::WaitAll({Async::Completed(), Async::Completed()}, {}, 0ms));
}

TEST(WaitAll, ItsTokenCancelsTheWait)
{
    Pending stuck;
    std::stop_source stop;
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    // No limit is given, so only the stop request can end this wait.
    EXPECT_THROW(Async::WaitAll({stuck.future}, stop.get_token()), OperationCanceledException);
    canceller.join();
    stuck.Finish();
}

TEST(CachedTask, StartsOnceAndHandsEveryCallerTheSameTask)
{
    CachedTask<int> cached;
    // Atomic because the factory may run on any of the calling threads.
    std::atomic<int> starts{0};
    const auto start = [&] {
        ++starts;
        return Async::Run<int>([] { return 7; });
    };
    std::vector<std::thread> callers;
    // Sized up front: each thread writes only its own element, so no lock is needed.
    std::vector<QFuture<int>> results(8);
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&, i] { results[i] = cached.Get(start); });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(starts.load(), 1);
    for (const auto& result : results)
        EXPECT_EQ(Async::Await(result), 7);
    EXPECT_TRUE(cached.Succeeded());

    // Reset empties the cache, so the next Get runs the factory again and the count goes from 1 to
    // 2.
    cached.Reset();
    EXPECT_FALSE(cached.Peek().has_value());
    EXPECT_EQ(Async::Await(cached.Get(start)), 7);
    EXPECT_EQ(starts.load(), 2);
}

TEST(CachedTask, SucceededTellsRunningAndFailedTasksApart)
{
    CachedTask<void> cached;
    EXPECT_FALSE(cached.Succeeded());
    Pending running;
    // The factory hands out a future the test still controls, so its state can change after it was
    // cached.
    cached.Get([&] { return running.future; });
    EXPECT_FALSE(cached.Succeeded());
    running.Fail();
    EXPECT_FALSE(cached.Succeeded());

    CachedTask<void> good;
    good.Get([] { return Async::Completed(); });
    EXPECT_TRUE(good.Succeeded());
}

TEST(CachedTask, AFactoryThatThrowsLeavesNothingCached)
{
    CachedTask<int> cached;
    EXPECT_THROW(cached.Get([]() -> QFuture<int> { throw std::runtime_error("no start"); }), std::runtime_error);
    EXPECT_FALSE(cached.Peek().has_value());
    EXPECT_EQ(Async::Await(cached.Get([] { return Async::FromResult(3); })), 3);
    // An empty factory is refused even though a task is already cached.
    EXPECT_THROW(cached.Get({}), ArgumentNullException);
}
