#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/InboxUpgrade.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::SqliteStatement;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::Stamp;

namespace {

class JournalTest : public ::testing::Test {
protected:
    // The body runs after the member initialisers, so the store is already open when its device id
    // is read. The handler captures this and bumps a plain int, so the store must raise Changed on
    // the test's own thread.
    JournalTest()
    {
        device = store->DeviceId();
        store->Changed().Subscribe([this] { ++changes; });
    }

    // The stamp and the operation both carry the store's own device id, so the result counts as an
    // edit of this device. Time and counter are explicit, so two calls with the same arguments
    // give the same operation; the refresh test relies on that to repeat an append.
    Operation Local(const QString& type, const QString& id, const QString& field, const QString& value, qint64 ms,
                    int counter = 0)
    {
        return MakeOp(type, id, field, value, Stamp(ms, counter, device), device);
    }
    // The device id is a fixed foreign one and the counter stays 0, so ms alone ranks these
    // stamps. Two operations with the same ms share a stamp, which is harmless as long as they
    // write different fields.
    static Operation Remote(const QString& type, const QString& id, const QString& field, const QString& value,
                            qint64 ms)
    {
        return MakeOp(type, id, field, value, Stamp(ms, 0, u"remote000001"_qs), u"remote000001"_qs);
    }
    QString Title(const QString& id)
    {
        const auto titles = store->Query<QString>(u"SELECT title FROM todos WHERE id = $id"_qs,
                                                  [](const SqliteStatement& r) { return r.Text(0); },
                                                  {{u"$id"_qs, id}});
        return titles.isEmpty() ? u"<none>"_qs : titles.front();
    }
    // Reads column 0 only and as text, so a query that needs several columns has to join them into
    // one string with ||.
    QStringList Rows(const QString& sql)
    {
        return store->Query<QString>(sql, [](const SqliteStatement& r) { return r.Text(0); });
    }

    // Members are initialised in the order of declaration: the store needs both folder and time,
    // so it has to stay below them. Destruction runs the other way, which lets go of the store
    // before its folder.
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    QString device;
    int changes = 0;
};

} // namespace

TEST_F(JournalTest, AppendLocalJournalsOncePendingAndApplies)
{
    // Values are JSON text, so the quotes belong to the value: "Buy milk" with quotes goes into
    // the journal, and Buy milk without them comes out of the title column.
    const Operation op = Local(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"Buy milk\""_qs, 10);
    EXPECT_TRUE(store->AppendLocal(op));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Title(u"t1"_qs), u"Buy milk"_qs);
    // A repeat of a journaled operation is reported as false and adds neither a row nor a Changed
    // signal.
    EXPECT_FALSE(store->AppendLocal(op));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Title(u"t1"_qs), u"Buy milk"_qs);
    EXPECT_EQ(store->JournalLength(), 1);
    EXPECT_EQ(store->PendingCount(), 1);
    const auto page = store->ReadJournalPage(0, 10);
    ASSERT_EQ(page.size(), 1);
    // The entry holds sequence number 1, the operation, the pending flag and the time of the
    // append. Comparing with the current fake time works because nothing in this test advances it.
    EXPECT_EQ(page[0], (LocalStore::JournalEntry{1, op, true, {time->UtcNow(), 0}}));

    EXPECT_EQ(store->AppendLocalBatch({}), 0);
    EXPECT_EQ(changes, 1);
    // Of the three operations the first is already journaled, so only two count. The whole batch
    // raises Changed once, taking it from 1 to 2.
    EXPECT_EQ(store->AppendLocalBatch({op, Local(u"todo"_qs, u"t2"_qs, u"title"_qs, u"\"b\""_qs, 11),
                                       Local(u"todo"_qs, u"t3"_qs, u"title"_qs, u"\"c\""_qs, 12)}),
              2);
    EXPECT_EQ(changes, 2);
    // A limit of 1 gives the oldest pending operation, and the limit has to be at least 1.
    EXPECT_EQ(store->PendingOperations(1), QList<Operation>{op});
    EXPECT_EQ(store->PendingOperations(10).size(), 3);
    EXPECT_THROW(store->PendingOperations(0), ArgumentOutOfRangeException);
}

