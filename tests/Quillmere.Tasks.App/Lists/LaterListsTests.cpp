/*
 * Checks how project and area lists are laid out: working rows first, under headings or projects,
 * then the upcoming and someday rows, then the link that shows or hides them. The fixture fills a
 * query store and default settings, a list is built for a fixed day, and Lines turns the entries
 * into short strings so that a whole layout is compared at once. The lists are rebuilt after each
 * change, since toggles, reveals and filters show their effect only in the next Build. Two tests
 * stand apart and check the split by date and the ranks around an insertion point on plain rows.
 */
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Tasks::Sync::Client::Commands::NewTodoPlace;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;

namespace {

const Date Today = Date::FromYmd(2024, 5, 1); // the fake clock's day

// "# key|title|link|count" for a header, "## id" for a heading, the id of a to-do ("id/subtitle" when
// it has one).
QStringList Lines(const ListEntries& entries)
{
    // A missing link or count is written as "-", while an empty title stays empty: the link row
    // without a title becomes "# later-items||Hide later items|-". Entries of another kind add no
    // line.
    QStringList lines;
    for (const ListEntry& entry : entries) {
        if (const auto* h = std::get_if<HeaderEntry>(&entry)) {
            lines.append(u"# "_qs + h->HeaderKey + u'|' + h->Title + u'|' + h->Link.value_or(u"-"_qs) + u'|'
                         + (h->Count ? QString::number(*h->Count) : u"-"_qs));
        } else if (const auto* heading = std::get_if<HeadingEntry>(&entry)) {
            lines.append(u"## "_qs + heading->Row.Id);
        } else if (const auto* t = std::get_if<TodoEntry>(&entry)) {
            lines.append(t->Subtitle ? t->Row.Id + u'/' + *t->Subtitle : t->Row.Id);
        }
    }
    return lines;
}

// Builds a row without the store, for functions that look only at status and date.
TodoRow Row(const QString& id, const QString& status, const std::optional<QString>& when)
{
    TodoRow row;
    row.Id = id;
    row.Status = status;
    row.WhenDate = when;
    return row;
}

class LaterListTest : public ::testing::Test {
protected:
    // Empty JSON means that nothing is stored, so the lists start from the defaults, with later
    // items shown.
    LaterListTest() : settings(SettingsFile::FromJson(u"{}")) {}

    // Uses the id as the title as well, and places the to-do in a project at the given rank.
    // Without a date the field is not written at all, which makes it a working row.
    void InProject(const QString& id, const std::optional<QString>& heading, const QString& rank,
                   const std::optional<QString>& when = std::nullopt, const QString& project = u"P"_qs)
    {
        q.Todo(id, id);
        q.Place(id, project, heading, std::nullopt, rank);
        if (when)
            q.Field(id, u"when_date"_qs, QueryStore::Text(*when));
    }

    // The lists built in the tests point at the settings and the store; as fixture members these
    // outlive the lists.
    LanguageScope language;
    QueryStore q;
    AppSettings settings;
};

} // namespace

TEST(LaterItems, PartitionByWhen)
{
    const QList<TodoRow> rows = {Row(u"none"_qs, u"open"_qs, std::nullopt),
                                 Row(u"today"_qs, u"open"_qs, u"2024-05-01"_qs),
                                 Row(u"past"_qs, u"open"_qs, u"2024-04-01"_qs),
                                 Row(u"next"_qs, u"open"_qs, u"2024-05-08"_qs),
                                 Row(u"some"_qs, u"open"_qs, u"someday"_qs),
                                 Row(u"odd"_qs, u"open"_qs, u"soon"_qs),
                                 Row(u"done"_qs, u"completed"_qs, u"2024-05-08"_qs)};
    // Seen from 2024-05-01, no date, the same day and a past day belong to the main part,
    // 2024-05-08 is upcoming, and "soon", neither a date nor "someday", falls back to the main
    // part so that the row is not lost. The completed row is left out.
    const LaterPartition open = LaterItems::Partition(rows, Today);
    EXPECT_EQ(QueryStore::Ids(open.Main), (QStringList{u"none"_qs, u"today"_qs, u"past"_qs, u"odd"_qs}));
    EXPECT_EQ(QueryStore::Ids(open.Upcoming), QStringList{u"next"_qs});
    EXPECT_EQ(QueryStore::Ids(open.Someday), QStringList{u"some"_qs});
    // The predicate replaces the default choice of rows, so the completed one is now sorted by its
    // date like the others.
    const LaterPartition all = LaterItems::Partition(rows, Today, [](const TodoRow&) { return true; });
    EXPECT_EQ(QueryStore::Ids(all.Upcoming), (QStringList{u"next"_qs, u"done"_qs}));
}

