/*
 * Checks what the Inbox, Anytime, Someday and Person lists build from a store: which rows appear,
 * in what order, under which headers and links. Each test fills a query store, makes a list
 * definition over it and compares the entries of Build, flattened to one text line each, with the
 * expected lines. Links and tag filters change state inside the definition, not in the store, so
 * their effect shows at the next Build and ends with that definition. The tests also cover where a
 * new to-do goes for a given group.
 */
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/ListEntryFilter.h"
#include "Quillmere.Tasks.App/Lists/PersonList.h"
#include "Quillmere.Tasks.App/Lists/SomedayList.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/support/SqliteStatementCount.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Client::TagLinks;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Tasks::Sync::Client::Commands::NewTodoPlace;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;

namespace {

const Date Today = Date::FromYmd(2024, 5, 1); // the fake clock's day

// One line per entry: "# key|title|link" for a header, "= id|subtitle" for a project, the id of a to-do.
QStringList Lines(const ListEntries& entries)
{
    // A missing link or subtitle is written as "-", so it differs from an empty one: "#
    // more:area:A||Show 2 more" has an empty title and a link, "# area:A|Home|-" a title and no
    // link.
    QStringList lines;
    for (const ListEntry& entry : entries) {
        if (const auto* h = std::get_if<HeaderEntry>(&entry))
            lines.append(u"# "_qs + h->HeaderKey + u'|' + h->Title + u'|' + h->Link.value_or(u"-"_qs));
        else if (const auto* p = std::get_if<ProjectEntry>(&entry))
            lines.append(u"= "_qs + p->Row.Id + u'|' + p->Subtitle.value_or(u"-"_qs));
        else
            lines.append(KeyOf(entry));
    }
    return lines;
}

// Returns the first header with the key, or null. The pointer goes into the given entries, so
// callers keep these in a named variable for as long as they use it.
const HeaderEntry* HeaderOf(const ListEntries& entries, const QString& key)
{
    for (const ListEntry& entry : entries)
        if (const auto* h = std::get_if<HeaderEntry>(&entry); h && h->HeaderKey == key)
            return h;
    return nullptr;
}

// Every entry a plain row: no subtitle, capsule, flags or series.
bool AllTodosPlain(const ListEntries& entries)
{
    // Headers and projects are passed over, and a list without to-dos passes, so the tests compare
    // the lines as well.
    for (const ListEntry& entry : entries)
        if (const auto* t = std::get_if<TodoEntry>(&entry))
            if (t->Subtitle || t->Capsule || t->ShowSubtitle || t->HasNewMark || t->Series)
                return false;
    return true;
}

} // namespace

