/*
 * Checks how the sidebar turns the store's lists into rows and keeps them up to date. Each test
 * writes to the store through the fixture, calls Fill, and reads the entries, badges and trace
 * counters. Fill keeps the existing row widgets while the structure is unchanged, replaces the
 * rows below the fixed entries when it changes, and reads nothing when only to-do texts were
 * written. Collapsed areas are held in AppSettings and in the settings file, so the tests look at
 * both.
 */
#include "Quillmere.Tasks.App/Shell/Sidebar.h"

#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarQueries.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::ShellFixture;

namespace {

class SidebarTest : public ShellFixture {
protected:
    // The sidebar comes back unfilled: tests call Fill or FillWith themselves, so they can prepare
    // the store and the settings first.
    std::unique_ptr<Sidebar> Make()
    {
        return std::make_unique<Sidebar>(AppData::Store(), AppData::Writer(), time);
    }
    // Keys of the rows below the fixed entries, in shown order. The cast is unchecked and relies
    // on skipping the fixed part, where separators stand among the rows; past it the entries are
    // sidebar items.
    static QStringList Keys(const Sidebar& sidebar)
    {
        QStringList keys;
        for (QWidget* entry : sidebar.Entries().mid(Sidebar::FixedEntryCount))
            keys.append(static_cast<SidebarItem*>(entry)->Key());
        return keys;
    }
    // Reads the file again instead of asking AppSettings, so it proves that a change was saved. A
    // file without the setting gives an empty list, just as a saved empty list does.
    static QStringList SavedCollapsedAreas()
    {
        return SettingsFile::Load(SettingsFile::ResolvePath()).CollapsedAreas.value_or(QStringList());
    }
};

} // namespace

TEST_F(SidebarTest, AStoreWithoutListsLeavesTheTenFixedEntries)
{
    auto sidebar = Make();
    sidebar->Fill();
    ASSERT_EQ(sidebar->Entries().size(), Sidebar::FixedEntryCount);
    QStringList keys;
    // Separators count as entries but not as items, so seven keys come from the ten fixed entries.
    for (SidebarItem* item : sidebar->AllItems())
        keys.append(item->Key());
    EXPECT_EQ(keys, (QStringList{u"list:inbox"_qs, u"list:today"_qs, u"list:upcoming"_qs, u"list:anytime"_qs,
                                 u"list:someday"_qs, u"list:logbook"_qs, u"list:trash"_qs}));
    EXPECT_EQ(sidebar->InboxItem()->Title(), u"Inbox"_qs);
    EXPECT_EQ(sidebar->ItemOf(u"view:deadlines"_qs), nullptr);
    EXPECT_EQ(sidebar->ItemOf(u"search:milk"_qs), nullptr);
}

TEST_F(SidebarTest, BadgesCountTodayAndItsDueToDosAndHideAtZero)
{
    // All five are planned for the same day; t1 has its deadline on that day, t2 an earlier one,
    // and the other three have none. The two due ones go to the second badge and leave the first,
    // which gives 3 and 2 and not 5 and 2.
    for (int i = 1; i <= 5; ++i)
        Todo(u"t%1"_qs.arg(i), u"Today %1"_qs.arg(i), u"2024-05-01"_qs,
             i <= 2 ? std::optional<QString>(i == 1 ? u"2024-05-01"_qs : u"2024-04-20"_qs) : std::nullopt);
    auto sidebar = Make();
    sidebar->Fill();

    SidebarItem* today = sidebar->TodayItem();
    EXPECT_EQ(today->Badge(), 3);
    EXPECT_TRUE(today->IsBadgeVisible());
    EXPECT_EQ(today->accessibleDescription(), u"3"_qs);
    EXPECT_EQ(today->SecondBadge(), 2);
    EXPECT_TRUE(today->IsSecondBadgeVisible());
    EXPECT_EQ(today->ItemStatus(), u"2"_qs);
    // An empty Inbox hides its badge and leaves its help text empty.
    EXPECT_FALSE(sidebar->InboxItem()->IsBadgeVisible());
    EXPECT_EQ(sidebar->InboxItem()->accessibleDescription(), QString());

    // Nothing due any more: the due badge hides and the status empties; an Inbox to-do shows.
    Set(u"todo"_qs, u"t1"_qs, u"deadline"_qs, u"null"_qs);
    Set(u"todo"_qs, u"t2"_qs, u"deadline"_qs, Text(u"2024-06-01"_qs));
    InboxTodo(u"i1"_qs, u"Loose"_qs);
    sidebar->Fill();
    // With no deadline reached, t1 and t2 move over to the first badge: 3 + 2 = 5. The row pointer
    // taken before the second Fill still serves, because the fixed rows are kept.
    EXPECT_EQ(today->Badge(), 5);
    EXPECT_FALSE(today->IsSecondBadgeVisible());
    EXPECT_EQ(today->ItemStatus(), QString());
    EXPECT_EQ(sidebar->InboxItem()->Badge(), 1);
    EXPECT_EQ(sidebar->InboxItem()->accessibleDescription(), u"1"_qs);
}

