/*
 * Checks how a widget is turned into the facts that decide who gets a key. FocusContext::Path
 * climbs from the widget through its parents and sums up the owners it meets,
 * KeyFocusAdapter::Scope turns that path into a shortcut scope, and FocusContext::Capture adds the
 * state of the window to answer questions such as whether the selection may be cleared. The
 * FocusContext tests pass their widgets in and need no real focus. The adapter test shows and
 * activates a window because it reads the live focus, and it overrides the shared key state, which
 * it has to reset at the end.
 */
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Controls/LogFolderButton.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocusAdapter.h"
#include "Quillmere.Tasks.App/Keyboard/QuickEntryKeys.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Keyboard;

namespace {

TEST(FocusContext, ATextBoxInACardIsATextInputInTheCard)
{
    // The window is on the stack and owns the widgets made with new through Qt's parent chain, so
    // nothing is deleted by hand.
    QWidget window;
    auto* card = new Controls::TodoCard(&window);
    auto* title = new QLineEdit(card);
    const FocusPath path = FocusContext::Path(title, {});
    EXPECT_EQ(path.Owner, FocusOwner::TextInput);
    EXPECT_EQ(path.SpaceOwner, SpaceOwner::TextInput) << "the first strong owner stops the search";
    EXPECT_TRUE(path.IsTextInputDirect);
    EXPECT_TRUE(path.IsTextBoxDirect);
    EXPECT_TRUE(path.HasTextInput);
    EXPECT_TRUE(path.InCard);
    EXPECT_TRUE(path.OwnsArrows);
    // The scope passed in gives way to what the path finds: Shell goes in, but the card above the
    // box turns it into Card.
    EXPECT_EQ(KeyFocusAdapter::Scope(path, ShortcutScope::Shell), ShortcutScope::Card);

    auto* notes = new Controls::NotesTextBox(card);
    // Owner is the same for both kinds of box, so code that needs a plain text box has to ask
    // IsTextBoxDirect instead.
    const FocusPath notesPath = FocusContext::Path(notes, {});
    EXPECT_EQ(notesPath.Owner, FocusOwner::TextInput);
    EXPECT_FALSE(notesPath.IsTextBoxDirect) << "the rich box is not a plain text box";

    // the card itself: owner Card, space Card
    const FocusPath cardPath = FocusContext::Path(card, {});
    EXPECT_EQ(cardPath.Owner, FocusOwner::Card);
    EXPECT_EQ(cardPath.SpaceOwner, SpaceOwner::Card);
    EXPECT_FALSE(cardPath.HasTextInput);
}

TEST(FocusContext, OurRowInTheListSurfaceAndSpaceFollowsTheWeakestOwnersUpwards)
{
    QWidget window;
    auto* list = new Views::SurfaceListView(&window);
    auto* row = new QWidget(list);
    // A row is an ordinary QWidget, so this property is what marks it as a row. It is stored as an
    // int, and a reader has to convert it back to FocusOwner.
    row->setProperty(FocusContext::OwnerProperty, static_cast<int>(FocusOwner::ListRow));
    auto* link = new QPushButton(QStringLiteral("Project"), row);

    const FocusPath rowPath = FocusContext::Path(row, {});
    EXPECT_EQ(rowPath.Owner, FocusOwner::ListRow);
    // Owner and SpaceOwner are separate answers: the row owns the focus, yet Space is credited to
    // the list around it.
    EXPECT_EQ(rowPath.SpaceOwner, SpaceOwner::List);
    EXPECT_TRUE(rowPath.IsListItemDirect);
    EXPECT_TRUE(rowPath.OwnsArrows);
    EXPECT_EQ(KeyFocusAdapter::Scope(rowPath, ShortcutScope::Shell), ShortcutScope::List);
    // From the link, the climb reaches the row when the flag is false and gives null when it is
    // true, so the flag decides whether a control inside a row still stands for that row.
    EXPECT_EQ(FocusContext::ListItem(link, false), row);
    EXPECT_EQ(FocusContext::ListItem(link, true), nullptr);

    const FocusPath linkPath = FocusContext::Path(link, {});
    // The nearest owner wins: the button is met before the marked row, so both answers are
    // NativeControl although the row is its parent.
    EXPECT_EQ(linkPath.Owner, FocusOwner::NativeControl);
    EXPECT_EQ(linkPath.SpaceOwner, SpaceOwner::NativeControl);
    EXPECT_TRUE(FocusContext::ButtonBeforeListItem(link));
    EXPECT_FALSE(FocusContext::ButtonBeforeListItem(row));
    // A group header's link is our own link button: a press on it belongs to the link, not the row.
    auto* headerLink = new Controls::LinkButton(row);
    EXPECT_TRUE(FocusContext::ButtonBeforeListItem(headerLink));

    // Blank means the bare surface itself. A row, a link in a row, the list's scroll bar and a
    // widget of another window are all refused, so being a descendant of the list is not enough.
    EXPECT_TRUE(FocusContext::IsBlank(list, list));
    EXPECT_FALSE(FocusContext::IsBlank(list, row));
    EXPECT_FALSE(FocusContext::IsBlank(list, link));
    auto* bar = new QScrollBar(list);
    EXPECT_FALSE(FocusContext::IsBlank(list, bar));
    QWidget elsewhere;
    EXPECT_FALSE(FocusContext::IsBlank(list, &elsewhere));

    auto* filter = new Controls::TagFilterBar(&window);
    auto* chip = new QCheckBox(filter);
    EXPECT_EQ(FocusContext::Path(filter, {}).Owner, FocusOwner::TagFilter);
    EXPECT_EQ(KeyFocusAdapter::Scope(FocusContext::Path(filter, {}), ShortcutScope::Shell), ShortcutScope::TagFilter);
    // The check box answers for itself although the filter bar is its parent, by the same
    // nearest-owner rule as the link in the row.
    EXPECT_EQ(FocusContext::Path(chip, {}).Owner, FocusOwner::NativeControl);
    EXPECT_EQ(FocusContext::Path(new Controls::LogFolderButton(&window), {}).Owner, FocusOwner::NativeControl);

    auto* sidebarRow = new SidebarItem(&window);
    EXPECT_EQ(FocusContext::Path(sidebarRow, {}).SpaceOwner, SpaceOwner::Navigation);
    EXPECT_EQ(FocusContext::SidebarRow(sidebarRow), sidebarRow);
}

TEST(FocusContext, ThePaneToggleOwnsArrowsButNoSpace)
{
    QWidget window;
    auto* toggle = new QPushButton(&window);
    // The toggle is a QPushButton and would otherwise count as a native control, as the link in
    // the row does. Its object name is what singles it out, so renaming the widget changes who
    // owns its keys.
    toggle->setObjectName(QLatin1String(FocusContext::PaneToggleName));
    const FocusPath path = FocusContext::Path(toggle, {});
    EXPECT_TRUE(FocusContext::IsPaneToggle(toggle));
    EXPECT_EQ(path.Owner, FocusOwner::PaneToggle);
    EXPECT_EQ(path.SpaceOwner, SpaceOwner::Surface);
    EXPECT_TRUE(path.OwnsArrows);

    auto* footer = new QPushButton(&window);
    footer->setObjectName(QLatin1String(FocusContext::SidebarFooterName));
    EXPECT_TRUE(FocusContext::IsSidebarFooter(footer));
    EXPECT_FALSE(FocusContext::IsSidebarFooter(toggle));

    // a combo box owns its arrows; a plain widget owns nothing
    auto* combo = new QComboBox(&window);
    EXPECT_TRUE(FocusContext::Path(combo, {}).OwnsArrows);
    const FocusPath plain = FocusContext::Path(&window, {});
    // A default FocusPath is the answer for no owner, and a null widget gives the same value, so
    // callers need no separate null case here.
    EXPECT_EQ(plain, FocusPath{});
    EXPECT_EQ(FocusContext::Path(nullptr, {}), FocusPath{});
}

TEST(FocusContext, APopupMakesItsContentsSpaceThePopups)
{
    QWidget window;
    window.resize(200, 200);
    window.show();
    QMenu menu(&window);
    auto* inside = new QWidget(&menu);
    // The menu has not been shown, so its type is enough to make it a popup.
    EXPECT_EQ(FocusContext::Path(&menu, {}).Owner, FocusOwner::Popup);

    // The window flag makes this plain QWidget a popup, and the field inside it inherits that
    // answer by climbing to it.
    QWidget host(&window, Qt::Popup);
    auto* field = new QWidget(&host);
    const QList<QWidget*> popups{&host};
    EXPECT_EQ(FocusContext::Path(field, {}).Owner, FocusOwner::Popup) << "a Qt::Popup window";
    auto* plain = new QWidget(&window);
    auto* button = new QPushButton(plain);
    EXPECT_EQ(FocusContext::Path(button, {}).SpaceOwner, SpaceOwner::NativeControl);
    // The open popup is handed in as a list, and a plain widget inside it then gives its Space to
    // the popup. The button above, outside any popup, keeps Space for itself.
    const FocusPath inPopup = FocusContext::Path(inside, {&menu});
    EXPECT_EQ(inPopup.SpaceOwner, SpaceOwner::Popup);

    const FocusContext context =
        FocusContext::Capture(field, field, &window, plain, popups, true, false, FocusWindow::Shell);
    // The field reaches window through host, its parent, but plain is not among its ancestors.
    // That is why it counts as inside the content area and outside the list.
    EXPECT_TRUE(context.InContentArea);
    EXPECT_FALSE(context.InList);
    EXPECT_TRUE(context.BlocksPopup);
    EXPECT_TRUE(context.BlocksSpace());
    EXPECT_FALSE(context.CanClearSelection(false));
}

TEST(FocusContext, CanClearSelectionOnlyInAPlainListFocus)
{
    QWidget window;
    auto* list = new Views::SurfaceListView(&window);
    auto* row = new QWidget(list);
    row->setProperty(FocusContext::OwnerProperty, static_cast<int>(FocusOwner::ListRow));
    // This is the one combination that allows clearing. The checks after it change a single input
    // at a time, so a failure points at the condition that was lost: the argument of
    // CanClearSelection, the two flags, or the Quick Entry window.
    const FocusContext context = FocusContext::Capture(row, row, &window, list, {}, true, false, FocusWindow::Shell);
    EXPECT_TRUE(context.CanClearSelection(false));
    EXPECT_FALSE(context.CanClearSelection(true));
    EXPECT_FALSE(
        FocusContext::Capture(row, row, &window, list, {}, true, true, FocusWindow::Shell).CanClearSelection(false));
    EXPECT_FALSE(
        FocusContext::Capture(row, row, &window, list, {}, false, false, FocusWindow::Shell).CanClearSelection(false));
    EXPECT_FALSE(FocusContext::Capture(row, row, &window, list, {}, true, false, FocusWindow::QuickEntry)
                     .CanClearSelection(false));
}

TEST(FocusContext, NativeTablesAndNodes)
{
    EXPECT_EQ(FocusContext::NativeOwner(QStringLiteral("QTextEdit")), FocusOwner::TextInput);
    EXPECT_EQ(FocusContext::NativeOwner(QStringLiteral("QAbstractItemView")), FocusOwner::ListSurface);
    EXPECT_EQ(FocusContext::NativeOwner(QString::fromLatin1(FocusContext::LinkButtonClass)), FocusOwner::NativeControl);
    // A class name that is not in the table falls back to Surface, which claims no key of its own.
    EXPECT_EQ(FocusContext::NativeOwner(QStringLiteral("QLabel")), FocusOwner::Surface);
    EXPECT_TRUE(FocusContext::NativeIsButton(QStringLiteral("QAbstractButton")));
    EXPECT_FALSE(FocusContext::NativeIsButton(QStringLiteral("QComboBox")));
    EXPECT_TRUE(FocusContext::NativeIsButton(QString::fromLatin1(FocusContext::LinkButtonClass)));

    QListView view;
    const FocusNode node = FocusContext::Node(&view);
    // A node keeps the real class name and also the nearest base class that the table knows.
    // QListView is not looked up itself: its base QAbstractItemView gives the ListSurface answer.
    EXPECT_EQ(node.NativeClassName, QStringLiteral("QListView"));
    EXPECT_EQ(node.KnownClassName, QStringLiteral("QAbstractItemView"));
    EXPECT_EQ(FocusContext::OwnerOf(node), FocusOwner::ListSurface);
    QCheckBox box;
    EXPECT_EQ(FocusContext::Node(&box).KnownClassName, QStringLiteral("QAbstractButton"));
    EXPECT_EQ(FocusContext::FindNative(&box, "QCheckBox", true), &box);
    EXPECT_EQ(FocusContext::FindNative(&box, "QPushButton", false), nullptr);
}

// A shown window whose focus the adapter captures.
TEST(KeyFocusAdapter, CapturesTheFocusAndGatesAccelerators)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new Views::SurfaceListView(&window);
    list->setFocusPolicy(Qt::StrongFocus);
    auto* card = new Controls::TodoCard(&window);
    auto* title = new QLineEdit(card);
    layout->addWidget(list);
    layout->addWidget(card);
    window.show();
    window.activateWindow();
    // Keyboard focus goes to the active window, so the setFocus calls below would not be seen by
    // the adapter before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    list->setFocus();
    KeyFocus focus = KeyFocusAdapter::Capture(&window, ShortcutScope::Shell);
    EXPECT_EQ(focus.Region, ShellFocusRegion::List);
    EXPECT_EQ(focus.Scope, ShortcutScope::List);
    EXPECT_FALSE(focus.TextInput);
    EXPECT_TRUE(focus.OwnsArrows);
    EXPECT_TRUE(focus.ListVisible && focus.CanCreateHere && focus.InContentArea);
    // Ctrl+K completes in the list; Ctrl+1 goes to the Inbox everywhere
    EXPECT_TRUE(KeyFocusAdapter::Allows(&window, Shortcuts::Get(ShortcutCommand::Complete)));
    EXPECT_TRUE(KeyFocusAdapter::Allows(&window, Shortcuts::Get(ShortcutCommand::Inbox)));

