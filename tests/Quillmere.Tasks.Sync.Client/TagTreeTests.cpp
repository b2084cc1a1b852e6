/*
 * Checks how tags form a tree and how to-dos are filtered by it. The first tests give TagTree rows
 * built in memory and look at order, depth, cycles and deleted parents. The rest write tags,
 * projects, areas and to-dos to a real store, then ask it, or a TagLinks snapshot read from it,
 * which tags a row carries and which rows a selection keeps.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/TagLinks.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/support/SqliteStatementCount.h"

#include <map>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Testing::QueryStore;

namespace {

// Leaves the title unset, because the tree tests look only at ids, parents, ranks and the deleted
// flag.
TagRow Tag(const QString& id, std::optional<QString> parent = std::nullopt, std::optional<QString> rank = std::nullopt,
           bool deleted = false)
{
    TagRow tag;
    tag.Id = id;
    tag.ParentId = std::move(parent);
    tag.Rank = std::move(rank);
    tag.Deleted = deleted;
    return tag;
}

// Flattens the nodes to text such as "child:1", so one comparison covers both order and depth.
QStringList Shape(const QList<TagNode>& nodes)
{
    QStringList shape;
    for (const TagNode& node : nodes)
        shape.append(node.Tag.Id + u':' + QString::number(node.Depth));
    return shape;
}

} // namespace

TEST(TagTreeTest, OrderWalksDepthFirstWithOrphansAtTopAndCyclesLast)
{
    // Siblings sort by rank, a missing rank first and equal ranks by id, so sameRankA precedes
    // sameRankB although it is listed later. A parent that is missing or deleted puts its child at
    // depth 0, and the deleted tag itself is left out. No top-level tag leads to the cycle, so it
    // comes last: it is entered at cycleA, and cycleB follows at depth 1.
    const QList<TagRow> tags = {
        Tag(u"child"_qs, u"root"_qs, u"b"_qs),
        Tag(u"root"_qs, std::nullopt, u"b"_qs),
        Tag(u"grandchild"_qs, u"child"_qs, u"a"_qs),
        Tag(u"firstChild"_qs, u"root"_qs, u"a"_qs),
        Tag(u"unranked"_qs),
        Tag(u"orphan"_qs, u"missing"_qs, u"c"_qs),
        Tag(u"underDeleted"_qs, u"deleted"_qs, u"d"_qs),
        Tag(u"deleted"_qs, std::nullopt, u"a"_qs, true),
        Tag(u"cycleB"_qs, u"cycleA"_qs, u"x"_qs),
        Tag(u"cycleA"_qs, u"cycleB"_qs, u"x"_qs),
        Tag(u"sameRankB"_qs, std::nullopt, u"e"_qs),
        Tag(u"sameRankA"_qs, std::nullopt, u"e"_qs),
    };
    EXPECT_EQ(Shape(TagTree::Order(tags)),
              (QStringList{u"unranked:0"_qs, u"root:0"_qs, u"firstChild:1"_qs, u"child:1"_qs, u"grandchild:2"_qs,
                           u"orphan:0"_qs, u"underDeleted:0"_qs, u"sameRankA:0"_qs, u"sameRankB:0"_qs, u"cycleA:0"_qs,
                           u"cycleB:1"_qs}));
    EXPECT_TRUE(TagTree::Order({}).isEmpty());
}

TEST(TagTreeTest, WithDescendantsIsBreadthFirstOverLiveTags)
{
    // d is deleted, so the walk from a stops there and never reaches e below it. x and y are each
    // other's parent, and the walk must still end, with each of them once.
    QList<TagRow> tags = {Tag(u"a"_qs), Tag(u"b"_qs, u"a"_qs), Tag(u"c"_qs, u"b"_qs), Tag(u"d"_qs, u"a"_qs, {}, true),
                          Tag(u"e"_qs, u"d"_qs), Tag(u"x"_qs, u"y"_qs), Tag(u"y"_qs, u"x"_qs)};
    tags[2].Trashed = true; // trashed tags still count
    EXPECT_EQ(TagTree::WithDescendants(tags, u"a"_qs), (QSet<QString>{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_EQ(TagTree::WithDescendants(tags, u"x"_qs), (QSet<QString>{u"x"_qs, u"y"_qs}));
    // An id that no tag has still returns itself alone.
    EXPECT_EQ(TagTree::WithDescendants(tags, u"none"_qs), QSet<QString>{u"none"_qs});
    // A null id and an empty one are refused with different exceptions.
    EXPECT_THROW_MESSAGE(TagTree::WithDescendants(tags, QString()), ArgumentNullException, u"Value cannot be null."_qs);
    EXPECT_THROW_MESSAGE(TagTree::WithDescendants(tags, u""_qs), ArgumentException,
                         u"The value cannot be an empty string."_qs);
}

namespace {

// Each to-do is named for the way it gets its tags. Its own list, its project and its area are the
// three sources, and the expectations below depend on exactly this data.
class TagFilterTest : public ::testing::Test {
protected:
    TagFilterTest()
    {
        // parent > child > grandchild, and a separate tag "other"
        Tag(u"parent"_qs, std::nullopt, u"a"_qs);
        Tag(u"child"_qs, u"parent"_qs, u"a"_qs);
        Tag(u"grandchild"_qs, u"child"_qs, u"a"_qs);
        Tag(u"other"_qs, std::nullopt, u"b"_qs);
        q.Area(u"areaA"_qs, u"A"_qs);
        q.Area(u"areaB"_qs, u"B"_qs);
        // Only areaB is tagged. areaA has no tags, so a to-do placed in it carries none from an
        // area.
        q.Put(u"area"_qs, u"areaB"_qs, u"tags"_qs, u"[\"other\"]"_qs);
        q.Project(u"tagged"_qs, u"tagged"_qs);
        q.Put(u"project"_qs, u"tagged"_qs, u"tags"_qs, u"[\"child\"]"_qs);
        q.Project(u"inB"_qs, u"in B"_qs, u"areaB"_qs);

        Todo(u"own"_qs, {}, {}, u"[\"grandchild\"]"_qs);
        Todo(u"viaProject"_qs, u"tagged"_qs, {}, {});
        Todo(u"viaProjectArea"_qs, u"inB"_qs, {}, {});
        // The project lies in the tagged areaB, but the to-do has areaA of its own, which replaces
        // the project's area; it must end up with no tags.
        Todo(u"ownAreaWins"_qs, u"inB"_qs, u"areaA"_qs, {});
        Todo(u"both"_qs, {}, u"areaB"_qs, u"[\"child\"]"_qs);
        Todo(u"none"_qs, {}, {}, {});
    }
    // Inside the fixture this name hides the free Tag function above: it writes a tag to the store
    // field by field instead of building a row. A top-level tag gets no parent_id at all.
    void Tag(const QString& id, std::optional<QString> parent, const QString& rank)
    {
        q.Put(u"tag"_qs, id, u"title"_qs, QueryStore::Text(id));
        q.Put(u"tag"_qs, id, u"rank"_qs, QueryStore::Text(rank));
        if (parent)
            q.Put(u"tag"_qs, id, u"parent_id"_qs, QueryStore::Text(*parent));
    }
    void Todo(const QString& id, std::optional<QString> project, std::optional<QString> area, std::optional<QString> tags)
    {
        q.Todo(id, id);
        q.Place(id, project, {}, area, id);
        // Without a list the tags field is never written, which is not the same as writing an
        // empty list.
        if (tags)
            q.Field(id, u"tags"_qs, *tags);
    }
    QList<TodoRow> Rows() { return q.store->OpenTodos(); }

    QueryStore q;
};

} // namespace

TEST_F(TagFilterTest, FilterCarriesTagsThroughProjectAndAreaAndSelectsDescendants)
{
    const QList<TodoRow> rows = Rows();
    ASSERT_EQ(rows.size(), 6);
    struct Case {
        QStringList selected;
        QStringList kept;
    };
    // A selected tag also matches its descendants, so parent keeps the carriers of child and
    // grandchild, while grandchild does not match those of child. Several selected tags must all
    // match: parent and other together keep only the row named both. An unknown tag keeps nothing.
    const Case cases[] = {
        {{u"parent"_qs}, {u"both"_qs, u"own"_qs, u"viaProject"_qs}},
        {{u"grandchild"_qs}, {u"own"_qs}},
        {{u"other"_qs}, {u"both"_qs, u"viaProjectArea"_qs}},
        {{u"parent"_qs, u"other"_qs}, {u"both"_qs}},
        {{u"nameless"_qs}, {}},
    };
    for (const Case& c : cases) {
        QStringList kept = QueryStore::Ids(q.store->FilterByTags(rows, c.selected));
        // Sorted because only membership is checked here, not the order of the rows.
        kept.sort();
        EXPECT_EQ(kept, c.kept) << c.selected.join(u',').toStdString();
    }
    // With nothing selected the same list comes back, still sharing its data with the input, so no
    // rows are copied.
    const QList<TodoRow> same = q.store->FilterByTags(rows, {});
    EXPECT_TRUE(same.isSharedWith(rows));
    // Only tags that are carried are present. parent is not among them, since nothing carries it
    // directly.
    EXPECT_EQ(q.store->TagsPresent(rows), (QSet<QString>{u"grandchild"_qs, u"child"_qs, u"other"_qs}));
}

// The tags one row carries: its own, its project's, and its own area's or else its project's area's.
// One read of the tag links answers for every row and every filter, whatever is written after it.
TEST_F(TagFilterTest, OneReadOfTheTagLinksAnswersForEveryRow)
{
    const QList<TodoRow> rows = Rows();
    // Created before the read, so it counts each run of the tag-links statement from here to the
    // end of the test.
    const Quillmere::Testing::SqliteStatementCount reads(LocalStore::EntityTagsSql());
    const TagLinks links = TagLinks::Read(*q.store);
    EXPECT_EQ(reads.Runs(), 1u);
    const std::map<QString, QSet<QString>> carried{
        {u"own"_qs, {u"grandchild"_qs}},          {u"viaProject"_qs, {u"child"_qs}},
        {u"viaProjectArea"_qs, {u"other"_qs}},    {u"ownAreaWins"_qs, {}},
        {u"both"_qs, {u"child"_qs, u"other"_qs}}, {u"none"_qs, {}}};
    for (const TodoRow& row : rows)
        EXPECT_EQ(links.Present({row}), carried.at(row.Id)) << row.Id.toStdString();

    // Written after the snapshot was taken. A fresh read would add parent to the tags present and
    // keep this row in the filter below; the snapshot must show neither.
    q.Field(u"none"_qs, u"tags"_qs, u"[\"parent\"]"_qs);
    EXPECT_EQ(links.Present(rows), (QSet<QString>{u"grandchild"_qs, u"child"_qs, u"other"_qs}));
    QStringList kept = QueryStore::Ids(links.Filter(rows, {u"parent"_qs}));
    kept.sort();
    EXPECT_EQ(kept, (QStringList{u"both"_qs, u"own"_qs, u"viaProject"_qs}));
    EXPECT_TRUE(links.Filter(rows, {}).isSharedWith(rows));
    EXPECT_EQ(QueryStore::Ids(links.Tags()), QueryStore::Ids(q.store->Tags()));
    // Still one: none of the Present, Filter and Tags calls above ran the statement again.
    EXPECT_EQ(reads.Runs(), 1u);
}

TEST_F(TagFilterTest, TagsAndUsageCountTrashedButNotDeleted)
{
    q.Put(u"tag"_qs, u"gone"_qs, u"deleted"_qs, u"true"_qs);
    q.Put(u"tag"_qs, u"binned"_qs, u"trashed"_qs, u"true"_qs);
    // The store sorts by rank and then by id without regard to parents, so child comes before
    // parent, both ranked a. binned has no rank and comes first.
    EXPECT_EQ(QueryStore::Ids(q.store->Tags()),
              (QStringList{u"binned"_qs, u"child"_qs, u"grandchild"_qs, u"parent"_qs, u"other"_qs}));
    // The same rows in tree order: parent now leads its descendants, and the trashed tag keeps its
    // place.
    EXPECT_EQ(Shape(TagTree::Order(q.store->Tags())),
              (QStringList{u"binned:0"_qs, u"parent:0"_qs, u"child:1"_qs, u"grandchild:2"_qs, u"other:0"_qs}));
    // Counts direct carriers only: the project and the to-do named both. The to-do inside that
    // project inherits child and is not counted, nor is the one carrying grandchild.
    EXPECT_EQ(q.store->TagUsage(u"child"_qs), 2);
    q.Flag(u"todo"_qs, u"both"_qs, u"trashed"_qs);
    EXPECT_EQ(q.store->TagUsage(u"child"_qs), 2);
    q.Flag(u"todo"_qs, u"both"_qs, u"deleted"_qs);
    // Trashing the to-do left the count at 2; deleting it leaves only the project.
    EXPECT_EQ(q.store->TagUsage(u"child"_qs), 1);
    // The deleted to-do is still among the four, so deleted carriers are dropped by TagUsage and
    // not by this read.
    EXPECT_EQ(q.store->EntityTags().size(), 4); // area B, project, two to-dos
}
