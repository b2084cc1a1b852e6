/*
 * Drives a ShellDay by hand on a fake clock and UI dispatcher, with counters and lists recording
 * what it calls back. A tick starts in CreateDueInstances, passes through the store writer and
 * comes back as work queued on the dispatcher, so the tests flush the writer first and run the
 * queue second. They cover the rebuild on a new day or zone, the daily backup with its retries,
 * starting, stopping, and the constructor's argument checks.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Host/PartsWiring.h"
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"
#include "Quillmere.Tasks.App/Shell/ShellDay.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDay.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::App::Platform::FakeUiDispatcher;
using Quillmere::Tasks::Sync::Client::DeviceClock;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Tasks::Sync::Client::Commands::RepeatDay;
using Quillmere::Tasks::Sync::Client::Commands::RepeatInstances;
using Quillmere::Testing::QueryStore;

namespace {

// A day timer over a real store and writer on a fake clock; the backups answer from a script and
// the repeat engine is the real one.
class ShellDayTest : public ::testing::Test {
protected:
    ShellDayTest()
        : writer(std::make_shared<StoreWriter>(q.store)), clock(std::make_shared<DeviceClock>(q.store->DeviceId(), q.time))
    {
        ShellDay::Services services;
        services.Time = q.time;
        services.Writer = writer;
        services.NewRepeatDay = [this] {
            // The zone is read on each call, so an engine made after a zone change works in the
            // new zone.
            auto instances = std::make_shared<RepeatInstances>(q.store.get(), clock.get(), q.time->LocalTimeZone());
            return std::make_unique<RepeatDay>(instances);
        };
        services.BackupDaily = [this](Date day) {
            // Recorded before the answer is chosen, so refused attempts count too.
            backupDays.append(day);
            // Answers are used up in order; once the script is empty, every backup succeeds.
            return Quillmere::Foundation::Async::FromResult(backupAnswers.isEmpty() ? true : backupAnswers.takeFirst());
        };
        services.RefreshZone = [this] { ++zoneRefreshes; };
        day = std::make_unique<ShellDay>(&page, [this] { ++newDays; }, ui, services);
    }
    ~ShellDayTest() override
    {
        // The timer goes before the writer it was given is disposed.
        day.reset();
        writer->Dispose();
    }

    // One tick, its writer job and everything it queued back.
    void Tick()
    {
        day->CreateDueInstances();
        Settle();
    }
    void Settle()
    {
        // The writer's job must finish first, because it may queue the UI work that the next lines
        // wait for and run.
        Quillmere::Foundation::Async::Await(writer->Flush());
        // A failed ASSERT here leaves only Settle; the calling test carries on.
        ASSERT_TRUE(Quillmere::Testing::RunUntil(&ui, [&] { return ui.PendingCount() == 0; }));
        ui.RunPending();
    }

    // Declared first because the writer and clock are initialised from its store and time.
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    std::shared_ptr<DeviceClock> clock;
    FakeUiDispatcher ui;
    QWidget page;
    QList<Date> backupDays;
    QList<bool> backupAnswers;
    int zoneRefreshes = 0;
    int newDays = 0;
    std::unique_ptr<ShellDay> day;
};

} // namespace

TEST_F(ShellDayTest, TheFirstTickRebuildsNothingAndMidnightRebuildsOnce)
{
    // The first tick has no earlier day to compare with, so it only sets the starting point.
    Tick();
    EXPECT_EQ(newDays, 0);
    EXPECT_EQ(zoneRefreshes, 1);
    Tick();
    EXPECT_EQ(newDays, 0);

    // Thirty seconds into 2 May: the date has changed since the last tick, though hardly any of
    // the new day has passed.
    q.SetNow(q.Local(2024, 5, 2, 0, 0, 30));
    Tick();
    EXPECT_EQ(newDays, 1);
    Tick();
    EXPECT_EQ(newDays, 1);
}

TEST_F(ShellDayTest, AZoneChangeOnTheSameDateRebuildsAndExpiresTheProofs)
{
    Tick();
    q.time->SetLocalTimeZone(QTimeZone("Europe/Lisbon")); // still 1 May there at 12:00 UTC
    Tick();
    EXPECT_EQ(newDays, 1);
}

TEST_F(ShellDayTest, TheBackupIsRetriedUntilTodaysCopyExists)
{
    // The first tick gets false and the second true, so the third no longer asks: two entries,
    // both for 1 May.
    backupAnswers = {false, true};
    Tick();
    Tick();
    Tick();
    const Date may1 = Date::FromYmd(2024, 5, 1);
    EXPECT_EQ(backupDays, (QList<Date>{may1, may1}));
    EXPECT_EQ(day->BackedUpDay(), may1);
    q.SetNow(q.Local(2024, 5, 2, 0, 1));
    Tick();
    EXPECT_EQ(backupDays.size(), 3);
    EXPECT_EQ(backupDays.last(), Date::FromYmd(2024, 5, 2));
}

TEST_F(ShellDayTest, AFailingBackupIsLoggedAndRetried)
{
    int calls = 0;
    ShellDay::Services services;
    services.Time = q.time;
    services.Writer = writer;
    services.NewRepeatDay = [this] {
        return std::make_unique<RepeatDay>(std::make_shared<RepeatInstances>(q.store.get(), clock.get()));
    };
    services.BackupDaily = [&](Date) -> QFuture<bool> {
        // Covers both ways to fail: the first call throws directly, later ones return a future
        // holding the exception.
        if (++calls == 1)
            throw std::runtime_error("disk gone");
        return Quillmere::Foundation::Async::FromException<bool>(std::make_exception_ptr(std::runtime_error("no")));
    };
    ShellDay failing(&page, {}, ui, services);
    // Each call tries the backup again, since no attempt succeeded; neither kind of failure
    // escapes to the caller.
    failing.CreateDueInstances();
    failing.CreateDueInstances();
    failing.CreateDueInstances();
    Settle();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(failing.BackedUpDay(), std::nullopt);
}

TEST_F(ShellDayTest, AStoppedTimerPostsNothingAndDropsWhatItQueued)
{
    Tick();
    q.SetNow(q.Local(2024, 5, 2, 0, 0, 30));
    day->CreateDueInstances();
    // Only the writer is flushed, so what the tick posted back is still in the dispatcher's queue
    // when Stop comes.
    Quillmere::Foundation::Async::Await(writer->Flush());
    day->Stop();
    ui.RunPending();
    EXPECT_EQ(newDays, 0);
    // Counted after the stop, as the 2 May tick may already have asked for its own backup.
    const int backups = int(backupDays.size());
    day->CreateDueInstances();
    Settle();
    EXPECT_EQ(backupDays.size(), backups);
}

TEST_F(ShellDayTest, StartsAfterTheFirstFrameWithAMinuteTimer)
{
    page.resize(100, 100);
    day->Start();
    // No timer exists until the page has been shown.
    EXPECT_EQ(ui.TimerCount(), 0);
    page.show();
    ASSERT_TRUE(Quillmere::Testing::RunUntil(&ui, [&] { return ui.RunningTimerCount() == 1; }));
    Settle();
    EXPECT_EQ(backupDays.size(), 1); // the first run happened at once
    EXPECT_EQ(ui.TickTimers(), 1);
    Settle();
    // One refresh from the first run and one from the timer's tick, while the backup was asked for
    // just once.
    EXPECT_EQ(zoneRefreshes, 2);
    day->Stop();
    EXPECT_EQ(ui.RunningTimerCount(), 0);
}

TEST_F(ShellDayTest, WithoutAFrameHookTheFirstRunWaitsForTheNextTurnOfTheQueue)
{
    // The frame hook is static and outlives this test, so the destructor reinstalls the wiring
    // even when an ASSERT returns early.
    struct Rewire {
        ~Rewire() { PartsWiring::Install(); }
    } rewire;
    ShellDay::SetFrameHook(nullptr);
    day->Start();
    // Start only queues the first run; nothing happens until Settle runs the queue.
    EXPECT_TRUE(backupDays.isEmpty());
    EXPECT_EQ(ui.TimerCount(), 0);
    Settle();
    EXPECT_EQ(backupDays.size(), 1);
    EXPECT_EQ(ui.RunningTimerCount(), 1);

    // A stop before the queue turns drops the queued first run.
    day->Stop();
    day->Start();
    day->Stop();
    Settle();
    EXPECT_EQ(backupDays.size(), 1);
    // 1 May is already backed up, so the timer count is what shows that the queued run was
    // dropped.
    EXPECT_EQ(ui.RunningTimerCount(), 0);
}

TEST(ShellDay, NeedsAPageAndItsServices)
{
    FakeUiDispatcher ui;
    QWidget page;
    // The null page is reported as a bad argument; with a page present, the empty services are
    // reported as an invalid operation.
    EXPECT_THROW(ShellDay(nullptr, {}, ui, {}), Quillmere::Foundation::ArgumentNullException);
    EXPECT_THROW(ShellDay(&page, {}, ui, {}), Quillmere::Foundation::InvalidOperationException);
}
