#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"
#include "Quillmere.Tasks.Sync.Client/History/SourceAcceptanceUndo.h"
#include "Quillmere.Tasks.Sync.Client/History/SourceDeclineUndo.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/JournalQueries.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/SourceAcceptances.h"
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"
#include "Quillmere.Tasks.Sync.Client/SourceLinks.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/SourceTestSupport.h"

#include <atomic>

using namespace Quillmere::Tasks::Sync::Client;
using History::UndoLog;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;
using Quillmere::Testing::SourceItemOf;

namespace {

const QString P = u"todo-stub"_qs;
const QString A = u"acct-1"_qs;

class SourceAcceptanceTest : public Quillmere::Testing::SourceStoreTest {
protected:
    QList<SourceAcceptance> Accept(const QList<SourceItem>& items)
    {
        return SourceAcceptances::AcceptSourceItems(store.get(), &clock, P, A, items, u"Untitled"_qs);
    }
    QString Field(const QString& id, const QString& field) { return store->FieldValue(u"todo"_qs, id, field); }
    std::optional<QString> Rank(const QString& id)
    {
        return FieldJsonContext::Deserialize<std::optional<TodoPlacement>>(Field(id, u"placement"_qs))->Rank;
    }
    void SeedInboxTodo(const QString& id, const QString& rank)
    {
        LocalActions::WriteLocalAction(
            store.get(), &clock,
            {{u"todo"_qs, id, u"title"_qs, FieldJson::Of(u"Seed"_qs)},
             {u"todo"_qs, id, u"placement"_qs, FieldJson::Of(TodoPlacement{{}, {}, {}, rank})},
             {u"todo"_qs, id, u"inbox"_qs, FieldJson::Of(true)}},
            {});
    }

    DeviceClock clock{store->DeviceId(), time};
};

TEST_F(SourceAcceptanceTest, ArgumentsNameTheParameter)
{
    const QList<SourceItem> items{SourceItemOf(u"l"_qs, u"1"_qs)};
    SourceItem relative = SourceItemOf(u"l"_qs, u"2"_qs);
    relative.Url = QUrl(u"/l/2"_qs);
    struct Case {
        std::function<void()> Call;
        QString Param;
        bool Null;
    };
    const QList<Case> cases{
        {[&] { SourceAcceptances::AcceptSourceItems(nullptr, &clock, P, A, items, u"U"_qs); }, u"store"_qs, true},
        {[&] { SourceAcceptances::AcceptSourceItems(store.get(), nullptr, P, A, items, u"U"_qs); }, u"clock"_qs, true},
        {[&] { SourceAcceptances::AcceptSourceItems(store.get(), &clock, QString(), A, items, u"U"_qs); },
         u"provider"_qs, true},
        {[&] { SourceAcceptances::AcceptSourceItems(store.get(), &clock, P, u""_qs, items, u"U"_qs); }, u"account"_qs,
         false},
        {[&] { SourceAcceptances::AcceptSourceItems(store.get(), &clock, P, A, items, u""_qs); }, u"untitled"_qs,
         false},
        {[&] {
             Accept({SourceItemOf(u"l"_qs, u"3"_qs), relative});
         },
         u"items"_qs, false},
        {[&] { SourceAcceptances::UndoSourceAcceptance(store.get(), nullptr, {}); }, u"clock"_qs, true},
        {[&] { SourceAcceptances::RestoreSourceAcceptance(nullptr, &clock, {}); }, u"store"_qs, true},
        {[&] {
             SourceAcceptances::UndoSourceAcceptance(store.get(), &clock,
                                                     {SourceAcceptance{P, A, u"l"_qs, QString(), u"t"_qs, {}}});
         },
         u"receipts"_qs, true},
        {[&] { SourceAcceptances::AcceptedSourceItems(store.get(), P, u""_qs); }, u"account"_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Param.toStdString());
        try {
            c.Call();
            ADD_FAILURE() << "no error";
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), c.Param);
            EXPECT_EQ(dynamic_cast<const ArgumentNullException*>(&e) != nullptr, c.Null);
        }
    }
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM todos"_qs), 0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM source_accepted"_qs), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(SourceAcceptanceTest, TodoFieldsFollowTheItem)
{
    const Date today = store->LocalToday();
    struct Case {
        QString Name;
        std::optional<Date> Due;
        QString Inbox;
        QString Deadline; // empty: none written
    };
    const QList<Case> cases{
        {u"yesterday"_qs, today.AddDays(-1), u"false"_qs, u"\"2024-04-30\""_qs},
        {u"today"_qs, today, u"false"_qs, u"\"2024-05-01\""_qs},
        {u"tomorrow"_qs, today.AddDays(1), u"true"_qs, u"\"2024-05-02\""_qs},
        {u"none"_qs, std::nullopt, u"true"_qs, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        SourceItem item = SourceItemOf(u"l"_qs, c.Name, u"Write the report"_qs);
        item.Due = c.Due;
        item.Key = u"K-1"_qs;
        item.StatusName = u"In progress"_qs;
        item.Category = u"in_progress"_qs;
        item.Description = u"Line one\nline two"_qs;
        const auto receipts = Accept({item});
        ASSERT_EQ(receipts.size(), 1);
        const QString id = receipts[0].TodoId;
        EXPECT_EQ(receipts[0], (SourceAcceptance{P, A, u"l"_qs, c.Name, id, {}}));
        EXPECT_EQ(Field(id, u"title"_qs), u"\"Write the report\""_qs);
        EXPECT_EQ(Field(id, u"inbox"_qs), c.Inbox);
        EXPECT_EQ(Field(id, u"notes"_qs),
                  FieldJson::Of(u"<https://tasks.example/l/"_qs + c.Name + u">\n\nLine one\nline two"_qs));
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM todos WHERE deadline IS NULL AND id='"_qs + id + u"'"_qs),
                  c.Deadline.isEmpty() ? 1 : 0);
        if (!c.Deadline.isEmpty()) {
            EXPECT_EQ(Field(id, u"deadline"_qs), c.Deadline);
        }
        const QString expectedLink =
            u"{\"source\":\"todo-stub\",\"account\":\"acct-1\",\"area_id\":\"l\",\"id\":\""_qs + c.Name +
            u"\",\"url\":\"https://tasks.example/l/"_qs + c.Name +
            u"\",\"key\":\"K-1\",\"title\":\"Write the report\",\"status_name\":\"In progress\","
            u"\"category\":\"in_progress\",\"changed_at\":\"2024-05-01T10:00:00.1234567\\u002B02:00\"}"_qs;
        EXPECT_EQ(Field(id, u"source_link"_qs), expectedLink);
    }
    // Only the planned fields were written for the to-dos.
    EXPECT_EQ(Count(u"SELECT COUNT(DISTINCT field) FROM field_versions WHERE entity_type='todo'"_qs), 6);
}

