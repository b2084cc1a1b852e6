#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <algorithm>
#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Foundation::JsonReader;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Foundation::SqliteStatement;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

// Capability flags are saved per server, so the tests share one name to save them under and to
// switch back to.
const QString Server = u"https://sync.example"_qs;

class LocalActionTest : public ::testing::Test {
protected:
    LocalActionTest()
    {
        store->Changed().Subscribe([this] { ++changes; });
    }

    // Puts in place what an action needs to write journal entries: an account and the flags.
    // Judging by the cases in this file, the flags must be exactly three characters with a 1 in
    // the middle: "010" and "011" turn entries on, while "000", "101" and "0100" don't.
    void EnableJournal(const QString& flags = u"010"_qs, bool withAccount = true)
    {
        if (withAccount)
            store->SaveAccount(u"acct-1"_qs, std::nullopt, QByteArray("token"));
        store->SaveCapabilityFlags(Server, flags);
        // Starts the count again, so that later expectations cover only the action under test,
        // whatever the saves above have raised.
        changes = 0;
    }

    // The default tag makes this an ordinary user action, which is the case that may write journal
    // entries. Tests that prepare data without entries pass another kind or write before
    // EnableJournal.
    LocalActionResult Write(const QList<LocalField>& fields, LocalActionTag tag = {})
    {
        return LocalActions::WriteLocalAction(store.get(), &clock, fields, tag);
    }

    // Reads a single page from the start, in journal order, pending or not. Anything beyond 10000
    // rows would be cut off silently, which is far more than these tests write.
    QList<Operation> Journal()
    {
        QList<Operation> operations;
        for (const auto& entry : store->ReadJournalPage(0, 10000))
            operations.append(entry.Operation);
        return operations;
    }
    QList<Operation> JournalOf(const QString& type)
    {
        QList<Operation> operations = Journal();
        operations.removeIf([&](const Operation& o) { return o.EntityType != type; });
        return operations;
    }
    // Takes the first row without a check, so the query must return at least one. COUNT(*) always
    // does; a plain SELECT is fine only where the row is known to exist.
    std::int64_t Count(const QString& sql)
    {
        return store->Query<std::int64_t>(sql, [](const SqliteStatement& r) { return r.Int64(0); }).front();
    }

    static LocalField F(const QString& id, const QString& field, const QString& value)
    {
        return LocalField{u"todo"_qs, id, field, value};
    }

    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    // Declared after the store because it takes the device id from it. A clock with another id
    // would be refused by WriteLocalAction.
    DeviceClock clock{store->DeviceId(), time};
    int changes = 0;
};

