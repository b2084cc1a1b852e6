// A button's own menu, which Qt places on the screen only, kept inside the button's window each time it
// opens; a menu taller than the window is cut to fit inside it and scrolls, by keys, by the wheel and by
// its marks, showing only whole entries between the marks.
#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"

#include "tests/Quillmere.Tasks.App/Controls/CutMenuSight.h"

#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using Quillmere::Tasks::App::Controls::MenuPlacement;
using Quillmere::Testing::RestOnMark;
using Quillmere::Testing::ScrollMarkOf;
using Quillmere::Testing::SightOf;
using Quillmere::Testing::WholeBetweenMarks;

namespace {

// The window's area as the user sees it, and where the menu of the button at its bottom-right corner
// opened; the window sits at the screen's top-left with room right of it and below it.
struct Opened {
    QRect Window;
    QRect Menu;
    QRect Screen;
};

// A window of 480x240 near the screen's top-left, with a button at its bottom-right corner whose menu
// holds the entries (kept inside the window when asked); shown. Answers the button, or none when the
// window was never exposed.
QToolButton* ShowCornerButton(QWidget& window, int entries, bool keepInside)
{
    window.resize(480, 240);
    window.move(window.screen()->availableGeometry().topLeft() + QPoint(10, 10));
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
    return QTest::qWaitForWindowExposed(&window) ? button : nullptr;
}

Opened OpenAtTheCorner(int entries, bool keepInside)
{
    QWidget window;
    QToolButton* button = ShowCornerButton(window, entries, keepInside);
    if (!button) {
        ADD_FAILURE() << "the window was never exposed";
        return {};
    }
    QMenu* menu = button->menu();
    const QRect screen = window.screen()->availableGeometry();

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

// Opens the menu of many entries at the window's bottom-right corner and, from inside its loop, calls
// the step with the shown menu.
void WithTallMenu(int entries, const std::function<void(QMenu*, const QRect& window)>& step)
{
    QWidget window;
    QToolButton* button = ShowCornerButton(window, entries, true);
    ASSERT_NE(button, nullptr) << "the window was never exposed";
    QMenu* menu = button->menu();
    bool ran = false;
    QTimer::singleShot(0, menu, [&] {
        if (QTest::qWaitFor([&] { return menu->isVisible(); })) {
            step(menu, QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).adjusted(-1, -1, 1, 1));
            ran = true;
        }
        menu->hide();
    });
    button->showMenu();
    EXPECT_TRUE(ran) << "the menu never showed";
}

// Whether the entry stands whole in the part of the menu shown.
bool Shown(QMenu* menu, QAction* entry)
{
    return menu->rect().contains(menu->actionGeometry(entry));
}

TEST(MenuPlacement, AMenuTallerThanItsWindowIsCutToItAndScrollsByKeys)
{
    WithTallMenu(14, [](QMenu* menu, const QRect& window) {
        const QList<QAction*> entries = menu->actions();
        EXPECT_TRUE(window.contains(menu->geometry()))
            << "menu " << menu->x() << "," << menu->y() << " " << menu->width() << "x" << menu->height();
        EXPECT_TRUE(Shown(menu, entries.first()));
        EXPECT_FALSE(Shown(menu, entries.last()));
        // Down through every entry: each one highlighted stands whole in sight, the menu stays put.
        const QRect placed = menu->geometry();
        QTest::keyClick(menu, Qt::Key_Home);
        ASSERT_EQ(menu->activeAction(), entries.first());
        for (QAction* entry : entries.mid(1)) {
            QTest::keyClick(menu, Qt::Key_Down);
            ASSERT_EQ(menu->activeAction(), entry);
            EXPECT_TRUE(Shown(menu, entry)) << entry->text().toStdString();
            EXPECT_EQ(menu->geometry(), placed);
        }
        EXPECT_FALSE(Shown(menu, entries.first())) << "scrolled to the end";
        QTest::keyClick(menu, Qt::Key_Down); // round to the first
        EXPECT_EQ(menu->activeAction(), entries.first());
        EXPECT_TRUE(Shown(menu, entries.first()));
        QTest::keyClick(menu, Qt::Key_End);
        EXPECT_EQ(menu->activeAction(), entries.last());
        EXPECT_TRUE(Shown(menu, entries.last()));
        QTest::keyClick(menu, Qt::Key_Home);
        EXPECT_EQ(menu->activeAction(), entries.first());
        EXPECT_TRUE(Shown(menu, entries.first()));
        QTest::keyClick(menu, Qt::Key_PageDown);
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_GT(entries.indexOf(menu->activeAction()), 1);
        EXPECT_TRUE(Shown(menu, menu->activeAction()));
        QTest::keyClick(menu, Qt::Key_Home);
        QTest::keyClick(menu, Qt::Key_Up); // round to the last from the top
        EXPECT_EQ(menu->activeAction(), entries.last());
        EXPECT_TRUE(Shown(menu, entries.last()));
        EXPECT_EQ(menu->geometry(), placed);
    });
}

TEST(MenuPlacement, TheWheelScrollsACutMenuAndAClickPicksTheEntryShownThere)
{
    WithTallMenu(14, [](QMenu* menu, const QRect&) {
        const QList<QAction*> entries = menu->actions();
        ASSERT_FALSE(Shown(menu, entries.last()));
        const QPoint middle = menu->rect().center();
        for (int i = 0; i < entries.size(); ++i) {
            QWheelEvent wheel(middle, menu->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(menu, &wheel);
        }
        EXPECT_TRUE(Shown(menu, entries.last()));
        EXPECT_FALSE(Shown(menu, entries.first()));
        // The entry under a point is the one shown there.
        QAction* under = menu->actionAt(middle);
        ASSERT_NE(under, nullptr);
        EXPECT_TRUE(menu->actionGeometry(under).contains(middle));
        EXPECT_GT(entries.indexOf(under), entries.size() / 2);
    });
}

// A touchpad's swipe comes as many small deltas: they add up to whole entries, one per notch of 120,
// what is left over kept for the next event; a turn the other way starts afresh.
TEST(MenuPlacement, SmallWheelDeltasAddUpToWholeEntries)
{
    WithTallMenu(30, [](QMenu* menu, const QRect&) {
        const QList<QAction*> entries = menu->actions();
        const QPoint middle = menu->rect().center();
        const auto wheel = [&](int delta, int times) {
            for (int i = 0; i < times; ++i) {
                QWheelEvent event(middle, menu->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(menu, &event);
            }
        };
        // How many entries the menu stands scrolled by.
        const int top = menu->actionGeometry(entries.first()).top();
        const int step = menu->actionGeometry(entries.first()).height();
        ASSERT_GT(step, 0);
        const auto scrolled = [&] { return (top - menu->actionGeometry(entries.first()).top()) / step; };

        struct Step {
            const char* Name;
            int Delta;
            int Times;
            int Scrolled; // entries, from the top, after the step
        };
        const Step steps[] = {
            {"nine tenths of a notch down", -12, 9, 0},
            {"the tenth", -12, 1, 1},
            {"a notch down in one", -120, 1, 2},
            {"half a notch up", 12, 5, 2},
            {"then a notch down: the half up is dropped", -12, 10, 3},
            {"a notch and a half down", -36, 5, 4},
            {"the other half", -60, 1, 5},
            {"a notch up in small steps", 24, 5, 4},
        };
        for (const Step& s : steps) {
            wheel(s.Delta, s.Times);
            EXPECT_EQ(scrolled(), s.Scrolled) << s.Name;
        }
        // The lightest swipe (one notch as ten events) never runs the menu to its end.
        EXPECT_FALSE(Shown(menu, entries.last()));
    });
}

// A menu cut to a small window shows only whole entries between its marks wherever it is scrolled to:
// by End and Home, Page Down and Page Up, the wheel (a notch at a time and in small deltas), the pointer
// resting on a mark and clicks on one. The entries' height and the marks' strips need not add up to the
// room the window leaves; nor do a separator's height and an entry's (a menu like the tag bar's More
// menu, whose folded tags stand above a separator and the other tags below it, under a style sheet).
TEST(MenuPlacement, ACutMenuShowsOnlyWholeEntriesBetweenItsMarksWhereverItScrolls)
{
    using Action = std::function<void(QMenu*)>;
    const auto key = [](Qt::Key k, int times = 1) {
        return [k, times](QMenu* menu) {
            for (int i = 0; i < times; ++i)
                QTest::keyClick(menu, k);
        };
    };
    const auto wheel = [](int delta, int times) {
        return [delta, times](QMenu* menu) {
            const QPoint middle = menu->rect().center();
            for (int i = 0; i < times; ++i) {
                QWheelEvent event(middle, menu->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(menu, &event);
            }
        };
    };
    const auto rest = [](const char* mark, int milliseconds) {
        return [mark, milliseconds](QMenu* menu) {
            QWidget* shown = ScrollMarkOf(menu, mark);
            ASSERT_TRUE(shown && shown->isVisible()) << mark << " does not show";
            RestOnMark(shown, milliseconds);
            // and off it, onto the menu's middle, which stops the scrolling
            QCursor::setPos(menu->mapToGlobal(menu->rect().center()));
            QTest::mouseMove(menu, menu->rect().center());
        };
    };
    const auto click = [](const char* mark, int times) {
        return [mark, times](QMenu* menu) {
            for (int i = 0; i < times; ++i) {
                QWidget* shown = ScrollMarkOf(menu, mark);
                ASSERT_TRUE(shown && shown->isVisible()) << mark << " does not show";
                QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
            }
            ASSERT_TRUE(menu->isVisible()) << "a click on a mark closed the menu";
        };
    };
    struct Case {
        const char* Name;
        std::vector<Action> Steps;
        int LastShown; // whether the last entry stands whole between the marks at the end: 1, 0, or -1 either
    };
    const Case cases[] = {
        {"End", {key(Qt::Key_End)}, 1},
        {"End, then Home", {key(Qt::Key_End), key(Qt::Key_Home)}, 0},
        {"Page Down, one at a time",
         {key(Qt::Key_Down), key(Qt::Key_PageDown), key(Qt::Key_PageDown), key(Qt::Key_PageDown)},
         -1},
        {"Page Down to the end, then Page Up", {key(Qt::Key_Down), key(Qt::Key_PageDown, 40), key(Qt::Key_PageUp)}, -1},
        {"Down through every entry",
         {key(Qt::Key_Home), key(Qt::Key_Down, 3), key(Qt::Key_Down, 4), key(Qt::Key_Down, 40)},
         -1},
        {"Up from the first to the last", {key(Qt::Key_Home), key(Qt::Key_Up)}, 1},
        {"the wheel, a notch at a time", {wheel(-120, 1), wheel(-120, 1), wheel(-120, 1)}, -1},
        {"the wheel to the end and back a notch", {wheel(-120, 60), wheel(120, 1)}, 0},
        {"the wheel in small deltas", {wheel(-40, 4), wheel(-40, 2), wheel(-50, 7)}, -1},
        {"the pointer resting on the bottom mark", {rest("MenuScrollDown", 250)}, -1},
        {"the pointer resting on the bottom mark to the end", {rest("MenuScrollDown", 4000)}, 1},
        {"clicks on the bottom mark", {click("MenuScrollDown", 3)}, -1},
        {"End, then the pointer resting on the top mark", {key(Qt::Key_End), rest("MenuScrollUp", 250)}, 0},
        {"End, then clicks on the top mark", {key(Qt::Key_End), click("MenuScrollUp", 2)}, -1},
    };
    struct Menu {
        const char* Name;
        int Entries;
        int SeparatorAfter; // -1: none
        bool StyleSheet;
    };
    // (Qt sets a menu taller than the screen in columns, which is left uncut.)
    const Menu menus[] = {{"fourteen entries", 14, -1, false},
                          {"twenty entries, a separator after the fifth, under a style sheet", 20, 5, true}};
    for (const Menu& m : menus) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << m.Name << ", " << c.Name);
            QWidget window;
            QToolButton* button = ShowCornerButton(window, 0, true);
            ASSERT_NE(button, nullptr) << "the window was never exposed";
            if (m.StyleSheet)
                button->setStyleSheet(QStringLiteral("QToolButton { padding: 2px 8px; border: 1px solid gray; }"));
            QMenu* menu = button->menu();
            for (int i = 0; i < m.Entries; ++i) {
                QAction* entry = menu->addAction(QStringLiteral("An entry of the menu %1").arg(i));
                entry->setCheckable(true);
                if (i == m.SeparatorAfter)
                    menu->addSeparator();
            }
            bool ran = false;
            QTimer::singleShot(0, menu, [&] {
                // Hidden however the checks end (a failed assertion returns early): showMenu waits
                // until the menu closes.
                const auto hide = qScopeGuard([&] { menu->hide(); });
                if (QTest::qWaitFor([&] { return menu->isVisible(); })) {
                    ran = true;
                    ASSERT_LT(menu->height(), menu->sizeHint().height()) << "the menu is not cut";
                    const QRect placed = menu->geometry();
                    const auto check = [&](const QString& when) {
                        const Quillmere::Testing::MenuSight sight = SightOf(menu);
                        EXPECT_TRUE(sight.Cut.isEmpty())
                            << when.toStdString() << ": " << sight.Cut.join(QStringLiteral("; ")).toStdString();
                        EXPECT_GE(sight.Whole, 3) << when.toStdString();
                        EXPECT_EQ(menu->geometry(), placed) << when.toStdString();
                    };
                    check(QStringLiteral("as it opened"));
                    for (std::size_t i = 0; i < c.Steps.size(); ++i) {
                        c.Steps[i](menu);
                        check(QStringLiteral("after step %1").arg(i + 1));
                    }
                    if (c.LastShown >= 0) {
                        EXPECT_EQ(WholeBetweenMarks(menu, menu->actions().last()), c.LastShown == 1);
                    }
                }
            });
            button->showMenu();
            EXPECT_TRUE(ran) << "the menu never showed";
        }
    }
}

// A cut menu is cut, and scrolls, at every opening, whatever place and state the opening before closed
// in: scrolled to its end, at its top, mid-way, or by a pick. At each of ten openings it shows only whole
// entries between its marks, the bottom mark only, the wheel, End and Down scroll it, the highlighted
// entry always stands whole in sight (the wheel moves the highlight off an entry it scrolls away), and a
// click on the strip above the first entry (where the top mark stands once scrolled) picks nothing.
TEST(MenuPlacement, ACutMenuIsCutAndScrollsAtEveryOpeningHoweverTheOneBeforeClosed)
{
    using Quillmere::Testing::MenuSight;
    // (Short enough to stand in one column on the screen: Qt sets a menu taller than it in columns.)
    constexpr int Entries = 20;
    constexpr int Openings = 10;
    struct Case {
        const char* Name;
        std::function<void(QMenu*)> Close; // from the menu scrolled to its end by End
        bool Picks;
    };
    const Case cases[] = {
        {"scrolled to its end, Escape", [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); }, false},
        {"at its top, Escape",
         [](QMenu* menu) {
             QTest::keyClick(menu, Qt::Key_Home);
             QTest::keyClick(menu, Qt::Key_Escape);
         },
         false},
        {"mid-way, Escape",
         [](QMenu* menu) {
             QTest::keyClick(menu, Qt::Key_Home);
             for (int i = 0; i < Entries / 2; ++i)
                 QTest::keyClick(menu, Qt::Key_Down);
             QTest::keyClick(menu, Qt::Key_Escape);
         },
         false},
        {"scrolled to its end, by a pick",
         [](QMenu* menu) {
             QTest::keyClick(menu, Qt::Key_Up);
             QTest::keyClick(menu, Qt::Key_Return);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        QToolButton* button = ShowCornerButton(window, Entries, true);
        ASSERT_NE(button, nullptr) << "the window was never exposed";
        QMenu* menu = button->menu();
        const QList<QAction*> entries = menu->actions();
        QList<QAction*> picked;
        QObject::connect(menu, &QMenu::triggered, menu, [&](QAction* action) { picked.append(action); });
        const QRect inside = QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).adjusted(-1, -1, 1, 1);
        for (int opening = 1; opening <= Openings; ++opening) {
            SCOPED_TRACE(testing::Message() << "opening " << opening);
            picked.clear();
            bool ran = false;
            QTimer::singleShot(0, menu, [&] {
                // Closed however the checks end (a failed assertion returns early): showMenu waits until
                // the menu closes.
                const auto hide = qScopeGuard([&] { menu->hide(); });
                if (!QTest::qWaitFor([&] { return menu->isVisible(); }))
                    return;
                ran = true;
                const auto marks = [&] {
                    const QWidget* up = ScrollMarkOf(menu, "MenuScrollUp");
                    const QWidget* down = ScrollMarkOf(menu, "MenuScrollDown");
                    return std::pair{up && up->isVisible(), down && down->isVisible()};
                };
                // Only whole entries between the marks, at least three, and the highlighted one among
                // them; the menu where it opened.
                const QRect placed = menu->geometry();
                const auto sight = [&](const char* when) {
                    const MenuSight seen = SightOf(menu);
                    EXPECT_TRUE(seen.Cut.isEmpty())
                        << when << ": " << seen.Cut.join(QStringLiteral("; ")).toStdString();
                    EXPECT_GE(seen.Whole, 3) << when;
                    if (QAction* active = menu->activeAction()) {
                        EXPECT_TRUE(WholeBetweenMarks(menu, active))
                            << when << ": the highlighted " << active->text().toStdString() << " is out of sight";
                    }
                    EXPECT_EQ(menu->geometry(), placed) << when;
                };
                ASSERT_LT(menu->height(), menu->sizeHint().height()) << "the menu is not cut";
                EXPECT_TRUE(inside.contains(menu->geometry()))
                    << "menu " << menu->y() << ".." << menu->geometry().bottom() << " in a window " << inside.top() + 1
                    << ".." << inside.bottom() - 1;
                EXPECT_EQ(marks(), std::pair(false, true)) << "as it opened (top mark, bottom mark)";
                EXPECT_TRUE(WholeBetweenMarks(menu, entries.first()));
                sight("as it opened");

                // The strip above the first entry shows none: a click there picks nothing.
                const QRect first = menu->actionGeometry(entries.first());
                const int frame = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
                ASSERT_GT(first.top(), frame + 1) << "no strip above the first entry";
                const QPoint strip(menu->width() / 2, (frame + first.top()) / 2);
                QTest::mouseMove(menu, strip);
                QTest::mouseClick(menu, Qt::LeftButton, {}, strip);
                EXPECT_TRUE(picked.isEmpty())
                    << "a click above the first entry picked " << picked.value(0)->text().toStdString();
                ASSERT_TRUE(menu->isVisible()) << "a click above the first entry closed the menu";
                sight("a click above the first entry");

                // A notch of the wheel scrolls it by an entry, and back; the first entry highlighted and
                // scrolled out of sight hands the highlight to the first one in sight.
                QTest::keyClick(menu, Qt::Key_Home);
                ASSERT_EQ(menu->activeAction(), entries.first());
                const QPoint middle = menu->rect().center();
                for (const int delta : {-120, 120}) {
                    QWheelEvent wheel(middle, menu->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton,
                                      Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(menu, &wheel);
                    EXPECT_EQ(WholeBetweenMarks(menu, entries.first()), delta > 0) << "a notch " << delta;
                    EXPECT_EQ(marks(), std::pair(delta < 0, true)) << "a notch " << delta;
                    EXPECT_EQ(menu->activeAction(), entries.at(1)) << "a notch " << delta;
                    sight(delta < 0 ? "a notch down" : "a notch up");
                }

                // Down from the first entry to the last: the highlighted entry stays in sight.
                QTest::keyClick(menu, Qt::Key_Home);
                ASSERT_EQ(menu->activeAction(), entries.first());
                for (int i = 1; i < Entries; ++i) {
                    QTest::keyClick(menu, Qt::Key_Down);
                    ASSERT_EQ(menu->activeAction(), entries.at(i));
                    sight("Down");
                }
                EXPECT_FALSE(WholeBetweenMarks(menu, entries.first())) << "at the last entry, still at the top";

                QTest::keyClick(menu, Qt::Key_Home);
                QTest::keyClick(menu, Qt::Key_End);
                EXPECT_EQ(menu->activeAction(), entries.last());
                EXPECT_TRUE(WholeBetweenMarks(menu, entries.last()));
                EXPECT_EQ(marks(), std::pair(true, false)) << "at its end (top mark, bottom mark)";
                sight("End");
                c.Close(menu);
            });
            button->showMenu();
            EXPECT_TRUE(ran) << "the menu never showed";
            ASSERT_FALSE(menu->isVisible());
            if (c.Picks)
                EXPECT_EQ(picked, QList<QAction*>{entries.at(Entries - 2)});
            else
                EXPECT_TRUE(picked.isEmpty());
        }
    }
}

// Where a menu opens and how tall it is, against a window from y 100 to 499 (global).
TEST(MenuPlacement, AMenuTallerThanTheWindowTakesTheLargerRoomOrTheWholeWindow)
{
    const QRect window(0, 100, 600, 400);
    struct Case {
        const char* Name;
        QSize Menu;
        QRect Anchor;
        QRect Expected;
    };
    const Case cases[] = {
        {"fits below", {200, 150}, {10, 120, 80, 30}, {10, 150, 200, 150}},
        {"taller, more room below", {200, 500}, {10, 120, 80, 30}, {10, 150, 200, 350}},
        {"taller, more room above", {200, 500}, {10, 440, 80, 30}, {10, 100, 200, 340}},
        {"taller, neither room holds half", {200, 500}, {10, 280, 80, 30}, {10, 100, 200, 400}},
        {"taller, kept inside across", {200, 500}, {550, 120, 40, 30}, {400, 150, 200, 350}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QRect area = MenuPlacement::Area(c.Menu, c.Anchor, window);
        EXPECT_EQ(area, c.Expected) << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
        EXPECT_TRUE(window.contains(area));
    }
}

} // namespace