TEST_F(JournalTest, RemotePagesApplyByStampAndStoreTheCursor)
{
    store->AppendLocal(Local(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"mine\""_qs, 100));
    const Operation mine = store->PendingOperations(1).front();
    const QList<Operation> page = {
        Remote(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"older\""_qs, 50),  // loses to the local title
        Remote(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"n\""_qs, 50),      // a new field: wins
        Remote(u"todo"_qs, u"t2"_qs, u"title"_qs, u"\"theirs\""_qs, 40), // a new entity
        mine,                                                             // our own pending one comes back
        Remote(u"widget"_qs, u"w"_qs, u"title"_qs, u"\"x\""_qs, 1),       // no table: only the register
    };
    // The result counts operations that won their register, not rows journaled: the notes, the
    // title of t2 and the widget's title make 3. The older title loses to stamp 100, and the
    // returning local operation is a repeat.
    EXPECT_EQ(store->ApplyRemotePage(page, 7), 3);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Title(u"t1"_qs), u"mine"_qs);
    EXPECT_EQ(Title(u"t2"_qs), u"theirs"_qs);
    EXPECT_EQ(store->PullCursor(), 7);
    // A losing operation is journaled all the same: one local row plus the four foreign ones make
    // 5.
    EXPECT_EQ(store->JournalLength(), 5);
    EXPECT_EQ(store->PendingOperations(10), QList<Operation>{mine}); // still pending
    // Seeing its own operation come back in a page doesn't acknowledge it, so only the four
    // foreign rows are not pending.
    EXPECT_EQ(Rows(u"SELECT op_id FROM journal WHERE pending = 0 ORDER BY seq"_qs).size(), 4);

    // a newer remote stamp wins over the local value; repeating the page changes nothing
    const Operation newer = Remote(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"newer\""_qs, 200);
    EXPECT_EQ(store->ApplyRemotePage({newer}, 8), 1);
    EXPECT_EQ(Title(u"t1"_qs), u"newer"_qs);
    // The repeated operation wins nothing, yet its page still moves the cursor from 8 to 9, and
    // the empty page after it moves it to 10. That way pages without news don't hold up the pull.
    EXPECT_EQ(store->ApplyRemotePage({newer}, 9), 0);
    EXPECT_EQ(store->ApplyRemotePage({}, 10), 0);
    EXPECT_EQ(store->PullCursor(), 10);
    // Five is one local append plus the four pages that ended at cursors 7, 8, 9 and 10.
    EXPECT_EQ(changes, 5); // every page raises Changed, even an empty one
    EXPECT_THROW(store->ApplyRemotePage({}, -1), ArgumentOutOfRangeException);
    EXPECT_EQ(store->PullCursor(), 10);
}

TEST_F(JournalTest, AFailingPageLeavesNothingBehind)
{
    // The second value has no quotes and so isn't JSON. The first operation is valid on its own,
    // which makes this a test of the rollback: its row, register and journal entry must go as
    // well, and the cursor must stay at 0.
    const QList<Operation> page = {Remote(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"ok\""_qs, 1),
                                   Remote(u"todo"_qs, u"t2"_qs, u"title"_qs, u"broken"_qs, 2)};
    EXPECT_THROW(store->ApplyRemotePage(page, 5), Quillmere::Foundation::FormatException);
    EXPECT_EQ(store->JournalLength(), 0);
    EXPECT_EQ(store->PullCursor(), 0);
    EXPECT_EQ(Title(u"t1"_qs), u"<none>"_qs);
    EXPECT_EQ(Rows(u"SELECT entity_id FROM field_versions"_qs), QStringList());
    EXPECT_EQ(Rows(u"SELECT token FROM apply_guard"_qs), QStringList());
    EXPECT_EQ(changes, 0);
    // the projection stays guarded after pages, good or failed
    store->ApplyRemotePage({page.front()}, 6);
    EXPECT_EQ(Rows(u"SELECT token FROM apply_guard"_qs), QStringList());
    // A second connection goes to the same file without the store. The page just applied left a
    // row for t1, so the UPDATE has something to hit; SQLite triggers fire per row and would stay
    // silent on an empty table.
    Quillmere::Foundation::SqliteConnection other(folder.File(u"tasks.db"_qs));
    EXPECT_THROW_MESSAGE(other.Execute(u"UPDATE todos SET title = 'x'"_qs), Quillmere::Foundation::SqliteException,
                         u"SQLite Error 19: 'projection tables are written only by applying operations "
                         "(Quillmere.Tasks.Sync.Client)'."_qs);
}