TEST(StoreListDefinitions, InboxShowsTheUnsortedToDosInTheStoresOrder)
{
    LanguageScope language;
    QueryStore q;
    // Written in the order b, a but ranked a, b, so the expected order can only come from the
    // rank. The third to-do ranks first of all yet has no inbox flag, so it must be missing.
    q.Todo(u"b"_qs, u"B"_qs, u"a2"_qs);
    q.Todo(u"a"_qs, u"A"_qs, u"a1"_qs);
    q.Todo(u"sorted"_qs, u"Sorted"_qs, u"a0"_qs);
    q.Flag(u"todo"_qs, u"a"_qs, u"inbox"_qs);
    q.Flag(u"todo"_qs, u"b"_qs, u"inbox"_qs);
    InboxList list(q.store);

    const ListEntries entries = list.Build(Today, language.Culture());
    EXPECT_EQ(Lines(entries), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_TRUE(AllTodosPlain(entries));
    // The Inbox has no groups, so the key makes no difference to the place.
    EXPECT_EQ(list.NewTodoPlaceIn(u"anything"_qs), NewTodoPlace::InInbox());
    EXPECT_EQ(list.RowView(), RowView::Inbox);
    EXPECT_FALSE(list.SupportsTagFilter());
    EXPECT_TRUE(list.CanReorder());
    EXPECT_EQ(ArgumentErrorOf([] { InboxList(nullptr); }), u"store"_qs);
}

TEST(StoreListDefinitions, OptionsOfTheFourLists)
{
    // Whole option sets are compared, so an option switched on by mistake fails too. Someday
    // differs from the common set only in its faint check, and the person list only in its glyph.
    TodoListOptions plain;
    plain.AllowCreate = true;
    plain.Check = CheckMode::Complete;
    plain.AllowTrash = true;
    plain.AllowUndo = true;
    EXPECT_EQ(InboxList::DefaultOptions(), plain);
    EXPECT_EQ(AnytimeList::DefaultOptions(), plain);
    TodoListOptions someday = plain;
    someday.FaintCheck = true;
    EXPECT_EQ(SomedayList::DefaultOptions(), someday);
    TodoListOptions person = plain;
    person.EmptyGlyph = QString(QChar(0xE77B));
    EXPECT_EQ(PersonList::DefaultOptions(), person);
}

// A store with groups on both sides of the limit of three rows: area A has five to-dos of its own
// and project Q four, while projects P and R have one each. Area B has none of its own, and four
// to-dos belong to no group.
class AnytimeListTest : public ::testing::Test {
protected:
    AnytimeListTest()
    {
        q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
        q.Area(u"B"_qs, u"Work"_qs, u"a2"_qs);
        q.Project(u"P"_qs, u"Paint"_qs, u"A"_qs, u"a1"_qs);
        q.Project(u"R"_qs, u"Report"_qs, u"B"_qs, u"a2"_qs);
        q.Project(u"Q"_qs, u"Quilt"_qs, std::nullopt, u"a3"_qs);
        for (int i = 1; i <= 5; ++i)
            InPlace(u"a%1"_qs.arg(i), std::nullopt, u"A"_qs);
        InPlace(u"p1"_qs, u"P"_qs, std::nullopt);
        InPlace(u"r1"_qs, u"R"_qs, std::nullopt);
        for (int i = 1; i <= 4; ++i)
            InPlace(u"q%1"_qs.arg(i), u"Q"_qs, std::nullopt);
        for (int i = 1; i <= 4; ++i)
            q.Todo(u"loose%1"_qs.arg(i), u"Loose"_qs, u"b%1"_qs.arg(i));
    }

    void InPlace(const QString& id, const std::optional<QString>& project, const std::optional<QString>& area)
    {
        // The id serves as title too, and with a "b" before it as rank, so a1 to a5 rank as "ba1"
        // to "ba5" and keep their number order.
        q.Todo(id, id);
        q.Place(id, project, std::nullopt, area, u"b"_qs + id);
    }

    LanguageScope language;
    QueryStore q;
};

// The link counts what is held back: area A has 5 rows and shows 3, so "Show 2 more"; project Q
// has 4, so "Show 1 more". Projects P and R have one row each and get no link.
TEST_F(AnytimeListTest, GroupsShowThreeRowsThenALinkToTheRest)
{
    AnytimeList list(q.store);
    const ListEntries entries = list.Build(Today, language.Culture());

    // Loose rows are never cut; area B's own group is empty, so only its project stands in its place.
    EXPECT_EQ(Lines(entries),
              (QStringList{u"loose1"_qs, u"loose2"_qs, u"loose3"_qs, u"loose4"_qs, u"# area:A|Home|-"_qs, u"a1"_qs,
                           u"a2"_qs, u"a3"_qs, u"# more:area:A||Show 2 more"_qs, u"# project:P|Paint|-"_qs, u"p1"_qs,
                           u"# project:R|Report|-"_qs, u"r1"_qs, u"# project:Q|Quilt|-"_qs, u"q1"_qs, u"q2"_qs,
                           u"q3"_qs, u"# more:project:Q||Show 1 more"_qs}));
    EXPECT_TRUE(AllTodosPlain(entries));

    const HeaderEntry* area = HeaderOf(entries, u"area:A"_qs);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Glyph, QString(QChar(0xE8B7)));
    // An area's header has a glyph and no project id; a project's has the id and a progress
    // fraction in place of the glyph.
    EXPECT_EQ(area->ProjectId, std::nullopt);
    const HeaderEntry* project = HeaderOf(entries, u"project:P"_qs);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->ProjectId, u"P"_qs);
    // Zero and not missing: the project has a to-do and none is finished.
    EXPECT_EQ(project->Fraction, 0.0);
    EXPECT_EQ(project->Glyph, std::nullopt);
    const HeaderEntry* more = HeaderOf(entries, u"more:area:A"_qs);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->Glyph, std::nullopt);
}

