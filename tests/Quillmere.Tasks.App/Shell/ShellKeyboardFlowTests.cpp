// Keyboard flows through the whole shell page in a shown window, key by key as a user types them:
// where the keyboard lands after a list switch, what becomes of a picker opened from a card whose row
// leaves the Inbox or goes away, and where it goes when a dialog or the keyboard help closes.

#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Settings/KeyboardHelpWindow.h"
#include "Quillmere.Tasks.App/Shell/QuickFind.h"
#include "Quillmere.Tasks.App/Shell/QuickFindHost.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellQuickFind.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace Quillmere::Tasks::App;
using Quillmere::Navigation::KeyState;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ShellFixture;

namespace {

// The shell page in a shown, active window with the window's own keys (Ctrl+1 to Ctrl+6) attached.
class ShellKeyboardFlowTest : public Quillmere::Testing::ShownShellFixture {
protected:
    ShellPage& Show()
    {
        return ShownShellFixture::Show([this](QWidget* shown) { AttachWindowKeys(shown); });
    }

    Views::TodoListView* List() const { return page->TodoList(); }
    bool FocusInList() const
    {
        const QWidget* focus = QApplication::focusWidget();
        const QWidget* list = List()->ListControl();
        return focus && (focus == list || list->isAncestorOf(focus));
    }
    QString FocusName() const
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName()
                     : QStringLiteral("none");
    }
    QStringList SelectedTitles() const
    {
        QStringList titles;
        for (const TodoItem* item : List()->SelectedTodos())
            titles.append(item->Title());
        return titles;
    }
    TodoItem* Item(const QString& title) const
    {
        for (QObject* row : List()->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Title() == title)
                return todo;
        return nullptr;
    }
    // Focus is in the list, and Down moves the keyboard to the expected row at once.
    void ExpectArrowsWorkInList(const QString& afterDown)
    {
        EXPECT_TRUE(FocusInList()) << "focus is on " << FocusName().toStdString();
        Press(Qt::Key_Down);
        EXPECT_EQ(SelectedTitles(), QStringList{afterDown});
        auto* container = qobject_cast<Views::RowContainer*>(QApplication::focusWidget());
        ASSERT_NE(container, nullptr) << "focus is on " << FocusName().toStdString();
        EXPECT_EQ(container->Row(), Item(afterDown));
    }
    // The popup the list's pickers show now, if one is open.
    Controls::PopupHost* OpenPicker() const { return List()->Actions().Windows().OpenPopup(); }
    std::optional<QString> TagTitleOf(const QString& todoTitle) const
    {
        const auto store = AppData::Store();
        for (const auto& todo : store->OpenTodos())
            if (todo.Title == todoTitle && todo.Tags)
                for (const auto& tag : store->Tags())
                    if (todo.Tags->contains(tag.Id))
                        return tag.Title;
        return std::nullopt;
    }
};

} // namespace

TEST_F(ShellKeyboardFlowTest, EscapeFromASearchOpenedThroughQuickFindLandsInTheProjectListItCameFrom)
{
    Project(u"g1"_qs, u"Garden"_qs);
    Todo(u"t1"_qs, u"Rake leaves"_qs, std::nullopt, std::nullopt, u"g1"_qs);
    Todo(u"t2"_qs, u"Plant bulbs"_qs, std::nullopt, std::nullopt, u"g1"_qs);
    ShellPage& shell = Show();
    shell.Select(u"project:g1"_qs);
    ASSERT_TRUE(List()->FocusHome(u"test"_qs));

    // Ctrl+F, "garden", Down to "Continue Search", Enter: the search list with focus in its box
    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(shell.QuickFind().IsOpen());
    Type(u"garden"_qs);
    Controls::QuickFind* find = shell.QuickFind().Host().Content();
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        return !find->Shown().isEmpty() && find->Shown().back().Kind == QuickFindKind::ContinueSearch;
    }));
    for (int i = 0; i < find->Shown().size() && find->SelectedIndex() != find->Shown().size() - 1; ++i)
        Press(Qt::Key_Down);
    ASSERT_EQ(find->SelectedIndex(), find->Shown().size() - 1);
    Press(Qt::Key_Return);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::focusWidget() == shell.Header()->SearchBox(); }));
    EXPECT_EQ(shell.CurrentKey(), u"search:garden"_qs);

    // Esc goes back to the project, and the arrows work there at once
    Press(Qt::Key_Escape);
    EXPECT_EQ(shell.CurrentKey(), u"project:g1"_qs);
    QCoreApplication::processEvents();
    ExpectArrowsWorkInList(u"Rake leaves"_qs);
}

