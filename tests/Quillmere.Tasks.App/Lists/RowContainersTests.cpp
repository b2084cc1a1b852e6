/*
 * Checks how list rows are dressed for display, automation and the keyboard, and how a list
 * behaves when its blank area is clicked or it has no rows. The first tests put a row into a
 * container, run RowContainers::Prepare and read back what it set, or look at the content the
 * container builds for the departures notice. The fixture tests show a real window with a button
 * and a list, because focus and Tab need an active window. ListBlankFocus works there from a rule
 * that says when the list is empty, and must be told to apply it again whenever rows are inserted.
 * The last test covers the search for a scrollable list below a widget.
 */
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListBlankFocus.h"
#include "Quillmere.Tasks.App/Lists/ListPosition.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/RowAccessibility.h"
#include "Quillmere.Tasks.App/Lists/RowContainers.h"
#include "Quillmere.Tasks.App/Lists/RowMenu.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using Controls::Automation;
using Views::RowContainer;
using Views::RowContainers;
using Views::SurfaceListView;

namespace {

// A row menu that answers one menu and counts the questions.
class OneMenu final : public Views::RowMenu {
public:
    // The menu stays owned by this object, so it must outlive any container that was given it. The
    // row asked about is kept so that a test can see that the question was about the right one.
    QMenu* For(RowContainer*, TodoItem* item) override
    {
        Asked = item;
        return &Menu;
    }
    QMenu Menu;
    TodoItem* Asked = nullptr;
};

// A copy of what Prepare set on a container. It holds values only, so it can still be read after
// the container and its list are gone.
struct Dressed {
    QString Id;
    QString Name;
    QString HelpText;
    int MinimumHeight = -1;
    bool TabStop = false;
    bool HitTestVisible = false;
    bool HasMenu = false;
};

// Builds a container of the kind that fits the row, sets the row and only then prepares it, since
// Prepare works on a container that already holds its row. The container is declared after the
// list and so is destroyed before it. The menu is reported as a flag because the pointer should
// not be used once the container is gone.
Dressed Dress(QObject* row, const Views::TodoListOptions& options = {}, Views::RowMenu* menu = nullptr)
{
    SurfaceListView list;
    RowContainer container(RowContainer::KindOf(row), &list);
    container.SetRow(row);
    RowContainers::Prepare(&container, row, options, menu);
    return {Automation::Id(&container),        Automation::Name(&container), Automation::HelpText(&container),
            container.MinimumRowHeight(),      container.IsTabStop(),        container.IsHitTestVisible(),
            container.ContextMenu() != nullptr};
}

} // namespace

