// A menu opened from the keyboard starts on its first item that can be chosen; one opened with the
// pointer starts on none.

#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardMenus.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using Quillmere::Tasks::App::Keyboard::KeyboardMenus;

namespace {

// Opens its menu at a key press and at a mouse press, as the program's menu buttons and rows do.
class MenuOwner final : public QWidget {
public:
    // The focus policy lets the widget receive key presses, and the default context menu policy
    // routes requests to contextMenuEvent. The menu is a child of the widget and is deleted with
    // it.
    MenuOwner()
    {
        setFocusPolicy(Qt::StrongFocus);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        menu = new QMenu(this);
    }

    QMenu* menu;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // popup() returns at once, unlike exec(), so the test goes on while the menu is open and
        // can send it keys.
        if (event->key() == Qt::Key_Space)
            menu->popup(mapToGlobal(QPoint(0, height())));
        else
            QWidget::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent*) override { menu->popup(mapToGlobal(QPoint(0, height()))); }
    void contextMenuEvent(QContextMenuEvent* event) override { menu->popup(event->globalPos()); }
};

// Fixture that shows a MenuOwner, makes its window active and gives it the focus before a test
// sends input. Tests fill the menu with Add, open it through an event to the owner, and read it
// through Shown, which waits until it is visible.
class KeyboardMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key dispatcher installs the menu filter with itself, as it does in the program.
        Quillmere::Tasks::App::Keyboard::KeyDispatcher::Instance();
        owner = std::make_unique<MenuOwner>();
        owner->resize(120, 40);
        owner->show();
        owner->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get()));
        owner->setFocus();
    }
    void TearDown() override
    {
        // Hidden before its owner is destroyed, so that a test that ends with the menu open leaves
        // no active popup to the next one.
        owner->menu->hide();
        owner.reset();
    }
    QAction* Add(const QString& text, bool enabled = true, bool visible = true)
    {
        QAction* action = owner->menu->addAction(text);
        action->setEnabled(enabled);
        action->setVisible(visible);
        return action;
    }
    QMenu* Shown()
    {
        // EXPECT and not ASSERT, since a fatal assertion can stand only in a function returning
        // void. After a timeout the menu is still returned, hidden, and the test goes on with a
        // failure recorded.
        EXPECT_TRUE(Quillmere::Testing::WaitUntil([&] { return owner->menu->isVisible(); }));
        return owner->menu;
    }
    void Close()
    {
        owner->menu->hide();
        // Lets events left over from hiding be handled before the same menu is opened again.
        QCoreApplication::processEvents();
    }

    std::unique_ptr<MenuOwner> owner;
};

} // namespace

// The hidden item, the disabled one and the separator come before "Put Back", so the highlight
// must pass over three entries to reach it.
TEST_F(KeyboardMenusTest, AKeyOpenedMenuStartsOnItsFirstChoosableItemAndEnterRunsIt)
{
    Add(u"Hidden"_qs, true, false);
    Add(u"Disabled"_qs, false);
    owner->menu->addSeparator();
    QAction* first = Add(u"Put Back"_qs);
    Add(u"Delete"_qs);
    int ran = 0;
    QObject::connect(first, &QAction::triggered, [&] { ++ran; });

    QTest::keyClick(owner.get(), Qt::Key_Space);
    QMenu* menu = Shown();
    EXPECT_EQ(menu->activeAction(), first);
    // One Enter runs it: no first Enter spent on highlighting.
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_TRUE(Quillmere::Testing::WaitUntil([&] { return !menu->isVisible(); }));
    EXPECT_EQ(ran, 1);
}