TEST_F(ShellKeyboardFlowTest, CtrlNumberGoBackAndQuickFindLandInTheListTheySwitchedTo)
{
    InboxTodo(u"i1"_qs, u"Call the plumber"_qs);
    InboxTodo(u"i2"_qs, u"Buy stamps"_qs);
    Todo(u"d1"_qs, u"Water the ferns"_qs, u"2024-05-01"_qs);
    Project(u"s1"_qs, u"Shed"_qs);
    Todo(u"s2"_qs, u"Oil the hinges"_qs, std::nullopt, std::nullopt, u"s1"_qs);
    ShellPage& shell = Show();
    ASSERT_EQ(shell.CurrentKey(), u"list:inbox"_qs);
    QToolButton* newList = shell.CommandBar()->NewListButton();

    // Each step starts where the issue found the keyboard (the sidebar's new-list button), except the
    // back keys, which the list's own region takes: they start on the list's row, which the switch
    // takes away.
    struct Step {
        const char* name;
        std::function<void()> keys;
        QString key;
        QString afterDown;
        bool fromNewList = true;
    };
    const Step steps[] = {
        {"Ctrl+2", [&] { Press(Qt::Key_2, Qt::ControlModifier); }, u"list:today"_qs, u"Water the ferns"_qs},
        {"Ctrl+1", [&] { Press(Qt::Key_1, Qt::ControlModifier); }, u"list:inbox"_qs, u"Call the plumber"_qs},
        {"Alt+Left", [&] { Press(Qt::Key_Left, Qt::AltModifier); }, u"list:today"_qs, u"Water the ferns"_qs, false},
        {"quick find",
         [&] {
             Press(Qt::Key_F, Qt::ControlModifier);
             Type(u"Shed"_qs);
             Controls::QuickFind* find = shell.QuickFind().Host().Content();
             ASSERT_TRUE(RunUntil(nullptr, [&] {
                 return find->SelectedIndex() >= 0 && find->Shown()[find->SelectedIndex()].Key == u"project:s1"_qs;
             }));
             Press(Qt::Key_Return);
             ASSERT_TRUE(RunUntil(nullptr, [&] { return shell.CurrentKey() == u"project:s1"_qs && FocusInList(); }));
         },
         u"project:s1"_qs, u"Oil the hinges"_qs},
        {"Ctrl+Left", [&] { Press(Qt::Key_Left, Qt::ControlModifier); }, u"list:today"_qs, u"Water the ferns"_qs,
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.fromNewList) {
            newList->setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), newList);
        } else {
            ASSERT_TRUE(FocusInList());
        }
        step.keys();
        QCoreApplication::processEvents();
        EXPECT_EQ(shell.CurrentKey(), step.key);
        ExpectArrowsWorkInList(step.afterDown);
    }
}

TEST_F(ShellKeyboardFlowTest, TaggingAToDoThatJustLeftTheInboxKeepsItsCardAndThePickerWithIt)
{
    ShellPage& shell = Show();
    ASSERT_EQ(shell.CurrentKey(), u"list:inbox"_qs);
    List()->FocusHome(u"test"_qs);

    // Ctrl+N, "Buy milk", Esc: stored, and the keyboard is back on its row
    Press(Qt::Key_N, Qt::ControlModifier);
    Type(u"Buy milk"_qs);
    Press(Qt::Key_Escape);
    Settle();
    ASSERT_NE(Item(u"Buy milk"_qs), nullptr);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return FocusInList(); })) << FocusName().toStdString();
    TodoItem* milk = Item(u"Buy milk"_qs);

    // Enter, Ctrl+S, "tomorrow", Enter: the row now stands under the departures notice, its card open
    Press(Qt::Key_Return);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(OpenPicker(), nullptr);
    Type(u"tomorrow"_qs);
    Press(Qt::Key_Return);
    Settle();
    ASSERT_EQ(List()->Rows().Departures(), QList<TodoItem*>{milk});
    ASSERT_EQ(List()->Rows().DepartureNotice()->Message(), u"1 to-do moved out of the Inbox"_qs);
    ASSERT_EQ(List()->ExpandedTodo(), milk);

    // Ctrl+Shift+T, "errands", Enter: the tag is stored, the card stays open with its picker
    Press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<Controls::PopupHost> picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    Type(u"errands"_qs);
    Press(Qt::Key_Return);
    Settle();
    EXPECT_EQ(TagTitleOf(u"Buy milk"_qs), u"errands"_qs);
    EXPECT_EQ(List()->ExpandedTodo(), milk);
    EXPECT_EQ(List()->Rows().Departures(), QList<TodoItem*>{milk});
    ASSERT_TRUE(picker && picker->isVisible());

    // Esc closes the picker into the card, Esc again closes the card onto its row
    Press(Qt::Key_Escape);
    EXPECT_FALSE(picker && picker->isVisible());
    Press(Qt::Key_Escape);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Closed; }));
    ASSERT_TRUE(RunUntil(nullptr, [&] { return FocusInList(); })) << FocusName().toStdString();
    EXPECT_EQ(List()->ExpandedTodo(), nullptr);
}

TEST_F(ShellKeyboardFlowTest, APickerClosesWhenItsCardOrRowGoesAwayAndTheKeyboardReturnsToTheList)
{
    struct Case {
        const char* name;
        bool card;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"card When", true, Qt::Key_S, Qt::ControlModifier},
        {"card tags", true, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier},
        {"row When", false, Qt::Key_S, Qt::ControlModifier},
        {"row tags", false, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier},
    };
    InboxTodo(u"k"_qs, u"Keep me"_qs);
    ShellPage& shell = Show();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = u"gone"_qs + QString::number(++n);
        InboxTodo(id, u"Goes away"_qs);
        Settle();
        TodoItem* item = Item(u"Goes away"_qs);
        ASSERT_NE(item, nullptr);
        List()->SelectOnly(item);
        ASSERT_TRUE(List()->FocusHome(u"test"_qs));
        if (c.card) {
            Press(Qt::Key_Return);
            ASSERT_TRUE(
                RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
        }
        Press(c.key, c.modifiers);
        QPointer<Controls::PopupHost> picker = OpenPicker();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->isVisible());

        // another device trashes the to-do: its row leaves the list for good
        Set(u"todo"_qs, id, u"trashed"_qs, u"true"_qs);
        Settle();
        EXPECT_EQ(Item(u"Goes away"_qs), nullptr);
        EXPECT_EQ(List()->ExpandedTodo(), nullptr);
        EXPECT_FALSE(picker && picker->isVisible());
        EXPECT_TRUE(RunUntil(nullptr, [&] { return FocusInList(); }, std::chrono::seconds(2)))
            << "focus is on " << FocusName().toStdString();
        EXPECT_EQ(shell.CurrentKey(), u"list:inbox"_qs);
    }
}

