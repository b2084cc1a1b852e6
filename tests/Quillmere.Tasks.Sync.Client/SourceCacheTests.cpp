#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/InvalidDataException.h"
#include "Quillmere.Tasks.Sync.Client/SourceAccounts.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"
#include "Quillmere.Tasks.Sync.Client/SourcePayloads.h"

#include "tests/Quillmere.Tasks.Sync.Client/SourceTestSupport.h"

#include <functional>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FormatException;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Foundation::SqliteException;
using Quillmere::Tasks::Sources::Abstractions::SourceArea;
using Quillmere::Tasks::Sources::Abstractions::SourceConnection;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;
using Quillmere::Testing::SourceItemOf;

namespace {

const QString Todo = u"todo"_qs;
const QString Stub = u"todo-stub"_qs;
const QString Account = u"acc-1"_qs;

SourceItem FullItem()
{
    SourceItem item = SourceItemOf(u"list-1"_qs, u"task-1"_qs, u"Café \"run\" & <more>"_qs);
    item.Url = QUrl(u"https://tasks.example/täsk?id=1&x=a%20b#frag"_qs, QUrl::StrictMode);
    item.Key = u"T-1"_qs;
    item.Due = Date::FromYmd(2024, 5, 3);
    item.Group = u"Errands"_qs;
    item.Description = u"line one\nline two"_qs;
    item.StatusName = u"Not started"_qs;
    item.Category = u"in_progress"_qs;
    return item;
}

SourceConnection Connection(const QString& account)
{
    return SourceConnection{account, u"me@example.com"_qs,
                            SourceConnection::MakeAreas({{u"list-1"_qs, u"Work"_qs}, {u"list-2"_qs, u"Home"_qs}})};
}

class SourceCacheTest : public Quillmere::Testing::SourceStoreTest {
protected:
    QList<SourceItem> Items(const QString& account = Account, const QString& provider = Todo)
    {
        return SourceCache::SourceItems(store.get(), provider, account);
    }
    void Replace(const QList<SourceItem>& items, const QString& account = Account, const QString& provider = Todo)
    {
        SourceCache::ReplaceSourceItems(store.get(), provider, account, items);
    }
    void Decline(const QString& areaId, const QString& itemId, bool declined = true, const QString& account = Account)
    {
        SourceDeclines::SetSourceDeclined(store.get(), Todo, account, areaId, itemId, declined);
    }
    SourceItemPairs Declined(const QString& account = Account)
    {
        return SourceDeclines::DeclinedSourceItems(store.get(), Todo, account);
    }
};

} // namespace

TEST(SourcePayloadsTest, ItemPayloadWritesEveryMemberInOrder)
{
    SourceItem item = SourceItemOf(u"a"_qs, u"1"_qs, u"Milk"_qs);
    EXPECT_EQ(
        SourcePayloads::ItemPayload(item),
        u"{\"AreaId\":\"a\",\"Id\":\"1\",\"Title\":\"Milk\",\"Url\":\"https://tasks.example/a/1\",\"Key\":null,"
        "\"Status\":\"open\",\"Due\":null,\"Group\":null,\"ChangedAt\":\"2024-05-01T10:00:00.1234567\\u002B02:00\","
        "\"Description\":null,\"StatusName\":null,\"Category\":null}"_qs);
    item.Due = Date::FromYmd(2024, 1, 9);
    item.ChangedAt = *OffsetInstant::Parse(u"2024-05-01T08:00:00Z"_qs);
    const QString text = SourcePayloads::ItemPayload(item);
    EXPECT_TRUE(text.contains(u"\"Due\":\"2024-01-09\""_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\"ChangedAt\":\"2024-05-01T08:00:00.0000000\\u002B00:00\""_qs)) << text.toStdString();
}

