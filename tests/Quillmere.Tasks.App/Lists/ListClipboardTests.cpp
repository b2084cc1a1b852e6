/*
 * Tests copying and pasting to-dos as text, the selection restored after a redo, and the notice
 * about to-dos that have left the Inbox. Start builds the chain after rows are seeded: the undo
 * log on the writer, the row commands on the log, and the clipboard and history helpers on the
 * view. A paste reaches the list only after its write and a refresh, so tests wait for the rows
 * and then for the selection. Changes from elsewhere are imitated by Write, which bypasses the
 * undo log.
 */
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Platform/SystemClipboard.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListClipboard.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/ListHistory.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Tasks::Core::ClipboardMarkdown;
using Quillmere::Tasks::Core::ClipboardTask;
using Quillmere::Tasks::Sync::Client::DeviceClock;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Tasks::Sync::Client::History::HistoryReplay;
using Quillmere::Tasks::Sync::Client::History::HistoryRow;
using Quillmere::Tasks::Sync::Client::History::UndoLog;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::SettledMarks;

using Quillmere::Testing::WaitUntil;

namespace {

// A list view over a real store with its writer, undo log and row commands, and a clipboard in memory.
class ListClipboardTest : public ::testing::Test {
protected:
    // Takes things down against the order of Start. The clipboard helper holds bare pointers to
    // the view and the commands, and the history one to the view, so both go first; the writer is
    // disposed last because the undo log was built on it.
    void TearDown() override
    {
        clipboard.reset();
        history.reset();
        view.reset();
        commands.reset();
        undo.reset();
        if (writer)
            writer->Dispose();
    }

    // The id doubles as the title, so the text expected from a copy can be written down from the
    // ids alone.
    void InboxTodo(const QString& id, const QString& rank)
    {
        q.Todo(id, id, rank);
        q.Flag(u"todo"_qs, id, u"inbox"_qs);
    }

    void Start()
    {
        writer = std::make_shared<StoreWriter>(q.store);
        clock = std::make_shared<DeviceClock>(q.store->DeviceId(), q.time);
        // The clock is captured by value, so the log's function shares ownership of it and does
        // not depend on the fixture's member.
        undo = std::make_shared<UndoLog>(*writer, q.store, [c = clock] { return c; }, [] { return true; });
        commands = std::make_unique<RowCommands>(undo, q.time);
        view = std::make_unique<TodoListView>(q.store, writer, q.time);
        view->resize(480, 640);
        system = std::make_shared<Platform::MemoryClipboard>();
        clipboard = std::make_unique<ListClipboard>(view.get(), commands.get(), system);
        history = std::make_unique<ListHistory>(view.get());
        // Followed only after the view exists, so that a mark is counted behind the view's own
        // refresh. Write relies on this when it returns without processing events itself.
        settled.Follow(*writer);
    }

    // Kept apart from Start because some tests bind a project or the trash first, or never show
    // the Inbox.
    void BindInbox()
    {
        inbox = std::make_unique<InboxList>(q.store);
        view->Bind(inbox.get(), u"list:inbox"_qs);
    }

    // Runs the store steps on the writer and waits until the view's refresh after them has run.
    void Write(const std::function<void(QueryStore&)>& steps)
    {
        const int before = settled.Seen();
        // The job takes its own copy of the steps, as it may run after Post has returned. Running
        // them on the writer keeps them in line with its other jobs.
        writer->Post([this, steps](LocalStore&) { steps(q); });
        ASSERT_TRUE(settled.WaitPast(before));
    }

    // An Inbox of "stay", "x" and "y" in which another writer has just moved "x" and "y" into a project.
    void ShowTwoDepartures()
    {
        InboxTodo(u"stay"_qs, u"a1"_qs);
        InboxTodo(u"x"_qs, u"a2"_qs);
        InboxTodo(u"y"_qs, u"a3"_qs);
        q.Project(u"p"_qs, u"Garden"_qs);
        Start();
        BindInbox();
        // A move takes two changes, clearing the Inbox flag and placing the to-do in the project.
        // Both to-dos change in one job, so the view sees them leave together.
        Write([](QueryStore& s) {
            for (const QString& id : {u"x"_qs, u"y"_qs}) {
                s.Flag(u"todo"_qs, id, u"inbox"_qs, false);
                s.Place(id, u"p"_qs, {}, {}, u"a2"_qs);
            }
        });
    }

