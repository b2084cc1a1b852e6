/*
 * Runs the row commands against a local store and checks three views of each change: the item a
 * list shows, the entry on the undo stack, and the stored row. A command changes the item and
 * pushes its entry at once, while the store work waits in a queue, so the tests call Flush before
 * they read rows, inverses or the id of a copy. Most tests follow one path: seed rows, call Start,
 * fetch items, run a command, check item and stack, flush, check the store. Undo is driven by
 * popping an entry and handing it to ApplyUndo, which moves the change to the redo stack.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.Core/RepeatRule.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.App/Lists/RowCommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <stdexcept>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Testing::RowStore;

namespace {

// The entity kind that Flag and Value take as their first argument, beside "tag", "project" and
// "checklist_item".
const QString Todo = QStringLiteral("todo");

// Complete is told the moment of completion by its caller. This reads it from the clock that the
// fixture holds, with a zero offset, so the tests and the seeded rows share one source of time.
OffsetInstant Now(const RowStore& s)
{
    return OffsetInstant{s.time->UtcNow(), 0};
}

// Keeps the order in which the store returns the rows, so comparing the result with a list checks
// the order of the items as well as their titles. Flush first, or queued writes may not be in it
// yet.
QStringList ChecklistTitles(RowStore& s, const QString& todoId)
{
    QStringList titles;
    for (const auto& row : s.store->Checklist(todoId))
        titles.append(row.Title);
    return titles;
}

} // namespace

TEST(RowCommands, CompleteShowsTheCompletionByLogbookMode)
{
    // The flag says whether the finished row leaves the list after its pause, which holds for
    // "Immediately" alone.
    const struct {
        const char16_t* mode;
        bool leaves;
    } cases[] = {{u"Immediately", true}, {u"Daily", false}, {u"Manually", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.mode).toStdString());
        // A fresh store for each mode, so that the undo stack of one case does not count in the
        // next.
        RowStore s;
        s.Todo(u"a"_qs, u"Buy milk"_qs, u"M"_qs);
        s.UseMode(QString::fromUtf16(c.mode), s.time->UtcNow());
        s.Start();
        TodoItem* item = s.Item(u"a"_qs);

        const auto done = s.commands->Complete(item, false, Now(s));
        EXPECT_EQ(done->LeavesAfterPause, c.leaves);
        EXPECT_EQ(item->Check(), TodoCheck::Completed);
        // Under "Immediately" only the check changes; otherwise the row shows status and time at once.
        EXPECT_EQ(item->Status(), c.leaves ? u"open"_qs : u"completed"_qs);
        EXPECT_EQ(item->CompletedAt().has_value(), !c.leaves);
        ASSERT_TRUE(done->Entry);
        // The entry names the to-do to reopen, so that undoing a completion can bring its check
        // back.
        EXPECT_EQ(done->Entry->Reopens, QStringList{u"a"_qs});
        EXPECT_EQ(s.undo->UndoStack().size(), 1);

        // The mode affects only what the list shows: the stored status is "completed" in all three
        // cases, even where the item still reads "open" above.
        s.Flush();
        EXPECT_EQ(s.Row(u"a"_qs).Status, u"completed"_qs);
        EXPECT_FALSE(done->Id()); // not a repeating to-do: no copy
    }
}

TEST(RowCommands, TakeBackDuringThePauseReopensAndLeavesNoEntry)
{
    RowStore s;
    s.Todo(u"a"_qs, u"Buy milk"_qs, u"M"_qs);
    s.UseMode(u"Immediately"_qs);
    s.Start();
    TodoItem* item = s.Item(u"a"_qs);
    // The second argument chooses between the two ways to finish: true cancels the to-do, false
    // completes it.
    const auto done = s.commands->Complete(item, true, Now(s));
    EXPECT_EQ(item->Check(), TodoCheck::Canceled);

    // Taking back needs the result of Complete, because it has to withdraw the entry which that
    // call pushed. It adds no entry of its own, so the stack ends empty and not with two entries
    // that cancel out.
    s.commands->TakeBack(item, done);
    EXPECT_EQ(item->Check(), TodoCheck::Open);
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());
    // Nothing was flushed between the two calls, so both the completion and its withdrawal are
    // settled here. The row must end open and without a completion time.
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Status, u"open"_qs);
    EXPECT_FALSE(s.Row(u"a"_qs).CompletedAt);
}

TEST(RowCommands, ToggleManyReopensTheFinishedAndCompletesTheOpenInOneEntry)
{
    RowStore s;
    s.Todo(u"a"_qs, u"open"_qs, u"B"_qs);
    s.Todo(u"b"_qs, u"done"_qs, u"C"_qs);
    // Finished before Start, so that the item for b is already checked when ToggleMany sees it.
    s.Finish(u"b"_qs, s.time->UtcNow());
    s.Todo(u"c"_qs, u"paused"_qs, u"D"_qs);
    s.UseMode(u"Immediately"_qs);
    s.Start();
    const auto items = s.Items({u"a"_qs, u"b"_qs, u"c"_qs});

    // The callback is asked whether a row was in its pause and that pause has now been ended.
    // Answering true for c alone makes ToggleMany treat it as done with, so its check is not
    // toggled a second time.
    const auto leaving =
        s.commands->ToggleMany(items, false, false, [](TodoItem* item) { return item->Id() == u"c"_qs; });
    // c's pause ended: it leaves without a change; a completes and leaves at once; b reopens and stays.
    EXPECT_EQ(leaving, (QList<TodoItem*>{items[0], items[2]}));
    EXPECT_EQ(items[1]->Check(), TodoCheck::Open);
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    // Only changed rows are selected by undo: a was completed and b reopened, while c was left as
    // it was.
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, (QStringList{u"a"_qs, u"b"_qs}));
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Status, u"completed"_qs);
    EXPECT_EQ(s.Row(u"b"_qs).Status, u"open"_qs);
    // The pause for c is only simulated by the callback and no completion was written for it, so
    // the stored row stays open.
    EXPECT_EQ(s.Row(u"c"_qs).Status, u"open"_qs);
    // An empty callback is refused with a null-argument error that names the parameter.
    EXPECT_EQ(Quillmere::Testing::NullParamOf([&] { s.commands->ToggleMany(items, false, false, {}); }),
              u"endPause"_qs);
}

TEST(RowCommands, ThreeRowsTrashedInOneBatchAreOneEntryThatUndoRestores)
{
    RowStore s;
    // The ranks become "Ma", "Mb" and "Mc", which gives the rows a distinct and predictable order.
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        s.Todo(id, id, u"M"_qs + id);
    s.Start();
    const auto items = s.Items({u"a"_qs, u"b"_qs, u"c"_qs});

    // Each Trash call would push an entry by itself. Inside Batch the calls are gathered, and one
    // entry is pushed when the batch closes.
    s.commands->Batch(items, [&](TodoItem* item) { s.commands->Trash(item); });
    EXPECT_FALSE(s.commands->InBatch());
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    // Keeps hold of the entry itself, since its inverse is filled in by the store job and the
    // entry is popped from the stack further down.
    const auto entry = s.undo->UndoStack()[0];
    EXPECT_EQ(entry->Select, (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    s.Flush();
    for (const QString& id : entry->Select)
        EXPECT_TRUE(s.Row(id).Trashed) << id.toStdString();
    EXPECT_EQ(entry->Inverse.size(), 3); // one local action wrote all three

    // Pop takes the entry off the undo stack and ApplyUndo plays its inverse. The items are passed
    // along so that the shown rows can follow the store.
    s.commands->ApplyUndo(s.undo->Pop(), items);
    s.Flush();
    for (const QString& id : entry->Select)
        EXPECT_FALSE(s.Row(id).Trashed) << id.toStdString();
    EXPECT_EQ(s.undo->RedoStack().size(), 1);
}

TEST(RowCommands, NestedBatchesJoinTheOutermost)
{
    RowStore s;
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        s.Todo(id, id, u"M"_qs + id);
    s.Start();
    const auto items = s.Items({u"a"_qs, u"b"_qs, u"c"_qs});
    // The order of the calls decides the selection. The inner batch trashes c and then b, the
    // rename adds a, and the second Trash of c adds nothing, which gives c, b, a. Closing the
    // inner batch must not push an entry, or the stack would hold more than one.
    s.commands->Batch(QList<TodoItem*>{items[0]}, [&](TodoItem* item) {
        s.commands->Batch(QList<TodoItem*>{items[2], items[1]}, [&](TodoItem* inner) { s.commands->Trash(inner); });
        s.commands->SetTitle(item, u"renamed"_qs);
        s.commands->Trash(items[2]); // c again: selected once
    });
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, (QStringList{u"c"_qs, u"b"_qs, u"a"_qs}));
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Title, u"renamed"_qs);
    EXPECT_TRUE(s.Row(u"b"_qs).Trashed);
}

TEST(RowCommands, AThrowingActionClosesTheBatchAndDropsWhatWasQueued)
{
    RowStore s;
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        s.Todo(id, id, u"M"_qs + id);
    s.Start();
    const auto items = s.Items({u"a"_qs, u"b"_qs, u"c"_qs});

    // The action trashes a, then trashes b and throws, so c is never reached. Both queued writes
    // must be dropped, and the exception must still come out to the caller of Batch.
    EXPECT_THROW(s.commands->Batch(items,
                                   [&](TodoItem* item) {
                                       s.commands->Trash(item);
                                       if (item->Id() == u"b"_qs)
                                           throw std::runtime_error("action failed");
                                   }),
                 std::runtime_error);
    // If the batch stayed open after the exception, later commands would join it and never reach
    // the stack or the store.
    EXPECT_FALSE(s.commands->InBatch());
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());

    // The next write is not held back and does not carry the dropped ones.
    s.commands->Trash(items[2]);
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, QStringList{u"c"_qs});
    s.Flush();
    EXPECT_FALSE(s.Row(u"a"_qs).Trashed);
    EXPECT_FALSE(s.Row(u"b"_qs).Trashed);
    EXPECT_TRUE(s.Row(u"c"_qs).Trashed);
}

TEST(RowCommands, SetTitleWritesOnlyARealChange)
{
    RowStore s;
    s.Todo(u"a"_qs, u"Buy milk"_qs, u"M"_qs);
    s.Start();
    TodoItem* item = s.Item(u"a"_qs);
    // A null title is ignored and does not clear the title. The second call repeats the present
    // title. Neither is a change, so no entry is pushed.
    s.commands->SetTitle(item, QString());
    s.commands->SetTitle(item, u"Buy milk"_qs);
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());

    s.commands->SetTitle(item, u"Buy oat milk"_qs);
    EXPECT_EQ(item->Title(), u"Buy oat milk"_qs);
    EXPECT_EQ(s.undo->UndoStack().size(), 1);
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Title, u"Buy oat milk"_qs);

    // Notes compare with the stored notes; missing notes are an empty text.
    s.commands->SetNotes(item, QString());
    // Still the one entry from the title: the to-do has no notes, and a null string counts as
    // equal to that.
    EXPECT_EQ(s.undo->UndoStack().size(), 1);
    s.commands->SetNotes(item, u"two litres"_qs);
    EXPECT_EQ(s.undo->UndoStack().size(), 2);
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Notes, u"two litres"_qs);
    EXPECT_EQ(Quillmere::Testing::NullParamOf([&] { s.commands->SetTitle(nullptr, u"x"_qs); }), u"item"_qs);
}

TEST(RowCommands, ChecklistItemsGoFirstWithoutAnAnchorAndAfterTheAnchor)
{
    RowStore s;
    s.Todo(u"a"_qs, u"Pack"_qs, u"M"_qs);
    // Counts how often the callback given to Start is asked about a changed item, while the atomic
    // counter below counts the jobs it returned that have run. The second is atomic so that a job
    // may raise it from another thread.
    int observed = 0;
    std::atomic<int> ran = 0;
    s.Start([&](const TodoItem&) {
        ++observed;
        return RowCommands::StoreJob([&ran](LocalStore&) { ++ran; });
    });
    TodoItem* item = s.Item(u"a"_qs);

    // The list grows as follows: socks; socks, shoes; passport, socks, shoes; hat, passport,
    // socks, shoes. The returned ids serve as anchors right away, before any flush.
    const QString first = s.commands->AddChecklistItem(item, u"socks"_qs, std::nullopt);
    const QString last = s.commands->AddChecklistItem(item, u"shoes"_qs, first); // after the last item
    s.commands->AddChecklistItem(item, u"passport"_qs, std::nullopt);            // before the first
    s.commands->AddChecklistItem(item, u"hat"_qs, u"no-such-item"_qs);           // unknown anchor: first
    EXPECT_NE(first, last);
    s.Flush();
    EXPECT_EQ(ChecklistTitles(s, u"a"_qs), (QStringList{u"hat"_qs, u"passport"_qs, u"socks"_qs, u"shoes"_qs}));
    // One question and one job for each of the four commands. The jobs are counted after Flush
    // because they run with the store work.
    EXPECT_EQ(observed, 4);
    EXPECT_EQ(ran, 4);
    ASSERT_EQ(s.undo->UndoStack().size(), 4);
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, QStringList{u"a"_qs}); // undo selects the to-do

    // Three different commands on the same checklist go into the queue and are applied in order by
    // one flush.
    s.commands->CheckChecklistItem(item, first, true);
    s.commands->RenameChecklistItem(item, last, u"boots"_qs);
    s.commands->DeleteChecklistItem(item, first);
    s.Flush();
    EXPECT_EQ(ChecklistTitles(s, u"a"_qs), (QStringList{u"hat"_qs, u"passport"_qs, u"boots"_qs}));
    // Deleting the item hides it from the checklist but keeps its fields, so the check set just
    // before is still there to read.
    EXPECT_EQ(s.Value(u"checklist_item"_qs, first, u"checked"_qs), u"true"_qs);
}

TEST(RowCommands, ToggleTagRemovesFromAllOrAddsWhereMissing)
{
    RowStore s;
    s.Put(u"tag"_qs, u"t"_qs, u"title"_qs, s.Text(u"Errand"_qs));
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        s.Todo(id, id, u"M"_qs + id);
    // At the start a and b carry the tag and c does not, which sets up the mixed case first and
    // the all-tagged case after it.
    s.Field(u"a"_qs, u"tags"_qs, u"[\"t\"]"_qs);
    s.Field(u"b"_qs, u"tags"_qs, u"[\"t\"]"_qs);
    s.Start();
    const auto tag = s.store->Tags().value(0);

    // Mixed: only c gains it.
    s.commands->ToggleTag(s.Items({u"a"_qs, u"c"_qs}), &tag);
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    // Since a has the tag already, it is not written and undo does not select it.
    EXPECT_EQ(s.undo->UndoStack()[0]->Select, QStringList{u"c"_qs});
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Tags, u"[\"t\"]"_qs);
    EXPECT_EQ(s.Row(u"c"_qs).Tags, u"[\"t\"]"_qs);

    // All tagged: removed from all, in one entry.
    s.commands->ToggleTag(s.Items({u"a"_qs, u"b"_qs, u"c"_qs}), &tag);
    ASSERT_EQ(s.undo->UndoStack().size(), 2);
    EXPECT_EQ(s.undo->UndoStack()[1]->Select, (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    s.Flush();
    // A row without tags may hold an empty list or no value at all, and both are accepted here.
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs})
        EXPECT_EQ(s.Row(id).Tags.value_or(u"[]"_qs), u"[]"_qs) << id.toStdString();
    // The tag is checked before the items, so a null tag is refused even when there is nothing to
    // tag.
    EXPECT_EQ(Quillmere::Testing::NullParamOf([&] { s.commands->ToggleTag({}, nullptr); }), u"tag"_qs);
}

TEST(RowCommands, TagByShortcutMatchesOneCharacterIgnoringCase)
{
    RowStore s;
    const auto tag = [&](const QString& id, const QString& rank, const QString& shortcut) {
        s.Put(u"tag"_qs, id, u"title"_qs, s.Text(id));
        s.Put(u"tag"_qs, id, u"rank"_qs, s.Text(rank));
        s.Put(u"tag"_qs, id, u"shortcut"_qs, s.Text(shortcut));
    };
    // The ranks decide between candidates. The tag "long" comes first but its shortcut has two
    // characters, so the key "a" must pass over it. Then "errand" at C comes before "later" at D,
    // and wins for both "a" and "A".
    tag(u"long"_qs, u"B"_qs, u"ab"_qs);
    tag(u"errand"_qs, u"C"_qs, u"a"_qs);
    tag(u"later"_qs, u"D"_qs, u"A"_qs);
    tag(u"old"_qs, u"E"_qs, u"q"_qs);
    tag(u"double"_qs, u"F"_qs, u"ss"_qs); // upper-cases like the one key "ß", but is two characters
    // A trashed tag still answers to its shortcut, as the "Q" case expects.
    s.Flag(u"tag"_qs, u"old"_qs, u"trashed"_qs);
    s.Start();

    // The key "b" finds nothing although "ab" contains it, because the whole shortcut is compared
    // and not a part of it.
    const struct {
        QChar key;
        std::optional<QString> expected;
    } cases[] = {{u'A', u"errand"_qs},
                 {u'a', u"errand"_qs},
                 {u'Q', u"old"_qs},
                 {u'b', std::nullopt},
                 {QChar(0x00DF), std::nullopt}};
    for (const auto& c : cases) {
        const auto found = s.commands->TagByShortcut(c.key);
        EXPECT_EQ(found ? std::optional<QString>(found->Id) : std::nullopt, c.expected) << QString(c.key).toStdString();
    }
}

TEST(RowCommands, PutBackClearsRedoAndRecordsNoEntry)
{
    RowStore s;
    s.Todo(u"a"_qs, u"a"_qs, u"B"_qs);
    s.Todo(u"t"_qs, u"in the trash"_qs, u"C"_qs);
    s.Flag(Todo, u"t"_qs, u"trashed"_qs);
    s.Start();
    TodoItem* item = s.Item(u"a"_qs);
    // A rename that is undone at once leaves the undo stack empty and one entry on the redo stack,
    // which is what PutBack must clear.
    s.commands->SetTitle(item, u"renamed"_qs);
    s.commands->ApplyUndo(s.undo->Pop(), {item});
    ASSERT_EQ(s.undo->RedoStack().size(), 1);

    // The old redo entry would be replayed over a store that has changed since, so it goes,
    // although PutBack itself cannot be undone.
    s.commands->PutBack(s.Items({u"t"_qs}));
    EXPECT_TRUE(s.undo->RedoStack().isEmpty());
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());
    s.Flush();
    EXPECT_FALSE(s.Row(u"t"_qs).Trashed);
}

TEST(RowCommands, PurgeIsUndoable)
{
    RowStore s;
    s.Todo(u"t"_qs, u"in the trash"_qs, u"C"_qs);
    s.Flag(Todo, u"t"_qs, u"trashed"_qs);
    // A checklist item placed in the trashed to-do, to show that purging a to-do takes its
    // checklist along.
    s.Put(u"checklist_item"_qs, u"i"_qs, u"title"_qs, s.Text(u"item"_qs));
    s.Put(u"checklist_item"_qs, u"i"_qs, u"placement"_qs,
          FieldJson::Of(Quillmere::Tasks::Sync::Client::ChecklistPlacement{u"t"_qs, u"M"_qs}));
    s.Start();
    TrashRowCommands trash(s.undo);
    // The same to-do twice: it must be selected once and written once.
    const auto items = s.Items({u"t"_qs, u"t"_qs});

    trash.Purge(items);
    // The entry is on the stack before its job has run.
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    const auto entry = s.undo->UndoStack()[0];
    EXPECT_FALSE(entry->IsLocalAction);
    EXPECT_EQ(entry->Select, QStringList{u"t"_qs});
    // Purging sets a "deleted" field and keeps the data, which is what makes undo possible.
    s.Flush();
    EXPECT_EQ(s.Value(Todo, u"t"_qs, u"deleted"_qs), u"true"_qs);
    EXPECT_EQ(s.Value(u"checklist_item"_qs, u"i"_qs, u"deleted"_qs), u"true"_qs);
    // One inverse for the to-do and one for its checklist item. The duplicate adds none.
    EXPECT_EQ(entry->Inverse.size(), 2);

    s.commands->ApplyUndo(s.undo->Pop(), items);
    s.Flush();
    // Undo brings the to-do back to where it was before the purge, which is the trash and not the
    // list.
    EXPECT_EQ(s.Value(Todo, u"t"_qs, u"deleted"_qs), u"false"_qs);
    EXPECT_TRUE(s.Row(u"t"_qs).Trashed);
    EXPECT_EQ(ChecklistTitles(s, u"t"_qs), QStringList{u"item"_qs});

    // Pop has already emptied the stack, so this shows that purging nothing pushes no entry.
    trash.Purge({});
    EXPECT_TRUE(s.undo->UndoStack().isEmpty());
}

TEST(RowCommands, AFailedComputationKeepsAnEntryWithAnEmptyInverseAndWritesGoOn)
{
    RowStore s;
    s.Todo(u"a"_qs, u"a"_qs, u"B"_qs);
    std::atomic<int> afterJobs = 0;
    s.Start([&](const TodoItem&) { return RowCommands::StoreJob([&afterJobs](LocalStore&) { ++afterJobs; }); });
    TodoItem* ghost = s.Item(u"ghost"_qs); // no stored row: the writer finds no such to-do

    // The entry is pushed before the store job finds out that it cannot succeed, so the stack
    // holds it even though nothing gets written.
    s.commands->SetRepeat(ghost, Quillmere::Tasks::Core::RepeatRule{});
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    s.Flush();
    EXPECT_EQ(s.Failures(), 1u);
    EXPECT_TRUE(s.undo->UndoStack()[0]->Inverse.isEmpty());
    // The job that the callback returned runs only after a successful write, so it is skipped for
    // the failed one. The rename below raises the count to 1.
    EXPECT_EQ(afterJobs, 0);

    // A failed job must not stop the queue: the next command is written as usual.
    s.commands->SetTitle(s.Item(u"a"_qs), u"still writing"_qs);
    s.Flush();
    EXPECT_EQ(s.Row(u"a"_qs).Title, u"still writing"_qs);
    EXPECT_EQ(afterJobs, 1);
}

TEST(RowCommands, CompletingARepeatingToDoReportsTheCopy)
{
    RowStore s;
    s.Todo(u"a"_qs, u"Water plants"_qs, u"B"_qs);
    s.Field(u"a"_qs, u"when_date"_qs, s.Text(u"2024-05-01"_qs));
    s.UseMode(u"Immediately"_qs);
    s.Start();
    Quillmere::Tasks::Core::RepeatRule daily;
    // The rule starts on the fixture's own date, so the result does not depend on the day of the
    // run.
    daily.Start = s.time->LocalToday();
    s.commands->SetRepeat(s.Item(u"a"_qs), daily);
    // The rule must be in the store before the completion, and the check on failures makes sure
    // that a missing copy below is not due to a rule that was never written.
    s.Flush();
    ASSERT_EQ(s.Failures(), 0u);

    const auto done = s.commands->Complete(s.Item(u"a"_qs), false, Now(s));
    s.Flush();
    // The id is known only once the store job has made the copy, so it is read after Flush. The
    // copy is a new to-do that starts open.
    ASSERT_TRUE(done->Id());
    EXPECT_NE(*done->Id(), u"a"_qs);
    EXPECT_EQ(s.Row(*done->Id()).Status, u"open"_qs);
}

TEST(RowCommands, RemoveParentKeepsTheAreaOfATrashedProject)
{
    RowStore s;
    s.Area(u"home"_qs, u"Home"_qs);
    // The to-do a has only a project and no area of its own. The project is in the trash but
    // belongs to "home", and that is the area which a should keep.
    s.Project(u"p"_qs, u"Move house"_qs, u"home"_qs);
    s.Flag(u"project"_qs, u"p"_qs, u"trashed"_qs);
    s.Todo(u"a"_qs, u"Pack books"_qs);
    s.Place(u"a"_qs, u"p"_qs, std::nullopt, std::nullopt, u"K"_qs);
    s.Todo(u"b"_qs, u"Water plants"_qs);
    s.Place(u"b"_qs, std::nullopt, std::nullopt, u"home"_qs, u"L"_qs);
    s.Start();

    // Each row loses its nearest parent: a leaves the project and lands in its area, while b,
    // which sits directly in the area, ends with no parent. Both keep their ranks, K and L.
    s.commands->RemoveParent(s.Items({u"a"_qs, u"b"_qs}));
    ASSERT_EQ(s.undo->UndoStack().size(), 1);
    s.Flush();
    const auto a = s.Row(u"a"_qs);
    EXPECT_FALSE(a.ProjectId);
    EXPECT_EQ(a.AreaId, u"home"_qs);
    EXPECT_EQ(a.Rank, u"K"_qs);
    const auto b = s.Row(u"b"_qs);
    EXPECT_FALSE(b.AreaId);
    EXPECT_EQ(b.Rank, u"L"_qs);
}

TEST(RowCommands, ReactivateInInboxReopensAndPlacesAfterTheInboxInOneEntry)
{
    RowStore s;
    s.Todo(u"i"_qs, u"In the inbox"_qs, Quillmere::Testing::RankKeys::K1);
    s.Flag(Todo, u"i"_qs, u"inbox"_qs);
    s.Project(u"p"_qs, u"Garden"_qs);
    for (const QString& id : {u"x"_qs, u"y"_qs}) {
        s.Todo(id, id);
        // Both get the same rank, so the order expected below cannot come from their old places.
        // It has to come from new ranks given out in the order of the items.
        s.Place(id, u"p"_qs, std::nullopt, std::nullopt, Quillmere::Testing::RankKeys::K2);
        s.Finish(id, s.time->UtcNow());
    }
    s.Start();
    const auto items = s.Items({u"x"_qs, u"y"_qs});

    // The added item has no stored row. It is left out of the selection and does not keep x and y
    // from being moved.
    const auto entry = s.commands->ReactivateInInbox(items + QList<TodoItem*>{s.Item(u"never-saved"_qs)});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Select, (QStringList{u"x"_qs, u"y"_qs}));
    EXPECT_EQ(items[0]->Check(), TodoCheck::Open);
    s.Flush();
    const auto x = s.Row(u"x"_qs);
    const auto y = s.Row(u"y"_qs);
    EXPECT_EQ(x.Status, u"open"_qs);
    EXPECT_TRUE(x.Inbox);
    EXPECT_FALSE(x.ProjectId);
    // The order in the inbox becomes i, x, y: x ranks after the row already there, and y after x.
    EXPECT_GT(x.Rank.value(), Quillmere::Testing::RankKeys::K1);
    EXPECT_GT(y.Rank.value(), x.Rank.value());
    // With nothing to reactivate there is no entry to return.
    EXPECT_FALSE(s.commands->ReactivateInInbox({}));
}
