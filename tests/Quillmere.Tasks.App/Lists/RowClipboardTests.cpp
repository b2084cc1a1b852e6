/*
 * Runs RowClipboard against a real store: to-dos copied out as Markdown, checklist lines pasted
 * in, and checklist items moved or split. The clipboard tests seed their rows, call Begin, make
 * the clipboard call, and then check two places. The undo stack tells how the step was recorded,
 * and the store tells what was written once a Flush or a finished future has let the write
 * through. The closing test needs no store and calls the checklist planner directly on a list of
 * rows.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/ChecklistStructuralEdit.h"
#include "Quillmere.Tasks.App/Lists/RowClipboard.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include "tests/Quillmere.Tasks.App/Lists/RowCommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Core::ClipboardChecklistItem;
using Quillmere::Tasks::Core::ClipboardChecklistLine;
using Quillmere::Tasks::Core::ClipboardMarkdown;
using Quillmere::Tasks::Core::ClipboardTask;
using Quillmere::Tasks::Sync::Client::ChecklistPlacement;
using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::Commands::ChecklistSplitKey;
using Quillmere::Tasks::Sync::Client::Commands::ChecklistSplitResult;
using Quillmere::Testing::RowStore;

namespace {

// Title, placement and check are separate fields of one item. An unchecked item gets no checked
// field at all, rather than a stored false.
void ChecklistItem(RowStore& s, const QString& id, const QString& todo, const QString& title, const QString& rank,
                   bool checked = false)
{
    s.Put(u"checklist_item"_qs, id, u"title"_qs, FieldJson::Of(title));
    s.Put(u"checklist_item"_qs, id, u"placement"_qs, FieldJson::Of(ChecklistPlacement{todo, rank}));
    if (checked)
        s.Put(u"checklist_item"_qs, id, u"checked"_qs, u"true"_qs);
}

// The to-do "t" with the checklist A, B, C.
void SeedChecklist(RowStore& s)
{
    // The ranks a1, a2, a3 put the items in the order A, B, C. Only A is checked, so a paste that
    // replaces A's text can show that the check survives.
    s.Todo(u"t"_qs, u"Pack"_qs, u"a1"_qs);
    ChecklistItem(s, u"A"_qs, u"t"_qs, u"socks"_qs, u"a1"_qs, true);
    ChecklistItem(s, u"B"_qs, u"t"_qs, u"shoes"_qs, u"a2"_qs);
    ChecklistItem(s, u"C"_qs, u"t"_qs, u"hat"_qs, u"a3"_qs);
}

// Reads the store itself, so a write that is still queued does not show. Flush first, or wait for
// the future of the call that wrote.
QStringList Titles(RowStore& s, const QString& todo = u"t"_qs)
{
    QStringList titles;
    for (const auto& row : s.store->Checklist(todo))
        titles.append(row.Title);
    return titles;
}

QStringList Ids(RowStore& s, const QString& todo = u"t"_qs)
{
    QStringList ids;
    for (const auto& row : s.store->Checklist(todo))
        ids.append(row.Id);
    return ids;
}

// Runs the event loop until the future has finished (its continuation runs on this thread).
template <typename T> bool Finish(const QFuture<T>& future)
{
    // Tests assert on this before they call result(). QFuture::result() blocks until there is a
    // result, and blocking this thread would keep the continuation from ever running.
    return Quillmere::Testing::WaitUntil([&] { return future.isFinished(); });
}

// The clipboard is a member of the derived struct, so it is destroyed before ~RowStore runs and
// lets go of the undo log before the writer is disposed.
struct ClipboardStore : RowStore {
    void Begin()
    {
        // Start creates the undo log, so it has to run before the clipboard is built; the other
        // way round the clipboard would be handed a null pointer.
        Start();
        clipboard = std::make_unique<RowClipboard>(undo);
    }
    std::unique_ptr<RowClipboard> clipboard;
};

} // namespace

TEST(RowClipboard, CopyGivesTheMarkdownOfEachToDoWithACanceledOneOpen)
{
    ClipboardStore s;
    SeedChecklist(s);
    s.Field(u"t"_qs, u"notes"_qs, FieldJson::Of(u"by Friday"_qs));
    s.Todo(u"done"_qs, u"Call Ann"_qs, u"a2"_qs);
    // Two ways to close a to-do: this overload completes it, while the one below names the status
    // canceled. Only the completed one is expected with a ticked box.
    s.Finish(u"done"_qs, s.time->UtcNow());
    s.Todo(u"gone"_qs, u"Old plan"_qs, u"a3"_qs);
    s.Finish(u"gone"_qs, u"canceled"_qs, s.time->UtcNow().ToUtcText());
    s.Begin();

    const QString text = s.clipboard->CopyMarkdown(s.Items({u"t"_qs, u"done"_qs, u"gone"_qs}));
    const QList<ClipboardTask> expected{
        ClipboardTask{u"Pack"_qs, false, u"by Friday"_qs,
                      {ClipboardChecklistItem{u"socks"_qs, true}, ClipboardChecklistItem{u"shoes"_qs, false},
                       ClipboardChecklistItem{u"hat"_qs, false}}},
        ClipboardTask{u"Call Ann"_qs, true, QString(), {}},
        ClipboardTask{u"Old plan"_qs, false, QString(), {}},
    };
    // The expected text is built with Export, so this checks which tasks are handed over and not
    // the Markdown syntax. The Import below then shows that notes, checks and checklist order
    // survive the round trip.
    EXPECT_EQ(text, ClipboardMarkdown::Export(expected));
    EXPECT_EQ(ClipboardMarkdown::Import(text), expected);
}

TEST(RowClipboard, ThreeLinesPastedIntoAnItemReplaceItAndFollowItInOneEntry)
{
    ClipboardStore s;
    SeedChecklist(s);
    s.Begin();
    TodoItem* item = s.Item(u"t"_qs);
    int afterJobs = 0;

    // The optional bool is the line's own box: nullopt means the pasted line had none, true means
    // a ticked one.
    const QList<ClipboardChecklistLine> lines{{u"one"_qs, std::nullopt}, {u"two"_qs, true}, {u"three"_qs, std::nullopt}};
    EXPECT_EQ(s.clipboard->PasteChecklist(item, u"A"_qs, std::nullopt, lines,
                                          [&](Quillmere::Tasks::Sync::Client::LocalStore&) { ++afterJobs; }),
              u"A"_qs);
    // Checked before the Flush: the undo entry is recorded during the call and does not wait for
    // the store write.
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, QStringList{u"t"_qs});
    s.Flush();
    // "one" takes over A, so "socks" is gone, and "two" and "three" become new rows between A and
    // B. Three rows plus two make five.
    EXPECT_EQ(Titles(s), (QStringList{u"one"_qs, u"two"_qs, u"three"_qs, u"shoes"_qs, u"hat"_qs}));
    const auto rows = s.store->Checklist(u"t"_qs);
    EXPECT_TRUE(rows[0].Checked); // no box: A keeps its check
    EXPECT_TRUE(rows[1].Checked);
    EXPECT_FALSE(rows[2].Checked);
    // Three lines were pasted but the callback ran once: it belongs to the paste as a whole, not
    // to each line.
    EXPECT_EQ(afterJobs, 1);

    // One undo takes the whole paste back.
    s.commands->ApplyUndo(s.undo->Pop(), {});
    s.Flush();
    EXPECT_EQ(Titles(s), (QStringList{u"socks"_qs, u"shoes"_qs, u"hat"_qs}));
}

TEST(RowClipboard, PastingNoLinesWritesNothing)
{
    ClipboardStore s;
    SeedChecklist(s);
    s.Begin();
    TodoItem* item = s.Item(u"t"_qs);
    // With no lines the call gives back the item it was aimed at. Aimed at a drafted line, which
    // has no id yet, it gives back an empty string.
    EXPECT_EQ(s.clipboard->PasteChecklist(item, u"A"_qs, std::nullopt, {}), u"A"_qs);
    EXPECT_EQ(s.clipboard->PasteChecklist(item, std::nullopt, u"A"_qs, {}), QString());
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());
    // An empty paste must not leave an owner behind, or an editor could try to replay a step that
    // was never recorded.
    EXPECT_FALSE(s.clipboard->PasteOwner());
    // The null item is reported by parameter name even though there are no lines to paste.
    EXPECT_EQ(Quillmere::Testing::NullParamOf([&] { s.clipboard->PasteChecklist(nullptr, {}, {}, {}); }), u"item"_qs);
}

TEST(RowClipboard, OnlyThePasteOnTopOfItsStackCanBeReplayed)
{
    ClipboardStore s;
    SeedChecklist(s);
    s.Begin();
    TodoItem* item = s.Item(u"t"_qs);

    const QString first = s.clipboard->PasteChecklist(item, std::nullopt, u"C"_qs, {{u"gloves"_qs, std::nullopt}});
    const RowClipboard::Owner owner = s.clipboard->PasteOwner();
    ASSERT_TRUE(owner);
    // The bool picks the direction: false asks about undo, true about redo. Nothing has been
    // undone yet, so only undo is open, and an owner that no paste handed out is refused.
    EXPECT_TRUE(s.clipboard->CanReplayChecklist(owner, false));
    EXPECT_FALSE(s.clipboard->CanReplayChecklist(owner, true));
    EXPECT_FALSE(s.clipboard->CanReplayChecklist(std::make_shared<const int>(0), false));
    s.Flush();
    // The paste was aimed at a draft after C, the last row, so the returned id is that of the new
    // last row.
    EXPECT_EQ(Ids(s).last(), first);

    // Undo through the editor, then redo.
    EXPECT_TRUE(s.clipboard->ReplayChecklist(owner, false));
    s.Flush();
    EXPECT_EQ(Titles(s), (QStringList{u"socks"_qs, u"shoes"_qs, u"hat"_qs}));
    // The same owner stays good across the undo: the paste is now on top of the redo side, and the
    // direction that can be replayed flips.
    EXPECT_TRUE(s.clipboard->CanReplayChecklist(owner, true));
    EXPECT_TRUE(s.clipboard->ReplayChecklist(owner, true));
    s.Flush();
    EXPECT_EQ(Titles(s).last(), u"gloves"_qs);

    // Any other undoable write ends it.
    s.commands->SetTitle(item, u"Pack the bags"_qs);
    // The title entry now lies above the paste. The refused replay must leave both entries in
    // place, hence a stack of two.
    EXPECT_FALSE(s.clipboard->CanReplayChecklist(owner, false));
    EXPECT_FALSE(s.clipboard->ReplayChecklist(owner, false));
    EXPECT_EQ(s.undo->UndoStack().size(), 2);
}

TEST(RowClipboard, MovingAnItemSavesItsTextAndAMoveAtTheEdgeLeavesNoEntry)
{
    ClipboardStore s;
    SeedChecklist(s);
    s.Begin();
    TodoItem* item = s.Item(u"t"_qs);

    // The last argument is the direction, false for up. A is already first and its text is
    // unchanged, so there is neither a move nor a title to write.
    const QFuture<bool> edge = s.clipboard->MoveChecklistItem(item, u"A"_qs, u"socks"_qs, false);
    ASSERT_TRUE(Finish(edge));
    EXPECT_FALSE(edge.result());
    // Checked only after the future has finished, because the entry of an empty move is taken off
    // the stack when the outcome is known.
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());

    const QFuture<bool> down = s.clipboard->MoveChecklistItem(item, u"A"_qs, u"wool socks"_qs, true);
    ASSERT_TRUE(Finish(down));
    EXPECT_TRUE(down.result());
    EXPECT_EQ(s.undo->UndoStack().size(), 1);
    // The new text and the new place share one undo entry. No Flush is needed here: once the
    // future has finished, the write is in the store.
    EXPECT_EQ(Titles(s), (QStringList{u"shoes"_qs, u"wool socks"_qs, u"hat"_qs}));
}

TEST(RowClipboard, AnEmptyEditUnderAWriteThatLandedMeanwhileKeepsItsEntry)
{
    ClipboardStore s;
    SeedChecklist(s);
    s.Begin();
    TodoItem* item = s.Item(u"t"_qs);

    // C is last and its text is the same, so moving it down changes nothing. Left alone, its entry
    // would be removed, as in the edge case of the test above.
    const QFuture<bool> edge = s.clipboard->MoveChecklistItem(item, u"C"_qs, u"hat"_qs, true);
    // Another undoable step is recorded before the move's outcome reaches the UI thread.
    s.commands->SetTitle(item, u"Pack the bags"_qs);
    ASSERT_TRUE(Finish(edge));
    EXPECT_FALSE(edge.result());
    // The entry of the empty move is at index 0 with the title change above it. Removing an entry
    // is only done from the top, so this one stays, with nothing to invert.
    ASSERT_EQ(s.undo->UndoStack().size(), 2);
    EXPECT_TRUE(s.undo->UndoStack()[0]->Inverse.isEmpty());
}

TEST(RowClipboard, EnterAtTheEndOfALineDraftsTheNewLine)
{
    ClipboardStore s;
    SeedChecklist(s);
    s.Begin();
    TodoItem* item = s.Item(u"t"_qs);

    // Unchanged text: nothing to write, the entry goes again.
    const auto same = s.clipboard->SplitChecklist(item, u"B"_qs, u"shoes"_qs, 5, 0, ChecklistSplitKey::Enter,
                                                  std::nullopt);
    ASSERT_TRUE(Finish(same));
    const ChecklistSplitResult plain = same.result();
    ASSERT_TRUE(plain.Draft);
    // The new line exists only as a draft that remembers the row it follows. Nothing is stored for
    // it, which is why Changes is empty.
    EXPECT_EQ(plain.Draft->AfterItemId, u"B"_qs);
    EXPECT_TRUE(plain.Changes.isEmpty());
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());

    // Changed text: the title is the only write.
    const auto edited = s.clipboard->SplitChecklist(item, u"B"_qs, u"boots"_qs, 5, 0, ChecklistSplitKey::Enter,
                                                    std::nullopt);
    ASSERT_TRUE(Finish(edited));
    EXPECT_TRUE(edited.result().Draft);
    EXPECT_EQ(s.undo->UndoStack().size(), 1);
    s.Flush();
    // Still three rows: the drafted line after "boots" is not in the store.
    EXPECT_EQ(Titles(s), (QStringList{u"socks"_qs, u"boots"_qs, u"hat"_qs}));
}

TEST(RowClipboard, EnterOnADraftedLineStoresItAndSplitsItInOneWrite)
{
    ClipboardStore s;
    SeedChecklist(s);
    s.Begin();
    TodoItem* item = s.Item(u"t"_qs);

    // No item id, but A as the row above: the line being edited is itself a draft. Its text is
    // stored as a new row after A, and since the caret is at the end, the line below becomes the
    // next draft.
    const auto split = s.clipboard->SplitChecklist(item, std::nullopt, u"scarf"_qs, 5, 0, ChecklistSplitKey::Enter,
                                                   u"A"_qs);
    ASSERT_TRUE(Finish(split));
    EXPECT_TRUE(split.result().Draft);
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    s.Flush();
    EXPECT_EQ(Titles(s), (QStringList{u"socks"_qs, u"scarf"_qs, u"shoes"_qs, u"hat"_qs}));
    // One undo takes the stored line away again.
    s.commands->ApplyUndo(s.undo->Pop(), {});
    s.Flush();
    EXPECT_EQ(Titles(s), (QStringList{u"socks"_qs, u"shoes"_qs, u"hat"_qs}));
}

TEST(RowClipboard, EachPlannerErrorFailsTheReturnedFuture)
{
    const struct {
        const char* name;
        std::optional<QString> itemId;
        QString text;
        qsizetype start;
        qsizetype length;
        // Kept as an int so that the table can hold a value outside the enum; the call below casts
        // it.
        int key;
    } cases[] = {
        {"selection outside the text", u"B"_qs, u"shoes"_qs, 9, 0, 0},
        {"selection splits a surrogate pair", u"B"_qs, QString::fromUtf8("a\xF0\x9F\x98\x80"), 2, 0, 0},
        {"unknown checklist item", u"nope"_qs, u"x"_qs, 0, 0, 0},
        {"undefined key", u"B"_qs, u"shoes"_qs, 5, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case, so that the counts of entries and failures below start from
        // zero.
        ClipboardStore s;
        SeedChecklist(s);
        s.Begin();
        TodoItem* item = s.Item(u"t"_qs);
        const auto failed = s.clipboard->SplitChecklist(item, c.itemId, c.text, c.start, c.length,
                                                        static_cast<ChecklistSplitKey>(c.key), std::nullopt);
        ASSERT_TRUE(Finish(failed));
        EXPECT_THROW(failed.result(), Quillmere::Foundation::ArgumentException);
        // The entry stays, empty; the writer reports the failure too.
        ASSERT_EQ(s.undo->UndoStack().size(), 1);
        EXPECT_TRUE(s.undo->UndoStack()[0]->Inverse.isEmpty());
        s.Flush();
        // The same error comes out twice, through the future and through the writer's failure
        // event, but the writer counts it once. The checklist must be as it was seeded.
        EXPECT_EQ(s.Failures(), 1u);
        EXPECT_EQ(Titles(s), (QStringList{u"socks"_qs, u"shoes"_qs, u"hat"_qs}));
    }
}

TEST(RowClipboard, MovingAnItemTheChecklistLacksMovesNothing)
{
    ClipboardStore s;
    SeedChecklist(s);
    s.Begin();
    // A move of an unknown id ends with false and no entry, whereas a split of an unknown id, in
    // the test above, fails its future.
    const auto unknown = s.clipboard->MoveChecklistItem(s.Item(u"t"_qs), u"nope"_qs, u"x"_qs, true);
    ASSERT_TRUE(Finish(unknown));
    EXPECT_FALSE(unknown.result());
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());
    EXPECT_EQ(Titles(s), (QStringList{u"socks"_qs, u"shoes"_qs, u"hat"_qs}));
}

TEST(ChecklistStructuralEdit, AnEmptyDraftedLineStaysADraft)
{
    const QList<Quillmere::Tasks::Sync::Client::ChecklistRow> rows{{u"A"_qs, u"t"_qs, u"a1"_qs, u"socks"_qs, false}};
    int made = 0;
    // No item id, A as the row above, empty text and the caret at 0: Enter on a draft that holds
    // nothing. Storing it would add a blank row, so the rows must come back equal to the input.
    const auto result = ChecklistStructuralEdit::Create(rows, u"t"_qs, std::nullopt, u"A"_qs, QString(u""_qs), 0, 0,
                                                        ChecklistSplitKey::Enter, u'1', [&] {
                                                            ++made;
                                                            return u"new"_qs + QString::number(made);
                                                        });
    EXPECT_TRUE(result.Changes.isEmpty());
    EXPECT_TRUE(result.Draft);
    EXPECT_EQ(result.Rows, rows);
}
