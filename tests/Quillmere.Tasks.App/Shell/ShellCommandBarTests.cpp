/*
 * Drives the shell page's command bar without a user: tests seed to-dos and lists through the
 * fixture, build a ShellPage on the fixture's time, then change the selection, trigger actions or
 * call the page's handlers directly. They read the outcome back from the buttons, the navigation
 * keys, the search box and the list's items. Seeding comes before the page is built. Where a
 * result may arrive later, RunUntil waits for it before the next check. The last test needs no
 * page: it takes buttons out of a bare command bar and compares them pixel by pixel with ordinary
 * Qt buttons.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellQuickFind.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ShellFixture;

namespace {

class ShellCommandBarTest : public ShellFixture {
protected:
    // Rows that are not to-dos fail the cast and are left out, so the size counts to-dos alone.
    // The list is gathered anew on each call, so call it again after a change of list rather than
    // keeping an old result.
    static QList<TodoItem*> Todos(const ShellPage& page)
    {
        QList<TodoItem*> todos;
        for (QObject* row : page.TodoList()->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row))
                todos.append(todo);
        return todos;
    }
    // Names come back in the fixed order of the loop, not in screen order, so expected lists must
    // follow it. isHidden() is used because the page is never shown here: isVisible() would be
    // false for every button, while isHidden() tells which ones were hidden explicitly.
    static QStringList Shown(const ShellCommandBar& bar)
    {
        QStringList names;
        for (QToolButton* button : {bar.NewTodoButton(), bar.NewHeadingButton(), bar.WhenButton(), bar.MoveButton(),
                                    bar.DeleteButton(), bar.MoreButton()})
            if (!button->isHidden())
                names.append(button->objectName());
        return names;
    }
};

// Stands in for the real launcher, so no browser starts. It reports success for every address and
// keeps them in call order, which lets a test check both what was opened and that nothing else
// was.
class RecordingLauncher final : public IUrlLauncher {
public:
    bool Open(const QUrl& address) override
    {
        Opened.append(address);
        return true;
    }
    QList<QUrl> Opened;
};

} // namespace

TEST_F(ShellCommandBarTest, TheButtonsFollowTheSelectionAndTheOpenCard)
{
    InboxTodo(u"t1"_qs, u"One"_qs);
    InboxTodo(u"t2"_qs, u"Two"_qs);
    InboxTodo(u"t3"_qs, u"Three"_qs);
    ShellPage page(time);
    ShellCommandBar& bar = *page.CommandBar();
    ASSERT_EQ(Todos(page).size(), 3);
    EXPECT_EQ(Shown(bar), (QStringList{u"NewTodoButton"_qs, u"NewHeadingButton"_qs, u"WhenButton"_qs, u"MoveButton"_qs}));
    // Nothing selected: no When, no Move; Delete stays enabled (an empty selection trashes nothing).
    EXPECT_TRUE(bar.NewTodoButton()->isEnabled());
    EXPECT_FALSE(bar.WhenButton()->isEnabled());
    EXPECT_FALSE(bar.MoveButton()->isEnabled());
    EXPECT_TRUE(bar.DeleteButton()->isEnabled());
    page.OnDelete();
    EXPECT_EQ(Todos(page).size(), 3);

    page.TodoList()->SelectOnly(Todos(page).first());
    EXPECT_TRUE(bar.WhenButton()->isEnabled());
    EXPECT_TRUE(bar.MoveButton()->isEnabled());
    EXPECT_EQ(bar.MoveButton()->text(), Strings::Get(u"Shell_Move"_qs));

    // All three seeded rows are selected, so the label changes from the plain text to the counted
    // one, "Move 3". The first check ties it to the string resource, the second pins the wording
    // itself.
    ASSERT_TRUE(page.TodoList()->SelectAllRows());
    EXPECT_EQ(bar.MoveButton()->text(), Strings::Format(u"Shell_MoveCount"_qs, {3}));
    EXPECT_EQ(bar.MoveButton()->text(), u"Move 3"_qs);

    // A card open: Move, Delete and More; closing it brings back the list layout.
    page.TodoList()->SelectOnly(Todos(page).first());
    // Expanding works on the current selection, which is why the three selected rows are first cut
    // down to one.
    ASSERT_TRUE(page.TodoList()->ExpandSelection());
    ASSERT_NE(page.TodoList()->ExpandedTodo(), nullptr);
    EXPECT_EQ(Shown(bar), (QStringList{u"MoveButton"_qs, u"DeleteButton"_qs, u"MoreButton"_qs}));
    EXPECT_TRUE(bar.MoveButton()->isEnabled());
    EXPECT_TRUE(bar.DeleteButton()->isEnabled());
    page.TodoList()->Collapse(page.TodoList()->ExpandedTodo());
    // The card may still be closing when Collapse returns, so the layout is checked once no to-do
    // is expanded.
    EXPECT_TRUE(RunUntil(nullptr, [&] { return page.TodoList()->ExpandedTodo() == nullptr; }));
    EXPECT_EQ(Shown(bar), (QStringList{u"NewTodoButton"_qs, u"NewHeadingButton"_qs, u"WhenButton"_qs, u"MoveButton"_qs}));

    // The card of a new to-do: Move and Delete are off until it is stored.
    page.OnNewTodo();
    ASSERT_TRUE(page.TodoList()->IsNewTodoOpen());
    EXPECT_EQ(Shown(bar), (QStringList{u"MoveButton"_qs, u"DeleteButton"_qs, u"MoreButton"_qs}));
    EXPECT_FALSE(bar.MoveButton()->isEnabled());
    EXPECT_FALSE(bar.DeleteButton()->isEnabled());

    // The settings page: nothing to act on.
    page.Select(u"settings"_qs);
    page.OnListSelectedRowChanged();
    EXPECT_FALSE(bar.NewTodoButton()->isEnabled());
    EXPECT_EQ(bar.MoveButton()->text(), Strings::Get(u"Shell_Move"_qs));
}

TEST_F(ShellCommandBarTest, NewHeadingIsOfferedInProjectListsOnly)
{
    Project(u"p1"_qs, u"Garden"_qs);
    Area(u"a1"_qs, u"Home"_qs);
    ShellPage page(time);
    QToolButton* newHeading = page.CommandBar()->NewHeadingButton();
    struct Case {
        QString key;
        bool enabled;
    };
    // The project comes up twice, the second time after lists that disable the button, so a state
    // that is set once and never refreshed would fail. The page is reused for all six cases for
    // the same reason.
    for (const Case& c : {Case{u"list:inbox"_qs, false}, Case{u"project:p1"_qs, true}, Case{u"list:today"_qs, false},
                          Case{u"area:a1"_qs, false}, Case{u"project:p1"_qs, true}, Case{u"list:logbook"_qs, false}}) {
        SCOPED_TRACE(c.key.toStdString());
        page.Select(c.key);
        EXPECT_EQ(newHeading->isEnabled(), c.enabled);
    }
}

TEST_F(ShellCommandBarTest, TheSearchBoxReplacesTheSearchKeyWithoutABackStackEntry)
{
    ShellPage page(time);
    page.Select(u"search:old"_qs);
    ASSERT_EQ(page.CurrentKey(), u"search:old"_qs);
    // Taken after the first search is open, so the later comparison covers just the change from
    // "old" to "older".
    const QStringList back = page.Navigation().BackStack();
    EXPECT_EQ(page.Header()->SearchBox()->text(), u"old"_qs);

    // setText emits textChanged as typing would, and the new key is expected at once, without a
    // wait.
    page.Header()->SearchBox()->setText(u"older"_qs);
    EXPECT_EQ(page.CurrentKey(), u"search:older"_qs);
    EXPECT_EQ(page.Navigation().BackStack(), back);

    // Outside a search list the box selects nothing.
    page.Select(u"list:today"_qs);
    page.OnSearchFieldTextChanged(u"x"_qs);
    EXPECT_EQ(page.CurrentKey(), u"list:today"_qs);
}

TEST_F(ShellCommandBarTest, NewListCommandsSelectTheNewListAndOnlyProjectsAndPeopleStartARename)
{
    ShellPage page(time);
    page.CommandBar()->NewAreaItem()->trigger();
    ASSERT_TRUE(page.Navigation().PendingKey().has_value());
    const QString area = *page.Navigation().PendingKey();
    EXPECT_TRUE(area.startsWith(u"area:"_qs));
    EXPECT_FALSE(page.Navigation().RenameKey().has_value());
    // The new list is first a pending key and becomes the current one later. The key was copied
    // beforehand so there is something to wait for.
    EXPECT_TRUE(RunUntil(nullptr, [&] { return page.CurrentKey() == area; }));
    EXPECT_FALSE(page.Header()->IsEditingTitle());

    page.CommandBar()->NewProjectItem()->trigger();
    // With no pending key this gives an empty string, which fails the prefix check below instead
    // of dereferencing an empty optional.
    const QString project = page.Navigation().PendingKey().value_or(QString());
    EXPECT_TRUE(project.startsWith(u"project:"_qs));
    EXPECT_EQ(page.Navigation().RenameKey(), project);
    EXPECT_TRUE(RunUntil(nullptr, [&] { return page.CurrentKey() == project; }));
    EXPECT_TRUE(page.Header()->IsEditingTitle());
    // Ends the project's rename, so that the editing check for the person below cannot pass on a
    // title edit left over from here.
    page.Header()->CancelTitleEdit();

    page.CommandBar()->NewPersonItem()->trigger();
    const QString person = page.Navigation().PendingKey().value_or(QString());
    EXPECT_TRUE(person.startsWith(u"person:"_qs));
    EXPECT_TRUE(RunUntil(nullptr, [&] { return page.CurrentKey() == person; }));
    EXPECT_TRUE(page.Header()->IsEditingTitle());
}

TEST_F(ShellCommandBarTest, TheOpenLinkCommandOpensOnlyTheSelectedTodosWebLink)
{
    InboxTodo(u"t1"_qs, u"Read https://example.com/a then"_qs);
    InboxTodo(u"t2"_qs, u"No link here"_qs);
    ShellPage page(time);
    RecordingLauncher launcher;
    page.SetUrlLauncher(&launcher);
    const QList<TodoItem*> todos = Todos(page);
    ASSERT_EQ(todos.size(), 2);

    // Nothing selected: not ours.
    EXPECT_FALSE(page.OnOpenLinkAccelerator());
    // The to-do without a link goes first, so the empty launcher afterwards covers both this call
    // and the one with no selection. The command returns true here though nothing opens: a
    // selected to-do is enough for it to count as handled.
    for (TodoItem* todo : todos)
        if (todo->Title() == u"No link here") {
            page.TodoList()->SelectOnly(todo);
            EXPECT_TRUE(page.OnOpenLinkAccelerator());
        }
    EXPECT_TRUE(launcher.Opened.isEmpty());
    for (TodoItem* todo : todos)
        if (todo->Id() == u"t1")
            page.TodoList()->SelectOnly(todo);
    EXPECT_TRUE(page.OnOpenLinkAccelerator());
    // Comparing the whole list proves a single opening, and that the words around the link in the
    // title, "Read" and "then", are not part of the address.
    EXPECT_EQ(launcher.Opened, QList<QUrl>{QUrl(u"https://example.com/a"_qs)});
}

TEST_F(ShellCommandBarTest, ShowInParentIsOfferedForProjectAndAreaTodosAndRevealsThem)
{
    Area(u"a1"_qs, u"Home"_qs);
    // The to-do needs both an area and a date: the area gives it a parent list, the date puts it
    // in Today, where the page starts. The undated "Loose" stays out, hence the count of 1 below.
    Write({{u"todo"_qs, u"t1"_qs, u"title"_qs, Text(u"Fix the door"_qs)},
           {u"todo"_qs, u"t1"_qs, u"placement"_qs,
            Quillmere::Tasks::Sync::Client::FieldJson::Of(
                Quillmere::Tasks::Sync::Client::TodoPlacement{std::nullopt, std::nullopt, u"a1"_qs, u"a1"_qs})},
           {u"todo"_qs, u"t1"_qs, u"when_date"_qs, Text(u"2024-05-01"_qs)}});
    InboxTodo(u"t2"_qs, u"Loose"_qs);
    // Must be set before the page is built, which opens on this list.
    AppSettings::Current().SelectedList = u"list:today"_qs;
    ShellPage page(time);
    ASSERT_EQ(Todos(page).size(), 1);
    TodoItem* inArea = Todos(page).first();
    EXPECT_EQ(page.QuickFind().ParentListText(inArea), Strings::Get(u"RowMenu_ShowInArea"_qs));

    page.TodoList()->SelectOnly(inArea);
    QMenu* more = page.CommandBar()->MoreButton()->menu();
    // The entry's text and visibility are brought up to date when the menu is about to show.
    // Emitting the signal by hand does that without popping up a menu, so it must come before the
    // entry is read.
    Q_EMIT more->aboutToShow();
    QAction* entry = page.CommandBar()->MoreShowInParentItem();
    EXPECT_TRUE(entry->isVisible());
    EXPECT_TRUE(entry->text().startsWith(Strings::Get(u"RowMenu_ShowInArea"_qs)));

    EXPECT_TRUE(page.OnParentListAccelerator());
    EXPECT_EQ(page.CurrentKey(), u"area:a1"_qs);
    // The list changes at once but the selection may follow later. The selected to-do is fetched
    // on each pass and matched by id, as it may be null meanwhile and need not be the same object
    // as in Today.
    EXPECT_TRUE(RunUntil(nullptr, [&] {
        TodoItem* selected = page.TodoList()->SelectedTodo();
        return selected != nullptr && selected->Id() == u"t1";
    }));

    // An Inbox to-do has no parent list to show.
    page.Select(u"list:inbox"_qs);
    ASSERT_EQ(Todos(page).size(), 1);
    page.TodoList()->SelectOnly(Todos(page).first());
    EXPECT_FALSE(page.QuickFind().ParentListText(Todos(page).first()).has_value());
    Q_EMIT more->aboutToShow();
    EXPECT_FALSE(entry->isVisible());
}

// The sidebar foot's New List button and the card's More button show their text alone, drawn as a plain
// button of the same text draws it: no menu arrow stuck to the text's last letter. Each still reads as a
// button with a menu.
TEST(ShellCommandBarLook, TheTextMenuButtonsShowTheirTextWithoutAMenuArrow)
{
    ShellCommandBar bar;
    for (QToolButton* button : {bar.NewListButton(), bar.MoreButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        ASSERT_NE(button->menu(), nullptr);
        // Reparenting below hands the button to this window, which deletes it at the end of the
        // pass, so the bar's button must not be used afterwards. The two comparison buttons are
        // declared later and so are destroyed first, leaving the window before it deletes its
        // children.
        QWidget window;
        button->setParent(&window);
        // setParent hides a widget, so the button has to be shown again explicitly.
        button->show();
        button->adjustSize();
        button->move(10, 10);
        // A plain button (no menu) of the same text, size and style below it.
        QToolButton plain(&window);
        plain.setText(button->text());
        plain.setToolButtonStyle(button->toolButtonStyle());
        plain.setAutoRaise(button->autoRaise());
        plain.setGeometry(button->geometry().translated(0, button->height() + 10));
        // And Qt's own menu button of the same text, which draws the arrow: the comparison can see one.
        QToolButton arrowed(&window);
        arrowed.setText(button->text());
        arrowed.setToolButtonStyle(button->toolButtonStyle());
        arrowed.setAutoRaise(button->autoRaise());
        arrowed.setPopupMode(QToolButton::InstantPopup);
        // setMenu does not take ownership, so sharing the menu leaves it with its owner when this
        // button goes.
        arrowed.setMenu(button->menu());
        arrowed.setGeometry(plain.geometry().translated(0, button->height() + 10));
        // Room for three buttons with gaps of 10. At a height of 30 they start at 10, 50 and 90,
        // the last ends at 120, and the window is 150 high.
        window.resize(button->width() + 40, 3 * button->height() + 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        const QImage shown = button->grab().toImage();
        ASSERT_FALSE(shown.isNull());
        // Image equality covers size as well as pixels, which is why the plain button copies the
        // geometry, style and auto-raise first.
        EXPECT_EQ(shown, plain.grab().toImage()) << "the button draws more than its text";
        EXPECT_NE(arrowed.grab().toImage(), plain.grab().toImage()) << "Qt's menu button draws no arrow here";
        // Pixels cannot show that the menu is still announced, so the role given to assistive
        // tools is checked separately.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::ButtonMenu);
    }
}
