/*
 * Exercises the pause between checking off a to-do and its row leaving the list, mostly on stepped
 * timers so that no real time passes. PausedList plays the view: a click first tries to end a
 * running pause, otherwise it reopens or completes, and a completion that leaves the list starts a
 * pause whose end removes the row. RowStore supplies the commands, the clock and the stored rows,
 * which the tests read back after Flush. The other tests drive CompletionPauses directly, once on
 * real timers, and check how UiActionFailure reports an action that throws.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Lists/CompletionPauses.h"

#include "tests/Quillmere.Tasks.App/Lists/RowCommandsTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/SteppedPauseTimers.h"
#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace std::chrono_literals;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Testing::RowStore;
using Quillmere::Testing::SteppedTimers;

namespace {

// The list of one view as far as the pause cares: the rows it shows, and the click of a check box
// decided the way the list's actions decide it.
class PausedList {
public:
    // The callback captures this, so the object has to stay where it was built for as long as a
    // pause may end.
    explicit PausedList(RowStore& store)
        : pauses([this](TodoItem* item) { shown.removeOne(item); }, timers.Factory(), 1000ms), m_store(store)
    {
    }

    void Click(TodoItem* item)
    {
        // Must come before the check is looked at: a row in its pause is already Completed, so the
        // test below would send it to Reopen instead of TakeBack, and the pending instance would
        // not be handed over.
        const auto [running, pending] = pauses.End(item->Id());
        if (running) {
            m_store.commands->TakeBack(item, pending);
            return;
        }
        // Reached only when no pause was running, so a row that is not open was finished earlier
        // and stays in the list.
        if (item->Check() != TodoCheck::Open) {
            m_store.commands->Reopen(item);
            return;
        }
        // The result decides about the pause: in Immediately mode the row is due to leave and a
        // pause starts, in Daily mode it stays and no timer runs.
        const auto done = m_store.commands->Complete(item, false, OffsetInstant{m_store.time->UtcNow(), 0});
        if (done->LeavesAfterPause)
            pauses.Start(item, done);
    }

    // Members are built in the order of declaration, and pauses takes its factory from timers, so
    // timers has to stay above it.
    SteppedTimers timers;
    QList<TodoItem*> shown;
    CompletionPauses pauses;

private:
    RowStore& m_store;
};

} // namespace

TEST(CompletionPauseStory, AClickCompletesAndTheRowLeavesAfterThePause)
{
    // Given the Inbox shows "Buy milk" and finished to-dos go to the Logbook immediately
    RowStore s;
    s.Todo(u"a"_qs, u"Buy milk"_qs, u"M"_qs);
    s.UseMode(u"Immediately"_qs);
    s.Start();
    PausedList list(s);
    TodoItem* milk = s.Item(u"a"_qs);
    list.shown = {milk};

    // When the user clicks its check box
    list.Click(milk);
    // Then it stays checked in the list for the pause
    EXPECT_EQ(milk->Check(), TodoCheck::Completed);
    EXPECT_TRUE(list.pauses.IsRunning(u"a"_qs));
    // 999 ms is one short of the 1000 ms pause; the single millisecond stepped below completes it,
    // which pins the limit exactly.
    list.timers.Step(999ms);
    EXPECT_EQ(list.shown, QList<TodoItem*>{milk});

    // And once the pause has passed it leaves, completed
    list.timers.Step(1ms);
    EXPECT_TRUE(list.shown.isEmpty());
    EXPECT_FALSE(list.pauses.IsRunning(u"a"_qs));
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Status, u"completed"_qs);
}

TEST(CompletionPauseStory, ASecondClickWithinThePauseTakesTheCompletionBack)
{
    RowStore s;
    s.Todo(u"a"_qs, u"Buy milk"_qs, u"M"_qs);
    s.UseMode(u"Immediately"_qs);
    s.Start();
    PausedList list(s);
    TodoItem* milk = s.Item(u"a"_qs);
    list.shown = {milk};

    list.Click(milk);
    list.timers.Step(500ms);
    list.Click(milk);
    EXPECT_EQ(milk->Check(), TodoCheck::Open);
    EXPECT_EQ(list.timers.Running(), 0);

    // Goes far beyond the end of the first pause, so a timer that survived the second click would
    // remove the row here.
    list.timers.Step(5000ms);
    EXPECT_EQ(list.shown, QList<TodoItem*>{milk});
    // Taking a completion back within the pause leaves no step behind for undo, unlike a command
    // of its own.
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Status, u"open"_qs);
}

TEST(CompletionPauseStory, UnderDailyTheRowStaysCompletedAndASecondClickReopens)
{
    RowStore s;
    s.Todo(u"a"_qs, u"Buy milk"_qs, u"M"_qs);
    s.UseMode(u"Daily"_qs, s.time->UtcNow());
    s.Start();
    PausedList list(s);
    TodoItem* milk = s.Item(u"a"_qs);
    list.shown = {milk};

    list.Click(milk);
    EXPECT_EQ(milk->Status(), u"completed"_qs);
    // Without a pause, End answers false on the next click, which therefore goes through Reopen
    // and not TakeBack.
    EXPECT_EQ(list.timers.Running(), 0);
    list.Click(milk);
    EXPECT_EQ(milk->Check(), TodoCheck::Open);
    EXPECT_EQ(list.shown, QList<TodoItem*>{milk});
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Status, u"open"_qs);
}

TEST(CompletionPauseStory, ThreeSelectedRowsLeaveAtOnceAlsoOneInItsPause)
{
    RowStore s;
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        s.Todo(id, id, u"M"_qs + id);
    s.UseMode(u"Immediately"_qs);
    s.Start();
    PausedList list(s);
    const auto rows = s.Items({u"a"_qs, u"b"_qs, u"c"_qs});
    list.shown = rows;
    list.Click(rows[1]); // b is in its pause

    // The callback stops the pause of a row and tells whether one was running. That way b, already
    // completed, is reported as leaving along with a and c and is not reopened by the toggle.
    const auto leaving =
        s.commands->ToggleMany(rows, false, false, [&](TodoItem* item) { return list.pauses.End(item->Id()).first; });
    EXPECT_EQ(leaving, rows);
    EXPECT_EQ(list.timers.Running(), 0);
    s.Flush();
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        EXPECT_EQ(s.Row(id).Status, u"completed"_qs) << id.toStdString(); // b's completion stands
}

TEST(CompletionPauses, ClearEndStartAndArguments)
{
    SteppedTimers timers;
    QList<QString> ended;
    CompletionPauses pauses([&](TodoItem* item) { ended.append(item->Id()); }, timers.Factory(), 200ms);
    TodoItem a(u"a"_qs);
    TodoItem b(u"b"_qs);
    auto instance = std::make_shared<CreatedInstance>();

    EXPECT_EQ(Quillmere::Testing::NullParamOf([&] { pauses.Start(nullptr, instance); }), u"item"_qs);
    // Ending a pause that does not exist is allowed and gives false with a null instance, which
    // lets Click ask for any row.
    EXPECT_EQ(pauses.End(u"a"_qs), std::make_pair(false, std::shared_ptr<CreatedInstance>()));

    // A restart replaces the pause: one tick, counted from the restart.
    pauses.Start(&a, nullptr);
    // The two steps add up to 300 ms since the first start, beyond the 200 ms pause, but only 150
    // ms since the restart, so nothing may have ended yet.
    timers.Step(150ms);
    pauses.Start(&a, instance);
    timers.Step(150ms);
    EXPECT_TRUE(ended.isEmpty());
    // The instance comes from the second Start; the null given to the first one is gone with its
    // pause.
    EXPECT_EQ(pauses.End(u"a"_qs), std::make_pair(true, instance));

    // Switching lists stops every pause: nothing leaves afterwards.
    pauses.Start(&a, instance);
    pauses.Start(&b, instance);
    pauses.Clear();
    timers.Step(1000ms);
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(timers.Running(), 0);

    // Clear leaves the object usable: a pause started afterwards runs its full 200 ms and ends
    // once.
    pauses.Start(&b, instance);
    timers.Step(200ms);
    EXPECT_EQ(ended, QList<QString>{u"b"_qs});
}

TEST(CompletionPauses, RealTimersTickOnceOnTheEventLoop)
{
    QList<QString> ended;
    // With an empty factory the pauses run on real timers, which need an event loop to tick.
    CompletionPauses pauses([&](TodoItem* item) { ended.append(item->Id()); }, {}, 1ms);
    EXPECT_EQ(pauses.Interval(), 1ms);
    TodoItem a(u"a"_qs);
    TodoItem b(u"b"_qs);
    pauses.Start(&a, nullptr);
    pauses.Start(&b, nullptr);
    // No event loop has run since the start, so the timer of b cannot have ticked before it is
    // ended.
    EXPECT_TRUE(pauses.End(u"b"_qs).first);
    QElapsedTimer waited;
    waited.start();
    // Leaves as soon as the first pause ends; the 5 seconds only keep a broken timer from hanging
    // the run.
    while (ended.isEmpty() && waited.elapsed() < 5000)
        QTest::qWait(5);
    // Gives a repeated tick of a, or a leftover timer of b, time to show up in the list.
    QTest::qWait(20);
    EXPECT_EQ(ended, QList<QString>{u"a"_qs});
    EXPECT_FALSE(pauses.IsRunning(u"a"_qs));
}

TEST(UiActionFailure, AFailingActionIsLoggedShownAndTheProgramGoesOn)
{
    auto log = std::make_shared<Quillmere::Testing::CapturingLogger>();
    Controls::InfoBar bar;
    const auto show = UiActionFailure::OnInfoBar(&bar);

    // Guard catches the exception, passes its message to the info bar and the log, and returns
    // false so that the caller can tell the action failed.
    EXPECT_FALSE(UiActionFailure::Guard(
        u"Trash"_qs, [] { throw Quillmere::Foundation::InvalidOperationException(u"The store is closed."_qs); }, show,
        log));
    EXPECT_TRUE(bar.IsOpen());
    EXPECT_EQ(bar.Message(), u"The store is closed."_qs);
    EXPECT_FALSE(bar.Title().isEmpty());
    ASSERT_EQ(log->events.size(), 1);
    EXPECT_EQ(log->events[0].EventId, 475);
    EXPECT_EQ(log->Lines()[0], u"UiActionFailed Trash"_qs);
    EXPECT_TRUE(log->events[0].Error);

    // A successful action returns true and adds nothing to the log, so the count stays at the one
    // event from before.
    EXPECT_TRUE(UiActionFailure::Guard(
        u"Undo"_qs, [] {}, show, log));
    EXPECT_EQ(log->events.size(), 1);
    EXPECT_EQ(UiActionFailure::MessageOf(std::make_exception_ptr(std::runtime_error("disk"))), u"disk"_qs);
}
