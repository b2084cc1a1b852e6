// The tag counts behind the tag filter bar: counted once by a full read of a list, then kept in step by
// each patch from the rows it takes out and puts in. After every write the counts a patch left must be
// the counts of a full recount of the list's rows, and the bar must offer what they count.
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListTagCounts.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.Sync.Client/TagLinks.h"

#include "tests/Quillmere.Tasks.App/Lists/ListPatchTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace std::chrono_literals;
using Quillmere::Tasks::Sync::Client::TagLinks;
using Quillmere::Tasks::Sync::Client::TagRow;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Testing::FindTodo;
using Quillmere::Testing::FullReadAgrees;
using Quillmere::Testing::QueryStore;

namespace {

using Counts = std::map<QString, int>;

Counts Sorted(const QHash<QString, int>& counts)
{
    return Counts(counts.keyValueBegin(), counts.keyValueEnd());
}

TodoRow Row(const QString& id, const std::optional<QString>& tags, const std::optional<QString>& project = {},
            const std::optional<QString>& area = {})
{
    TodoRow row;
    row.Id = id;
    row.Tags = tags;
    row.ProjectId = project;
    row.AreaId = area;
    return row;
}

TagRow Tag(const QString& id, bool deleted = false)
{
    TagRow tag;
    tag.Id = id;
    tag.Deleted = deleted;
    return tag;
}

// A row counts its own tags as it names them, its project's and its area's (its own area, else its
// project's); taking a row away gives back exactly what adding it gave, and only a count that reaches or
// leaves zero marks a change of the tags present. A deleted tag is counted but not present.
TEST(ListTagCounts, CountsOwnProjectAndAreaTagsAndTakesARowAwayAsItWasAdded)
{
    using Quillmere::Tasks::Sync::Client::EntityTag;
    using Quillmere::Tasks::Sync::Client::ProjectRow;
    ProjectRow project;
    project.Id = u"P"_qs;
    project.AreaId = u"A"_qs;
    const TagLinks links({Tag(u"own"_qs), Tag(u"proj"_qs), Tag(u"area"_qs), Tag(u"gone"_qs, true)},
                         {EntityTag{u"project"_qs, u"P"_qs, u"proj"_qs}, EntityTag{u"area"_qs, u"A"_qs, u"area"_qs},
                          // the links' own tags of a row are not the ones counted: the row's text is
                          EntityTag{u"todo"_qs, u"t1"_qs, u"gone"_qs}},
                         {{u"P"_qs, project}});

    ListTagCounts counts(links, {Row(u"t1"_qs, u"[\"own\",\"own\"]"_qs), Row(u"t2"_qs, u"[]"_qs, u"P"_qs),
                                 Row(u"t3"_qs, std::nullopt, std::nullopt, u"A"_qs)});
    EXPECT_EQ(Sorted(counts.Counts()), (Counts{{u"own"_qs, 1}, {u"proj"_qs, 1}, {u"area"_qs, 2}}));
    EXPECT_EQ(counts.Present(), (QSet<QString>{u"own"_qs, u"proj"_qs, u"area"_qs}));
    EXPECT_FALSE(counts.TakePresenceChanged());

    // Another carrier of a present tag changes no presence; a deleted tag is counted, never present.
    counts.Add(Row(u"t4"_qs, u"[\"own\",\"gone\"]"_qs, u"P"_qs, u"elsewhere"_qs));
    EXPECT_EQ(Sorted(counts.Counts()), (Counts{{u"own"_qs, 2}, {u"proj"_qs, 2}, {u"area"_qs, 2}, {u"gone"_qs, 1}}));
    EXPECT_EQ(counts.Present(), (QSet<QString>{u"own"_qs, u"proj"_qs, u"area"_qs}));
    EXPECT_TRUE(counts.TakePresenceChanged()); // "gone" rose from zero
    EXPECT_FALSE(counts.TakePresenceChanged());

    counts.Remove(Row(u"t1"_qs, u"[\"own\",\"own\"]"_qs));
    EXPECT_FALSE(counts.TakePresenceChanged());
    counts.Remove(Row(u"t4"_qs, u"[\"own\",\"gone\"]"_qs, u"P"_qs, u"elsewhere"_qs));
    EXPECT_TRUE(counts.TakePresenceChanged());
    EXPECT_EQ(Sorted(counts.Counts()), (Counts{{u"proj"_qs, 1}, {u"area"_qs, 2}}));
    counts.Remove(Row(u"t2"_qs, u"[]"_qs, u"P"_qs));
    counts.Remove(Row(u"t3"_qs, std::nullopt, std::nullopt, u"A"_qs));
    EXPECT_TRUE(counts.Counts().isEmpty());
    EXPECT_TRUE(counts.Present().isEmpty());
}

// A list view over a store of five rows in area A (in Anytime a4 and a5 stand past their group's cut), a
// project Q whose tag its rows carry, and a loose row. Each write below is put in place by a patch, never
// by a read of the whole list.
class TagCountsViewTest : public Quillmere::Testing::ListPatchFixture<> {
protected:
    void SetUp() override
    {
        for (const auto& [id, title] : {std::pair{u"errand"_qs, u"Errand"_qs}, std::pair{u"late"_qs, u"Late"_qs},
                                        std::pair{u"spare"_qs, u"Spare"_qs}, std::pair{u"quilt"_qs, u"Quilt"_qs}})
            Q().Put(u"tag"_qs, id, u"title"_qs, QueryStore::Text(title));
        Q().Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
        Q().Project(u"Q"_qs, u"Quilt"_qs, std::nullopt, u"a2"_qs);
        Q().Put(u"project"_qs, u"Q"_qs, u"tags"_qs, u"[\"quilt\"]"_qs);
        for (int i = 1; i <= 5; ++i)
            InPlace(u"a%1"_qs.arg(i), std::nullopt, u"A"_qs);
        for (int i = 1; i <= 2; ++i)
            InPlace(u"q%1"_qs.arg(i), u"Q"_qs, std::nullopt);
        Q().Todo(u"loose1"_qs, u"Loose"_qs, u"b1"_qs);
        Q().Field(u"loose1"_qs, u"tags"_qs, u"[\"errand\"]"_qs);
    }