TEST_F(JournalTest, AcknowledgeAndRestamp)
{
    DeviceClock clock(device, time);
    const Operation a = clock.Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"a\""_qs);
    // The gap puts the stamp of a ten minutes below those of b and c, which leaves room to move b
    // down and still keep it above a.
    time->Advance(std::chrono::minutes(10));
    const Operation b = clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"b\""_qs);
    const Operation c = clock.Stamp(u"todo"_qs, u"t2"_qs, u"title"_qs, u"\"c\""_qs);
    store->AppendLocalBatch({a, b, c});
    // Ids that the journal doesn't know are passed over without an error.
    store->Acknowledge({a.OpId, u"unknown"_qs});
    EXPECT_EQ(store->PendingOperations(10), (QList<Operation>{b, c}));
    const int before = changes;

    // The server, an hour behind, refuses b: only the pending rows from b on move, each in its
    // place in the journal, down to just above the acknowledged a; the projection follows the
    // journal.
    const auto pairs = store->RestampAhead(clock, clock.Now() - 3'600'000, 300'000, {b.OpId});
    // Only b was named, but c follows it in the journal and moves too. The server time passed in
    // is fifty minutes before a was stamped, so a itself is ahead of the server; it still stays
    // put because it is acknowledged, and it forms the lower bound for the others.
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].first, b);
    EXPECT_EQ(pairs[1].first, c);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(store->PendingOperations(10), (QList<Operation>{pairs[0].second, pairs[1].second}));
    // Stamps are compared as plain text here, so their text order has to match their order in
    // time: a, then the new b, then the old b.
    EXPECT_LT(QString::compare(a.Hlc, pairs[0].second.Hlc), 0);
    EXPECT_LT(QString::compare(pairs[0].second.Hlc, b.Hlc), 0);
    const auto journal = store->ReadJournalPage(0, 10);
    ASSERT_EQ(journal.size(), 3);
    EXPECT_EQ(journal[0].Operation, a);
    EXPECT_EQ(journal[1].Seq, 2); // same place in the journal
    EXPECT_EQ(journal[1].Operation, pairs[0].second);
    // the projection equals a rebuild from the journal
    const QStringList registers =
        Rows(u"SELECT entity_id || field || hlc || value FROM field_versions ORDER BY 1"_qs);
    // One register for each written field: title and notes of t1, title of t2. The new stamp of c
    // must appear among them, or the registers would still refer to an operation that the journal
    // no longer holds.
    EXPECT_EQ(registers.size(), 3);
    EXPECT_TRUE(registers.join(u'|').contains(pairs[1].second.Hlc));
    store->RebuildProjection();
    EXPECT_EQ(Rows(u"SELECT entity_id || field || hlc || value FROM field_versions ORDER BY 1"_qs), registers);
    EXPECT_EQ(Title(u"t2"_qs), u"c"_qs);

    // An acknowledged row is never re-stamped, named or not; nothing pending: nothing changes.
    store->Acknowledge({pairs[0].second.OpId, pairs[1].second.OpId});
    // Naming a changes nothing, and b and c are acknowledged by now under their new ids, so no row
    // is left to move.
    EXPECT_TRUE(store->RestampAhead(clock, clock.Now() - 3'600'000, 300'000, {a.OpId}).isEmpty());
    EXPECT_EQ(store->ReadJournalPage(0, 10)[0].Operation, a);
}

// The count of this device's own appends moves with each new pending row of a local edit, and with
// nothing a synchronisation writes: a pulled page, acknowledgements, a re-stamp, a set-aside.
TEST_F(JournalTest, OnlyNewLocalEditsMoveTheCountOfOwnAppends)
{
    DeviceClock clock(device, time);
    const Operation a = clock.Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"a\""_qs);
    EXPECT_EQ(store->OwnAppends(), 0);
    store->AppendLocal(a);
    EXPECT_EQ(store->OwnAppends(), 1);
    // The same operation again journals nothing.
    store->AppendLocal(a);
    EXPECT_EQ(store->OwnAppends(), 1);
    const Operation b = clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"b\""_qs);
    const Operation c = clock.Stamp(u"todo"_qs, u"t2"_qs, u"title"_qs, u"\"c\""_qs);
    EXPECT_EQ(store->AppendLocalBatch({b, c}), 2);
    EXPECT_EQ(store->OwnAppends(), 3);

    store->ApplyRemotePage({Remote(u"todo"_qs, u"t3"_qs, u"title"_qs, u"\"pulled\""_qs, 5)}, 1);
    store->ApplyRemotePage({}, 2);
    store->Acknowledge({a.OpId});
    // A re-stamp rewrites pending rows in place instead of adding new ones, so it hands back two
    // pairs and must leave the count at 3.
    const auto pairs = store->RestampAhead(clock, clock.Now() - 3'600'000, 300'000, {b.OpId});
    ASSERT_EQ(pairs.size(), 2);
    SetAsideOperation kept;
    kept.Direction = SetAsideDirection::Push;
    // The re-stamped form of c is set aside, since that is the operation the journal holds after
    // the step above.
    kept.Operation = pairs[1].second;
    kept.Reason = u"too large"_qs;
    store->SetAside({kept});
    EXPECT_EQ(store->OwnAppends(), 3);
}