    // Names the rows in view order: a to-do by its id, a heading by its id after "#", the
    // departures row as "notice". A row of another type is left out without a trace.
    QStringList Shown() const
    {
        QStringList ids;
        for (const QObject* row : view->Items().Rows()) {
            if (const auto* todo = qobject_cast<const TodoItem*>(row))
                ids.append(todo->Id());
            else if (const auto* heading = qobject_cast<const HeadingItem*>(row))
                ids.append(u"#"_qs + heading->Id());
            else if (qobject_cast<const InboxDepartureNotice*>(row))
                ids.append(u"notice"_qs);
        }
        return ids;
    }

    // Takes the position in Shown as the position in the view, which is right only while every row
    // is of a type Shown names; a skipped row would shift all those after it. An unknown name
    // gives null.
    QObject* Row(const QString& name) const
    {
        const auto index = Shown().indexOf(name);
        return index < 0 ? nullptr : view->Items().At(static_cast<int>(index));
    }

    // Rows without an identity are passed over, so an empty result can also mean that only such
    // rows are selected.
    QStringList Selected() const
    {
        QStringList ids;
        for (QObject* row : view->ListControl()->SelectedRows())
            if (const auto identity = ListHistory::Identity(row))
                ids.append(identity->Id);
        return ids;
    }

    LanguageScope language;
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    std::shared_ptr<DeviceClock> clock;
    std::shared_ptr<UndoLog> undo;
    std::unique_ptr<RowCommands> commands;
    std::unique_ptr<TodoListView> view;
    std::shared_ptr<Platform::MemoryClipboard> system;
    std::unique_ptr<ListClipboard> clipboard;
    std::unique_ptr<ListHistory> history;
    std::unique_ptr<InboxList> inbox;
    SettledMarks settled;
};

// Three open tasks, one per line, which a paste has to turn into three to-dos in this order.
const QString ThreeTasks = u"- [ ] one\n- [ ] two\n- [ ] three"_qs;

} // namespace

TEST_F(ListClipboardTest, CopyPutsTheSelectedToDosOnTheClipboardAndNeedsOne)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();
    BindInbox();
    // A marker text: finding it again after the refused copy shows that the clipboard was not even
    // cleared.
    system->SetText(u"before"_qs);

    EXPECT_FALSE(clipboard->Copy());
    EXPECT_EQ(system->Text(), u"before"_qs);

    // Selected in reverse, b before a, while the expected export has a first: a copy follows the
    // order of the list, not that of the selection.
    view->SelectOnly(QList<QObject*>{Row(u"b"_qs), Row(u"a"_qs)});
    EXPECT_TRUE(clipboard->Copy());
    EXPECT_EQ(system->Text(), ClipboardMarkdown::Export({ClipboardTask{u"a"_qs, false, {}, {}},
                                                         ClipboardTask{u"b"_qs, false, {}, {}}}));
}

TEST_F(ListClipboardTest, CopyWithOnlyAHeadingSelectedLeavesTheClipboardAlone)
{
    q.Project(u"p"_qs, u"Trip"_qs);
    q.Heading(u"h"_qs, u"p"_qs, u"a1"_qs);
    q.Todo(u"t"_qs, u"T"_qs);
    q.Place(u"t"_qs, u"p"_qs, u"h"_qs, {}, u"a2"_qs);
    Start();
    ProjectList project(q.store, u"p"_qs);
    view->Bind(&project, u"project:p"_qs);
    ASSERT_TRUE(Row(u"#h"_qs));
    view->SelectOnly(Row(u"#h"_qs));
    // A heading is a selected row but not a to-do, so the copy refuses just as it does with
    // nothing selected.
    EXPECT_FALSE(clipboard->Copy());
    EXPECT_FALSE(system->Text());
    // The project list is a local and is gone before TearDown destroys the view, so the view has
    // to let go of it here.
    view->Unbind();
}

TEST_F(ListClipboardTest, PasteIsRefusedWhereItCannotCreateOrWithoutText)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start();
    // The clipboard holds good tasks from the start, so the refusal in the trash can only come
    // from the list.
    system->SetText(ThreeTasks);
    TrashList trash(q.store, writer, [c = clock] { return c; });
    view->Bind(&trash, u"list:trash"_qs);
    EXPECT_FALSE(clipboard->Paste());

    // Now the list accepts new to-dos, and the refusals come from the clipboard: first it has no
    // text, then a text that is empty.
    BindInbox();
    system->Clear();
    EXPECT_FALSE(clipboard->Paste());
    system->SetText(QString());
    EXPECT_FALSE(clipboard->Paste());

    // A new to-do being drafted keeps the paste out.
    system->SetText(ThreeTasks);
    ASSERT_TRUE(view->Actions().Drafts().BeginCreate());
    ASSERT_TRUE(view->HasDraft());
    EXPECT_FALSE(clipboard->Paste());
    // Lets anything already queued run first, so that a paste wrongly started would have its
    // chance to show up in the undo stack.
    QCoreApplication::processEvents();
    EXPECT_TRUE(undo->UndoStack().isEmpty());
}

