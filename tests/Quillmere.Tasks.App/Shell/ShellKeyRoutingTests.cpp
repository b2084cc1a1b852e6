#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellCursorNavigation.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellRegionNavigation.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Keyboard;
using Quillmere::Navigation::KeyState;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ShellFixture;
using Region = ShellFocusRegion;

namespace {

// The shell page in a window registered with the key dispatcher, and where focus stands among its regions.
class ShellKeysTest : public Quillmere::Testing::ShownShellFixture {
protected:
    ShellRegionNavigation& Regions() { return ShellCursorNavigation::Of(page)->Regions(); }
    Region FocusRegion() { return Regions().RegionOf(QApplication::focusWidget()); }
};

} // namespace

TEST_F(ShellKeysTest, GivenTheInboxShowsThreeTodosWhenIPressF6TwiceThenFocusIsInTheList)
{
    InboxTodo(u"t1"_qs, u"One"_qs);
    InboxTodo(u"t2"_qs, u"Two"_qs);
    InboxTodo(u"t3"_qs, u"Three"_qs);
    ShellPage& shell = Show();
    ASSERT_EQ(shell.TodoList()->Items().Rows().size(), 3);
    // start in the list's last region neighbour: the actions bar, two F6 steps before the list
    // (Actions -> Sidebar -> Header) when the header has a stop, else one region more
    shell.SidebarList()->InboxItem()->setFocus();
    ASSERT_EQ(FocusRegion(), Region::Sidebar);

    Press(Qt::Key_F6);
    const Region first = FocusRegion();
    EXPECT_NE(first, Region::Sidebar);
    if (first != Region::List)
        Press(Qt::Key_F6);
    EXPECT_EQ(FocusRegion(), Region::List);
    EXPECT_TRUE(Regions().FocusIsInList());
    EXPECT_FALSE(Trace()
                     .filter(u"Navigation key F6 at Preview: owner Sidebar, recipient Region, command NextRegion, "
                             "handled True"_qs)
                     .isEmpty());
}

TEST_F(ShellKeysTest, F6CyclesTheAvailableRegionsSkippingTheClosedSidebarSettingsAndTagFilter)
{
    InboxTodo(u"t1"_qs, u"One"_qs);
    ShellPage& shell = Show();
    const QList<Region> available = Regions().AvailableRegions();
    EXPECT_TRUE(available.contains(Region::Sidebar));
    EXPECT_TRUE(available.contains(Region::List));
    EXPECT_TRUE(available.contains(Region::Settings));
    EXPECT_FALSE(available.contains(Region::Card));

    ASSERT_TRUE(shell.TodoList()->FocusHome(u"test"_qs));
    QList<Region> visited;
    for (int i = 0; i < 8; ++i) {
        Press(Qt::Key_F6);
        visited << FocusRegion();
    }
    EXPECT_TRUE(visited.contains(Region::Sidebar));
    EXPECT_FALSE(visited.contains(Region::Settings));
    EXPECT_FALSE(visited.contains(Region::TagFilter));
    EXPECT_FALSE(visited.contains(Region::None));

    // Shift+F6 goes back where F6 came from
    const Region before = FocusRegion();
    Press(Qt::Key_F6);
    Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(FocusRegion(), before);

    shell.SetPaneOpen(false);
    EXPECT_FALSE(Regions().AvailableRegions().contains(Region::Sidebar));
    ASSERT_TRUE(shell.TodoList()->FocusHome(u"test"_qs));
    visited.clear();
    for (int i = 0; i < 8; ++i) {
        Press(Qt::Key_F6);
        visited << FocusRegion();
    }
    EXPECT_FALSE(visited.contains(Region::Sidebar));
    EXPECT_TRUE(visited.contains(Region::List));
}

TEST_F(ShellKeysTest, TabReachesTheSettingsEntryAndTheHeaderStopsKeepTheirOrder)
{
    ShellPage& shell = Show();
    const QList<QWidget*> stops = Regions().HeaderStops();
    // the search field stands before the list menu button whenever both show
    const int search = static_cast<int>(stops.indexOf(static_cast<QWidget*>(shell.Header()->SearchBox())));
    const int menu = static_cast<int>(stops.indexOf(static_cast<QWidget*>(shell.Header()->ListMenuButton())));
    if (search >= 0 && menu >= 0) {
        EXPECT_LT(search, menu);
    }
    for (QWidget* stop : stops)
        EXPECT_TRUE(ShellRegionNavigation::Visible(stop));

    shell.SidebarList()->InboxItem()->setFocus();
    QList<Region> visited;
    for (int i = 0; i < 10; ++i) {
        Press(Qt::Key_Tab);
        visited << FocusRegion();
    }
    EXPECT_TRUE(visited.contains(Region::Settings));
    EXPECT_TRUE(visited.contains(Region::List));
}