TEST_F(LocalActionTest, ArgumentsAreCheckedInOrder)
{
    const QList<LocalField> fields{F(u"t1"_qs, u"title"_qs, u"\"A\""_qs)};
    try {
        // Both pointers are null here, so the name in the exception shows which one is checked
        // first. The next call passes a real store to reach the check of the clock.
        LocalActions::WriteLocalAction(nullptr, nullptr, fields, {});
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"store"_qs);
    }
    try {
        LocalActions::WriteLocalAction(store.get(), nullptr, fields, {});
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"clock"_qs);
    }

    // Operations stamped by this clock would carry a device id other than the store's, so the
    // action is refused before anything is appended.
    DeviceClock other(u"ffffffffffff"_qs, time);
    try {
        LocalActions::WriteLocalAction(store.get(), &other, fields, {});
        ADD_FAILURE();
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.Message(), u"The action clock must belong to this store."_qs);
        EXPECT_EQ(e.ParamName(), u"clock"_qs);
    }

    // Two values that are no known kind, then a source action whose key is missing, empty or only
    // white space. A key of blanks has to count as missing too.
    const LocalActionTag badTags[] = {
        {static_cast<LocalActionKind>(6), std::nullopt},
        {static_cast<LocalActionKind>(-1), std::nullopt},
        {LocalActionKind::Source, std::nullopt},
        {LocalActionKind::Source, u""_qs},
        {LocalActionKind::Source, u" \t"_qs},
    };
    for (const LocalActionTag& tag : badTags) {
        try {
            LocalActions::WriteLocalAction(store.get(), &clock, fields, tag);
            ADD_FAILURE() << static_cast<int>(tag.Kind);
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.Message(), u"Expected a known origin and a source key for source actions."_qs);
            EXPECT_EQ(e.ParamName(), u"tag"_qs);
        }
    }
    // Checked once for all the refused calls above: none of them got as far as the journal or a
    // Changed signal.
    EXPECT_EQ(store->JournalLength(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(LocalActionTest, EmptyFieldListWritesNothing)
{
    const LocalActionResult result = Write({});
    EXPECT_TRUE(result.Inverse.isEmpty());
    EXPECT_TRUE(result.JournalEntries.isEmpty());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store->JournalLength(), 0);
}

TEST_F(LocalActionTest, CreatingATodoGivesDeletionThenDefaultsAsInverse)
{
    const LocalActionResult result =
        Write({F(u"t1"_qs, u"title"_qs, u"\"Buy milk\""_qs), F(u"t1"_qs, u"status"_qs, u"\"open\""_qs),
               F(u"t1"_qs, u"when_date"_qs, u"\"2024-05-02\""_qs)});
    const QList<LocalField> expected{
        {u"todo"_qs, u"t1"_qs, u"deleted"_qs, u"true"_qs},
        {u"todo"_qs, u"t1"_qs, u"title"_qs, u"null"_qs},
        {u"todo"_qs, u"t1"_qs, u"status"_qs, u"\"open\""_qs},
        {u"todo"_qs, u"t1"_qs, u"when_date"_qs, u"null"_qs},
    };
    EXPECT_EQ(result.Inverse, expected);
    EXPECT_TRUE(result.JournalEntries.isEmpty());
    EXPECT_EQ(changes, 1);
    // Only the three fields were written. The inverses are merely returned, and nothing is
    // journaled for them until a caller writes them.
    EXPECT_EQ(store->PendingCount(), 3);
    const QList<Operation> journal = Journal();
    ASSERT_EQ(journal.size(), 3);
    for (const Operation& op : journal)
        EXPECT_EQ(op.Device, store->DeviceId());
    EXPECT_EQ(journal[0].Field, u"title"_qs);
    EXPECT_EQ(journal[2].Value, u"\"2024-05-02\""_qs);
    // Fake time stands still during the action, yet the stamps still rise from field to field, so
    // the order of the writes survives in the stamps.
    EXPECT_LT(journal[0].Hlc, journal[1].Hlc);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM todos WHERE id = 't1' AND title = 'Buy milk' AND deleted = 0"_qs), 1);
}

TEST_F(LocalActionTest, ReplayingTheInverseBackwardsUndoesTheAction)
{
    Write({F(u"t1"_qs, u"title"_qs, u"\"One\""_qs)});
    const LocalActionResult result = Write({F(u"t1"_qs, u"title"_qs, u"\"Two\""_qs),
                                            F(u"t1"_qs, u"title"_qs, u"\"Three\""_qs),
                                            F(u"t1"_qs, u"notes"_qs, u"\"x\""_qs)});
    // No deletion inverse: the row exists. The second title inverse is the first new value.
    const QList<LocalField> expected{
        {u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"One\""_qs},
        {u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"Two\""_qs},
        {u"todo"_qs, u"t1"_qs, u"notes"_qs, u"null"_qs},
    };
    EXPECT_EQ(result.Inverse, expected);
    QList<LocalField> undo = result.Inverse;
    // The order matters because title was written twice. Backwards, the title goes to "Two" and
    // then to "One", its value before the action; in the listed order it would end at "Two".
    std::reverse(undo.begin(), undo.end());
    Write(undo, {LocalActionKind::HistoryReplay, std::nullopt});
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"t1"_qs, u"title"_qs), u"\"One\""_qs);
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"t1"_qs, u"notes"_qs), u"null"_qs);

    // Undoing a creation deletes the entity.
    const LocalActionResult created = Write({F(u"t2"_qs, u"title"_qs, u"\"New\""_qs)});
    undo = created.Inverse;
    std::reverse(undo.begin(), undo.end());
    Write(undo, {LocalActionKind::HistoryReplay, std::nullopt});
    EXPECT_EQ(Count(u"SELECT deleted FROM todos WHERE id = 't2'"_qs), 1);
}