TEST_F(SourceAcceptanceTest, FallbacksForTitleDescriptionStatusAndCategory)
{
    SourceItem item = SourceItemOf(u"l"_qs, u"1"_qs, u"   "_qs);
    item.Description = u""_qs;
    item.Status = u"open"_qs;
    const auto receipts = Accept({item});
    ASSERT_EQ(receipts.size(), 1);
    const QString id = receipts[0].TodoId;
    EXPECT_EQ(Field(id, u"title"_qs), u"\"Untitled\""_qs);
    EXPECT_EQ(Field(id, u"notes"_qs), FieldJson::Of(u"<https://tasks.example/l/1>"_qs));
    const auto link = FieldJsonContext::Deserialize<std::optional<SourceLink>>(Field(id, u"source_link"_qs));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->Title, u"   "_qs);
    EXPECT_EQ(link->StatusName, u"open"_qs);
    EXPECT_EQ(link->Category, u"unknown"_qs);
    EXPECT_EQ(link->Key, std::nullopt);
}

TEST_F(SourceAcceptanceTest, RepeatedAcceptedAndDeclinedItemsAreSkipped)
{
    const auto first = Accept(
        {SourceItemOf(u"l"_qs, u"1"_qs), SourceItemOf(u"l"_qs, u"1"_qs, u"Again"_qs), SourceItemOf(u"m"_qs, u"1"_qs)});
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].ItemId, u"1"_qs);
    EXPECT_EQ(first[1].AreaId, u"m"_qs);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM todos"_qs), 2);
    EXPECT_EQ(Field(first[0].TodoId, u"title"_qs), u"\"Item 1\""_qs);
    EXPECT_EQ(SourceAcceptances::AcceptedSourceItems(store.get(), P, A),
              (SourceItemPairs{{u"l"_qs, u"1"_qs}, {u"m"_qs, u"1"_qs}}));
    EXPECT_TRUE(SourceAcceptances::AcceptedSourceItems(store.get(), P, u"other"_qs).isEmpty());

    SourceDeclines::SetSourceDeclined(store.get(), P, A, u"l"_qs, u"2"_qs, true);
    const std::int64_t journal = store->JournalLength();
    changes = 0;
    EXPECT_TRUE(Accept({SourceItemOf(u"l"_qs, u"1"_qs), SourceItemOf(u"l"_qs, u"2"_qs)}).isEmpty());
    EXPECT_TRUE(Accept({}).isEmpty());
    EXPECT_EQ(store->JournalLength(), journal);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM source_accepted"_qs), 2);
}