TEST_F(SidebarTest, RowsFollowTheStructureAndRefreshInPlaceWhenItIsUnchanged)
{
    Area(u"a1"_qs, u"Home"_qs);
    Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs);
    Project(u"p0"_qs, u"Loose project"_qs);
    Person(u"c1"_qs, u"Ada"_qs);
    for (int i = 1; i <= 4; ++i)
        Todo(u"g%1"_qs.arg(i), u"Seed %1"_qs.arg(i), std::nullopt, std::nullopt, u"p1"_qs);
    auto sidebar = Make();
    sidebar->Fill();

    // Projects without an area come first, then each area followed by its own projects, then
    // people. The loose project was written after Garden and still leads, so the order does not
    // follow the writes here.
    EXPECT_EQ(Keys(*sidebar), (QStringList{u"project:p0"_qs, u"area:a1"_qs, u"project:p1"_qs, u"person:c1"_qs}));
    SidebarItem* area = sidebar->ItemOf(u"area:a1"_qs);
    SidebarItem* project = sidebar->ItemOf(u"project:p1"_qs);
    ASSERT_TRUE(area && project);
    EXPECT_EQ(area->objectName(), u"Nav_area_a1"_qs);
    EXPECT_TRUE(area->HasChildren());
    EXPECT_EQ(project->objectName(), u"Nav_project_p1"_qs);
    EXPECT_EQ(project->ParentKey(), u"area:a1"_qs);
    // A project with to-dos but none completed has a progress of 0.0, not an absent one, so its
    // row still shows progress.
    EXPECT_EQ(project->Progress(), 0.0);
    EXPECT_EQ(project->accessibleDescription(), u"0/4"_qs);
    EXPECT_EQ(sidebar->ItemOf(u"person:c1"_qs)->objectName(), u"Nav_person_c1"_qs);
    EXPECT_EQ(sidebar->ItemOf(u"person:c1"_qs)->Title(), u"Ada"_qs);
    EXPECT_FALSE(sidebar->ItemOf(u"project:p0"_qs)->HasChildren());

    // A to-do edit leaves the structure: no row is replaced, the progress renews in place.
    const QList<QWidget*> before = sidebar->Entries();
    // The counter is compared with its value from before, as the first Fill may already have
    // counted.
    const int retained = TraceCount(u"Sidebar.ItemsRetained"_qs);
    Set(u"todo"_qs, u"g2"_qs, u"title"_qs, Text(u"Seed two"_qs));
    // The completion is what makes this Fill read the store; a title edit alone would be skipped.
    // One of four done gives 0.25 and "1/4".
    Complete(u"g1"_qs);
    sidebar->Fill();
    EXPECT_EQ(TraceCount(u"Sidebar.ItemsRetained"_qs), retained + 1);
    // The lists hold widget pointers, so equality means the very same widgets in the same order,
    // not just equal rows.
    EXPECT_EQ(sidebar->Entries(), before);
    EXPECT_EQ(project->Progress(), 0.25);
    EXPECT_EQ(project->accessibleDescription(), u"1/4"_qs);

    // An icon change alone is painted in place too.
    Set(u"area"_qs, u"a1"_qs, u"icon"_qs, Text(u"🏡"_qs));
    sidebar->Fill();
    EXPECT_EQ(sidebar->Entries(), before);
    EXPECT_EQ(area->Icon().Glyph, u"🏡"_qs);
    EXPECT_TRUE(area->Icon().IsEmoji);

    // Renaming the area replaces every row.
    const int added = TraceCount(u"Sidebar.ItemsAdded"_qs);
    Set(u"area"_qs, u"a1"_qs, u"title"_qs, Text(u"House"_qs));
    sidebar->Fill();
    EXPECT_EQ(TraceCount(u"Sidebar.ItemsAdded"_qs), added + 1);
    EXPECT_EQ(Keys(*sidebar), (QStringList{u"project:p0"_qs, u"area:a1"_qs, u"project:p1"_qs, u"person:c1"_qs}));
    // The old pointer is only compared as an address here. Once a structure change has replaced
    // the rows, a row pointer from before must not be followed; look the row up again by its key.
    EXPECT_NE(sidebar->ItemOf(u"area:a1"_qs), area);
    EXPECT_EQ(sidebar->ItemOf(u"area:a1"_qs)->Title(), u"House"_qs);
    // The fixed entries outlive the replacement, which is why pointers to Inbox or Today may be
    // kept across fills.
    EXPECT_EQ(sidebar->Entries().mid(0, Sidebar::FixedEntryCount), before.mid(0, Sidebar::FixedEntryCount));
}