TEST_F(KeyboardMenusTest, APointerOpenedMenuStartsOnNoItem)
{
    Add(u"Put Back"_qs);
    Add(u"Delete"_qs);
    // a key pressed before the click does not count: the click is the last input
    QTest::keyClick(owner.get(), Qt::Key_A);
    QTest::mouseClick(owner.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Shown()->activeAction(), nullptr);
    EXPECT_FALSE(KeyboardMenus::LastInputWasKeyboard());
    Close();

    // And the next key-opened one starts on its first again.
    QTest::keyClick(owner.get(), Qt::Key_Space);
    // Fatal, because the next line dereferences the active action.
    ASSERT_NE(Shown()->activeAction(), nullptr);
    EXPECT_EQ(owner->menu->activeAction()->text(), u"Put Back"_qs);
}

TEST_F(KeyboardMenusTest, AContextMenuAskedForByTheKeyboardCountsAsKeyboard)
{
    QAction* first = Add(u"Rename"_qs);
    struct Case {
        const char* name;
        QContextMenuEvent::Reason reason;
        bool highlighted;
    };
    // The event is sent straight to the owner with no key or mouse press before it in the loop, so
    // the reason it carries is what differs between the cases. The mouse case runs second and
    // shows that the keyboard answer does not stick.
    for (const Case& c : {Case{"keyboard", QContextMenuEvent::Keyboard, true}, Case{"mouse", QContextMenuEvent::Mouse, false}}) {
        SCOPED_TRACE(c.name);
        QContextMenuEvent event(c.reason, QPoint(5, 5), owner->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(owner.get(), &event);
        EXPECT_EQ(Shown()->activeAction(), c.highlighted ? first : nullptr);
        Close();
    }
}

TEST_F(KeyboardMenusTest, AFirstEntryWithASubmenuIsHighlightedWithItsSubmenuClosedUntilEnterOpensIt)
{
    QMenu* complete = owner->menu->addMenu(u"Complete"_qs);
    QAction* completed = complete->addAction(u"Mark as Completed"_qs);
    complete->addAction(u"Mark as Canceled"_qs);
    Add(u"Move"_qs);
    int ran = 0;
    QObject::connect(completed, &QAction::triggered, [&] { ++ran; });

    QTest::keyClick(owner.get(), Qt::Key_Space);
    QMenu* menu = Shown();
    EXPECT_EQ(menu->activeAction(), complete->menuAction());
    // Gives a submenu that opens on a delay time to appear; without the wait the next check could
    // pass merely because it came too early.
    QTest::qWait(50);
    EXPECT_FALSE(complete->isVisible()) << "the submenu opened with the menu and would take its keys";
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    // The highlight pressed no key: none is left held for the program's chords.
    EXPECT_FALSE(Quillmere::Navigation::KeyState::IsDown(40));

    // The first Enter opens the submenu with its own first item highlighted, and the second runs
    // that item and closes the whole chain, the outer menu included.
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(Quillmere::Testing::WaitUntil([&] { return complete->isVisible(); }));
    EXPECT_EQ(complete->activeAction(), completed);
    QTest::keyClick(complete, Qt::Key_Return);
    EXPECT_TRUE(Quillmere::Testing::WaitUntil([&] { return !menu->isVisible(); }));
    EXPECT_EQ(ran, 1);
}

// Calls HighlightFirst directly on menus that are never shown. With a separator and a disabled
// item there is nothing to pick, and an item already active must not be replaced by the first.
TEST(KeyboardMenusHighlight, AMenuWithNothingToChooseOrAnActiveItemIsLeftAlone)
{
    QMenu empty;
    empty.addSeparator();
    empty.addAction(u"Off"_qs)->setEnabled(false);
    KeyboardMenus::HighlightFirst(&empty);
    EXPECT_EQ(empty.activeAction(), nullptr);

    QMenu chosen;
    chosen.addAction(u"One"_qs);
    QAction* two = chosen.addAction(u"Two"_qs);
    chosen.setActiveAction(two);
    KeyboardMenus::HighlightFirst(&chosen);
    EXPECT_EQ(chosen.activeAction(), two);
    // Null is accepted; there is nothing to compare, so returning normally is the whole check.
    KeyboardMenus::HighlightFirst(nullptr);
}