TEST_F(AnytimeListTest, FollowingTheLinkShowsTheWholeGroupForTheLifeOfTheDefinition)
{
    AnytimeList list(q.store);
    QSignalSpy changed(&list, &ListDefinition::Changed);

    // These are the keys of group headers, not of "more:" links, so they neither open a group nor
    // signal a change.
    list.GroupLinkInvoked(u"area:A"_qs);
    list.GroupLinkInvoked(u"project:Q"_qs);
    EXPECT_EQ(changed.count(), 0);
    list.GroupLinkInvoked(u"more:area:A"_qs);
    // The group is already open, so the second call must not signal again and cause a needless
    // rebuild.
    list.GroupLinkInvoked(u"more:area:A"_qs);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ArgumentErrorOf([&] { list.GroupLinkInvoked(QString()); }), u"key"_qs);

    const QStringList lines = Lines(list.Build(Today, language.Culture()));
    // Seven lines are the header, its five rows and the next header, which proves that no link is
    // left between the last row and the next group.
    const QStringList areaGroup = lines.mid(lines.indexOf(u"# area:A|Home|-"_qs), 7);
    EXPECT_EQ(areaGroup, (QStringList{u"# area:A|Home|-"_qs, u"a1"_qs, u"a2"_qs, u"a3"_qs, u"a4"_qs, u"a5"_qs,
                                      u"# project:P|Paint|-"_qs}));
    EXPECT_FALSE(lines.contains(u"# more:area:A||Show 2 more"_qs));
    EXPECT_TRUE(lines.contains(u"# more:project:Q||Show 1 more"_qs));

    // A new definition (a list switch) starts folded again.
    EXPECT_TRUE(
        Lines(AnytimeList(q.store).Build(Today, language.Culture())).contains(u"# more:area:A||Show 2 more"_qs));
}

// Under a tag filter a group shows its first rows among those the filter keeps and its link counts only
// the rest of those: a group the filter empties shows nothing, a kept row held back unfiltered comes up.
// The bar offers the tags of every row of the list, those held back unfiltered too: a tag that only such
// a row carries is offered, and picking it shows that row.
TEST_F(AnytimeListTest, UnderATagFilterAGroupShowsItsFirstKeptRowsAndLinksOnlyToKeptOnes)
{
    q.Put(u"tag"_qs, u"errand"_qs, u"title"_qs, QueryStore::Text(u"Errand"_qs));
    q.Put(u"tag"_qs, u"late"_qs, u"title"_qs, QueryStore::Text(u"Late"_qs));
    // In area A the filter will keep a1, a2, a4 and a5, passing over a3. In project Q it keeps
    // only q4, the fourth row, which an unfiltered list holds back.
    for (const QString& id : {u"a1"_qs, u"a2"_qs, u"a4"_qs, u"a5"_qs, u"q4"_qs})
        q.Field(id, u"tags"_qs, u"[\"errand\"]"_qs);
    q.Field(u"a5"_qs, u"tags"_qs, u"[\"errand\",\"late\"]"_qs); // held back unfiltered
    AnytimeList list(q.store);
    const QStringList unfiltered = Lines(list.Build(Today, language.Culture()));

    list.SetTagFilter(QStringList{u"errand"_qs});
    // Filtering comes before cutting: of area A's four kept rows three show and 4 - 3 = 1 stands
    // behind the link. The loose rows and projects P and R keep nothing, so their headers go too.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())),
              (QStringList{u"# area:A|Home|-"_qs, u"a1"_qs, u"a2"_qs, u"a4"_qs, u"# more:area:A||Show 1 more"_qs,
                           u"# project:Q|Quilt|-"_qs, u"q4"_qs}));
    QStringList offered;
    for (const TodoRow& row : list.TagSourceRows({}))
        offered.append(row.Id);
    // All 15 rows are offered although a filter is set and groups are folded: 4 loose, 5 in area
    // A, 1 each in P and R, and 4 in Q.
    EXPECT_EQ(offered,
              (QStringList{u"loose1"_qs, u"loose2"_qs, u"loose3"_qs, u"loose4"_qs, u"a1"_qs, u"a2"_qs, u"a3"_qs,
                           u"a4"_qs, u"a5"_qs, u"p1"_qs, u"r1"_qs, u"q1"_qs, u"q2"_qs, u"q3"_qs, u"q4"_qs}));

    // The link's key is the same under a filter. Opening the group brings up a5, the kept row, and
    // not a3, which the filter drops.
    list.GroupLinkInvoked(u"more:area:A"_qs);
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())).mid(0, 6),
              (QStringList{u"# area:A|Home|-"_qs, u"a1"_qs, u"a2"_qs, u"a4"_qs, u"a5"_qs, u"# project:Q|Quilt|-"_qs}));

    // "late" stands only on a row held back unfiltered: it is offered all the same and keeps that row.
    AnytimeList late(q.store);
    late.SetTagFilter(QStringList{u"late"_qs});
    EXPECT_EQ(Lines(late.Build(Today, language.Culture())), (QStringList{u"# area:A|Home|-"_qs, u"a5"_qs}));
    EXPECT_TRUE(ListEntryFilter::Present(TagLinks::Read(*q.store), late.TagSourceRows({})).contains(u"late"_qs));
    EXPECT_EQ(late.SelectedTagIds(), QSet<QString>{u"late"_qs});
    // a tag no row of the list carries filters nothing
    AnytimeList nobodys(q.store);
    q.Put(u"tag"_qs, u"spare"_qs, u"title"_qs, QueryStore::Text(u"Spare"_qs));
    // The tag exists in the store but no row here has it, so the result is the full list and not
    // an empty one.
    nobodys.SetTagFilter(QStringList{u"spare"_qs});
    EXPECT_EQ(Lines(nobodys.Build(Today, language.Culture())), unfiltered);
}

