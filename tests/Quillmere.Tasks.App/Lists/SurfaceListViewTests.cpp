/*
 * Drives a SurfaceListView in a shown window and checks how it realises rows, lays them out,
 * selects, keeps focus and reacts when its collection changes. The fixture owns the row objects;
 * Items holds raw pointers to them, and the list looks up a RowContainer for each row in view.
 * Tests change Items or send real mouse and key events, call LayoutNow where geometry must be
 * settled, then compare containers, RowRect and signals with what is expected. Indices name
 * current positions in Items, so a test that moves or removes a row keeps its pointer first.
 */
#include "Quillmere.Tasks.App/Lists/GroupHeaderRow.h"
#include "Quillmere.Tasks.App/Lists/HeadingRow.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Motion/FakeMotionSettings.h"
#include "Quillmere.Tasks.App/Motion/ListMotion.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListPosition.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Quillmere::Tasks::App;
using Views::RowContainer;
using Views::SurfaceListView;

namespace {

// A shown, active window holding one list over its own rows.
class ListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The button and the list are children of the window, so resetting the window deletes
        // both; their raw pointers in the fixture own nothing.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        other = new QPushButton(QStringLiteral("Elsewhere"), window.get());
        layout->addWidget(other);
        list = new SurfaceListView(window.get(), &motion);
        layout->addWidget(list);
        list->SetItems(&items);
        window->resize(400, 330);
        window->show();
        window->activateWindow();
        // Focus tests need the window to be active, because a widget in an inactive window does
        // not get keyboard focus. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        // The window goes first and takes the list with it, so no list is left pointing at the row
        // objects freed on the next line.
        window.reset();
        rows.clear();
    }

    TodoItem* AddTodo(const QString& title, const std::optional<QString>& subtitle = std::nullopt)
    {
        // The id comes from the count before insertion, so the first row gets t0; rows does not
        // shrink during a test, which keeps the ids apart.
        auto item = std::make_unique<TodoItem>(QStringLiteral("t%1").arg(rows.size()));
        item->SetTitle(title);
        item->SetSubtitle(subtitle);
        TodoItem* raw = item.get();
        // Ownership is settled before the list hears of the row. The raw pointer stays good when
        // the vector reallocates, since the unique_ptr moves and not the object.
        rows.push_back(std::move(item));
        items.Append(raw);
        return raw;
    }

    // Takes any QObject row, such as a header or heading, and returns the typed pointer so the
    // test can go on changing it.
    template <typename T> T* Add(std::unique_ptr<T> row)
    {
        T* raw = row.get();
        rows.push_back(std::move(row));
        items.Append(raw);
        return raw;
    }

    void AddTodos(int count)
    {
        for (int i = 0; i < count; ++i)
            AddTodo(QStringLiteral("Row %1").arg(i));
        // Appending alone is not relied on to place rows; one layout after the loop makes
        // containers and rectangles ready for the caller.
        list->LayoutNow();
    }

    QObject* Row(int index) const { return items.At(index); }
    // Gives null for a row that is not realised, so callers check it or keep to rows in view.
    RowContainer* Container(int index) const { return list->ContainerFor(Row(index)); }

    // The assertion returns from this helper but not from the calling test, which carries on after
    // the recorded failure.
    void Click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        RowContainer* container = Container(index);
        ASSERT_NE(container, nullptr);
        // right of the check box, so the press is the row's
        QTest::mouseClick(container, Qt::LeftButton, modifiers,
                          QPoint(container->width() - 20, container->height() / 2));
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to whatever holds focus, as a user's would, so a test must first click a row or
        // set focus.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }

    // Follows the order of SelectedRows, which the tests expect to be list order and not the order
    // of clicking.
    QList<int> SelectedIndices() const
    {
        QList<int> indices;
        for (QObject* row : list->SelectedRows())
            indices << items.IndexOf(row);
        return indices;
    }

    // Motion starts off, so rows stand at their final place right after a layout. Declared before
    // the window, it also outlives the list that holds its address.
    Motion::FakeMotionSettings motion{false};
    std::vector<std::unique_ptr<QObject>> rows; // outlive the list's use of them
    Views::Items items;
    std::unique_ptr<QWidget> window;
    QPushButton* other = nullptr;
    SurfaceListView* list = nullptr;
};

