/*
 * Checks how an index into a list's rows is turned into the ranks, owner, group and heading around
 * it. Each test adds rows to a Rows helper in display order and passes All() to the ListPositions
 * functions, so the indices in the assertions follow the order of the adding calls, and a row put
 * in the middle shifts those after it. An index can stand for a row or for the gap just above it;
 * the row count then stands for the gap at the end. The helper owns the rows, so pointers kept by
 * a test stay valid until it ends.
 */
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/ListPositions.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <memory>
#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Client::HeadingRow;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Testing::LanguageScope;

namespace {

// A fixed day, so that the rows do not depend on the clock of the machine.
const Date Today = Date::FromYmd(2024, 5, 1);

// The rows of one list, owned here, in display order.
class Rows {
public:
    // The id doubles as the title. Project and heading become the stored owner that the later
    // sections and SameOwner compare; left out, the to-do belongs to nothing.
    TodoItem* Todo(const QString& id, const std::optional<QString>& rank, const std::optional<QString>& project = {},
                   const std::optional<QString>& heading = {})
    {
        TodoRow row;
        row.Id = id;
        row.Title = id;
        row.Rank = rank;
        row.ProjectId = project;
        row.HeadingId = heading;
        auto item = std::make_unique<TodoItem>(id);
        item->Update(row, Today, m_language.Culture());
        return Add(std::move(item));
    }
    // A to-do draft: a rank but no stored row.
    TodoItem* Draft(const QString& rank)
    {
        auto item = TodoItem::New();
        item->SetRank(rank);
        return Add(std::move(item));
    }
    // Without a rank the heading stands for one still being written, which HeadingAbove passes
    // over.
    HeadingItem* Heading(const QString& id, const std::optional<QString>& rank)
    {
        auto item = std::make_unique<HeadingItem>(id);
        item->SetTitle(id);
        item->SetRank(rank);
        return Add(std::move(item));
    }
    // A link makes this a header that GroupAbove passes over. The key matters too: under the
    // later- keys used below, neighbours are chosen by owner, while under a key such as anytime
    // they are not.
    GroupHeader* Header(const QString& key, const std::optional<QString>& link = {})
    {
        auto item = std::make_unique<GroupHeader>(key, key, std::nullopt);
        item->SetLink(link);
        return Add(std::move(item));
    }
    ProjectItem* Project(const QString& id) { return Add(std::make_unique<ProjectItem>(id)); }

    const QList<QObject*>& All() const { return m_rows; }

private:
    // The raw pointer is taken before the move empties the unique_ptr. Growth of m_owned moves the
    // smart pointers and not the rows, so pointers returned earlier remain good.
    template <typename T> T* Add(std::unique_ptr<T> item)
    {
        T* raw = item.get();
        m_rows.append(raw);
        m_owned.push_back(std::move(item));
        return raw;
    }

    // Declared before m_owned and therefore destroyed after it: the rows updated with this culture
    // go first.
    LanguageScope m_language;
    QList<QObject*> m_rows;
    // Rows of different types are deleted through QObject's virtual destructor.
    std::vector<std::unique_ptr<QObject>> m_owned;
};

// Comparing ids instead of pointers checks the order as well, and a failure prints readable names.
QStringList Ids(const QList<TodoItem*>& items)
{
    QStringList ids;
    for (const TodoItem* item : items)
        ids.append(item->Id());
    return ids;
}

} // namespace

