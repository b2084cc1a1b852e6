/*
 * Tests the StoreWriter, which runs queued jobs against a LocalStore on a thread of its own and
 * reports through the events Writing, Written, Settled and Failed. Most tests use a fixture that
 * records these events as lines, hold the writer with a gate job while they fill the queue, then
 * open the gate and compare the lines. The others follow the lifetime: stopping, running out of
 * time, disposing the store under a job and destroying the writer while its thread is blocked.
 * Since events come from another thread, a test either awaits a later job or polls until the
 * expected line is there.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QThread>

#include <atomic>
#include <future>
#include <pthread.h>
#include <thread>

using Quillmere::Foundation::Async::Await;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Foundation::ObjectDisposedException;
using Quillmere::Testing::Recorder;

namespace {

// Polls the condition about once a millisecond and returns as soon as it holds. The timeout counts
// rounds, not clock time, so on a busy machine the wait can last longer than timeoutMs.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; ++waited) {
        if (condition())
            return true;
        QThread::msleep(1);
    }
    // A last look after the final sleep, so a condition that came true during it still counts.
    return condition();
}

// Turns a captured exception into a line for the recorder by throwing it again and sorting it by
// type. The order of the handlers matters: the special case must stand before the general
// Exception, or its prefix would be lost.
QString MessageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ObjectDisposedException& e) {
        return u"disposed: "_qs + e.Message();
    } catch (const Quillmere::Foundation::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Reached by values that are no exception class at all, such as the int 42 that one test
        // throws.
        return u"unknown"_qs;
    }
}

// Opens a store in a temporary folder, puts a writer on it and records the writer's events in the
// order they are raised.
class StoreWriterTest : public ::testing::Test {
protected:
    StoreWriterTest()
    {
        writer = std::make_unique<StoreWriter>(store);
        // The handlers capture this and write to events, so they may run only while the fixture is
        // alive; the destructor disposes the writer for that reason.
        writer->Writing().Subscribe([this] { events.Add(u"Writing"_qs); });
        writer->Written().Subscribe([this] { events.Add(u"Written"_qs); });
        writer->Settled().Subscribe([this] { events.Add(u"Settled"_qs); });
        writer->Failed().Subscribe([this](const std::exception_ptr& e) { events.Add(u"Failed: "_qs + MessageOf(e)); });
    }
    // The writer must be disposed here, in the body. Members are destroyed in reverse order, so
    // events would already be gone by the time the writer's own destructor ran.
    ~StoreWriterTest() override
    {
        if (writer)
            writer->Dispose();
    }

    // A job that blocks the writer until Open() is called.
    StoreWriter::Write Gate()
    {
        // A promise gives out its future once, so a test can queue one gate at most. share() makes
        // the future copyable and lets the job own it.
        return [future = gate.get_future().share()](LocalStore&) { future.wait(); };
    }
    // A second call in the same test would throw, because a promise can be fulfilled only once.
    void Open() { gate.set_value(); }

    static StoreWriter::Write Change(const QString& value)
    {
        return [value](LocalStore& s) { s.SetMeta(u"k"_qs, value); };
    }

    // Declared before the store because the store's initialiser needs the path, and destroyed
    // after it, so the folder outlives the fixture's hold on the database.
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<LocalStore> store =
        Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), Quillmere::Testing::MakeFakeTime());
    std::unique_ptr<StoreWriter> writer;
    Recorder events;
    std::promise<void> gate;
};

// A store change that raises Changed like every journal write.
StoreWriter::Write Append(int n)
{
    return [n](LocalStore& s) {
        s.AppendLocal(Quillmere::Testing::MakeOp(u"todo"_qs, u"t"_qs + QString::number(n), u"title"_qs, u"\"x\""_qs,
                                                 Quillmere::Testing::Stamp(n, 0, s.DeviceId()), s.DeviceId()));
    };
}

} // namespace

TEST_F(StoreWriterTest, AChangingJobRaisesWritingWrittenSettled)
{
    writer->Post(Append(1));
    // Post returns no future, so the only way to know that the job is through is to wait for its
    // three lines.
    ASSERT_TRUE(WaitUntil([&] { return events.Lines().size() >= 3; }));
    EXPECT_EQ(events.Lines(), (QStringList{u"Writing"_qs, u"Written"_qs, u"Settled"_qs}));
    events.Clear();
    Await(writer->Flush());
    EXPECT_EQ(events.Lines(), QStringList{u"Writing"_qs}); // a job that changes nothing
}

TEST_F(StoreWriterTest, ABurstSettlesOnceAfterItsLastJob)
{
    // With the writer held, the three appends are surely queued together. Without the gate the
    // queue could run empty between two of them and Settled would come more than once.
    writer->Post(Gate());
    for (int i = 1; i <= 3; ++i)
        writer->Post(Append(i));
    Open();
    ASSERT_TRUE(WaitUntil([&] { return events.Lines().contains(u"Settled"_qs); }));
    // The first Writing belongs to the gate job, which changes nothing and so has no Written.
    // Three pairs follow, and a single Settled when the queue is empty.
    EXPECT_EQ(events.Lines(), (QStringList{u"Writing"_qs, u"Writing"_qs, u"Written"_qs, u"Writing"_qs, u"Written"_qs,
                                           u"Writing"_qs, u"Written"_qs, u"Settled"_qs}));
    EXPECT_EQ(store->JournalLength(), 3);
}

TEST_F(StoreWriterTest, AHeldBackSettledComesWithTheNextEmptyQueue)
{
    writer->Post(Gate());
    writer->Post(Append(1));
    // This job changes nothing but keeps the queue from being empty when the append ends, so the
    // Settled owed for the append has to wait for it.
    auto last = writer->Run<int>([](LocalStore&) { return 5; });
    Open();
    EXPECT_EQ(Await(last), 5);
    // The result can arrive before Settled is raised, so awaiting the future alone would not be
    // enough.
    ASSERT_TRUE(WaitUntil([&] { return events.Lines().size() >= 5; }));
    EXPECT_EQ(events.Lines(),
              (QStringList{u"Writing"_qs, u"Writing"_qs, u"Written"_qs, u"Writing"_qs, u"Settled"_qs}));
}

TEST_F(StoreWriterTest, RunCarriesResultsAndFailures)
{
    EXPECT_EQ(Await(writer->Run<QString>([](LocalStore& s) { return s.DeviceId(); })), store->DeviceId());
    auto failing = writer->Run<int>([](LocalStore&) -> int {
        throw InvalidOperationException(u"boom"_qs);
    });
    EXPECT_THROW_MESSAGE(Await(failing), InvalidOperationException, u"boom"_qs);
    // The failure stays in the future: awaiting it a second time throws again.
    EXPECT_THROW(Await(failing), InvalidOperationException);
    ASSERT_TRUE(WaitUntil([&] { return events.Lines().contains(u"Failed: boom"_qs); }));
    Await(writer->Flush());
    // The flush makes sure that the failing job is fully dealt with before counting. Two awaits of
    // the same future still leave one Failed line.
    EXPECT_EQ(events.Lines().count(u"Failed: boom"_qs), 1);
    // a Post job's failure goes only to Failed, and the next jobs run normally
    writer->Post([](LocalStore&) { throw std::runtime_error("post failed"); });
    // Flush reports success although the job before it threw, so one job's failure does not spill
    // over to the next.
    EXPECT_TRUE(Await(writer->Flush()));
    EXPECT_TRUE(events.Lines().contains(u"Failed: post failed"_qs));
    Await(writer->Run<void>([](LocalStore& s) { s.SetMeta(u"v"_qs, u"1"_qs); }));
    EXPECT_EQ(store->Meta(u"v"_qs), u"1"_qs);
}

TEST_F(StoreWriterTest, ContinuationsNeverRunOnTheWriterThread)
{
    // The gate keeps the job from finishing before then() has attached the continuation. Otherwise
    // the continuation could run at once on the test's thread and the test would prove nothing.
    writer->Post(Gate());
    // Starts as true so that the check at the end fails unless the continuation really ran and
    // stored its answer.
    std::atomic<bool> onWriter{true};
    auto future = writer->Run<int>([](LocalStore&) { return 1; }).then([&](int value) {
        onWriter = std::this_thread::get_id() == writer->ThreadId();
        return value + 1;
    });
    Open();
    EXPECT_EQ(Await(future), 2);
    EXPECT_FALSE(onWriter.load());
}

TEST_F(StoreWriterTest, TheThreadIsNamedAndIsTheOnlyWriter)
{
    const QString refusal =
        u"The store is written only through its StoreWriter (decision 0011); this write came from another thread."_qs;
    auto name = writer->Run<QString>([](LocalStore&) {
        char buffer[32] = {};
        // Reads the name of the calling thread, so it has to run inside a job.
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        return QString::fromLatin1(buffer);
    });
    EXPECT_EQ(Await(name), u"StoreWriter"_qs);
    EXPECT_EQ(store->Threads().WriterThreadId(), writer->ThreadId());
    EXPECT_FALSE(store->Threads().OnWriter());
    // Different kinds of write, each tried from the test's thread. The empty remote page still
    // counts as one, because it would move the pull cursor to 4.
    const std::function<void()> writes[] = {
        [&] { store->SetMeta(u"k"_qs, u"v"_qs); },
        [&] { store->AppendLocal(Quillmere::Testing::MakeOp(u"todo"_qs, u"t"_qs, u"title"_qs, u"\"x\""_qs,
                                                           Quillmere::Testing::Stamp(1, 0, store->DeviceId()),
                                                           store->DeviceId())); },
        [&] { store->ApplyRemotePage({}, 4); },
        [&] { store->SaveCapabilityFlags(u"s"_qs, u"010"_qs); },
        [&] { store->Acknowledge({u"x"_qs}); },
        [&] { store->ClearCredentials(); },
        [&] { store->RebuildProjection(); },
    };
    for (const auto& write : writes)
        EXPECT_THROW_MESSAGE(write(), InvalidOperationException, refusal);
    // The refusal must come before any effect: no meta value, no journal entry, the cursor still
    // at 0 and the flags at their default.
    EXPECT_EQ(store->Meta(u"k"_qs), std::nullopt);
    EXPECT_EQ(store->JournalLength(), 0);
    EXPECT_EQ(store->PullCursor(), 0);
    EXPECT_EQ(store->LoadCapabilityFlags(u"s"_qs), u"000"_qs);
    // the same writes pass on the writer
    Await(writer->Run<void>([](LocalStore& s) {
        // The same two calls that were refused above now succeed, so it was the thread and not the
        // arguments that mattered.
        s.SetMeta(u"k"_qs, u"v"_qs);
        s.ApplyRemotePage({}, 4);
    }));
    EXPECT_EQ(store->Meta(u"k"_qs), u"v"_qs);
    EXPECT_EQ(store->PullCursor(), 4);
    // reads need no writer
    EXPECT_EQ(store->PendingCount(), 0);
}

TEST(StoreWriter, BeforeAnyWriterEveryThreadMayWrite)
{
    Quillmere::Testing::TempFolder folder;
    auto store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), Quillmere::Testing::MakeFakeTime());
    // As long as no writer has registered, OnWriter is true for the calling thread, and so the
    // write from a second thread below passes too.
    EXPECT_TRUE(store->Threads().OnWriter());
    std::thread other([&] { store->SetMeta(u"from"_qs, u"other"_qs); });
    other.join();
    EXPECT_EQ(store->Meta(u"from"_qs), u"other"_qs);
    EXPECT_THROW(StoreWriter(nullptr), Quillmere::Foundation::ArgumentNullException);
    {
        StoreWriter writer(store);
        // A writer subscribes to the store's Changed event while it lives; that is how it learns
        // that a job changed something.
        EXPECT_FALSE(store->Changed().Empty());
    }
    // the writer let go of the store's event; its thread registration stays
    EXPECT_TRUE(store->Changed().Empty());
    EXPECT_FALSE(store->Threads().OnWriter());
    // Once a store has had a writer it does not go back to free writing, so the test's thread is
    // refused even after the writer is gone.
    EXPECT_THROW(store->SetMeta(u"from"_qs, u"main"_qs), InvalidOperationException);
}

TEST_F(StoreWriterTest, JobsAfterStopAreDroppedAndReported)
{
    std::atomic<bool> ran{false};
    // Nothing is queued, so the writer ends well within the limit and Stop returns true.
    EXPECT_TRUE(writer->Stop(std::chrono::seconds(5)));
    const QString stopped = u"The store's writer is stopped; a job queued after Stop was dropped."_qs;
    QStringList failedOn;
    const std::thread::id caller = std::this_thread::get_id();
    // failedOn needs no lock, because Failed is raised here on the thread that makes the late
    // call.
    writer->Failed().Subscribe([&](const std::exception_ptr&) {
        failedOn.append(std::this_thread::get_id() == caller ? u"caller"_qs : u"other"_qs);
    });
    writer->Post([&](LocalStore&) { ran = true; });
    auto future = writer->Run<int>([&](LocalStore&) {
        ran = true;
        return 1;
    });
    // Run after Stop still hands back a future, and that future fails, so a caller who awaits it
    // is not left hanging.
    EXPECT_THROW_MESSAGE(Await(future), InvalidOperationException, stopped);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(events.Lines(), (QStringList{u"Failed: "_qs + stopped, u"Failed: "_qs + stopped}));
    EXPECT_EQ(failedOn, (QStringList{u"caller"_qs, u"caller"_qs})); // raised synchronously on this thread
    writer->Dispose();
    writer->Post([&](LocalStore&) { ran = true; });
    // Two lines came from before Dispose and the third from the Post after it: Dispose leaves the
    // subscribers in place.
    EXPECT_EQ(events.Lines().size(), 3);
    EXPECT_FALSE(ran.load());
}

TEST_F(StoreWriterTest, AStopThatRunsOutOfTimeLetsTheQueueFinish)
{
    writer->Post(Gate());
    writer->Post(Append(1));
    std::promise<void> lastRan;
    writer->Post([&](LocalStore&) { lastRan.set_value(); });
    // The gate job cannot end within 20 ms, so Stop gives up and returns false. It does not
    // discard what was queued before it.
    EXPECT_FALSE(writer->Stop(std::chrono::milliseconds(20)));
    Open();
    EXPECT_EQ(lastRan.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(store->JournalLength(), 1);
    // Stop may be called again after a timeout; now that the queue has run out it returns true.
    EXPECT_TRUE(writer->Stop(std::chrono::seconds(10)));
}

TEST_F(StoreWriterTest, DisposingTheStoreUnderARunningJobFailsItsLaterStatementsCleanly)
{
    std::promise<void> jobStarted;
    std::promise<void> jobEnded;
    // Blocks between two writes, so that the store can be disposed at a known point in the middle
    // of the job.
    writer->Post([&, opened = gate.get_future().share()](LocalStore& s) {
        s.SetMeta(u"before"_qs, u"1"_qs);
        jobStarted.set_value();
        opened.wait();
        // The write below throws, so the end of the job is signalled from a destructor, which runs
        // while the exception unwinds the job. A plain statement after the write would never be
        // reached.
        struct Signal {
            std::promise<void>& p;
            ~Signal() { p.set_value(); }
        } signal{jobEnded};
        s.SetMeta(u"after"_qs, u"1"_qs); // the store was disposed meanwhile
    });
    // Still queued when the store is disposed. It shows that a job that starts afterwards fails in
    // the same way, even if it only reads.
    writer->Post([](LocalStore& s) { s.Meta(u"before"_qs); });
    // The job runs (a busy machine may start it late: the store must be disposed under it, not before).
    ASSERT_EQ(jobStarted.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(writer->Stop(std::chrono::milliseconds(20))); // the exit sequence: writer behind
    store->Dispose();
    EXPECT_TRUE(store->IsDisposed());
    EXPECT_THROW(store->Meta(u"before"_qs), ObjectDisposedException);
    Open();
    ASSERT_EQ(jobEnded.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(writer->Stop(std::chrono::seconds(10)));
    const QString disposed = u"disposed: Cannot access a disposed object.\nObject name: 'LocalStore'."_qs;
    // One line is from the second SetMeta of the running job, the other from the queued read.
    EXPECT_EQ(events.Lines().filter(u"Failed"_qs), (QStringList{u"Failed: "_qs + disposed, u"Failed: "_qs + disposed}));
    store->Dispose(); // repeating is harmless
}

TEST(StoreWriter, AWriterThatOverranItsStopHandsItsThreadTheState)
{
    Quillmere::Testing::TempFolder folder;
    auto store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), Quillmere::Testing::MakeFakeTime());
    // Watches the store without keeping it alive, so the test can see when the last owner lets go.
    std::weak_ptr<LocalStore> weak = store;
    std::promise<void> gate;
    std::atomic<bool> finished{false};
    std::atomic<int> failedAfterDestruction{0};
    {
        StoreWriter writer(store);
        writer.Failed().Subscribe([&](const std::exception_ptr&) { ++failedAfterDestruction; });
        // The job outlives the writer object, so it owns its copy of the shared future. finished
        // is held by reference and must stay declared outside the block.
        writer.Post([opened = gate.get_future().share(), &finished](LocalStore& s) {
            opened.wait();
            s.SetMeta(u"late"_qs, u"1"_qs);
            finished = true;
        });
        writer.Post([](LocalStore&) { throw std::runtime_error("after the writer is gone"); });
        EXPECT_FALSE(writer.Stop(std::chrono::milliseconds(10)));
    } // destroyed with its thread still blocked: nothing is joined or destroyed under it
    store.reset();
    EXPECT_FALSE(weak.expired()); // the thread still owns the store
    gate.set_value();
    // The store goes away only after the thread has run both jobs and given up its share.
    ASSERT_TRUE(WaitUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(failedAfterDestruction.load(), 0); // subscribers were dropped with the writer
}

TEST_F(StoreWriterTest, NothingThrownByHandlersLeavesTheThread)
{
    writer->Written().Subscribe([](/*no args*/) { throw std::runtime_error("written handler"); });
    writer->Failed().Subscribe([](const std::exception_ptr&) { throw std::runtime_error("failed handler"); });
    // Throws something that is no exception class, to show that the writer's thread survives that
    // too; MessageOf records it as "unknown".
    writer->Settled().Subscribe([]() { throw 42; });
    writer->Post(Append(1));
    writer->Post([](LocalStore&) { throw std::runtime_error("job"); });
    // Queued behind the append and the failing job, so once it has answered, the Failed lines of
    // both are there to be read.
    EXPECT_EQ(Await(writer->Run<int>([](LocalStore&) { return 7; })), 7);
    const QStringList lines = events.Lines();
    EXPECT_TRUE(lines.contains(u"Failed: written handler"_qs));
    EXPECT_TRUE(lines.contains(u"Failed: job"_qs));
    // Settled follows only when the queue is empty, which may be after the result above was
    // delivered, so this line has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return events.Lines().contains(u"Failed: unknown"_qs); })); // the Settled handler's
    // the writer is still alive and in order
    writer->Post(Append(2));
    EXPECT_TRUE(Await(writer->Flush()));
    EXPECT_EQ(store->JournalLength(), 2);
}