int AllContainers(const SurfaceListView* list)
{
    // Searches the whole widget tree under the list, so a container kept but not in use would be
    // counted too.
    return static_cast<int>(list->findChildren<RowContainer*>().size());
}

} // namespace

TEST_F(ListFixture, RealisesOnlyTheRowsInViewAndRecyclesThemOnScroll)
{
    AddTodos(1000);
    const int realised = static_cast<int>(list->RealisedContainers().size());
    EXPECT_GT(realised, 5);
    EXPECT_LT(realised, 60);
    EXPECT_NE(Container(0), nullptr);
    EXPECT_EQ(Container(999), nullptr);
    // every realised row lies within the viewport and its margins
    const int bottom = list->viewport()->height() + SurfaceListView::RealisationMargin;
    // The scroll bar still stands at 0, so content and viewport coordinates agree and tops can be
    // compared directly.
    for (RowContainer* container : list->RealisedContainers())
        EXPECT_LE(list->RowRect(container->Row()).top(), bottom);

    // the containers that scroll out serve the rows that scroll in
    list->verticalScrollBar()->setValue(list->RowRect(Row(500)).top());
    // No LayoutNow comes before this: moving the scroll bar has to realise the new rows by itself.
    EXPECT_EQ(Container(0), nullptr);
    ASSERT_NE(Container(500), nullptr);
    EXPECT_EQ(Container(500)->Row(), Row(500));
    // The baseline is taken after the first jump, so a difference between the top of the list and
    // its middle does not count as a leak.
    const int containers = AllContainers(list);
    EXPECT_EQ(containers, list->RealisedContainers().size());
    list->verticalScrollBar()->setValue(list->RowRect(Row(700)).top());
    EXPECT_EQ(Container(500), nullptr);
    ASSERT_NE(Container(700), nullptr);
    // An unchanged total after 200 more rows shows that containers were reused and not added.
    EXPECT_EQ(AllContainers(list), containers);

    EXPECT_TRUE(Views::ListPosition::Scroll(list, true));
    ASSERT_NE(Container(999), nullptr);
    const QRect last = list->RowRect(Row(999));
    // RowRect is in content coordinates, so the scroll value is subtracted to get a viewport
    // position. QRect's bottom is top + height - 1: a row at 0 with height 40 has bottom 39 and
    // ends at 40, hence the + 1.
    EXPECT_EQ(last.bottom() + 1 - list->verticalScrollBar()->value(), list->viewport()->height());
    EXPECT_EQ(AllContainers(list), containers);
}

TEST_F(ListFixture, RowsHaveTheirOwnHeightsInPrefixOrder)
{
    AddTodo(QStringLiteral("Plain"));
    AddTodo(QStringLiteral("With subtitle"), QStringLiteral("Errands"));
    AddTodo(QStringLiteral("Plain again"));
    list->LayoutNow();
    const QRect first = list->RowRect(Row(0));
    const QRect second = list->RowRect(Row(1));
    const QRect third = list->RowRect(Row(2));
    EXPECT_GT(second.height(), first.height());
    // Rows touch without gap or overlap: each top is the sum of the heights above it.
    EXPECT_EQ(second.top(), first.bottom() + 1);
    EXPECT_EQ(third.top(), second.bottom() + 1);
    EXPECT_EQ(Container(1)->geometry().height(), second.height());
    EXPECT_EQ(Container(1)->TodoRowControl()->Item(), Row(1));

    // a row that grows pushes the rows below it down
    static_cast<TodoItem*>(Row(0))->SetSubtitle(QStringLiteral("Home"));
    // Work posted by the subtitle change gets to run before the layout is forced.
    QApplication::processEvents();
    list->LayoutNow();
    // Row 0 now has a subtitle as row 1 does, so their heights must match.
    EXPECT_EQ(list->RowRect(Row(0)).height(), second.height());
    EXPECT_EQ(Container(1)->y(), list->RowRect(Row(0)).bottom() + 1);

    // a minimum height given by the view wins over a smaller row
    Container(2)->SetMinimumRowHeight(90);
    list->LayoutNow();
    EXPECT_EQ(list->RowRect(Row(2)).height(), 90);
}

