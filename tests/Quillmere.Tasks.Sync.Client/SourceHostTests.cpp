#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"
#include "Quillmere.Tasks.Sync.Client/SourceHost.h"
#include "Quillmere.Tasks.Sync.Client/SourceLinks.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.Sync.Client/SourceTestSupport.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Foundation::OperationCanceledException;
namespace Async = Quillmere::Foundation::Async;
using Quillmere::Tasks::Sources::Abstractions::ISource;
using Quillmere::Tasks::Sources::Abstractions::ISourceCredentials;
using Quillmere::Tasks::Sources::Abstractions::SourceArea;
using Quillmere::Tasks::Sources::Abstractions::SourceConnection;
using Quillmere::Tasks::Sources::Abstractions::SourceException;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;
using Quillmere::Testing::SourceItemOf;

namespace {

const QString P = u"todo-stub"_qs;

// Waits (for real) until the condition holds, at most five seconds.
bool Eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// A source whose areas, items and failures the test sets; fetches can be held until released or
// cancelled.
class ScriptedSource final : public ISource {
public:
    QFuture<SourceConnection> ConnectAsync(quintptr, std::shared_ptr<ISourceCredentials>, std::stop_token) override
    {
        return Async::FromException<SourceConnection>(std::make_exception_ptr(std::runtime_error("unused")));
    }
    QFuture<QList<SourceArea>> ListAreasAsync(std::shared_ptr<ISourceCredentials>, std::stop_token) override
    {
        std::lock_guard lock(mutex);
        ++lists;
        if (!failure.isEmpty())
            return Async::FromException<QList<SourceArea>>(
                std::make_exception_ptr(SourceException(failure, u"Scripted failure."_qs)));
        return Async::FromResult(areas);
    }
    QFuture<QList<SourceItem>> FetchAsync(std::optional<SourceArea> area, std::shared_ptr<ISourceCredentials>,
                                          std::stop_token token) override
    {
        return Async::Run<QList<SourceItem>>([this, area, token] {
            std::unique_lock lock(mutex);
            ++active;
            maxActive = std::max(maxActive, active);
            ++fetches;
            changed.notify_all();
            const bool released = changed.wait(lock, token, [this] { return !hold; });
            --active;
            if (!released)
                throw OperationCanceledException();
            QList<SourceItem> result;
            for (const SourceItem& item : items)
                if (item.AreaId == area->Id)
                    result.append(item);
            return result;
        });
    }
    void Release()
    {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    int Count(const int& counter)
    {
        std::lock_guard lock(mutex);
        return counter;
    }

    std::mutex mutex;
    std::condition_variable_any changed;
    QList<SourceArea> areas{SourceArea{u"l"_qs, u"List"_qs}, SourceArea{u"m"_qs, u"More"_qs}};
    QList<SourceItem> items{SourceItemOf(u"l"_qs, u"1"_qs), SourceItemOf(u"l"_qs, u"2"_qs),
                            SourceItemOf(u"m"_qs, u"3"_qs)};
    QString failure;
    bool hold = false;
    int lists = 0;
    int fetches = 0;
    int active = 0;
    int maxActive = 0;
};

class SourceHostTest : public Quillmere::Testing::SourceStoreTest {
protected:
    SourceHostTest()
    {
        host->Changed().Subscribe([this](const SourceHost* sender) {
            std::lock_guard lock(eventsLock);
            events.append(sender->State());
        });
    }
    ~SourceHostTest() override
    {
        source->Release();
        Async::Await(host->StopAsync());
        host->Dispose();
        writer->Dispose();
    }
    QList<SourceCheckState> Events()
    {
        std::lock_guard lock(eventsLock);
        return events;
    }

    std::shared_ptr<DeviceClock> clock = std::make_shared<DeviceClock>(store->DeviceId(), time);
    std::unique_ptr<StoreWriter> writer = std::make_unique<StoreWriter>(store);
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    std::shared_ptr<SourceHost> host = SourceHost::Create(P, SourceConnection{u"acct-1"_qs, u"Me"_qs, nullptr}, source,
                                                          nullptr, writer.get(), clock, time);
    std::mutex eventsLock;
    QList<SourceCheckState> events;
};

TEST_F(SourceHostTest, ACheckCachesTheItemsAndRaisesTwoChanges)
{
    time->Advance(std::chrono::minutes(1));
    Async::Await(host->CheckNowAsync());
    SourceCheckState expected;
    expected.LastChecked = Quillmere::Foundation::OffsetInstant{time->UtcNow(), 0};
    expected.ItemCount = 3;
    EXPECT_EQ(host->State(), expected);
    const auto seen = Events();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].IsChecking);
    EXPECT_EQ(seen[0].LastChecked, std::nullopt);
    EXPECT_EQ(seen[1], expected);
    EXPECT_EQ(SourceCache::SourceItems(store.get(), P, u"acct-1"_qs), source->items);
}