TEST_F(LocalActionTest, NewEntityInversesOnlyForTablesWithDeleted)
{
    Write({LocalField{u"area"_qs, u"a-old"_qs, u"title"_qs, u"\"Home\""_qs}});
    const QList<LocalField> fields{
        {u"area"_qs, u"a-old"_qs, u"title"_qs, u"\"Work\""_qs},        // exists already
        {u"account"_qs, u"acc"_qs, u"schema_version"_qs, u"3"_qs},       // no "deleted" field
        {u"widget"_qs, u"w1"_qs, u"title"_qs, u"\"x\""_qs},              // no table
        {u"checklist_item"_qs, u"c1"_qs, u"title"_qs, u"\"step\""_qs},   // new
        {u"checklist_item"_qs, u"c1"_qs, u"checked"_qs, u"true"_qs},     // same entity again
        {u"tag"_qs, u"c1"_qs, u"title"_qs, u"\"same id, other type\""_qs}, // new, other type
    };
    // One deletion for each new entity, in the order of first appearance. Type and id together
    // identify an entity, so both fields of the checklist item share one deletion, while the tag
    // with the same id gets its own. The fields are only passed in, not written, so "new" means
    // having no row at the time of the call.
    const QList<LocalField> expected{
        {u"checklist_item"_qs, u"c1"_qs, u"deleted"_qs, u"true"_qs},
        {u"tag"_qs, u"c1"_qs, u"deleted"_qs, u"true"_qs},
    };
    EXPECT_EQ(LocalActions::NewEntityInverses(*store, fields), expected);
}

TEST_F(LocalActionTest, NoChangeJournalUnlessCapabilityAccountAndKindAllowIt)
{
    struct Case {
        const char* name;
        QString flags;
        bool account;
        LocalActionKind kind;
    };
    // "No account" first: the last account id stays known after sign-out.
    const Case cases[] = {
        {"no account", u"010"_qs, false, LocalActionKind::User},
        {"capability off", u"000"_qs, true, LocalActionKind::User},
        {"flags too long", u"0100"_qs, true, LocalActionKind::User},
        {"repeat", u"010"_qs, true, LocalActionKind::Repeat},
        {"backup restore", u"010"_qs, true, LocalActionKind::BackupRestore},
        {"account reset", u"010"_qs, true, LocalActionKind::AccountReset},
        {"history replay", u"010"_qs, true, LocalActionKind::HistoryReplay},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by all the cases, so each one overwrites the flags, while an account
        // saved by one case is still there for the next.
        store->SaveCapabilityFlags(Server, c.flags);
        if (c.account)
            store->SaveAccount(u"acct-1"_qs, std::nullopt, QByteArray("token"));
        const QString id = u"t%1"_qs.arg(++n);
        Write({F(id, u"title"_qs, u"\"x\""_qs)}, {LocalActionKind::Repeat, std::nullopt});
        const qsizetype entriesBefore = JournalOf(u"journal_entry"_qs).size();
        const LocalActionResult result = Write({F(id, u"status"_qs, u"\"completed\""_qs),
                                                F(id, u"trashed"_qs, u"true"_qs)},
                                               {c.kind, std::nullopt});
        EXPECT_TRUE(result.JournalEntries.isEmpty());
        // Two field inverses and nothing else: the row exists, so there is no deletion, and
        // without an entry there is no void-write.
        EXPECT_EQ(result.Inverse.size(), 2);
        EXPECT_EQ(JournalOf(u"journal_entry"_qs).size(), entriesBefore);
    }
    EXPECT_TRUE(JournalOf(u"journal_entry"_qs).isEmpty());
    // The same change as a user action with everything on does write its entry.
    store->SaveCapabilityFlags(Server, u"010"_qs);
    Write({F(u"t-last"_qs, u"title"_qs, u"\"x\""_qs)}, {LocalActionKind::Repeat, std::nullopt});
    EXPECT_EQ(Write({F(u"t-last"_qs, u"status"_qs, u"\"completed\""_qs)}).JournalEntries.size(), 1);
}