TEST(ListPositions, RankNeighboursStopAtHeadingsAndSkipUnrankedRows)
{
    Rows rows;
    rows.Header(u"inbox"_qs);       // 0
    rows.Todo(u"a"_qs, u"B"_qs);    // 1
    rows.Todo(u"n"_qs, {});         // 2: no rank, passed over
    rows.Todo(u"b"_qs, u"D"_qs);    // 3
    rows.Heading(u"h"_qs, u"M"_qs); // 4
    rows.Todo(u"c"_qs, u"F"_qs);    // 5
    rows.Project(u"p"_qs);          // 6
    rows.Todo(u"d"_qs, u"H"_qs);    // 7

    // Bounds are the rank above, then the rank below. Row 1 looks down past the unranked n and
    // finds D; row 3 looks up past n to B, but the heading ends its search downwards, and the
    // heading's own rank M is not taken. Row 5 passes over the project row to reach H.
    const struct {
        int index;
        RankBounds expected;
    } cases[] = {
        {1, {std::nullopt, u"D"_qs}},
        {3, {u"B"_qs, std::nullopt}},
        {5, {std::nullopt, u"H"_qs}}, // first under a heading: nothing above, though a to-do stands above it
        {7, {u"F"_qs, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListPositions::RankNeighbours(rows.All(), c.index), c.expected) << c.index;

    // A gap counts the row at its index as the one below: gap 3 lies between n and b, giving B and
    // D, whereas row 3 itself leaves its own D out. Gap 8 is the end of the list.
    EXPECT_EQ(ListPositions::GapNeighbours(rows.All(), 3), (RankBounds{u"B"_qs, u"D"_qs}));
    EXPECT_EQ(ListPositions::GapNeighbours(rows.All(), 8), (RankBounds{u"H"_qs, std::nullopt}));
    EXPECT_EQ(ListPositions::GapNeighbours(rows.All(), 5), (RankBounds{std::nullopt, u"F"_qs}));
}

TEST(ListPositions, InALaterSectionOnlyToDosOfTheSameOwnerAreNeighbours)
{
    Rows rows;
    rows.Header(u"anytime"_qs);                     // 0
    rows.Todo(u"x"_qs, u"A"_qs);                    // 1
    rows.Header(u"later-upcoming"_qs);              // 2
    rows.Todo(u"p1"_qs, u"C"_qs, u"p"_qs, u"h"_qs); // 3
    rows.Todo(u"q1"_qs, u"D"_qs, u"q"_qs);          // 4: another project
    rows.Todo(u"p2"_qs, u"E"_qs, u"p"_qs, u"h"_qs); // 5
    rows.Todo(u"p3"_qs, u"G"_qs, u"p"_qs, u"h"_qs); // 6

    // The owner of the position of p2 is q1 (the to-do above it): p1 and p2 belong to project p.
    EXPECT_EQ(ListPositions::LaterOwner(rows.All(), 5)->Id, u"q1"_qs);
    // The bounds follow the owner of the position, not the row standing there. With q1 as owner, D
    // is the rank above, and p3 below belongs to project p, so its G is no bound.
    EXPECT_EQ(ListPositions::RankNeighbours(rows.All(), 5), (RankBounds{u"D"_qs, std::nullopt}));
    // In the gap after p1 the owner is p1: q1 is passed over, p2 lies below.
    EXPECT_EQ(ListPositions::GapNeighbours(rows.All(), 4), (RankBounds{u"C"_qs, u"E"_qs}));
    // Here p2 is the owner, and p3 shares its project and heading, so both sides have a bound.
    EXPECT_EQ(ListPositions::GapNeighbours(rows.All(), 6), (RankBounds{u"E"_qs, u"G"_qs}));
    // Outside the later sections there is no owner.
    EXPECT_FALSE(ListPositions::LaterOwner(rows.All(), 1));
    EXPECT_FALSE(ListPositions::LaterOwner(rows.All(), 3)); // nothing above under the header
}

// The owner's id o differs from the to-do's id a and they still match, so the id plays no part. A
// draft has no stored row and matches just the absent owner. Once the owner has an area that the
// to-do lacks, the equal project and heading are not enough.
TEST(ListPositions, SameOwnerComparesProjectHeadingAndArea)
{
    Rows rows;
    TodoItem* mine = rows.Todo(u"a"_qs, u"B"_qs, u"p"_qs, u"h"_qs);
    TodoItem* draft = rows.Draft(u"C"_qs);
    TodoRow owner;
    owner.Id = u"o"_qs;
    owner.ProjectId = u"p"_qs;
    owner.HeadingId = u"h"_qs;
    EXPECT_TRUE(ListPositions::SameOwner(*mine, owner));
    EXPECT_TRUE(ListPositions::SameOwner(*draft, std::nullopt));
    EXPECT_FALSE(ListPositions::SameOwner(*draft, owner));
    owner.AreaId = u"area"_qs;
    EXPECT_FALSE(ListPositions::SameOwner(*mine, owner));
}

// The search starts above the given index, so a header is not its own group: index 0 gives null.
// Out-of-range indices are accepted: -4 finds nothing, and 99 searches up from the last row.
TEST(ListPositions, GroupAboveSkipsLinkHeaders)
{
    Rows rows;
    GroupHeader* real = rows.Header(u"today"_qs); // 0
    rows.Todo(u"a"_qs, u"B"_qs);                  // 1
    rows.Header(u"more"_qs, u"show-more"_qs);     // 2
    rows.Todo(u"b"_qs, u"C"_qs);                  // 3
    EXPECT_EQ(ListPositions::GroupAbove(rows.All(), 3), real);
    EXPECT_EQ(ListPositions::GroupAbove(rows.All(), 1), real);
    EXPECT_EQ(ListPositions::GroupAbove(rows.All(), 0), nullptr);
    EXPECT_EQ(ListPositions::GroupAbove(rows.All(), -4), nullptr);
    EXPECT_EQ(ListPositions::GroupAbove(rows.All(), 99), real);
}

// The result is one past the group's last row, so it can serve as a gap index. The first group
// ends at 2, where h2 stands. A null heading, or one that is not among the rows, gives the row
// count, 4.
TEST(ListPositions, GroupEndIsTheNextHeadingOrTheEnd)
{
    Rows rows;
    HeadingItem* first = rows.Heading(u"h1"_qs, u"B"_qs);  // 0
    rows.Todo(u"a"_qs, u"C"_qs);                           // 1
    HeadingItem* second = rows.Heading(u"h2"_qs, u"D"_qs); // 2
    rows.Todo(u"b"_qs, u"E"_qs);                           // 3
    HeadingItem stranger(u"x"_qs);
    EXPECT_EQ(ListPositions::GroupEnd(rows.All(), first), 2);
    EXPECT_EQ(ListPositions::GroupEnd(rows.All(), second), 4);
    EXPECT_EQ(ListPositions::GroupEnd(rows.All(), nullptr), 4);
    EXPECT_EQ(ListPositions::GroupEnd(rows.All(), &stranger), 4);
}

TEST(ListPositions, HeadingAboveOutsideAndInsideLaterSections)
{
    Rows rows;
    rows.Heading(u"h1"_qs, u"B"_qs);                 // 0
    rows.Todo(u"a"_qs, u"C"_qs);                     // 1
    rows.Heading(u"draft"_qs, std::nullopt);         // 2: a heading being written
    rows.Todo(u"b"_qs, u"D"_qs);                     // 3
    rows.Header(u"later-someday"_qs);                // 4
    rows.Todo(u"s1"_qs, u"F"_qs, u"p"_qs, u"h9"_qs); // 5
    rows.Todo(u"s2"_qs, u"G"_qs, u"p"_qs, u"h1"_qs); // 6
    rows.Todo(u"s3"_qs, u"H"_qs, u"p"_qs);           // 7

    EXPECT_EQ(ListPositions::HeadingAbove(rows.All(), 3, nullptr)->Id, u"h1"_qs); // the draft is passed over
    EXPECT_FALSE(ListPositions::HeadingAbove(rows.All(), 0, nullptr));

    // Under s2 (heading h1, shown above): that row.
    const auto shown = ListPositions::HeadingAbove(rows.All(), 7, nullptr);
    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Shown, rows.All()[0]);
    // Under s1 (heading h9, not shown): from the stored headings, or none without them.
    EXPECT_FALSE(ListPositions::HeadingAbove(rows.All(), 6, nullptr));
    // Row h9 is not in the list, so its id and rank must come from here. It is stored without a
    // title, which comes back as an empty string.
    QList<HeadingRow> stored{HeadingRow{u"h9"_qs, std::nullopt, u"p"_qs, u"Q"_qs, false, false}};
    const auto made = ListPositions::HeadingAbove(rows.All(), 6, &stored);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Id, u"h9"_qs);
    EXPECT_EQ(made->Rank, u"Q"_qs);
    EXPECT_EQ(made->Title, QString());
    // Shown is null when the heading has no row in the list, so code using the result must check
    // it before touching a row.
    EXPECT_EQ(made->Shown, nullptr);
    // A trashed heading does not count, and the search does not fall back to h1 at the top of the
    // list.
    stored[0].Trashed = true;
    EXPECT_FALSE(ListPositions::HeadingAbove(rows.All(), 6, &stored));
    // Under s3 (no heading): none.
    EXPECT_FALSE(ListPositions::HeadingAbove(rows.All(), 8, &stored));
}