TEST_F(StoreWriterTest, JobsRunOneAtATimeInPostingOrderPerThread)
{
    std::atomic<int> active{0};
    std::atomic<int> overlaps{0};
    std::mutex mutex;
    QList<QList<int>> order(4);
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < 50; ++i)
                writer->Post([&, p, i](LocalStore&) {
                    // The counter is 1 while one job runs alone. If two overlapped, the second
                    // would see 2 and be counted.
                    if (++active != 1)
                        ++overlaps;
                    {
                        std::lock_guard lock(mutex);
                        order[p].append(i);
                    }
                    --active;
                });
        });
    for (auto& t : producers)
        t.join();
    Await(writer->Flush());
    EXPECT_EQ(overlaps.load(), 0);
    QList<int> expected;
    for (int i = 0; i < 50; ++i)
        expected.append(i);
    // Order is promised per posting thread: each list must read 0 to 49, while the way the four
    // threads interleave is left open.
    for (const auto& list : order)
        EXPECT_EQ(list, expected);
    // a job queued from inside a job runs after everything queued before it
    QStringList sequence;
    // Holds the writer until outer and next are both queued, so that inner, posted while outer
    // runs, has to line up behind next.
    writer->Post(Gate());
    writer->Post([&](LocalStore&) {
        sequence.append(u"outer"_qs);
        writer->Post([&](LocalStore&) { sequence.append(u"inner"_qs); });
    });
    writer->Post([&](LocalStore&) { sequence.append(u"next"_qs); });
    Open();
    Await(writer->Flush()); // queued before the inner job
    // This flush is queued after the first one has returned, and so after outer posted inner.
    // Waiting for it guarantees that inner has run.
    Await(writer->Flush());
    EXPECT_EQ(sequence, (QStringList{u"outer"_qs, u"next"_qs, u"inner"_qs}));
}