// Under a tag filter the link to the later items stands only while a later row (shown or hidden)
// passes the filter: it would show or hide no row the filter keeps.
TEST_F(LaterListTest, UnderATagFilterTheLaterLinkStandsOnlyForLaterRowsItKeeps)
{
    q.Project(u"P"_qs, u"Paint"_qs);
    q.Put(u"tag"_qs, u"desk"_qs, u"title"_qs, QueryStore::Text(u"Desk"_qs));
    q.Put(u"tag"_qs, u"call"_qs, u"title"_qs, QueryStore::Text(u"Call"_qs));
    InProject(u"now"_qs, std::nullopt, u"a1"_qs);
    InProject(u"week"_qs, std::nullopt, u"a2"_qs, u"2024-05-08"_qs);
    // Tags are stored as the text of a JSON array of tag ids, not of titles.
    q.Field(u"now"_qs, u"tags"_qs, u"[\"desk\"]"_qs);
    q.Field(u"week"_qs, u"tags"_qs, u"[\"call\"]"_qs);
    ProjectList list(q.store, u"P"_qs, &settings);
    // Builds the list anew on each call, so it sees the filter and the toggle as they stand at
    // that moment.
    const auto hasLink = [&] {
        const QStringList lines = Lines(list.Build(Today, language.Culture()));
        return std::any_of(lines.cbegin(), lines.cend(),
                           [](const QString& line) { return line.startsWith(u"# later-items|"_qs); });
    };
    ASSERT_TRUE(hasLink());
    list.SetTagFilter(QStringList{u"desk"_qs});
    EXPECT_FALSE(hasLink()) << "no later row carries Desk";
    list.ToggleLaterItems(); // hidden: still no later row to show
    EXPECT_FALSE(hasLink());
    list.SetTagFilter(QStringList{u"call"_qs});
    EXPECT_TRUE(hasLink()) << "the hidden later row carries Call";
    // An unknown tag is dropped from the filter. With nothing left to filter by, the later row
    // counts again and the link returns.
    list.SetTagFilter(QStringList{u"gone"_qs});
    EXPECT_TRUE(hasLink()) << "a tag no row carries filters nothing";
}

TEST_F(LaterListTest, AProjectShowsHeadingsAndKeepsLaterItemsAtTheEnd)
{
    q.Project(u"P"_qs, u"Paint"_qs);
    q.Heading(u"h1"_qs, u"P"_qs, u"a1"_qs);
    q.Heading(u"h2"_qs, u"P"_qs, u"a2"_qs);
    InProject(u"loose"_qs, std::nullopt, u"a1"_qs);
    // Its heading does not exist, so the row is shown with the loose ones in rank order, a2 after
    // a1, instead of vanishing.
    InProject(u"orphan"_qs, u"deleted-heading"_qs, u"a2"_qs);
    InProject(u"under1"_qs, u"h1"_qs, u"a3"_qs);
    InProject(u"week"_qs, u"h1"_qs, u"a4"_qs, u"2024-05-08"_qs);
    InProject(u"maybe"_qs, std::nullopt, u"a5"_qs, u"someday"_qs);
    ProjectList list(q.store, u"P"_qs, &settings);

    // The row week belongs to h1 but is dated after today, so it moves from its heading to the
    // later part at the end. The heading h2 is shown even though nothing stands under it.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())),
              (QStringList{u"loose"_qs, u"orphan"_qs, u"## h1"_qs, u"under1"_qs, u"## h2"_qs,
                           u"# later-upcoming|Upcoming|-|-"_qs, u"week"_qs, u"# later-someday|Someday|-|-"_qs,
                           u"maybe"_qs, u"# later-items||Hide later items|-"_qs}));

    QSignalSpy changed(&list, &ListDefinition::Changed);
    // The link is recognised by its header key; one click flips the setting and announces a single
    // change.
    list.GroupLinkInvoked(u"later-items"_qs);
    EXPECT_EQ(changed.count(), 1);
    // The choice is kept in the settings under a key made of the kind of list and its id, so each
    // project remembers its own.
    EXPECT_FALSE(settings.LaterItemsShown(u"project:P"_qs));
    // The first five lines, loose, orphan, h1, under1 and h2, do not depend on the toggle and are
    // cut off.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())).mid(5),
              QStringList{u"# later-items||Show later items|-"_qs});

    // A reveal shows exactly that row; toggling clears it.
    list.PrepareReveal(u"week"_qs);
    EXPECT_EQ(changed.count(), 2);
    // Asking again for the row already revealed changes nothing, so no second signal may come.
    list.PrepareReveal(u"week"_qs);
    EXPECT_EQ(changed.count(), 2);
    // Only week and its header appear. The row maybe stays hidden, and the link still offers to
    // show the later items.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())).mid(5),
              (QStringList{u"# later-upcoming|Upcoming|-|-"_qs, u"week"_qs, u"# later-items||Show later items|-"_qs}));
    list.ToggleLaterItems();
    EXPECT_EQ(list.RevealId(), std::nullopt);
    EXPECT_TRUE(settings.LaterItemsShown(u"project:P"_qs));
    // The five to-dos count whether they are working or later rows; the two headings do not.
    EXPECT_EQ(QueryStore::Ids(list.TagSourceRows({})).size(), 5);
    // A key the list does not know is ignored, so the setting stays as it was.
    list.GroupLinkInvoked(u"something else"_qs);
    EXPECT_TRUE(settings.LaterItemsShown(u"project:P"_qs));
}

