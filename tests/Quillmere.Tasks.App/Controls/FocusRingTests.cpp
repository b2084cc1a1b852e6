#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/FocusRing.h"
#include "Quillmere.Tasks.App/Shell/ListEntityMenu.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::WaitUntil;

namespace {

// A window with two sidebar rows and a tool button, in the theme; shown and active.
struct FocusHost {
    QWidget window;
    SidebarItem* first = new SidebarItem();
    SidebarItem* second = new SidebarItem();
    QToolButton* button = new QToolButton();

    explicit FocusHost(ElementTheme theme)
    {
        auto* column = new QVBoxLayout(&window);
        first->SetTitle(QStringLiteral("Inbox"));
        second->SetTitle(QStringLiteral("Today"));
        button->setText(QStringLiteral("New"));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(first);
        column->addWidget(second);
        column->addWidget(button);
        ThemeService::Apply(&window, theme);
        window.resize(240, 160);
        window.show();
        window.activateWindow();
    }

    QColor Accent() const
    {
        return Controls::Theme::Color(QStringLiteral("AccentFillColorDefaultBrush"), window.palette());
    }

    // The pixel on the ring's left stroke, halfway down the row (the ring lies just inside the row's
    // rounded background, 4 pixels in).
    static QColor RingPixel(SidebarItem* item)
    {
        return item->grab().toImage().pixelColor(5, item->height() / 2);
    }
};

bool Shown(const QWidget* widget)
{
    return widget->property("keyboardFocus").toBool();
}

class FocusRingTest : public ::testing::TestWithParam<ElementTheme> {};

} // namespace

TEST_P(FocusRingTest, SidebarItemShowsTheRingForKeyboardFocusOnly)
{
    FocusHost host(GetParam());
    ASSERT_TRUE(WaitUntil([&] { return host.window.isActiveWindow(); }));
    // the activation focused the first row: start with neither row focused
    host.button->setFocus(Qt::MouseFocusReason);
    const QColor accent = host.Accent();
    EXPECT_NE(FocusHost::RingPixel(host.first), accent);

    // Tab (the reason the region navigation focuses with) shows the ring in the accent colour.
    host.first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(host.first->hasFocus());
    EXPECT_TRUE(Shown(host.first));
    EXPECT_EQ(FocusHost::RingPixel(host.first), accent);

    // A click on the focused row hides it; the row keeps the focus.
    QTest::mouseClick(host.first, Qt::LeftButton, {}, QPoint(40, host.first->height() / 2));
    EXPECT_TRUE(host.first->hasFocus());
    EXPECT_FALSE(Shown(host.first));
    EXPECT_NE(FocusHost::RingPixel(host.first), accent);

    // Focus that arrives by a click shows none.
    QTest::mouseClick(host.second, Qt::LeftButton, {}, QPoint(40, host.second->height() / 2));
    ASSERT_TRUE(host.second->hasFocus());
    EXPECT_FALSE(Shown(host.second));
    EXPECT_NE(FocusHost::RingPixel(host.second), accent);

    // Back by keyboard, and the row that lost focus no longer paints it.
    host.first->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(FocusHost::RingPixel(host.first), accent);
    EXPECT_NE(FocusHost::RingPixel(host.second), accent);
}