TEST_F(ListClipboardTest, PastedTasksFollowTheSelectionInClipboardOrderAndAreSelectedOnceSettled)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    // Ranks a1 and a5 leave room for three new ranks between the two rows.
    InboxTodo(u"b"_qs, u"a5"_qs);
    Start();
    BindInbox();
    view->SelectOnly(Row(u"a"_qs));
    system->SetText(ThreeTasks);

    ASSERT_TRUE(clipboard->Paste());
    ASSERT_TRUE(WaitUntil([&] { return Shown().size() == 5; })) << Shown().join(u',').toStdString();
    // The whole paste is one undo step. Its entry lists the new ids in clipboard order, which is
    // how the test learns them.
    ASSERT_EQ(undo->UndoStack().size(), 1);
    const QStringList pasted = undo->UndoStack()[0]->Select;
    ASSERT_EQ(pasted.size(), 3);
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, pasted[0], pasted[1], pasted[2], u"b"_qs}));
    // The selection is set only after the pasted rows have appeared, so it needs a wait of its own
    // after the one for the five rows.
    ASSERT_TRUE(WaitUntil([&] { return Selected() == pasted; }));
    QStringList titles;
    for (const QString& id : pasted)
        titles.append(q.store->TodoById(id)->Title.value_or(QString()));
    EXPECT_EQ(titles, (QStringList{u"one"_qs, u"two"_qs, u"three"_qs}));
}

TEST_F(ListClipboardTest, APasteBetweenNeighboursThatDoNotRiseStillWritesEveryTask)
{
    // Two devices gave both rows the same rank: nothing fits between them.
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a1"_qs);
    Start();
    BindInbox();
    // Picked by position, because with equal ranks the test does not want to depend on which of
    // the two comes first.
    view->SelectOnly(view->Items().At(0));
    system->SetText(ThreeTasks);

    ASSERT_TRUE(clipboard->Paste());
    ASSERT_TRUE(WaitUntil([&] { return Shown().size() == 5; }));
    ASSERT_EQ(undo->UndoStack().size(), 1);
    // No rank lies strictly between a1 and a1, so the lower neighbour alone sets the bound: each
    // new rank must sort after a1. A missing rank reads as empty text and would fail here.
    for (const QString& id : undo->UndoStack()[0]->Select)
        EXPECT_LT(u"a1"_qs, q.store->TodoById(id)->Rank.value_or(QString())) << id.toStdString();
}

TEST_F(ListClipboardTest, ARedoSelectsTheRowsStillPresentElseTheFirstNeighbourElseNothing)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    InboxTodo(u"c"_qs, u"a3"_qs);
    Start();
    BindInbox();
    view->SelectOnly(Row(u"b"_qs));

    // Captured while a, b and c are all shown: b is the target, and its neighbours are noted as
    // what to fall back on.
    const auto selection = history->Capture({u"b"_qs}, false);
    EXPECT_EQ(history->Order(), (QList<HistoryRow>{{u"todo"_qs, u"a"_qs}, {u"todo"_qs, u"b"_qs}, {u"todo"_qs, u"c"_qs}}));
    auto marker = std::make_shared<HistoryReplay>();
    history->SetPending(selection, marker);
    // A pending selection waits for its replay marker. Until that is complete, the rows the redo
    // brings may not exist yet, and applying it would select the wrong thing.
    EXPECT_FALSE(history->Ready()); // the replay has not run yet
    EXPECT_FALSE(history->ApplyPending());

    marker->Complete();
    EXPECT_TRUE(history->Ready());
    // Puts the selection on a, so that finding c selected afterwards can only be the work of
    // ApplyPending.
    view->SelectOnly(Row(u"a"_qs));
    Write([](QueryStore& s) { s.Flag(u"todo"_qs, u"b"_qs, u"deleted"_qs); });
    EXPECT_TRUE(history->ApplyPending());
    // b is gone, so the fallback decides. Both a and c are still there, and the row that followed
    // b is preferred to the one before it.
    EXPECT_EQ(Selected(), QStringList{u"c"_qs});
    // A pending selection is used up by applying it; a later refresh must not change the user's
    // selection again.
    EXPECT_FALSE(history->Ready());

    // Neither the target nor a neighbour is left: the selection is cleared.
    marker = std::make_shared<HistoryReplay>();
    // The same captured selection is used again with a new marker, completed beforehand, so that
    // only the missing rows matter this time.
    marker->Complete();
    history->SetPending(selection, marker);
    Write([](QueryStore& s) {
        s.Flag(u"todo"_qs, u"a"_qs, u"deleted"_qs);
        s.Flag(u"todo"_qs, u"c"_qs, u"deleted"_qs);
    });
    // Clearing the selection counts as applying it, hence true although no row could be selected.
    EXPECT_TRUE(history->ApplyPending());
    EXPECT_TRUE(Selected().isEmpty());
}

