/*
 * Checks to-do search from the public call down to its parts. The fixture writes to-dos, projects,
 * areas and contacts into a store and reads back the ids that SearchTodos returns, in rank order,
 * to settle ranking, scope and argument handling. Two further groups work without a store: one
 * drives the cache through its use, refill and failure, the other asks single candidates for their
 * keys. The cache matters to the store tests as well, since a search after a write must already
 * see that write.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SearchCache.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <stdexcept>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Testing::QueryStore;

namespace {

class SearchTest : public ::testing::Test {
protected:
    QueryStore q;
    // The default limit is far above the few to-dos a test writes, so a test sees all matches
    // unless it passes its own limit.
    QStringList Find(const QString& text, const QStringList& readings = {}, int limit = 1000)
    {
        return QueryStore::Ids(q.store->SearchTodos(text, readings, limit));
    }
};

} // namespace

TEST_F(SearchTest, RanksTitleBeforeNotesOpenBeforeClosedAndQualityThenScopeOrder)
{
    q.Todo(u"contains"_qs, u"call the plumber"_qs, u"a"_qs);
    q.Todo(u"prefix"_qs, u"Plumber invoice"_qs, u"b"_qs);
    q.Todo(u"notesOnly"_qs, u"unrelated"_qs, u"c"_qs);
    q.Field(u"notesOnly"_qs, u"notes"_qs, QueryStore::Text(u"ask the plumber"_qs));
    q.Todo(u"closedPrefix"_qs, u"plumber paid"_qs, u"d"_qs);
    q.Finish(u"closedPrefix"_qs, u"completed"_qs, u"2024-04-01T10:00:00Z"_qs);
    q.Todo(u"closedContains"_qs, u"old plumber note"_qs, u"e"_qs);
    q.Finish(u"closedContains"_qs, u"canceled"_qs, u"2024-04-01T10:00:00Z"_qs);
    // Written before equalB but with the later rank, "g" against "f", so the expected order can
    // only come from the rank and not from the order of writing.
    q.Todo(u"equalA"_qs, u"plumbing x"_qs, u"g"_qs);
    q.Todo(u"equalB"_qs, u"plumbing y"_qs, u"f"_qs);
    q.Todo(u"reading"_qs, u"здрасте"_qs, u"h"_qs);

    // The blanks around the query are ignored. notesOnly is open yet comes last, behind both
    // closed to-dos, because a match outside the title weighs more than being closed.
    EXPECT_EQ(Find(u"  plumber "_qs), (QStringList{u"prefix"_qs, u"contains"_qs, u"closedPrefix"_qs,
                                                  u"closedContains"_qs, u"notesOnly"_qs}));
    EXPECT_EQ(Find(u"plumbing"_qs), (QStringList{u"equalB"_qs, u"equalA"_qs}));
    // The limit keeps the two best of the ranking above, and the upper-case query finds the same
    // to-dos.
    EXPECT_EQ(Find(u"PLUMBER"_qs, {}, 2), (QStringList{u"prefix"_qs, u"contains"_qs}));
    // a reading match ranks after every direct match
    EXPECT_EQ(Find(u"plumbing"_qs, {u"здрас"_qs}), (QStringList{u"equalB"_qs, u"equalA"_qs, u"reading"_qs}));
}

TEST_F(SearchTest, PersonNameMatchesDirectlyButNotByReading)
{
    q.Put(u"contact"_qs, u"c1"_qs, u"title"_qs, QueryStore::Text(u"Annika"_qs));
    q.Todo(u"t"_qs, u"send letter"_qs, u"a"_qs);
    q.Field(u"t"_qs, u"contact_id"_qs, QueryStore::Text(u"c1"_qs));
    // The to-do's own text has no "annika"; the match comes from the title of the contact that its
    // contact_id names.
    EXPECT_EQ(Find(u"annika"_qs), QStringList{u"t"_qs});
    EXPECT_TRUE(Find(u"zzz"_qs, {u"annika"_qs}).isEmpty());
    // Trashing the contact changes no field of the to-do, yet its name must stop matching.
    q.Flag(u"contact"_qs, u"c1"_qs, u"trashed"_qs);
    EXPECT_TRUE(Find(u"annika"_qs).isEmpty());
}

TEST_F(SearchTest, ScopeLeavesOutTrashedContainersTemplatesAndTrashedTodos)
{
    q.Area(u"binnedArea"_qs, u"x"_qs);
    q.Flag(u"area"_qs, u"binnedArea"_qs, u"trashed"_qs);
    q.Project(u"binnedProject"_qs, u"x"_qs);
    q.Flag(u"project"_qs, u"binnedProject"_qs, u"trashed"_qs);
    q.Project(u"deletedProject"_qs, u"x"_qs);
    q.Flag(u"project"_qs, u"deletedProject"_qs, u"deleted"_qs);
    q.Todo(u"inBinnedArea"_qs, u"needle 1"_qs);
    q.Place(u"inBinnedArea"_qs, {}, {}, u"binnedArea"_qs, u"a"_qs);
    q.Todo(u"inBinnedProject"_qs, u"needle 2"_qs);
    q.Place(u"inBinnedProject"_qs, u"binnedProject"_qs, {}, {}, u"b"_qs);
    q.Todo(u"inDeletedProject"_qs, u"needle 3"_qs);
    q.Place(u"inDeletedProject"_qs, u"deletedProject"_qs, {}, {}, u"c"_qs);
    q.Todo(u"trashed"_qs, u"needle 4"_qs, u"d"_qs);
    q.Flag(u"todo"_qs, u"trashed"_qs, u"trashed"_qs);
    q.Todo(u"template"_qs, u"needle 5"_qs, u"e"_qs);
    q.Field(u"template"_qs, u"occurrence"_qs, u"0"_qs);
    q.Todo(u"done"_qs, u"needle 6"_qs, u"f"_qs);
    q.Finish(u"done"_qs, u"completed"_qs, u"2024-04-01T10:00:00Z"_qs);
    // A deleted project does not hide its to-do, while a trashed project or area does. The to-do
    // with occurrence 0 is a template and stays out; the completed one stays in, ranked behind the
    // open one.
    EXPECT_EQ(Find(u"needle"_qs), (QStringList{u"inDeletedProject"_qs, u"done"_qs}));
}

TEST_F(SearchTest, ArgumentsAndEmptyQueries)
{
    q.Todo(u"t"_qs, u"anything"_qs, u"a"_qs);
    // A null string is refused, whereas a string of blanks is a valid query with no results. A
    // limit of 0 is likewise valid and only a negative one throws.
    EXPECT_THROW_MESSAGE(q.store->SearchTodos(QString(), {}, 3), ArgumentNullException, u"Value cannot be null."_qs);
    EXPECT_THROW_MESSAGE(q.store->SearchTodos(u"a"_qs, {}, -1), ArgumentOutOfRangeException,
                         u"Specified argument was out of the range of valid values."_qs);
    q.store->Dispose(); // an empty query or limit 0 does not touch the store
    EXPECT_TRUE(q.store->SearchTodos(u"   "_qs, {}, 3).isEmpty());
    EXPECT_TRUE(q.store->SearchTodos(u"anything"_qs, {}, 0).isEmpty());
}

TEST_F(SearchTest, CommittedWritesRefreshTheCacheOnceUsed)
{
    q.Todo(u"t1"_qs, u"alpha"_qs, u"a"_qs);
    // This first search puts the cache to use; without it the writes below would not test whether
    // a filled cache is refreshed.
    EXPECT_EQ(Find(u"alpha"_qs), QStringList{u"t1"_qs});
    q.Todo(u"t2"_qs, u"alpha two"_qs, u"b"_qs); // a journal append
    EXPECT_EQ(Find(u"alpha"_qs), (QStringList{u"t1"_qs, u"t2"_qs}));
    // A page from another writer takes a different way into the store than a local write. It
    // changes t1's title, so t1 must leave the results for "alpha" and appear under "beta".
    q.store->ApplyRemotePage({Quillmere::Testing::MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"beta\""_qs,
                                                         Quillmere::Testing::Stamp(1'900'000'000'000, 0, u"other"_qs),
                                                         u"other"_qs)},
                             1);
    EXPECT_EQ(Find(u"alpha"_qs), QStringList{u"t2"_qs});
    EXPECT_EQ(Find(u"beta"_qs), QStringList{u"t1"_qs});
}

TEST(SearchCacheTest, ReadCachesAndPrepareRefillsOnlyOnceUsed)
{
    SearchCache<int> cache;
    int computed = 0;
    // Returns the number of times it has run, so a cached value tells which computation it came
    // from.
    const auto factory = [&] { return QList<int>{++computed}; };
    cache.Prepare(factory); // never used: nothing computed
    EXPECT_EQ(computed, 0);
    EXPECT_EQ(*cache.Read(factory), QList<int>{1});
    // Still 1: the second read is served from the cache and does not run the factory.
    EXPECT_EQ(*cache.Read(factory), QList<int>{1});
    EXPECT_TRUE(cache.Used());
    // After a read the cache counts as used, so now Prepare does compute, and the value moves from
    // 1 to 2.
    cache.Prepare(factory);
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(*cache.Peek(), QList<int>{2});
    // The old value 2 must not outlive a failed refill, as it would describe data from before the
    // write. The throwing factory does not touch the counter, so the next read gives 3.
    EXPECT_THROW(cache.Prepare([]() -> QList<int> { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(cache.Peek(), nullptr); // left empty; the next read computes
    EXPECT_EQ(*cache.Read(factory), QList<int>{3});
}

TEST(SearchCandidateTest, KeysFollowTheMatchOrder)
{
    using Key = LocalStore::SearchCandidate::SearchKey;
    using Quillmere::Tasks::Core::MatchQuality;
    LocalStore::SearchCandidate c{u"id"_qs, u"Buy milk"_qs, u"from the shop"_qs, u"completed"_qs, u"Ola"_qs};
    EXPECT_EQ(c.Key(u"buy"_qs, {}), (Key{MatchQuality::Prefix, false, false, true}));
    EXPECT_EQ(c.Key(u"milk"_qs, {}), (Key{MatchQuality::WordStart, false, false, true}));
    // "shop" starts a word, yet outside the title the quality is plain Substring; word starts and
    // prefixes count in the title only. The same holds for the person's name below, even though
    // "ola" is the whole name.
    EXPECT_EQ(c.Key(u"shop"_qs, {}), (Key{MatchQuality::Substring, false, true, true}));
    EXPECT_EQ(c.Key(u"ola"_qs, {}), (Key{MatchQuality::Substring, false, true, true}));
    // No text here contains "x", so the key can come only from the reading, which is found in the
    // middle of "milk".
    EXPECT_EQ(c.Key(u"x"_qs, {u"ilk"_qs}), (Key{MatchQuality::Reading, true, false, true}));
    EXPECT_EQ(c.Key(u"x"_qs, {u"hop"_qs}), (Key{MatchQuality::Reading, true, true, true}));
    // Readings are tried on title and notes but not on the person's name, so nothing matches.
    EXPECT_EQ(c.Key(u"x"_qs, {u"ola"_qs}), std::nullopt);
    EXPECT_FALSE(LocalStore::SearchCandidate::Contains(std::nullopt, u"a"_qs));
    // Unlike QString::contains, which finds an empty string in any text, this answers false for an
    // empty needle.
    EXPECT_FALSE(LocalStore::SearchCandidate::Contains(u"abc"_qs, u""_qs));
    EXPECT_TRUE(LocalStore::SearchCandidate::Contains(u"ABC"_qs, u"b"_qs));
}
