/*
 * Checks how the difference between two states of a to-do becomes journal entries, and how a store
 * keeps and returns them. The first half needs no store: it builds before and after states from
 * one base, compares them and reads the type and texts of each change, then the JSON of an entry.
 * The second half writes fields to t1 through local actions on a store in a temporary folder and
 * reads the resulting entries back. Throughout, field values are JSON texts, not plain strings, so
 * a string value carries its own quotes.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/JournalQueries.h"
#include "Quillmere.Tasks.Sync.Client/JournalTodoChanges.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <algorithm>
#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::FormatException;
using Quillmere::Foundation::InvalidOperationException;

namespace {

// The base state that the comparisons start from: an existing open to-do in the Inbox. It is
// filled by position, and every value after the first is a text, so two swapped values would still
// compile and quietly change what the cases test.
JournalTodoState Open()
{
    return JournalTodoState{true,          u"\"open\""_qs, u"false"_qs, u"null"_qs, u"true"_qs,
                            u"null"_qs,    u"false"_qs,    u"null"_qs,  u"null"_qs};
}

// Keeps the order of the changes, so comparing the result with a list checks the sequence as well
// as the set of types.
QStringList Types(const QList<JournalTodoChange>& changes)
{
    QStringList types;
    for (const auto& change : changes)
        types.append(change.Type);
    return types;
}

TEST(ChangeJournalCompare, YieldsChangesInTheirFixedOrder)
{
    struct Case {
        const char* name;
        JournalTodoState before;
        JournalTodoState after;
        QStringList expected;
    };
    // Differs from the base only in Exists. The created state also has a date and a project, which
    // would give "when" and "moved" on a to-do that already existed; here they must be swallowed
    // by "created".
    JournalTodoState missing = Open();
    missing.Exists = false;
    JournalTodoState created = Open();
    created.WhenDate = u"\"2024-05-02\""_qs;
    created.Placement = u"{\"project_id\":\"p1\",\"heading_id\":null,\"area_id\":null,\"rank\":\"a\"}"_qs;

    // Each call changes a fresh copy of the base, so a case differs from it only in the fields its
    // lambda names.
    const auto with = [](auto change) {
        JournalTodoState s = Open();
        change(s);
        return s;
    };
    const JournalTodoState completed = with([](auto& s) { s.Status = u"\"completed\""_qs; });
    const JournalTodoState completedTrashed = with([](auto& s) {
        s.Status = u"\"completed\""_qs;
        s.Trashed = u"true"_qs;
    });
    // Used as the before state: going back to the base changes both status and trashed, which must
    // give two entries, "reopened" ahead of "restored".
    const JournalTodoState canceledTrashed = with([](auto& s) {
        s.Status = u"\"canceled\""_qs;
        s.Trashed = u"true"_qs;
    });
    // Both headings lie in p1, and only heading and rank differ. The place of a to-do is its
    // project, area or Inbox, so h1 to h2 is no move.
    const JournalTodoState inHeadingA = with([](auto& s) {
        s.Placement = u"{\"project_id\":\"p1\",\"heading_id\":\"h1\",\"area_id\":null,\"rank\":\"a\"}"_qs;
    });
    const JournalTodoState inHeadingB = with([](auto& s) {
        s.Placement = u"{\"project_id\":\"p1\",\"heading_id\":\"h2\",\"area_id\":null,\"rank\":\"b\"}"_qs;
    });
    const Case cases[] = {
        {"created hides the rest", missing, created, {u"created"_qs}},
        {"completed", Open(), completed, {u"completed"_qs}},
        {"completed and trashed", Open(), completedTrashed, {u"completed"_qs}},
        {"reopened and restored", canceledTrashed, Open(), {u"reopened"_qs, u"restored"_qs}},
        {"canceled", Open(), with([](auto& s) { s.Status = u"\"canceled\""_qs; }), {u"canceled"_qs}},
        {"status to null", Open(), with([](auto& s) { s.Status = u"null"_qs; }), {}},
        {"unknown status", Open(), with([](auto& s) { s.Status = u"\"someday\""_qs; }), {}},
        {"trashing", Open(), with([](auto& s) { s.Trashed = u"true"_qs; }), {}},
        {"heading move inside a project", inHeadingA, inHeadingB, {}},
        {"evening alone", Open(), with([](auto& s) { s.WhenEvening = u"true"_qs; }), {u"when"_qs}},
        {"deadline", Open(), with([](auto& s) { s.Deadline = u"\"2024-06-01\""_qs; }), {u"deadline"_qs}},
        {"notes formatting", with([](auto& s) { s.Notes = u"\"a\""_qs; }),
         with([](auto& s) { s.Notes = u"\"\\u0061\""_qs; }), {u"notes"_qs}},
        {"everything", canceledTrashed,
         with([](auto& s) {
             // The placement stays null on both sides, so this flag alone accounts for "moved":
             // the place goes from inbox true to inbox false.
             s.Inbox = u"false"_qs;
             s.WhenDate = u"\"2024-05-03\""_qs;
             s.Deadline = u"\"2024-06-01\""_qs;
             s.Notes = u"\"n\""_qs;
         }),
         {u"reopened"_qs, u"restored"_qs, u"moved"_qs, u"when"_qs, u"deadline"_qs, u"notes"_qs}},
        {"nothing", Open(), Open(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Types(JournalTodoChanges::Compare(c.before, c.after)), c.expected);
    }
}

TEST(ChangeJournalCompare, MovedAndWhenCarryTheirTexts)
{
    JournalTodoState after = Open();
    // The area id contains a quote, which has to be escaped again when the id is written into the
    // text of the new place.
    after.Placement = u"{\"project_id\":null,\"heading_id\":null,\"area_id\":\"ar\\\"1\",\"rank\":\"a\"}"_qs;
    after.Inbox = u"false"_qs;
    after.WhenEvening = u"true"_qs;
    const QList<JournalTodoChange> changes = JournalTodoChanges::Compare(Open(), after);
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0], (JournalTodoChange{u"moved"_qs, u"{\"inbox\":true}"_qs, u"{\"area\":\"ar\\\"1\"}"_qs}));
    // Only the evening flag changed, yet both texts carry the date as well, so an entry describes
    // the whole schedule before and after.
    EXPECT_EQ(changes[1], (JournalTodoChange{u"when"_qs, u"{\"when_date\":null,\"when_evening\":false}"_qs,
                                             u"{\"when_date\":null,\"when_evening\":true}"_qs}));
}

TEST(ChangeJournalCompare, PlaceReadsProjectThenAreaThenInbox)
{
    struct Case {
        QString placement;
        QString inbox;
        QString expected;
    };
    // A project wins over an area, and an area over the Inbox flag. An id that is not a string
    // counts as absent, as does a placement that is not an object: project 7 and the array both
    // fall through to the flag. The flag must be the JSON boolean, so the quoted "true" reads as
    // false.
    const Case cases[] = {
        {u"{\"project_id\":\"p1\",\"area_id\":\"a1\"}"_qs, u"true"_qs, u"{\"project\":\"p1\"}"_qs},
        {u"{\"project_id\": null, \"area_id\" : \"a1\"}"_qs, u"false"_qs, u"{\"area\":\"a1\"}"_qs},
        {u"{\"project_id\":null,\"area_id\":null}"_qs, u"true"_qs, u"{\"inbox\":true}"_qs},
        {u"{\"project_id\":7}"_qs, u"false"_qs, u"{\"inbox\":false}"_qs},
        {u"null"_qs, u"\"true\""_qs, u"{\"inbox\":false}"_qs},
        {u"[\"p1\"]"_qs, u"true"_qs, u"{\"inbox\":true}"_qs},
    };
    for (const Case& c : cases) {
        JournalTodoState state = Open();
        state.Placement = c.placement;
        state.Inbox = c.inbox;
        EXPECT_EQ(JournalTodoChanges::Place(state), c.expected) << c.placement.toStdString();
    }
}

TEST(ChangeJournalCompare, BadJsonFails)
{
    JournalTodoState after = Open();
    after.Status = u"{oops"_qs;
    EXPECT_THROW(JournalTodoChanges::Compare(Open(), after), FormatException);
    // Well-formed JSON, but not a string or null, is refused for a status just like broken JSON.
    after.Status = u"3"_qs;
    EXPECT_THROW(JournalTodoChanges::Compare(Open(), after), FormatException);
    // Starts again from the base; otherwise the bad status left in the state could cause the
    // exception and the placement would go untested.
    after = Open();
    after.Placement = u"{\"project_id\":"_qs;
    EXPECT_THROW(JournalTodoChanges::Compare(Open(), after), FormatException);
}

TEST(ChangeJournalEntry, WritesTheExactJson)
{
    // Absent texts and an absent source leave their keys out altogether. The plus sign of the
    // offset is written as an escape, so the comparison is exact to the character.
    EXPECT_EQ(JournalTodoChanges::Entry(u"t1"_qs, u"acc"_qs, u"2024-05-01T12:00:00.0000000+00:00"_qs,
                                        {u"notes"_qs, std::nullopt, std::nullopt}, std::nullopt),
              u"{\"todo\":\"t1\",\"account\":\"acc\",\"kind\":\"change\",\"created_at\":\"2024-05-01T12:00:00.0000000\\u002B00:00\",\"change\":{\"type\":\"notes\"}}"_qs);
    // Here the old value is the JSON text null, not an absent one, so "from" is written with null.
    // Angle brackets and the apostrophe are escaped too.
    EXPECT_EQ(JournalTodoChanges::Entry(u"t<1>"_qs, u"acc"_qs, u"c"_qs,
                                        {u"deadline"_qs, u"null"_qs, u"\"2024-06-01\""_qs}, u"mail's"_qs),
              u"{\"todo\":\"t\\u003C1\\u003E\",\"account\":\"acc\",\"kind\":\"change\",\"created_at\":\"c\",\"change\":{\"type\":\"deadline\",\"from\":null,\"to\":\"2024-06-01\"},\"source\":\"mail\\u0027s\"}"_qs);
    // The texts are embedded as JSON, so a malformed one has to fail instead of spoiling the
    // entry.
    EXPECT_THROW(JournalTodoChanges::Entry(u"t"_qs, u"a"_qs, u"c"_qs, {u"moved"_qs, u"{bad"_qs, u"{}"_qs}, std::nullopt),
                 FormatException);
}

class ChangeJournalStoreTest : public ::testing::Test {
protected:
    ChangeJournalStoreTest()
    {
        store->SaveAccount(u"acct-1"_qs, std::nullopt, QByteArray("token"));
        store->SaveCapabilityFlags(u"https://s"_qs, u"010"_qs);
    }
    // Writes the fields as one action, so they are journaled together. The kind matters: a replay
    // of history voids entries where a user action adds them.
    LocalActionResult Write(const QList<LocalField>& fields, LocalActionKind kind = LocalActionKind::User)
    {
        return LocalActions::WriteLocalAction(store.get(), &clock, fields, {kind, std::nullopt});
    }
    static LocalField F(const QString& field, const QString& value) { return {u"todo"_qs, u"t1"_qs, field, value}; }
    // Returns the whole change JSON of each visible entry, not just its type, with "-" for a row
    // that has no change.
    QStringList JournalTypes()
    {
        QStringList types;
        for (const JournalEntryRow& row : JournalQueries::Journal(store.get(), u"t1"_qs))
            types.append(row.Change.value_or(u"-"_qs));
        return types;
    }

    // Members are built in this order and destroyed in reverse: the store needs the folder and the
    // time, and the clock needs the device id of the opened store.
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    DeviceClock clock{store->DeviceId(), time};
};

TEST_F(ChangeJournalStoreTest, CaptureReadsRegistersAndDefaults)
{
    // Nothing has been written for t1 yet, so this shows the defaults. The placement is expected
    // to be whatever the store itself reports for a missing field.
    EXPECT_EQ(LocalActions::CaptureJournalTodo(*store, u"t1"_qs),
              (JournalTodoState{false, u"\"open\""_qs, u"false"_qs,
                                store->FieldValue(u"todo"_qs, u"t1"_qs, u"placement"_qs), u"false"_qs, u"null"_qs,
                                u"false"_qs, u"null"_qs, u"null"_qs}));
    Write({F(u"title"_qs, u"\"A\""_qs), F(u"deadline"_qs, u"\"2024-06-01\""_qs)});
    const JournalTodoState state = LocalActions::CaptureJournalTodo(*store, u"t1"_qs);
    EXPECT_TRUE(state.Exists);
    EXPECT_EQ(state.Deadline, u"\"2024-06-01\""_qs);
}

TEST_F(ChangeJournalStoreTest, JournalReadsVisibleEntriesInStampOrder)
{
    // Title and date arrive in one action that brings the to-do into being, so the journal gets
    // "created" alone.
    Write({F(u"title"_qs, u"\"A\""_qs), F(u"when_date"_qs, u"\"2024-05-02\""_qs)});
    Write({F(u"notes"_qs, u"\"n\""_qs)});
    const LocalActionResult completed = Write({F(u"status"_qs, u"\"completed\""_qs)});
    EXPECT_EQ(JournalTypes(), (QStringList{u"{\"type\":\"created\"}"_qs, u"{\"type\":\"notes\"}"_qs,
                                           u"{\"type\":\"completed\"}"_qs}));
    const QList<JournalEntryRow> rows = JournalQueries::Journal(store.get(), u"t1"_qs);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].Todo, u"t1"_qs);
    EXPECT_EQ(rows[0].Account, u"acct-1"_qs);
    EXPECT_EQ(rows[0].Kind, u"change"_qs);
    EXPECT_EQ(rows[0].Device, store->DeviceId());
    EXPECT_FALSE(rows[0].Source.has_value());
    EXPECT_FALSE(rows[0].Text.has_value());
    EXPECT_LT(rows[0].CreatedHlc, rows[1].CreatedHlc);

    // Undoing the completion voids its entry.
    QList<LocalField> undo = completed.Inverse;
    // The inverse is replayed back to front, so that the changes are undone in the opposite order.
    std::reverse(undo.begin(), undo.end());
    Write(undo, LocalActionKind::HistoryReplay);
    EXPECT_EQ(JournalTypes().size(), 2);

    // A to-do in the trash shows no journal at all.
    Write({F(u"trashed"_qs, u"true"_qs)});
    EXPECT_TRUE(JournalTypes().isEmpty());
    Write({F(u"trashed"_qs, u"false"_qs)});
    // Restoring brings the earlier entries back into view and adds one of its own at the end;
    // trashing added none.
    EXPECT_EQ(JournalTypes().back(), u"{\"type\":\"restored\"}"_qs);

    EXPECT_THROW(JournalQueries::Journal(nullptr, u"t1"_qs), ArgumentNullException);
}

TEST_F(ChangeJournalStoreTest, DeviceCacheRoundTripsWithoutChanged)
{
    int changes = 0;
    // Counts notifications from here on, so the final zero shows that saving the cache does not
    // announce a change of the store.
    store->Changed().Subscribe([&] { ++changes; });
    EXPECT_FALSE(store->LoadJournalDeviceCache().has_value());
    store->SaveJournalDeviceCache(u"{\"devices\":[]}"_qs);
    EXPECT_EQ(store->LoadJournalDeviceCache(), u"{\"devices\":[]}"_qs);
    EXPECT_EQ(changes, 0);
}

} // namespace