TEST_F(LaterListTest, LoggedToDosComeAfterTheWorkingOnesOnRequest)
{
    // In this mode finished to-dos leave the working rows at once, which is what makes the two
    // below logged.
    q.UseMode(u"Immediately"_qs);
    q.Project(u"P"_qs, u"Paint"_qs);
    q.Heading(u"h"_qs, u"P"_qs, u"a1"_qs);
    InProject(u"open"_qs, u"h"_qs, u"a1"_qs);
    // Its rank a0 comes before the a1 of the open row, so its place after that row below shows
    // that logged rows follow the working ones whatever their rank.
    InProject(u"done1"_qs, u"h"_qs, u"a0"_qs);
    InProject(u"done2"_qs, std::nullopt, u"a2"_qs);
    q.Finish(u"done1"_qs, q.time->UtcNow());
    q.Finish(u"done2"_qs, q.time->UtcNow());
    ProjectList list(q.store, u"P"_qs, &settings);

    EXPECT_EQ(Lines(list.Build(Today, language.Culture())), (QStringList{u"## h"_qs, u"open"_qs}));
    EXPECT_EQ(list.LoggedCount(), 2);
    EXPECT_EQ(list.FooterLinkText(), u"Show 2 logged items"_qs);
    list.FooterLinkInvoked();
    // Logged rows return to their own place: done2 has no heading and comes before the first one,
    // done1 goes under h.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())),
              (QStringList{u"done2"_qs, u"## h"_qs, u"open"_qs, u"done1"_qs}));
    EXPECT_EQ(list.FooterLinkText(), u"Hide logged items"_qs);
}

TEST_F(LaterListTest, AnEmptyProjectHasNoFooterAndArgumentsAreChecked)
{
    q.Project(u"P"_qs, u"Paint"_qs);
    ProjectList list(q.store, u"P"_qs, &settings);
    // With no rows there is no logged count to offer, so the footer has no text rather than a link
    // for zero items.
    EXPECT_TRUE(list.Build(Today, language.Culture()).isEmpty());
    EXPECT_EQ(list.FooterLinkText(), std::nullopt);
    EXPECT_EQ(list.ProjectId(), u"P"_qs);
    // The constructors refuse an empty id and a null store, and the error names the parameter at
    // fault.
    EXPECT_EQ(ArgumentErrorOf([&] { ProjectList(q.store, QString(), &settings); }), u"projectId"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { AreaList(nullptr, u"A"_qs, &settings); }), u"store"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { AreaList(q.store, QString(), &settings); }), u"areaId"_qs);
}