TEST_P(FocusRingTest, OtherReasonsFollowTheLastInputAndPopupsKeepTheState)
{
    FocusHost host(GetParam());
    ASSERT_TRUE(WaitUntil([&] { return host.window.isActiveWindow(); }));
    // the activation focused the first row: start with neither row focused
    host.button->setFocus(Qt::MouseFocusReason);
    const QColor accent = host.Accent();

    // A navigator's programmatic move after a key shows; after a pointer press it does not.
    FocusRing::NoteKey();
    host.first->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(FocusHost::RingPixel(host.first), accent);
    FocusRing::NotePointer(nullptr);
    host.second->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(Shown(host.second));
    EXPECT_NE(FocusHost::RingPixel(host.second), accent);

    // Focus that comes back from a popup keeps what the row showed before.
    struct Case {
        Qt::FocusReason first;
        bool shown;
    };
    for (const Case& c : {Case{Qt::TabFocusReason, true}, Case{Qt::MouseFocusReason, false}}) {
        SCOPED_TRACE(static_cast<int>(c.first));
        host.second->setFocus(Qt::TabFocusReason);
        host.first->setFocus(c.first);
        QMenu menu(&host.window);
        menu.addAction(QStringLiteral("Entry"));
        menu.popup(host.window.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() == &menu; }));
        menu.hide();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() == nullptr && host.first->hasFocus(); }));
        EXPECT_EQ(Shown(host.first), c.shown);
        EXPECT_EQ(FocusHost::RingPixel(host.first) == accent, c.shown);
    }
}

TEST_P(FocusRingTest, TheFrameSurroundsAButtonWithKeyboardFocus)
{
    FocusRing::Install();
    FocusHost host(GetParam());
    ASSERT_TRUE(WaitUntil([&] { return host.window.isActiveWindow(); }));
    const QColor accent = host.Accent();
    const auto edge = [&] {
        const QPoint at = host.button->geometry().topLeft() + QPoint(1, host.button->height() / 2);
        return host.window.grab().toImage().pixelColor(at);
    };
    EXPECT_NE(edge(), accent);

    QTest::keyClick(&host.window, Qt::Key_Shift); // the last input is a key
    host.button->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FocusRing::FramedWidget(), host.button);
    EXPECT_EQ(edge(), accent);

    // A sidebar row paints its own ring: the frame leaves.
    host.first->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FocusRing::FramedWidget(), nullptr);
    EXPECT_NE(edge(), accent);

    // A click on the button gives it focus without the ring.
    QTest::mouseClick(host.button, Qt::LeftButton);
    ASSERT_TRUE(host.button->hasFocus());
    EXPECT_EQ(FocusRing::FramedWidget(), nullptr);
    EXPECT_NE(edge(), accent);

    // A button that goes away with the frame on it leaves no frame behind.
    host.first->setFocus(Qt::TabFocusReason);
    host.button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(FocusRing::FramedWidget(), host.button);
    delete host.button;
    host.button = nullptr;
    EXPECT_EQ(FocusRing::FramedWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Themes, FocusRingTest, ::testing::Values(ElementTheme::Light, ElementTheme::Dark),
                         [](const auto& info) { return ThemeService::Name(info.param).toStdString(); });

namespace {

class SidebarMenuPositionTest : public Quillmere::Testing::ShellFixture {};

} // namespace

TEST_F(SidebarMenuPositionTest, ARightClickOpensAtThePointerTheMenuKeyBelowTheRow)
{
    Area(u"a1"_qs, u"Home"_qs);
    ShellPage page(time);
    page.resize(1000, 700);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return page.isActiveWindow(); }));
    ListEntityMenu* menus = ListEntityMenu::AttachTo(&page);
    SidebarItem* item = page.SidebarList()->ItemOf(u"area:a1"_qs);
    ASSERT_NE(item, nullptr);

    struct Case {
        QContextMenuEvent::Reason reason;
        QPoint at;
        QPoint expected;
    };
    const QPoint pointer(60, item->height() / 2 + 3);
    for (const Case& c : {Case{QContextMenuEvent::Mouse, pointer, item->mapToGlobal(pointer)},
                          Case{QContextMenuEvent::Keyboard, QPoint(), item->mapToGlobal(QPoint(0, item->height()))}}) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        QContextMenuEvent request(c.reason, c.at, item->mapToGlobal(c.at));
        QCoreApplication::sendEvent(item, &request);
        QMenu* menu = menus->LastMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->pos(), c.expected);
        menu->hide();
        QTest::qWait(50);
    }
}
