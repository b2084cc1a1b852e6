// The sidebar is a list that owns its keys, through the shell page in a shown window: Up, Down, Home and
// End move the keyboard and the selection through its rows (the selected row's list shows), passing the
// separators and the rows of collapsed areas; what a screen reader reads of the rows as they move;
// Shift+F10 and the menu key open the focused row's own menu on its first entry, and Enter runs that
// entry.

#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ShellCursorNavigation.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellRegionNavigation.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.App/Controls/AccessibilityBus.h"
#include "tests/Quillmere.Tasks.App/Controls/AtSpiClient.h"
#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAccessible>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <utility>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::AtSpiClient;
using Quillmere::Testing::RunUntil;
using Region = Keyboard::ShellFocusRegion;

namespace {

class SidebarKeysTest : public Quillmere::Testing::ShownShellFixture {
protected:
    // Inbox | Today, Upcoming, Anytime, Someday | Logbook, Trash | Garden, Home (Kitchen), Work (its
    // Report held out: Work is collapsed), Ann.
    void Populate()
    {
        Project(u"p1"_qs, u"Garden"_qs, std::nullopt, u"A"_qs);
        Area(u"a1"_qs, u"Home"_qs, u"B"_qs);
        Project(u"p2"_qs, u"Kitchen"_qs, u"a1"_qs);
        Area(u"a2"_qs, u"Work"_qs, u"C"_qs);
        Project(u"p3"_qs, u"Report"_qs, u"a2"_qs);
        Person(u"c1"_qs, u"Ann"_qs);
        AppSettings& settings = AppSettings::Current();
        settings.CollapsedAreas = QStringList{u"a2"_qs};
        settings.Save();
    }
    Sidebar* Bar() const { return page->SidebarList(); }
    SidebarItem* Item(const QString& key) const { return Bar()->ItemOf(key); }
    Region FocusRegion() const
    {
        return ShellCursorNavigation::Of(page)->Regions().RegionOf(QApplication::focusWidget());
    }
    // The row has the keyboard and the selection, its list shows, and the sidebar shows all of it.
    void ExpectOn(const QString& key) const
    {
        SidebarItem* item = Item(key);
        ASSERT_NE(item, nullptr) << key.toStdString();
        EXPECT_EQ(QApplication::focusWidget(), item) << "focus not on " << key.toStdString();
        EXPECT_EQ(Bar()->SelectedItem(), item) << "selection not on " << key.toStdString();
        EXPECT_EQ(page->CurrentKey(), key);
        const QWidget* viewport = Bar()->ScrollArea()->viewport();
        const QRect shown(item->mapTo(viewport, QPoint(0, 0)), item->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << key.toStdString() << " is scrolled out of sight";
    }
    // A click on the row's title, which selects it and gives it the keyboard.
    void Click(const QString& key) const
    {
        SidebarItem* item = Item(key);
        ASSERT_NE(item, nullptr) << key.toStdString();
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(40, item->height() / 2));
        QCoreApplication::processEvents();
        ExpectOn(key);
    }
    static QString StatusOf(const QString& projectId)
    {
        return AppData::Store()->ProjectsById().value(projectId).Status;
    }
};

struct Step {
    Qt::Key Key;
    const char16_t* Expected;
};

struct MenuKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Name;
};
const MenuKey MenuKeys[] = {{Qt::Key_F10, Qt::ShiftModifier, "Shift+F10"}, {Qt::Key_Menu, Qt::NoModifier, "Menu"}};

} // namespace