TEST_F(SourceAcceptanceTest, NewTodosComeBeforeTheInboxInItemOrder)
{
    // First into an empty Inbox, then into one holding seeded to-dos and the first acceptance's.
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "seeded" : "empty");
        if (seeded) {
            const QString middle = Quillmere::Tasks::Sync::Core::Rank::Between(QString(), QString(), clock.RankDigit());
            SeedInboxTodo(u"s1"_qs, middle);
            SeedInboxTodo(u"s2"_qs, Quillmere::Tasks::Sync::Core::Rank::Between(QString(), middle, clock.RankDigit()));
        }
        QString top;
        for (const TodoRow& row : store->Inbox(store->LocalToday()))
            if (row.Rank && (top.isNull() || *row.Rank < top))
                top = *row.Rank;
        EXPECT_EQ(top.isNull(), !seeded);
        const QString area = seeded ? u"b"_qs : u"a"_qs;
        const auto receipts =
            Accept({SourceItemOf(area, u"1"_qs), SourceItemOf(area, u"2"_qs), SourceItemOf(area, u"3"_qs)});
        ASSERT_EQ(receipts.size(), 3);
        QStringList ranks;
        for (const auto& r : receipts)
            ranks.append(Rank(r.TodoId).value_or(QString()));
        EXPECT_FALSE(ranks[0].isEmpty());
        EXPECT_LT(ranks[0], ranks[1]);
        EXPECT_LT(ranks[1], ranks[2]);
        if (seeded) {
            EXPECT_LT(ranks[2], top);
        }
        EXPECT_EQ(store->Inbox(store->LocalToday()).front().Id, receipts[0].TodoId);
    }
}

TEST_F(SourceAcceptanceTest, ReceiptsCarryTheJournalEntriesOfTheirTodos)
{
    store->SaveAccount(u"acct-9"_qs, std::nullopt, QByteArray("token"));
    store->SaveCapabilityFlags(u"https://sync.example"_qs, u"010"_qs);
    const auto receipts = Accept({SourceItemOf(u"l"_qs, u"1"_qs), SourceItemOf(u"l"_qs, u"2"_qs)});
    ASSERT_EQ(receipts.size(), 2);
    for (const auto& r : receipts) {
        QStringList ids;
        for (const auto& entry : JournalQueries::Journal(store.get(), r.TodoId))
            ids.append(entry.Id);
        EXPECT_FALSE(ids.isEmpty());
        EXPECT_EQ(r.JournalEntries, ids);
    }
}

TEST_F(SourceAcceptanceTest, UndoAndRestoreSkipReceiptsInAnotherState)
{
    const auto first = Accept({SourceItemOf(u"l"_qs, u"1"_qs)});
    ASSERT_EQ(first.size(), 1);
    SourceAcceptances::UndoSourceAcceptance(store.get(), &clock, first + first); // counts once
    EXPECT_EQ(Field(first[0].TodoId, u"deleted"_qs), u"true"_qs);
    EXPECT_TRUE(SourceAcceptances::AcceptedSourceItems(store.get(), P, A).isEmpty());

    // Accepted again into another to-do: the old receipt neither undoes nor restores anything.
    const auto second = Accept({SourceItemOf(u"l"_qs, u"1"_qs)});
    ASSERT_EQ(second.size(), 1);
    ASSERT_NE(second[0].TodoId, first[0].TodoId);
    const std::int64_t journal = store->JournalLength();
    EXPECT_EQ(SourceAcceptances::UndoSourceAcceptance(store.get(), &clock, first), LocalActionResult{});
    EXPECT_EQ(SourceAcceptances::RestoreSourceAcceptance(store.get(), &clock, first), LocalActionResult{});
    EXPECT_EQ(store->JournalLength(), journal);
    EXPECT_EQ(Field(second[0].TodoId, u"deleted"_qs), u"false"_qs);
    EXPECT_EQ(Field(first[0].TodoId, u"deleted"_qs), u"true"_qs);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM source_accepted"_qs), 1);
}