TEST(RowContainers, DressEachKindOfRowByTheTable)
{
    Quillmere::Testing::LanguageScope language;
    OneMenu menu;

    // Without a title the name falls back to "New To-Do", so a screen reader does not meet a
    // nameless row.
    TodoItem untitled(QStringLiteral("a1"));
    const Dressed todo = Dress(&untitled, {}, &menu);
    EXPECT_EQ(todo.Id, QStringLiteral("Todo_a1"));
    EXPECT_EQ(todo.Name, QStringLiteral("New To-Do"));
    EXPECT_EQ(todo.MinimumHeight, Controls::Theme::TodoRowMinHeight);
    EXPECT_TRUE(todo.TabStop);
    EXPECT_TRUE(todo.HitTestVisible);
    EXPECT_TRUE(todo.HasMenu);
    // The menu was asked for with the row itself, which shows that Prepare passes it on.
    EXPECT_EQ(menu.Asked, &untitled);

    TodoItem titled(QStringLiteral("a2"));
    titled.SetTitle(QStringLiteral("Buy milk"));
    titled.SetHasNotes(true);
    // The taller height needs two things at once: a list that shows subtitles and a row that has
    // one. The checks below try the option without a subtitle, then both, then the subtitle
    // without the option.
    Views::TodoListOptions subtitles;
    subtitles.ShowSubtitle = true;
    const Dressed withSubtitle = Dress(&titled, subtitles);
    EXPECT_EQ(withSubtitle.Name, QStringLiteral("Buy milk"));
    EXPECT_EQ(withSubtitle.HelpText, Controls::TodoRow::Describe(&titled));
    EXPECT_FALSE(withSubtitle.HelpText.isEmpty());
    EXPECT_EQ(withSubtitle.MinimumHeight, Controls::Theme::TodoRowMinHeight); // it has no subtitle
    EXPECT_FALSE(withSubtitle.HasMenu); // no row menu: none
    titled.SetSubtitle(QStringLiteral("Garden"));
    EXPECT_EQ(Dress(&titled, subtitles).MinimumHeight, Controls::Theme::TodoRowWithSubtitleMinHeight);
    EXPECT_EQ(Dress(&titled).MinimumHeight, Controls::Theme::TodoRowMinHeight); // a list without subtitles

    // A header with neither a project nor a link offers nothing to click, so it takes no mouse
    // input and no tab stop. Its height of 0 means that Prepare asks for no minimum.
    GroupHeader plain(QStringLiteral("evening"), QStringLiteral("This Evening"), std::nullopt);
    const Dressed header = Dress(&plain);
    EXPECT_EQ(header.Id, QStringLiteral("Group_evening"));
    EXPECT_EQ(header.Name, QStringLiteral("This Evening"));
    EXPECT_EQ(header.MinimumHeight, 0);
    EXPECT_FALSE(header.TabStop);
    EXPECT_FALSE(header.HitTestVisible);

    GroupHeader project(QStringLiteral("project:p1"), QStringLiteral("Garden"), std::nullopt);
    project.SetCaption(QStringLiteral("Home"));
    project.SetProjectId(QStringLiteral("p1"));
    // The name joins the title and the caption with a space, so "Garden" and "Home" are read
    // together.
    EXPECT_EQ(Dress(&project).Name, QStringLiteral("Garden Home"));
    EXPECT_TRUE(Dress(&project).HitTestVisible);
    // Either a project id or a link is enough to make a header react to the mouse. This one has
    // the link alone, and no title.
    GroupHeader link(QStringLiteral("more:area:x"), QString(), std::nullopt);
    link.SetLink(QStringLiteral("2 more"));
    EXPECT_TRUE(Dress(&link).HitTestVisible);

    HeadingItem heading(QStringLiteral("h1"));
    heading.SetTitle(QStringLiteral("Later"));
    const Dressed headingRow = Dress(&heading);
    EXPECT_EQ(headingRow.Id, QStringLiteral("Heading_h1"));
    EXPECT_EQ(headingRow.Name, QStringLiteral("Later"));
    EXPECT_EQ(headingRow.MinimumHeight, 0);
    // Unlike a group header, a heading can be reached with Tab.
    EXPECT_TRUE(headingRow.TabStop);

    ProjectItem projectItem(QStringLiteral("p2"));
    projectItem.SetTitle(QStringLiteral("Move house"));
    const Dressed projectRow = Dress(&projectItem);
    EXPECT_EQ(projectRow.Id, QStringLiteral("Project_p2"));
    EXPECT_EQ(projectRow.MinimumHeight, Controls::Theme::TodoRowMinHeight);
    EXPECT_TRUE(projectRow.TabStop);
    // Projects follow the same height rule as to-dos: the option alone changes nothing until the
    // row has a subtitle.
    EXPECT_EQ(Dress(&projectItem, subtitles).MinimumHeight, Controls::Theme::TodoRowMinHeight);
    projectItem.SetSubtitle(QStringLiteral("Home"));
    EXPECT_EQ(Dress(&projectItem, subtitles).MinimumHeight, Controls::Theme::TodoRowWithSubtitleMinHeight);

    // The notice takes mouse input for its button but is no tab stop itself. Prepare gives it no
    // name, because its message is supplied through the accessibility interface, as a later test
    // shows.
    Views::InboxDepartureNotice notice;
    const Dressed noticeRow = Dress(&notice);
    EXPECT_EQ(noticeRow.Id, QStringLiteral("InboxDepartures"));
    EXPECT_EQ(noticeRow.Name, QString());
    EXPECT_FALSE(noticeRow.TabStop);
    EXPECT_TRUE(noticeRow.HitTestVisible);
}

TEST(RowContainers, AnUnknownRowLeavesTheContainerAsItWas)
{
    SurfaceListView list;
    // A plain QObject belongs to no known kind and fits only a container of the kind Empty.
    RowContainer container(RowContainer::Kind::Empty, &list);
    QObject stranger;
    container.SetRow(&stranger);
    container.setObjectName(QStringLiteral("Before"));
    // Neither an unknown row nor a null one may touch the container. The object name set above
    // would be overwritten if Prepare gave it an id.
    RowContainers::Prepare(&container, &stranger, {}, nullptr);
    RowContainers::Prepare(&container, nullptr, {}, nullptr);
    EXPECT_EQ(container.objectName(), QStringLiteral("Before"));
    EXPECT_TRUE(container.IsTabStop());
    // With no content there is nothing to measure, so the height is 0 at any width.
    EXPECT_EQ(container.Content(), nullptr);
    EXPECT_EQ(container.heightForWidth(300), 0);
    // a row of another kind does not go into a container
    TodoItem todo(QStringLiteral("t"));
    // The refusal is an argument error that names the parameter "row".
    EXPECT_EQ(Quillmere::Testing::ArgumentErrorOf([&] { container.SetRow(&todo); }), QStringLiteral("row"));
}

