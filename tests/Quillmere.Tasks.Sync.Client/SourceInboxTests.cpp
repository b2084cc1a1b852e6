/*
 * Checks the path by which cached source items become the inbox list: reading what still waits
 * from the store, searching and ranking, paging, previewing by group, and selecting with mouse
 * clicks. The store test goes through a real store, while the rule and group tests call static
 * functions on lists built in memory. The selection tests are stateful: a selection is first
 * synced with the current items, and later clicks build on the anchor left by earlier ones. Most
 * expectations compare ids in order, so ordering is part of what is tested.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"
#include "Quillmere.Tasks.Sync.Client/SourceInbox.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxRules.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxSelection.h"

#include "tests/Quillmere.Tasks.Sync.Client/SourceTestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;
using Quillmere::Testing::SourceItemOf;

namespace {

const QString Todo = u"todo"_qs;
const QString Account = u"acc-1"_qs;

QStringList Ids(const QList<SourceItem>& items)
{
    QStringList ids;
    for (const SourceItem& item : items)
        ids.append(item.Id);
    return ids;
}

// Passing nullopt leaves the item with no status, a different case from a status whose text is not
// "open".
SourceItem WithStatus(const QString& id, std::optional<QString> status)
{
    SourceItem item = SourceItemOf(u"a"_qs, id);
    item.Status = std::move(status);
    return item;
}

// Ids are the area followed by the index, so Numbered(3) gives a0, a1, a2. Tests rely on an item's
// number being its position in the list.
QList<SourceItem> Numbered(int count, const QString& areaId = u"a"_qs)
{
    QList<SourceItem> items;
    for (int i = 0; i < count; ++i)
        items.append(SourceItemOf(areaId, areaId + QString::number(i)));
    return items;
}

class SourceInboxTest : public Quillmere::Testing::SourceStoreTest {
protected:
    // Reads the store again on each call, so writes made earlier in the test are seen.
    QList<SourceItem> Waiting() { return SourceInbox::ReadSourceInboxItems(store.get(), Todo, Account); }
};

} // namespace

TEST_F(SourceInboxTest, OnlyOpenItemsWithoutReceiptOrDeclineAreWaiting)
{
    // Seven items cover the cases: two plain open ones at either end, a capitalised status, no
    // status, a finished one, and two open ones that get a receipt or a decline below.
    SourceCache::ReplaceSourceItems(
        store.get(), Todo, Account,
        QList<SourceItem>{WithStatus(u"open"_qs, u"open"_qs), WithStatus(u"Open"_qs, u"Open"_qs),
                          WithStatus(u"none"_qs, std::nullopt), WithStatus(u"done"_qs, u"completed"_qs),
                          WithStatus(u"accepted"_qs, u"open"_qs), WithStatus(u"declined"_qs, u"open"_qs),
                          WithStatus(u"last"_qs, u"open"_qs)});
    // The same provider under a second account. Its open item must not leak into the list for
    // acc-1.
    SourceCache::ReplaceSourceItems(store.get(), Todo, u"acc-2"_qs, QList<SourceItem>{WithStatus(u"x"_qs, u"open"_qs)});
    // The receipt row is inserted by hand with the same provider, account, area and id as the
    // cached item, so the test needs no real acceptance.
    Exec(u"INSERT INTO source_accepted VALUES('todo','acc-1','a','accepted','t-1')"_qs);
    SourceDeclines::SetSourceDeclined(store.get(), Todo, Account, u"a"_qs, u"declined"_qs, true);

    // "Open" with a capital is left out, so the status match is case-sensitive, and a missing
    // status does not count as open. The two survivors keep their cached order.
    EXPECT_EQ(Ids(Waiting()), (QStringList{u"open"_qs, u"last"_qs}));
    // Still cached, though.
    EXPECT_EQ(SourceCache::SourceItems(store.get(), Todo, Account).size(), 7);
    EXPECT_THROW(SourceInbox::ReadSourceInboxItems(nullptr, Todo, Account), ArgumentNullException);
}

TEST(SourceInboxRulesTest, ABlankQueryKeepsTheItems)
{
    const QList<SourceItem> items = Numbered(3);
    EXPECT_EQ(SourceInboxRules::Search(items, u"   "_qs), items);
    EXPECT_EQ(SourceInboxRules::Search(items, u""_qs), items);
    // A default-constructed QString is null, which Qt tells apart from an empty one. Null is
    // treated as a caller error and not as a blank query.
    EXPECT_THROW(SourceInboxRules::Search(items, QString()), ArgumentNullException);
}

TEST(SourceInboxRulesTest, SearchRanksTitleKeyReadingAndDescription)
{
    struct Case {
        const char* name;
        QString title;
        std::optional<QString> key;
        std::optional<QString> description;
        int rank;
    };
    // The best field decides the rank: "Misreport" alone scores 4, but with the key "REPORT-1" the
    // prefix match in the key lifts it to 6. In "Repair the port" the letters r-e-p come from the
    // first word and o-r-t from the last, which is the subsequence case.
    const Case cases[] = {
        {"prefix, other case", u"Report draft"_qs, {}, {}, 6},
        {"word start", u"Send report"_qs, {}, {}, 5},
        {"substring after a letter", u"Misreport"_qs, {}, {}, 4},
        {"subsequence", u"Repair the port"_qs, {}, {}, 3},
        {"key better than title", u"Misreport"_qs, u"REPORT-1"_qs, {}, 6},
        {"description only", u"Other"_qs, {}, u"see the report"_qs, 1},
        {"nowhere", u"Other"_qs, u"K-2"_qs, u"nothing"_qs, 0},
    };
    for (const Case& c : cases) {
        SourceItem item = SourceItemOf(u"a"_qs, u"1"_qs, c.title);
        item.Key = c.key;
        item.Description = c.description;
        EXPECT_EQ(SourceInboxRules::SearchRank(item, u"report"_qs, {}), c.rank) << c.name;
    }
    // A reading (the query retyped in another layout) that occurs in the title or key.
    SourceItem russian = SourceItemOf(u"a"_qs, u"1"_qs, u"Купить хлеб"_qs);
    // "he" does not occur in the Cyrillic title, but the reading "ХЛЕ" matches inside "хлеб"
    // regardless of case. That gives 2: below a subsequence match of the query itself (3) and
    // above a description match (1).
    EXPECT_EQ(SourceInboxRules::SearchRank(russian, u"he"_qs, {u""_qs, u"ХЛЕ"_qs}), 2);
    russian.Key = u"ключ"_qs;
    EXPECT_EQ(SourceInboxRules::SearchRank(russian, u"zzz"_qs, {u"КЛЮ"_qs}), 2);
}

TEST(SourceInboxRulesTest, SearchSortsByRankAndKeepsInputOrderOnTies)
{
    SourceItem described = SourceItemOf(u"a"_qs, u"desc"_qs, u"Other"_qs);
    described.Description = u"Report it"_qs;
    const QList<SourceItem> items{SourceItemOf(u"a"_qs, u"inside"_qs, u"misreport"_qs), described,
                                  SourceItemOf(u"a"_qs, u"none"_qs, u"Nothing"_qs),
                                  SourceItemOf(u"a"_qs, u"prefix1"_qs, u"REPORT one"_qs),
                                  SourceItemOf(u"a"_qs, u"prefix2"_qs, u"report two"_qs)};
    // The spaces around the query are trimmed. The ranks are 6 and 6 for the prefixes, 4 for
    // "misreport" and 1 for the description; "Nothing" ranks 0 and is dropped. prefix1 stays ahead
    // of prefix2 because the sort is stable.
    EXPECT_EQ(Ids(SourceInboxRules::Search(items, u"  report "_qs)),
              (QStringList{u"prefix1"_qs, u"prefix2"_qs, u"inside"_qs, u"desc"_qs}));
}

TEST(SourceInboxRulesTest, SelectPagesTheOpenItemsThatAreNotHidden)
{
    QList<SourceItem> items = Numbered(250);
    // The closed item sits inside the first page, so filtering has to happen before the page is
    // cut.
    items.insert(10, WithStatus(u"closed"_qs, u"done"_qs));
    SourceInboxPage page = SourceInboxRules::Select(items, {});
    ASSERT_TRUE(page.Items);
    // A page holds at most 200 items, while TotalCount covers all 250 open ones. a10 was pushed to
    // index 11 by the closed item and is back at 10 once that is filtered out.
    EXPECT_EQ(page.Items->size(), 200);
    EXPECT_EQ(page.TotalCount, 250);
    EXPECT_EQ(page.Items->at(10).Id, u"a10"_qs);
    EXPECT_EQ(page.Items->back().Id, u"a199"_qs);

    // Hidden items are matched by area and id together: the pair b/a2 does not hide a2 of area a.
    page = SourceInboxRules::Select(Numbered(5), {{u"a"_qs, u"a1"_qs}, {u"b"_qs, u"a2"_qs}});
    EXPECT_EQ(Ids(*page.Items), (QStringList{u"a0"_qs, u"a2"_qs, u"a3"_qs, u"a4"_qs}));
    EXPECT_EQ(page.TotalCount, 4);
    // Pages compare their item lists by identity.
    EXPECT_NE(SourceInboxRules::Select(Numbered(1), {}), SourceInboxRules::Select(Numbered(1), {}));
}

TEST(SourceInboxGroupsTest, PreviewShowsThreeUnlessExpandedAndNeverCollapsesASingleGroup)
{
    QList<SourceItem> five = Numbered(5);
    // The area supplies the group's id, while its display name is taken from the item's Group.
    five[0].Group = u"Work"_qs;
    auto groups = SourceInboxGroups::Preview(five, true);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].Id, u"a"_qs);
    EXPECT_EQ(groups[0].Name, u"Work"_qs);
    EXPECT_EQ(Ids(*groups[0].Items), (QStringList{u"a0"_qs, u"a1"_qs, u"a2"_qs}));
    EXPECT_EQ(groups[0].TotalCount, 5);
    EXPECT_EQ(groups[0].HiddenCount(), 2);

    // The third argument lists expanded group ids and the fourth collapsed ones.
    groups = SourceInboxGroups::Preview(five, true, {u"a"_qs});
    EXPECT_EQ(groups[0].Items->size(), 5);
    EXPECT_EQ(groups[0].HiddenCount(), 0);

    // A lone group ignores the collapse request and still shows its three-item preview.
    groups = SourceInboxGroups::Preview(five, true, {}, {u"a"_qs});
    EXPECT_EQ(groups[0].Items->size(), 3);

    EXPECT_TRUE(SourceInboxGroups::Preview({}, true).isEmpty());
    EXPECT_TRUE(SourceInboxGroups::Preview({}, false).isEmpty());
}

TEST(SourceInboxGroupsTest, GroupsFollowFirstItemsAndCollapseByKey)
{
    // The areas alternate, so grouping has to gather items that are not adjacent. Area b comes
    // first because its item leads the input, not by name.
    QList<SourceItem> items{SourceItemOf(u"b"_qs, u"1"_qs), SourceItemOf(u"a"_qs, u"2"_qs),
                            SourceItemOf(u"b"_qs, u"3"_qs), SourceItemOf(u"a"_qs, u"4"_qs)};
    items[1].Group = u"Home"_qs;
    auto groups = SourceInboxGroups::Preview(items, true, {}, {u"b"_qs});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].Id, u"b"_qs);
    EXPECT_EQ(groups[0].Name, u""_qs);
    EXPECT_TRUE(groups[0].Items->isEmpty());
    // A collapsed group keeps its heading and counts both of its items as hidden.
    EXPECT_EQ(groups[0].HiddenCount(), 2);
    EXPECT_EQ(groups[1].Name, u"Home"_qs);
    EXPECT_EQ(Ids(*groups[1].Items), (QStringList{u"2"_qs, u"4"_qs}));

    // Ungrouped: one group with the empty id and name; collapsing does not apply.
    groups = SourceInboxGroups::Preview(items, false, {}, {u""_qs});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups[0].Id.isEmpty());
    EXPECT_TRUE(groups[0].Name.isEmpty());
    // Without grouping, items of both areas stay in input order and the limit of three still
    // applies, leaving out the fourth.
    EXPECT_EQ(Ids(*groups[0].Items), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
    EXPECT_EQ(SourceInboxGroups::Preview(items, false, {u""_qs})[0].Items->size(), 4);
}

// Starts each test with six synced items and nothing selected. The members are initialised before
// the constructor body runs, so items is filled by the time Sync reads it.
class SourceInboxSelectionTest : public ::testing::Test {
protected:
    SourceInboxSelectionTest() { selection.Sync(items); }

    QStringList Selected() { return Ids(selection.SelectedItems()); }
    // Passes the full list as the visible rows. Tests that need fewer rows call Select directly.
    void Click(int index, bool extend = false, bool toggle = false)
    {
        selection.Select(items[index], items, extend, toggle);
    }

    QList<SourceItem> items = Numbered(6);
    SourceInboxSelection selection;
};

TEST_F(SourceInboxSelectionTest, PlainCtrlAndShiftClicks)
{
    Click(2);
    EXPECT_EQ(Selected(), QStringList{u"a2"_qs});
    // A toggle click also moves the anchor, here to a4, which the next range starts from.
    Click(4, false, true);
    EXPECT_EQ(Selected(), (QStringList{u"a2"_qs, u"a4"_qs}));
    Click(1, true); // from the anchor (4) back to 1, replacing the selection
    EXPECT_EQ(Selected(), (QStringList{u"a1"_qs, u"a2"_qs, u"a3"_qs, u"a4"_qs}));
    EXPECT_EQ(selection.Anchor(), (SourceItemPair{u"a"_qs, u"a4"_qs}));
    // The anchor stayed at a4 after the last extend, so this range is a4 to a5 and joins the four
    // items already selected.
    Click(5, true, true); // Ctrl+Shift adds the range to what is selected
    EXPECT_EQ(Selected(), (QStringList{u"a1"_qs, u"a2"_qs, u"a3"_qs, u"a4"_qs, u"a5"_qs}));
    Click(3, false, true);
    EXPECT_EQ(Selected(), (QStringList{u"a1"_qs, u"a2"_qs, u"a4"_qs, u"a5"_qs}));
    Click(0);
    EXPECT_EQ(Selected(), QStringList{u"a0"_qs});
}

TEST_F(SourceInboxSelectionTest, ExtendWithoutAVisibleAnchorActsAsAPlainClick)
{
    // Nothing has been clicked yet, so there is no anchor to extend from.
    Click(3, true);
    EXPECT_EQ(Selected(), QStringList{u"a3"_qs});
    EXPECT_EQ(selection.Anchor(), (SourceItemPair{u"a"_qs, u"a3"_qs}));
    // The anchor scrolled out of the visible rows: extend selects only the item and moves the anchor.
    const QList<SourceItem> visible = items.mid(4);
    // Only a4 and a5 are visible, so the anchor a3 cannot start a range. Because toggle is set as
    // well, a3 stays selected next to a5.
    selection.Select(items[5], visible, true, true);
    EXPECT_EQ(Selected(), (QStringList{u"a3"_qs, u"a5"_qs}));
    EXPECT_EQ(selection.Anchor(), (SourceItemPair{u"a"_qs, u"a5"_qs}));
}

TEST_F(SourceInboxSelectionTest, ItemsNotVisibleOrNotCurrentChangeNothing)
{
    Click(1);
    // a4 is a synced item but missing from the rows passed in; the next call is the reverse, a row
    // that was never synced. Both must leave selection and anchor alone.
    selection.Select(items[4], items.mid(0, 3), false, false);
    selection.Select(SourceItemOf(u"z"_qs, u"9"_qs), items + QList<SourceItem>{SourceItemOf(u"z"_qs, u"9"_qs)}, false,
                     false);
    EXPECT_EQ(Selected(), QStringList{u"a1"_qs});
    EXPECT_EQ(selection.Anchor(), (SourceItemPair{u"a"_qs, u"a1"_qs}));
}

TEST_F(SourceInboxSelectionTest, SyncDropsVanishedItemsAndSelectAllTakesTheCurrentOnes)
{
    selection.SelectAll();
    EXPECT_EQ(Selected().size(), 6);
    Click(2);
    Click(3, false, true);
    // Keeps a3 to a5, so a2 leaves the selection while a3, which is also the anchor, survives.
    selection.Sync(items.mid(3));
    EXPECT_EQ(Selected(), QStringList{u"a3"_qs});
    selection.Sync(items);
    EXPECT_EQ(Selected(), QStringList{u"a3"_qs}); // a2 was dropped, not hidden
    EXPECT_EQ(selection.Anchor(), (SourceItemPair{u"a"_qs, u"a3"_qs}));
}