// Within a list view's refresh Build filters by the tag links the view read for the refresh and reads
// none of its own; on its own it reads the store's.
TEST_F(AnytimeListTest, BuildFiltersByTheTagLinksOfTheRefresh)
{
    q.Put(u"tag"_qs, u"errand"_qs, u"title"_qs, QueryStore::Text(u"Errand"_qs));
    q.Field(u"a1"_qs, u"tags"_qs, u"[\"errand\"]"_qs);
    AnytimeList list(q.store);
    const QStringList unfiltered = Lines(list.Build(Today, language.Culture()));
    list.SetTagFilter(QStringList{u"errand"_qs});
    const QStringList errands{u"# area:A|Home|-"_qs, u"a1"_qs};

    // The links are read while a1 still has its tag, and the tag is removed just after. The row
    // can then pass the filter only if Build uses the links it was given, and the statement count
    // confirms that it read none.
    list.SetRefreshTagLinks(TagLinks::Read(*q.store));
    q.Field(u"a1"_qs, u"tags"_qs, u"[]"_qs); // after the refresh's read
    const Quillmere::Testing::SqliteStatementCount reads(Quillmere::Tasks::Sync::Client::LocalStore::EntityTagsSql());
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())), errands);
    EXPECT_EQ(reads.Runs(), 0u);

    // With no links given, Build reads the store once. The tag now stands on no row, so the filter
    // has no effect and the full list comes back.
    list.SetRefreshTagLinks(std::nullopt);
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())), unfiltered);
    EXPECT_EQ(reads.Runs(), 1u);
}

TEST(StoreListDefinitions, AnytimePlacesANewToDoByItsGroup)
{
    // The store stays empty: the place is worked out from the group's key alone, without looking
    // up project P or area A.
    QueryStore q;
    AnytimeList list(q.store);
    NewTodoPlace inProject;
    inProject.ProjectId = u"P"_qs;
    // A missing key, an empty key and the key of a "more:" link name no group, so each falls back
    // to the plain sorted place. The last one guards against finding "project:P" anywhere in the
    // key instead of at its start.
    const std::vector<std::pair<std::optional<QString>, NewTodoPlace>> cases = {
        {u"project:P"_qs, inProject},
        {u"area:A"_qs, NewTodoPlace::InArea(u"A"_qs)},
        {std::nullopt, NewTodoPlace::Sorted()},
        {u""_qs, NewTodoPlace::Sorted()},
        {u"more:project:P"_qs, NewTodoPlace::Sorted()},
    };
    for (const auto& [key, place] : cases) {
        SCOPED_TRACE(key.value_or(u"(none)"_qs).toStdString());
        EXPECT_EQ(list.NewTodoPlaceIn(key), place);
    }
    EXPECT_EQ(list.RowView(), RowView::Anytime);
    EXPECT_TRUE(list.SupportsTagFilter());
    EXPECT_EQ(ArgumentErrorOf([] { AnytimeList(nullptr); }), u"store"_qs);
}