// A click inside an open card on what takes no focus (the When row's clear cross, the card's frame, the
// When text) keeps the keyboard in the card, so Esc still closes it; the list row around the card, which
// takes clicks, would otherwise take the keyboard and leave Esc with nothing to close.
TEST_F(ShellKeyboardFlowTest, AClickInACardOnWhatTakesNoFocusKeepsTheKeyboardInTheCard)
{
    ShellPage& shell = Show();
    ASSERT_EQ(shell.CurrentKey(), u"list:inbox"_qs);
    const struct {
        const char* name;
        std::function<void(Controls::TodoCard&)> click;
        bool cleared;
    } cases[] = {
        {"the When clear cross",
         [](Controls::TodoCard& card) {
             QTest::mouseMove(card.WhenField(), card.WhenField()->rect().center());
             QTest::mouseClick(card.WhenClear(), Qt::LeftButton);
         },
         true},
        {"the card's frame", [](Controls::TodoCard& card) { QTest::mouseClick(&card, Qt::LeftButton, {}, {2, 2}); },
         false},
        {"the When text",
         [](Controls::TodoCard& card) {
             QTest::mouseClick(card.WhenRow(), Qt::LeftButton, {}, {1, card.WhenRow()->height() / 2});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = u"Card "_qs + QString::fromLatin1(c.name);
        List()->FocusHome(u"test"_qs);
        Press(Qt::Key_N, Qt::ControlModifier);
        Type(title);
        Press(Qt::Key_Escape);
        Settle();
        ASSERT_TRUE(RunUntil(nullptr, [&] { return FocusInList(); })) << FocusName().toStdString();
        Press(Qt::Key_Return);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
        Press(Qt::Key_S, Qt::ControlModifier);
        ASSERT_NE(OpenPicker(), nullptr);
        Type(u"tomorrow"_qs);
        Press(Qt::Key_Return);
        Settle();
        Controls::TodoCard* card = nullptr;
        for (auto* shown : shell.findChildren<Controls::TodoCard*>())
            if (shown->isVisible())
                card = shown;
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(card->WhenRow()->isVisible());
        ASSERT_TRUE(card->isAncestorOf(QApplication::focusWidget())) << FocusName().toStdString();

        c.click(*card);
        Settle();
        EXPECT_EQ(card->WhenRow()->isVisible(), !c.cleared);
        EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget())) << FocusName().toStdString();
        Press(Qt::Key_Escape);
        EXPECT_TRUE(
            RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Closed; }));
        EXPECT_TRUE(RunUntil(nullptr, [&] { return FocusInList(); })) << FocusName().toStdString();
    }
}

// The Repeat dialog (Ctrl+Shift+R on a row) and the keyboard help (F1) are windows of their own. Closed
// by Escape or OK, they give the keyboard back to the row that had it, so Down moves on at once: the
// offscreen platform, like an X server without a window manager, activates no window after one closed.
TEST_F(ShellKeyboardFlowTest, TheRepeatDialogAndTheKeyboardHelpGiveTheKeyboardBackToTheRow)
{
    InboxTodo(u"t1"_qs, u"Water plants"_qs);
    InboxTodo(u"t2"_qs, u"Pay rent"_qs);
    ShellPage& shell = Show();
    ASSERT_EQ(shell.CurrentKey(), u"list:inbox"_qs);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Item(u"Water plants"_qs) && Item(u"Pay rent"_qs); }));

    struct Case {
        const char* Name;
        std::function<void()> Open;
        std::function<QWidget*()> Opened;
        Qt::Key Close;
    };
    const auto dialog = [] { return QApplication::activeModalWidget(); };
    const auto help = [] { return static_cast<QWidget*>(KeyboardHelpWindow::Current()); };
    // OK last: the repeat it writes may take the row out of the Inbox.
    const Case cases[] = {
        {"Repeat, Escape", [&] { Press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier); }, dialog,
         Qt::Key_Escape},
        {"keyboard help, Escape", [&] { Press(Qt::Key_F1); }, help, Qt::Key_Escape},
        {"Repeat, OK", [&] { Press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier); }, dialog, Qt::Key_Return},
    };
    const auto closeHelp = qScopeGuard([] { KeyboardHelpWindow::CloseIfOpen(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        List()->SelectOnly(Item(u"Water plants"_qs));
        ASSERT_TRUE(List()->FocusHome(u"test"_qs));
        ASSERT_TRUE(RunUntil(nullptr, [&] { return FocusInList(); }));
        QWidget* row = QApplication::focusWidget();

        c.Open();
        QWidget* opened = nullptr;
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            opened = c.Opened();
            return opened && opened->isVisible() && QApplication::activeWindow() == opened;
        })) << "nothing opened over the list";
        ASSERT_FALSE(FocusInList());
        const QPointer<QWidget> gone(opened);
        QTest::keyClick(QApplication::focusWidget(), c.Close);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return !gone || !gone->isVisible(); })) << "it stayed open";
        Settle();
        EXPECT_TRUE(RunUntil(nullptr, [&] { return QApplication::activeWindow() == window; }))
            << "no window is active";
        if (c.Close == Qt::Key_Return) {
            EXPECT_TRUE(RunUntil(nullptr, [&] { return FocusInList(); }))
                << "focus is on " << FocusName().toStdString();
            continue;
        }
        EXPECT_TRUE(RunUntil(nullptr, [&] { return QApplication::focusWidget() == row; }))
            << "focus is on " << FocusName().toStdString();
        ExpectArrowsWorkInList(u"Pay rent"_qs);
    }
}