TEST_F(ShellKeysTest, TabEscAndThePageAndArrowKeysClearCardGoneAndOtherKeysDoNot)
{
    InboxTodo(u"t1"_qs, u"One"_qs);
    ShellPage& shell = Show();
    Views::TodoListView* list = shell.TodoList();
    const Qt::Key clearing[] = {Qt::Key_Tab,  Qt::Key_Escape, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End,
                                Qt::Key_Home, Qt::Key_Left,   Qt::Key_Up,     Qt::Key_Right,    Qt::Key_Down};
    for (Qt::Key key : clearing) {
        ASSERT_TRUE(list->FocusHome(u"test"_qs));
        list->SetCardGone(true);
        Press(key);
        EXPECT_FALSE(list->CardGone()) << key;
    }
    ASSERT_TRUE(list->FocusHome(u"test"_qs));
    list->SetCardGone(true);
    Press(Qt::Key_F7);
    EXPECT_TRUE(list->CardGone());

    // a click anywhere on the page re-enables Space
    QTest::mouseClick(shell.Header(), Qt::LeftButton);
    EXPECT_FALSE(list->CardGone());
}

TEST_F(ShellKeysTest, UpOnTheFirstSidebarItemIsSwallowed)
{
    ShellPage& shell = Show();
    SidebarItem* first = shell.SidebarList()->VisibleSidebarItems().first();
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    Press(Qt::Key_Up);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_FALSE(
        Trace()
            .filter(u"Navigation key Up at Preview: owner Sidebar, recipient Region, command FocusUp, handled True"_qs)
            .isEmpty());
}

TEST_F(ShellKeysTest, RightExpandsACollapsedAreaAndLeftCollapsesIt)
{
    Area(u"a1"_qs, u"Home"_qs, u"a1"_qs);
    Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs, u"a1"_qs);
    ShellPage& shell = Show();
    SidebarItem* area = shell.SidebarList()->ItemOf(u"area:a1"_qs);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->HasChildren());
    area->SetIsExpanded(false);
    area->setFocus();
    Press(Qt::Key_Right);
    EXPECT_TRUE(area->IsExpanded());
    EXPECT_TRUE(area->hasFocus());
    Press(Qt::Key_Left);
    EXPECT_FALSE(area->IsExpanded());
}

TEST_F(ShellKeysTest, LeftInAProjectListOpensItsAreaAndWithoutAnAreaGoesToTheSidebar)
{
    Area(u"a1"_qs, u"Home"_qs, u"a1"_qs);
    Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs, u"a1"_qs);
    Project(u"p2"_qs, u"Loose"_qs, std::nullopt, u"a2"_qs);
    Todo(u"t1"_qs, u"Dig"_qs, std::nullopt, std::nullopt, u"p1"_qs);
    Todo(u"t2"_qs, u"Free"_qs, std::nullopt, std::nullopt, u"p2"_qs);
    ShellPage& shell = Show();

    shell.Select(u"project:p1"_qs);
    ASSERT_EQ(shell.CurrentKey(), u"project:p1"_qs);
    ASSERT_TRUE(shell.TodoList()->FocusFirstRow());
    Press(Qt::Key_Left);
    EXPECT_EQ(shell.CurrentKey(), u"area:a1"_qs);

    shell.Select(u"project:p2"_qs);
    ASSERT_TRUE(shell.TodoList()->FocusFirstRow());
    Press(Qt::Key_Left);
    EXPECT_EQ(shell.CurrentKey(), u"project:p2"_qs);
    EXPECT_EQ(FocusRegion(), Region::Sidebar);
}

TEST_F(ShellKeysTest, AfterDisposalKeysPassUntouched)
{
    InboxTodo(u"t1"_qs, u"One"_qs);
    ShellPage& shell = Show();
    shell.SuspendForRestore();
    EXPECT_TRUE(ShellCursorNavigation::Of(&shell)->IsDisposed());
    shell.SidebarList()->InboxItem()->setFocus();
    Press(Qt::Key_F6);
    EXPECT_EQ(FocusRegion(), Region::Sidebar);
}