TEST_F(SidebarKeysTest, AfterAClickTheArrowsHomeAndEndMoveTheSelectionAndTheShownListPastSeparatorsAndCollapsedRows)
{
    Populate();
    Show();
    Click(u"list:logbook"_qs);
    const int scrolled = Bar()->ScrollArea()->verticalScrollBar()->value();

    const Step steps[] = {
        {Qt::Key_Up, u"list:someday"}, // over the separator before Logbook
        {Qt::Key_Down, u"list:logbook"}, {Qt::Key_Down, u"list:trash"},
        {Qt::Key_Down, u"project:p1"}, // over the separator after Trash
        {Qt::Key_Down, u"area:a1"},      {Qt::Key_Down, u"project:p2"},
        {Qt::Key_Down, u"area:a2"},      {Qt::Key_Down, u"person:c1"}, // past Report, held out of the collapsed Work
        {Qt::Key_Down, u"person:c1"},                                  // the last row stays
        {Qt::Key_Up, u"area:a2"},        {Qt::Key_Home, u"list:inbox"},
        {Qt::Key_Up, u"list:inbox"},   // the first row stays
        {Qt::Key_Down, u"list:today"}, // over the separator after Inbox
        {Qt::Key_End, u"person:c1"},     {Qt::Key_Up, u"area:a2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(step.Key).arg(QString::fromUtf16(step.Expected)).toStdString());
        Press(step.Key);
        ExpectOn(QString::fromUtf16(step.Expected));
    }
    // Every row fits the default window: the keys never scrolled the sidebar.
    EXPECT_EQ(Bar()->ScrollArea()->verticalScrollBar()->value(), scrolled);
}

TEST_F(SidebarKeysTest, F6IntoTheSidebarLandsOnTheSelectedRowAndTheArrowsGoOnFromThere)
{
    Populate();
    InboxTodo(u"t1"_qs, u"Buy milk"_qs);
    Show();
    page->Select(u"list:anytime"_qs);
    ASSERT_TRUE(page->TodoList()->FocusHome(u"test"_qs));
    for (int i = 0; i < 8 && FocusRegion() != Region::Sidebar; ++i)
        Press(Qt::Key_F6);
    ASSERT_EQ(FocusRegion(), Region::Sidebar);
    ExpectOn(u"list:anytime"_qs);

    Press(Qt::Key_Down);
    ExpectOn(u"list:someday"_qs);
    Press(Qt::Key_Down);
    ExpectOn(u"list:logbook"_qs);
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    ExpectOn(u"list:anytime"_qs);
    Press(Qt::Key_Home);
    ExpectOn(u"list:inbox"_qs);
    EXPECT_EQ(page->TodoList()->Items().Rows().size(), 1) << "the Inbox list is not the one shown";
}

TEST_F(SidebarKeysTest, TheRowWithTheKeyboardIsScrolledIntoSightInASidebarLongerThanTheWindow)
{
    for (int i = 0; i < 24; ++i)
        Project(u"p%1"_qs.arg(i), u"Project %1"_qs.arg(i), std::nullopt, u"M%1"_qs.arg(i, 2, 10, QChar(u'0')));
    Show();
    const QString last = u"project:p23"_qs;
    QScrollBar* bar = Bar()->ScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the sidebar fits the window: nothing to scroll";
    ASSERT_EQ(bar->value(), 0);

    // F6 onto a selected row below the fold brings it in sight.
    page->Select(last);
    ASSERT_TRUE(page->TodoList()->FocusHome(u"test"_qs));
    for (int i = 0; i < 8 && FocusRegion() != Region::Sidebar; ++i)
        Press(Qt::Key_F6);
    ExpectOn(last);
    Press(Qt::Key_Home);
    ExpectOn(u"list:inbox"_qs);
    EXPECT_EQ(bar->value(), 0);
    Press(Qt::Key_End);
    ExpectOn(last);
    Press(Qt::Key_Up);
    ExpectOn(u"project:p22"_qs);
}

TEST_F(SidebarKeysTest, AScreenReaderReadsTheFocusAndTheSelectionMovingWithTheArrowsOverTheSidebarsListItems)
{
    Populate();
    Show();
    page->Select(u"list:trash"_qs);
    Item(u"list:trash"_qs)->setFocus(Qt::TabFocusReason);

    // Down onto the first row after the separator, then Up back over it.
    const std::pair<Qt::Key, QString> moves[] = {{Qt::Key_Down, u"project:p1"_qs}, {Qt::Key_Up, u"list:trash"_qs}};
    for (const auto& [key, expected] : moves) {
        SCOPED_TRACE(expected.toStdString());
        SidebarItem* before = qobject_cast<SidebarItem*>(QApplication::focusWidget());
        ASSERT_NE(before, nullptr);
        Press(key);
        SidebarItem* now = Item(expected);
        ASSERT_EQ(QApplication::focusWidget(), now);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(now);
        QAccessibleInterface* left = QAccessible::queryAccessibleInterface(before);
        ASSERT_NE(read, nullptr);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(read->role(), QAccessible::ListItem);
        EXPECT_EQ(read->text(QAccessible::Name), now->Title());
        EXPECT_TRUE(read->state().focused);
        EXPECT_TRUE(read->state().selectable);
        EXPECT_TRUE(read->state().selected);
        EXPECT_FALSE(left->state().focused);
        EXPECT_FALSE(left->state().selected);
    }
}

// The same moves read by a screen reader over the accessibility bus: each key tells it that the row it
// left lost the keyboard and the selection and the row it reached has both, and the row reads there as
// a selected, focused list item named by its title.
TEST_F(SidebarKeysTest, OverAtSpiEachMoveAnnouncesTheFocusAndTheSelectionOnTheRowItReached)
{
    if (!Quillmere::Testing::InsideAccessibilityBus())
        return Quillmere::Testing::RunInsideAccessibilityBus();
    AtSpiClient reader;
    QString why;
    ASSERT_TRUE(reader.Start(&why)) << why.toStdString();
    Populate();
    Show();
    Click(u"list:logbook"_qs);

    const Step steps[] = {{Qt::Key_Up, u"list:someday"},  {Qt::Key_Down, u"list:logbook"},
                          {Qt::Key_Down, u"list:trash"},  {Qt::Key_Down, u"project:p1"},
                          {Qt::Key_End, u"person:c1"},    {Qt::Key_Home, u"list:inbox"},
                          {Qt::Key_Down, u"list:today"}};
    for (const Step& step : steps) {
        const QString key = QString::fromUtf16(step.Expected);
        SCOPED_TRACE(key.toStdString());
        SidebarItem* left = qobject_cast<SidebarItem*>(QApplication::focusWidget());
        ASSERT_NE(left, nullptr);
        reader.Clear();
        Press(step.Key);
        SidebarItem* reached = Item(key);
        // On a real display the key reaches the window through the X server.
        (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == reached; }, 5000);
        ExpectOn(key);
        EXPECT_TRUE(reader.WaitEvent(reached, u"state-changed"_qs, u"focused"_qs, 1)) << "no focus event";
        EXPECT_TRUE(reader.WaitEvent(reached, u"state-changed"_qs, u"selected"_qs, 1)) << "no selection event";
        EXPECT_TRUE(reader.WaitEvent(left, u"state-changed"_qs, u"selected"_qs, 0)) << "the row left stays selected";

        const AtSpiClient::Element read = reader.Read(reached);
        ASSERT_TRUE(read.Found);
        EXPECT_EQ(read.Role, u"list item"_qs);
        EXPECT_EQ(read.Name, reached->Title());
        EXPECT_TRUE(read.Has(AtSpiClient::Focused));
        EXPECT_TRUE(read.Has(AtSpiClient::Selectable));
        EXPECT_TRUE(read.Has(AtSpiClient::Selected));
        const AtSpiClient::Element before = reader.Read(left);
        ASSERT_TRUE(before.Found);
        EXPECT_FALSE(before.Has(AtSpiClient::Focused));
        EXPECT_FALSE(before.Has(AtSpiClient::Selected));
    }
}

