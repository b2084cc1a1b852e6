/*
 * Stresses the system timer where its callback races with Stop, Change and destruction. Callbacks
 * run on another thread than the test, so promises and futures force the interleaving under test,
 * and most cases repeat for many rounds to give rare orders a chance. A call counter then shows
 * whether a callback ran after it should have ended.
 */
#include "Quillmere.Foundation/TimeProvider.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace Quillmere::Foundation;
using namespace std::chrono_literals;

namespace {

// Gives a late touch of a freed timer time to happen while the sanitizer still watches.
void LetTimerThreadsRunOut()
{
    std::this_thread::sleep_for(30ms);
}

} // namespace

TEST(SystemTimer, StoppedAndDestroyedFromItsOwnCallback)
{
    for (int round = 0; round < 20; ++round) {
        std::promise<void> made;
        // With a due time of 0 ms the callback may start before the assignment to timer has
        // finished. It waits on this future so that it does not use the pointer too early.
        std::shared_future<void> madeSeen = made.get_future().share();
        std::promise<void> finished;
        std::unique_ptr<ITimer> timer;
        std::atomic<int> calls = 0;
        timer = TimeProvider::System().CreateTimer(
            [&] {
                // A second call is counted but touches nothing, because timer may be null by then.
                // The check after the wait reports it.
                if (++calls > 1)
                    return;
                madeSeen.wait();
                timer->Stop();
                // The timer is destroyed while its own callback is running, and the next line
                // still uses the captures. The callback object must therefore outlive the timer
                // that started it.
                timer.reset();
                finished.set_value();
            },
            0ms, 1ms);
        made.set_value();
        finished.get_future().wait();
        LetTimerThreadsRunOut();
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST(SystemTimer, StoppedFromItsCallbackThenDestroyedByItsOwnerAtOnce)
{
    for (int round = 0; round < 20; ++round) {
        std::promise<void> made;
        std::shared_future<void> madeSeen = made.get_future().share();
        std::promise<void> stopped;
        std::promise<void> destroyed;
        std::shared_future<void> destroyedSeen = destroyed.get_future().share();
        std::promise<void> finished;
        std::unique_ptr<ITimer> timer;
        std::atomic<int> calls = 0;
        timer = TimeProvider::System().CreateTimer(
            [&] {
                if (++calls > 1)
                    return;
                madeSeen.wait();
                timer->Stop();
                stopped.set_value();
                // Still inside the callback, and still using what it captured, after the owner
                // destroyed the timer.
                destroyedSeen.wait();
                finished.set_value();
            },
            0ms, 1ms);
        made.set_value();
        stopped.get_future().wait();
        // The callback is still blocked on destroyedSeen here. If destruction waited for a running
        // callback that had already called Stop, both threads would wait for each other forever.
        timer.reset();
        destroyed.set_value();
        finished.get_future().wait();
        LetTimerThreadsRunOut();
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST(SystemTimer, TwoThreadsStopOneTimerAndNoCallbackFollowsEither)
{
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> fired = 0;
        auto timer = TimeProvider::System().CreateTimer([&] { ++fired; }, 0ms, 1ms);
        // Both stops should meet a timer that is already firing, so the test waits for the first
        // call.
        while (fired == 0)
            std::this_thread::yield();
        // Holds both threads back until they exist, so that their Stop calls overlap as closely as
        // possible.
        std::atomic<bool> go = false;
        std::atomic<int> afterStop[2] = {-1, -1};
        const auto stopper = [&](int index) {
            while (!go)
                std::this_thread::yield();
            timer->Stop();
            // Read directly after Stop returns: a callback that was still running or started later
            // would push fired above this number.
            afterStop[index] = fired.load();
        };
        std::thread first(stopper, 0);
        std::thread second(stopper, 1);
        go = true;
        first.join();
        second.join();
        std::this_thread::sleep_for(3ms);
        // Whichever Stop returned, the callback had ended and did not start again.
        EXPECT_EQ(fired.load(), afterStop[0].load());
        EXPECT_EQ(fired.load(), afterStop[1].load());
        timer.reset();
    }
}

TEST(SystemTimer, ChangeFromTheCallbackReschedulesIt)
{
    std::atomic<int> fired = 0;
    std::unique_ptr<ITimer> timer;
    std::promise<void> made;
    std::shared_future<void> madeSeen = made.get_future().share();
    timer = TimeProvider::System().CreateTimer(
        [&] {
            madeSeen.wait();
            // The period of 0 makes every run a single shot. Calls one and two arm another run in
            // 1 ms and the third does not, so the count ends at 3.
            if (++fired < 3)
                timer->Change(1ms, 0ms); // one-shot, armed again from inside
        },
        0ms, 0ms);
    made.set_value();
    // The wait is bounded, so a lost rescheduling fails the test instead of hanging it. The extra
    // 10 ms afterwards leaves room for an unwanted fourth call to show.
    for (int waited = 0; fired < 3 && waited < 5000; ++waited)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(fired.load(), 3);
    timer->Stop();
}