// The undo steps replayed by the undo log on the writer thread.
class SourceUndoTest : public Quillmere::Testing::SourceStoreTest {
protected:
    ~SourceUndoTest() override { writer->Dispose(); }
    void Flush() { ASSERT_TRUE(writer->Flush().result()); }

    template <typename T> T OnWriter(std::function<T(LocalStore&)> job)
    {
        return writer->Run<T>(std::move(job)).result();
    }

    // What the incoming panel does: one job accepting the items and filling the entry's local inverse.
    UndoLog::EntryPtr AcceptEntry(const QList<SourceItem>& items)
    {
        auto entry = std::make_shared<History::UndoEntry>();
        undo.Push(entry);
        OnWriter<bool>([&](LocalStore& s) {
            const auto receipts = std::make_shared<const QList<SourceAcceptance>>(
                SourceAcceptances::AcceptSourceItems(&s, clock.get(), P, A, items, u"Untitled"_qs));
            entry->LocalInverse.append(std::make_shared<History::SourceAcceptanceUndo>(clock, receipts, false));
            return true;
        });
        return entry;
    }
    UndoLog::EntryPtr DeclineEntry(const QList<SourceItemPair>& pairs)
    {
        auto entry = std::make_shared<History::UndoEntry>();
        undo.Push(entry);
        OnWriter<bool>([&](LocalStore& s) {
            for (const auto& [area, id] : pairs)
                entry->LocalInverse.append(History::SourceDeclineUndo(P, A, area, id, true).Apply(s));
            return true;
        });
        return entry;
    }
    QString Deleted(const QString& id) { return store->FieldValue(u"todo"_qs, id, u"deleted"_qs); }
    SourceItemPairs Accepted() { return SourceAcceptances::AcceptedSourceItems(store.get(), P, A); }
    SourceItemPairs Declined() { return SourceDeclines::DeclinedSourceItems(store.get(), P, A); }

    std::shared_ptr<DeviceClock> clock = std::make_shared<DeviceClock>(store->DeviceId(), time);
    std::unique_ptr<StoreWriter> writer = std::make_unique<StoreWriter>(store);
    UndoLog undo{*writer, store, [this] { return clock; }, [] { return true; }};
};

TEST_F(SourceUndoTest, AcceptanceUndoesAndRedoesThroughTheLog)
{
    OnWriter<bool>([](LocalStore& s) {
        s.SaveAccount(u"acct-9"_qs, std::nullopt, QByteArray("token"));
        s.SaveCapabilityFlags(u"https://sync.example"_qs, u"010"_qs);
        return true;
    });
    AcceptEntry({SourceItemOf(u"l"_qs, u"1"_qs), SourceItemOf(u"l"_qs, u"2"_qs)});
    const QString todo = store
                             ->Query<QString>(u"SELECT todo_id FROM source_accepted WHERE item_id='1'"_qs,
                                              [](const Quillmere::Foundation::SqliteStatement& r) { return r.Text(0); })
                             .front();
    const QString entry = JournalQueries::Journal(store.get(), todo).front().Id;
    const auto voided = [&] { return store->FieldValue(u"journal_entry"_qs, entry, u"void"_qs); };

    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    Flush();
    EXPECT_EQ(Deleted(todo), u"true"_qs);
    EXPECT_EQ(voided(), u"true"_qs);
    EXPECT_TRUE(Accepted().isEmpty());

    undo.Replay(undo.PopRedo(), UndoLog::Stack::Undo);
    Flush();
    EXPECT_EQ(Deleted(todo), u"false"_qs);
    EXPECT_EQ(voided(), u"false"_qs);
    EXPECT_EQ(Accepted(), (SourceItemPairs{{u"l"_qs, u"1"_qs}, {u"l"_qs, u"2"_qs}}));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM todos WHERE deleted=0"_qs), 2);

    // Undo again, then the item is accepted anew: redoing the old entry leaves the new to-do alone.
    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    Flush();
    const auto redo = undo.PopRedo();
    AcceptEntry({SourceItemOf(u"l"_qs, u"1"_qs)});
    undo.Replay(redo, UndoLog::Stack::Undo);
    Flush();
    EXPECT_EQ(Deleted(todo), u"true"_qs);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM todos WHERE deleted=0"_qs), 2); // the new one and item 2 again
    EXPECT_EQ(Accepted(), (SourceItemPairs{{u"l"_qs, u"1"_qs}, {u"l"_qs, u"2"_qs}}));
    EXPECT_NE(store
                  ->Query<QString>(u"SELECT todo_id FROM source_accepted WHERE item_id='1'"_qs,
                                   [](const Quillmere::Foundation::SqliteStatement& r) { return r.Text(0); })
                  .front(),
              todo);
}

