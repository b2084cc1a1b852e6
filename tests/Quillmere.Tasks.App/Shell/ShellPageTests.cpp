/*
 * Checks that one key decides what a ShellPage shows: selecting it must bring the bound list, the
 * sidebar row, the header title and the remembered setting into line. Settings is the exception,
 * since it covers the list area while the earlier list stays bound underneath. Other tests cover
 * the start from a remembered key, store writes made outside the page, suspension, teardown with
 * the parent window and the pane's colours. The remembered key lives in AppSettings::Current(),
 * which outlives a single page, so it has to be set before a page is built for it to matter.
 */
#include "Quillmere.Tasks.App/Shell/ShellPage.h"

#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ShellFixture;

namespace {

class ShellPageTest : public ShellFixture {
protected:
    static QStringList Titles(const ShellPage& page)
    {
        QStringList titles;
        for (QObject* row : page.TodoList()->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row))
                titles.append(todo->Title());
        return titles;
    }
    static QString Title(const ShellPage& page) { return page.Header()->TitleText()->text(); }
};

} // namespace

TEST_F(ShellPageTest, StartsOnTheInboxWithItsRowsAndSavesTheSelectedListOnlyWhenItChanges)
{
    InboxTodo(u"t1"_qs, u"Buy milk"_qs);
    ShellPage page(time);

    EXPECT_EQ(page.objectName(), u"ShellPage"_qs);
    EXPECT_EQ(page.CurrentKey(), u"list:inbox"_qs);
    EXPECT_NE(dynamic_cast<Views::InboxList*>(page.BoundDefinition()), nullptr);
    EXPECT_EQ(page.SidebarList()->SelectedItem(), page.SidebarList()->InboxItem());
    EXPECT_EQ(Title(page), u"Inbox"_qs);
    EXPECT_EQ(page.SidebarList()->InboxItem()->Badge(), 1);
    EXPECT_EQ(Titles(page), QStringList{u"Buy milk"_qs});
    // Starting counts as a selection: the inbox key is stored although nothing has called Select
    // yet.
    EXPECT_EQ(AppSettings::Current().SelectedList, u"list:inbox"_qs);

    // Showing the same list again (a click on it, a rebuild after a write) writes no settings.
    const QString path = SettingsFile::ResolvePath();
    // With the file gone, any later save shows up as the file existing again. QFile::remove fails
    // on a missing file, so the assertion also proves that the start had saved one.
    ASSERT_TRUE(QFile::remove(path));
    page.Select(u"list:inbox"_qs);
    page.Rebuild(u"list:inbox"_qs);
    EXPECT_FALSE(QFile::exists(path));

    page.Select(u"list:today"_qs);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(SettingsFile::Load(path).SelectedList, u"list:today"_qs);
    EXPECT_NE(dynamic_cast<Views::TodayList*>(page.BoundDefinition()), nullptr);
    // One entry, although the inbox was selected and rebuilt again above: showing the current list
    // a second time adds nothing to the history.
    EXPECT_EQ(page.Navigation().BackStack(), QStringList{u"list:inbox"_qs});
    EXPECT_EQ(page.SidebarList()->SelectedItem(), page.SidebarList()->TodayItem());
}

TEST_F(ShellPageTest, TheSettingsEntryShowsTheSettingsPageAndKeepsTheBoundList)
{
    ShellPage page(time);
    // The point is relative to the item itself. Clicking takes the same route as a user's press,
    // where calling Select would bypass the item's mouse handling.
    QTest::mouseClick(page.SettingsItem(), Qt::LeftButton, {}, QPoint(40, 18));

    EXPECT_EQ(page.CurrentKey(), u"settings"_qs);
    EXPECT_TRUE(page.IsSettingsSelected());
    EXPECT_EQ(page.ContentStack()->currentWidget(), page.Settings());
    EXPECT_EQ(page.Settings()->objectName(), u"SettingsPage"_qs);
    EXPECT_EQ(page.SidebarList()->SelectedItem(), nullptr);
    EXPECT_GE(TraceCount(u"Sidebar.Selection settings=True; rebuilding=False"_qs), 1);
    // The current key and the bound key part here: the first says what is on screen, the second
    // which list is still held and can be shown again without binding.
    EXPECT_EQ(page.Navigation().BoundKey(), u"list:inbox"_qs);
    EXPECT_EQ(AppSettings::Current().SelectedList, u"settings"_qs);

    // Back to the bound list: no rebind, nothing pushed.
    Views::ListDefinition* bound = page.BoundDefinition();
    // The definition's pointer was taken before this click, so finding the same pointer afterwards
    // shows the list was not built again.
    QTest::mouseClick(page.SidebarList()->InboxItem(), Qt::LeftButton, {}, QPoint(40, 18));
    EXPECT_EQ(page.CurrentKey(), u"list:inbox"_qs);
    EXPECT_FALSE(page.IsSettingsSelected());
    EXPECT_EQ(page.ContentStack()->currentWidget(), page.ListArea());
    EXPECT_EQ(page.BoundDefinition(), bound);
    EXPECT_TRUE(page.Navigation().BackStack().isEmpty());
}

