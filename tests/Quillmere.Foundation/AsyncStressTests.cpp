// Many waits at once that end before their futures do: by a cancellation, by a limit, or because
// another future of the same wait finished first. Meanwhile the futures finish with results and are
// released by their last holders. The watch thread connects a watcher to each waited future and, as
// it does, reads the future's results; a wait that has returned must have left no watch behind that
// the thread would connect after the results were released.
#include "Quillmere.Foundation/Async.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

using namespace Quillmere::Foundation;
using namespace std::chrono_literals;

namespace {

// Results added one by one, so that the future's result store holds one entry each.
constexpr int ResultsPerFuture = 48;

// A future that a pool thread fills with results and finishes, then releases its promise.
QFuture<int> FinishingSoon()
{
    auto promise = std::make_shared<QPromise<int>>();
    QFuture<int> future = promise->future();
    promise->start();
    Async::Start([promise] {
        for (int i = 0; i < ResultsPerFuture; ++i)
            promise->addResult(i);
        promise->finish();
    });
    return future;
}

enum class Ending { Limit, Cancel, OtherFirst, Whole };

// One wait of the given kind; false when what it answered was wrong.
bool WaitOnce(Ending ending)
{
    QFuture<int> future = FinishingSoon();
    switch (ending) {
    case Ending::Limit: {
        const bool finished = Async::WaitFinished(future, {}, 0ms);
        return !finished || future.isFinished();
    }
    case Ending::Cancel: {
        std::stop_source stop;
        std::jthread canceller([&stop] { stop.request_stop(); });
        try {
            Async::Await(future, stop.get_token());
            return future.resultCount() == ResultsPerFuture;
        } catch (const OperationCanceledException&) {
            return true;
        }
    }
    case Ending::OtherFirst: {
        QFuture<int> other = FinishingSoon();
        const int first = Async::AwaitAny({future, other});
        return (first == 0 && future.isFinished()) || (first == 1 && other.isFinished());
    }
    case Ending::Whole:
        return Async::Await(future) == 0 && future.resultCount() == ResultsPerFuture;
    }
    return false;
}

} // namespace

TEST(AsyncStress, WaitsEndingEarlyWhileTheirFuturesFinishAndAreReleased)
{
    constexpr int Waiters = 12;
    constexpr int Rounds = 600;
    std::atomic<int> wrong{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < Waiters; ++w)
        waiters.emplace_back([w, &wrong] {
            for (int round = 0; round < Rounds; ++round)
                if (!WaitOnce(static_cast<Ending>((w + round) % 4)))
                    ++wrong;
        });
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(wrong.load(), 0);
}