TEST_F(JournalTest, WinningAppendsDropRepeatReceipts)
{
    auto receipts = [&] {
        return Rows(u"SELECT substr(key, 16) FROM meta WHERE key GLOB 'repeat_receipt:*' ORDER BY key"_qs);
    };
    for (const QString& id : {u"t1"_qs, u"t2"_qs, u"t3"_qs, u"t4"_qs})
        store->SetMeta(u"repeat_receipt:"_qs + id, u"proof"_qs);
    store->AppendLocal(Local(u"checklist_item"_qs, u"i1"_qs, u"placement"_qs,
                             FieldJson::Of(ChecklistPlacement{u"t1"_qs, u"A"_qs}), 10));
    EXPECT_EQ(receipts(), (QStringList{u"t2"_qs, u"t3"_qs, u"t4"_qs})); // the item's new owner
    // The receipt of t1 is put back so that the move has two to drop, that of the old owner t1 and
    // that of the new owner t2.
    store->SetMeta(u"repeat_receipt:t1"_qs, u"proof"_qs);
    // moving the item touches the old and the new owner
    store->AppendLocal(Local(u"checklist_item"_qs, u"i1"_qs, u"placement"_qs,
                             FieldJson::Of(ChecklistPlacement{u"t2"_qs, u"A"_qs}), 11));
    EXPECT_EQ(receipts(), (QStringList{u"t3"_qs, u"t4"_qs}));
    // a losing remote operation leaves the receipt; a winning one drops it
    store->AppendLocal(Local(u"todo"_qs, u"t3"_qs, u"title"_qs, u"\"x\""_qs, 20));
    // The local title at stamp 20 has just won and dropped this receipt, so it is set again before
    // the remote attempts. Stamp 5 then loses and keeps it, and stamp 30 wins and drops it.
    store->SetMeta(u"repeat_receipt:t3"_qs, u"proof"_qs);
    store->ApplyRemotePage({Remote(u"todo"_qs, u"t3"_qs, u"title"_qs, u"\"old\""_qs, 5)}, 1);
    EXPECT_EQ(receipts(), (QStringList{u"t3"_qs, u"t4"_qs}));
    store->ApplyRemotePage({Remote(u"todo"_qs, u"t3"_qs, u"title"_qs, u"\"new\""_qs, 30)}, 2);
    EXPECT_EQ(receipts(), QStringList{u"t4"_qs});
}

TEST_F(JournalTest, FillInboxFlagsOrphansOnce)
{
    // t1: project deleted -> flagged; t2: project trashed but there -> kept; t3: has a When date;
    // t4: area trashed -> flagged; t5: already in the inbox; t6: a series template; t7: completed.
    const QList<Operation> ops = {
        Remote(u"project"_qs, u"pDel"_qs, u"deleted"_qs, u"true"_qs, 1),
        Remote(u"project"_qs, u"pTrash"_qs, u"trashed"_qs, u"true"_qs, 2),
        Remote(u"area"_qs, u"aTrash"_qs, u"trashed"_qs, u"true"_qs, 3),
        Remote(u"todo"_qs, u"t1"_qs, u"placement"_qs, FieldJson::Of(TodoPlacement{u"pDel"_qs, {}, {}, u"B"_qs}), 4),
        Remote(u"todo"_qs, u"t2"_qs, u"placement"_qs, FieldJson::Of(TodoPlacement{u"pTrash"_qs, {}, {}, u"A"_qs}), 5),
        Remote(u"todo"_qs, u"t3"_qs, u"when_date"_qs, u"\"2024-05-02\""_qs, 6),
        Remote(u"todo"_qs, u"t4"_qs, u"placement"_qs, FieldJson::Of(TodoPlacement{{}, {}, u"aTrash"_qs, u"A"_qs}), 7),
        Remote(u"todo"_qs, u"t5"_qs, u"inbox"_qs, u"true"_qs, 8),
        Remote(u"todo"_qs, u"t6"_qs, u"occurrence"_qs, u"0"_qs, 9),
        Remote(u"todo"_qs, u"t7"_qs, u"status"_qs, u"\"completed\""_qs, 10),
    };
    // The rows arrive as a remote page and so are not pending. Whatever PendingOperations returns
    // further down was therefore written by FillInbox.
    store->ApplyRemotePage(ops, 1);
    store->SetMeta(u"inbox_fill_pending"_qs, u"1"_qs);
    // Counts how many clocks were built: one for the first fill, and none for the second, which
    // has nothing to do.
    int made = 0;
    auto factory = [&] {
        ++made;
        return std::make_shared<DeviceClock>(device, time);
    };
    EXPECT_EQ(InboxUpgrade::FillInbox(store, factory), 2);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(Rows(u"SELECT id FROM todos WHERE inbox = 1 ORDER BY id"_qs),
              (QStringList{u"t1"_qs, u"t4"_qs, u"t5"_qs}));
    const auto pending = store->PendingOperations(10);
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].EntityId, u"t4"_qs); // rank order: A before B
    EXPECT_EQ(pending[0].Field, u"inbox"_qs);
    EXPECT_EQ(pending[0].Value, u"true"_qs);
    EXPECT_EQ(pending[0].Device, device);
    EXPECT_FALSE(store->NeedsInboxFill());
    EXPECT_EQ(InboxUpgrade::FillInbox(store, factory), 0);
    EXPECT_EQ(made, 1);
    // The fill is already done at this point, so these calls also show that the arguments are
    // checked before the store is asked whether a fill is needed.
    EXPECT_THROW(InboxUpgrade::FillInbox(nullptr, factory), ArgumentNullException);
    EXPECT_THROW(InboxUpgrade::FillInbox(store, nullptr), ArgumentNullException);
}

