#include "Quillmere.Tasks.Sync.Client/Commands/SidebarQueries.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/SidebarTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <ostream>

namespace Quillmere::Tasks::Sync::Client {
inline void PrintTo(const SidebarEntry& entry, std::ostream* out) { *out << entry.ToString().toStdString(); }
} // namespace Quillmere::Tasks::Sync::Client

namespace {

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Testing::ArgumentFailure;
using Quillmere::Testing::QueryStore;

QStringList Keys(const QList<SidebarEntry>& rows)
{
    QStringList keys;
    for (const SidebarEntry& row : rows)
        keys.append(row.Key);
    return keys;
}

class SidebarQueriesTest : public ::testing::Test {
protected:
    QueryStore s;

    void Contact(const QString& id, const QString& titleJson) { s.Put(u"contact"_qs, id, u"title"_qs, titleJson); }
    void ProjectStatus(const QString& id, const QString& status)
    {
        s.Put(u"project"_qs, id, u"status"_qs, QueryStore::Text(status));
    }

    // Two projects without area, two areas with projects, a trashed area, people.
    void Fill()
    {
        s.Project(u"loose1"_qs, u"Second loose"_qs, std::nullopt, u"D"_qs);
        s.Project(u"loose2"_qs, u"First loose"_qs, std::nullopt, u"B"_qs);
        s.Area(u"home"_qs, u"Home"_qs, u"M"_qs);
        s.Put(u"area"_qs, u"home"_qs, u"icon"_qs, QueryStore::Text(u"\U0001F3E0"_qs));
        s.Area(u"work"_qs, u"Work"_qs, u"C"_qs);
        s.Project(u"w1"_qs, u"Report"_qs, u"work"_qs, u"B"_qs);
        s.Project(u"h1"_qs, u"Garden"_qs, u"home"_qs, u"D"_qs);
        s.Project(u"h2"_qs, u"Kitchen"_qs, u"home"_qs, u"B"_qs);
        Contact(u"c1"_qs, QueryStore::Text(u"Bob"_qs));
        Contact(u"c2"_qs, QueryStore::Text(u"alice"_qs));
    }
};

TEST_F(SidebarQueriesTest, EmptyStoreGivesEmptyListsAndNoRows)
{
    const Sidebar sidebar = SidebarQueries::Sidebar(s.store.get());
    EXPECT_TRUE(sidebar.Projects.isEmpty());
    EXPECT_TRUE(sidebar.Areas.isEmpty());
    EXPECT_TRUE(sidebar.Persons.isEmpty());
    const QSet<QString> none;
    EXPECT_TRUE(SidebarQueries::VisibleRows(&sidebar, &none).isEmpty());
}

TEST_F(SidebarQueriesTest, ReadsProjectsAreasAndPeopleInOrder)
{
    Fill();
    const Sidebar sidebar = SidebarQueries::Sidebar(s.store.get());
    EXPECT_EQ(QueryStore::Ids(sidebar.Projects), (QStringList{u"loose2"_qs, u"loose1"_qs}));
    ASSERT_EQ(sidebar.Areas.size(), 2);
    EXPECT_EQ(sidebar.Areas[0].Area.Id, u"work"_qs);
    EXPECT_EQ(QueryStore::Ids(sidebar.Areas[0].Projects), QStringList{u"w1"_qs});
    EXPECT_EQ(sidebar.Areas[1].Area.Id, u"home"_qs);
    EXPECT_EQ(QueryStore::Ids(sidebar.Areas[1].Projects), (QStringList{u"h2"_qs, u"h1"_qs}));
    EXPECT_EQ(QueryStore::Ids(sidebar.Persons), (QStringList{u"c2"_qs, u"c1"_qs}));

    const QSet<QString> none;
    const QList<SidebarEntry> expected{
        {u"project:loose2"_qs, std::nullopt, u"First loose"_qs, std::nullopt},
        {u"project:loose1"_qs, std::nullopt, u"Second loose"_qs, std::nullopt},
        {u"area:work"_qs, std::nullopt, u"Work"_qs, std::nullopt},
        {u"project:w1"_qs, u"area:work"_qs, u"Report"_qs, std::nullopt},
        {u"area:home"_qs, std::nullopt, u"Home"_qs, u"\U0001F3E0"_qs},
        {u"project:h2"_qs, u"area:home"_qs, u"Kitchen"_qs, std::nullopt},
        {u"project:h1"_qs, u"area:home"_qs, u"Garden"_qs, std::nullopt},
        {u"person:c2"_qs, std::nullopt, u"alice"_qs, std::nullopt},
        {u"person:c1"_qs, std::nullopt, u"Bob"_qs, std::nullopt},
    };
    EXPECT_EQ(SidebarQueries::VisibleRows(&sidebar, &none), expected);
}

TEST_F(SidebarQueriesTest, OnlyOpenProjectsAreListedSomedayIncluded)
{
    s.Project(u"open"_qs, u"Open"_qs, std::nullopt, u"B"_qs);
    s.Project(u"done"_qs, u"Done"_qs, std::nullopt, u"C"_qs);
    ProjectStatus(u"done"_qs, u"completed"_qs);
    s.Project(u"dropped"_qs, u"Dropped"_qs, std::nullopt, u"D"_qs);
    ProjectStatus(u"dropped"_qs, u"canceled"_qs);
    s.Project(u"later"_qs, u"Later"_qs, std::nullopt, u"E"_qs);
    s.Put(u"project"_qs, u"later"_qs, u"when_date"_qs, QueryStore::Text(u"someday"_qs));
    s.Project(u"binned"_qs, u"Binned"_qs, std::nullopt, u"F"_qs);
    s.Flag(u"project"_qs, u"binned"_qs, u"trashed"_qs);
    s.Area(u"a"_qs, u"A"_qs);
    s.Project(u"inDone"_qs, u"In area, done"_qs, u"a"_qs, u"B"_qs);
    ProjectStatus(u"inDone"_qs, u"completed"_qs);

    const Sidebar sidebar = SidebarQueries::Sidebar(s.store.get());
    EXPECT_EQ(QueryStore::Ids(sidebar.Projects), (QStringList{u"open"_qs, u"later"_qs}));
    ASSERT_EQ(sidebar.Areas.size(), 1);
    EXPECT_TRUE(sidebar.Areas[0].Projects.isEmpty());
}

TEST_F(SidebarQueriesTest, ProjectOfAGoneAreaIsNotShownAnywhere)
{
    s.Area(u"kept"_qs, u"Kept"_qs, u"B"_qs);
    s.Area(u"binned"_qs, u"Binned"_qs, u"C"_qs);
    s.Flag(u"area"_qs, u"binned"_qs, u"trashed"_qs);
    s.Area(u"gone"_qs, u"Gone"_qs, u"D"_qs);
    s.Flag(u"area"_qs, u"gone"_qs, u"deleted"_qs);
    s.Project(u"p1"_qs, u"In trashed area"_qs, u"binned"_qs);
    s.Project(u"p2"_qs, u"In deleted area"_qs, u"gone"_qs);
    s.Project(u"p3"_qs, u"In unknown area"_qs, u"nowhere"_qs);
    s.Project(u"p4"_qs, u"Kept"_qs, u"kept"_qs);

    const Sidebar sidebar = SidebarQueries::Sidebar(s.store.get());
    EXPECT_TRUE(sidebar.Projects.isEmpty());
    ASSERT_EQ(sidebar.Areas.size(), 1);
    EXPECT_EQ(QueryStore::Ids(sidebar.Areas[0].Projects), QStringList{u"p4"_qs});
    const QSet<QString> none;
    EXPECT_EQ(Keys(SidebarQueries::VisibleRows(&sidebar, &none)), (QStringList{u"area:kept"_qs, u"project:p4"_qs}));
}

TEST_F(SidebarQueriesTest, MissingTitlesShowAsEmptyText)
{
    s.Put(u"project"_qs, u"p"_qs, u"project_placement"_qs, u"{\"area_id\":null,\"rank\":\"B\"}"_qs);
    s.Put(u"area"_qs, u"a"_qs, u"rank"_qs, QueryStore::Text(u"M"_qs));
    Contact(u"c"_qs, u"null"_qs);

    const Sidebar sidebar = SidebarQueries::Sidebar(s.store.get());
    const QSet<QString> none;
    const QList<SidebarEntry> rows = SidebarQueries::VisibleRows(&sidebar, &none);
    ASSERT_EQ(rows.size(), 3);
    for (const SidebarEntry& row : rows) {
        EXPECT_TRUE(!row.Title.isNull() && row.Title.isEmpty()) << row.ToString().toStdString();
        EXPECT_FALSE(row.Icon.has_value());
    }
}

TEST_F(SidebarQueriesTest, CollapsingHidesProjectRowsAndMapsFocusToTheArea)
{
    Fill();
    const Sidebar sidebar = SidebarQueries::Sidebar(s.store.get());
    const QSet<QString> collapsed{u"home"_qs, u"no-such-area"_qs};
    EXPECT_EQ(Keys(SidebarQueries::VisibleRows(&sidebar, &collapsed)),
              (QStringList{u"project:loose2"_qs, u"project:loose1"_qs, u"area:work"_qs, u"project:w1"_qs,
                           u"area:home"_qs, u"person:c2"_qs, u"person:c1"_qs}));

    const QSet<QString> expanded;
    const struct {
        QString key;
        const QSet<QString>* collapsed;
        QString focus;
    } cases[] = {
        {u"project:h2"_qs, &collapsed, u"area:home"_qs},
        {u"project:h2"_qs, &expanded, u"project:h2"_qs},
        {u"project:w1"_qs, &collapsed, u"project:w1"_qs},       // its area is expanded
        {u"project:loose1"_qs, &collapsed, u"project:loose1"_qs}, // no area
        {u"area:home"_qs, &collapsed, u"area:home"_qs},
        {u"person:c1"_qs, &collapsed, u"person:c1"_qs},
        {u"project:unknown"_qs, &collapsed, u"project:unknown"_qs},
        {u"home"_qs, &collapsed, u"home"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarQueries::FocusKey(&sidebar, c.key, c.collapsed), c.focus) << c.key.toStdString();
}

TEST_F(SidebarQueriesTest, UnknownCollapsedAreaChangesNothing)
{
    Fill();
    const Sidebar sidebar = SidebarQueries::Sidebar(s.store.get());
    const QSet<QString> none;
    const QSet<QString> unknown{u"nothing"_qs, u"project:h1"_qs};
    EXPECT_EQ(SidebarQueries::VisibleRows(&sidebar, &unknown), SidebarQueries::VisibleRows(&sidebar, &none));
}

TEST_F(SidebarQueriesTest, SidebarsCompareByValue)
{
    Fill();
    const Sidebar first = SidebarQueries::Sidebar(s.store.get());
    const Sidebar second = SidebarQueries::Sidebar(s.store.get());
    EXPECT_EQ(first, second);
    s.Put(u"project"_qs, u"h1"_qs, u"title"_qs, QueryStore::Text(u"Pantry"_qs));
    EXPECT_NE(first, SidebarQueries::Sidebar(s.store.get()));
}

TEST_F(SidebarQueriesTest, AbsentArgumentsAreNamed)
{
    const Sidebar sidebar;
    const QSet<QString> none;
    const QString null = u"Value cannot be null."_qs;
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([] { SidebarQueries::Sidebar(nullptr); }), u"store: "_qs + null);
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([&] { SidebarQueries::VisibleRows(nullptr, nullptr); }),
              u"sidebar: "_qs + null);
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([&] { SidebarQueries::VisibleRows(&sidebar, nullptr); }),
              u"collapsedAreas: "_qs + null);
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([&] { SidebarQueries::FocusKey(nullptr, QString(), nullptr); }),
              u"sidebar: "_qs + null);
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([&] { SidebarQueries::FocusKey(&sidebar, QString(), nullptr); }),
              u"key: "_qs + null);
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([&] { SidebarQueries::FocusKey(&sidebar, u"k"_qs, nullptr); }),
              u"collapsedAreas: "_qs + null);
    EXPECT_EQ(SidebarQueries::FocusKey(&sidebar, u""_qs, &none), u""_qs);
}

} // namespace