TEST(SourcePayloadsTest, ItemsAndConnectionsReadBackEqual)
{
    const SourceItem item = FullItem();
    const auto back = SourcePayloads::ReadItem(SourcePayloads::ItemPayload(item));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, item);
    EXPECT_EQ(back->ChangedAt.OffsetMinutes, 120);
    EXPECT_EQ(back->Url.toString(), item.Url.toString());

    const SourceConnection connection = Connection(u"acc"_qs);
    const auto read = SourcePayloads::ReadConnection(SourcePayloads::ConnectionPayload(connection));
    ASSERT_TRUE(read && read->Areas);
    EXPECT_EQ(read->AccountId, connection.AccountId);
    EXPECT_EQ(read->AccountName, connection.AccountName);
    EXPECT_EQ(*read->Areas, *connection.Areas);

    const SourceConnection noAreas{u"acc"_qs, u"Me"_qs, nullptr};
    EXPECT_EQ(SourcePayloads::ConnectionPayload(noAreas),
              u"{\"AccountId\":\"acc\",\"AccountName\":\"Me\",\"Areas\":null}"_qs);
    EXPECT_EQ(SourcePayloads::ReadConnection(SourcePayloads::ConnectionPayload(noAreas))->Areas, nullptr);
}

TEST(SourcePayloadsTest, NullGivesNoneAndWrongFormsFail)
{
    EXPECT_FALSE(SourcePayloads::ReadItem(u"null"_qs).has_value());
    EXPECT_FALSE(SourcePayloads::ReadConnection(u" null "_qs).has_value());
    for (const QString& bad : {u"{"_qs, u"[]"_qs, u"{\"Title\":5}"_qs, u"{\"Due\":\"2024-13-01\"}"_qs,
                               u"{\"ChangedAt\":\"yesterday\"}"_qs}) {
        EXPECT_THROW(SourcePayloads::ReadItem(bad), FormatException) << bad.toStdString();
    }
    EXPECT_THROW(SourcePayloads::ReadConnection(u"{\"Areas\":{}}"_qs), FormatException);
}

TEST_F(SourceCacheTest, AccountIsStoredReplacedAndRemoved)
{
    EXPECT_FALSE(SourceAccounts::SourceAccount(store.get(), Todo).has_value());
    SourceAccounts::SetSourceAccount(store.get(), Todo, Connection(u"acc-1"_qs));
    auto stored = SourceAccounts::SourceAccount(store.get(), Todo);
    ASSERT_TRUE(stored && stored->Areas);
    EXPECT_EQ(stored->AccountId, u"acc-1"_qs);
    EXPECT_EQ(stored->Areas->size(), 2);
    EXPECT_FALSE(SourceAccounts::SourceAccount(store.get(), Stub).has_value());
    EXPECT_EQ(changes, 1);

    SourceAccounts::SetSourceAccount(store.get(), Todo, std::nullopt);
    EXPECT_FALSE(SourceAccounts::SourceAccount(store.get(), Todo).has_value());
    EXPECT_EQ(changes, 2);

    Exec(u"INSERT INTO source_account(provider,payload) VALUES('todo','null')"_qs);
    EXPECT_THROW_MESSAGE(SourceAccounts::SourceAccount(store.get(), Todo), InvalidDataException,
                         u"Invalid connected source account."_qs);
}

TEST_F(SourceCacheTest, ASecondAccountDropsTheFirstOnesItemsButNotItsDeclinesOrReceipts)
{
    SourceAccounts::SetSourceAccount(store.get(), Todo, Connection(u"acc-1"_qs));
    Replace({SourceItemOf(u"a"_qs, u"1"_qs), SourceItemOf(u"a"_qs, u"2"_qs)}, u"acc-1"_qs);
    Replace({SourceItemOf(u"a"_qs, u"1"_qs)}, u"acc-1"_qs, Stub);
    Decline(u"a"_qs, u"1"_qs, true, u"acc-1"_qs);
    Exec(u"INSERT INTO source_accepted VALUES('todo','acc-1','a','2','t-9')"_qs);

    SourceAccounts::SetSourceAccount(store.get(), Todo, Connection(u"acc-2"_qs));
    EXPECT_TRUE(Items(u"acc-1"_qs).isEmpty());
    EXPECT_EQ(Items(u"acc-1"_qs, Stub).size(), 1); // another provider is left alone
    EXPECT_EQ(Declined(u"acc-1"_qs), (SourceItemPairs{{u"a"_qs, u"1"_qs}}));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM source_accepted"_qs), 1);

    Replace({SourceItemOf(u"b"_qs, u"1"_qs)}, u"acc-2"_qs);
    SourceAccounts::SetSourceAccount(store.get(), Todo, std::nullopt);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM source_item WHERE provider='todo'"_qs), 0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM source_account"_qs), 0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM source_declined"_qs), 1);
}