// Closed while the user works in the main window again, the keyboard help leaves the keyboard where the
// user put it.
TEST_F(ShellKeyboardFlowTest, TheKeyboardHelpClosedFromAfarLeavesTheKeyboardWhereItIs)
{
    InboxTodo(u"t1"_qs, u"Water plants"_qs);
    ShellPage& shell = Show();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Item(u"Water plants"_qs) != nullptr; }));
    List()->SelectOnly(Item(u"Water plants"_qs));
    ASSERT_TRUE(List()->FocusHome(u"test"_qs));
    Press(Qt::Key_F1);
    ASSERT_NE(KeyboardHelpWindow::Current(), nullptr);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::activeWindow() == KeyboardHelpWindow::Current(); }));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* newTodo = shell.findChild<QToolButton*>(u"NewTodoButton"_qs);
    ASSERT_NE(newTodo, nullptr);
    newTodo->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return newTodo->hasFocus(); }));
    KeyboardHelpWindow::CloseIfOpen();
    QCoreApplication::processEvents();
    Settle();
    EXPECT_EQ(KeyboardHelpWindow::Current(), nullptr);
    EXPECT_TRUE(newTodo->hasFocus()) << "focus is on " << FocusName().toStdString();
}

// A dialog or the keyboard help whose opener has gone by the time it closes (deleted, or the row a
// pulled change took out of the list) gives the keyboard to the list: to its selected row when there is
// one, else to the list itself, so the arrow keys work at once.
TEST_F(ShellKeyboardFlowTest, AClosingDialogOrKeyboardHelpWhoseOpenerHasGoneGivesTheKeyboardToTheList)
{
    InboxTodo(u"t1"_qs, u"Water plants"_qs);
    InboxTodo(u"t2"_qs, u"Pay rent"_qs);
    ShellPage& shell = Show();
    ASSERT_EQ(shell.CurrentKey(), u"list:inbox"_qs);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Item(u"Water plants"_qs) && Item(u"Pay rent"_qs); }));

    enum class Opens { Dialog, Help };
    enum class Opener {
        Deleted,        // a control of the window, deleted while the dialog is open
        RowTrashed      // the focused row, whose to-do another device trashes meanwhile
    };
    enum class Closes { Escape, CancelButton };
    struct Case {
        const char* name;
        Opens opens;
        Opener opener;
        Closes closes;
        // The rows selected when it opens ("Goes away" is the row trashed) and the row that has the
        // keyboard afterwards (none: the list itself, or the row the list selected in place of the one
        // that left).
        QStringList selected;
        std::optional<QString> focused;
    };
    const Case cases[] = {
        {"dialog, opener deleted, Escape, a row selected", Opens::Dialog, Opener::Deleted, Closes::Escape,
         {u"Water plants"_qs}, u"Water plants"_qs},
        {"dialog, opener deleted, Cancel, a row selected", Opens::Dialog, Opener::Deleted, Closes::CancelButton,
         {u"Water plants"_qs}, u"Water plants"_qs},
        {"dialog, opener deleted, Escape, no row selected", Opens::Dialog, Opener::Deleted, Closes::Escape, {},
         std::nullopt},
        {"keyboard help, opener deleted, Escape, a row selected", Opens::Help, Opener::Deleted, Closes::Escape,
         {u"Water plants"_qs}, u"Water plants"_qs},
        {"keyboard help, opener deleted, Escape, no row selected", Opens::Help, Opener::Deleted, Closes::Escape, {},
         std::nullopt},
        {"dialog from a row trashed meanwhile, another row selected", Opens::Dialog, Opener::RowTrashed,
         Closes::Escape, {u"Water plants"_qs, u"Goes away"_qs}, u"Water plants"_qs},
        {"keyboard help from a row trashed meanwhile, the list selecting a neighbour", Opens::Help, Opener::RowTrashed,
         Closes::Escape, {u"Goes away"_qs}, std::nullopt},
    };
    const auto closeHelp = qScopeGuard([] { KeyboardHelpWindow::CloseIfOpen(); });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString goneId = u"gone"_qs + QString::number(++n);
        if (c.opener == Opener::RowTrashed) {
            InboxTodo(goneId, u"Goes away"_qs);
            Settle();
            ASSERT_TRUE(RunUntil(nullptr, [&] { return Item(u"Goes away"_qs) != nullptr; }));
        }
        QList<QObject*> rows;
        for (const QString& title : c.selected)
            rows.append(Item(title));
        List()->SelectOnly(rows);
        ASSERT_EQ(SelectedTitles().size(), c.selected.size());

        QPointer<QWidget> opener;
        if (c.opener == Opener::Deleted) {
            auto* button = new QPushButton(u"Open"_qs, window);
            button->setGeometry(4, 4, 80, 24);
            button->show();
            button->raise();
            button->setFocus(Qt::OtherFocusReason);
            opener = button;
        } else {
            // The row about to go has the keyboard.
            Views::RowContainer* container = List()->ListControl()->ContainerFor(Item(u"Goes away"_qs));
            ASSERT_NE(container, nullptr);
            container->setFocus(Qt::OtherFocusReason);
            opener = container;
        }
        ASSERT_TRUE(RunUntil(nullptr, [&] { return opener && opener->hasFocus(); }));

        QWidget* opened = nullptr;
        QFuture<Controls::ContentDialogResult> answer;
        Controls::ContentDialogService dialogs;
        if (c.opens == Opens::Dialog) {
            Controls::ContentDialogRequest request;
            request.Title = u"Empty the Trash?"_qs;
            request.Content = u"Gone for good."_qs;
            request.PrimaryButtonText = u"Empty"_qs;
            request.CloseButtonText = u"Cancel"_qs;
            answer = dialogs.ShowAsync(opener, request);
        } else {
            Press(Qt::Key_F1);
        }
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            opened = c.opens == Opens::Dialog ? QApplication::activeModalWidget()
                                              : static_cast<QWidget*>(KeyboardHelpWindow::Current());
            return opened && opened->isVisible() && QApplication::activeWindow() == opened;
        })) << "nothing opened over the list";

        if (c.opener == Opener::Deleted) {
            delete opener.data();
        } else {
            // another device trashes the to-do: its row leaves the list
            Set(u"todo"_qs, goneId, u"trashed"_qs, u"true"_qs);
            Settle();
            ASSERT_EQ(Item(u"Goes away"_qs), nullptr);
        }
        ASSERT_TRUE(opened->isVisible());
        ASSERT_FALSE(FocusInList());

        const QPointer<QWidget> gone(opened);
        if (c.closes == Closes::Escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(opened->findChild<QPushButton*>(u"CloseButton"_qs), Qt::LeftButton);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return !gone || !gone->isVisible(); })) << "it stayed open";
        Settle();
        EXPECT_TRUE(RunUntil(nullptr, [&] { return QApplication::activeWindow() == window; }))
            << "no window is active";
        EXPECT_TRUE(RunUntil(nullptr, [&] { return FocusInList(); })) << "focus is on " << FocusName().toStdString();
        auto* container = qobject_cast<Views::RowContainer*>(QApplication::focusWidget());
        if (c.focused) {
            ASSERT_NE(container, nullptr) << "focus is on " << FocusName().toStdString();
            EXPECT_EQ(container->Row(), Item(*c.focused));
            EXPECT_EQ(SelectedTitles(), QStringList{*c.focused});
            if (*c.focused == u"Water plants"_qs)
                ExpectArrowsWorkInList(u"Pay rent"_qs);
        } else if (c.opener == Opener::Deleted) {
            EXPECT_TRUE(SelectedTitles().isEmpty());
        } else {
            // The list selected a neighbour in place of the row that left: that row has the keyboard.
            ASSERT_EQ(SelectedTitles().size(), 1);
            ASSERT_NE(container, nullptr) << "focus is on " << FocusName().toStdString();
            EXPECT_EQ(container->Row(), Item(SelectedTitles().first()));
        }
        if (c.opens == Opens::Dialog) {
            EXPECT_TRUE(RunUntil(nullptr, [&] { return answer.isFinished(); }));
        }
    }
}

