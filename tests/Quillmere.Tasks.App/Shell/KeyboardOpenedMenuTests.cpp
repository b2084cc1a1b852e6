// The program's menus opened from the keyboard start on their first item: the row menu (Shift+F10) and
// the sidebar's list menu (the Menu key's context-menu request), through the shell page in a shown
// window; the same row menu opened with the mouse starts on none.

#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ListEntityMenu.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;

namespace {

class KeyboardOpenedMenuTest : public Quillmere::Testing::ShownShellFixture {
protected:
    Views::TodoListView* List() const { return page->TodoList(); }
    static QString FirstChoosable(QMenu* menu)
    {
        for (QAction* action : menu->actions())
            if (action->isVisible() && action->isEnabled() && !action->isSeparator())
                return action->text();
        return {};
    }
};

} // namespace

TEST_F(KeyboardOpenedMenuTest, ShiftF10InTheTrashHighlightsPutBackAndOneEnterPutsTheToDoBack)
{
    InboxTodo(u"a"_qs, u"Buy milk"_qs);
    Set(u"todo"_qs, u"a"_qs, u"trashed"_qs, u"true"_qs);
    Show();
    page->Select(u"list:trash"_qs);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return ShownTodo(u"a"_qs) != nullptr; }));
    List()->SelectOnly(ShownTodo(u"a"_qs));
    ASSERT_TRUE(List()->FocusHome(u"test"_qs));

    Press(Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = OpenedMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->activeAction(), nullptr) << "the keyboard-opened menu highlights nothing";
    EXPECT_EQ(menu->activeAction()->objectName(), u"PutBack"_qs);
    EXPECT_EQ(menu->activeAction()->text(), FirstChoosable(menu));

    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_TRUE(RunUntil(nullptr, [&] { return !menu->isVisible(); }));
    Settle();
    EXPECT_FALSE(AppData::Store()->TodoById(u"a"_qs)->Trashed);
}

TEST_F(KeyboardOpenedMenuTest, TheSameRowMenuOpenedWithTheMouseHighlightsNothing)
{
    InboxTodo(u"a"_qs, u"Buy milk"_qs);
    Show();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return ShownTodo(u"a"_qs) != nullptr; }));
    List()->ListControl()->LayoutNow();
    Views::RowContainer* container = List()->ListControl()->ContainerFor(ShownTodo(u"a"_qs));
    ASSERT_NE(container, nullptr);
    // The press selects the row and dresses its menu; the request that follows opens it.
    QTest::mousePress(container, Qt::RightButton, {}, QPoint(20, 10));
    QTest::mouseRelease(container, Qt::RightButton, {}, QPoint(20, 10));
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 10), container->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(container, &request);
    QMenu* menu = OpenedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->activeAction(), nullptr);
    menu->hide();
}

TEST_F(KeyboardOpenedMenuTest, TheSidebarListMenuAskedForFromTheKeyboardHighlightsItsFirstEntry)
{
    Project(u"p"_qs, u"Garden"_qs);
    Show();
    SidebarItem* item = page->SidebarList()->ItemOf(u"project:p"_qs);
    ASSERT_NE(item, nullptr);
    item->setFocus(Qt::TabFocusReason);
    // What Qt sends a focused widget for the Menu key.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, item->height()),
                              item->mapToGlobal(QPoint(0, item->height())));
    QApplication::sendEvent(item, &request);
    QMenu* menu = OpenedMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), FirstChoosable(menu));
    // That first entry is the Complete submenu: closed, and the menu keeps the keys, so Enter opens it.
    QMenu* complete = menu->activeAction()->menu();
    ASSERT_NE(complete, nullptr);
    EXPECT_FALSE(complete->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_TRUE(RunUntil(nullptr, [&] { return complete->isVisible(); }));
    menu->hide();
}