TEST_F(ListFixture, AMoveKeepsTheContainerTheSelectionAndTheFocus)
{
    AddTodos(5);
    Click(3);
    ASSERT_TRUE(Container(3)->hasFocus());
    RowContainer* container = Container(3);
    QObject* row = Row(3);
    // The spies start after the click, so they count what the move causes and not the selection
    // made by clicking.
    QSignalSpy changes(list, &SurfaceListView::selectionChanged);
    QSignalSpy prepared(list, &SurfaceListView::containerPrepared);

    // From here index 3 names another row, which is why the row and its container were saved as
    // pointers.
    items.Move(3, 0);
    list->LayoutNow();
    EXPECT_EQ(list->ContainerFor(row), container);
    EXPECT_TRUE(container->hasFocus());
    EXPECT_EQ(list->SelectedRows(), (QList<QObject*>{row}));
    EXPECT_TRUE(container->IsSelected());
    EXPECT_EQ(container->y(), 0);
    EXPECT_EQ(changes.count(), 0);
    // A second preparation would mean the row had been released and realised again instead of
    // carried along.
    EXPECT_EQ(prepared.count(), 0);
}

TEST_F(ListFixture, WithMotionOnAMovedRowGlidesToItsPlace)
{
    // Motion is switched on before the rows exist, so their containers are tracked from the time
    // they are realised.
    motion.Set(true);
    AddTodos(4);
    RowContainer* container = Container(3);
    ASSERT_NE(list->Motion(), nullptr);
    EXPECT_TRUE(list->Motion()->IsTracked(container));
    items.Move(3, 0);
    list->LayoutNow();
    QPropertyAnimation* glide = list->Motion()->GlideOf(container);
    ASSERT_NE(glide, nullptr);
    // The end value is checked and not the current position, which depends on how far the
    // animation has run.
    EXPECT_EQ(glide->endValue().toPoint(), QPoint(0, 0));
    // a row realised anew does not glide in
    auto* fresh = AddTodo(QStringLiteral("New"));
    items.Move(items.IndexOf(fresh), 0);
    list->LayoutNow();
    EXPECT_EQ(list->Motion()->GlideOf(list->ContainerFor(fresh)), nullptr);
}

TEST_F(ListFixture, ClicksSelectAloneToggleWithControlAndExtendWithShift)
{
    AddTodos(6);
    QSignalSpy changes(list, &SurfaceListView::selectionChanged);
    Click(1);
    EXPECT_EQ(SelectedIndices(), (QList<int>{1}));
    ASSERT_EQ(changes.count(), 1);
    // The signal's first argument holds the rows added to the selection, the second the rows
    // removed from it.
    EXPECT_EQ(changes.at(0).at(0).value<QList<QObject*>>(), (QList<QObject*>{Row(1)}));

    Click(3, Qt::ControlModifier);
    EXPECT_EQ(SelectedIndices(), (QList<int>{1, 3}));
    Click(1, Qt::ControlModifier);
    EXPECT_EQ(SelectedIndices(), (QList<int>{3}));
    // Control-clicking a selected row takes it out, so row 1 is reported as removed while row 3
    // stays.
    EXPECT_EQ(changes.last().at(1).value<QList<QObject*>>(), (QList<QObject*>{Row(1)}));

    Click(5, Qt::ShiftModifier); // from the anchor, row 1
    EXPECT_EQ(SelectedIndices(), (QList<int>{1, 2, 3, 4, 5}));
    // Row 3 was the one row left before the Shift click, and it remains the selected item although
    // the range now starts at row 1.
    EXPECT_EQ(list->SelectedItem(), Row(3));
    EXPECT_EQ(list->SelectedIndex(), 3);

    // a plain click on a row of the selection selects it alone once released
    Click(2);
    EXPECT_EQ(SelectedIndices(), (QList<int>{2}));
    EXPECT_TRUE(Container(2)->IsSelected());
    EXPECT_FALSE(Container(5)->IsSelected());
}