TEST_F(JournalTest, TheRefreshHookRunsAfterCommitUnderTheWriterLock)
{
    QStringList seenInside, seenOutside, lockHeld;
    // Minus one can't be a real count, so a hook that never ran would fail the check below instead
    // of passing as 0.
    int changesAtRefresh = -1;
    // The hook holds references to locals of this test and stays registered on the store, so
    // nothing may write to the store after the body ends. lockHeld grows by one entry for each run
    // and doubles as the run counter.
    store->SetSearchRefresh([&](LocalStore& s) {
        lockHeld.append(s.HoldsWriterLock() ? u"held"_qs : u"free"_qs);
        changesAtRefresh = changes;
        seenInside = s.Query<QString>(u"SELECT title FROM todos"_qs, [](const SqliteStatement& r) { return r.Text(0); });
        // Another thread reads through the reader connection: it neither waits for the writer lock
        // held here (joining it would then never return) nor misses the committed row.
        std::thread other([&] {
            seenOutside =
                s.Query<QString>(u"SELECT title FROM todos"_qs, [](const SqliteStatement& r) { return r.Text(0); });
        });
        other.join();
    });
    store->AppendLocal(Local(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"a\""_qs, 1));
    EXPECT_EQ(lockHeld, QStringList{u"held"_qs});
    EXPECT_EQ(changesAtRefresh, 0); // Changed comes after the refresh, once the lock is released
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seenInside, QStringList{u"a"_qs});
    EXPECT_EQ(seenOutside, QStringList{u"a"_qs});
    EXPECT_FALSE(store->HoldsWriterLock());
    // An append that journals nothing skips the refresh as well, so the run count stays at 1.
    store->AppendLocal(Local(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"a\""_qs, 1)); // already journaled
    EXPECT_EQ(lockHeld.size(), 1);
    store->ApplyRemotePage({}, 3); // a page refreshes even when empty
    EXPECT_EQ(lockHeld.size(), 2);
}

TEST_F(JournalTest, FieldValueReadsRegistersOrDefaults)
{
    store->AppendLocal(Local(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"a\""_qs, 1));
    store->AppendLocal(Local(u"todo"_qs, u"t1"_qs, u"migrations"_qs, u"[1]"_qs, 2));
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"t1"_qs, u"title"_qs), u"\"a\""_qs);
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"t1"_qs, u"migrations"_qs), u"[1]"_qs);
    // An entity that was never written reads as the field's default, here the status "open" in its
    // JSON form.
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"nobody"_qs, u"status"_qs), u"\"open\""_qs);
    EXPECT_EQ(store->FieldValue(u"project"_qs, u"t1"_qs, u"title"_qs), u"null"_qs); // the type is part of the read
    // A written migrations register can be read, as with t1 above, but the field has no default to
    // fall back on. For t2, which has no such register, the read throws instead of returning null.
    EXPECT_THROW_MESSAGE(store->FieldValue(u"todo"_qs, u"t2"_qs, u"migrations"_qs),
                         Quillmere::Foundation::ArgumentException, u"Unknown history field 'todo.migrations'."_qs);
}
