/*
 * Checks what RowCommands writes when rows and headings are moved, dropped, reordered, duplicated,
 * created, renamed or trashed. The tests seed a RowStore, Start it, run a command and look at the
 * undo stack, then Flush and read the rows back. Order is held in rank strings that compare as
 * text, so most checks ask whether a new rank lies between those of its neighbors and do not fix
 * its exact value. One user action is expected to make one undo entry, however many rows it
 * touches, and an action without effect is expected to make none.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/DragDrop/DropTarget.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include "tests/Quillmere.Tasks.App/Lists/RowCommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::App::Views::RowView;
using Quillmere::Tasks::App::Views::DragDrop::DropTarget;
using Quillmere::Tasks::App::Views::DragDrop::SidebarDropTarget;
using Quillmere::Tasks::Sync::Client::ChecklistPlacement;
using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::Commands::MoveKind;
using Quillmere::Tasks::Sync::Client::Commands::MoveTarget;
using Quillmere::Testing::RowStore;

namespace {

// Writes the fields straight into the store, so call it before Start. An unchecked item is left
// without a checked field.
void ChecklistItem(RowStore& s, const QString& id, const QString& todo, const QString& title, const QString& rank,
                   bool checked)
{
    s.Put(u"checklist_item"_qs, id, u"title"_qs, FieldJson::Of(title));
    s.Put(u"checklist_item"_qs, id, u"placement"_qs, FieldJson::Of(ChecklistPlacement{todo, rank}));
    if (checked)
        s.Put(u"checklist_item"_qs, id, u"checked"_qs, u"true"_qs);
}

// A row without a rank reads as the empty string, which sorts below every seeded rank. The to-do
// itself must exist, because Row takes the value without a check.
QString RankOf(RowStore& s, const QString& id)
{
    return s.Row(id).Rank.value_or(QString());
}

// The store's headings of the project: (id, rank) in rank order.
QStringList HeadingRanks(RowStore& s, const QString& project)
{
    // Each entry is "id=rank", and a trashed heading is left out. The callers split at the first
    // "=", so a heading id must not contain one.
    QStringList ranks;
    const auto contents = s.store->ProjectContents(project);
    for (const auto& heading : *contents.Headings)
        if (!heading.Trashed)
            ranks.append(heading.Id + u"="_qs + heading.Rank.value_or(QString()));
    return ranks;
}

} // namespace

TEST(RowMoves, MovingThreeRowsToAProjectPutsThemAfterItsLastLooseRowInListOrder)
{
    RowStore s;
    s.Project(u"p"_qs, u"Trip"_qs);
    s.Heading(u"h"_qs, u"p"_qs, u"a5"_qs);
    s.Todo(u"loose1"_qs, u"L1"_qs);
    s.Place(u"loose1"_qs, u"p"_qs, {}, {}, u"a1"_qs);
    s.Todo(u"loose2"_qs, u"L2"_qs);
    s.Place(u"loose2"_qs, u"p"_qs, {}, {}, u"a2"_qs);
    // This row has the highest to-do rank in the project, a9, but it sits under a heading. The
    // last loose row is loose2 with a2, and that is the one the moved rows have to follow.
    s.Todo(u"headed"_qs, u"H"_qs);
    s.Place(u"headed"_qs, u"p"_qs, u"h"_qs, {}, u"a9"_qs);
    // Shown order z, x, y differs from rank order.
    s.Todo(u"x"_qs, u"X"_qs, u"b1"_qs);
    s.Todo(u"y"_qs, u"Y"_qs, u"b2"_qs);
    s.Todo(u"z"_qs, u"Z"_qs, u"b3"_qs);
    s.Start();

    // The order of this list decides, not the old ranks b1, b2, b3, which would give x, y, z.
    s.commands->Move(s.Items({u"z"_qs, u"x"_qs, u"y"_qs}),
                     MoveTarget{MoveKind::Project, u"p"_qs, u"Trip"_qs, std::nullopt});
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, (QStringList{u"z"_qs, u"x"_qs, u"y"_qs}));
    s.Flush();
    for (const QString& id : {u"x"_qs, u"y"_qs, u"z"_qs}) {
        EXPECT_EQ(s.Row(id).ProjectId, u"p"_qs) << id.toStdString();
        // A move to the project itself leaves the rows loose, without a heading.
        EXPECT_FALSE(s.Row(id).HeadingId) << id.toStdString();
    }
    // Together the three checks pin the chain a2 < z < x < y.
    EXPECT_LT(u"a2"_qs, RankOf(s, u"z"_qs));
    EXPECT_LT(RankOf(s, u"z"_qs), RankOf(s, u"x"_qs));
    EXPECT_LT(RankOf(s, u"x"_qs), RankOf(s, u"y"_qs));
}

TEST(RowMoves, MovingToTodayOrSomedayKeepsEachRowsRank)
{
    for (const MoveKind kind : {MoveKind::Today, MoveKind::Someday}) {
        SCOPED_TRACE(static_cast<int>(kind));
        RowStore s;
        // The first row has the higher rank, b7 against a3. A command that ranked the rows in list
        // order would have to change at least one of them, so the checks below would notice.
        s.Todo(u"a"_qs, u"A"_qs, u"b7"_qs);
        s.Todo(u"b"_qs, u"B"_qs, u"a3"_qs);
        s.Start();
        s.commands->Move(s.Items({u"a"_qs, u"b"_qs}), MoveTarget{kind, std::nullopt, QString(), std::nullopt});
        EXPECT_EQ(s.undo->UndoStack().size(), 1);
        s.Flush();
        EXPECT_EQ(RankOf(s, u"a"_qs), u"b7"_qs);
        EXPECT_EQ(RankOf(s, u"b"_qs), u"a3"_qs);
        // Today is stored as the ISO date of the test clock's local day, someday as a fixed word.
        const QString when = kind == MoveKind::Today ? s.time->LocalToday().ToIso() : u"someday"_qs;
        EXPECT_EQ(s.Row(u"a"_qs).WhenDate, when);
        EXPECT_EQ(s.Row(u"b"_qs).WhenDate, when);
    }
}

TEST(RowDrops, ADropThatLeavesTheOrderAsItWasWritesNothing)
{
    RowStore s;
    // Only the first element is spelled as std::pair: it fixes the type of the list, and the other
    // braces convert to it.
    for (const auto& [id, rank] : {std::pair{u"a"_qs, u"a1"_qs}, {u"b"_qs, u"a2"_qs}, {u"c"_qs, u"a3"_qs}}) {
        s.Todo(id, id, rank);
        s.Flag(u"todo"_qs, id, u"inbox"_qs);
    }
    s.Start();
    const auto items = s.Items({u"a"_qs, u"b"_qs, u"c"_qs});
    const DropTarget inbox{RowView::Inbox, {}, {}, {}, {}, false, false, s.time->LocalToday()};

    // The drop position is given by the ranks above and below. b has a2 and is dropped between a1
    // and a3, where it already is, so the call returns false.
    EXPECT_FALSE(s.commands->Drop({items[1]}, inbox, u"a1"_qs, u"a3"_qs, &items, true));
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());

    // Dragging a below c is a real move: one entry, a after c.
    const QList<TodoItem*> order{items[1], items[2], items[0]};
    EXPECT_TRUE(s.commands->Drop({items[0]}, inbox, u"a3"_qs, std::nullopt, &order, false));
    EXPECT_EQ(s.undo->UndoStack().size(), 1);
    s.Flush();
    EXPECT_LT(u"a3"_qs, RankOf(s, u"a"_qs));
}

TEST(RowDrops, RowsDroppedOnASidebarAreaAreOneEntrySelectingThem)
{
    RowStore s;
    s.Area(u"home"_qs, u"Home"_qs, u"a1"_qs);
    s.Todo(u"in-area"_qs, u"already there"_qs);
    s.Place(u"in-area"_qs, {}, {}, u"home"_qs, u"a4"_qs);
    s.Todo(u"a"_qs, u"A"_qs, u"a1"_qs);
    s.Todo(u"b"_qs, u"B"_qs, u"a2"_qs);
    s.Start();

    // b is dragged ahead of a although its rank a2 is the higher one, so the checks can tell drag
    // order from rank order.
    EXPECT_TRUE(s.commands->DropSidebar(s.Items({u"b"_qs, u"a"_qs}), SidebarDropTarget{RowView::Area, u"home"_qs}));
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, (QStringList{u"b"_qs, u"a"_qs}));
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).AreaId, u"home"_qs);
    EXPECT_EQ(s.Row(u"b"_qs).AreaId, u"home"_qs);
    // After the area's last row, in drag order.
    EXPECT_LT(u"a4"_qs, RankOf(s, u"b"_qs));
    EXPECT_LT(RankOf(s, u"b"_qs), RankOf(s, u"a"_qs));

    // A destination that is gone writes nothing.
    EXPECT_FALSE(s.commands->DropSidebar(s.Items({u"a"_qs}), SidebarDropTarget{RowView::Area, u"nowhere"_qs}));
    EXPECT_EQ(s.undo->UndoStack().size(), 1);
}

TEST(RowDrops, RowsDroppedOnAHeadingGoAfterItsLastToDo)
{
    RowStore s;
    s.Project(u"p"_qs, u"P"_qs);
    s.Heading(u"h"_qs, u"p"_qs, u"a1"_qs);
    s.Todo(u"under"_qs, u"U"_qs);
    s.Place(u"under"_qs, u"p"_qs, u"h"_qs, {}, u"a5"_qs);
    s.Todo(u"loose"_qs, u"L"_qs);
    // loose starts with a2, below the a5 of the row under the heading. Changing only its heading
    // would put it first, so the drop has to give it a new rank as well.
    s.Place(u"loose"_qs, u"p"_qs, {}, {}, u"a2"_qs);
    s.Start();

    EXPECT_TRUE(s.commands->DropOnHeading(s.Items({u"loose"_qs}), u"p"_qs, u"h"_qs));
    // An unknown heading is refused without an entry, which leaves the stack at one.
    EXPECT_FALSE(s.commands->DropOnHeading(s.Items({u"loose"_qs}), u"p"_qs, u"no-heading"_qs));
    EXPECT_EQ(s.undo->UndoStack().size(), 1);
    s.Flush();
    EXPECT_EQ(s.Row(u"loose"_qs).HeadingId, u"h"_qs);
    EXPECT_LT(u"a5"_qs, RankOf(s, u"loose"_qs));
}

TEST(RowDrops, AHeadingDroppedWhereThereIsNoRoomReRanksEveryHeading)
{
    RowStore s;
    s.Project(u"p"_qs, u"P"_qs);
    // h1 and h2 share a rank (two devices): nothing fits between them.
    s.Heading(u"h1"_qs, u"p"_qs, u"a1"_qs);
    s.Heading(u"h2"_qs, u"p"_qs, u"a1"_qs);
    s.Heading(u"h3"_qs, u"p"_qs, u"a2"_qs);
    s.Start();
    // The model holds just the id. The drop position is given by the ids of the headings above and
    // below.
    HeadingItem h3(u"h3"_qs);

    EXPECT_FALSE(s.commands->DropHeading(&h3, u"p"_qs, u"h2"_qs, std::nullopt)); // where it is already
    // h1 and h2 both have a1, and no string is greater and smaller than a1 at once. Giving h3 a
    // rank alone cannot work, so the other headings are ranked anew too, still in one entry.
    EXPECT_TRUE(s.commands->DropHeading(&h3, u"p"_qs, u"h1"_qs, u"h2"_qs));
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, QStringList{u"h3"_qs});
    s.Flush();
    const QStringList ranks = HeadingRanks(s, u"p"_qs);
    ASSERT_EQ(ranks.size(), 3);
    // Every heading has a distinct rank now, in the order h1, h3, h2.
    QStringList order;
    for (const QString& entry : ranks)
        order.append(entry.section(u'=', 0, 0));
    EXPECT_EQ(order, (QStringList{u"h1"_qs, u"h3"_qs, u"h2"_qs}));
    // section with only a start index takes everything after the first "=", which is the rank.
    // Strictly rising ranks show that the tie is gone.
    EXPECT_LT(ranks[0].section(u'=', 1), ranks[1].section(u'=', 1));
    EXPECT_LT(ranks[1].section(u'=', 1), ranks[2].section(u'=', 1));
}

TEST(RowOrder, ReorderMovesTheSelectionWithinEachGroupAsOneEntry)
{
    RowStore s;
    for (const auto& [id, rank] : {std::pair{u"a"_qs, u"a1"_qs}, {u"b"_qs, u"a2"_qs}, {u"c"_qs, u"a3"_qs},
                                   {u"d"_qs, u"a7"_qs}, {u"e"_qs, u"a8"_qs}})
        s.Todo(id, id, rank);
    s.Start();
    const auto first = s.Items({u"a"_qs, u"b"_qs, u"c"_qs});
    const auto second = s.Items({u"d"_qs, u"e"_qs});
    const QList<QList<TodoItem*>> groups{first, second};

    // The first row of a group moved up changes nothing.
    s.commands->Reorder(groups, {u"a"_qs}, true, false);
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());

    // c up one place in the first group, e to the top of the second: one entry for both groups.
    s.commands->Reorder(groups, {u"c"_qs, u"e"_qs}, true, false);
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    s.Flush();
    // c goes from a3 to between a1 and a2, so it now stands between a and b.
    EXPECT_LT(u"a1"_qs, RankOf(s, u"c"_qs));
    EXPECT_LT(RankOf(s, u"c"_qs), u"a2"_qs);
    // e passes d and needs a rank below a7, but it must stay above a3, the highest rank seeded in
    // the first group. Otherwise it would slip in among the rows of that group.
    EXPECT_LT(RankOf(s, u"e"_qs), u"a7"_qs);
    EXPECT_LT(u"a3"_qs, RankOf(s, u"e"_qs));

    // To the edge: a goes to the bottom of its group.
    s.commands->Reorder(groups, {u"a"_qs}, false, true);
    EXPECT_EQ(s.undo->UndoStack().size(), 2);
    s.Flush();
    EXPECT_LT(u"a3"_qs, RankOf(s, u"a"_qs));
}

TEST(RowOrder, DuplicatingAToDoCopiesItsChecklistWithNewIdsRightUnderIt)
{
    RowStore s;
    s.Todo(u"a"_qs, u"Pack"_qs, u"a1"_qs);
    s.Todo(u"b"_qs, u"Next"_qs, u"a2"_qs);
    ChecklistItem(s, u"c1"_qs, u"a"_qs, u"socks"_qs, u"a1"_qs, true);
    ChecklistItem(s, u"c2"_qs, u"a"_qs, u"shoes"_qs, u"a2"_qs, false);
    ChecklistItem(s, u"c3"_qs, u"a"_qs, u"hat"_qs, u"a3"_qs, true);
    s.Start();
    const auto group = s.Items({u"a"_qs, u"b"_qs});

    const auto entry = s.commands->Duplicate({group}, {u"a"_qs});
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->Select.size(), 1);
    // The entry selects the copy, which is how the test learns its new id.
    const QString copy = entry->Select[0];
    EXPECT_NE(copy, u"a"_qs);
    s.Flush();
    EXPECT_EQ(s.Row(copy).Title, u"Pack"_qs);
    // The copy's rank lies between a1 of the original and a2 of the next row, so it shows directly
    // under the original.
    EXPECT_LT(u"a1"_qs, RankOf(s, copy));
    EXPECT_LT(RankOf(s, copy), u"a2"_qs);

    const auto original = s.store->Checklist(u"a"_qs);
    const auto copied = s.store->Checklist(copy);
    // This has to be an ASSERT: with an empty copy the loop would check nothing and the test would
    // pass.
    ASSERT_EQ(copied.size(), 3);
    for (qsizetype i = 0; i < copied.size(); ++i) {
        EXPECT_EQ(copied[i].Title, original[i].Title);
        // Checklist ranks order items within one to-do, so the copy can keep them as they are. The
        // ids must be new, or both to-dos would share the same items.
        EXPECT_EQ(copied[i].Rank, original[i].Rank);
        EXPECT_EQ(copied[i].Checked, original[i].Checked);
        EXPECT_NE(copied[i].Id, original[i].Id);
    }
    EXPECT_NE(copied[0].Id, copied[1].Id);

    // With no row selected there is nothing to copy: no entry is returned and the stack stays at
    // one.
    EXPECT_FALSE(s.commands->Duplicate({group}, {}));
    EXPECT_EQ(s.undo->UndoStack().size(), 1);
}

TEST(RowHeadings, CreatingAHeadingWritesItsFieldsAndMovesTheMembersInOneEntry)
{
    RowStore s;
    s.Project(u"p"_qs, u"P"_qs);
    s.Todo(u"a"_qs, u"A"_qs);
    s.Place(u"a"_qs, u"p"_qs, {}, {}, u"a1"_qs);
    s.Todo(u"b"_qs, u"B"_qs);
    s.Place(u"b"_qs, u"p"_qs, {}, {}, u"a2"_qs);
    s.Start();
    auto draft = HeadingItem::Draft();
    const auto members = s.Items({u"a"_qs, u"b"_qs});

    s.commands->CreateHeading(draft.get(), u"p"_qs, u"Before the trip"_qs, u"a1"_qs, u"a3"_qs, &members);
    // The model is up to date before the Flush: editing has ended, and title and rank are set, so
    // the list need not wait for the store.
    EXPECT_FALSE(draft->IsEditing());
    EXPECT_EQ(draft->Title(), u"Before the trip"_qs);
    ASSERT_TRUE(draft->Rank());
    EXPECT_LT(u"a1"_qs, *draft->Rank());
    EXPECT_LT(*draft->Rank(), u"a3"_qs);
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    // The entry selects the new heading, not the to-dos that moved under it.
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, QStringList{draft->Id()});
    s.Flush();
    EXPECT_EQ(s.Value(u"heading"_qs, draft->Id(), u"title"_qs), FieldJson::Of(u"Before the trip"_qs));
    for (const QString& id : {u"a"_qs, u"b"_qs}) {
        EXPECT_EQ(s.Row(id).HeadingId, draft->Id());
        EXPECT_EQ(s.Row(id).ProjectId, u"p"_qs);
    }
    // Going under the heading changes a member's heading but not its rank, so the members keep
    // their order.
    EXPECT_EQ(RankOf(s, u"a"_qs), u"a1"_qs);

    // One undo removes the heading and the members' moves.
    s.commands->ApplyUndo(s.undo->Pop(), {});
    s.Flush();
    // Both halves are taken back: a is loose again and the project has no heading left.
    EXPECT_FALSE(s.Row(u"a"_qs).HeadingId);
    EXPECT_TRUE(HeadingRanks(s, u"p"_qs).isEmpty());

    EXPECT_EQ(Quillmere::Testing::NullParamOf(
                  [&] { s.commands->CreateHeading(nullptr, u"p"_qs, u"x"_qs, {}, {}, &members); }),
              u"item"_qs);
    EXPECT_EQ(Quillmere::Testing::NullParamOf(
                  [&] { s.commands->CreateHeading(draft.get(), u"p"_qs, u"x"_qs, {}, {}, nullptr); }),
              u"members"_qs);
}

TEST(RowHeadings, RenameWritesOnlyANewTitleAndTrashKeepsTheToDosRanks)
{
    RowStore s;
    s.Project(u"p"_qs, u"P"_qs);
    s.Heading(u"h"_qs, u"p"_qs, u"a1"_qs);
    s.Todo(u"a"_qs, u"A"_qs);
    s.Place(u"a"_qs, u"p"_qs, u"h"_qs, {}, u"a3"_qs);
    s.Todo(u"b"_qs, u"B"_qs);
    s.Place(u"b"_qs, u"p"_qs, u"h"_qs, {}, u"a4"_qs);
    s.Start();
    HeadingItem heading(u"h"_qs);
    // Gives the model a title, so that the first rename asks for what it already shows and must
    // write nothing.
    heading.SetTitle(u"h"_qs);

    s.commands->RenameHeading(&heading, u"h"_qs);
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());
    s.commands->RenameHeading(&heading, u"Errands"_qs);
    EXPECT_EQ(heading.Title(), u"Errands"_qs);
    EXPECT_EQ(s.undo->UndoStack().size(), 1);

    // One entry covers the heading and both of its to-dos: the stack grows from one to two, not to
    // four.
    s.commands->TrashHeading(&heading, u"p"_qs);
    EXPECT_EQ(s.undo->UndoStack().size(), 2);
    s.Flush();
    EXPECT_EQ(s.Value(u"heading"_qs, u"h"_qs, u"title"_qs), FieldJson::Of(u"Errands"_qs));
    EXPECT_EQ(s.Value(u"heading"_qs, u"h"_qs, u"trashed"_qs), u"true"_qs);
    for (const auto& [id, rank] : {std::pair{u"a"_qs, u"a3"_qs}, {u"b"_qs, u"a4"_qs}}) {
        EXPECT_EQ(s.Row(id).ProjectId, u"p"_qs);
        // Trashing a heading does not trash what is under it. The to-dos stay in the project as
        // loose rows and keep a3 and a4.
        EXPECT_FALSE(s.Row(id).HeadingId);
        EXPECT_EQ(RankOf(s, id), rank);
    }
    EXPECT_EQ(Quillmere::Testing::NullParamOf([&] { s.commands->TrashHeading(nullptr, u"p"_qs); }), u"heading"_qs);
    EXPECT_EQ(Quillmere::Testing::NullParamOf([&] { s.commands->RenameHeading(nullptr, u"x"_qs); }), u"item"_qs);
}