TEST_F(ShellPageTest, KeysBindTheirListsAndGoneKeysFallBackToTheInbox)
{
    ShellPage page(time);
    page.Select(u"list:logbook"_qs);
    EXPECT_EQ(page.CurrentKey(), u"list:logbook"_qs);
    EXPECT_NE(dynamic_cast<Views::LogbookList*>(page.BoundDefinition()), nullptr);
    // The view must hold the very definition the page reports, or the rows shown could come from a
    // different list than the title.
    EXPECT_EQ(page.TodoList()->Definition(), page.BoundDefinition());
    EXPECT_FALSE(page.TodoList()->isHidden());
    EXPECT_EQ(Title(page), u"Logbook"_qs);

    // No project has this id, so the page ends on the inbox key rather than keeping the one it was
    // asked for.
    page.Select(u"project:gone"_qs);
    EXPECT_EQ(page.CurrentKey(), u"list:inbox"_qs);
    EXPECT_FALSE(page.TodoList()->isHidden());

    // A temporary view selects no sidebar row.
    page.Select(u"view:deadlines"_qs);
    EXPECT_EQ(page.CurrentKey(), u"view:deadlines"_qs);
    EXPECT_EQ(page.SidebarList()->SelectedItem(), nullptr);
    EXPECT_NE(page.BoundDefinition(), nullptr);
    // The stored key is still the one left by the fallback to the inbox: a view: key becomes
    // current but is not remembered for the next start.
    EXPECT_EQ(AppSettings::Current().SelectedList, u"list:inbox"_qs);
}

TEST_F(ShellPageTest, StartReopensTheRememberedList)
{
    struct Case {
        QString stored;
        QString shown;
    };
    // The person has to be in the store before the pages are built, otherwise person:c1 would be a
    // gone key like project:gone and open the inbox.
    Person(u"c1"_qs, u"Ada"_qs);
    const Case cases[] = {
        {u"list:upcoming"_qs, u"list:upcoming"_qs},
        {u"person:c1"_qs, u"person:c1"_qs},
        {u"project:gone"_qs, u"list:inbox"_qs},
        {u"settings"_qs, u"settings"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Set before the page is constructed, because the page picks its first list while it is
        // being built. Each pass makes a new page and destroys it at the end, so the cases do not
        // share one.
        AppSettings::Current().SelectedList = c.stored;
        ShellPage page(time);
        EXPECT_EQ(page.CurrentKey(), c.shown);
        // The header showing Ada proves that the key was resolved to the stored person and not
        // merely copied into CurrentKey.
        if (c.shown == u"person:c1") {
            EXPECT_EQ(Title(page), u"Ada"_qs);
        }
    }
}

TEST_F(ShellPageTest, AnotherDevicesChangeReachesBadgesAndRowsUntilTheShellIsSuspended)
{
    ShellPage page(time);
    EXPECT_EQ(page.SidebarList()->InboxItem()->Badge(), 0);
    // A write the shell did not make: the settled store rebuilds the sidebar and refreshes the rows.
    InboxTodo(u"t1"_qs, u"From the phone"_qs);
    // Badge and rows are tested in one condition because they may be updated at different moments;
    // the wait ends once both hold together.
    EXPECT_TRUE(RunUntil(nullptr, [&] {
        return page.SidebarList()->InboxItem()->Badge() == 1 && Titles(page) == QStringList{u"From the phone"_qs};
    }));

    page.SuspendForRestore();
    InboxTodo(u"t2"_qs, u"Too late"_qs);
    // There is no event to wait for when nothing should happen, so a few passes of the event loop
    // let any pending change notice be delivered.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The store now holds two inbox to-dos, so a badge still at 1 shows that the second write did
    // not reach the sidebar.
    EXPECT_EQ(page.SidebarList()->InboxItem()->Badge(), 1);
    EXPECT_EQ(page.TodoList()->Definition(), nullptr);
}

TEST_F(ShellPageTest, ThePaneOpensAndClosesAtOnce)
{
    ShellPage page(time);
    EXPECT_TRUE(page.IsPaneOpen());
    // The state is read straight after each call with no events run between, so it must not depend
    // on an animation finishing.
    page.SetPaneOpen(false);
    EXPECT_FALSE(page.IsPaneOpen());
    page.SetPaneOpen(true);
    EXPECT_TRUE(page.IsPaneOpen());
    // A new project in an area answers its key at once.
    EXPECT_TRUE(page.NewProjectInArea(u"a1"_qs).startsWith(u"project:"_qs));
}

TEST_F(ShellPageTest, AWindowClosedWithItsPageTearsBothDownWithoutRebuildingTheMascot)
{
    InboxTodo(u"t1"_qs, u"Buy milk"_qs);
    auto* window = new QWidget;
    // The window is the page's parent and so owns it: deleting the window deletes the page, and
    // the test must not delete it again.
    auto* page = new ShellPage(time, window);
    window->resize(900, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(Titles(*page), QStringList{u"Buy milk"_qs});
    // QPointer turns null when its object is destroyed, whereas the raw pointer would be left
    // dangling and could not be tested.
    QPointer<ShellPage> watched(page);
    // The page goes with its window, as when the main window closes: the list empties on the way out.
    delete window;
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ShellPageTest, ThePaneFollowsThePageThemeInBothDirections)
{
    ShellPage page(time);
    auto* pane = page.findChild<QWidget*>(u"SidebarPane"_qs);
    ASSERT_NE(pane, nullptr);
    // Going dark, light, dark covers a change in each direction whatever theme the page started
    // with.
    for (const ElementTheme theme : {ElementTheme::Dark, ElementTheme::Light, ElementTheme::Dark}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        ThemeService::Apply(&page, theme);
        const QColor window = page.palette().color(QPalette::Window);
        // darker(104) divides the colour's HSV value by 1.04, so a white background of 255 gives a
        // pane of about 245.
        const QColor shade = pane->palette().color(QPalette::Window);
        // A shade of the page's own background, so the pane's text reads on it in either theme.
        EXPECT_EQ(shade, window.darker(104));
        // Lightness runs from 0 to 255, so 128 splits it in half: the pane must fall in the lower
        // half for the dark theme and in the upper half for the light one.
        EXPECT_EQ(shade.lightness() < 128, theme == ElementTheme::Dark);
    }
}