    void InPlace(const QString& id, const std::optional<QString>& project, const std::optional<QString>& area)
    {
        Q().Todo(id, id);
        Q().Place(id, project, std::nullopt, area, u"b"_qs + id);
    }

    // The chips the bar offers, by tag id, in order.
    QStringList Chips() const
    {
        QStringList ids;
        if (view->TagFilter()->isHidden())
            return ids;
        for (const QToolButton* chip : view->TagFilter()->Chips())
            if (chip->objectName().startsWith(u"Tag_"))
                ids.append(chip->objectName().mid(4));
        ids.sort();
        return ids;
    }

    // The counts the patches left, beside those of a full recount: a new list's every row, counted on the
    // store's tag links read now.
    ::testing::AssertionResult CountsAgreeWithAFullRecount() const
    {
        const ListTagCounts* kept = view->Rows().KeptTagCounts();
        if (!kept)
            return ::testing::AssertionFailure() << "no counts kept";
        AnytimeList fresh(Q().store);
        fresh.Build(Quillmere::Foundation::Date::FromYmd(2024, 5, 1), language.Culture());
        const ListTagCounts recount(TagLinks::Read(*Q().store), fresh.TagSourceRows({}));
        if (Sorted(kept->Counts()) == Sorted(recount.Counts()))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "kept:";
        for (const auto& [id, count] : Sorted(kept->Counts()))
            failure << ' ' << id.toStdString() << '=' << count;
        failure << "; recounted:";
        for (const auto& [id, count] : Sorted(recount.Counts()))
            failure << ' ' << id.toStdString() << '=' << count;
        return failure;
    }
};

TEST_F(TagCountsViewTest, EachPatchKeepsTheCountsOfAFullRecountAndTheBarOffersWhatTheyCount)
{
    Start(std::make_unique<AnytimeList>(Q().store));
    ASSERT_EQ(Chips(), (QStringList{u"errand"_qs, u"quilt"_qs}));
    ASSERT_EQ(FindTodo(*view, u"a5"_qs), nullptr) << "a5 stands past its group's cut";

    struct Step {
        const char* Name;
        QString Id;
        QString Tags;
        QStringList Chips;
    };
    const Step steps[] = {
        {"a tag added to a row past the cut", u"a5"_qs, u"[\"late\"]"_qs, {u"errand"_qs, u"late"_qs, u"quilt"_qs}},
        {"that row's tag changed", u"a5"_qs, u"[\"spare\"]"_qs, {u"errand"_qs, u"quilt"_qs, u"spare"_qs}},
        {"a second tag on it, one another row carries",
         u"a5"_qs,
         u"[\"spare\",\"errand\"]"_qs,
         {u"errand"_qs, u"quilt"_qs, u"spare"_qs}},
        {"its tags removed", u"a5"_qs, u"[]"_qs, {u"errand"_qs, u"quilt"_qs}},
        {"a tag added to a shown row", u"a1"_qs, u"[\"late\"]"_qs, {u"errand"_qs, u"late"_qs, u"quilt"_qs}},
        {"the shown row's tag changed to one another row carries",
         u"a1"_qs,
         u"[\"errand\"]"_qs,
         {u"errand"_qs, u"quilt"_qs}},
        {"the other carrier's tag removed", u"loose1"_qs, u"[]"_qs, {u"errand"_qs, u"quilt"_qs}},
        {"the last carrier's tag removed", u"a1"_qs, u"[]"_qs, {u"quilt"_qs}},
        {"a project row's own tag beside the project's",
         u"q2"_qs,
         u"[\"quilt\",\"late\"]"_qs,
         {u"late"_qs, u"quilt"_qs}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        ASSERT_NO_FATAL_FAILURE(Write([&](QueryStore& q) { q.Field(step.Id, u"tags"_qs, step.Tags); }));
        EXPECT_TRUE(view->Rows().LastReadPatched());
        EXPECT_TRUE(CountsAgreeWithAFullRecount());
        EXPECT_EQ(Chips(), step.Chips);
    }

    // A row that carries the last "late" leaves the list, completed through its check box, and comes
    // back with the undo; its project's tag stays with the other row of the project.
    TodoItem* q2 = FindTodo(*view, u"q2"_qs);
    ASSERT_NE(q2, nullptr);
    const int before = settled.Seen();
    view->Actions().Toggle(q2);
    ASSERT_TRUE(settled.WaitPast(before));
    Settle();
    EXPECT_TRUE(view->Rows().LastReadPatched());
    EXPECT_TRUE(CountsAgreeWithAFullRecount());
    EXPECT_EQ(Chips(), (QStringList{u"quilt"_qs}));
    timers.Step(1000ms); // the completion pause runs out
    Settle();
    EXPECT_EQ(FindTodo(*view, u"q2"_qs), nullptr);
    EXPECT_EQ(Chips(), (QStringList{u"quilt"_qs}));

    ASSERT_TRUE(view->Actions().Undo());
    Settle();
    EXPECT_TRUE(view->Rows().LastReadPatched());
    EXPECT_NE(FindTodo(*view, u"q2"_qs), nullptr);
    EXPECT_TRUE(CountsAgreeWithAFullRecount());
    EXPECT_EQ(Chips(), (QStringList{u"late"_qs, u"quilt"_qs}));

    // A row past the cut leaves the list and comes back the same way: "spare" goes and returns with it.
    ASSERT_NO_FATAL_FAILURE(Write([](QueryStore& q) { q.Field(u"a4"_qs, u"tags"_qs, u"[\"spare\"]"_qs); }));
    ASSERT_NO_FATAL_FAILURE(
        Write([](QueryStore& q) { q.Finish(u"a4"_qs, u"completed"_qs, u"2024-05-01T11:00:00Z"_qs); }));
    EXPECT_TRUE(view->Rows().LastReadPatched());
    EXPECT_TRUE(CountsAgreeWithAFullRecount());
    EXPECT_EQ(Chips(), (QStringList{u"late"_qs, u"quilt"_qs}));
    ASSERT_NO_FATAL_FAILURE(Write([](QueryStore& q) {
        q.Field(u"a4"_qs, u"status"_qs, QueryStore::Text(u"open"_qs));
        q.Field(u"a4"_qs, u"completed_at"_qs, u"null"_qs);
    }));
    EXPECT_TRUE(view->Rows().LastReadPatched());
    EXPECT_TRUE(CountsAgreeWithAFullRecount());
    EXPECT_EQ(Chips(), (QStringList{u"late"_qs, u"quilt"_qs, u"spare"_qs}));

    EXPECT_TRUE(FullReadAgrees(*view, *list));
}

// A picked tag stays picked while a row past a group's cut carries it, and the bar drops a tag once no
// row of the list carries it any more.
TEST_F(TagCountsViewTest, APickedTagCarriedOnlyPastTheCutStaysPickedUntilNoRowCarriesIt)
{
    Q().Field(u"a5"_qs, u"tags"_qs, u"[\"late\"]"_qs);
    Start(std::make_unique<AnytimeList>(Q().store));
    ASSERT_EQ(Chips(), (QStringList{u"errand"_qs, u"late"_qs, u"quilt"_qs}));
    list->SetTagFilter(QStringList{u"late"_qs});
    QCoreApplication::processEvents();
    EXPECT_EQ(Quillmere::Testing::ShownTodoIds(*view), QStringList{u"a5"_qs});
    EXPECT_EQ(view->TagFilter()->Selected(), QSet<QString>{u"late"_qs});

    // Under a filter the list is read whole after a write; the tag stays picked while a5 carries it.
    ASSERT_NO_FATAL_FAILURE(Write([](QueryStore& q) { q.Field(u"a1"_qs, u"title"_qs, QueryStore::Text(u"Rake"_qs)); }));
    EXPECT_EQ(list->SelectedTagIds(), QSet<QString>{u"late"_qs});
    ASSERT_NO_FATAL_FAILURE(Write([](QueryStore& q) { q.Field(u"a5"_qs, u"tags"_qs, u"[]"_qs); }));
    EXPECT_TRUE(list->SelectedTagIds().isEmpty());
    EXPECT_EQ(Chips(), (QStringList{u"errand"_qs, u"quilt"_qs}));

    // With no tag picked the next write is a patch again, counting from the full read's counts.
    ASSERT_NO_FATAL_FAILURE(Write([](QueryStore& q) { q.Field(u"a5"_qs, u"tags"_qs, u"[\"late\"]"_qs); }));
    EXPECT_TRUE(view->Rows().LastReadPatched());
    EXPECT_TRUE(CountsAgreeWithAFullRecount());
    EXPECT_EQ(Chips(), (QStringList{u"errand"_qs, u"late"_qs, u"quilt"_qs}));
}

// A list whose source rows are its to-do entries (Today) counts from the entries its patch removes and
// inserts.
TEST_F(TagCountsViewTest, TodayCountsFromTheEntriesItsPatchEdits)
{
    for (const QString& id : {u"t1"_qs, u"t2"_qs}) {
        Q().Todo(id, id, u"c"_qs + id);
        Q().Field(id, u"when_date"_qs, QueryStore::Text(u"2024-05-01"_qs));
    }
    settings.TodaySeenOn = u"2024-04-29"_qs;
    Start(std::make_unique<TodayList>(Q().store, Q().time, std::make_shared<TodayNewMarks>(), &settings,
                                      std::make_shared<TodayBaseline>()));
    ASSERT_EQ(Quillmere::Testing::ShownTodoIds(*view), (QStringList{u"t1"_qs, u"t2"_qs}));
    EXPECT_TRUE(view->TagFilter()->isHidden());
    ASSERT_NO_FATAL_FAILURE(Write([](QueryStore& q) { q.Field(u"t2"_qs, u"tags"_qs, u"[\"late\"]"_qs); }));
    EXPECT_TRUE(view->Rows().LastReadPatched());
    EXPECT_EQ(Chips(), QStringList{u"late"_qs});
    ASSERT_NO_FATAL_FAILURE(Write([](QueryStore& q) { q.Field(u"t1"_qs, u"tags"_qs, u"[\"late\",\"spare\"]"_qs); }));
    EXPECT_EQ(Chips(), (QStringList{u"late"_qs, u"spare"_qs}));
    // t1 leaves Today for tomorrow: "spare" goes with it, "late" stays with t2.
    ASSERT_NO_FATAL_FAILURE(
        Write([](QueryStore& q) { q.Field(u"t1"_qs, u"when_date"_qs, QueryStore::Text(u"2024-05-02"_qs)); }));
    EXPECT_TRUE(view->Rows().LastReadPatched());
    EXPECT_EQ(Chips(), QStringList{u"late"_qs});
    ASSERT_NO_FATAL_FAILURE(Write([](QueryStore& q) { q.Field(u"t2"_qs, u"tags"_qs, u"[]"_qs); }));
    EXPECT_TRUE(view->Rows().LastReadPatched());
    EXPECT_TRUE(view->TagFilter()->isHidden());
    const ListTagCounts* kept = view->Rows().KeptTagCounts();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->Counts().isEmpty());
    EXPECT_TRUE(FullReadAgrees(*view, *list));
}

} // namespace
