#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include "tests/common/TestSupport.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Quillmere::Tasks::Sync::Client;

namespace {

// Each handler owns heap state, so a handler list freed under a running raise shows as a use after
// free under the address sanitizer instead of passing by luck.
StoreEvent<int>::Handler CountingHandler(std::atomic<long>& total)
{
    auto weight = std::make_shared<std::vector<int>>(64, 1);
    return [weight, &total](int value) { total += value * weight->front(); };
}

} // namespace

TEST(StoreEvent, RaisingWhileOtherThreadsSubscribeUnsubscribeAndClear)
{
    StoreEvent<int> event;
    std::atomic<long> total = 0;
    std::atomic<bool> raising = true;
    std::atomic<int> churnRounds = 0;
    std::atomic<int> clearRounds = 0;
    constexpr int Rounds = 5000;

    std::thread churn([&] {
        while (raising) {
            const auto a = event.Subscribe(CountingHandler(total));
            const auto b = event.Subscribe(CountingHandler(total));
            event.Unsubscribe(a);
            event.Unsubscribe(b);
            ++churnRounds;
        }
    });
    std::thread clearer([&] {
        while (raising) {
            event.Subscribe(CountingHandler(total));
            event.Clear();
            ++clearRounds;
        }
    });
    // Raises for as long as both others keep changing the list, whichever overload, and until a raise
    // has met a handler (a slow schedule, as under ThreadSanitizer, may take a while to).
    std::thread raiser([&] {
        for (int i = 0; churnRounds < Rounds || clearRounds < Rounds || total.load() == 0; ++i) {
            if (i % 2 == 0)
                event.Raise(1);
            else
                event.Raise(1, [](std::exception_ptr) {});
        }
        raising = false;
    });
    raiser.join();
    churn.join();
    clearer.join();

    // The raises reached handlers while the list changed under them; the sanitizer checks each call.
    EXPECT_GT(total.load(), 0);
}

TEST(StoreEvent, HandlersRunInOrderAndAFailingOneDoesNotStopTheRest)
{
    StoreEvent<int> event;
    std::vector<int> seen;
    event.Subscribe([&](int v) { seen.push_back(v); });
    const auto failing = event.Subscribe([](int) { throw std::runtime_error("handler failed"); });
    event.Subscribe([&](int v) { seen.push_back(v * 10); });
    int errors = 0;
    event.Raise(2, [&](std::exception_ptr) { ++errors; });
    EXPECT_EQ(seen, (std::vector<int>{2, 20}));
    EXPECT_EQ(errors, 1);
    EXPECT_THROW(event.Raise(3), std::runtime_error);

    event.Unsubscribe(failing);
    seen.clear();
    event.Raise(4);
    EXPECT_EQ(seen, (std::vector<int>{4, 40}));
}