TEST_F(ListFixture, ListKeysMoveTheSelectionSkipHeadersAndExtendWithShift)
{
    AddTodo(QStringLiteral("a"));
    Add(std::make_unique<GroupHeader>(QStringLiteral("evening"), QStringLiteral("This Evening"), std::nullopt));
    AddTodo(QStringLiteral("b"));
    // Row 0 is a, 1 the header, 2 is b, and the forty more fill 3 to 42, so the last index is 42.
    for (int i = 0; i < 40; ++i)
        AddTodo(QStringLiteral("more %1").arg(i));
    list->LayoutNow();
    Click(0);

    Key(Qt::Key_Down);
    EXPECT_EQ(SelectedIndices(), (QList<int>{2}));
    EXPECT_TRUE(Container(2)->hasFocus());
    Key(Qt::Key_Up);
    EXPECT_EQ(SelectedIndices(), (QList<int>{0}));
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    // Two steps down from row 0 land on 2 and then 3; the header at 1 is passed over and stays out
    // of the range.
    EXPECT_EQ(SelectedIndices(), (QList<int>{0, 2, 3}));
    Key(Qt::Key_End);
    EXPECT_EQ(SelectedIndices(), (QList<int>{42}));
    EXPECT_TRUE(Container(42)->hasFocus());
    const QRect last = list->RowRect(Row(42));
    EXPECT_LE(last.bottom() + 1 - list->verticalScrollBar()->value(), list->viewport()->height());
    // End left the anchor at row 42, so extending to the top covers 43 rows less the header, which
    // is 42.
    Key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(SelectedIndices().size(), 42); // every row but the header
    Key(Qt::Key_Home);
    Key(Qt::Key_PageDown);
    // value(0) yields 0 for an empty selection, so the next check fails cleanly instead of reading
    // out of range.
    const int paged = SelectedIndices().value(0);
    EXPECT_GT(paged, 2);
    EXPECT_TRUE(Container(paged)->hasFocus());
    Key(Qt::Key_PageUp);
    EXPECT_EQ(SelectedIndices(), (QList<int>{0}));
    // at the top Up is not the list's: it travels on
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // Sent directly and not through QTest, so the accepted flag can be read afterwards.
    QApplication::sendEvent(Container(0), &up);
    EXPECT_FALSE(up.isAccepted());
}

TEST_F(ListFixture, RemovingASelectedRowReportsItAndRecyclesItsContainer)
{
    AddTodos(3);
    Click(1);
    QSignalSpy changes(list, &SurfaceListView::selectionChanged);
    QObject* row = Row(1);
    items.RemoveAt(1);
    // Checked before any layout: the selection must be reported during the removal itself. The row
    // object is still alive, since rows owns it.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(1).value<QList<QObject*>>(), (QList<QObject*>{row}));
    EXPECT_EQ(list->SelectedCount(), 0);
    EXPECT_EQ(list->ContainerFor(row), nullptr);
    // the focus stays in the list for the view to place
    EXPECT_EQ(QApplication::focusWidget(), list);
    list->LayoutNow();
    // Index 1 is now the former third row, which has moved up to close the gap.
    EXPECT_EQ(Container(1)->y(), list->RowRect(Row(0)).bottom() + 1);
}

TEST_F(ListFixture, FocusReturnsToTheRememberedRowAfterTheWindowWasLeft)
{
    AddTodos(3);
    Click(2);
    RowContainer* container = Container(2);
    ASSERT_TRUE(container->hasFocus());

    // Stands for the user switching to another window; Qt then clears the application's focus
    // widget.
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(list->RememberedFocus(), container);

    QApplication::setActiveWindow(window.get());
    // The return of focus may be pending, so events are run before it is checked.
    QApplication::processEvents();
    EXPECT_TRUE(container->hasFocus());
    EXPECT_EQ(list->RememberedFocus(), nullptr);

    // focus that comes back to another element from nowhere goes on to the remembered row
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(list->RememberedFocus(), container);
    other->setFocus(); // the window's focus widget while it is inactive
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    EXPECT_TRUE(container->hasFocus());
    EXPECT_EQ(list->RememberedFocus(), nullptr);

    // focus moving on from one element to another forgets the row, also with a return pending
    container->clearFocus();
    // Losing focus to nowhere is remembered even while the window stays active.
    ASSERT_EQ(list->RememberedFocus(), container);
    other->setFocus(Qt::OtherFocusReason);
    Container(0)->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(list->RememberedFocus(), nullptr);
    // Runs a return that may still be pending; had it not been dropped, it would pull focus back
    // to row 2.
    QApplication::processEvents();
    EXPECT_TRUE(Container(0)->hasFocus());
}