// A click on a row below an open card selects that row and gives it the keyboard, whatever card is
// open and whatever it holds: a stored to-do's, a new to-do's with a typed title (stored as the card
// closes) or an untouched new to-do's (which goes away as the card closes), in Anytime, Today and a
// project. Ctrl+K then completes the clicked row and nothing else.
TEST_F(ShellKeyboardFlowTest, AClickOnARowBelowAnOpenCardSelectsThatRowAndCtrlKCompletesIt)
{
    enum class Card { Stored, TypedDraft, UntouchedDraft };
    const struct {
        const char* name;
        QString key;
        std::optional<QString> when;
        std::optional<QString> project;
    } lists[] = {{"Anytime", u"list:anytime"_qs, std::nullopt, std::nullopt},
                 {"Today", u"list:today"_qs, u"2024-05-01"_qs, std::nullopt},
                 {"a project", u"project:garden"_qs, std::nullopt, u"garden"_qs}};
    const struct {
        const char* name;
        Card card;
    } cards[] = {{"the first row's own card (Return)", Card::Stored},
                 {"a new to-do's card with a typed title (Ctrl+N)", Card::TypedDraft},
                 {"a new to-do's card with nothing typed (Ctrl+N)", Card::UntouchedDraft}};
    // each case has rows of its own in its list, "Case <n> Alpha" to "Case <n> Charlie"
    Project(u"garden"_qs, u"Garden"_qs);
    QStringList open;
    int n = 0;
    for (const auto& list : lists)
        for (int i = 0; i < static_cast<int>(std::size(cards)); ++i) {
            ++n;
            for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
                open.append(u"Case "_qs + QString::number(n) + u' ' + QString::fromLatin1(name));
                Todo(u"click"_qs + QString::number(n) + u'-' + QString::fromLatin1(name), open.back(), list.when,
                     std::nullopt, list.project);
            }
        }
    ShellPage& shell = Show();
    window->resize(1000, 700);
    const auto openTitles = [] {
        QStringList titles;
        for (const auto& todo : AppData::Store()->OpenTodos())
            titles.append(todo.Title.value_or(QString()));
        titles.sort();
        return titles;
    };
    const auto clickRow = [&](TodoItem* row) {
        List()->ListControl()->ScrollIntoView(row);
        List()->ListControl()->LayoutNow();
        Views::RowContainer* container = List()->ListControl()->ContainerFor(row);
        ASSERT_NE(container, nullptr) << row->Title().toStdString();
        QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, QPoint(container->width() / 2, 10));
        QCoreApplication::processEvents();
    };
    n = 0;
    for (const auto& list : lists)
        for (const auto& c : cards) {
            SCOPED_TRACE(std::string(list.name) + ", " + c.name);
            const QString prefix = u"Case "_qs + QString::number(++n) + u' ';
            shell.Select(list.key);
            ASSERT_TRUE(RunUntil(nullptr, [&] { return Item(prefix + u"Alpha"_qs) && Item(prefix + u"Charlie"_qs); }));
            Settle();
            const auto caseRow = [&](QObject* row) {
                auto* todo = qobject_cast<TodoItem*>(row);
                return todo && todo->Title().startsWith(prefix) ? todo : nullptr;
            };
            // nothing selected, so the click selects the row and opens no card
            List()->ListControl()->ClearSelection();

            // a click on the case's first row as the list shows them
            TodoItem* first = nullptr;
            for (QObject* row : List()->Items().Rows())
                if ((first = caseRow(row)))
                    break;
            ASSERT_NE(first, nullptr);
            clickRow(first);
            ASSERT_EQ(SelectedTitles().join(u", ").toStdString(), first->Title().toStdString());
            const QString draftTitle = u"Draft "_qs + QString::number(n);
            if (c.card == Card::Stored) {
                Press(Qt::Key_Return);
            } else {
                Press(Qt::Key_N, Qt::ControlModifier);
                ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->IsNewTodoOpen(); }));
                if (c.card == Card::TypedDraft) {
                    Type(draftTitle);
                    open.append(draftTitle);
                }
            }
            ASSERT_TRUE(
                RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
            ASSERT_EQ(List()->ExpandedTodo() == first, c.card == Card::Stored);

            // a click on the row below the card
            const QList<QObject*> rows = List()->Items().Rows();
            TodoItem* belowRow = caseRow(rows.value(rows.indexOf(List()->ExpandedTodo()) + 1));
            ASSERT_NE(belowRow, nullptr) << "no row of the case below the card";
            ASSERT_NE(belowRow, first);
            const QString below = belowRow->Title();
            clickRow(belowRow);
            Settle();
            EXPECT_EQ(List()->ExpandedTodo(), nullptr);
            EXPECT_FALSE(List()->IsNewTodoOpen());
            EXPECT_EQ(SelectedTitles().join(u", ").toStdString(), below.toStdString());
            auto* focused = qobject_cast<Views::RowContainer*>(QApplication::focusWidget());
            ASSERT_NE(focused, nullptr) << "focus is on " << FocusName().toStdString();
            EXPECT_EQ(focused->Row(), Item(below));

            // Ctrl+K completes the clicked row alone; a typed new to-do is stored, an untouched one
            // leaves no to-do behind
            Press(Qt::Key_K, Qt::ControlModifier);
            Settle();
            open.removeAll(below);
            open.sort();
            const QStringList stillOpen = openTitles();
            EXPECT_EQ(stillOpen.join(u", ").toStdString(), open.join(u", ").toStdString());
            // the next case starts from what this one left
            open = stillOpen;
            List()->FocusHome(u"test"_qs);
        }
}