    title->setFocus();
    // A KeyFocus is a snapshot, so it has to be captured again after the focus moves.
    focus = KeyFocusAdapter::Capture(&window, ShortcutScope::Shell);
    EXPECT_EQ(focus.Region, ShellFocusRegion::Card);
    EXPECT_TRUE(focus.TextInput);
    EXPECT_TRUE(KeyFocusAdapter::Allows(&window, Shortcuts::Get(ShortcutCommand::Complete)));
    // Ctrl+C in the title is the text box's copy, not the list's
    EXPECT_FALSE(KeyFocusAdapter::Allows(&window, Shortcuts::Get(ShortcutCommand::Copy)));
    // Space in a text box types a blank
    EXPECT_FALSE(KeyFocusAdapter::Allows(&window, Shortcuts::Get(ShortcutCommand::NewTodoBelow)));

    // Quick Entry: Ctrl+T in the title chooses Today; Esc closes
    QSet<int> held{17};
    // The lambda holds a reference to held, so later changes to the set take effect at once. The
    // reset at the end must come before held goes out of scope, or the override would read a dead
    // set.
    Quillmere::Navigation::KeyState::Override([&](int key) { return held.contains(key); });
    EXPECT_EQ(QuickEntryKeys::Resolve(84, title), (QuickEntryKeyAction{4, 0}));
    // With Ctrl held, key 221 gives 8 with the amount 1, one day later; the same 8 with -7 stands
    // for a week earlier.
    EXPECT_EQ(QuickEntryKeys::Resolve(221, title), (QuickEntryKeyAction{8, 1}));
    held.clear();
    EXPECT_EQ(QuickEntryKeys::Resolve(27, title), (QuickEntryKeyAction{2, 0}));
    EXPECT_EQ(QuickEntryKeys::Resolve(65, title), (QuickEntryKeyAction{0, 0}));
    Quillmere::Navigation::KeyState::ResetForTesting();
}

} // namespace