TEST_F(ListFixture, TheFocusedSurfaceStaysTheSurfaceAcrossTheWindowAndElseHandsFocusToARow)
{
    AddTodos(3);
    ASSERT_TRUE(list->FocusSurface());
    EXPECT_TRUE(list->hasFocus());
    EXPECT_TRUE(list->IsSurfaceFocused());
    QApplication::setActiveWindow(nullptr);
    // What is remembered is the list itself and not a row, so coming back must not hand focus to a
    // container.
    EXPECT_EQ(list->RememberedFocus(), list);
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    EXPECT_TRUE(list->hasFocus());
    EXPECT_TRUE(list->IsSurfaceFocused());

    // focused as a list (not as the surface) it passes focus on to the selected row
    other->setFocus();
    EXPECT_FALSE(list->IsSurfaceFocused());
    list->SetSelectedItem(Row(1));
    list->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(Container(1)->hasFocus());
}

TEST_F(ListFixture, KeysLeftAloneByAControlInsideARowAreNotTheLists)
{
    AddTodo(QStringLiteral("a"));
    auto* heading = Add(std::make_unique<HeadingItem>(QStringLiteral("h1")));
    AddTodo(QStringLiteral("b"));
    list->LayoutNow();
    list->SetSelectedItem(heading);
    heading->SetIsEditing(true);
    QApplication::processEvents();
    QLineEdit* editor = Container(1)->HeadingRowControl()->Editor();
    ASSERT_TRUE(editor->isVisible());
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    // Row 2 is there to be moved to, so a list that took this key would change the selection and
    // fail the next check.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(list->SelectedRows(), (QList<QObject*>{heading}));
    EXPECT_TRUE(editor->hasFocus());
}

TEST_F(ListFixture, ACollectionThatGoesLeavesNoRows)
{
    auto gone = std::make_unique<Views::Items>();
    list->SetItems(gone.get());
    // The row lives on the stack and outlives its collection, so the list loses the source while
    // the row object is still valid.
    TodoItem todo(QStringLiteral("x"));
    gone->Append(&todo);
    list->LayoutNow();
    list->SetSelectedItem(&todo);
    ASSERT_NE(list->ContainerFor(&todo), nullptr);
    QSignalSpy changes(list, &SurfaceListView::selectionChanged);
    gone.reset();
    EXPECT_EQ(list->ItemsSource(), nullptr);
    EXPECT_EQ(list->SelectedCount(), 0);
    // One signal covers the loss of the collection, even though nobody removed the row from it
    // first.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(list->ContainerFor(&todo), nullptr);
    list->LayoutNow();
    EXPECT_TRUE(list->RealisedContainers().isEmpty());
}

TEST_F(ListFixture, TheFooterFollowsTheLastRowAndAReplacedOneStaysHidden)
{
    AddTodos(3);
    auto* footer = new QPushButton(QStringLiteral("Log Completed"));
    list->SetFooter(footer);
    list->LayoutNow();
    EXPECT_TRUE(footer->isVisible());
    // The few rows leave the list unscrolled, so the footer's widget position can be compared with
    // content coordinates.
    EXPECT_EQ(footer->y(), list->RowRect(Row(2)).bottom() + 1);
    EXPECT_EQ(footer->width(), list->viewport()->width());
    AddTodo(QStringLiteral("one more"));
    list->LayoutNow();
    EXPECT_EQ(footer->y(), list->RowRect(Row(3)).bottom() + 1);

    list->SetFooter(nullptr);
    EXPECT_EQ(list->Footer(), nullptr);
    EXPECT_TRUE(footer->isHidden());
    EXPECT_EQ(footer->parentWidget(), list); // deleted with the list unless its owner takes it back
}

TEST_F(ListFixture, AContextMenuRequestOverARowOpensItsMenu)
{
    AddTodos(2);
    QMenu menu;
    menu.addAction(QStringLiteral("Complete"));
    Container(0)->SetContextMenu(&menu);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10), Container(0)->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(Container(0), &request);
    EXPECT_TRUE(request.isAccepted());
    EXPECT_TRUE(menu.isVisible());
    // Closed before the second request, so a popup found at the end could only come from the row
    // without a menu.
    menu.close();
    QContextMenuEvent none(QContextMenuEvent::Mouse, QPoint(10, 10), Container(1)->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(Container(1), &none);
    EXPECT_FALSE(QApplication::activePopupWidget());
}