TEST_F(SourceCacheTest, AnUnchangedListWritesAndSignalsNothing)
{
    const QList<SourceItem> items{FullItem(), SourceItemOf(u"a"_qs, u"2"_qs), SourceItemOf(u"b"_qs, u"1"_qs)};
    Replace(items);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Items(), items);
    Decline(u"a"_qs, u"2"_qs);
    changes = 0;

    std::int64_t writesBefore = 0;
    store->WriteLocalData({}, [&](Quillmere::Foundation::SqliteConnection& db) {
        writesBefore = db.Scalar(u"SELECT total_changes()"_qs).Integer();
        return true;
    });
    // The same instants written with other offsets are the same items.
    QList<SourceItem> same = items;
    same[1].ChangedAt = *OffsetInstant::Parse(u"2024-05-01T08:00:00.1234567Z"_qs);
    Replace(same);
    EXPECT_EQ(changes, 0);
    store->WriteLocalData({}, [&](Quillmere::Foundation::SqliteConnection& db) {
        EXPECT_EQ(db.Scalar(u"SELECT total_changes()"_qs).Integer(), writesBefore);
        return true;
    });
    EXPECT_EQ(Items()[1].ChangedAt.OffsetMinutes, 120);

    // One member changed: rewritten, and the decline of a still cached item stays.
    same[1].Title = u"Renamed"_qs;
    Replace(same);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Items()[1].Title, u"Renamed"_qs);
    EXPECT_EQ(Declined(), (SourceItemPairs{{u"a"_qs, u"2"_qs}}));
}

TEST_F(SourceCacheTest, ReorderingRewritesPositions)
{
    const SourceItem a = SourceItemOf(u"a"_qs, u"1"_qs), b = SourceItemOf(u"a"_qs, u"2"_qs),
                     c = SourceItemOf(u"b"_qs, u"1"_qs);
    Replace({a, b, c});
    Replace({c, a, b});
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Items(), (QList<SourceItem>{c, a, b}));
    EXPECT_EQ(Count(u"SELECT position FROM source_item WHERE area_id='b'"_qs), 0);
}

TEST_F(SourceCacheTest, DeclinesFollowTheCachedItems)
{
    const SourceItem a = SourceItemOf(u"a"_qs, u"1"_qs), b = SourceItemOf(u"a"_qs, u"2"_qs);
    Replace({a, b});
    Decline(u"a"_qs, u"2"_qs);
    Decline(u"a"_qs, u"1"_qs);
    Decline(u"a"_qs, u"1"_qs, true, u"acc-2"_qs); // another account's decline is never touched

    // b vanishes: its decline goes with it, even though the remaining list equals the cache but for b.
    Replace({a});
    EXPECT_EQ(Declined(), (SourceItemPairs{{u"a"_qs, u"1"_qs}}));
    // b comes back: no longer declined.
    Replace({a, b});
    EXPECT_EQ(Declined(), (SourceItemPairs{{u"a"_qs, u"1"_qs}}));

    changes = 0;
    Replace({});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_TRUE(Declined().isEmpty());
    EXPECT_EQ(Declined(u"acc-2"_qs).size(), 1);
    // Nothing cached and nothing declined: the empty list is unchanged.
    Replace({});
    EXPECT_EQ(changes, 1);
}

TEST_F(SourceCacheTest, AStaleDeclineAloneMakesTheListChanged)
{
    const SourceItem a = SourceItemOf(u"a"_qs, u"1"_qs);
    Replace({a});
    Exec(u"INSERT INTO source_declined VALUES('todo','acc-1','a','gone')"_qs);
    changes = 0;
    Replace({a});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(Declined().isEmpty());
}

TEST_F(SourceCacheTest, AccountsAndProvidersKeepTheirOwnItems)
{
    Replace({SourceItemOf(u"a"_qs, u"1"_qs)}, u"acc-1"_qs);
    Replace({SourceItemOf(u"a"_qs, u"1"_qs), SourceItemOf(u"a"_qs, u"2"_qs)}, u"acc-2"_qs);
    Replace({SourceItemOf(u"x"_qs, u"1"_qs)}, u"acc-1"_qs, Stub);
    Replace({}, u"acc-2"_qs);
    EXPECT_EQ(Items(u"acc-1"_qs).size(), 1);
    EXPECT_EQ(Items(u"acc-1"_qs, Stub).front().AreaId, u"x"_qs);
    EXPECT_TRUE(Items(u"acc-2"_qs).isEmpty());
}