TEST(RowContainers, TheDeparturesNoticeShowsItsMessageAndDismisses)
{
    Quillmere::Testing::LanguageScope language;
    SurfaceListView list;
    Views::InboxDepartureNotice notice;
    notice.Update(2);
    RowContainer container(RowContainer::Kind::InboxDepartures, &list);
    container.SetRow(&notice);
    // The button is found by its object name, so renaming it in the container breaks this lookup.
    auto* ok = container.findChild<QPushButton*>(QStringLiteral("InboxDeparturesOk"));
    ASSERT_NE(ok, nullptr);
    int dismissed = 0;
    // Clicking the button in the container must reach the notice object, which is where a list
    // listens for the dismissal.
    QObject::connect(&notice, &Views::InboxDepartureNotice::Dismissed, [&] { ++dismissed; });
    ok->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_GT(container.heightForWidth(400), 0);
}

// A screen reader reads the notice row by its message, which follows the count.
TEST(RowContainers, TheDeparturesNoticeIsReadByItsMessage)
{
    Quillmere::Testing::LanguageScope language;
    // Must come before the interface is queried, or Qt would answer with its standard interface
    // for a widget.
    Views::RowAccessibility::Install();
    SurfaceListView list;
    Views::InboxDepartureNotice notice;
    notice.Update(1);
    RowContainer container(RowContainer::Kind::InboxDepartures, &list);
    container.SetRow(&notice);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&container);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_FALSE(notice.Message().isEmpty());
    EXPECT_EQ(row->text(QAccessible::Name), notice.Message());
    // The interface fetched earlier is asked again without a new query, so the name has to be read
    // from the notice each time and not stored when the row was set.
    notice.Update(3);
    EXPECT_TRUE(notice.Message().contains(u'3'));
    EXPECT_EQ(row->text(QAccessible::Name), notice.Message());
}

namespace {

// A shown list with ListBlankFocus attached, whose empty rule is "no rows".
class BlankFixture : public ::testing::Test {
protected:
    // Brings up the window in the state of an empty list. The rule is applied once by hand,
    // because the inserted signal fires only when rows come in. If the window does not become
    // active, the fatal check stops the test here, since no focus check could hold without it.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Created and laid out before the list, so that Tab from this button leads to the list.
        other = new QPushButton(QStringLiteral("Elsewhere"), window.get());
        layout->addWidget(other);
        list = new SurfaceListView(window.get());
        layout->addWidget(list);
        list->SetItems(&items);
        rule = [this] { return items.IsEmpty(); };
        Views::ListBlankFocus::Attach(list, rule);
        // The list is the context object of the connection, so the handler is cut off when the
        // list is destroyed.
        QObject::connect(&items, &Views::Items::inserted, list,
                         [this] { Views::ListBlankFocus::UpdateEmptyFocus(list, rule); });
        Views::ListBlankFocus::UpdateEmptyFocus(list, rule);
        window->resize(400, 400);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QApplication::processEvents();
    }

    // Appends rows and makes sure their containers exist, so that ContainerFor can be used right
    // afterwards. The ids start again at t0 on every call, so a second call in the same test would
    // repeat them.
    void AddRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            todos.push_back(std::make_unique<TodoItem>(QStringLiteral("t%1").arg(i)));
            items.Append(todos.back().get());
        }
        // Pending events are handled first, then the layout is forced, so that the tests need not
        // wait for the list to arrange itself.
        QApplication::processEvents();
        list->LayoutNow();
    }

    // A release below the rows from the given device.
    void TapBlank(const QPointingDevice* device)
    {
        // Ten pixels above the lower edge. This is blank only while the rows do not reach that far
        // down, so keep the number of rows small in tests that use it.
        const QPoint at(200, list->viewport()->height() - 10);
        // The events are built by hand because the device has to be chosen: it is what tells a
        // mouse from touch or a pen.
        QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier, device);
        // The left button is named as the cause but is no longer among the buttons held, which is
        // how Qt describes a release.
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier, device);
        // Looked up once, before the press, so that both events go to the same widget even if the
        // press changes the layout.
        QWidget* target = list->viewport()->childAt(at);
        QApplication::sendEvent(target ? target : list->viewport(), &press);
        QApplication::sendEvent(target ? target : list->viewport(), &release);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window and its list go before the items they show, and the items before the to-dos they
    // point to.
    std::vector<std::unique_ptr<TodoItem>> todos;
    Views::Items items;
    std::unique_ptr<QWidget> window;
    QPushButton* other = nullptr;
    SurfaceListView* list = nullptr;
    // Kept as a member because SetUp, the attached behaviour and the insert handler all need the
    // same rule.
    Views::ListBlankFocus::EmptyRule rule;
};

} // namespace

