/*
 * Drives UndoLog over a real store and a background StoreWriter. An action puts an UndoEntry on
 * the undo stack at once, while its write is queued for the writer thread, which later fills in
 * the entry's Inverse. Replaying an entry queues that inverse and pushes a mirror entry onto the
 * other stack, whose own inverse is filled in the same way. Tests can therefore check the stacks
 * immediately but have to flush the writer before reading the store or an inverse. The enabled
 * gate hides the history without stopping writes, and errors on the writer arrive in the fixture's
 * recorder.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <future>
#include <ostream>
#include <thread>

using Quillmere::Foundation::Async::Await;
using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::History;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Exception;
using Quillmere::Tasks::Sync::Client::Commands::FieldChange;
using Quillmere::Tasks::Sync::Client::Commands::NewTodoBatch;
using Quillmere::Tasks::Sync::Client::Commands::NewTodoCommands;
using Quillmere::Tasks::Sync::Client::Commands::NewTodoContent;
using Quillmere::Tasks::Sync::Client::Commands::NewTodoPlace;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::Recorder;
using Quillmere::Testing::NullParamOf;

namespace Quillmere::Tasks::Sync::Client::History {
// Both PrintTo overloads have to live in the namespace of their argument types, because GoogleTest
// finds them by argument-dependent lookup.
inline void PrintTo(const UndoOperation& op, std::ostream* out)
{
    *out << op.ToString().toStdString();
}
inline void PrintTo(const HistoryRow& row, std::ostream* out)
{
    *out << (row.Kind + u':' + row.Id).toStdString();
}
} // namespace Quillmere::Tasks::Sync::Client::History

namespace {

// A user action leaves the second member empty. The failed-write test fills it with blanks for a
// Source action to get the write rejected.
const LocalActionTag UserTag{LocalActionKind::User, std::nullopt};

// The last argument is raw JSON: a string value carries its own double quotes, while a boolean is
// the bare word true.
LocalField F(const QString& type, const QString& id, const QString& field, const QString& json)
{
    return LocalField{type, id, field, json};
}

// A step outside the journal: records where and in which order it was applied and answers its
// counterpart, named with one more "'".
class FakeStep : public ILocalUndoOperation {
public:
    // The recorder and the thread id are borrowed, and each counterpart receives the same
    // pointers, so both must outlive any replay still queued.
    FakeStep(QString name, Recorder* applied, std::thread::id* thread)
        : m_name(std::move(name)), m_applied(applied), m_thread(thread)
    {
    }
    std::shared_ptr<const ILocalUndoOperation> Apply(LocalStore&) const override
    {
        *m_thread = std::this_thread::get_id();
        m_applied->Add(m_name);
        // Names grow with each replay, A to A' to A'', so a name tells how often a step has been
        // turned round.
        return std::make_shared<FakeStep>(m_name + u'\'', m_applied, m_thread);
    }
    // Only the names count, so a step built just for a comparison matches one that a replay
    // produced. Another step type fails the cast and compares unequal.
    bool Equals(const ILocalUndoOperation& other) const override
    {
        const auto* step = dynamic_cast<const FakeStep*>(&other);
        return step && step->m_name == m_name;
    }
    QString ToString() const override { return u"FakeStep { Name = "_qs + m_name + u" }"_qs; }

private:
    QString m_name;
    Recorder* m_applied;
    std::thread::id* m_thread;
};

class UndoLogTest : public ::testing::Test {
protected:
    UndoLogTest()
    {
        store->Changed().Subscribe([this] { ++changes; });
        writer->Failed().Subscribe([this](const std::exception_ptr& e) {
            try {
                // An exception_ptr can be inspected only by rethrowing it. Messages are recorded
                // instead of failing at once, so tests can expect particular ones.
                std::rethrow_exception(e);
            } catch (const Exception& error) {
                failures.Add(error.Message());
            } catch (...) {
                failures.Add(u"unknown"_qs);
            }
        });
    }
    // Stops the writer before any member goes away. The members undo, changes and failures are
    // declared after writer and would otherwise be destroyed while queued work could still reach
    // them.
    ~UndoLogTest() override { writer->Dispose(); }

    // Waits for the work queued so far. After it the store and the entries' inverses can be read
    // from the test thread.
    void Flush() { ASSERT_TRUE(Await(writer->Flush())); }

    // Writes outside the undo log, as one user action on the writer thread.
    void Write(const QList<LocalField>& fields)
    {
        // Awaiting the result makes seeded data visible when the helper returns. Going through the
        // writer keeps store writes on its thread, and bypassing undo leaves both stacks
        // untouched.
        Await(writer->Run<bool>([this, fields](LocalStore& s) {
            LocalActions::WriteLocalAction(&s, clock.get(), fields, UserTag);
            return true;
        }));
    }

    void SeedTodo(const QString& id, const QString& title)
    {
        Write({F(u"todo"_qs, id, u"title"_qs, FieldJson::Of(title)),
               F(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(TodoPlacement{{}, {}, {}, u"M"_qs}))});
    }

    // Returns the stored JSON, so expected titles include their double quotes.
    QString Title(const QString& id) { return store->FieldValue(u"todo"_qs, id, u"title"_qs); }

    // Blocks the writer until the returned promise is fulfilled.
    std::shared_ptr<std::promise<void>> BlockWriter()
    {
        auto gate = std::make_shared<std::promise<void>>();
        // A shared_future can be copied, unlike a plain future, so the posted callable stays
        // copyable. Work posted later waits behind this one, so the caller has to fulfil the
        // promise before flushing. Dropping the promise also ends the wait, as the future then
        // becomes ready with a broken promise.
        writer->Post([future = gate->get_future().share()](LocalStore&) { future.wait(); });
        return gate;
    }

    QList<Operation> JournalAfter(std::int64_t length)
    {
        QList<Operation> operations;
        // The limit exceeds what these tests write, so the page starts at the first operation and
        // its indexes match journal positions.
        const auto page = store->ReadJournalPage(0, 100000);
        for (qsizetype i = length; i < page.size(); ++i)
            operations.append(page[i].Operation);
        return operations;
    }

    // Builds an entry without pushing it. Passing false for local selects the older kind, whose
    // inverse is replayed field by field.
    UndoLog::EntryPtr Entry(QStringList select = {}, QList<UndoOperation> inverse = {}, bool local = true)
    {
        auto entry = std::make_shared<UndoEntry>();
        entry->Select = std::move(select);
        entry->Inverse = std::move(inverse);
        entry->IsLocalAction = local;
        return entry;
    }

    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    std::shared_ptr<DeviceClock> clock = std::make_shared<DeviceClock>(store->DeviceId(), time);
    std::unique_ptr<StoreWriter> writer = std::make_unique<StoreWriter>(store);
    std::atomic<bool> enabled{true};
    // Declared after writer, store, clock and enabled, which it uses. Clock and gate are passed as
    // callables that read the fixture when called, so a test can flip enabled at any time.
    UndoLog undo{*writer, store, [this] { return clock; }, [this] { return enabled.load(); }};
    // Atomic because the store is written on the writer thread while the tests reset and read the
    // count on their own.
    std::atomic<int> changes{0};
    Recorder failures;
};

} // namespace

TEST_F(UndoLogTest, CreatedTodoIsUndoneWithLaterItemsAndRedoneWhole)
{
    SeedTodo(u"x"_qs, u"X"_qs);
    SeedTodo(u"y"_qs, u"Y"_qs);
    // The rows on screen before the creation; the new to-do is not among them.
    const QList<HistoryRow> visible{{u"todo"_qs, u"x"_qs}, {u"todo"_qs, u"y"_qs}};
    undo.SetSelectionCapture(
        [&](const QStringList& ids) { return HistorySelection::Capture(visible, {}, ids, false); });

    const NewTodoPlace place = NewTodoPlace::InInbox();
    NewTodoContent content = NewTodoContent::Titled(u"Pack"_qs, &place);
    // The second item starts out checked, so it needs a checked operation on top of its title and
    // placement.
    content.Checklist = {{u"socks"_qs, false}, {u"shoes"_qs, true}};
    int itemIds = 0;
    const auto batch = NewTodoCommands::Create(
        u"t1"_qs, u"A"_qs, &place, &content, Quillmere::Foundation::Date::FromYmd(2024, 5, 1),
        [&] { return u"c"_qs + QString::number(++itemIds); }, clock->RankDigit());
    ASSERT_TRUE(batch);
    // Creating the to-do also moves x from rank M to B, to make room for the new rank A. The undo
    // has to put M back.
    const FieldChange move{u"x"_qs, {{u"placement"_qs, FieldJson::Of(TodoPlacement{{}, {}, {}, u"B"_qs})}}, {}};
    const std::int64_t beforeCreate = store->JournalLength();

    const UndoLog::EntryPtr entry = undo.CreateTodo(&*batch, {move});
    ASSERT_TRUE(entry);
    // These checks come before the flush on purpose: the entry, its selection and its place on the
    // stack do not depend on the write having run.
    EXPECT_EQ(undo.PeekHistory(false), entry);
    EXPECT_EQ(entry->Select, QStringList{u"t1"_qs});
    EXPECT_TRUE(entry->IsLocalAction);
    const HistorySelection captured = HistorySelection::Capture(visible, {}, {u"t1"_qs}, false);
    EXPECT_EQ(entry->RedoSelection, captured);
    Flush();

    // One action: the to-do's pairs, then the items', then the move.
    QStringList written;
    for (const Operation& op : JournalAfter(beforeCreate))
        written.append(op.EntityType + u':' + op.EntityId + u'.' + op.Field);
    EXPECT_EQ(written, (QStringList{u"todo:t1.title"_qs, u"todo:t1.placement"_qs, u"todo:t1.inbox"_qs,
                                    u"checklist_item:c1.title"_qs, u"checklist_item:c1.placement"_qs,
                                    u"checklist_item:c2.title"_qs, u"checklist_item:c2.placement"_qs,
                                    u"checklist_item:c2.checked"_qs, u"todo:x.placement"_qs}));
    // Creation is undone by deleting the to-do and then its items. The restored placement of x is
    // also in the inverse, but its position is not fixed here, hence the lower bound.
    ASSERT_GE(entry->Inverse.size(), 3);
    EXPECT_EQ(entry->Inverse[0], (UndoOperation{u"todo"_qs, u"t1"_qs, u"deleted"_qs, u"true"_qs}));
    EXPECT_EQ(entry->Inverse[1], (UndoOperation{u"checklist_item"_qs, u"c1"_qs, u"deleted"_qs, u"true"_qs}));
    EXPECT_EQ(entry->Inverse[2], (UndoOperation{u"checklist_item"_qs, u"c2"_qs, u"deleted"_qs, u"true"_qs}));
    EXPECT_EQ(store->Checklist(u"t1"_qs).size(), 2);

    // An item added afterwards, outside the history.
    Write({F(u"checklist_item"_qs, u"late"_qs, u"title"_qs, u"\"late\""_qs),
           F(u"checklist_item"_qs, u"late"_qs, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, u"z"_qs}))});
    ASSERT_EQ(store->Checklist(u"t1"_qs).size(), 3);

    // Undo.
    const UndoLog::EntryPtr popped = undo.Pop();
    ASSERT_EQ(popped, entry);
    const std::int64_t beforeUndo = store->JournalLength();
    changes = 0;
    // Replay takes the popped entry and the stack that receives its mirror. The mirror is on the
    // redo stack before the queued write has run.
    const auto undone = undo.Replay(popped, UndoLog::Stack::Redo);
    const UndoLog::EntryPtr redoTop = undo.PeekHistory(true);
    ASSERT_TRUE(redoTop);
    EXPECT_NE(redoTop, entry);
    EXPECT_EQ(redoTop->Select, entry->Select);
    // The mirror inherits the selection captured at creation. Capturing again now would describe a
    // different list.
    EXPECT_EQ(redoTop->RedoSelection, captured);
    Flush();
    EXPECT_TRUE(undone->Completed());
    EXPECT_EQ(changes.load(), 1); // one transaction
    EXPECT_FALSE(store->TodoById(u"t1"_qs));
    EXPECT_TRUE(store->Checklist(u"t1"_qs).isEmpty());
    EXPECT_EQ(store->TodoById(u"x"_qs)->Rank, u"M"_qs);
    QStringList deletions;
    for (const Operation& op : JournalAfter(beforeUndo))
        if (op.Field == u"deleted"_qs && op.Value == u"true"_qs)
            deletions.append(op.EntityId);
    // Only the set of ids matters here. The item late was never in the entry's inverse, so its
    // deletion comes from deleting the to-do, which takes its present items along.
    deletions.sort();
    EXPECT_EQ(deletions, (QStringList{u"c1"_qs, u"c2"_qs, u"late"_qs, u"t1"_qs}));
    // After the undo the new to-do is gone: the list falls back to the nearest row.
    EXPECT_EQ(redoTop->RedoSelection->Resolve(visible), (QList<HistoryRow>{{u"todo"_qs, u"y"_qs}}));

    // Redo.
    ASSERT_EQ(undo.PopRedo(), redoTop);
    const auto redone = undo.Replay(redoTop, UndoLog::Stack::Undo);
    Flush();
    EXPECT_TRUE(redone->Completed());
    ASSERT_TRUE(store->TodoById(u"t1"_qs));
    EXPECT_EQ(Title(u"t1"_qs), u"\"Pack\""_qs);
    QStringList items;
    for (const ChecklistRow& item : store->Checklist(u"t1"_qs))
        items.append(item.Id);
    // The mirror's inverse holds what the undo really changed, not what the creation wrote, so the
    // item added later comes back as well.
    EXPECT_EQ(items, (QStringList{u"c1"_qs, u"c2"_qs, u"late"_qs}));
    EXPECT_EQ(store->TodoById(u"x"_qs)->Rank, u"B"_qs);
    const UndoLog::EntryPtr undoTop = undo.PeekHistory(false);
    ASSERT_TRUE(undoTop);
    EXPECT_EQ(undoTop->RedoSelection, captured);
    QList<HistoryRow> present = visible;
    present.append({u"todo"_qs, u"t1"_qs});
    // With t1 in the list the target itself is chosen; the neighbour is only the fallback for when
    // it is missing.
    EXPECT_EQ(undoTop->RedoSelection->Resolve(present), (QList<HistoryRow>{{u"todo"_qs, u"t1"_qs}}));
    EXPECT_TRUE(failures.Lines().isEmpty()) << failures.Lines().join(u'\n').toStdString();
}

TEST_F(UndoLogTest, UndoAndRedoQueuedBeforeTheWriterRunsReplayInOrder)
{
    SeedTodo(u"t1"_qs, u"Old"_qs);
    // Holding the writer back guarantees that the next three calls are all queued before any of
    // them runs.
    const auto gate = BlockWriter();
    const std::int64_t before = store->JournalLength();
    const auto entry = undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"New\""_qs)}, UserTag);
    // The entry's inverse is still empty at this moment. Replay therefore has to read it when its
    // job runs, after the original write has filled it in, and the redo depends on the undo's
    // mirror in the same way.
    const auto undone = undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    const auto redone = undo.Replay(undo.PopRedo(), UndoLog::Stack::Undo);
    EXPECT_FALSE(undone->Completed());
    EXPECT_FALSE(redone->Completed());
    gate->set_value();
    Flush();
    EXPECT_TRUE(undone->Completed());
    EXPECT_TRUE(redone->Completed());
    QStringList titles;
    for (const Operation& op : JournalAfter(before))
        titles.append(op.Value);
    // The write, its undo and its redo each append one operation, in queue order.
    EXPECT_EQ(titles, (QStringList{u"\"New\""_qs, u"\"Old\""_qs, u"\"New\""_qs}));
    EXPECT_EQ(Title(u"t1"_qs), u"\"New\""_qs);
    EXPECT_EQ(entry->Inverse, (QList<UndoOperation>{{u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"Old\""_qs}}));
    // The mirror now on the undo stack undoes the redo again.
    EXPECT_EQ(undo.PeekHistory(false)->Inverse,
              (QList<UndoOperation>{{u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"Old\""_qs}}));
}

TEST_F(UndoLogTest, WriteActionWithoutFieldsRecordsNothing)
{
    SeedTodo(u"t1"_qs, u"Old"_qs);
    undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"A\""_qs)}, UserTag);
    undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"B\""_qs)}, UserTag);
    // Two actions and one undo leave one entry on each stack, so a wrong push or a wrong clearing
    // would show in the sizes below.
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    Flush();
    const std::int64_t before = store->JournalLength();
    // Null tells the caller that there was nothing to record. Such a call does not count as a new
    // step, so the redo history survives.
    EXPECT_EQ(undo.WriteAction({u"t1"_qs}, {}, UserTag), nullptr);
    Flush();
    EXPECT_EQ(undo.UndoStack().size(), 1);
    EXPECT_EQ(undo.RedoStack().size(), 1); // not cleared
    EXPECT_EQ(store->JournalLength(), before);
}

TEST_F(UndoLogTest, ClosedGateHidesTheHistoryButWritesStillHappen)
{
    SeedTodo(u"t1"_qs, u"Old"_qs);
    const auto first = undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"A\""_qs)}, UserTag);
    undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"B\""_qs)}, UserTag);
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    enabled = false;
    EXPECT_EQ(undo.Pop(), nullptr);
    EXPECT_EQ(undo.PopRedo(), nullptr);
    EXPECT_EQ(undo.PeekHistory(false), nullptr);
    EXPECT_EQ(undo.PeekHistory(true), nullptr);
    // The gate hides the entry from Pop and PeekHistory but does not remove it; UndoStack shows
    // the stack regardless of the gate.
    EXPECT_EQ(undo.UndoStack().size(), 1);

    // The caller still gets an entry, and its inverse is filled in, although it goes on neither
    // stack.
    const auto hidden = undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"C\""_qs)}, UserTag);
    ASSERT_TRUE(hidden);
    Flush();
    EXPECT_EQ(Title(u"t1"_qs), u"\"C\""_qs);
    EXPECT_EQ(undo.UndoStack(), QList<UndoLog::EntryPtr>{first});
    EXPECT_TRUE(undo.RedoStack().isEmpty()); // a new step always empties the redo history
    // Undoing B brought the title back to A, so A is the value this write replaced.
    EXPECT_EQ(hidden->Inverse, (QList<UndoOperation>{{u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"A\""_qs}}));
    enabled = true;
    // Opening the gate again brings back the earlier history. The step taken meanwhile stays
    // unrecorded.
    EXPECT_EQ(undo.PeekHistory(false), first);
}

TEST_F(UndoLogTest, PushCapturesTheRedoSelectionOnlyForEntriesThatSelect)
{
    // The two selections differ, so each check below can tell a kept preset from a newly captured
    // one.
    const HistorySelection preset{{{u"todo"_qs, u"old"_qs}}, {}};
    const HistorySelection fresh{{{u"todo"_qs, u"new"_qs}}, {{u"todo"_qs, u"n"_qs}}};
    QList<QStringList> asked;
    undo.SetSelectionCapture([&](const QStringList& ids) {
        asked.append(ids);
        return fresh;
    });

    // An entry that selects nothing keeps its own selection, and the capture callback is not even
    // asked.
    auto silent = Entry();
    silent->RedoSelection = preset;
    undo.Push(silent);
    EXPECT_EQ(silent->RedoSelection, preset);
    EXPECT_TRUE(asked.isEmpty());

    auto selecting = Entry({u"a"_qs, u"b"_qs});
    selecting->RedoSelection = preset;
    undo.Push(selecting);
    EXPECT_EQ(selecting->RedoSelection, fresh);
    EXPECT_EQ(asked, (QList<QStringList>{{u"a"_qs, u"b"_qs}}));

    // Without a callback, an entry that does select ends up with no redo selection; the preset is
    // dropped, not kept.
    undo.SetSelectionCapture({});
    auto uncaptured = Entry({u"c"_qs});
    uncaptured->RedoSelection = preset;
    undo.Push(uncaptured);
    EXPECT_FALSE(uncaptured->RedoSelection);
    EXPECT_EQ(undo.UndoStack(), (QList<UndoLog::EntryPtr>{silent, selecting, uncaptured}));

    // A push clears the redo stack even while the gate is closed, and then records nothing.
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    ASSERT_EQ(undo.RedoStack().size(), 1);
    enabled = false;
    undo.Push(Entry({u"d"_qs}));
    enabled = true;
    EXPECT_TRUE(undo.RedoStack().isEmpty());
    // Three entries were pushed and the last one was popped for the replay; the one pushed behind
    // the closed gate did not join them.
    EXPECT_EQ(undo.UndoStack().size(), 2);
}

TEST_F(UndoLogTest, ReplayCurrentMovesOnlyTheTopEntry)
{
    const auto owner = std::make_shared<int>(7);
    auto below = Entry({u"a"_qs});
    auto top = Entry({u"b"_qs});
    top->ReplayOwner = std::shared_ptr<const void>(owner);
    top->Reopens = {u"b"_qs};
    top->RedoSelection = HistorySelection{{{u"todo"_qs, u"b"_qs}}, {}};
    undo.Push(below);
    undo.Push(top);
    int raised = 0;
    undo.Replaying().Subscribe([&](const UndoLog::EntryPtr&) { ++raised; });

    // Refused in turn: an entry that is not on top, the top entry looked for on the wrong stack,
    // and null. A refusal must neither raise Replaying nor move anything.
    EXPECT_EQ(undo.ReplayCurrent(below, false), nullptr);
    EXPECT_EQ(undo.ReplayCurrent(top, true), nullptr);
    EXPECT_EQ(undo.ReplayCurrent(nullptr, false), nullptr);
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(undo.UndoStack(), (QList<UndoLog::EntryPtr>{below, top}));
    EXPECT_TRUE(undo.RedoStack().isEmpty());

    // The flag names the stack the entry is on: false for undo, true for redo. The mirror goes
    // onto the other one.
    const auto mirror = undo.ReplayCurrent(top, false);
    ASSERT_TRUE(mirror);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(undo.UndoStack(), QList<UndoLog::EntryPtr>{below});
    EXPECT_EQ(undo.RedoStack(), QList<UndoLog::EntryPtr>{mirror});
    EXPECT_TRUE(mirror->ReplayOwner == top->ReplayOwner);
    EXPECT_EQ(mirror->Reopens, top->Reopens);
    EXPECT_EQ(mirror->RedoSelection, top->RedoSelection);
    EXPECT_EQ(mirror->Select, top->Select);
    // Another shared int holding 7 is not the same owner: pointers are compared by identity, not
    // by what they point to.
    EXPECT_FALSE(mirror->ReplayOwner == UndoOwner(std::shared_ptr<const void>(std::make_shared<int>(7))));

    const auto back = undo.ReplayCurrent(mirror, true);
    ASSERT_TRUE(back);
    EXPECT_TRUE(undo.RedoStack().isEmpty()); // redo does not clear, it only takes its entry
    EXPECT_EQ(undo.UndoStack(), (QList<UndoLog::EntryPtr>{below, back}));
    Flush();
}

TEST_F(UndoLogTest, ReplayingIsRaisedBeforeTheMirrorIsPushed)
{
    auto entry = Entry({u"a"_qs});
    undo.Push(entry);
    UndoLog::EntryPtr seen;
    // Minus one can only remain if the handler never ran, so a missing event cannot pass for an
    // empty stack.
    qsizetype redoSizeThen = -1;
    undo.Replaying().Subscribe([&](const UndoLog::EntryPtr& e) {
        seen = e;
        redoSizeThen = undo.RedoStack().size();
    });
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    EXPECT_EQ(seen, entry);
    // Listeners see the stacks before the mirror arrives. Pushing it first would make this 1.
    EXPECT_EQ(redoSizeThen, 0);
    EXPECT_EQ(undo.RedoStack().size(), 1);
    Flush();
}

TEST_F(UndoLogTest, RedoKeepsTheRestOfTheRedoStackANewStepClearsIt)
{
    SeedTodo(u"t1"_qs, u"Old"_qs);
    undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"A\""_qs)}, UserTag);
    undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"B\""_qs)}, UserTag);
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    // The title went from Old to A to B, and the two undos bring it back the same way. The redo
    // below returns it to A and leaves the step to B waiting.
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    Flush();
    EXPECT_EQ(Title(u"t1"_qs), u"\"Old\""_qs);
    ASSERT_EQ(undo.RedoStack().size(), 2);
    undo.Replay(undo.PopRedo(), UndoLog::Stack::Undo);
    Flush();
    EXPECT_EQ(Title(u"t1"_qs), u"\"A\""_qs);
    EXPECT_EQ(undo.RedoStack().size(), 1);
    // The field does not matter: a change to the notes also drops the pending redo of the title.
    undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"n\""_qs)}, UserTag);
    EXPECT_TRUE(undo.RedoStack().isEmpty());
    // One entry came from the redo and one from the new step.
    EXPECT_EQ(undo.UndoStack().size(), 2);
    undo.ForgetRedo();
    undo.Clear();
    EXPECT_TRUE(undo.UndoStack().isEmpty());
    Flush();
}

TEST_F(UndoLogTest, ClearEmptiesBothStacks)
{
    undo.Push(Entry({u"a"_qs}));
    undo.Push(Entry({u"b"_qs}));
    // Moves one of the two entries across, so that Clear has something to remove from both stacks.
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    ASSERT_EQ(undo.UndoStack().size(), 1);
    ASSERT_EQ(undo.RedoStack().size(), 1);
    undo.Clear();
    EXPECT_TRUE(undo.UndoStack().isEmpty());
    EXPECT_TRUE(undo.RedoStack().isEmpty());
    EXPECT_EQ(undo.Pop(), nullptr);
    Flush();
}

TEST_F(UndoLogTest, TakeBackCompletionWritesTheInverseWithoutAMirror)
{
    SeedTodo(u"t1"_qs, u"Old"_qs);
    const auto done =
        undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"status"_qs, u"\"completed\""_qs)}, UserTag);
    const auto later = undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"New\""_qs)}, UserTag);
    undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"n\""_qs)}, UserTag);
    // Leaves an entry on the redo stack, so that its clearing by TakeBackCompletion can be seen.
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    int raised = 0;
    undo.Replaying().Subscribe([&](const UndoLog::EntryPtr&) { ++raised; });

    // The inverse is written even though another entry lies on top, but the entry itself stays
    // where it is. The redo history is dropped and no mirror replaces it.
    undo.TakeBackCompletion(done); // no longer on top
    Flush();
    // The seed never wrote a status, so the inverse recorded the store's default, open.
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"t1"_qs, u"status"_qs), u"\"open\""_qs);
    EXPECT_EQ(undo.UndoStack(), (QList<UndoLog::EntryPtr>{done, later}));
    EXPECT_TRUE(undo.RedoStack().isEmpty());
    EXPECT_EQ(raised, 0);

    // Being on top, this entry is also taken off the stack. As before, Replaying is not raised and
    // nothing can be redone.
    undo.TakeBackCompletion(later); // on top
    Flush();
    EXPECT_EQ(Title(u"t1"_qs), u"\"Old\""_qs);
    EXPECT_EQ(undo.UndoStack(), QList<UndoLog::EntryPtr>{done});
    EXPECT_EQ(raised, 0);
}

TEST_F(UndoLogTest, LocalStepsApplyOnTheWriterLastFirstAndMirrorInReverse)
{
    Recorder applied;
    std::thread::id thread;
    auto entry = Entry({u"a"_qs});
    // Listed in the order in which the steps were done, so undoing has to start from the end.
    entry->LocalInverse = {std::make_shared<FakeStep>(u"A"_qs, &applied, &thread),
                           std::make_shared<FakeStep>(u"B"_qs, &applied, &thread)};
    undo.Push(entry);
    const std::int64_t before = store->JournalLength();

    const auto marker = undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    Flush();
    EXPECT_TRUE(marker->Completed());
    // The step stored this on the writer thread; it can be read here because the flush waited for
    // that work.
    EXPECT_EQ(thread, writer->ThreadId());
    EXPECT_EQ(applied.Lines(), (QStringList{u"B"_qs, u"A"_qs}));
    const auto mirror = undo.PeekHistory(true);
    ASSERT_EQ(mirror->LocalInverse.size(), 2);
    // Counterparts are kept in the order they were applied, B' before A'. As replay starts from
    // the end, the redo runs A' and then B', the original order.
    EXPECT_TRUE(mirror->LocalInverse[0]->Equals(FakeStep(u"B'"_qs, &applied, &thread)));
    EXPECT_TRUE(mirror->LocalInverse[1]->Equals(FakeStep(u"A'"_qs, &applied, &thread)));
    EXPECT_TRUE(mirror->Inverse.isEmpty());
    EXPECT_EQ(store->JournalLength(), before); // an empty inverse writes nothing

    undo.Replay(undo.PopRedo(), UndoLog::Stack::Undo);
    Flush();
    EXPECT_EQ(applied.Lines(), (QStringList{u"B"_qs, u"A"_qs, u"A'"_qs, u"B'"_qs}));
    auto expected = Entry({u"a"_qs});
    // Mirrors take over the selection of the entry they came from, so it has to match for the
    // whole entries to compare equal.
    expected->RedoSelection = entry->RedoSelection;
    // Replaying the mirror applied its steps in the entry's order, so the new mirror holds them so too.
    expected->LocalInverse = {std::make_shared<FakeStep>(u"A''"_qs, &applied, &thread),
                              std::make_shared<FakeStep>(u"B''"_qs, &applied, &thread)};
    EXPECT_EQ(*undo.PeekHistory(false), *expected) << undo.PeekHistory(false)->ToString().toStdString();
}

TEST_F(UndoLogTest, LegacyEntriesReplayFieldByFieldInOneTransaction)
{
    SeedTodo(u"t1"_qs, u"Old"_qs);
    Write({F(u"checklist_item"_qs, u"i1"_qs, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, u"A"_qs})),
           F(u"checklist_item"_qs, u"i2"_qs, u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, u"B"_qs}))});
    // With local set to false, the title and the deletion are replayed one field at a time, in
    // list order, yet still within one transaction.
    auto entry = Entry(
        {u"t1"_qs},
        {{u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"Renamed\""_qs}, {u"todo"_qs, u"t1"_qs, u"deleted"_qs, u"true"_qs}},
        false);
    undo.Push(entry);
    changes = 0;
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    Flush();
    EXPECT_EQ(changes.load(), 1);
    EXPECT_FALSE(store->TodoById(u"t1"_qs));
    // The inverse names only the to-do; its items are deleted along with it.
    EXPECT_TRUE(store->Checklist(u"t1"_qs).isEmpty());
    EXPECT_EQ(Title(u"t1"_qs), u"\"Renamed\""_qs);
    const auto mirror = undo.PeekHistory(true);
    EXPECT_FALSE(mirror->IsLocalAction);
    // The mirror undoes the changes from last to first: the to-do comes back, then the items
    // deleted with it, and the old title last.
    EXPECT_EQ(mirror->Inverse, (QList<UndoOperation>{{u"todo"_qs, u"t1"_qs, u"deleted"_qs, u"false"_qs},
                                                     {u"checklist_item"_qs, u"i1"_qs, u"deleted"_qs, u"false"_qs},
                                                     {u"checklist_item"_qs, u"i2"_qs, u"deleted"_qs, u"false"_qs},
                                                     {u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"Old\""_qs}}));

    undo.Replay(undo.PopRedo(), UndoLog::Stack::Undo);
    Flush();
    ASSERT_TRUE(store->TodoById(u"t1"_qs));
    EXPECT_EQ(Title(u"t1"_qs), u"\"Old\""_qs);
    EXPECT_EQ(store->Checklist(u"t1"_qs).size(), 2);
}

TEST_F(UndoLogTest, AFailedWriteLeavesTheEntryWithAnEmptyInverse)
{
    SeedTodo(u"t1"_qs, u"Old"_qs);
    // A Source tag made only of blanks is rejected when the write runs, so the error arrives
    // through the writer's Failed event and not from this call.
    const auto entry = undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"New\""_qs)},
                                        LocalActionTag{LocalActionKind::Source, u"  "_qs});
    Flush();
    EXPECT_EQ(failures.Lines(), QStringList{LocalActions::TagMessage()});
    // The entry was pushed before the write was tried, and the failure does not take it off again.
    EXPECT_EQ(undo.PeekHistory(false), entry);
    EXPECT_TRUE(entry->Inverse.isEmpty());
    EXPECT_EQ(Title(u"t1"_qs), u"\"Old\""_qs);

    const std::int64_t before = store->JournalLength();
    // Replaying an entry with nothing to undo still completes its marker and pushes an equally
    // empty mirror; only the journal stays untouched.
    const auto marker = undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    Flush();
    EXPECT_TRUE(marker->Completed());
    EXPECT_EQ(store->JournalLength(), before);
    EXPECT_TRUE(undo.PeekHistory(true)->Inverse.isEmpty());
}

TEST_F(UndoLogTest, AfterTheWriterStoppedStepsAreRecordedButDropped)
{
    ASSERT_TRUE(writer->Stop(std::chrono::seconds(5)));
    const auto entry = undo.WriteAction({u"t1"_qs}, {F(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"New\""_qs)}, UserTag);
    // No flush is needed: the stopped writer has already reported the dropped work by the time
    // WriteAction returns.
    EXPECT_EQ(failures.Lines(), QStringList{StoreWriter::StoppedMessage()});
    EXPECT_EQ(undo.PeekHistory(false), entry);
    // The to-do was never seeded, so only the dropped write could have created it.
    EXPECT_FALSE(store->TodoById(u"t1"_qs));
}

TEST_F(UndoLogTest, MissingArgumentsAreNamed)
{
    EXPECT_EQ(NullParamOf([&] { undo.Push(nullptr); }), u"entry"_qs);
    EXPECT_EQ(NullParamOf([&] { undo.Replay(nullptr, UndoLog::Stack::Redo); }), u"entry"_qs);
    EXPECT_EQ(NullParamOf([&] { undo.TakeBackCompletion(nullptr); }), u"entry"_qs);
    EXPECT_EQ(NullParamOf([&] { undo.CreateTodo(nullptr, {}); }), u"batch"_qs);
    // The empty third argument is the write callable; the name in the error is checked to prove
    // that this is the one reported.
    EXPECT_EQ(NullParamOf([&] { undo.RecordStep({}, {}, {}); }), u"write"_qs);
    // The constructor is tested with a working value for each argument but the one under test, so
    // the error has a single possible cause.
    EXPECT_EQ(NullParamOf([&] {
                  UndoLog(
                      *writer, nullptr, [this] { return clock; }, [] { return true; });
              }),
              u"store"_qs);
    EXPECT_EQ(NullParamOf([&] { UndoLog(*writer, store, {}, [] { return true; }); }), u"clock"_qs);
    EXPECT_EQ(NullParamOf([&] { UndoLog(*writer, store, [this] { return clock; }, {}); }), u"enabled"_qs);
    // None of the rejected calls may leave an entry behind.
    EXPECT_TRUE(undo.UndoStack().isEmpty());
}

TEST(UndoRecordsTest, UndoOperationConvertsToAndFromLocalField)
{
    const LocalField field{u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"A\""_qs};
    const UndoOperation op = UndoOperation::FromLocal(field);
    EXPECT_EQ(op, (UndoOperation{u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"A\""_qs}));
    EXPECT_EQ(op.ToLocal(), field);
    // The list overloads convert one element at a time, so order and duplicates are kept.
    EXPECT_EQ(UndoOperation::ToLocal(UndoOperation::FromLocal(QList<LocalField>{field, field})),
              (QList<LocalField>{field, field}));
    EXPECT_EQ(op.ToString(), u"UndoOperation { EntityType = todo, EntityId = t1, Field = title, Value = \"A\" }"_qs);
}

TEST(UndoRecordsTest, EntriesCompareByValueAndOwnersByIdentity)
{
    UndoEntry a;
    a.Select = {u"t1"_qs};
    a.AppendInverse({{u"todo"_qs, u"t1"_qs, u"deleted"_qs, u"true"_qs}});
    UndoEntry b = a;
    EXPECT_EQ(a, b);
    b.Reopens = {u"t1"_qs};
    EXPECT_NE(a, b);
    b = a;
    // An owner can be a string or a shared pointer. Strings are equal when their text is, so
    // giving the same text to the other entry makes the two equal again.
    b.ReplayOwner = u"project:p1"_qs;
    EXPECT_NE(a, b);
    a.ReplayOwner = u"project:p1"_qs;
    EXPECT_EQ(a, b);
    // Both integers are 1 but are separate objects, so the owners differ until one pointer is
    // copied to the other.
    a.ReplayOwner = std::shared_ptr<const void>(std::make_shared<int>(1));
    b.ReplayOwner = std::shared_ptr<const void>(std::make_shared<int>(1));
    EXPECT_NE(a, b);
    b.ReplayOwner = a.ReplayOwner;
    EXPECT_EQ(a, b);
    b.ReplayOwner = u"area:a1"_qs;
    b.RedoSelection = HistorySelection{{{u"todo"_qs, u"t1"_qs}}, {{u"heading"_qs, u"h"_qs}}};
    // Pins the whole text: rows appear as kind and id joined by a colon, lists in square brackets
    // even when empty, and the boolean with a capital letter.
    EXPECT_EQ(
        b.ToString(),
        u"UndoEntry { Select = [t1], Inverse = [UndoOperation { EntityType = todo, EntityId = t1, Field = deleted, "
        "Value = true }], RedoSelection = HistorySelection { Targets = [todo:t1], Neighbors = [heading:h] }, "
        "Reopens = [], IsLocalAction = False, ReplayOwner = area:a1, LocalInverse = [] }"_qs);
}