TEST(StoreListDefinitions, SomedayHidesToDosInProjectsUntilTheFooterLinkShowsThem)
{
    LanguageScope language;
    QueryStore q;
    q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
    q.Project(u"P"_qs, u"Paint"_qs, std::nullopt, u"a1"_qs);
    q.Project(u"P2"_qs, u"Plant"_qs, std::nullopt, u"a2"_qs);
    q.Project(u"SP"_qs, u"Sail"_qs, std::nullopt, u"a3"_qs);
    q.Project(u"SA"_qs, u"Shed"_qs, u"A"_qs, u"a4"_qs);
    // SP has no area and SA belongs to area A, so the list must show one project loose and one
    // under an area's header.
    for (const QString& id : {u"SP"_qs, u"SA"_qs})
        q.Put(u"project"_qs, id, u"when_date"_qs, QueryStore::Text(u"someday"_qs));
    // The "someday" date is what brings a to-do into this list; the one named "now" is written
    // without it below and must not appear.
    auto someday = [&](const QString& id, const std::optional<QString>& project, const QString& rank) {
        q.Todo(id, id);
        q.Place(id, project, std::nullopt, std::nullopt, rank);
        q.Field(id, u"when_date"_qs, QueryStore::Text(u"someday"_qs));
    };
    // The row of project P2 ranks before the row of P, while P ranks before P2 as a project. The
    // two orders disagree on purpose, so the expected lines show which one the groups follow.
    someday(u"s2"_qs, u"P2"_qs, u"a1"_qs);
    someday(u"loose"_qs, std::nullopt, u"a2"_qs);
    someday(u"s1"_qs, u"P"_qs, u"a3"_qs);
    q.Todo(u"now"_qs, u"now"_qs, u"a0"_qs);
    SomedayList list(q.store);
    QSignalSpy changed(&list, &ListDefinition::Changed);

    // The to-dos s1 and s2 are left out because they are in projects, and no header is shown for
    // them. SP has no area and so no subtitle, while SA names its area.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())),
              (QStringList{u"loose"_qs, u"= SP|-"_qs, u"# area:A|Home|-"_qs, u"= SA|Home"_qs}));
    EXPECT_EQ(list.FooterLinkText(), u"Show to-dos in projects"_qs);

    list.FooterLinkInvoked();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list.FooterLinkText(), u"Hide to-dos in projects"_qs);
    const ListEntries shown = list.Build(Today, language.Culture());
    // Grouped by project in the store's project order, not by the rows' order.
    EXPECT_EQ(Lines(shown), (QStringList{u"loose"_qs, u"= SP|-"_qs, u"# area:A|Home|-"_qs, u"= SA|Home"_qs,
                                         u"# project:P|Paint|-"_qs, u"s1"_qs, u"# project:P2|Plant|-"_qs, u"s2"_qs}));
    const HeaderEntry* group = HeaderOf(shown, u"project:P"_qs);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Glyph, QString(QChar(0xE8B7)));
    // Unlike the project headers of Anytime, this one has the same glyph as an area's and neither
    // a project id nor a fraction.
    EXPECT_EQ(group->ProjectId, std::nullopt);
    EXPECT_EQ(group->Fraction, std::nullopt);

    list.FooterLinkInvoked();
    EXPECT_EQ(changed.count(), 2);
    // Back to the four lines of the first build, as the link works both ways and signals a change
    // each time.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())).size(), 4);
    // Even under a project's header a new to-do goes to Someday and not into that project.
    EXPECT_EQ(list.NewTodoPlaceIn(u"project:P"_qs), NewTodoPlace::Someday());
    EXPECT_EQ(list.RowView(), RowView::Someday);
    EXPECT_EQ(ArgumentErrorOf([] { SomedayList(nullptr); }), u"store"_qs);
}

TEST(StoreListDefinitions, PersonListShowsThePersonsToDosAndAssignsNewOnes)
{
    LanguageScope language;
    QueryStore q;
    q.Put(u"contact"_qs, u"c"_qs, u"title"_qs, QueryStore::Text(u"Carol"_qs));
    // The ranks run against the names, so t2 must come before t1. The third to-do ranks first but
    // has another contact id, so it must not appear.
    for (const auto& [id, contact, rank] :
         {std::tuple{u"t1"_qs, u"c"_qs, u"a2"_qs}, {u"t2"_qs, u"c"_qs, u"a1"_qs}, {u"other"_qs, u"d"_qs, u"a0"_qs}}) {
        q.Todo(id, id, rank);
        q.Field(id, u"contact_id"_qs, QueryStore::Text(contact));
    }
    PersonList list(q.store, u"c"_qs);

    const ListEntries entries = list.Build(Today, language.Culture());
    EXPECT_EQ(Lines(entries), (QStringList{u"t2"_qs, u"t1"_qs}));
    EXPECT_TRUE(AllTodosPlain(entries));
    EXPECT_EQ(list.NewTodoPlaceIn(std::nullopt), NewTodoPlace::WithPerson(u"c"_qs));
    EXPECT_EQ(list.RowView(), RowView::Person);
    EXPECT_EQ(ArgumentErrorOf([] { PersonList(nullptr, u"c"_qs); }), u"store"_qs);
    // The person's id is checked as well as the store, and the error names the argument at fault.
    EXPECT_EQ(ArgumentErrorOf([&] { PersonList(q.store, QString()); }), u"contactId"_qs);
}