TEST_F(SidebarKeysTest, ShiftF10AndTheMenuKeyOpenTheRowsMenuOnItsFirstEntryAndEnterRunsIt)
{
    int made = 0;
    for (const MenuKey& c : MenuKeys) {
        SCOPED_TRACE(c.Name);
        const QString project = u"p%1"_qs.arg(++made);
        Project(project, u"Garden %1"_qs.arg(made));
        Area(u"a%1"_qs.arg(made), u"Home %1"_qs.arg(made));
        if (!page)
            Show();
        Settle();

        // A project row: its menu starts on the Complete entry, whose submenu stays closed until Enter
        // opens it on its own first entry; a second Enter completes the project.
        SidebarItem* row = Item(u"project:"_qs + project);
        ASSERT_NE(row, nullptr);
        row->setFocus(Qt::TabFocusReason);
        Press(c.Key, c.Modifiers);
        QMenu* menu = OpenedMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->activeAction(), nullptr) << "the keyboard-opened menu highlights nothing";
        EXPECT_EQ(menu->activeAction()->objectName(), u"ProjectComplete"_qs);
        QMenu* complete = menu->activeAction()->menu();
        ASSERT_NE(complete, nullptr);
        EXPECT_FALSE(complete->isVisible()) << "the submenu opened by itself";
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return complete->isVisible(); }));
        ASSERT_NE(complete->activeAction(), nullptr);
        EXPECT_EQ(complete->activeAction()->objectName(), u"CompleteProject"_qs);
        QTest::keyClick(complete, Qt::Key_Return);
        Settle();
        EXPECT_EQ(StatusOf(project), u"completed"_qs);

        // An area row: its first entry, a new project in the area, runs at the first Enter.
        const QString area = u"a%1"_qs.arg(made);
        SidebarItem* areaRow = Item(u"area:"_qs + area);
        ASSERT_NE(areaRow, nullptr);
        areaRow->setFocus(Qt::TabFocusReason);
        Press(c.Key, c.Modifiers);
        menu = OpenedMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(menu->activeAction()->objectName(), u"AreaNewProject"_qs);
        QTest::keyClick(menu, Qt::Key_Return);
        Settle();
        int inArea = 0;
        for (const auto& row : AppData::Store()->Projects())
            inArea += row.AreaId == area ? 1 : 0;
        EXPECT_EQ(inArea, 1) << "no new project in the area";
        // the new project's title editor took the keyboard; it leaves the test's next row alone
        page->TodoList()->FocusHome(u"test"_qs);
        Settle();
    }
}

TEST_F(SidebarKeysTest, TheMenuKeysOnARowWithoutAMenuOpenNoneNotEvenTheListsRowMenu)
{
    InboxTodo(u"t1"_qs, u"Buy milk"_qs);
    Show();
    // a row of the shown list is selected: its row menu is what Shift+F10 opens in the list
    TodoItem* todo = nullptr;
    for (QObject* row : page->TodoList()->Items().Rows())
        if (auto* item = qobject_cast<TodoItem*>(row))
            todo = item;
    ASSERT_NE(todo, nullptr);
    page->TodoList()->SelectOnly(todo);
    SidebarItem* inbox = Bar()->InboxItem();
    inbox->setFocus(Qt::TabFocusReason);

    for (const MenuKey& c : MenuKeys) {
        SCOPED_TRACE(c.Name);
        Press(c.Key, c.Modifiers);
        QTest::qWait(20);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened";
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
        EXPECT_EQ(QApplication::focusWidget(), inbox);
    }
}