TEST_F(LaterListTest, AnAreaShowsItsOpenProjectsThenItsOwnToDos)
{
    q.Area(u"A"_qs, u"Home"_qs);
    q.Project(u"P"_qs, u"Paint"_qs, u"A"_qs, u"a1"_qs);
    q.Project(u"E"_qs, u"Empty"_qs, u"A"_qs, u"a2"_qs);
    q.Project(u"D"_qs, u"Done"_qs, u"A"_qs, u"a3"_qs);
    // A completed project gets no header in its area, so D must be missing from the expected
    // lines.
    q.Put(u"project"_qs, u"D"_qs, u"status"_qs, QueryStore::Text(u"completed"_qs));
    InProject(u"p1"_qs, std::nullopt, u"a1"_qs);
    InProject(u"p2"_qs, std::nullopt, u"a2"_qs, u"2024-06-01"_qs);
    q.Todo(u"own"_qs, u"own"_qs);
    q.Place(u"own"_qs, std::nullopt, std::nullopt, u"A"_qs, u"a1"_qs);
    AreaList list(q.store, u"A"_qs, &settings);

    // The header of Paint counts 2 because p2 is included although it stands in the later part;
    // there it carries the project title as a subtitle, having left its group. The untitled area
    // row separates the projects from the to-dos placed directly in the area.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())),
              (QStringList{u"# project:P|Paint|-|2"_qs, u"p1"_qs, u"# project:E|Empty|-|0"_qs, u"# area:A||-|-"_qs,
                           u"own"_qs, u"# later-upcoming|Upcoming|-|-"_qs, u"p2/Paint"_qs,
                           u"# later-items||Hide later items|-"_qs}));
    EXPECT_EQ(list.AreaId(), u"A"_qs);
}

TEST_F(LaterListTest, AnAreaWithoutOpenProjectsHasNoSeparator)
{
    q.Area(u"A"_qs, u"Home"_qs);
    q.Todo(u"own"_qs, u"own"_qs);
    q.Place(u"own"_qs, std::nullopt, std::nullopt, u"A"_qs, u"a1"_qs);
    AreaList list(q.store, u"A"_qs, &settings);
    // The separator appears only below at least one open project, so a lone to-do stands without a
    // header.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())), QStringList{u"own"_qs});
}

TEST(InsertionRanks, AroundTheAnchorOrAtTheEnd)
{
    const auto row = [](const QString& id, const QString& rank, const std::optional<QString>& heading) {
        TodoRow r;
        r.Id = id;
        r.Rank = rank;
        r.ProjectId = u"P"_qs;
        r.HeadingId = heading;
        return r;
    };
    // The rows are out of rank order on purpose: the neighbours must be found by rank, a1, a2, a3,
    // not by position. The row h lies under another heading and its a9 must not count as the end
    // of this place.
    const QList<TodoRow> rows = {row(u"c"_qs, u"a3"_qs, std::nullopt), row(u"a"_qs, u"a1"_qs, std::nullopt),
                                 row(u"b"_qs, u"a2"_qs, std::nullopt), row(u"h"_qs, u"a9"_qs, u"H"_qs)};
    NewTodoPlace place;
    place.ProjectId = u"P"_qs;
    using Pair = std::pair<std::optional<QString>, std::optional<QString>>;
    // The new row goes directly after the anchor, so its rank must fall between a1 and the next
    // one, a2.
    EXPECT_EQ(InsertionRanks::Around(rows, place, u"a"_qs), (Pair{u"a1"_qs, u"a2"_qs}));
    // After the last row there is no upper bound. An anchor from another place and a missing
    // anchor lead to the same answer, the end of the list.
    EXPECT_EQ(InsertionRanks::Around(rows, place, u"c"_qs), (Pair{u"a3"_qs, std::nullopt}));
    EXPECT_EQ(InsertionRanks::Around(rows, place, u"h"_qs), (Pair{u"a3"_qs, std::nullopt})); // another place
    EXPECT_EQ(InsertionRanks::Around(rows, place, std::nullopt), (Pair{u"a3"_qs, std::nullopt}));
    // No row lies under this heading, so both bounds are open and the anchor, which belongs
    // elsewhere, is not used.
    place.HeadingId = u"none-here"_qs;
    EXPECT_EQ(InsertionRanks::Around(rows, place, u"a"_qs), (Pair{std::nullopt, std::nullopt}));
}