TEST_F(SidebarTest, AWriteOfToDoTextsAloneLeavesTheSidebarAndTheNextWriteCountsAgain)
{
    Project(u"p1"_qs, u"Garden"_qs);
    for (int i = 1; i <= 2; ++i)
        Todo(u"g%1"_qs.arg(i), u"Seed %1"_qs.arg(i), std::nullopt, std::nullopt, u"p1"_qs);
    InboxTodo(u"i1"_qs, u"Loose"_qs);
    InboxTodo(u"i2"_qs, u"Other"_qs);
    auto sidebar = Make();
    sidebar->Fill();
    SidebarItem* project = sidebar->ItemOf(u"project:p1"_qs);
    ASSERT_TRUE(project);
    EXPECT_EQ(sidebar->InboxItem()->Badge(), 2);

    // Titles and notes change no badge, progress or row: the fill reads nothing.
    const int badges = TraceCount(u"Sidebar.BadgesUpdated"_qs);
    Set(u"todo"_qs, u"i1"_qs, u"title"_qs, Text(u"Loose ends"_qs));
    Set(u"todo"_qs, u"g1"_qs, u"notes"_qs, Text(u"By the fence"_qs));
    sidebar->Fill();
    EXPECT_EQ(TraceCount(u"Sidebar.BadgesUpdated"_qs), badges);

    // Any other write is read again, together with the texts before it.
    Set(u"todo"_qs, u"g2"_qs, u"title"_qs, Text(u"Seed two"_qs));
    Complete(u"g1"_qs);
    // One write that matters is enough for the whole batch to be read, and the batch costs one
    // badge update, not three. The Inbox goes from 2 to 1, and the project stands at one of two
    // done.
    Set(u"todo"_qs, u"i2"_qs, u"inbox"_qs, u"false"_qs);
    sidebar->Fill();
    EXPECT_EQ(TraceCount(u"Sidebar.BadgesUpdated"_qs), badges + 1);
    EXPECT_EQ(sidebar->InboxItem()->Badge(), 1);
    EXPECT_EQ(project->accessibleDescription(), u"1/2"_qs);

    // A new project after a fill that kept its structure: the structure is read again.
    Project(u"p2"_qs, u"Orchard"_qs);
    sidebar->Fill();
    EXPECT_EQ(Keys(*sidebar), (QStringList{u"project:p1"_qs, u"project:p2"_qs}));

    // A structure given from outside is no fill of the store's: the next Fill reads the store again.
    sidebar->FillWith(*sidebar->LastStructure());
    // Taken after FillWith, so that badge work done there is not counted. Nothing was written to
    // the store since the last Fill, so only the given structure can make the next one read again.
    const int given = TraceCount(u"Sidebar.BadgesUpdated"_qs);
    sidebar->Fill();
    EXPECT_EQ(TraceCount(u"Sidebar.BadgesUpdated"_qs), given + 1);
}