TEST_F(LocalActionTest, MetadataReadsTheCurrentServerOrTheStoredOne)
{
    store->SaveAccount(u"acct-1"_qs, std::nullopt, QByteArray("token"));
    // An account alone isn't enough: no flags have been saved yet, so entries stay off.
    EXPECT_FALSE(store->JournalActionMetadata().JournalEnabled);
    store->SaveCapabilityFlags(Server, u"011"_qs);
    LocalStore::ActionMetadata metadata = store->JournalActionMetadata();
    EXPECT_TRUE(metadata.JournalEnabled); // through "capabilities_server"
    EXPECT_EQ(metadata.AccountId, u"acct-1"_qs);
    // This is the moment at which the fake time starts, written with seven fraction digits and a
    // numeric offset. Journal entries carry their creation time in the same form.
    EXPECT_EQ(metadata.CreatedAt, u"2024-05-01T12:00:00.0000000+00:00"_qs);
    // No flags are stored for this server, so entries go off. The flags of the first server are
    // kept, and switching back turns entries on again without another save.
    store->UseCapabilityServer(u"https://other.example"_qs);
    EXPECT_FALSE(store->JournalActionMetadata().JournalEnabled);
    store->UseCapabilityServer(Server);
    EXPECT_TRUE(store->JournalActionMetadata().JournalEnabled);
    store->SaveCapabilityFlags(Server, u"101"_qs);
    EXPECT_FALSE(store->JournalActionMetadata().JournalEnabled);
    // The last account stays known after sign-out.
    store->ClearCredentials();
    EXPECT_EQ(store->JournalActionMetadata().AccountId, u"acct-1"_qs);
}

TEST_F(LocalActionTest, CompletingWritesOneEntryAndItsVoidInverse)
{
    Write({F(u"t1"_qs, u"title"_qs, u"\"A\""_qs)});
    EnableJournal();
    // Moves time past the creation, so that created_at in the entry (12:00:05) shows the time of
    // the completing action and not that of the setup.
    time->Advance(std::chrono::seconds(5));
    const LocalActionResult result = Write({F(u"t1"_qs, u"status"_qs, u"\"completed\""_qs),
                                            F(u"t1"_qs, u"completed_at"_qs, u"\"2024-05-01T12:00:05Z\""_qs)});
    ASSERT_EQ(result.JournalEntries.size(), 1);
    const QString entryId = result.JournalEntries.front();
    // Inverses for status and completed_at, then the void-write. The two fields together describe
    // one change, so completed_at adds no entry of its own.
    ASSERT_EQ(result.Inverse.size(), 3);
    EXPECT_EQ(result.Inverse.back(), (LocalField{u"journal_entry"_qs, entryId, u"void"_qs, u"true"_qs}));
    const QList<Operation> entries = JournalOf(u"journal_entry"_qs);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].EntityId, entryId);
    EXPECT_EQ(entries[0].Field, u"entry"_qs);
    EXPECT_EQ(entries[0].Value,
              u"{\"todo\":\"t1\",\"account\":\"acct-1\",\"kind\":\"change\",\"created_at\":\"2024-05-01T12:00:05.0000000\\u002B00:00\",\"change\":{\"type\":\"completed\"}}"_qs);
    // The entry is the last operation of the action.
    EXPECT_EQ(Journal().back().EntityId, entryId);
    // The entry operation is applied like the others, so it also shows up as a row in
    // journal_entries that is not void.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM journal_entries WHERE todo = 't1' AND void = 0"_qs), 1);
}

