#pragma once

// What a menu cut to its window shows between its scroll marks, and the pointer resting on a mark.

#include <QCursor>
#include <QMenu>
#include <QStringList>
#include <QStyle>
#include <QTest>

namespace Quillmere::Testing {

// A cut menu's scroll mark ("MenuScrollUp" or "MenuScrollDown"), or null.
inline QWidget* ScrollMarkOf(const QMenu* menu, const char* name)
{
    return menu->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// The part of the menu the entries show in: inside the panel's frame, below the top mark and above the
// bottom one where they show.
inline QRect BetweenMarks(const QMenu* menu)
{
    const int frame = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
    QRect between = menu->rect().adjusted(frame, frame, -frame, -frame);
    if (const QWidget* up = ScrollMarkOf(menu, "MenuScrollUp"); up && up->isVisible())
        between.setTop(up->geometry().bottom() + 1);
    if (const QWidget* down = ScrollMarkOf(menu, "MenuScrollDown"); down && down->isVisible())
        between.setBottom(down->geometry().top() - 1);
    return between;
}

// The entries (separators too) that show between the marks: those cut in part by a mark or the menu's
// edge, each described, and how many stand whole.
struct MenuSight {
    QStringList Cut;
    int Whole = 0;
};

inline MenuSight SightOf(const QMenu* menu)
{
    const QRect between = BetweenMarks(menu);
    MenuSight sight;
    for (QAction* action : menu->actions()) {
        const QRect at = menu->actionGeometry(action);
        if (!action->isVisible() || at.isEmpty() || !at.intersects(between))
            continue;
        if (between.contains(at)) {
            ++sight.Whole;
            continue;
        }
        sight.Cut.append(QStringLiteral("\"%1\" at y %2-%3, shown %4-%5")
                             .arg(action->isSeparator() ? QStringLiteral("(separator)") : action->text())
                             .arg(at.top())
                             .arg(at.bottom())
                             .arg(between.top())
                             .arg(between.bottom()));
    }
    return sight;
}

// Whether the entry stands whole between the marks.
inline bool WholeBetweenMarks(const QMenu* menu, const QAction* action)
{
    return action && BetweenMarks(menu).contains(menu->actionGeometry(const_cast<QAction*>(action)));
}

// The pointer moved onto the mark's arrow, at the menu's edge (a mark grows away from the edge over an
// entry it covers, and shrinks again as the entries scroll), and left resting there for the time.
inline void RestOnMark(QWidget* mark, int milliseconds)
{
    const bool down = mark->objectName() == QLatin1String("MenuScrollDown");
    const QPoint arrow(mark->width() / 2, down ? mark->height() - 2 : 1);
    QCursor::setPos(mark->mapToGlobal(arrow));
    QTest::mouseMove(mark, arrow);
    QTest::qWait(milliseconds);
}

} // namespace Quillmere::Testing
