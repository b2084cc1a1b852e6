// The program's menus as assistive technology reads them: an entry that shows a chord beside its text
// ("Rename" and F2) is named by its text alone, the chord still shown and read as the entry's shortcut;
// the row menu, a project's list menu and the page's own menus, in a shown shell page, and over the
// accessibility bus as a screen reader hears the row menu.

#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ListEntityMenu.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"

#include "tests/Quillmere.Tasks.App/Controls/AccessibilityBus.h"
#include "tests/Quillmere.Tasks.App/Controls/AtSpiClient.h"
#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;

namespace {

// What a reader should be told of an entry: the text shown before the tab, '&&' read as '&'; the chord
// shown after it.
QString ShownText(const QAction* action)
{
    return action->text().section(u'\t', 0, 0).replace(u"&&"_qs, u"&"_qs);
}
QString ShownChord(const QAction* action)
{
    return action->text().section(u'\t', 1);
}

class MenuEntryNames : public Quillmere::Testing::ShownShellFixture {
protected:
    void SetUp() override
    {
        ShownShellFixture::SetUp();
        Project(u"p1"_qs, u"Garden"_qs);
        InboxTodo(u"t1"_qs, u"Buy milk"_qs);
    }

    // The row menu of the first row, opened from the keyboard (Shift+F10) in the Inbox.
    QMenu* OpenRowMenu()
    {
        page->Select(u"list:inbox"_qs);
        Settle();
        if (!RunUntil(nullptr, [&] { return ShownTodo(u"t1"_qs) != nullptr; }))
            return nullptr;
        page->TodoList()->SelectOnly(ShownTodo(u"t1"_qs));
        if (!page->TodoList()->FocusHome(u"test"_qs))
            return nullptr;
        Press(Qt::Key_F10, Qt::ShiftModifier);
        return OpenedMenu();
    }

    // Reads every entry of the menu through the menu's accessible face, as a reader walks it; answers how
    // many show a chord.
    static int ExpectNamesWithoutChords(QMenu* menu)
    {
        SCOPED_TRACE(menu->objectName().toStdString());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        if (face == nullptr) {
            ADD_FAILURE() << "the menu has no accessible face";
            return 0;
        }
        int chords = 0;
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface* entry = face->child(i);
            if (entry == nullptr) {
                ADD_FAILURE() << "entry " << i << " has no accessible face";
                continue;
            }
            EXPECT_EQ(face->indexOfChild(entry), i);
            const auto* action = qobject_cast<QAction*>(entry->object());
            if (action == nullptr || action->isSeparator())
                continue;
            SCOPED_TRACE(action->text().toStdString());
            EXPECT_EQ(entry->role(), QAccessible::MenuItem);
            EXPECT_EQ(entry->text(QAccessible::Name), ShownText(action));
            EXPECT_FALSE(entry->text(QAccessible::Name).contains(u'\t'));
            if (ShownChord(action).isEmpty())
                continue;
            ++chords;
            EXPECT_EQ(entry->text(QAccessible::Accelerator), ShownChord(action));
        }
        return chords;
    }
};

} // namespace

TEST_F(MenuEntryNames, EveryEntryIsNamedByItsTextWithoutTheChordItShows)
{
    Show();
    QMenu* rows = OpenRowMenu();
    ASSERT_NE(rows, nullptr);
    EXPECT_GE(ExpectNamesWithoutChords(rows), 3) << "the row menu's chords";
    // The chord is still shown beside the text.
    bool moveShown = false;
    for (QAction* action : rows->actions())
        if (action->objectName() == u"RowMove"_qs)
            moveShown = !ShownChord(action).isEmpty();
    EXPECT_TRUE(moveShown) << "Move shows no chord";
    rows->hide();

    QMenu* project = ListEntityMenu::Of(page)->Create(u"project"_qs, u"p1"_qs, page);
    ASSERT_NE(project, nullptr);
    EXPECT_GE(ExpectNamesWithoutChords(project), 1) << "Rename's F2";

    // The page's own menus: the list menu, the card's More menu and the new-list menu.
    int pageChords = 0;
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (menu != rows && menu != project)
            pageChords += ExpectNamesWithoutChords(menu);
    EXPECT_GE(pageChords, 3);
}

// Over the accessibility bus: each entry of the row menu is heard by its text, and one that shows a
// chord has it as its key binding.
TEST_F(MenuEntryNames, OverAtSpiAnEntryIsHeardByItsTextWithItsChordAsItsKeyBinding)
{
    if (!Quillmere::Testing::InsideAccessibilityBus())
        return Quillmere::Testing::RunInsideAccessibilityBus();
    Quillmere::Testing::AtSpiClient reader;
    QString why;
    ASSERT_TRUE(reader.Start(&why)) << why.toStdString();
    using Read = Quillmere::Testing::AtSpiClient;
    Show();
    QMenu* menu = OpenRowMenu();
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(face, nullptr);
    int chords = 0;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* entry = face->child(i);
        ASSERT_NE(entry, nullptr);
        const auto* action = qobject_cast<QAction*>(entry->object());
        if (action == nullptr || action->isSeparator())
            continue;
        SCOPED_TRACE(action->text().toStdString());
        const Read::Element read = reader.Read(entry);
        ASSERT_TRUE(read.Found);
        EXPECT_EQ(read.Role, u"menu item"_qs);
        EXPECT_EQ(read.Name, ShownText(action));
        if (ShownChord(action).isEmpty())
            continue;
        ++chords;
        EXPECT_EQ(reader.KeyBinding(entry), ShownChord(action));
    }
    EXPECT_GE(chords, 3);
    menu->hide();
}
