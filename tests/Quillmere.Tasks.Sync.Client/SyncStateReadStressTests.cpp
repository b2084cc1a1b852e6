// The sync loop pushing one operation per request while other threads read its state and ask for
// syncs all the while: each request is awaited, each wake-up cancels a long poll just begun, and
// every read copies the published state. Run under the sanitizers, this is where a race between the
// loop's waits and the readers would show.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/SyncClientOptions.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

#include <atomic>
#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::SyncServerScript;

namespace {

class SyncStress : public Quillmere::Testing::SyncEngineTest {};

bool IsPush(const HttpRequest& request)
{
    return request.Url.path() == u"/v1/sync/push";
}

} // namespace

TEST_F(SyncStress, StateReadsAndSyncRequestsFromOtherThreadsWhileTheLoopPushesOneOperationPerRequest)
{
    constexpr int Count = 400;
    SignIn();
    server.Install(*transport);
    // Written before the client is made, so that every state it publishes counts them.
    const auto clock = std::make_shared<DeviceClock>(store->DeviceId(), time);
    QList<Operation> operations;
    for (int i = 0; i < Count; ++i)
        operations.append(clock->Stamp(QStringLiteral("todo"), QStringLiteral("t%1").arg(i), QStringLiteral("title"),
                                       QStringLiteral("\"x\"")));
    store->AppendLocalBatch(operations);
    SyncClientOptions options;
    options.PushBatch = 1;
    client = SyncClient::Create(store, Http(), options, time, protector, clock, logger);
    client->StateChanged().Subscribe([this](const SyncState& state) { states.Add(state); });

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        std::int64_t lowest = Count;
        while (!done) {
            const SyncState state = client->State();
            // Nothing new is written: the pending count only falls.
            if (state.PendingCount < 0 || state.PendingCount > lowest)
                ++wrong;
            lowest = std::min(lowest, state.PendingCount);
            ++reads;
            std::this_thread::sleep_for(1ms);
        }
    });
    std::thread requester([&] {
        while (!done) {
            client->RequestSync();
            std::this_thread::sleep_for(2ms);
        }
    });
    client->Start();
    const bool pushed = SyncServerScript::WaitForCount(*transport, IsPush, Count, 120s);
    const bool acknowledged = states.WaitFor(
        [](const QList<SyncState>& seen) { return !seen.isEmpty() && seen.last().PendingCount == 0; }, 30s);
    done = true;
    reader.join();
    requester.join();

    ASSERT_TRUE(pushed) << SyncServerScript::Count(*transport, IsPush) << " pushes";
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(SyncServerScript::Count(*transport, IsPush), Count);
    EXPECT_EQ(store->PendingCount(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(reads.load(), 0);
    for (const SyncState& state : states.States())
        EXPECT_NE(state.Status, SyncStatus::Error) << state.Error.value_or(QString()).toStdString();
}