TEST(StoreListDefinitions, ProjectProgressAndAreaIconsOnAnytimeAndSomedayEntries)
{
    LanguageScope language;
    QueryStore q;
    q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
    q.Put(u"area"_qs, u"A"_qs, u"icon"_qs, QueryStore::Text(u"\u2708"_qs));
    q.Project(u"P"_qs, u"Paint"_qs, u"A"_qs, u"a1"_qs);
    q.Project(u"S"_qs, u"Sail"_qs, u"A"_qs, u"a2"_qs);
    q.Put(u"project"_qs, u"S"_qs, u"when_date"_qs, QueryStore::Text(u"someday"_qs));
    // Project P: one of four to-dos done, the done one not shown. Project S: none done.
    for (const QString& id : {u"p1"_qs, u"p2"_qs, u"p3"_qs, u"p4"_qs}) {
        q.Todo(id, id);
        q.Place(id, u"P"_qs, std::nullopt, std::nullopt, id);
    }
    // A finished to-do leaves the list but still counts for its project: one done of four gives 1
    // / 4 = 0.25 in the header below.
    q.Finish(u"p4"_qs, q.Local(2024, 1, 2, 9, 0));
    q.Todo(u"s1"_qs, u"s1"_qs);
    q.Place(u"s1"_qs, u"S"_qs, std::nullopt, std::nullopt, u"a1"_qs);
    // Area A needs a to-do of its own here, because Anytime shows no header for an area that has
    // only projects.
    q.Todo(u"loose"_qs, u"loose"_qs);
    q.Place(u"loose"_qs, std::nullopt, std::nullopt, u"A"_qs, u"a1"_qs);

    // The definition is a temporary and is gone after this line; the entries are kept by name
    // because the headers found below point into them.
    const ListEntries anytime = AnytimeList(q.store).Build(Today, language.Culture());
    const HeaderEntry* paint = HeaderOf(anytime, u"project:P"_qs);
    ASSERT_NE(paint, nullptr);
    ASSERT_TRUE(paint->Fraction.has_value());
    EXPECT_DOUBLE_EQ(*paint->Fraction, 0.25);
    const HeaderEntry* home = HeaderOf(anytime, u"area:A"_qs);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->Icon, u"\u2708"_qs);

    const ListEntries someday = SomedayList(q.store).Build(Today, language.Culture());
    const HeaderEntry* somedayHome = HeaderOf(someday, u"area:A"_qs);
    ASSERT_NE(somedayHome, nullptr);
    EXPECT_EQ(somedayHome->Icon, u"\u2708"_qs);
    // Finds the first project entry, and the check after it makes sure there is one before
    // std::get reads it.
    const auto sail = std::find_if(someday.cbegin(), someday.cend(), [](const ListEntry& entry) {
        return std::holds_alternative<ProjectEntry>(entry);
    });
    ASSERT_NE(sail, someday.cend());
    const auto& project = std::get<ProjectEntry>(*sail);
    EXPECT_EQ(project.Row.Id, u"S"_qs);
    // None of the project's one to-do is done, so 0 / 1 gives zero, a known fraction and not a
    // missing one.
    EXPECT_EQ(project.Fraction, 0.0);
    EXPECT_EQ(project.Subtitle, u"Home"_qs);
    EXPECT_EQ(project.Count, std::nullopt);
    // With its only to-do finished the project reaches 1 / 1 = 1.0. A new definition is built over
    // the same store to read the new state.
    q.Finish(u"s1"_qs, q.Local(2024, 1, 2, 9, 0));
    const ListEntries done = SomedayList(q.store).Build(Today, language.Culture());
    for (const ListEntry& entry : done) {
        if (const auto* p = std::get_if<ProjectEntry>(&entry)) {
            EXPECT_EQ(p->Fraction, 1.0);
        }
    }
}
