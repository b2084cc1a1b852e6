/*
 * Runs drags of to-dos, headings and the new-to-do button through a real list view over a seeded
 * store, without a running QDrag. A row drag takes a fixed path: a left press, Starting to get the
 * package, move and drop events through the viewport's event filter, then Completed, which does
 * the writing. The press must come before Starting, and the count of settled marks must be read
 * before Completed, or the wait may miss the refresh. The button's drag skips the press and
 * Completed: its drop opens a draft later, from the event loop.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/DragDrop/DragIds.h"
#include "Quillmere.Tasks.App/DragDrop/PlusButtonDrag.h"
#include "Quillmere.Tasks.App/DragDrop/PlusButtonSidebar.h"
#include "Quillmere.Tasks.App/DragDrop/PlusButtonSource.h"
#include "Quillmere.Tasks.App/DragDrop/RowDrag.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace Quillmere::Tasks::App::Views::DragDrop;
using Quillmere::Tasks::Sync::Client::DeviceClock;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Tasks::Sync::Client::History::UndoLog;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::SettledMarks;
using Quillmere::Testing::WaitUntil;

namespace {

// The Inbox of a real store in a shown list view; drags are driven by hand: the package from Starting,
// hand-made drag events on the list's viewport, and the completion with the result QDrag::exec gives.
class RowDragTest : public ::testing::Test {
protected:
    // The view goes first because it is bound to a raw pointer to the list definition. Left to the
    // members' own order, the definitions, declared after the view, would be destroyed before it.
    // The writer is unset if the view was never made, and may already have been disposed by the
    // test.
    void TearDown() override
    {
        view.reset();
        if (writer)
            writer->Dispose();
    }

    // Ranks follow the position in the argument: a, b, c get a1, a2, a3, which the expected
    // neighbours rely on. The to-dos are stored before the view is bound, so they are there for
    // its first load.
    void Start(const QStringList& ids)
    {
        for (int i = 0; i < ids.size(); ++i)
            Quillmere::Testing::SeedInboxTodo(q, ids[i], u"a"_qs + QString::number(i + 1));
        MakeView();
        inbox = std::make_unique<InboxList>(q.store);
        Show(inbox.get(), u"list:inbox"_qs);
    }

    // Project P: a loose to-do t0, then headings h1 and h2 with a to-do each.
    void StartProject()
    {
        q.Project(u"P"_qs, u"Project P"_qs);
        q.Heading(u"h1"_qs, u"P"_qs, u"a1"_qs);
        q.Heading(u"h2"_qs, u"P"_qs, u"a2"_qs);
        q.Todo(u"t0"_qs, u"T0"_qs);
        // The three to-dos can share the rank a1, since each is alone in its part of the project:
        // loose, under h1 and under h2.
        q.Place(u"t0"_qs, u"P"_qs, std::nullopt, std::nullopt, u"a1"_qs);
        q.Todo(u"t1"_qs, u"T1"_qs);
        q.Place(u"t1"_qs, u"P"_qs, u"h1"_qs, std::nullopt, u"a1"_qs);
        q.Todo(u"t2"_qs, u"T2"_qs);
        q.Place(u"t2"_qs, u"P"_qs, u"h2"_qs, std::nullopt, u"a1"_qs);
        MakeView();
        project = std::make_unique<ProjectList>(q.store, u"P"_qs);
        Show(project.get(), u"project:P"_qs);
    }

    // The writer and the view over the seeded store; the settled marks follow the view's refresh.
    void MakeView()
    {
        writer = std::make_shared<StoreWriter>(q.store);
        if (clockFails) {
            // an undo log whose device clock stops answering once the flag is set
            auto clock = std::make_shared<DeviceClock>(q.store->DeviceId(), q.time);
            // The lambda holds its own copies of the clock and the flag pointer. The test keeps
            // another pointer to the same flag, so it can make the clock fail after the view has
            // been built.
            auto undo = std::make_shared<UndoLog>(
                *writer, q.store,
                [clock, fails = clockFails] {
                    if (fails->load())
                        throw Quillmere::Foundation::InvalidOperationException(u"The clock is unavailable"_qs);
                    return clock;
                },
                [] { return true; });
            view = std::make_unique<TodoListView>(q.store, writer, undo, q.time);
        } else {
            // Without the flag no undo log is passed in, and the tests reach the view's log
            // through Undo().
            view = std::make_unique<TodoListView>(q.store, writer, q.time);
        }
        view->resize(480, 640);
        settled.Follow(*writer);
    }

    // The definition is only borrowed; the fixture keeps it alive. The layout is forced at once
    // because the tests ask for row containers and rectangles straight away, without running the
    // event loop first.
    void Show(ListDefinition* definition, const QString& key)
    {
        view->Bind(definition, key);
        view->show();
        view->ListControl()->LayoutNow();
    }
    QStringList Headings() const
    {
        QStringList ids;
        for (const QObject* row : view->Items().Rows())
            if (const auto* heading = qobject_cast<const HeadingItem*>(row))
                ids.append(heading->Id());
        return ids;
    }
    // Looks among to-dos and headings alike, which lets InRow aim at either; Item finds to-dos
    // only. To-dos and headings therefore need ids that differ from each other, as the first match
    // wins.
    QObject* Row(const QString& id) const
    {
        for (QObject* row : view->Items().Rows()) {
            if (const auto* todo = qobject_cast<const TodoItem*>(row); todo && todo->Id() == id)
                return row;
            if (const auto* heading = qobject_cast<const HeadingItem*>(row); heading && heading->Id() == id)
                return row;
        }
        return nullptr;
    }

    RowDrag& Drag() const { return view->Drag(); }
    QWidget* Viewport() const { return view->ListControl()->viewport(); }

    TodoItem* Item(const QString& id) const { return Quillmere::Testing::FindTodo(*view, id); }
    QStringList Shown() const { return Quillmere::Testing::ShownTodoIds(*view); }
    // A left press on the row's container, as the list's drag gesture reports it.
    void PressOn(const QString& id) { Drag().Press(view->ListControl()->ContainerFor(Item(id)), Qt::LeftButton); }

    // Presses on the first id given, since Starting hands out nothing without a left press. The
    // items go in as the caller listed them, not in list order, so a test can check the sorting.
    // The caller owns the package, as there is no QDrag to take it over, and gets null when the
    // drag is refused.
    std::unique_ptr<QMimeData> Begin(const QStringList& ids)
    {
        QList<QObject*> items;
        for (const QString& id : ids)
            items.append(Item(id));
        PressOn(ids.first());
        return Drag().Starting(items);
    }

    // A point of the viewport under the last row.
    QPoint BelowLastRow() const
    {
        // Every row may have an empty rectangle here, and the last one is read without a check.
        // The seeded lists must stay short enough to have their last row realised in the 640 px
        // high view.
        const auto bounds = view->ListControl()->RealisedBounds();
        return QPoint(20, bounds.last()->bottom() + 4);
    }
    QPoint InRow(const QString& id) const
    {
        // The rectangles are indexed like the rows. The centre of a row means the gap after it, or
        // the heading itself when to-dos are dragged over a heading row.
        const auto bounds = view->ListControl()->RealisedBounds();
        return bounds[view->Items().IndexOf(Row(id))]->center();
    }

    // A drag event on the viewport as its event filter sees it (hand-made events do not pass
    // QApplication's drag routing outside a running drag); the drop action the list answered, or
    // IgnoreAction when refused. Every drag event on the viewport is consumed.
    Qt::DropAction Deliver(QDropEvent& event)
    {
        // Called through QObject, where eventFilter is public, whatever access RowDrag gives its
        // override.
        EXPECT_TRUE(static_cast<QObject&>(Drag()).eventFilter(Viewport(), &event));
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
    Qt::DropAction Move(const QMimeData* package, const QPoint& point)
    {
        QDragMoveEvent event(point, Qt::MoveAction, package, Qt::LeftButton, Qt::NoModifier);
        return Deliver(event);
    }
    // Only gets the list's answer to the release. A row drag writes nothing until the test calls
    // Completed, and the button's draft opens once events are processed.
    Qt::DropAction Drop(const QMimeData* package, const QPoint& point)
    {
        QDropEvent event(point, Qt::MoveAction, package, Qt::LeftButton, Qt::NoModifier);
        return Deliver(event);
    }

    // The argument is the count read before the action that writes. Read afterwards, it could
    // already include the awaited mark, and the wait would run out. The events are then processed
    // so that work queued by the refresh is done before the rows are compared.
    void WaitSettled(int before)
    {
        ASSERT_TRUE(settled.WaitPast(before));
        QCoreApplication::processEvents();
    }

    LanguageScope language;
    // Declared ahead of the writer, the view and the definitions that use its store, so it is
    // destroyed after them.
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<TodoListView> view;
    std::unique_ptr<InboxList> inbox;
    std::unique_ptr<ProjectList> project;
    SettledMarks settled;
    // Set before Start: the view's undo log takes its clock through this flag (see MakeView).
    std::shared_ptr<std::atomic<bool>> clockFails;
};

} // namespace

TEST_F(RowDragTest, PackageCarriesTheIdsInListOrderTheSourceAndTheDragIdAsAProperty)
{
    Start({u"a"_qs, u"b"_qs, u"c"_qs});
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_qs).match(Drag().DragId()).hasMatch());

    // The ids are given as c, a, but the package must say a;c, the order of the list.
    const std::unique_ptr<QMimeData> two = Begin({u"c"_qs, u"a"_qs});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->data(u"text/quillmere-todo-ids"_qs), QByteArray("a;c"));
    EXPECT_EQ(two->data(u"text/quillmere-todo-source"_qs), QByteArray("inbox"));
    // The drag id travels as a dynamic property under the same name as the format. Such a property
    // belongs to the object in this process and is not part of the transferred data.
    EXPECT_EQ(two->property("text/quillmere-todo-ids").toString(), Drag().DragId());
    EXPECT_FALSE(two->hasText()); // the title only for a single to-do
    EXPECT_EQ(Drag().Dragged().size(), 2);

    // A new drag begins without the first having been completed; the package must hold only the
    // new row.
    const std::unique_ptr<QMimeData> one = Begin({u"b"_qs});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->text(), u"To-do b"_qs);
    EXPECT_EQ(one->data(u"text/quillmere-todo-ids"_qs), QByteArray("b"));
}

TEST_F(RowDragTest, APressThatIsNotALeftPressOnTheRowStartsNoDrag)
{
    Start({u"a"_qs, u"b"_qs});
    // The row is right and only the button is wrong, so the refusal below can come only from the
    // press.
    Drag().Press(view->ListControl()->ContainerFor(Item(u"a"_qs)), Qt::RightButton);
    EXPECT_FALSE(Drag().Starting({Item(u"a"_qs)}));
    PressOn(u"a"_qs);
    EXPECT_TRUE(Drag().PressGate());
    // a row that is not a stored to-do (here: a plain object) cancels the whole drag
    QObject stranger;
    // A valid to-do is in the list too, yet nothing is handed out: the unknown object is not
    // quietly left out of the package.
    EXPECT_FALSE(Drag().Starting({Item(u"a"_qs), &stranger}));
}

TEST_F(RowDragTest, AForeignPackageOrAnotherIdIsRefusedAndConsumed)
{
    Start({u"a"_qs, u"b"_qs, u"c"_qs});
    const std::unique_ptr<QMimeData> own = Begin({u"a"_qs});
    ASSERT_TRUE(own);

    QMimeData foreign; // the same formats, no property
    foreign.setData(u"text/quillmere-todo-ids"_qs, "a");
    foreign.setData(u"text/quillmere-todo-source"_qs, "inbox");
    QMimeData otherList;
    otherList.setData(u"text/quillmere-todo-ids"_qs, "a");
    otherList.setData(u"text/quillmere-todo-source"_qs, "inbox");
    // Has the property, but with a fresh id, as the drag of another list would. Together with the
    // package above it shows that both the presence of the id and its value count.
    otherList.setProperty("text/quillmere-todo-ids", DragIds::NewDragId());

    for (const QMimeData* package : {static_cast<const QMimeData*>(&foreign), static_cast<const QMimeData*>(&otherList)}) {
        QDragMoveEvent event(BelowLastRow(), Qt::MoveAction, package, Qt::LeftButton, Qt::NoModifier);
        // Accepted beforehand, so the checks below pass only if the list actively refuses the
        // event and does not merely leave it alone.
        event.accept();
        EXPECT_TRUE(Drag().Over(&event)); // taken: nothing else answers it
        EXPECT_FALSE(event.isAccepted());
        EXPECT_EQ(event.dropAction(), Qt::IgnoreAction);
        EXPECT_FALSE(Drag().Plan());
        EXPECT_EQ(Drop(package, BelowLastRow()), Qt::IgnoreAction);
    }
    EXPECT_TRUE(Viewport()->acceptDrops());
    // The refusals must not have ended the running drag: the list's own package still gets a plan
    // at the same point.
    EXPECT_EQ(Move(own.get(), BelowLastRow()), Qt::MoveAction);
    EXPECT_TRUE(Drag().Plan());
}

TEST_F(RowDragTest, ADropBelowTheLastRowIsWrittenOnceAtCompletionAndUndoable)
{
    Start({u"a"_qs, u"b"_qs, u"c"_qs});
    const std::unique_ptr<QMimeData> package = Begin({u"a"_qs});
    ASSERT_TRUE(package);
    ASSERT_EQ(Move(package.get(), InRow(u"b"_qs)), Qt::MoveAction); // over a row: after it
    EXPECT_TRUE(Drag().Indicator()->isVisible());
    ASSERT_EQ(Move(package.get(), BelowLastRow()), Qt::MoveAction);
    ASSERT_TRUE(Drag().Plan());
    // a3 is the rank of c, the last row. Nothing lies below it, so there is no After.
    EXPECT_EQ(Drag().Plan()->Before, std::optional<QString>(u"a3"_qs));
    EXPECT_FALSE(Drag().Plan()->After);
    EXPECT_EQ(Drop(package.get(), BelowLastRow()), Qt::MoveAction);
    // the drop event only accepted: nothing is written before the completion
    Quillmere::Foundation::Async::Await(writer->Flush());
    // The writer was flushed just above, so a write queued by the drop event would have shown up
    // by now.
    EXPECT_EQ(view->Undo()->UndoStack().size(), 0);

    const int before = settled.Seen();
    Drag().Completed(Qt::MoveAction);
    // The undo entry is there as soon as Completed returns; the rows follow only after the wait
    // below.
    EXPECT_EQ(view->Undo()->UndoStack().size(), 1);
    WaitSettled(before);
    EXPECT_EQ(Shown(), (QStringList{u"b"_qs, u"c"_qs, u"a"_qs}));
    EXPECT_FALSE(Drag().Indicator()->isVisible());
    EXPECT_TRUE(Drag().Dragged().isEmpty());
}

// The move leaves a valid plan behind, so the result passed to Completed is all that keeps it from
// being written. Ignore is what QDrag::exec returns for a cancelled drag. The flush makes sure
// that no late write is missed.
TEST_F(RowDragTest, ADragThatEndsWithoutAMoveWritesNothing)
{
    Start({u"a"_qs, u"b"_qs});
    const std::unique_ptr<QMimeData> package = Begin({u"a"_qs});
    ASSERT_EQ(Move(package.get(), BelowLastRow()), Qt::MoveAction);
    Drag().Completed(Qt::IgnoreAction);
    Quillmere::Foundation::Async::Await(writer->Flush());
    EXPECT_EQ(view->Undo()->UndoStack().size(), 0);
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs}));
}

TEST_F(RowDragTest, ADropTheStoppedWriterRefusesLeavesTheListAsStored)
{
    Start({u"a"_qs, u"b"_qs});
    const std::unique_ptr<QMimeData> package = Begin({u"a"_qs});
    ASSERT_EQ(Move(package.get(), BelowLastRow()), Qt::MoveAction);
    // Stopped after the plan was made, so the failure falls in the completion, where a thrown
    // exception would reach the caller of the drag. TearDown disposes the writer a second time.
    writer->Dispose(); // every write from now on fails
    EXPECT_NO_THROW(Drag().Completed(Qt::MoveAction));
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs}));
}

TEST_F(RowDragTest, ADropWhoseWriteThrowsIsLoggedAndTheListRefreshedFromTheStore)
{
    using Quillmere::Tasks::App::Logging::AppLog;
    Quillmere::Testing::TempFolder folder;
    const QString logs = folder.File(u"logs"_qs);
    // The log is shared by the whole process, so it is cleared before it is pointed at this test's
    // folder, and again once the entries have been read.
    AppLog::ResetForTesting();
    AppLog::Start(logs);
    // Has to exist before Start, because MakeView looks at it only once. It begins as false so
    // that loading and starting the drag work normally.
    clockFails = std::make_shared<std::atomic<bool>>(false);
    Start({u"a"_qs, u"b"_qs, u"c"_qs});
    const std::unique_ptr<QMimeData> package = Begin({u"a"_qs});
    ASSERT_EQ(Move(package.get(), BelowLastRow()), Qt::MoveAction);
    ASSERT_EQ(Drop(package.get(), BelowLastRow()), Qt::MoveAction);
    // Set only after the drop was accepted, so that it is the completion and no earlier step that
    // meets the failing clock.
    clockFails->store(true); // planning the drop's ranks now throws

    EXPECT_NO_THROW(Drag().Completed(Qt::MoveAction));
    // A failed write must not leave an entry behind that the user could undo.
    EXPECT_TRUE(view->Undo()->UndoStack().isEmpty());
    // the refresh after the failure took the dropped row's pending selection
    EXPECT_FALSE(view->PendingSelection());
    EXPECT_EQ(Quillmere::Testing::SelectedTodoIds(*view), QStringList{u"a"_qs});
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_FALSE(Drag().Indicator()->isVisible());
    EXPECT_TRUE(Drag().Dragged().isEmpty());

    // The entries have to be on disk before the files are read. All files of the folder are
    // joined, so the test does not depend on how the log names them.
    AppLog::Flush();
    QByteArray written;
    for (const QString& name : QDir(logs).entryList(QDir::Files)) {
        QFile file(logs + u'/' + name);
        if (file.open(QIODevice::ReadOnly))
            written += file.readAll();
    }
    AppLog::ResetForTesting();
    EXPECT_TRUE(written.contains("DragDrop The action RowDrag failed; the program goes on")) << written.toStdString();
    EXPECT_TRUE(written.contains("The clock is unavailable")) << written.toStdString();

    // With the clock answering again, a drop that was kept for a later attempt would now go
    // through. The order must still be the stored one after the flush.
    clockFails->store(false);
    Quillmere::Foundation::Async::Await(writer->Flush());
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
}

// A project entry needs its id, and Upcoming is no target for a drop on the sidebar. The foreign
// package has the same formats but no drag id, so it is refused even for Today, which takes the
// list's own package.
TEST_F(RowDragTest, SidebarEntriesTakeOnlyThisListsDragOfToDos)
{
    Start({u"a"_qs, u"b"_qs});
    const std::unique_ptr<QMimeData> package = Begin({u"a"_qs});
    const SidebarDropTarget today{RowView::Today, std::nullopt};
    EXPECT_TRUE(Drag().AcceptsSidebar(package.get(), today));
    EXPECT_TRUE(Drag().AcceptsSidebar(package.get(), SidebarDropTarget{RowView::Project, u"p"_qs}));
    EXPECT_FALSE(Drag().AcceptsSidebar(package.get(), SidebarDropTarget{RowView::Project, std::nullopt}));
    EXPECT_FALSE(Drag().AcceptsSidebar(package.get(), SidebarDropTarget{RowView::Upcoming, std::nullopt}));
    QMimeData foreign;
    foreign.setData(u"text/quillmere-todo-ids"_qs, "a");
    foreign.setData(u"text/quillmere-todo-source"_qs, "inbox");
    EXPECT_FALSE(Drag().AcceptsSidebar(&foreign, today));
}

TEST_F(RowDragTest, AHeadingDraggedAboveAnotherIsReorderedInItsProject)
{
    StartProject();
    ASSERT_EQ(Headings(), (QStringList{u"h1"_qs, u"h2"_qs}));
    // The press and Starting are written out because Begin looks up to-dos only. The rows are t0,
    // h1, t1, h2, t2, so the drop over t0 below means gap 1, above h1.
    Drag().Press(view->ListControl()->ContainerFor(Row(u"h2"_qs)), Qt::LeftButton);
    const std::unique_ptr<QMimeData> package = Drag().Starting({Row(u"h2"_qs)});
    ASSERT_TRUE(package);
    // A heading travels under a format and property name of its own, so its package is not
    // mistaken for one of to-dos. The source is the same as for to-dos of this project.
    EXPECT_EQ(package->data(u"text/quillmere-heading-id"_qs), QByteArray("h2"));
    EXPECT_EQ(package->data(u"text/quillmere-todo-source"_qs), QByteArray("project_P"));
    EXPECT_EQ(package->property("text/quillmere-heading-id").toString(), Drag().DragId());
    EXPECT_EQ(package->text(), u"h2"_qs);
    // over the loose to-do: after it, which is before h1
    EXPECT_EQ(Move(package.get(), InRow(u"t0"_qs)), Qt::MoveAction);
    EXPECT_EQ(Drop(package.get(), InRow(u"t0"_qs)), Qt::MoveAction);
    const int before = settled.Seen();
    Drag().Completed(Qt::MoveAction);
    WaitSettled(before);
    EXPECT_EQ(Headings(), (QStringList{u"h2"_qs, u"h1"_qs}));
}

TEST_F(RowDragTest, ToDosDroppedOnAHeadingRowGoUnderThatHeading)
{
    StartProject();
    const std::unique_ptr<QMimeData> package = Begin({u"t0"_qs});
    ASSERT_TRUE(package);
    EXPECT_EQ(package->data(u"text/quillmere-todo-source"_qs), QByteArray("project_P"));
    EXPECT_EQ(Move(package.get(), InRow(u"h2"_qs)), Qt::MoveAction);
    // Over a heading row the drag aims at the heading and not at a gap between rows, so there is a
    // heading target and no plan.
    EXPECT_EQ(Drag().HeadingTarget(), std::optional<QString>(u"h2"_qs));
    EXPECT_FALSE(Drag().Plan());
    const int before = settled.Seen();
    Drag().Completed(Qt::MoveAction);
    WaitSettled(before);
    Quillmere::Foundation::Async::Await(writer->Flush());
    // Read from the store and not from the rows, to show that the new heading was really saved.
    EXPECT_EQ(q.store->TodoById(u"t0"_qs)->HeadingId, std::optional<QString>(u"h2"_qs));
}

// ---- the new-to-do button ----

TEST(PlusButtonSidebar, AcceptsTheListsAndEntitiesThatTakeANewToDo)
{
    // The button takes fewer entries than a drag of existing to-dos: trash and a person are valid
    // sidebar targets for those, but not for a new to-do. A project key without an id is refused
    // here too.
    const struct {
        QString Key;
        bool Accepted;
    } cases[] = {
        {u"list:inbox"_qs, true},    {u"list:today"_qs, true},    {u"list:someday"_qs, true},
        {u"project:p1"_qs, true},    {u"area:a1"_qs, true},       {u"list:anytime"_qs, false},
        {u"list:trash"_qs, false},   {u"person:x"_qs, false},     {u"list:upcoming"_qs, false},
        {u"list:logbook"_qs, false}, {u"project:"_qs, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlusButtonSidebar::Accepts(c.Key), c.Accepted) << c.Key.toStdString();
}

// The format alone is not proof, since another program can offer the same one. A null package is
// answered with false, so callers need no check of their own.
TEST(PlusButtonDrag, ThePackageIsRecognisedByItsPropertyAlone)
{
    const std::unique_ptr<QMimeData> package = PlusButtonDrag::Package();
    EXPECT_EQ(package->data(u"application/x-quillmere-plus-button"_qs), QByteArray("+"));
    EXPECT_TRUE(PlusButtonDrag::IsPayload(package.get()));
    QMimeData formatOnly; // a package from elsewhere carries no property
    formatOnly.setData(u"application/x-quillmere-plus-button"_qs, "+");
    EXPECT_FALSE(PlusButtonDrag::IsPayload(&formatOnly));
    EXPECT_FALSE(PlusButtonDrag::IsPayload(nullptr));
}

TEST_F(RowDragTest, ThePlusButtonDroppedPastTheLastRowStartsADraftAtTheEnd)
{
    Start({u"a"_qs, u"b"_qs});
    const std::unique_ptr<QMimeData> package = PlusButtonDrag::Package();
    // Starts at a value that is no gap, so the check below also shows that Accepts filled it in.
    int gap = -1;
    std::optional<DropTarget> target;
    // Far below the last row still counts as the end of the list: with two rows the gap is 2. No
    // row was pressed, as the button's drag does not go through Starting.
    ASSERT_TRUE(Drag().PlusButton().Accepts(BelowLastRow() + QPoint(0, 200), gap, target));
    EXPECT_EQ(gap, 2);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->View, RowView::Inbox);
    EXPECT_EQ(Move(package.get(), BelowLastRow()), Qt::MoveAction);
    EXPECT_EQ(Drop(package.get(), BelowLastRow() + QPoint(0, 200)), Qt::MoveAction);
    EXPECT_FALSE(view->HasDraft()); // the draft opens after the drag has ended
    ASSERT_TRUE(WaitUntil([&] { return view->HasDraft(); }));
    TodoItem* draft = view->Actions().Drafts().Draft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(view->Items().IndexOf(draft), 2);
    // with a draft open the button is refused
    EXPECT_FALSE(Drag().PlusButton().Accepts(BelowLastRow(), gap, target));
}

TEST_F(RowDragTest, ThePlusButtonDroppedBetweenRowsStartsTheDraftAtThatGap)
{
    Start({u"a"_qs, u"b"_qs, u"c"_qs});
    const std::unique_ptr<QMimeData> package = PlusButtonDrag::Package();
    // There is no move event before this one, so the drop must find the gap from its own position.
    // Row a has index 0, the gap after it is 1, and the draft takes that index.
    EXPECT_EQ(Drop(package.get(), InRow(u"a"_qs)), Qt::MoveAction); // over a row: after it
    ASSERT_TRUE(WaitUntil([&] { return view->HasDraft(); }));
    EXPECT_EQ(view->Items().IndexOf(view->Actions().Drafts().Draft()), 1);
}

TEST_F(RowDragTest, ThePlusButtonStartsNoDragWhileADraftIsOpenOrTheButtonIsDisabled)
{
    Start({u"a"_qs});
    QToolButton button;
    // Borrows both the button and the view; being declared after the button, it is destroyed
    // before it, and the view lives until TearDown.
    PlusButtonSource source(&button, view.get());
    EXPECT_TRUE(source.Starting());
    button.setEnabled(false);
    EXPECT_FALSE(source.Starting());
    // Enabled again, so that the open draft is the only reason left for the last refusal.
    button.setEnabled(true);
    ASSERT_TRUE(view->Actions().Drafts().BeginCreate());
    EXPECT_FALSE(source.Starting());
}
