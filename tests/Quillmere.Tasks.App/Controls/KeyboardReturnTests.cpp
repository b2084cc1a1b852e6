// A dialog or a window of its own gives the keyboard back when it closes: to the control that opened
// it while that control stands as it was, else to the home its window named.

#include "Quillmere.Tasks.App/Controls/KeyboardReturn.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using Quillmere::Tasks::App::Controls::KeyboardReturn;
using Quillmere::Testing::WaitUntil;

namespace {

// What becomes of the opener while the dialog or window is open. NoneHadTheKeyboard differs: it is
// set up beforehand, by clearing the focus.
enum class OpenerFate { Stays, Destroyed, HiddenAndShownAgain, Disabled, NoneHadTheKeyboard };
// Where the keyboard must end up. Nothing means that the home did not run and the list did not get
// the focus.
enum class Expect { Opener, Home, Nothing };

// The focused control's object name, for failure messages and for comparing. "none" stands for no
// focused control, and no control in these tests bears that name.
QString FocusName()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("none");
}

} // namespace

// Each row builds a window with a list (the home) and an opener, opens a dialog or separate window
// over it, changes the opener as the row says, and closes it. Both the focus and the number of
// home runs are checked, so a list that got the focus by some other way does not pass for a
// working home.
TEST(KeyboardReturn, AGoneOpenerGivesTheKeyboardToTheHomeItsWindowNamed)
{
    struct Case {
        const char* name;
        bool ownWindow; // a window of its own (the keyboard help) rather than a dialog over the window
        OpenerFate fate;
        bool home;
        Expect expect;
    };
    const Case cases[] = {
        {"dialog, opener stays", false, OpenerFate::Stays, true, Expect::Opener},
        {"dialog, opener destroyed", false, OpenerFate::Destroyed, true, Expect::Home},
        {"own window, opener destroyed", true, OpenerFate::Destroyed, true, Expect::Home},
        {"own window, opener stays", true, OpenerFate::Stays, true, Expect::Opener},
        {"dialog, opener hidden and shown again", false, OpenerFate::HiddenAndShownAgain, true, Expect::Home},
        {"own window, opener hidden and shown again", true, OpenerFate::HiddenAndShownAgain, true, Expect::Home},
        {"dialog, opener disabled", false, OpenerFate::Disabled, true, Expect::Home},
        {"dialog, nothing had the keyboard", false, OpenerFate::NoneHadTheKeyboard, true, Expect::Home},
        {"dialog, opener destroyed, no home", false, OpenerFate::Destroyed, false, Expect::Nothing},
        {"own window, opener destroyed, no home", true, OpenerFate::Destroyed, false, Expect::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* list = new QListWidget(&window);
        list->setObjectName(u"list"_qs);
        // A QPointer turns null when the button is deleted, so the waits below can test it without
        // touching a dead widget.
        QPointer<QPushButton> opener = new QPushButton(u"Open"_qs, &window);
        opener->setObjectName(u"opener"_qs);
        layout->addWidget(list);
        layout->addWidget(opener);
        int homeRuns = 0;
        // Named and then taken back: the window names none.
        KeyboardReturn::SetHome(&window, [&] {
            ++homeRuns;
            list->setFocus(Qt::OtherFocusReason);
        });
        // An empty function replaces the one just set. If the earlier one still ran, homeRuns
        // would leave 0 and the "no home" rows would fail.
        if (!c.home)
            KeyboardReturn::SetHome(&window, {});
        window.show();
        window.activateWindow();
        // Activation arrives later through the event loop, and QApplication reports a focused
        // widget only within an active window, so the focus cannot be set up and checked before
        // this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        if (c.fate == OpenerFate::NoneHadTheKeyboard) {
            // Activating a window may focus one of its controls by itself, so the focus is cleared
            // to have none when the dialog opens.
            if (QWidget* focus = QApplication::focusWidget())
                focus->clearFocus();
            ASSERT_EQ(QApplication::focusWidget(), nullptr);
        } else {
            opener->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(WaitUntil([&] { return opener->hasFocus(); }));
        }

        // Declared after the window and so destroyed before it, even when an ASSERT returns early.
        // A dialog is also the window's child, and the other order would delete it twice.
        std::unique_ptr<QWidget> over;
        // A separate window has no parent, so nothing in the widget tree leads from it back to the
        // window whose home is wanted.
        if (c.ownWindow)
            over = std::make_unique<QWidget>(nullptr, Qt::Window);
        else
            over = std::make_unique<QDialog>(&window);
        auto* inside = new QPushButton(u"Close"_qs, over.get());
        // Done while the opener still has the focus; once the new window is active, the focused
        // widget is one of its own.
        KeyboardReturn::Attach(over.get());
        over->show();
        over->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(over.get()));
        // Moves the keyboard into the new window, so that the opener has to be given it back
        // rather than simply having kept it.
        inside->setFocus(Qt::OtherFocusReason);

        switch (c.fate) {
        case OpenerFate::Destroyed: delete opener.data(); break;
        // The opener ends up visible and enabled, just as in the Stays rows, yet the home is
        // expected: its state at closing is not enough to tell the two apart. Events run in
        // between so that the hiding is fully handled before it shows again.
        case OpenerFate::HiddenAndShownAgain:
            opener->hide();
            QCoreApplication::processEvents();
            opener->show();
            break;
        // The button still exists and is visible, but Qt gives no focus to a disabled widget.
        case OpenerFate::Disabled: opener->setEnabled(false); break;
        case OpenerFate::Stays:
        case OpenerFate::NoneHadTheKeyboard: break;
        }
        QCoreApplication::processEvents();

        // Closing only hides the widget, as WA_DeleteOnClose is not set; it lives until the reset
        // at the end of the turn.
        over->close();
        QCoreApplication::processEvents();
        switch (c.expect) {
        case Expect::Opener:
            // Waited for, since the focus shows only once the window is active again.
            EXPECT_TRUE(WaitUntil([&] { return opener && opener->hasFocus(); })) << FocusName().toStdString();
            EXPECT_EQ(homeRuns, 0);
            EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
            break;
        case Expect::Home:
            // Exactly one run: a home called twice fails as well.
            EXPECT_EQ(homeRuns, 1);
            EXPECT_TRUE(WaitUntil([&] { return list->hasFocus(); })) << FocusName().toStdString();
            EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
            break;
        // These rows leave open where the keyboard goes instead, and do not check the active
        // window.
        case Expect::Nothing:
            EXPECT_EQ(homeRuns, 0);
            EXPECT_FALSE(list->hasFocus());
            break;
        }
        over.reset();
        QCoreApplication::processEvents();
    }
}