TEST_F(LocalActionTest, EntriesFollowTheOrderTodosFirstAppear)
{
    // a and b exist before entries are switched on, so in the action below only c counts as
    // created.
    Write({F(u"a"_qs, u"title"_qs, u"\"A\""_qs), F(u"b"_qs, u"title"_qs, u"\"B\""_qs)});
    EnableJournal();
    const LocalActionResult result =
        Write({F(u"b"_qs, u"notes"_qs, u"\"n\""_qs), F(u"a"_qs, u"status"_qs, u"\"canceled\""_qs),
               F(u"b"_qs, u"deadline"_qs, u"\"2024-06-01\""_qs), F(u"c"_qs, u"title"_qs, u"\"C\""_qs)},
              {LocalActionKind::Source, u"mail"_qs});
    ASSERT_EQ(result.JournalEntries.size(), 4);
    QStringList seen;
    for (const Operation& op : JournalOf(u"journal_entry"_qs)) {
        const auto entry = JsonReader::Parse(op.Value);
        EXPECT_EQ(entry.Find(u"source")->AsString(), u"mail"_qs);
        seen.append(entry.Find(u"todo")->AsString() + u':' + entry.Find(u"change")->Find(u"type")->AsString());
    }
    EXPECT_EQ(seen, (QStringList{u"b:deadline"_qs, u"b:notes"_qs, u"a:canceled"_qs, u"c:created"_qs}));
    // Inverse: the new "c" first, three field inverses, then four void-writes in entry order.
    ASSERT_EQ(result.Inverse.size(), 9);
    EXPECT_EQ(result.Inverse[0], (LocalField{u"todo"_qs, u"c"_qs, u"deleted"_qs, u"true"_qs}));
    // The deletion and one inverse for each of the four fields fill indexes 0 to 4, so the
    // void-writes sit at 5 to 8. Being last, they come first when the list is replayed backwards.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(result.Inverse[5 + i], (LocalField{u"journal_entry"_qs, result.JournalEntries[i], u"void"_qs, u"true"_qs}));
}