TEST_F(SourceHostTest, UnreachableFirstCheckKeepsPolling)
{
    source->failure = u"unreachable"_qs;
    const QFuture<void> run = host->RunAsync();
    Async::Await(host->FirstCheck());
    EXPECT_EQ(host->State().ErrorCode, u"unreachable"_qs);
    EXPECT_EQ(host->State().FailureType, u"SourceException"_qs);
    EXPECT_EQ(host->State().LastChecked, std::nullopt);
    EXPECT_FALSE(host->State().IsChecking);

    source->failure.clear();
    time->Advance(std::chrono::minutes(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(source->Count(source->lists), 1);
    time->Advance(std::chrono::minutes(1));
    ASSERT_TRUE(Eventually([&] { return host->State().ItemCount == 3 && !host->State().IsChecking; }));
    EXPECT_EQ(host->State().ErrorCode, std::nullopt);
    EXPECT_EQ(source->Count(source->lists), 2);
    EXPECT_FALSE(run.isFinished());

    Async::Await(host->StopAsync());
    EXPECT_THROW(Async::Await(run), OperationCanceledException);
    EXPECT_THROW(Async::Await(host->RunAsync()), OperationCanceledException);
    EXPECT_THROW(Async::Await(host->CheckNowAsync()), OperationCanceledException);
}

TEST_F(SourceHostTest, UnauthorizedFirstCheckEndsPolling)
{
    source->failure = u"unauthorized"_qs;
    const QFuture<void> run = host->RunAsync();
    Async::Await(host->FirstCheck());
    Async::Await(run); // completes, not cancelled
    EXPECT_EQ(host->State().ErrorCode, u"unauthorized"_qs);
    ASSERT_EQ(Events().size(), 2);

    source->failure.clear();
    Async::Await(host->CheckNowAsync());
    time->Advance(std::chrono::minutes(10));
    EXPECT_EQ(Events().size(), 2);
    EXPECT_EQ(source->Count(source->lists), 1);
}

TEST_F(SourceHostTest, RunningTwiceFails)
{
    const QFuture<void> run = host->RunAsync();
    try {
        host->RunAsync();
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), u"The source host is already running."_qs);
    }
    Async::Await(host->FirstCheck());
    EXPECT_EQ(host->State().ItemCount, 3);
    EXPECT_FALSE(run.isFinished());
}

TEST_F(SourceHostTest, ConcurrentChecksRunOneAfterTheOther)
{
    source->hold = true;
    const QFuture<void> first = host->CheckNowAsync();
    ASSERT_TRUE(Eventually([&] { return source->Count(source->fetches) == 1; }));
    const QFuture<void> second = host->CheckNowAsync();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(source->Count(source->lists), 1); // the second waits for the gate
    source->Release();
    Async::Await(first);
    Async::Await(second);
    EXPECT_EQ(source->Count(source->lists), 2);
    EXPECT_EQ(source->Count(source->maxActive), 1);
    QList<bool> checking;
    for (const auto& state : Events())
        checking.append(state.IsChecking);
    EXPECT_EQ(checking, (QList<bool>{true, false, true, false}));
}

TEST_F(SourceHostTest, StopDuringASlowFetchKeepsThePreviousOutcome)
{
    Async::Await(host->CheckNowAsync());
    const SourceCheckState previous = host->State();
    source->hold = true;
    const QFuture<void> run = host->RunAsync(); // its first check holds in the fetch
    ASSERT_TRUE(Eventually([&] { return source->Count(source->fetches) == 3; }));
    Async::Await(host->StopAsync());
    EXPECT_THROW(Async::Await(host->FirstCheck()), OperationCanceledException);
    EXPECT_THROW(Async::Await(run), OperationCanceledException);
    EXPECT_EQ(host->State(), previous);
    EXPECT_EQ(Events().size(), 4);
}

TEST_F(SourceHostTest, StopWithoutARunCompletes)
{
    Async::Await(host->StopAsync());
    EXPECT_THROW(Async::Await(host->CheckNowAsync()), OperationCanceledException);
    EXPECT_TRUE(Events().isEmpty());
}

TEST_F(SourceHostTest, AWriterErrorInTheLinkRefreshIsRecorded)
{
    // A link that the refresh would rewrite, and a clock of another device that refuses the write.
    Async::Await(writer->Run<bool>([this](LocalStore& s) {
        SourceItem item = SourceItemOf(u"l"_qs, u"1"_qs, u"Old"_qs);
        LocalActions::WriteLocalAction(
            &s, clock.get(),
            {{u"todo"_qs, u"t1"_qs, u"source_link"_qs, FieldJson::Of(SourceLinks::From(P, u"acct-1"_qs, item))}}, {});
        return true;
    }));
    auto other = SourceHost::Create(P, SourceConnection{u"acct-1"_qs, u"Me"_qs, nullptr}, source, nullptr, writer.get(),
                                    std::make_shared<DeviceClock>(u"ffffffffffff"_qs, time), time);
    Async::Await(other->CheckNowAsync());
    EXPECT_EQ(other->State().ErrorCode, u"other"_qs);
    EXPECT_EQ(other->State().FailureType, u"ArgumentException"_qs);
    EXPECT_EQ(SourceCache::SourceItems(store.get(), P, u"acct-1"_qs).size(), 3); // the cache stays replaced
    Async::Await(other->StopAsync());
    other->Dispose();
}

} // namespace
