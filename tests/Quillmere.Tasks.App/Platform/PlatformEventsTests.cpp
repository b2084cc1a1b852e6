/*
 * Checks how work reaches the UI thread, how timers tick, and how network and suspend changes are
 * announced, against hand-stepped fakes and the Qt-backed versions. The fakes move only when a
 * test steps them, so their tests need no waiting. The Qt versions deliver through the event loop,
 * so those tests pump it on the test thread, which counts as the UI thread. The system-event tests
 * share one pattern: connect a handler, cause a change, then compare the values the handler read
 * back.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Platform/DesktopSystemEvents.h"
#include "Quillmere.Tasks.App/Platform/FakeSystemEvents.h"
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Quillmere::Tasks::App::Platform;
using Quillmere::Foundation::ArgumentNullException;
using namespace std::chrono_literals;

namespace {

// Pumps this thread's events in slices of up to 5 ms until the condition holds, and gives up after
// 10 seconds. Sleeping instead would never succeed, because the awaited actions and timer ticks
// run on this same thread. A condition that already holds returns at once, with no event
// processed.
template <typename F> bool Eventually(F condition)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

TEST(FakeUiDispatcher, RunsQueuedActionsInOrderOnlyWhenTheTestSteps)
{
    FakeUiDispatcher ui;
    std::vector<int> ran;
    // The worker only queues. The vector needs no lock because the actions that write to it run
    // later on the test thread, after the join.
    std::thread worker([&] {
        EXPECT_FALSE(ui.IsUiThread());
        EXPECT_TRUE(ui.Enqueue([&] { ran.push_back(1); }));
        EXPECT_TRUE(ui.Enqueue([&] {
            ran.push_back(2);
            ui.Enqueue([&] { ran.push_back(3); }); // queued by a queued action: runs after it
        }));
    });
    worker.join();
    EXPECT_TRUE(ui.IsUiThread());
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ui.PendingCount(), 2);
    EXPECT_TRUE(ui.RunNext());
    EXPECT_EQ(ran, std::vector<int>({1}));
    // One action is waiting here, yet the answer is 2: action 2 queues action 3 while it runs, and
    // the same call goes on to run that too.
    EXPECT_EQ(ui.RunPending(), 2);
    EXPECT_EQ(ran, std::vector<int>({1, 2, 3}));
    EXPECT_FALSE(ui.RunNext());

    ui.Refuse();
    EXPECT_FALSE(ui.Enqueue([&] { ran.push_back(4); }));
    EXPECT_EQ(ui.PendingCount(), 0);
    // The dispatcher is still refusing at this point, so the throw shows that an empty action is
    // an error even when a real one would just get false.
    EXPECT_THROW(ui.Enqueue({}), ArgumentNullException);
}

TEST(FakeUiDispatcher, TicksOnlyRunningTimers)
{
    FakeUiDispatcher ui;
    int first = 0;
    int second = 0;
    auto a = ui.CreateTimer(1s, [&] { ++first; });
    auto b = ui.CreateTimer(24h, [&] { ++second; });
    EXPECT_FALSE(a->IsRunning()); // made stopped
    EXPECT_EQ(ui.TickTimers(), 0);
    a->Start();
    b->Start();
    EXPECT_EQ(ui.RunningTimerCount(), 2);
    // The answer is the number of timers fired, and intervals play no part: the 24-hour timer
    // ticks beside the 1-second one.
    EXPECT_EQ(ui.TickTimers(), 2);
    b->Stop();
    EXPECT_EQ(ui.TickTimers(), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(b->Interval(), 24h);
    // Destroying the handle takes the timer out of the dispatcher's count, from 2 to 1.
    b.reset();
    EXPECT_EQ(ui.TimerCount(), 1);
    EXPECT_THROW(ui.CreateTimer(1s, {}), ArgumentNullException);
}

TEST(QtUiDispatcher, RunsActionsFromAnyThreadOnTheContextsThread)
{
    auto context = std::make_unique<QObject>();
    QtUiDispatcher ui(context.get());
    EXPECT_TRUE(ui.IsUiThread());
    std::atomic<QThread*> ranOn{nullptr};
    std::thread worker([&] {
        EXPECT_FALSE(ui.IsUiThread());
        EXPECT_TRUE(ui.Enqueue([&] { ranOn = QThread::currentThread(); }));
    });
    // The join comes before any pumping, so the action can only run from this thread's event loop.
    worker.join();
    ASSERT_TRUE(Eventually([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QThread::currentThread());

    // Without its context the dispatcher has nowhere to deliver, and must answer false instead of
    // using the destroyed object.
    context.reset();
    EXPECT_FALSE(ui.Enqueue([] {}));
    EXPECT_THROW(QtUiDispatcher(nullptr), ArgumentNullException);
}

TEST(QtUiDispatcher, ItsTimerRepeatsWhileRunning)
{
    QObject context;
    QtUiDispatcher ui(&context);
    int ticks = 0;
    auto timer = ui.CreateTimer(5ms, [&] { ++ticks; });
    EXPECT_FALSE(timer->IsRunning());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    EXPECT_EQ(ticks, 0);
    timer->Start();
    EXPECT_TRUE(timer->IsRunning());
    // At least three, not exactly: several ticks may fall into one slice. More than one tick rules
    // out a single-shot timer.
    ASSERT_TRUE(Eventually([&] { return ticks >= 3; }));
    timer->Stop();
    EXPECT_FALSE(timer->IsRunning());
    const int stoppedAt = ticks;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    EXPECT_EQ(ticks, stoppedAt);
    timer->SetInterval(1s);
    EXPECT_EQ(timer->Interval(), 1s);
}

TEST(SystemEvents, MapsReachabilityToConnectivityLevels)
{
    using R = QNetworkInformation::Reachability;
    const std::pair<R, std::optional<ConnectivityLevel>> cases[] = {
        {R::Online, ConnectivityLevel::Online},
        {R::Site, ConnectivityLevel::Site},
        {R::Local, ConnectivityLevel::Local},
        {R::Disconnected, ConnectivityLevel::Disconnected},
        {R::Unknown, std::nullopt},
    };
    for (const auto& [reachability, level] : cases)
        EXPECT_EQ(SystemEvents::LevelOf(reachability), level) << static_cast<int>(reachability);
    // The numbers are pinned as well, so reordering the enumerators fails here even while the
    // mapping above still passes.
    EXPECT_EQ(static_cast<int>(ConnectivityLevel::Online), 3);
    EXPECT_EQ(static_cast<int>(ConnectivityLevel::Disconnected), 0);
    EXPECT_EQ(static_cast<int>(SuspendStatus::Entering), 1);
}

TEST(SystemEvents, TheFakeAnnouncesEachChangeAndAnswersTheNewValue)
{
    FakeSystemEvents events;
    std::vector<std::optional<ConnectivityLevel>> levels;
    std::vector<SuspendStatus> statuses;
    // Both handlers ask the object for its value during the signal, so the fake has to store the
    // new value before it emits. The other order would record each previous value.
    QObject::connect(&events, &SystemEvents::NetworkStatusChanged, [&] { levels.push_back(events.Connectivity()); });
    QObject::connect(&events, &SystemEvents::SuspendStatusChanged, [&] { statuses.push_back(events.Suspend()); });
    EXPECT_EQ(events.Connectivity(), std::nullopt);
    events.SetConnectivity(ConnectivityLevel::Local);
    events.SetConnectivity(ConnectivityLevel::Online);
    events.SetConnectivity(std::nullopt);
    events.SetSuspend(SuspendStatus::Entering);
    events.SetSuspend(SuspendStatus::Resumed);
    EXPECT_EQ(levels, (std::vector<std::optional<ConnectivityLevel>>{ConnectivityLevel::Local,
                                                                     ConnectivityLevel::Online, std::nullopt}));
    EXPECT_EQ(statuses, (std::vector<SuspendStatus>{SuspendStatus::Entering, SuspendStatus::Resumed}));
}

TEST(SystemEvents, TheDesktopEventsComeUpWhateverTheMachineOffersAndReportSleep)
{
    // On a build machine there may be no network backend and no system bus: it stays silent then.
    DesktopSystemEvents events;
    if (!events.HasNetworkBackend()) {
        EXPECT_EQ(events.Connectivity(), std::nullopt);
    }
    EXPECT_EQ(events.Suspend(), SuspendStatus::Unknown);

    std::vector<SuspendStatus> statuses;
    QObject::connect(&events, &SystemEvents::SuspendStatusChanged, [&] { statuses.push_back(events.Suspend()); });
    // The handler logind's "PrepareForSleep" reaches, called as the bus would call it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&events, "OnPrepareForSleep", Qt::DirectConnection, Q_ARG(bool, true)));
    // The slot is found by name, so renaming it still compiles and fails only here. The direct
    // connection runs it before the call returns, which lets the list be compared at once: true
    // gives Entering, false gives Resumed.
    ASSERT_TRUE(QMetaObject::invokeMethod(&events, "OnPrepareForSleep", Qt::DirectConnection, Q_ARG(bool, false)));
    EXPECT_EQ(statuses, (std::vector<SuspendStatus>{SuspendStatus::Entering, SuspendStatus::Resumed}));
    EXPECT_EQ(events.Suspend(), SuspendStatus::Resumed);
}
