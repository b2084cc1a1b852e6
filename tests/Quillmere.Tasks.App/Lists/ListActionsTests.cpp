/*
 * Drives a to-do list view over a real store through its check box clicks, undo and redo,
 * trashing, duplicating, card taps and the logging of completed rows. A test seeds rows, calls
 * Start to build the writer and a view bound to the Inbox, and then mostly runs actions inside
 * Act, which returns once the store has settled and queued events have run. The checks compare the
 * rows shown, the selection and the stored to-do, which can differ while a completion pause runs.
 * Pauses use a stepped clock, so they run out only when a test steps it.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.App/Controls/ScriptedDialogs.h"
#include "tests/Quillmere.Tasks.App/Lists/SteppedPauseTimers.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace std::chrono_literals;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::ScriptedDialogs;
using Quillmere::Testing::SettledMarks;
using Quillmere::Testing::SteppedTimers;

using Quillmere::Testing::WaitUntil;

namespace {

// A list view over a real store, writer and undo log, with completion pauses on a stepped clock. Rows
// are seeded before Start; afterwards every write goes through the view's actions, and Settle waits
// until the store has settled and the view's refresh after it has run.
class ListActionsTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, so the locals of the test are already gone here,
    // while the fixture's members still exist.
    void TearDown() override
    {
        // The tap test overrides the key state with a function that refers to a local of that
        // test. It is taken out before anything else, so that neither the view's destruction nor a
        // later test can call it.
        Quillmere::Navigation::KeyState::ResetForTesting();
        // The view goes before its writer is disposed, and while the Inbox list it was bound to is
        // still there. The writer is null if a test ended before Start.
        view.reset();
        if (writer)
            writer->Dispose();
    }

    // The order matters: the mode is set in the store before the view exists, the view is built on
    // the writer, and the Inbox is bound last, when the pause timers are already in place.
    void Start(const QString& mode)
    {
        q.UseMode(mode);
        writer = std::make_shared<StoreWriter>(q.store);
        view = std::make_unique<TodoListView>(q.store, writer, q.time);
        view->resize(480, 640);
        // Each pause lasts 1000 ms of stepped time: after a step of 999 ms a row is still there,
        // and one more millisecond would let it go.
        view->Actions().UsePauseTimers(timers.Factory(), 1000ms);
        // Followed after the view: a mark counts after the view's queued refresh.
        settled.Follow(*writer);
        // The view receives a bare pointer, so the list is a member of the fixture and has to live
        // as long as it is bound.
        inbox = std::make_unique<InboxList>(q.store);
        view->Bind(inbox.get(), u"list:inbox"_qs);
    }

    // The rank decides the place in the list: a to-do ranked a1 shows above one ranked a2,
    // whatever the order of the calls.
    void InboxTodo(const QString& id, const QString& rank) { Quillmere::Testing::SeedInboxTodo(q, id, rank); }

    // Runs the action and waits for the store to settle and the view to refresh.
    void Act(const std::function<void()>& action)
    {
        // Read before the action runs. A write that settled during the action would otherwise
        // already be in the count, and the wait would look for a further mark that need not come.
        const int before = settled.Seen();
        action();
        // A failed assertion here leaves only this helper; the test body goes on to its own
        // checks.
        ASSERT_TRUE(settled.WaitPast(before));
        QCoreApplication::processEvents();
    }

    QStringList Shown() const { return Quillmere::Testing::ShownTodoIds(*view); }
    QStringList Selected() const { return Quillmere::Testing::SelectedTodoIds(*view); }
    TodoItem* Item(const QString& id) const { return Quillmere::Testing::FindTodo(*view, id); }
    // The ids are turned into the row objects the view holds now, so each must belong to a to-do
    // that is currently shown.
    void Select(const QStringList& ids)
    {
        QList<QObject*> rows;
        for (const QString& id : ids)
            rows.append(Item(id));
        view->SelectOnly(rows);
    }
    // A check box click as the row delivers it.
    void Click(const QString& id) { Item(id)->RaiseToggled(); }
    // Reads the store, not the row. The flush first waits for writes already queued, so the answer
    // includes a click made just before, even outside Act. The to-do must exist, because value()
    // has no fallback.
    QString Status(const QString& id)
    {
        Quillmere::Foundation::Async::Await(writer->Flush());
        return q.store->TodoById(id).value().Status;
    }

    // Members are destroyed in reverse order, so the language scope, declared first, outlasts
    // everything that might still read a text.
    LanguageScope language;
    QueryStore q;
    SteppedTimers timers;
    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<TodoListView> view;
    std::unique_ptr<InboxList> inbox;
    SettledMarks settled;
};

} // namespace

// The store and the list part ways during the pause: the store has the completion at once, while
// the list keeps the checked row until the pause ends.
TEST_F(ListActionsTest, UnderImmediatelyAClickKeepsTheRowForThePauseAndASecondClickTakesItBack)
{
    // Given the Inbox shows two to-dos and finished ones go to the Logbook immediately
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start(u"Immediately"_qs);
    ASSERT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs}));

    // When the user clicks a's check box, it stays checked in the list although the store logged it
    Act([&] { Click(u"a"_qs); });
    EXPECT_EQ(Item(u"a"_qs)->Check(), TodoCheck::Completed);
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_EQ(Status(u"a"_qs), u"completed"_qs);
    // One millisecond short of the 1000 ms pause, so the row has to be there still.
    timers.Step(999ms);
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs}));

    // And a second click within the pause takes the completion back: open in the list and the store
    Act([&] { Click(u"a"_qs); });
    EXPECT_EQ(Item(u"a"_qs)->Check(), TodoCheck::Open);
    EXPECT_EQ(Status(u"a"_qs), u"open"_qs);
    // The second click withdraws the completion's undo step. Adding a reverse step instead would
    // leave two entries for a net change of nothing.
    EXPECT_TRUE(view->Actions().UndoHistory().UndoStack().isEmpty());
    // Five times the length of the pause: had the second click left the timer running, the open
    // row would vanish here.
    timers.Step(5000ms);
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs}));

    // When it is clicked once more and the pause runs out, it leaves, completed
    Act([&] { Click(u"a"_qs); });
    // The third click started a new pause of full length, so exactly 1000 ms are enough; nothing
    // is carried over from the 999 ms stepped earlier.
    timers.Step(1000ms);
    EXPECT_EQ(Shown(), QStringList{u"b"_qs});
    EXPECT_EQ(Status(u"a"_qs), u"completed"_qs);
    // A refresh does not bring it back
    Act([&] { Click(u"b"_qs); });
    // Clicking b writes to the store and so refreshes the view. b is now in its own pause and
    // stays, while a, whose pause is over, must not reappear.
    EXPECT_EQ(Shown(), QStringList{u"b"_qs});
}

// Undo has to end the pause as well as reopen the to-do. If the timer went on, it would take away
// a row that is open again.
TEST_F(ListActionsTest, UndoWithinThePauseShowsTheRowOpenAtOnce)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start(u"Immediately"_qs);
    Act([&] { Click(u"a"_qs); });
    // Makes sure the undo below really falls within a pause; without one the test would prove
    // nothing about stopping it.
    ASSERT_TRUE(view->Actions().PauseRuns(u"a"_qs));

    Act([&] { EXPECT_TRUE(view->Actions().Undo()); });
    EXPECT_FALSE(view->Actions().PauseRuns(u"a"_qs));
    EXPECT_EQ(Item(u"a"_qs)->Check(), TodoCheck::Open);
    EXPECT_EQ(Status(u"a"_qs), u"open"_qs);
    // Twice the pause, to show that no timer is left that could still remove the row.
    timers.Step(2000ms);
    EXPECT_EQ(Shown(), QStringList{u"a"_qs});
}

TEST_F(ListActionsTest, UnderDailyTheRowStaysCompletedAndASecondClickReopensIt)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start(u"Daily"_qs);

    Act([&] { Click(u"a"_qs); });
    EXPECT_EQ(Item(u"a"_qs)->Status(), u"completed"_qs);
    // In this mode a completion starts no pause: the row stays because the list still holds it,
    // not because a timer keeps it.
    EXPECT_EQ(timers.Running(), 0);
    EXPECT_EQ(Shown(), QStringList{u"a"_qs});
    EXPECT_EQ(Status(u"a"_qs), u"completed"_qs);

    Act([&] { Click(u"a"_qs); });
    EXPECT_EQ(Item(u"a"_qs)->Check(), TodoCheck::Open);
    EXPECT_EQ(Shown(), QStringList{u"a"_qs});
    EXPECT_EQ(Status(u"a"_qs), u"open"_qs);
}

// A completion of several rows skips the pause. b is put into its pause first, to show that the
// step over the selection ends that pause too and does not wait for it.
TEST_F(ListActionsTest, ThreeSelectedRowsLeaveAtOnceAlsoOneInItsPause)
{
    // The rank is the letter a followed by the id, giving aa, ab, ac and ad, so the rows show in
    // the order of their ids.
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs})
        InboxTodo(id, u"a"_qs + id);
    Start(u"Immediately"_qs);
    Act([&] { Click(u"b"_qs); }); // b waits out its pause

    Select({u"a"_qs, u"b"_qs, u"c"_qs});
    // The selection is mixed: a and c are open, b is already completed. The toggle completes the
    // open ones and leaves b as it is; flipping each row on its own would have reopened b.
    Act([&] { EXPECT_TRUE(view->Actions().ToggleSelected(false)); });
    EXPECT_EQ(Shown(), QStringList{u"d"_qs});
    EXPECT_EQ(timers.Running(), 0);
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        EXPECT_EQ(Status(id), u"completed"_qs) << id.toStdString(); // b's completion stands

    // Undo brings back the rows the step completed, selected; b's own completion is the step before
    Act([&] { EXPECT_TRUE(view->Actions().Undo()); });
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"c"_qs, u"d"_qs}));
    EXPECT_EQ(Selected(), (QStringList{u"a"_qs, u"c"_qs}));
    EXPECT_EQ(Status(u"a"_qs), u"open"_qs);
    EXPECT_EQ(Status(u"b"_qs), u"completed"_qs);
    // This reaches the click on b, which was recorded before the step over the selection. b comes
    // back between a and c because its rank never changed.
    Act([&] { EXPECT_TRUE(view->Actions().Undo()); });
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}));
    EXPECT_EQ(Status(u"b"_qs), u"open"_qs);
}

// The opposite of the Inbox case: the list shows finished to-dos, so reopening one makes its row
// leave, without a pause.
TEST_F(ListActionsTest, InTheLogbookAClickReopensTheToDoAndRemovesItsRow)
{
    q.Todo(u"a"_qs, u"Logged"_qs, u"a1"_qs);
    q.Finish(u"a"_qs, q.time->UtcNow());
    q.Todo(u"b"_qs, u"Also logged"_qs, u"a2"_qs);
    q.Finish(u"b"_qs, q.time->UtcNow());
    Start(u"Immediately"_qs);
    LogbookList logbook(q.store, q.time);
    view->Bind(&logbook, u"list:logbook"_qs);
    ASSERT_EQ(Shown().size(), 2);

    // Not wrapped in Act on purpose of the next check: the row must be gone as soon as the click
    // returns, before any wait for the store. Status then flushes the writer itself.
    Click(u"a"_qs);
    EXPECT_FALSE(Shown().contains(u"a"_qs));
    EXPECT_EQ(Status(u"a"_qs), u"open"_qs);
    EXPECT_EQ(timers.Running(), 0);
}

// Each direction sets a selection of its own: trashing and redo select the row left beside the
// removed ones, undo selects the rows it brought back.
TEST_F(ListActionsTest, TrashUndoAndRedoRestoreTheSelection)
{
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        InboxTodo(id, u"a"_qs + id);
    Start(u"Daily"_qs);

    Select({u"b"_qs, u"c"_qs});
    Act([&] { EXPECT_TRUE(view->Actions().Trash(view->ListControl()->SelectedRows())); });
    EXPECT_EQ(Shown(), QStringList{u"a"_qs});
    // Both selected rows are gone, so the selection moves to the only remaining neighbour instead
    // of becoming empty.
    EXPECT_EQ(Selected(), QStringList{u"a"_qs});
    EXPECT_EQ(view->Actions().UndoHistory().UndoStack().size(), 1); // one step for both rows
    EXPECT_TRUE(q.store->TodoById(u"b"_qs)->Trashed);

    Act([&] { EXPECT_TRUE(view->Actions().Undo()); });
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_EQ(Selected(), (QStringList{u"b"_qs, u"c"_qs}));

    Act([&] { EXPECT_TRUE(view->Actions().Redo()); });
    EXPECT_EQ(Shown(), QStringList{u"a"_qs});
    EXPECT_EQ(Selected(), QStringList{u"a"_qs});
    EXPECT_TRUE(q.store->TodoById(u"c"_qs)->Trashed);
}

TEST_F(ListActionsTest, TrashSkipsWhatTheListCannotTrash)
{
    q.Todo(u"a"_qs, u"Logged"_qs, u"a1"_qs);
    q.Finish(u"a"_qs, q.time->UtcNow());
    Start(u"Immediately"_qs);
    // With no rows given there is nothing to trash, and the false result tells the caller so.
    EXPECT_FALSE(view->Actions().Trash({}));

    TrashList trash(q.store, writer);
    view->Bind(&trash, u"list:trash"_qs);
    EXPECT_FALSE(view->Actions().Trash(view->Items().Rows()));
}

// The project holds heading h with x under it, and y outside any heading. Trashing h and y
// together must not take x along, although x was placed under h.
TEST_F(ListActionsTest, InAProjectAHeadingIsTrashedWithTheSelectedToDosInOneStep)
{
    q.Project(u"p"_qs, u"Garden"_qs);
    q.Heading(u"h"_qs, u"p"_qs, u"a1"_qs);
    q.Todo(u"x"_qs, u"Under the heading"_qs);
    q.Place(u"x"_qs, u"p"_qs, u"h"_qs, std::nullopt, u"a1"_qs);
    q.Todo(u"y"_qs, u"Loose"_qs);
    q.Place(u"y"_qs, u"p"_qs, std::nullopt, std::nullopt, u"a2"_qs);
    Start(u"Daily"_qs);
    ProjectList project(q.store, u"p"_qs);
    view->Bind(&project, u"project:p"_qs);
    QObject* heading = nullptr;
    // Item finds to-dos only, so the heading is looked for among all rows by its type and id.
    for (QObject* row : view->Items().Rows())
        if (auto* item = qobject_cast<HeadingItem*>(row); item && item->Id() == u"h"_qs)
            heading = item;
    ASSERT_NE(heading, nullptr);

    Act([&] { EXPECT_TRUE(view->Actions().Trash({heading, Item(u"y"_qs)})); });
    EXPECT_EQ(Shown(), QStringList{u"x"_qs});
    // The heading's flag is read as the raw text of its field, where a set flag reads "true".
    EXPECT_EQ(q.store->FieldValue(u"heading"_qs, u"h"_qs, u"trashed"_qs), u"true"_qs);
    EXPECT_TRUE(q.store->TodoById(u"y"_qs)->Trashed);
    EXPECT_FALSE(q.store->TodoById(u"x"_qs)->Trashed); // it stays in the project, outside any heading
    EXPECT_EQ(view->Actions().UndoHistory().UndoStack().size(), 1);

    Act([&] { EXPECT_TRUE(view->Actions().Undo()); });
    // After the undo the field may be absent or hold another text; the check accepts both and
    // rules out only a set flag.
    EXPECT_NE(q.store->FieldValue(u"heading"_qs, u"h"_qs, u"trashed"_qs), u"true"_qs);
    EXPECT_FALSE(q.store->TodoById(u"y"_qs)->Trashed);
}

// Ranks a1 and a3 leave room between the rows, so the copy can be placed directly below a without
// moving b.
TEST_F(ListActionsTest, DuplicateSelectsTheCopyUnderItsOriginal)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a3"_qs);
    Start(u"Daily"_qs);
    Select({u"a"_qs});

    Act([&] { EXPECT_TRUE(view->Actions().DuplicateSelection()); });
    const QStringList shown = Shown();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.first(), u"a"_qs);
    EXPECT_EQ(shown.last(), u"b"_qs);
    // The copy has a new id that the test cannot know beforehand, so it is taken from the middle
    // row and recognised by the title seeded for a.
    EXPECT_EQ(Item(shown[1])->Title(), u"To-do a"_qs);
    EXPECT_EQ(Selected(), QStringList{shown[1]});

    // With the selection emptied there is no original to copy, and the action refuses.
    view->SelectOnly(QList<QObject*>{});
    EXPECT_FALSE(view->Actions().DuplicateSelection());
}

// Three conditions must hold together: one row selected, no modifier key held, and none carried by
// the press. Each is broken on its own before the plain tap opens the card.
TEST_F(ListActionsTest, ATapOpensTheCardOnlyOfTheOnlySelectedRowPressedWithoutAModifier)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start(u"Daily"_qs);
    QSet<int> held;
    // The function reads the set by reference, so changing held between taps changes what the view
    // sees as pressed keys.
    Quillmere::Navigation::KeyState::Override([&](int key) { return held.contains(key); });
    // The test needs the row's container for its pointer events, so the layout is carried out now
    // instead of whenever the event loop gets to it.
    view->ListControl()->LayoutNow();
    RowContainer* container = view->ListControl()->ContainerFor(Item(u"a"_qs));
    ASSERT_NE(container, nullptr);
    // Only the press receives the modifiers. The tap that follows has none to look at, so the
    // outcome depends on what the press left behind.
    const auto tap = [&](Qt::KeyboardModifiers modifiers) {
        view->Actions().OnPointerPressed(Item(u"a"_qs), container, modifiers);
        view->Actions().OnTapped(Item(u"a"_qs), container);
    };

    // Two rows selected, Control held in the key state, Shift carried by the press: no card
    Select({u"a"_qs, u"b"_qs});
    tap(Qt::NoModifier);
    EXPECT_EQ(view->ExpandedTodo(), nullptr);
    Select({u"a"_qs});
    // The press itself carries no modifier here, so the key state alone has to keep the card
    // closed.
    held = {17};
    tap(Qt::NoModifier);
    EXPECT_EQ(view->ExpandedTodo(), nullptr);
    held.clear();
    // Now the reverse: the key state is empty, and the modifier of the press alone has to keep the
    // card closed.
    tap(Qt::ShiftModifier);
    EXPECT_EQ(view->ExpandedTodo(), nullptr);

    // The only selected row, pressed plainly: its card opens
    tap(Qt::NoModifier);
    EXPECT_EQ(view->ExpandedTodo(), Item(u"a"_qs));
}

TEST_F(ListActionsTest, SwitchingListsEmptiesUndoAndStopsThePauses)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start(u"Immediately"_qs);
    Act([&] { Click(u"a"_qs); });
    ASSERT_EQ(view->Actions().UndoHistory().UndoStack().size(), 1);

    // Binding the same list again already counts as a switch. It drops the undo steps and the
    // running pause; without the pause nothing holds the completed a in the Inbox, so only b is
    // shown, while the completion stays in the store.
    view->Bind(inbox.get(), u"list:inbox"_qs);
    EXPECT_FALSE(view->Actions().Undo());
    EXPECT_FALSE(view->Actions().Redo());
    EXPECT_EQ(timers.Running(), 0);
    EXPECT_EQ(Shown(), QStringList{u"b"_qs});
    EXPECT_EQ(Status(u"a"_qs), u"completed"_qs);
}

TEST_F(ListActionsTest, AFailingWriterJobShowsTheFailureBarAndTheProgramGoesOn)
{
    q.Todo(u"a"_qs, u"Trashed"_qs, u"a1"_qs);
    // The trash needs something in it, or the header button that empties it would not be there to
    // click.
    q.Flag(u"todo"_qs, u"a"_qs, u"trashed"_qs);
    Start(u"Daily"_qs);
    // One scripted answer, the primary button, stands in for the user agreeing to the question
    // asked before emptying.
    auto dialogs = std::make_shared<ScriptedDialogs>(QList<ScriptedDialogs::Result>{ScriptedDialogs::Result::Primary});
    view->Actions().SetDialogs(dialogs);
    TrashList trash(q.store, writer, [this] {
        return std::make_shared<Quillmere::Tasks::Sync::Client::DeviceClock>(q.store->DeviceId(), q.time);
    });
    view->Bind(&trash, u"list:trash"_qs);
    ASSERT_FALSE(view->HeaderCommandButton()->isHidden());
    EXPECT_FALSE(view->FailureBar()->IsOpen());

    // The writer has stopped: emptying the trash fails on its way to the store
    writer->Dispose();
    // Not run through Act, since the result to wait for is the failure bar and not a settled
    // store. The writer is disposed once more in TearDown, so disposing it twice must be possible.
    view->HeaderCommandButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return view->FailureBar()->IsOpen(); }));
    // The question was asked exactly once, which places the failure after the confirmation and
    // shows that the failing job did not ask again.
    EXPECT_EQ(dialogs->Asked.size(), 1);
    EXPECT_FALSE(view->FailureBar()->Message().isEmpty());

    // The list goes on working
    view->Bind(inbox.get(), u"list:inbox"_qs);
    EXPECT_TRUE(view->Definition() == inbox.get());
}

TEST_F(ListActionsTest, LogCompletedMovesTheCompletedRowsAwayAndFocusesTheList)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    // These settings are shared by the whole process, so what this test changes in them is put
    // back at its end.
    AppSettings& settings = AppSettings::Current();
    settings.SetLogbookMoveCompleted(u"Manually"_qs);
    // Starts with no point up to which completions count as logged, so that both rows stay in the
    // Inbox after their clicks.
    settings.LogbookLoggedThrough.reset();
    Start(u"Manually"_qs);
    // The button shows once every row of the list is completed
    Act([&] { Click(u"a"_qs); });
    // b is still open, and one open row is enough to keep the button hidden.
    EXPECT_TRUE(view->LogCompletedButton()->isHidden());
    Act([&] { Click(u"b"_qs); });
    ASSERT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs}));
    // The state of the rows and the button are checked separately, so a failure tells whether the
    // condition or its display is wrong.
    ASSERT_TRUE(view->Rows().LogCompletedShown());
    ASSERT_FALSE(view->LogCompletedButton()->isHidden());

    Act([&] { view->LogCompletedButton()->click(); });
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_TRUE(view->LogCompletedButton()->isHidden());
    EXPECT_FALSE(view->FailureBar()->IsOpen());
    // The click works by recording how far completions are logged; the rows then drop out of the
    // Inbox because they fall within that range.
    EXPECT_TRUE(settings.LogbookLoggedThrough.has_value());
    // Later tests in the same process read the same settings, so the mode and the logged point are
    // reset and saved.
    settings.SetLogbookMoveCompleted(u"Daily"_qs);
    settings.LogbookLoggedThrough.reset();
    settings.Save();
}