TEST_F(BlankFixture, AnEmptyListIsOneTabStopAndAListWithRowsIsNot)
{
    // With no rows to step into, the list itself has to take the focus, or Tab would pass it by.
    EXPECT_TRUE(list->IsTabStop());
    EXPECT_EQ(list->TabNavigationMode(), SurfaceListView::TabNavigation::Local);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_TRUE(list->hasFocus());

    AddRows(3);
    // The insert handler has applied the rule again: the rows take over and the surface is no
    // longer a tab stop.
    EXPECT_FALSE(list->IsTabStop());
    EXPECT_EQ(list->TabNavigationMode(), SurfaceListView::TabNavigation::Once);
    // Tab enters at one row and the next Tab leaves the list
    list->SetSelectedItem(todos[1].get());
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_TRUE(list->ContainerFor(todos[1].get())->hasFocus());
    // Sent to the widget that has the focus, which is now a row container. The Tab leaves the
    // whole list, not just the row, and wraps round to the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(BlankFixture, AMouseClickOnBlankAreaClearsTheSelectionAndFocusesTheSurface)
{
    AddRows(2);
    list->SetSelectedItem(todos[0].get());
    // Moves the focus away first, so that finding it on the list afterwards can only be due to the
    // click.
    other->setFocus();
    TapBlank(QPointingDevice::primaryPointingDevice());
    EXPECT_EQ(list->SelectedCount(), 0);
    EXPECT_TRUE(list->hasFocus());
    // A focused surface differs from a focused row: it means that the list itself was clicked and
    // no row is current.
    EXPECT_TRUE(list->IsSurfaceFocused());
    // leaving it gives the tab stop back to the rule
    other->setFocus();
    EXPECT_FALSE(list->IsTabStop());
    EXPECT_FALSE(list->IsSurfaceFocused());
}

TEST_F(BlankFixture, TouchAndPenOnBlankAreaDoNothing)
{
    AddRows(2);
    // The same start as in the mouse test, so the device is the only difference. Here the selected
    // row and the focus on the button must both survive.
    list->SetSelectedItem(todos[0].get());
    other->setFocus();
    // Made by hand, with a type and pointer type that set it apart from a mouse. The ids only need
    // to differ from each other.
    const QPointingDevice touch(QStringLiteral("touch"), 1001, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
    const QPointingDevice pen(QStringLiteral("pen"), 1002, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 0);
    TapBlank(&touch);
    TapBlank(&pen);
    EXPECT_EQ(list->SelectedCount(), 1);
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(BlankFixture, AClickOnARowOrAHeaderWithALinkIsNotBlank)
{
    AddRows(1);
    GroupHeader header(QStringLiteral("more:area:a"), QString(), std::nullopt);
    header.SetLink(QStringLiteral("2 more"));
    items.Append(&header);
    list->LayoutNow();
    // Prepare is what makes the header react to the mouse because of its link. Without this call
    // the click below would not test a dressed header.
    RowContainers::Prepare(list->ContainerFor(&header), &header, {}, nullptr);
    RowContainers::Prepare(list->ContainerFor(todos[0].get()), todos[0].get(), {}, nullptr);
    list->SetSelectedItem(todos[0].get());
    RowContainer* headerRow = list->ContainerFor(&header);
    // A point near the right edge of the header, so the click lands on the header row but away
    // from its left end, and must still not count as blank.
    QTest::mouseClick(headerRow, Qt::LeftButton, Qt::NoModifier, QPoint(headerRow->width() - 5, 2));
    EXPECT_EQ(list->SelectedCount(), 1);
    EXPECT_FALSE(list->IsSurfaceFocused());
    // The header is local to this test and is destroyed before the fixture's items, so it has to
    // be taken out while it still exists.
    items.Remove(&header);
}

TEST(ListPosition, AListWithoutAScrollAreaAnswersFalse)
{
    QWidget plain;
    auto* child = new QPushButton(&plain);
    // A widget without a list below it, and a null widget, both answer false and do not fail.
    EXPECT_FALSE(Views::ListPosition::Scroll(&plain, true));
    EXPECT_FALSE(Views::ListPosition::Scroll(nullptr, false));
    EXPECT_EQ(Views::ListPosition::Descendant(&plain), nullptr);
    SurfaceListView* list = new SurfaceListView(&plain);
    EXPECT_EQ(Views::ListPosition::Descendant(&plain), list);
    // The search only goes down. The list is a sibling of the button, so it is not found from
    // there although both have the same parent.
    EXPECT_EQ(Views::ListPosition::Descendant(child), nullptr);
}
