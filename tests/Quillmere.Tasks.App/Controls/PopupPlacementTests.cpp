// Where a popup opens at its anchor: inside the anchor's window across as well as up and down, over
// part of its anchor when it cannot shrink to either side's room, and on the screen only when it is
// bigger than the window itself (a picker of the small Quick Entry window shows whole).
#include "Quillmere.Tasks.App/Controls/PopupHost.h"

#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using Quillmere::Tasks::App::Controls::PopupHost;

namespace {

struct Case {
    const char* name;
    QSize window;
    QRect anchor;
    QSize content; // fixed: the content cannot give up any of it
    bool insideWindow;
};

} // namespace

TEST(PopupPlacement, APopupKeepsInsideItsWindowWheneverItFits)
{
    const Case cases[] = {
        // the person picker of a card's action bar, whose buttons end at the window's right edge
        {"a button at the right edge", {600, 500}, {560, 100, 30, 24}, {220, 120}, true},
        // a calendar at a field of a card that fills the window: 60 px of room on either side
        {"an anchor taller than the window's halves", {600, 500}, {10, 60, 300, 380}, {240, 300}, true},
        {"the same at the bottom right", {600, 500}, {400, 200, 190, 290}, {240, 300}, true},
        // the Quick Entry window is smaller than its calendar
        {"a popup bigger than its window", {600, 150}, {100, 110, 80, 24}, {240, 300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.window);
        window.move(40, 40);
        auto* anchor = new QLabel(u"anchor"_qs, &window);
        anchor->setGeometry(c.anchor);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
        const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());

        PopupHost popup;
        auto* content = new QWidget();
        content->setFixedSize(c.content);
        popup.SetContent(content);
        popup.ShowAt(anchor);
        ASSERT_TRUE(popup.IsOpen());
        // (The offscreen platform gives a popup a frame the real one has not.)
        const int slack = popup.windowHandle() ? popup.windowHandle()->frameMargins().top() : 0;
        const QRect got = popup.geometry();
        EXPECT_GE(got.height(), c.content.height()) << "the content is cut";
        const QRect screen = window.screen()->availableGeometry();
        EXPECT_TRUE(screen.adjusted(-slack, -slack, slack, slack).contains(got));
        if (c.insideWindow) {
            EXPECT_TRUE(inside.adjusted(-slack, -slack, slack, slack).contains(got))
                << "popup " << got.left() << "," << got.top() << " " << got.width() << "x" << got.height()
                << " in window " << inside.left() << "," << inside.top() << " " << inside.width() << "x"
                << inside.height();
        } else {
            EXPECT_FALSE(got.adjusted(slack, slack, -slack, -slack).intersects(anchorRect))
                << "a popup that leaves the window keeps clear of its anchor";
        }
        popup.close();
    }
}