TEST_F(SidebarTest, CollapsingAnAreaMovesTheSameRowsOutAndBackAndIsRemembered)
{
    Area(u"a1"_qs, u"Home"_qs, u"A"_qs);
    Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs, u"A"_qs);
    Project(u"p2"_qs, u"Kitchen"_qs, u"a1"_qs, u"B"_qs);
    Area(u"a2"_qs, u"Empty"_qs, u"B"_qs);
    auto sidebar = Make();
    sidebar->Fill();
    SidebarItem* area = sidebar->ItemOf(u"area:a1"_qs);
    SidebarItem* p1 = sidebar->ItemOf(u"project:p1"_qs);
    SidebarItem* p2 = sidebar->ItemOf(u"project:p2"_qs);
    ASSERT_TRUE(area && p1 && p2);
    EXPECT_FALSE(sidebar->ItemOf(u"area:a2"_qs)->HasChildren());

    // Changing the row is enough: the sidebar follows it, moves the projects out and saves the
    // setting without another Fill.
    area->SetIsExpanded(false);
    EXPECT_EQ(Keys(*sidebar), (QStringList{u"area:a1"_qs, u"area:a2"_qs}));
    EXPECT_EQ(SavedCollapsedAreas(), QStringList{u"a1"_qs});
    EXPECT_EQ(sidebar->ItemOf(u"project:p1"_qs), p1); // still found, though out of the list
    EXPECT_FALSE(sidebar->VisibleSidebarItems().contains(p1));

    area->SetIsExpanded(true);
    EXPECT_EQ(Keys(*sidebar), (QStringList{u"area:a1"_qs, u"project:p1"_qs, u"project:p2"_qs, u"area:a2"_qs}));
    // The area is the first entry after the fixed ones, so its projects stand at +1 and +2.
    // Comparing pointers shows that the held-out widgets came back and were not built anew.
    EXPECT_EQ(sidebar->Entries()[Sidebar::FixedEntryCount + 1], p1);
    EXPECT_EQ(sidebar->Entries()[Sidebar::FixedEntryCount + 2], p2);
    EXPECT_EQ(SavedCollapsedAreas(), QStringList());
    EXPECT_TRUE(sidebar->VisibleSidebarItems().contains(p2));

    // An area remembered collapsed is built collapsed.
    AppSettings::Current().CollapsedAreas = QStringList{u"a1"_qs};
    // The setting was changed in memory and not saved, so the new sidebar has to take it from
    // AppSettings.
    auto again = Make();
    again->Fill();
    EXPECT_FALSE(again->ItemOf(u"area:a1"_qs)->IsExpanded());
    EXPECT_EQ(Keys(*again), (QStringList{u"area:a1"_qs, u"area:a2"_qs}));
    EXPECT_FALSE(again->VisibleSidebarItems().contains(again->ItemOf(u"project:p2"_qs)));

    // Expanding for a just-created project only changes the setting; a project without area, nothing.
    again->ExpandProjectArea(u"project:p2"_qs);
    EXPECT_EQ(SavedCollapsedAreas(), QStringList());
    // A different area is marked collapsed first, so that a call which wrongly emptied or rewrote
    // the list would show.
    AppSettings::Current().CollapsedAreas = QStringList{u"a2"_qs};
    again->ExpandProjectArea(u"project:nope"_qs);
    EXPECT_EQ(AppSettings::Current().CollapsedAreas, QStringList{u"a2"_qs});
}

TEST_F(SidebarTest, ARepeatedKeyIsLoggedAndLeftOut)
{
    Quillmere::Tasks::Sync::Client::Sidebar structure;
    Quillmere::Tasks::Sync::Client::ProjectRow project;
    project.Id = u"p1"_qs;
    project.Title = u"Twice"_qs;
    structure.Projects = {project, project};
    auto sidebar = Make();
    // The structure is handed over directly, so the same project can stand in it twice without the
    // store taking part. Keys identify rows, in ItemOf for one, so the second is dropped and the
    // fill goes on.
    sidebar->FillWith(structure);
    EXPECT_EQ(Keys(*sidebar), QStringList{u"project:p1"_qs});
    EXPECT_EQ(sidebar->RowItems().size(), 1);
    EXPECT_TRUE(LogHas(u"Sidebar row project:p1 appears twice"_qs));
}

TEST_F(SidebarTest, ASettledWriteAsksForOneRebuildUntilStopped)
{
    auto sidebar = Make();
    QSignalSpy rebuilds(sidebar.get(), &Sidebar::RebuildRequested);
    Todo(u"t1"_qs, u"One"_qs);
    // The request comes only after the write has settled, through the event loop, so the test has
    // to wait for it.
    ASSERT_TRUE(Quillmere::Testing::RunUntil(nullptr, [&] { return rebuilds.count() >= 1; }));
    sidebar->Stop();
    Todo(u"t2"_qs, u"Two"_qs);
    // Gives a request that is still queued the chance to arrive. The count of 1 then says two
    // things: the first write asked just once, and the write after Stop did not ask at all.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds.count(), 1);
}