// An untouched new to-do's card closed by anything but a click on a row (Escape, a click on the
// list's blank area) leaves no to-do behind and selects the row that was selected before Ctrl+N again,
// so Ctrl+K completes that row.
TEST_F(ShellKeyboardFlowTest, AnUntouchedNewToDoClosedOtherwiseSelectsTheRowSelectedBeforeAgain)
{
    enum class Close { Escape, BlankArea };
    const struct {
        const char* name;
        Close close;
    } cases[] = {{"Escape", Close::Escape}, {"a click on the list's blank area", Close::BlankArea}};
    QStringList open;
    for (int n = 1; n <= 2; ++n)
        for (const char* name : {"Alpha", "Bravo"}) {
            const QString title = QString::fromLatin1(name) + u' ' + QString::number(n);
            Todo(title, title);
            open.append(title);
        }
    ShellPage& shell = Show();
    window->resize(1000, 700);
    shell.Select(u"list:anytime"_qs);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Item(u"Alpha 1"_qs) && Item(u"Bravo 2"_qs); }));
    Settle();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = u"Alpha "_qs + QString::number(++n);
        // nothing selected, so the click selects the row and opens no card
        List()->ListControl()->ClearSelection();
        List()->ListControl()->LayoutNow();
        Views::RowContainer* container = List()->ListControl()->ContainerFor(Item(first));
        ASSERT_NE(container, nullptr);
        QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, QPoint(container->width() / 2, 10));
        QCoreApplication::processEvents();
        ASSERT_EQ(SelectedTitles(), QStringList{first});
        Press(Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
        ASSERT_TRUE(List()->IsNewTodoOpen());

        if (c.close == Close::Escape) {
            Press(Qt::Key_Escape);
        } else {
            QWidget* viewport = List()->ListControl()->viewport();
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                              QPoint(viewport->width() / 2, viewport->height() - 4));
        }
        Settle();
        EXPECT_EQ(List()->ExpandedTodo(), nullptr);
        EXPECT_FALSE(List()->IsNewTodoOpen());
        EXPECT_EQ(SelectedTitles().join(u", ").toStdString(), first.toStdString());
        EXPECT_TRUE(FocusInList()) << "focus is on " << FocusName().toStdString();

        Press(Qt::Key_K, Qt::ControlModifier);
        Settle();
        open.removeAll(first);
        QStringList stillOpen;
        for (const auto& todo : AppData::Store()->OpenTodos())
            stillOpen.append(todo.Title.value_or(QString()));
        stillOpen.sort();
        open.sort();
        EXPECT_EQ(stillOpen.join(u", ").toStdString(), open.join(u", ").toStdString());
        List()->FocusHome(u"test"_qs);
    }
}