TEST_F(SourceUndoTest, DeclineUndoRestoresThePreviousMark)
{
    OnWriter<bool>([](LocalStore& s) { // declined already
        SourceDeclines::SetSourceDeclined(&s, P, A, u"l"_qs, u"2"_qs, true);
        return true;
    });
    DeclineEntry({{u"l"_qs, u"1"_qs}, {u"l"_qs, u"2"_qs}});
    EXPECT_EQ(Declined(), (SourceItemPairs{{u"l"_qs, u"1"_qs}, {u"l"_qs, u"2"_qs}}));

    undo.Replay(undo.Pop(), UndoLog::Stack::Redo);
    Flush();
    EXPECT_EQ(Declined(), (SourceItemPairs{{u"l"_qs, u"2"_qs}}));
    undo.Replay(undo.PopRedo(), UndoLog::Stack::Undo);
    Flush();
    EXPECT_EQ(Declined(), (SourceItemPairs{{u"l"_qs, u"1"_qs}, {u"l"_qs, u"2"_qs}}));
}

TEST_F(SourceUndoTest, StepsCompareByValueAndIdentity)
{
    const auto receipts = std::make_shared<const QList<SourceAcceptance>>();
    const History::SourceAcceptanceUndo step(clock, receipts, false);
    EXPECT_TRUE(step.Equals(History::SourceAcceptanceUndo(clock, receipts, false)));
    EXPECT_FALSE(step.Equals(History::SourceAcceptanceUndo(clock, receipts, true)));
    EXPECT_FALSE(
        step.Equals(History::SourceAcceptanceUndo(clock, std::make_shared<const QList<SourceAcceptance>>(), false)));
    EXPECT_FALSE(step.Equals(History::SourceDeclineUndo(P, A, u"l"_qs, u"1"_qs, false)));
    const History::SourceDeclineUndo decline(P, A, u"l"_qs, u"1"_qs, true);
    EXPECT_TRUE(decline.Equals(History::SourceDeclineUndo(P, A, u"l"_qs, u"1"_qs, true)));
    EXPECT_FALSE(decline.Equals(History::SourceDeclineUndo(P, A, u"l"_qs, u"2"_qs, true)));
    EXPECT_THROW(History::SourceAcceptanceUndo(nullptr, receipts, true), ArgumentNullException);
    EXPECT_THROW(OnWriter<bool>([](LocalStore& s) {
                     History::SourceDeclineUndo(P, u""_qs, u"l"_qs, u"1"_qs, true).Apply(s);
                     return true;
                 }),
                 ArgumentException);
}

TEST(SourceLinkUrlTest, AbsoluteUrlTextIsFullyEncoded)
{
    struct Case {
        QString Input;
        QString Text; // empty: refused
    };
    const QList<Case> cases{
        {u"https://tasks.example/l/1"_qs, u"https://tasks.example/l/1"_qs},
        {u"https://Tasks.Example/a b?q=x y#frag"_qs, u"https://tasks.example/a%20b?q=x%20y#frag"_qs},
        {u"https://tasks.example/\u00e4"_qs, u"https://tasks.example/%C3%A4"_qs},
        {u"/l/1"_qs, QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input.toStdString());
        if (c.Text.isEmpty())
            EXPECT_THROW(SourceLinks::AbsoluteUrlText(QUrl(c.Input), u"url"_qs), ArgumentException);
        else
            EXPECT_EQ(SourceLinks::AbsoluteUrlText(QUrl(c.Input), u"url"_qs), c.Text);
    }
}

} // namespace
