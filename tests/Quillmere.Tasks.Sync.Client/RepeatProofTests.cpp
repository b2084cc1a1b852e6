/*
 * Tests the record that ties a completed repeating to-do to the copy made from it, and when that
 * record must vanish. Two meta entries hold it: repeat_successor under the source's id names the
 * copy, and repeat_receipt under the copy's id holds the completion instant and a fingerprint of
 * the copy's state. The fixture creates source s and copy s#2, then the tests change the copy, the
 * source, the clock or the logbook policy and look the pair up again. A lookup succeeds only while
 * the copy is untouched and the completion matches.
 */
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <chrono>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::Stamp;

namespace {

const QString CompletedAt = u"2024-05-01T12:00:00Z"_qs;

// Every test starts with s completed, its copy s#2 with one checklist item, and a recorded proof.
class RepeatProofTest : public ::testing::Test {
protected:
    RepeatProofTest()
    {
        // The completed instance and a checklist item that belongs to nobody yet.
        Local(u"todo"_qs, u"s"_qs, u"title"_qs, u"\"Water plants\""_qs);
        Local(u"todo"_qs, u"s"_qs, u"status"_qs, u"\"completed\""_qs);
        Local(u"todo"_qs, u"s"_qs, u"completed_at"_qs, u"\"2024-05-01T12:00:00Z\""_qs);
        Local(u"checklist_item"_qs, u"loose"_qs, u"title"_qs, u"\"step\""_qs);
        // The row is filled by hand to match the operations above, with only the fields the tests
        // rely on, and is later copied as a pattern for other sources.
        completed.Id = u"s"_qs;
        completed.Status = u"completed"_qs;
        completed.CompletedAt = CompletedAt;
        store->AppendRepeatCreation(completed, u"s#2"_qs,
                                    {Op(u"todo"_qs, u"s#2"_qs, u"title"_qs, u"\"Water plants\""_qs),
                                     Op(u"todo"_qs, u"s#2"_qs, u"occurrence"_qs, u"2"_qs),
                                     Op(u"checklist_item"_qs, u"s#2/c1"_qs, u"title"_qs, u"\"step\""_qs),
                                     Op(u"checklist_item"_qs, u"s#2/c1"_qs, u"placement"_qs,
                                        u"{\"todo_id\":\"s#2\",\"rank\":\"a\"}"_qs)});
    }
    // Each call uses a later stamp than the one before, so a later local write wins over an
    // earlier one on the same field.
    Operation Op(const QString& type, const QString& id, const QString& field, const QString& value)
    {
        return MakeOp(type, id, field, value, Stamp(1'700'000'000'000 + ++ms, 0, store->DeviceId()),
                      store->DeviceId());
    }
    void Local(const QString& type, const QString& id, const QString& field, const QString& value)
    {
        store->AppendLocal(Op(type, id, field, value));
    }
    std::optional<QString> Untouched() { return store->UntouchedRepeatSuccessor(u"s"_qs, CompletedAt); }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // store opens its database there and must outlast it.
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    TodoRow completed;
    qint64 ms = 0;
};

TEST_F(RepeatProofTest, FreshSuccessorIsUntouched)
{
    EXPECT_EQ(Untouched(), u"s#2"_qs);
    EXPECT_EQ(store->Meta(u"repeat_successor:s"_qs), u"s#2"_qs);
    // The receipt is the completion proof, a line break and the fingerprint, so either part can be
    // compared.
    EXPECT_EQ(store->Meta(u"repeat_receipt:s#2"_qs),
              *LocalStore::RepeatCompletionProof(CompletedAt) + u'\n' + store->RepeatVersionFingerprint(u"s#2"_qs));
    // Four operations for the source and the loose item plus four for the copy; the meta entries
    // add no journal rows.
    EXPECT_EQ(store->JournalLength(), 8);
}

// Membership counts as well as content: an item that leaves the copy or joins it changes the copy
// as much as a new title does.
TEST_F(RepeatProofTest, AnyWinningChangeOfTheSuccessorOrItsChecklistDropsTheReceipt)
{
    struct Case {
        const char* name;
        QString type;
        QString id;
        QString field;
        QString value;
    };
    // The order matters because the cases share one store: c1 has to be checked before it is moved
    // out of s#2.
    const Case cases[] = {
        {"title", u"todo"_qs, u"s#2"_qs, u"title"_qs, u"\"Other\""_qs},
        {"checking an item", u"checklist_item"_qs, u"s#2/c1"_qs, u"checked"_qs, u"true"_qs},
        {"moving an item out", u"checklist_item"_qs, u"s#2/c1"_qs, u"placement"_qs,
         u"{\"todo_id\":\"elsewhere\",\"rank\":\"a\"}"_qs},
        {"moving an item in", u"checklist_item"_qs, u"loose"_qs, u"placement"_qs,
         u"{\"todo_id\":\"s#2\",\"rank\":\"b\"}"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case dropped the receipt, so it is recorded again with the fingerprint of
        // the copy as it now stands.
        store->RecordRepeatCreation(completed, u"s#2"_qs);
        ASSERT_EQ(Untouched(), u"s#2"_qs);
        Local(c.type, c.id, c.field, c.value);
        EXPECT_FALSE(Untouched().has_value());
        EXPECT_FALSE(store->Meta(u"repeat_receipt:s#2"_qs).has_value());
    }
}

// A remote title stamped 1000 is older than the local one and loses, so the copy remains
// untouched. The second is stamped later than the fixture's writes, wins and ends the proof.
TEST_F(RepeatProofTest, RemoteOperationsCountOnlyWhenTheyWin)
{
    const QString remote = u"remote000001"_qs;
    store->ApplyRemotePage({MakeOp(u"todo"_qs, u"s#2"_qs, u"title"_qs, u"\"old\""_qs, Stamp(1000, 0, remote), remote)}, 1);
    EXPECT_EQ(Untouched(), u"s#2"_qs);
    store->ApplyRemotePage(
        {MakeOp(u"todo"_qs, u"s#2"_qs, u"title"_qs, u"\"new\""_qs, Stamp(1'800'000'000'000, 0, remote), remote)}, 2);
    EXPECT_FALSE(Untouched().has_value());
}

// Proofs compare instants and not spelling: one second off fails, while 14:00 at +02:00 equals
// 12:00 UTC.
TEST_F(RepeatProofTest, CompletionTextMustMatch)
{
    EXPECT_FALSE(store->UntouchedRepeatSuccessor(u"s"_qs, std::nullopt).has_value());
    EXPECT_FALSE(store->UntouchedRepeatSuccessor(u"s"_qs, u"2024-05-01T12:00:01Z"_qs).has_value());
    EXPECT_FALSE(store->UntouchedRepeatSuccessor(u"other"_qs, CompletedAt).has_value());
    // The same instant written another way is the same proof.
    EXPECT_EQ(store->UntouchedRepeatSuccessor(u"s"_qs, u"2024-05-01T14:00:00+02:00"_qs), u"s#2"_qs);

    // The proof is the completion's tick count as decimal text; absent or unreadable text has
    // none.
    EXPECT_EQ(LocalStore::RepeatCompletionProof(CompletedAt),
              QString::number(*LogbookPolicy::CompletionTicks(QStringView(CompletedAt))));
    EXPECT_FALSE(LocalStore::RepeatCompletionProof(std::nullopt).has_value());
    EXPECT_FALSE(LocalStore::RepeatCompletionProof(u"yesterday"_qs).has_value());

    // A completion without a readable instant records an empty proof.
    TodoRow unreadable = completed;
    unreadable.Id = u"u"_qs;
    unreadable.CompletedAt = u"soon"_qs;
    store->RecordRepeatCreation(unreadable, u"s#3"_qs);
    // The part before the line break is empty, so the receipt begins with the break itself.
    EXPECT_TRUE(store->Meta(u"repeat_receipt:s#3"_qs)->startsWith(u'\n'));
}

TEST_F(RepeatProofTest, ExpiryFollowsTheLogbook)
{
    // "Daily": a completion of today stays pending.
    store->SetLogbookPolicy(LogbookPolicy(u"Daily"_qs));
    store->ExpireRepeatCreationProofs();
    EXPECT_EQ(Untouched(), u"s#2"_qs);
    // Only the clock moves. The completion now lies on an earlier day and is no longer pending
    // under this policy, so both entries go.
    time->Advance(std::chrono::hours(24));
    store->ExpireRepeatCreationProofs();
    EXPECT_FALSE(store->Meta(u"repeat_successor:s"_qs).has_value());
    EXPECT_FALSE(store->Meta(u"repeat_receipt:s#2"_qs).has_value());
}

// Expiry looks at the source to-do: a trashed, deleted, reopened or unknown source loses its
// proof. The copies named here were never written as to-dos, yet kept retains its entries.
TEST_F(RepeatProofTest, ExpiryDropsProofsOfCompletionsNoLongerPending)
{
    store->SetLogbookPolicy(LogbookPolicy(u"Manually"_qs));
    // Other completed to-dos with their own successors.
    for (const QString& id : {u"trashed"_qs, u"deleted"_qs, u"reopened"_qs, u"kept"_qs}) {
        Local(u"todo"_qs, id, u"status"_qs, u"\"completed\""_qs);
        Local(u"todo"_qs, id, u"completed_at"_qs, u"\"2024-05-01T12:00:00Z\""_qs);
        TodoRow row = completed;
        row.Id = id;
        store->RecordRepeatCreation(row, id + u"#2"_qs);
    }
    TodoRow missing = completed;
    missing.Id = u"missing"_qs;
    store->RecordRepeatCreation(missing, u"missing#2"_qs);
    Local(u"todo"_qs, u"trashed"_qs, u"trashed"_qs, u"true"_qs);
    Local(u"todo"_qs, u"deleted"_qs, u"deleted"_qs, u"true"_qs);
    Local(u"todo"_qs, u"reopened"_qs, u"status"_qs, u"\"open\""_qs);

    int changes = 0;
    // Subscribed after the setup writes, so the counter sees only the expiry, which must tidy up
    // without announcing a change.
    store->Changed().Subscribe([&] { ++changes; });
    store->ExpireRepeatCreationProofs();
    EXPECT_EQ(changes, 0);
    const QStringList keys = store->Query<QString>(
        u"SELECT key FROM meta WHERE key LIKE 'repeat_%' ORDER BY key"_qs,
        [](const Quillmere::Foundation::SqliteStatement& r) { return r.Text(0); });
    // The two surviving sources have two entries each; the sort by key puts receipts before
    // successors.
    EXPECT_EQ(keys, (QStringList{u"repeat_receipt:kept#2"_qs, u"repeat_receipt:s#2"_qs,
                                 u"repeat_successor:kept"_qs, u"repeat_successor:s"_qs}));

    // "Immediately": nothing completed is pending any more.
    store->SetLogbookPolicy(LogbookPolicy(u"Immediately"_qs));
    store->ExpireRepeatCreationProofs();
    EXPECT_TRUE(store->Query<QString>(u"SELECT key FROM meta WHERE key LIKE 'repeat_%'"_qs,
                                      [](const Quillmere::Foundation::SqliteStatement& r) { return r.Text(0); })
                    .isEmpty());
}

// RepeatRuleStamp tells a rule that was never written from one that was cleared: a written null
// still has a stamp, which comparing rules by age relies on.
TEST_F(RepeatProofTest, RegisterReads)
{
    EXPECT_TRUE(store->HasTodoRegisters(u"s#2"_qs));
    EXPECT_FALSE(store->HasTodoRegisters(u"never"_qs));
    EXPECT_FALSE(store->HasTodoRegisters(u"s#2/c1"_qs)); // a checklist item, not a to-do
    EXPECT_FALSE(store->RepeatRuleStamp(u"s"_qs).has_value());
    const Operation rule = Op(u"todo"_qs, u"s"_qs, u"repeat_rule"_qs, u"null"_qs);
    store->AppendLocal(rule);
    EXPECT_EQ(store->RepeatRuleStamp(u"s"_qs), rule.Hlc);
}

// The first operation is valid and the second is not, so an unchanged journal shows that the call
// is all or nothing and the good operation was undone too.
TEST_F(RepeatProofTest, FailedCreationLeavesNeitherOperationsNorProof)
{
    const qint64 before = store->JournalLength();
    TodoRow other = completed;
    other.Id = u"x"_qs;
    Operation bad = Op(u"todo"_qs, u"x#2"_qs, u"title"_qs, u"\"T\""_qs);
    bad.Value = u"{not json"_qs;
    EXPECT_ANY_THROW(store->AppendRepeatCreation(
        other, u"x#2"_qs, {Op(u"todo"_qs, u"x#2"_qs, u"notes"_qs, u"\"n\""_qs), bad}));
    EXPECT_EQ(store->JournalLength(), before);
    EXPECT_FALSE(store->Meta(u"repeat_successor:x"_qs).has_value());
}

} // namespace