// The keyboard the user puts into the search box stays there while the typed text refreshes the
// results: the list, whose selected row the new results leave out, takes it neither to itself nor to
// a row. So after a Repeat dialog whose row another device trashed meanwhile (the keyboard went back
// to the list, which selected a neighbour), as after a plain click on a row.
TEST_F(ShellKeyboardFlowTest, TheSearchBoxKeepsTheKeyboardWhileItsTextEmptiesTheResults)
{
    enum class Before { RepeatDialogOverATrashedRow, ClickOnARow };
    const struct {
        const char* name;
        Before before;
    } cases[] = {{"a Repeat dialog whose row was trashed, closed by Escape", Before::RepeatDialogOverATrashedRow},
                 {"a click on a row", Before::ClickOnARow}};
    ShellPage& shell = Show();
    QLineEdit* search = shell.Header()->SearchBox();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString prefix = u"hb"_qs + QString::number(++n) + u'-';
        for (int i = 1; i <= 4; ++i)
            Todo(prefix + QString::number(i), u"HB row "_qs + QString::number(i));
        shell.Select(u"search:HB row"_qs);
        Settle();
        ASSERT_EQ(search->text(), u"HB row"_qs);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return Item(u"HB row 2"_qs) && Item(u"HB row 4"_qs); }));

        if (c.before == Before::RepeatDialogOverATrashedRow) {
            List()->SelectOnly(Item(u"HB row 2"_qs));
            ASSERT_TRUE(List()->FocusHome(u"test"_qs));
            Press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
            QWidget* dialog = nullptr;
            ASSERT_TRUE(RunUntil(nullptr, [&] {
                dialog = QApplication::activeModalWidget();
                return dialog && dialog->isVisible() && QApplication::activeWindow() == dialog;
            })) << "the Repeat dialog did not open";
            // another device trashes the row: the pulled change refreshes the list under the dialog
            Set(u"todo"_qs, prefix + u"2"_qs, u"trashed"_qs, u"true"_qs);
            Settle();
            ASSERT_EQ(Item(u"HB row 2"_qs), nullptr);
            const QPointer<QWidget> gone(dialog);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(RunUntil(nullptr, [&] { return !gone || !gone->isVisible(); })) << "it stayed open";
            // the keyboard is back in the list once the window is active again
            ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::activeWindow() == window && FocusInList(); }))
                << "focus is on " << FocusName().toStdString();
        } else {
            Views::RowContainer* container = List()->ListControl()->ContainerFor(Item(u"HB row 2"_qs));
            ASSERT_NE(container, nullptr);
            QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, QPoint(container->width() / 2, 10));
            ASSERT_EQ(SelectedTitles(), QStringList{u"HB row 2"_qs});
        }
        ASSERT_EQ(SelectedTitles().size(), 1);

        // a click into the search box after its text, then a letter that leaves no result, then another
        QTest::mouseClick(search, Qt::LeftButton, {},
                          QPoint(search->fontMetrics().horizontalAdvance(search->text()) + 12, search->height() / 2));
        ASSERT_EQ(QApplication::focusWidget(), search) << "focus is on " << FocusName().toStdString();
        QTest::keyClick(window->windowHandle(), Qt::Key_X);
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), search) << "focus is on " << FocusName().toStdString();
        EXPECT_TRUE(SelectedTitles().isEmpty());
        QTest::keyClick(window->windowHandle(), Qt::Key_Y);
        Settle();
        EXPECT_EQ(search->text(), u"HB rowxy"_qs);
        EXPECT_EQ(QApplication::focusWidget(), search) << "focus is on " << FocusName().toStdString();
        EXPECT_FALSE(shell.QuickFind().IsOpen());
        EXPECT_EQ(shell.CurrentKey(), u"search:HB rowxy"_qs);

        // the next case starts with rows of its own
        if (shell.QuickFind().IsOpen())
            Press(Qt::Key_Escape);
        for (int i = 1; i <= 4; ++i)
            Set(u"todo"_qs, prefix + QString::number(i), u"trashed"_qs, u"true"_qs);
        Settle();
    }
}

