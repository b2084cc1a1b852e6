// A button's own menu, which Qt places on the screen only, kept inside the button's window each time it
// opens; a menu taller than the window is left where Qt puts it on the screen.
#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using Quillmere::Tasks::App::Controls::MenuPlacement;

namespace {

// The window's area as the user sees it, and where the menu of the button at its bottom-right corner
// opened; the window sits at the screen's top-left with room right of it and below it.
struct Opened {
    QRect Window;
    QRect Menu;
    QRect Screen;
};

Opened OpenAtTheCorner(int entries, bool keepInside)
{
    QWidget window;
    window.resize(480, 240);
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.topLeft() + QPoint(10, 10));
    auto* button = new QToolButton(&window);
    button->setText(QStringLiteral("More"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    for (int i = 0; i < entries; ++i)
        menu->addAction(QStringLiteral("An entry of the menu %1").arg(i));
    button->setMenu(menu);
    if (keepInside)
        MenuPlacement::KeepInside(menu, button);
    button->adjustSize();
    button->move(window.width() - button->width() - 4, window.height() - button->height() - 4);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));

    Opened opened{QRect(window.mapToGlobal(QPoint(0, 0)), window.size()), {}, screen};
    // The button's menu runs a loop of its own: it is read and closed from inside that loop.
    QTimer::singleShot(0, menu, [&] {
        QTest::qWaitFor([&] { return menu->isVisible(); });
        opened.Menu = menu->geometry();
        menu->hide();
    });
    button->showMenu();
    return opened;
}

TEST(MenuPlacement, AButtonsMenuOpensInsideItsWindow)
{
    // (The offscreen platform gives a popup a frame the real one has not.)
    const auto inside = [](const Opened& opened) { return opened.Window.adjusted(-1, -1, 1, 1); };
    const Opened qtAlone = OpenAtTheCorner(3, false);
    ASSERT_FALSE(qtAlone.Menu.isNull());
    ASSERT_FALSE(inside(qtAlone).contains(qtAlone.Menu)) << "Qt keeps the menu inside the window by itself";

    const Opened kept = OpenAtTheCorner(3, true);
    ASSERT_FALSE(kept.Menu.isNull());
    EXPECT_TRUE(inside(kept).contains(kept.Menu)) << "menu " << kept.Menu.left() << "," << kept.Menu.top() << " "
                                                  << kept.Menu.width() << "x" << kept.Menu.height();
    EXPECT_LE(kept.Menu.bottom(), qtAlone.Menu.top()) << "above its button, as it has no room below";
}

TEST(MenuPlacement, AMenuTallerThanItsWindowStaysOnTheScreen)
{
    const Opened opened = OpenAtTheCorner(14, true);
    ASSERT_FALSE(opened.Menu.isNull());
    ASSERT_GT(opened.Menu.height(), opened.Window.height());
    EXPECT_TRUE(opened.Screen.adjusted(-1, -1, 1, 1).contains(opened.Menu))
        << "menu " << opened.Menu.left() << "," << opened.Menu.top() << " " << opened.Menu.width() << "x"
        << opened.Menu.height();
    EXPECT_LE(opened.Menu.right(), opened.Window.right() + 1) << "across it still keeps inside the window";
}

} // namespace