TEST(ListPositions, RankedGroupsSplitAtHeadersAndHeadings)
{
    Rows rows;
    rows.Header(u"inbox"_qs);
    rows.Todo(u"a"_qs, u"B"_qs);
    rows.Heading(u"h"_qs, u"C"_qs);
    rows.Todo(u"b"_qs, u"D"_qs);
    TodoItem* c = rows.Todo(u"c"_qs, u"E"_qs);

    // Each header or heading starts a new group, and the group before the first one is kept even
    // when empty. Five rows thus give three groups: nothing, then a, then b and c.
    const auto groups = ListPositions::RankedGroups(rows.All(), nullptr);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(Ids(groups[0]), QStringList());
    EXPECT_EQ(Ids(groups[1]), QStringList{u"a"_qs});
    EXPECT_EQ(Ids(groups[2]), (QStringList{u"b"_qs, u"c"_qs}));

    // The excluded row, drafts, unranked to-dos and project rows stay out.
    rows.Draft(u"F"_qs);
    // These rows neither join a group nor split one: the count stays at three, and with c excluded
    // the last group holds b alone. The draft is left out although it has a rank.
    rows.Todo(u"u"_qs, std::nullopt);
    rows.Project(u"p"_qs);
    const auto without = ListPositions::RankedGroups(rows.All(), c);
    ASSERT_EQ(without.size(), 3);
    EXPECT_EQ(Ids(without[2]), QStringList{u"b"_qs});
}