TEST_F(LocalActionTest, FailingExtraWriteRollsBackTheFields)
{
    EnableJournal();
    // The extra callback runs in the same transaction as the fields. Its INSERT names a table that
    // doesn't exist, and the error must take the title with it.
    EXPECT_THROW(LocalActions::WriteLocalAction(store.get(), &clock, {F(u"t1"_qs, u"title"_qs, u"\"A\""_qs)}, {},
                                                [](SqliteConnection& db) { db.Execute(u"INSERT INTO nowhere VALUES (1)"_qs); }),
                 Quillmere::Foundation::SqliteException);
    EXPECT_EQ(store->JournalLength(), 0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM todos"_qs), 0);
    EXPECT_EQ(changes, 0);

    // When the extra write succeeds, it commits together with the field, and both share a single
    // Changed signal.
    LocalActions::WriteLocalAction(store.get(), &clock, {F(u"t1"_qs, u"title"_qs, u"\"A\""_qs)}, {},
                                   [](SqliteConnection& db) {
                                       db.Execute(u"INSERT INTO meta (key, value) VALUES ('extra', 'yes')"_qs);
                                   });
    EXPECT_EQ(store->Meta(u"extra"_qs), u"yes"_qs);
    EXPECT_EQ(changes, 1);
}

TEST_F(LocalActionTest, StampErrorAbortsTheWholeAction)
{
    try {
        // The first field is fine and the second has an empty entity id, which fails when it is
        // stamped. The valid one must not be left in the journal, or half an action would be kept.
        Write({F(u"t1"_qs, u"title"_qs, u"\"A\""_qs), F(u""_qs, u"title"_qs, u"\"B\""_qs)});
        ADD_FAILURE();
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"entityId"_qs);
    }
    EXPECT_EQ(store->JournalLength(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(LocalActionTest, ActionsShareOneTransactionThroughCommitLocalAction)
{
    const LocalActionResult joined = store->CommitLocalAction([&](const LocalStore::LocalAppend& append) {
        LocalActionResult first = LocalActions::AppendLocalAction(*store, append, clock,
                                                                  {F(u"t1"_qs, u"title"_qs, u"\"A\""_qs)}, {});
        const LocalActionResult second = LocalActions::AppendLocalAction(
            *store, append, clock, {F(u"t1"_qs, u"title"_qs, u"\"B\""_qs)}, {});
        // Appending the second list keeps the combined inverse in the order of the writes.
        // Replayed backwards, it sets the title to "A", then to null, and finally deletes t1.
        first.Inverse += second.Inverse;
        return first;
    });
    // The second action sees the first one's uncommitted row and value.
    EXPECT_EQ(joined.Inverse, (QList<LocalField>{{u"todo"_qs, u"t1"_qs, u"deleted"_qs, u"true"_qs},
                                                 {u"todo"_qs, u"t1"_qs, u"title"_qs, u"null"_qs},
                                                 {u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"A\""_qs}}));
    EXPECT_EQ(changes, 1);

    // The callback's own result comes back from CommitLocalAction, here an int. append returns
    // whether the operation was new to the journal.
    const int count = store->CommitLocalAction([&](const LocalStore::LocalAppend& append) {
        return append(clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"n\""_qs)) ? 1 : 0;
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(changes, 2);

    // The return type is spelled out because the lambda has no return statement and would
    // otherwise be deduced as void. The exception reaches the caller unchanged, and the operation
    // appended before it is rolled back, so notes keep the value "n".
    EXPECT_THROW(store->CommitLocalAction([&](const LocalStore::LocalAppend& append) -> int {
        append(clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"lost\""_qs));
        throw InvalidOperationException(u"stop"_qs);
    }),
                 InvalidOperationException);
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"t1"_qs, u"notes"_qs), u"\"n\""_qs);
    EXPECT_EQ(changes, 2);
}

TEST_F(LocalActionTest, OtherThreadsAreRefusedBeforeTheLock)
{
    std::thread::id otherId;
    // Only the id of this short-lived thread is needed. It is taken while the test thread is
    // alive, so the two ids differ and the test thread is the one that gets refused.
    std::thread([&] { otherId = std::this_thread::get_id(); }).join();
    store->Threads().SetWriterThreadId(otherId);
    EXPECT_THROW_MESSAGE(Write({F(u"t1"_qs, u"title"_qs, u"\"A\""_qs)}), InvalidOperationException,
                         StoreThreads::RefusalMessage());
    EXPECT_THROW_MESSAGE(store->WriteLocalData([](SqliteConnection&) {}), InvalidOperationException,
                         StoreThreads::RefusalMessage());
    EXPECT_THROW_MESSAGE(store->SaveJournalDeviceCache(u"{}"_qs), InvalidOperationException,
                         StoreThreads::RefusalMessage());
    // A default id belongs to no thread, so this takes back the choice of writer made above.
    store->Threads().SetWriterThreadId({});
    EXPECT_EQ(changes, 0);
}

TEST_F(LocalActionTest, WriteLocalDataHonoursTheUnchangedTest)
{
    const auto write = [](SqliteConnection& db) {
        db.Execute(u"INSERT OR REPLACE INTO meta (key, value) VALUES ('cache', 'v1')"_qs);
    };
    // The second callback tells whether the data is already up to date. Returning true skips the
    // write altogether, so the key stays absent and no Changed is raised.
    store->WriteLocalData(write, [](SqliteConnection&) { return true; });
    EXPECT_FALSE(store->Meta(u"cache"_qs).has_value());
    EXPECT_EQ(changes, 0);
    // No row for the key exists yet, so the value isn't text, the test returns false and the write
    // goes ahead.
    store->WriteLocalData(write, [](SqliteConnection& db) {
        return db.Scalar(u"SELECT value FROM meta WHERE key = 'cache'"_qs).IsText();
    });
    EXPECT_EQ(store->Meta(u"cache"_qs), u"v1"_qs);
    EXPECT_EQ(changes, 1);
    // The first statement succeeds and the second fails, so "v2" has been written inside the
    // transaction and must be rolled back. The old value "v1" stays, and Changed isn't raised.
    EXPECT_THROW(store->WriteLocalData([](SqliteConnection& db) {
        db.Execute(u"INSERT OR REPLACE INTO meta (key, value) VALUES ('cache', 'v2')"_qs);
        db.Execute(u"INSERT INTO nowhere VALUES (1)"_qs);
    }),
                 Quillmere::Foundation::SqliteException);
    EXPECT_EQ(store->Meta(u"cache"_qs), u"v1"_qs);
    EXPECT_EQ(changes, 1);
}

} // namespace