// The home waits until its window is active again. A control the user put the keyboard on in that time
// (a click into a text box, which is often what activates the window) keeps it; a click on what takes
// no keyboard, or nothing at all, leaves the keyboard to the home.
TEST(KeyboardReturn, TheHomeNeverTakesTheKeyboardFromAControlTheUserPutItOnBeforeTheWindowWasActive)
{
    // What the user does between the dialog's closing and the window's activation.
    enum class Meanwhile { Nothing, ClickIntoTextBox, ClickIntoNotesBox, ClickOnLabel, ClickThenTab };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        const char* expected; // the object name of the control with the keyboard afterwards
        int homeRuns;
    };
    // The label row expects the same as the first one: a QLabel takes no focus by default, so the
    // click changes nothing and the home runs once.
    const Case cases[] = {
        {"nothing moved", Meanwhile::Nothing, "list", 1},
        {"a click into a text box", Meanwhile::ClickIntoTextBox, "box", 0},
        {"a click into a text box's viewport", Meanwhile::ClickIntoNotesBox, "notes", 0},
        {"a click on a label", Meanwhile::ClickOnLabel, "list", 1},
        {"a click into a text box, then Tab on to the next", Meanwhile::ClickThenTab, "notes", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* list = new QListWidget(&window);
        list->setObjectName(u"list"_qs);
        // Qt's Tab order follows the order of creation, so notes, made right after box, is where
        // Tab leads from it.
        auto* box = new QLineEdit(&window);
        box->setObjectName(u"box"_qs);
        auto* notes = new QPlainTextEdit(&window);
        notes->setObjectName(u"notes"_qs);
        auto* label = new QLabel(u"A label"_qs, &window);
        label->setObjectName(u"label"_qs);
        auto* opener = new QPushButton(u"Open"_qs, &window);
        layout->addWidget(list);
        layout->addWidget(box);
        layout->addWidget(notes);
        layout->addWidget(label);
        layout->addWidget(opener);
        int homeRuns = 0;
        KeyboardReturn::SetHome(&window, [&] {
            ++homeRuns;
            list->setFocus(Qt::OtherFocusReason);
        });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        opener->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitUntil([&] { return opener->hasFocus(); }));

        auto dialog = std::make_unique<QDialog>(&window);
        new QPushButton(u"Close"_qs, dialog.get());
        KeyboardReturn::Attach(dialog.get());
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        delete opener; // what opened the dialog has gone: the keyboard is to go home
        QCoreApplication::processEvents();

        // The dialog closes; the window's activation is asked for and has not arrived yet.
        dialog->close();
        // Both checks confirm that the gap under test is still open. Running the event loop
        // between the close and the click could let the activation through and end it.
        ASSERT_FALSE(window.isActiveWindow());
        ASSERT_EQ(homeRuns, 0);
        switch (c.meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::ClickIntoTextBox:
            // QTest hands the click straight to the widget, so it moves the window's focus without
            // activating the window.
            QTest::mouseClick(box, Qt::LeftButton);
            break;
        case Meanwhile::ClickIntoNotesBox:
            // The click lands on the viewport, whose focus proxy is the text box around it, so
            // "notes" is the name expected.
            QTest::mouseClick(notes->viewport(), Qt::LeftButton);
            break;
        case Meanwhile::ClickOnLabel:
            QTest::mouseClick(label, Qt::LeftButton);
            break;
        case Meanwhile::ClickThenTab:
            QTest::mouseClick(box, Qt::LeftButton);
            // the window hands the key to its focused control, active or not
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
            // Asked of the window, which remembers its focused control while inactive;
            // QApplication::focusWidget would not report it yet.
            ASSERT_EQ(window.focusWidget(), notes);
            break;
        }
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
        // Leaves time for a home that runs late, which the rows expecting 0 runs would otherwise
        // miss.
        QTest::qWait(50);
        EXPECT_EQ(homeRuns, c.homeRuns);
        EXPECT_EQ(FocusName(), QString::fromLatin1(c.expected));
        dialog.reset();
        QCoreApplication::processEvents();
    }
}