// The list's tag picker, for a selected row (Ctrl+Shift+T on it), in a to-do's open card and in a new
// to-do's card (its Tags button): three tags picked, the second removed by a click on its cross and a
// fourth name typed at once, without a click into the box first. The box has kept the keyboard, so the
// name becomes a tag and the to-do is stored with three tags.
TEST_F(ShellKeyboardFlowTest, ANameTypedInTheTagPickerAtOnceAfterAClickOnACrossIsPicked)
{
    enum class Where { Row, Card, NewToDoCard };
    const struct {
        const char* name;
        Where where;
    } cases[] = {{"a selected row's picker", Where::Row},
                 {"an open card's picker", Where::Card},
                 {"a new to-do's card's picker", Where::NewToDoCard}};
    const auto tagTitles = [](const QString& todoTitle) {
        const auto store = AppData::Store();
        QStringList titles;
        for (const auto& todo : store->OpenTodos())
            if (todo.Title == todoTitle)
                for (const QString& id : Quillmere::Tasks::Sync::Client::TagTree::ParseIds(todo.Tags))
                    for (const auto& tag : store->Tags())
                        if (tag.Id == id)
                            titles.append(tag.Title.value_or(QString()));
        titles.sort();
        return titles;
    };
    // the stored to-dos the cases tag, "Tagged <n>"
    for (int n = 1; n <= static_cast<int>(std::size(cases)); ++n)
        if (cases[n - 1].where != Where::NewToDoCard)
            Todo(u"tagged"_qs + QString::number(n), u"Tagged "_qs + QString::number(n));
    ShellPage& shell = Show();
    shell.Select(u"list:anytime"_qs);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString suffix = u' ' + QString::number(++n);
        const QString title = u"Tagged"_qs + suffix;
        if (c.where == Where::NewToDoCard) {
            ASSERT_TRUE(List()->FocusHome(u"test"_qs));
            Press(Qt::Key_N, Qt::ControlModifier);
            ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->IsNewTodoOpen(); }));
            Type(title);
        } else {
            ASSERT_TRUE(RunUntil(nullptr, [&] { return Item(title) != nullptr; }));
            List()->SelectOnly(Item(title));
            ASSERT_TRUE(List()->FocusHome(u"test"_qs));
            if (c.where == Where::Card)
                Press(Qt::Key_Return);
        }
        if (c.where != Where::Row) {
            ASSERT_TRUE(
                RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
        }

        // Ctrl+Shift+T opens the picker for the selected to-do, in an open card the card's own. A new
        // to-do's card's Tags button opens its picker. Once a tag is chosen the card's tags row takes the
        // button's place, and the picker goes on there.
        QPointer<Controls::PopupHost> popup;
        Controls::TagPicker* picker = nullptr;
        QLineEdit* box = nullptr;
        const auto openPicker = [&] {
            if (c.where == Where::NewToDoCard) {
                Controls::TodoCard* card = nullptr;
                for (auto* shown : shell.findChildren<Controls::TodoCard*>())
                    if (shown->isVisible())
                        card = shown;
                ASSERT_NE(card, nullptr);
                QAbstractButton* opener = card->TagsField()->isVisible()
                                              ? static_cast<QAbstractButton*>(card->TagsField())
                                              : card->findChild<QToolButton*>(u"AddTags"_qs);
                ASSERT_TRUE(opener && opener->isVisible());
                QTest::mouseClick(opener, Qt::LeftButton);
            } else {
                Press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
            }
            ASSERT_TRUE(RunUntil(nullptr, [&] {
                popup = qobject_cast<Controls::PopupHost*>(QApplication::activePopupWidget());
                return popup && popup->isVisible();
            })) << "no picker opened";
            picker = qobject_cast<Controls::TagPicker*>(popup->Content());
            ASSERT_NE(picker, nullptr);
            box = picker->Filter()->FilterBox();
            ASSERT_EQ(QApplication::focusWidget(), box) << "focus is on " << FocusName().toStdString();
        };
        openPicker();
        if (HasFatalFailure())
            return;

        QStringList names;
        for (const char* name : {"first", "second", "third"}) {
            names.append(QString::fromLatin1(name) + suffix);
            Type(names.back());
            Press(Qt::Key_Return);
            Settle();
            ASSERT_TRUE(popup && popup->isVisible()) << "the picker closed";
            // the picked tag shows among the assigned ones, with its cross
            ASSERT_TRUE(RunUntil(nullptr, [&] {
                const QStringList ids = picker->TagIds();
                return ids.size() == names.size() &&
                       picker->findChild<QToolButton*>(Controls::TagPicker::RemoveButtonId(ids.back())) != nullptr;
            })) << names.back().toStdString();
        }
        auto* cross = picker->findChild<QToolButton*>(Controls::TagPicker::RemoveButtonId(picker->TagIds().value(1)));
        ASSERT_NE(cross, nullptr);
        ASSERT_TRUE(cross->isVisible());
        QTest::mouseClick(cross, Qt::LeftButton);
        const QString fourth = u"fourth"_qs + suffix;
        Type(fourth);
        Press(Qt::Key_Return);
        Settle();
        ASSERT_TRUE(popup && popup->isVisible()) << "the picker closed";
        EXPECT_EQ(QApplication::focusWidget(), box) << "focus is on " << FocusName().toStdString();
        EXPECT_TRUE(box->text().isEmpty()) << box->text().toStdString();
        EXPECT_EQ(picker->TagIds().size(), 3);

        // Escape closes the picker; a card is closed too, which stores the new to-do
        Press(Qt::Key_Escape);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return !popup || !popup->isVisible(); })) << "Escape left the picker open";
        if (c.where != Where::Row) {
            ASSERT_TRUE(
                RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
            Press(Qt::Key_Escape);
            ASSERT_TRUE(
                RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Closed; }));
        }
        Settle();
        QStringList expected{names[0], names[2], fourth};
        expected.sort();
        EXPECT_EQ(tagTitles(title).join(u", ").toStdString(), expected.join(u", ").toStdString());
        EXPECT_TRUE(AppData::Store()->TodoById(Item(title) ? Item(title)->Id() : QString()).has_value());
    }
}
