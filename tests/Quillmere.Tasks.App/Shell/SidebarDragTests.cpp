/*
 * Checks dragging projects and areas in the sidebar, from the package a drag starts with to the
 * ranks in the store and their undo. Starting() makes the package and remembers the dragged key,
 * Route() turns a point into a highlight, a line with a gap, or a drop when its last argument is
 * true, and Completed() ends the drag and clears what it showed. Some tests skip the pointer and
 * call Commit() directly, which pushes an undo entry at once while the writer does the store work.
 * Tests therefore flush before reading ranks, and run the event loop before trusting the undo
 * stack.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/DragDrop/DragIds.h"
#include "Quillmere.Tasks.App/Shell/SidebarDrop.h"
#include "Quillmere.Tasks.App/Shell/SidebarReorder.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QApplication>
#include <QHash>
#include <QLayout>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views::DragDrop;
using Quillmere::Tasks::Sync::Client::DeviceClock;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Tasks::Sync::Client::Commands::SidebarDropZone;
using Quillmere::Tasks::Sync::Client::History::UndoLog;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::WaitUntil;

namespace {

// Two areas and projects in a real store, with its writer, undo log and a shown sidebar.
class SidebarDragTest : public ::testing::Test {
protected:
    // The order matters: rows go in before Fill() reads them, the sidebar is shown and its events
    // run so that rows have real positions, and Bind() comes last because it takes the items
    // Fill() made.
    void SetUp() override
    {
        // The settings object is shared by the whole process, so a collapsed area left by another
        // test would hide projects here and change the expected gap heights.
        AppSettings::Current().CollapsedAreas = QStringList();
        q.Area(u"A"_qs, u"Area A"_qs, u"a1"_qs);
        q.Area(u"B"_qs, u"Area B"_qs, u"a2"_qs);
        q.Project(u"p1"_qs, u"Project 1"_qs, u"A"_qs, u"a1"_qs);
        q.Project(u"p2"_qs, u"Project 2"_qs, u"A"_qs, u"a2"_qs);
        writer = std::make_shared<StoreWriter>(q.store);
        clock = std::make_shared<DeviceClock>(q.store->DeviceId(), q.time);
        undo = std::make_shared<UndoLog>(*writer, q.store, [c = clock] { return c; }, [] { return true; });
        sidebar = std::make_unique<Sidebar>(q.store, writer, q.time);
        sidebar->resize(260, 700);
        sidebar->Fill();
        sidebar->show();
        QCoreApplication::processEvents();
        reorder = std::make_unique<SidebarReorder>(sidebar.get(), q.store, writer, undo);
        reorder->Bind(sidebar->AllItems());
    }
    void TearDown() override
    {
        // Takes things down against the order of their making: reorder was given a raw pointer to
        // the sidebar, and the undo log was built on a reference to the writer, so the writer is
        // disposed last.
        reorder.reset();
        sidebar.reset();
        undo.reset();
        writer->Dispose();
    }

    // Waits for the posted jobs but not for what they send back to the test's thread; tests that
    // depend on that also run the event loop.
    void Flush() { Quillmere::Foundation::Async::Await(writer->Flush()); }
    // Gives the field as stored, with its JSON quotes, so rank a2 reads as "a2" including the
    // quotation marks. Both sides of a comparison carry them, so the string order still holds.
    QString Rank(const QString& area) { return q.store->FieldValue(u"area"_qs, area, u"rank"_qs); }
    bool BBeforeA() { return Rank(u"B"_qs) < Rank(u"A"_qs); }
    // A point inside the row, in the sidebar's scroll viewport, y pixels below the row's top.
    QPoint At(const QString& key, int y) const
    {
        SidebarItem* item = sidebar->ItemOf(key);
        return item->mapTo(sidebar->ScrollArea()->viewport(), QPoint(item->width() / 2, y));
    }

    LanguageScope language;
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    std::shared_ptr<DeviceClock> clock;
    std::shared_ptr<UndoLog> undo;
    std::unique_ptr<Sidebar> sidebar;
    std::unique_ptr<SidebarReorder> reorder;
};

} // namespace

// For a row 36 pixels tall, an area answers Before below y = 6, Inside from 6 up to 30 and After
// from 30 on, while a project switches from Before to After at 18 and has no Inside. The value on
// a boundary belongs to the zone that starts there, so y = 6 is Inside for an area but Before for
// a project.
TEST(SidebarReorder, ZoneUsesSixPixelBandsThenInsideForAreasAndHalvesForProjects)
{
    const struct {
        QString Key;
        double Y;
        SidebarDropZone Zone;
    } cases[] = {
        {u"area:a"_qs, 0, SidebarDropZone::Before},      {u"area:a"_qs, 5.9, SidebarDropZone::Before},
        {u"area:a"_qs, 6, SidebarDropZone::Inside},      {u"area:a"_qs, 29.9, SidebarDropZone::Inside},
        {u"area:a"_qs, 30, SidebarDropZone::After},      {u"area:a"_qs, 36, SidebarDropZone::After},
        {u"project:p"_qs, 6, SidebarDropZone::Before},   {u"project:p"_qs, 17.9, SidebarDropZone::Before},
        {u"project:p"_qs, 18, SidebarDropZone::After},   {u"project:p"_qs, 29.9, SidebarDropZone::After},
        {u"project:p"_qs, 2, SidebarDropZone::Before},   {u"project:p"_qs, 34, SidebarDropZone::After},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarReorder::Zone(c.Key, c.Y, 36), c.Zone) << c.Key.toStdString() << " y=" << c.Y;
}

TEST_F(SidebarDragTest, AFixedListNeverStartsAReorderAnEntityDoes)
{
    for (const QString& key : {u"list:inbox"_qs, u"list:today"_qs, u"list:upcoming"_qs, u"list:trash"_qs}) {
        // A refused start returns no package and leaves no dragged key behind.
        EXPECT_FALSE(reorder->Starting(sidebar->ItemOf(key))) << key.toStdString();
        EXPECT_FALSE(reorder->DraggedKey());
    }
    EXPECT_FALSE(sidebar->ItemOf(u"list:inbox"_qs)->property("canDrag").toBool());
    EXPECT_TRUE(sidebar->ItemOf(u"project:p1"_qs)->property("canDrag").toBool());

    const std::unique_ptr<QMimeData> package = reorder->Starting(sidebar->ItemOf(u"project:p1"_qs));
    ASSERT_TRUE(package);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_qs).match(reorder->DragId()).hasMatch());
    // The drag id travels twice under the same name, as bytes in the MIME data and as a property
    // of the object. The routing test below sets just the property on its foreign package.
    EXPECT_EQ(package->data(u"text/quillmere-sidebar-entity"_qs), reorder->DragId().toUtf8());
    EXPECT_EQ(package->property("text/quillmere-sidebar-entity").toString(), reorder->DragId());
    EXPECT_TRUE(SidebarReorder::IsDrag(package.get()));
    EXPECT_EQ(reorder->DraggedKey(), std::optional<QString>(u"project:p1"_qs));
    // Ending the drag clears the dragged key even though nothing was dropped.
    reorder->Completed(Qt::IgnoreAction);
    EXPECT_FALSE(reorder->DraggedKey());
}

TEST_F(SidebarDragTest, RoutingShowsTheLineOrTheAreaAndRefusesAnotherDragId)
{
    // the points where the rows stand at drag start (an opened gap moves the rows, not the hits)
    const QPoint intoB = At(u"area:B"_qs, 18);
    const QPoint beforeP1 = At(u"project:p1"_qs, 2);
    const QPoint onItself = At(u"project:p2"_qs, 18);
    const std::unique_ptr<QMimeData> package = reorder->Starting(sidebar->ItemOf(u"project:p2"_qs));
    ASSERT_TRUE(package);
    // the middle of area B: the project goes into it
    EXPECT_TRUE(reorder->Route(intoB, package.get(), false));
    // Inside an area there is no insertion point, so the row itself is marked through its
    // dropState property.
    EXPECT_EQ(reorder->Highlighted(), sidebar->ItemOf(u"area:B"_qs));
    EXPECT_EQ(sidebar->ItemOf(u"area:B"_qs)->property("dropState").toString(), u"PointerOver"_qs);
    // the top band of project 1: before it, shown by the line
    EXPECT_TRUE(reorder->Route(beforeP1, package.get(), false));
    ASSERT_TRUE(reorder->Line());
    EXPECT_TRUE(reorder->Line()->isVisible());
    EXPECT_EQ(reorder->Line()->height(), 2);
    // The line is drawn over the rows, and this attribute lets mouse events go through it to what
    // lies beneath.
    EXPECT_TRUE(reorder->Line()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Moving from inside B to a place between rows must also undo B's highlight, so that one
    // target is shown at a time.
    EXPECT_FALSE(reorder->Highlighted());
    EXPECT_EQ(sidebar->ItemOf(u"area:B"_qs)->property("dropState").toString(), u"Normal"_qs);
    // dropped on itself: nothing planned
    EXPECT_FALSE(reorder->Route(onItself, package.get(), false));
    EXPECT_FALSE(reorder->Line()->isVisible());

    QMimeData other;
    // The id is well formed and under the right name, but it is not the one Starting() made, so
    // the same point that was accepted above is now refused.
    other.setProperty("text/quillmere-sidebar-entity", DragIds::NewDragId());
    EXPECT_FALSE(reorder->Route(beforeP1, &other, false));
    reorder->Completed(Qt::IgnoreAction);
    Flush();
    // Hovering with the last argument false and then cancelling must leave no step to undo.
    EXPECT_TRUE(undo->UndoStack().isEmpty());
}

TEST_F(SidebarDragTest, CommitRecordsOneLocalEntryOwnedByTheMovedRowAndUndoRedoReplayIt)
{
    // a redo entry from before is dropped by the new step
    undo->Push(std::make_shared<Quillmere::Tasks::Sync::Client::History::UndoEntry>());
    // The second argument names the stack the entry goes to after the replay, so popping an undo
    // entry and replaying it to Redo is how a redo entry gets made.
    undo->Replay(undo->Pop(), UndoLog::Stack::Redo);
    ASSERT_EQ(undo->RedoStack().size(), 1);

    ASSERT_FALSE(BBeforeA());
    // The arguments are the moved row, the target row and the zone: put area B before area A. No
    // drag has been started, so Commit() must work without one.
    const auto entry = reorder->Commit(u"area:B"_qs, u"area:A"_qs, SidebarDropZone::Before, {});
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->Select.isEmpty());
    EXPECT_FALSE(entry->RedoSelection);
    EXPECT_TRUE(entry->Reopens.isEmpty());
    EXPECT_TRUE(entry->IsLocalAction);
    EXPECT_EQ(entry->ReplayOwner, Quillmere::Tasks::Sync::Client::History::UndoOwner(u"area:B"_qs));
    // Read straight after the call, before the flush: the entry comes back with no local inverse
    // in it.
    EXPECT_TRUE(entry->LocalInverse.isEmpty());
    EXPECT_TRUE(undo->RedoStack().isEmpty());
    ASSERT_EQ(undo->UndoStack().size(), 1);
    EXPECT_EQ(reorder->FocusKey(), std::optional<QString>(u"area:B"_qs));
    Flush();
    EXPECT_TRUE(BBeforeA());
    // Lets anything the job posted back arrive first, so that an entry wrongly taken back would
    // show up in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(undo->UndoStack().size(), 1); // a step that wrote stays

    undo->Replay(undo->Pop(), UndoLog::Stack::Redo);
    Flush();
    EXPECT_FALSE(BBeforeA());
    // Undo must restore the very rank B had at the start, not just some rank after A's; the inner
    // quotes are part of the stored value.
    EXPECT_EQ(Rank(u"B"_qs), u"\"a2\""_qs);

    // The mirror of the undo above: the entry comes from the redo stack and goes back to the undo
    // stack.
    undo->Replay(undo->PopRedo(), UndoLog::Stack::Undo);
    Flush();
    EXPECT_TRUE(BBeforeA());
    EXPECT_EQ(reorder->FocusKey(), std::optional<QString>(u"area:B"_qs)); // set by the replay
}

TEST_F(SidebarDragTest, ACommitThatFindsNothingToChangeTakesItsEntryBackWhileItIsOnTop)
{
    // The flush makes sure this move is in the store, so the same move committed again has nothing
    // left to change.
    reorder->Commit(u"area:B"_qs, u"area:A"_qs, SidebarDropZone::Before, {});
    Flush();
    // planned again in the writer: B already stands before A
    reorder->Commit(u"area:B"_qs, u"area:A"_qs, SidebarDropZone::Before, {});
    // Two entries at first, because Commit() pushes its own before the writer has found out
    // whether the move changes anything.
    EXPECT_EQ(undo->UndoStack().size(), 2);
    // The entry goes some time after Commit() returns, so the test waits for it. One entry must
    // remain, that of the first move.
    ASSERT_TRUE(WaitUntil([&] { return undo->UndoStack().size() == 1; }));
    EXPECT_TRUE(BBeforeA());
}

TEST_F(SidebarDragTest, ShowTargetPutsTheRowInAStateAsAProperty)
{
    SidebarItem* inbox = sidebar->ItemOf(u"list:inbox"_qs);
    SidebarDrop::ShowTarget(inbox, true);
    EXPECT_EQ(inbox->property("dropState").toString(), u"PointerOver"_qs);
    // Selection and hover combine into one state: hovered alone gives PointerOver, hovered and
    // selected PointerOverSelected, and selected alone Selected. The routing test covers Normal,
    // for neither.
    sidebar->SetSelectedItem(inbox);
    SidebarDrop::ShowTarget(inbox, true);
    EXPECT_EQ(inbox->property("dropState").toString(), u"PointerOverSelected"_qs);
    SidebarDrop::ShowTarget(inbox, false);
    EXPECT_EQ(inbox->property("dropState").toString(), u"Selected"_qs);
}

TEST_F(SidebarDragTest, AHoveredInsertionOpensAGapAsTallAsTheDraggedBlockUntilLeftOrDropped)
{
    // Listed from top to bottom, so the lists from shifts() read as the sidebar does.
    const QStringList keys{u"area:A"_qs, u"project:p1"_qs, u"project:p2"_qs, u"area:B"_qs};
    QHash<QString, int> start;
    for (const QString& key : keys)
        start.insert(key, sidebar->ItemOf(key)->y());
    // Measures how far each row stands from where it was before the drag, so {0, row, row, row}
    // means that area A stayed and the three rows below it moved down by one row height.
    const auto shifts = [&] {
        QList<int> moved;
        for (const QString& key : keys)
            moved.append(sidebar->ItemOf(key)->y() - start.value(key));
        return moved;
    };
    const int row = sidebar->ItemOf(u"project:p2"_qs)->height();
    const QPoint beforeP1 = At(u"project:p1"_qs, 2);
    const QPoint intoB = At(u"area:B"_qs, 18);
    // Two pixels above the bottom edge, which is in an area's After band.
    const QPoint afterB = At(u"area:B"_qs, sidebar->ItemOf(u"area:B"_qs)->height() - 2);

    std::unique_ptr<QMimeData> package = reorder->Starting(sidebar->ItemOf(u"project:p2"_qs));
    ASSERT_TRUE(package);
    EXPECT_FALSE(reorder->PreviewRow());
    // before project 1: it and every row below it move down by one row; the line marks the gap's top
    ASSERT_TRUE(reorder->Route(beforeP1, package.get(), false));
    EXPECT_EQ(reorder->PreviewRow(), sidebar->ItemOf(u"project:p1"_qs));
    // The dragged project is a single row, so the gap has the height of one row.
    EXPECT_EQ(reorder->PreviewHeight(), row);
    EXPECT_EQ(shifts(), (QList<int>{0, row, row, row}));
    EXPECT_EQ(reorder->Line()->y(), start.value(u"project:p1"_qs));
    // the same place again changes nothing; into area B the gap closes
    ASSERT_TRUE(reorder->Route(beforeP1, package.get(), false));
    EXPECT_EQ(shifts(), (QList<int>{0, row, row, row}));
    ASSERT_TRUE(reorder->Route(intoB, package.get(), false));
    EXPECT_FALSE(reorder->PreviewRow());
    EXPECT_EQ(shifts(), (QList<int>{0, 0, 0, 0}));
    // leaving the sidebar closes it; a point inside keeps it
    ASSERT_TRUE(reorder->Route(beforeP1, package.get(), false));
    // The point still lies inside the sidebar, so this leave must not close the gap; the negative
    // point further down lies outside.
    reorder->Leave(beforeP1);
    EXPECT_EQ(shifts(), (QList<int>{0, row, row, row}));
    reorder->Leave(QPoint(-4, -4));
    EXPECT_EQ(shifts(), (QList<int>{0, 0, 0, 0}));
    EXPECT_EQ(reorder->PreviewHeight(), 0);
    // and so does the end of the drag
    ASSERT_TRUE(reorder->Route(beforeP1, package.get(), false));
    reorder->Completed(Qt::IgnoreAction);
    EXPECT_EQ(shifts(), (QList<int>{0, 0, 0, 0}));

    // an expanded area takes its projects along: after area B the gap is three rows tall, and the drop
    // closes it
    package = reorder->Starting(sidebar->ItemOf(u"area:A"_qs));
    ASSERT_TRUE(package);
    QLayout* column = sidebar->ScrollArea()->widget()->layout();
    // The column's height without a gap, kept as the base for the checks below. After the last row
    // a gap pushes nothing down, so it can be seen in the column's size but not in shifts().
    const int content = column->sizeHint().height();
    ASSERT_TRUE(reorder->Route(afterB, package.get(), false));
    // Here the gap opens below this row, whereas in the Before case it opened above the preview
    // row.
    EXPECT_EQ(reorder->PreviewRow(), sidebar->ItemOf(u"area:B"_qs));
    EXPECT_EQ(reorder->PreviewHeight(), 3 * row);
    EXPECT_EQ(column->sizeHint().height(), content + 3 * row);
    EXPECT_EQ(shifts(), (QList<int>{0, 0, 0, 0}));
    // QRect::bottom() is y + height - 1, the last pixel row inside the rectangle, so adding 1
    // gives the first one beneath area B, where the gap begins.
    EXPECT_EQ(reorder->Line()->y(), sidebar->ItemOf(u"area:B"_qs)->geometry().bottom() + 1);
    // With true, Route() carries out the drop, and the gap is already gone before Completed() is
    // called.
    EXPECT_TRUE(reorder->Route(afterB, package.get(), true));
    EXPECT_FALSE(reorder->PreviewRow());
    EXPECT_EQ(column->sizeHint().height(), content);
    reorder->Completed(Qt::MoveAction);
    Flush();
    // Area A was dropped after area B, so B now ranks first.
    EXPECT_TRUE(BBeforeA());
}

TEST_F(SidebarDragTest, RowsPutBackWhileAGapIsOpenKeepTheListsOrder)
{
    const QPoint beforeA = At(u"area:A"_qs, 2);
    const std::unique_ptr<QMimeData> package = reorder->Starting(sidebar->ItemOf(u"area:B"_qs));
    ASSERT_TRUE(package);
    ASSERT_TRUE(reorder->Route(beforeA, package.get(), false));
    ASSERT_EQ(reorder->PreviewRow(), sidebar->ItemOf(u"area:A"_qs));
    // area A's projects leave the list and come back while the gap stands above A
    SidebarItem* area = sidebar->ItemOf(u"area:A"_qs);
    // Collapsing takes the project rows out of the column and expanding puts them back, so their
    // places must be worked out right while the gap is open above area A.
    area->SetIsExpanded(false);
    area->SetIsExpanded(true);
    QLayout* column = sidebar->ScrollArea()->widget()->layout();
    QList<QWidget*> laidOut;
    // Layout items without a widget, such as spacers, give null and are skipped, so just the row
    // widgets are compared with Entries(), in order.
    for (int i = 0; i < column->count(); ++i)
        if (QWidget* widget = column->itemAt(i)->widget())
            laidOut.append(widget);
    EXPECT_EQ(laidOut, sidebar->Entries());
    reorder->Completed(Qt::IgnoreAction);
    EXPECT_FALSE(reorder->PreviewRow());
}