TEST_F(SourceCacheTest, EqualPositionsReadByAreaThenItem)
{
    Exec(u"INSERT INTO source_item(provider,account,area_id,item_id,payload) VALUES "
         "('todo','acc-1','b','1','{\"AreaId\":\"b\",\"Id\":\"1\"}'),"
         "('todo','acc-1','a','2','{\"AreaId\":\"a\",\"Id\":\"2\"}'),"
         "('todo','acc-1','a','10','{\"AreaId\":\"a\",\"Id\":\"10\"}')"_qs);
    QStringList order;
    for (const SourceItem& item : Items())
        order.append(item.AreaId + u'/' + item.Id);
    EXPECT_EQ(order, (QStringList{u"a/10"_qs, u"a/2"_qs, u"b/1"_qs}));
}

TEST_F(SourceCacheTest, BadPayloadsFailTheRead)
{
    Exec(
        u"INSERT INTO source_item(provider,account,area_id,item_id,payload) VALUES ('todo','acc-1','a','1','null')"_qs);
    EXPECT_THROW_MESSAGE(Items(), InvalidDataException, u"Invalid cached source item."_qs);
    Exec(u"UPDATE source_item SET payload='{\"Id\":'"_qs);
    EXPECT_THROW(Items(), FormatException);
}

TEST_F(SourceCacheTest, DuplicateItemsRollBackTheWholeReplacement)
{
    const SourceItem a = SourceItemOf(u"a"_qs, u"1"_qs);
    Replace({a});
    Decline(u"a"_qs, u"1"_qs);
    changes = 0;
    EXPECT_THROW(Replace({SourceItemOf(u"b"_qs, u"1"_qs), SourceItemOf(u"b"_qs, u"1"_qs)}), SqliteException);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Items(), QList<SourceItem>{a});
    EXPECT_EQ(Declined().size(), 1);
}

TEST_F(SourceCacheTest, DecliningTwiceOrUndecliningNothingStillCommits)
{
    Decline(u"a"_qs, u"1"_qs);
    Decline(u"a"_qs, u"1"_qs);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM source_declined"_qs), 1);
    Decline(u"a"_qs, u"9"_qs, false);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM source_declined"_qs), 1);
    EXPECT_EQ(changes, 3);
    Decline(u"a"_qs, u"1"_qs, false);
    EXPECT_TRUE(Declined().isEmpty());
}

TEST_F(SourceCacheTest, ArgumentsAreCheckedBeforeAnyWrite)
{
    LocalStore* s = store.get();
    const QString empty = u""_qs;
    const std::vector<std::pair<QString, std::function<void()>>> cases = {
        {u"store"_qs, [&] { SourceCache::ReplaceSourceItems(nullptr, Todo, Account, QList<SourceItem>{}); }},
        {u"provider"_qs, [&] { SourceCache::ReplaceSourceItems(s, empty, Account, QList<SourceItem>{}); }},
        {u"account"_qs, [&] { SourceCache::ReplaceSourceItems(s, Todo, QString(), QList<SourceItem>{}); }},
        {u"items"_qs, [&] { SourceCache::ReplaceSourceItems(s, Todo, Account, std::nullopt); }},
        {u"account"_qs, [&] { SourceCache::SourceItems(s, Todo, empty); }},
        {u"areaId"_qs, [&] { SourceDeclines::SetSourceDeclined(s, Todo, Account, empty, u"1"_qs, true); }},
        {u"itemId"_qs, [&] { SourceDeclines::SetSourceDeclined(s, Todo, Account, u"a"_qs, empty, true); }},
        {u"provider"_qs, [&] { SourceDeclines::DeclinedSourceItems(s, empty, Account); }},
        {u"store"_qs, [&] { SourceAccounts::SourceAccount(nullptr, Todo); }},
        {u"account.AccountId"_qs,
         [&] {
             SourceAccounts::SetSourceAccount(s, Todo, SourceConnection{empty, u"n"_qs, nullptr});
         }},
    };
    for (const auto& [name, call] : cases) {
        try {
            call();
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), name);
        }
    }
    EXPECT_EQ(changes, 0);
}