TEST_F(ListClipboardTest, TheAttachedHistoryRecordsTheSelectionOfEveryPushedEntry)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    Start();
    BindInbox();
    // From here on, pushing an entry asks the history for a selection and stores it in the entry;
    // the test never calls Capture itself.
    history->Attach(*undo);
    view->SelectOnly(Row(u"b"_qs));

    auto entry = std::make_shared<Quillmere::Tasks::Sync::Client::History::UndoEntry>();
    entry->Select = QStringList{u"b"_qs};
    undo->Push(entry);
    ASSERT_TRUE(entry->RedoSelection);
    EXPECT_EQ(entry->RedoSelection->Targets, (QList<HistoryRow>{{u"todo"_qs, u"b"_qs}}));
    // b is the last row, so a above it is the only neighbour to record.
    EXPECT_EQ(entry->RedoSelection->Neighbors, (QList<HistoryRow>{{u"todo"_qs, u"a"_qs}}));

    // Once the history is gone the log's capture still answers, with the affected ids alone.
    history.reset();
    // The log outlives the history here and still carries the function attached to it. Pushing
    // must work without the view's rows, so only the ids in the entry can be recorded.
    auto later = std::make_shared<Quillmere::Tasks::Sync::Client::History::UndoEntry>();
    later->Select = QStringList{u"a"_qs};
    undo->Push(later);
    ASSERT_TRUE(later->RedoSelection);
    EXPECT_EQ(later->RedoSelection->Targets, (QList<HistoryRow>{{u"todo"_qs, u"a"_qs}}));
}

TEST_F(ListClipboardTest, TheDeparturesNoticeCountsDownAndGoesWithTheLastDeparture)
{
    ShowTwoDepartures();
    // The departed to-dos remain visible below the notice until they are dismissed, although the
    // store already has them in the project.
    ASSERT_EQ(Shown(), (QStringList{u"stay"_qs, u"notice"_qs, u"x"_qs, u"y"_qs}));
    // The same notice object is read again after the first removal: its message changes in place,
    // from the plural to the singular form.
    InboxDepartureNotice* notice = view->Rows().DepartureNotice();
    EXPECT_EQ(notice->Message(), u"2 to-dos moved out of the Inbox"_qs);

    view->Rows().RemoveInboxDeparture(qobject_cast<TodoItem*>(Row(u"x"_qs)));
    EXPECT_EQ(notice->Message(), u"1 to-do moved out of the Inbox"_qs);
    view->Rows().RemoveInboxDeparture(qobject_cast<TodoItem*>(Row(u"y"_qs)));
    // With no departure left the notice has nothing to count and leaves with the last one.
    EXPECT_FALSE(Shown().contains(u"notice"_qs));
}

TEST_F(ListClipboardTest, TheDeparturesNoticeOkDismissesEveryDeparture)
{
    ShowTwoDepartures();
    ASSERT_EQ(Shown(), (QStringList{u"stay"_qs, u"notice"_qs, u"x"_qs, u"y"_qs}));

    // The notice's OK button raises Dismissed: the notice and both departures leave at once, and the next
    // refresh does not bring them back.
    view->Rows().DepartureNotice()->RaiseDismissed();
    EXPECT_EQ(Shown(), QStringList{u"stay"_qs});
    // An unrelated change to the remaining row is enough to cause a refresh, in which the
    // dismissed departures must stay away.
    Write([](QueryStore& s) { s.Field(u"stay"_qs, u"title"_qs, QueryStore::Text(u"Stay"_qs)); });
    EXPECT_EQ(Shown(), QStringList{u"stay"_qs});
}
