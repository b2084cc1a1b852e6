// A chord is the one the key was pressed with. Under lag the program handles Ctrl+N after Ctrl is up
// again; the key still carries Ctrl, and the key state answers the event in hand, not the keyboard of
// this instant.
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Keyboard;
using Quillmere::Navigation::KeyState;

namespace {

// Fixture with a shown window holding one plain focusable widget and one line edit, so a chord can
// be sent to a control that takes no text and to one that does. The dispatcher instance and the
// key state outlive a test, so SetUp and TearDown both reset the key state and TearDown takes the
// window's registration back.
class LateChord : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeyState::ResetForTesting();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        plain = new QWidget(window.get());
        plain->setFocusPolicy(Qt::StrongFocus);
        edit = new QLineEdit(window.get());
        layout->addWidget(plain);
        layout->addWidget(edit);
        KeyDispatcher::Instance().RegisterWindow(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
    }
    void TearDown() override
    {
        // Has to come before window.reset(): the dispatcher is given a raw pointer, and after the
        // reset get() would return null.
        KeyDispatcher::Instance().UnregisterWindow(window.get());
        window.reset();
        KeyState::ResetForTesting();
    }

    // Owns the two widgets below through Qt's parent link, so plain and edit dangle once it is
    // reset.
    std::unique_ptr<QWidget> window;
    QWidget* plain = nullptr;
    QLineEdit* edit = nullptr;
};

} // namespace

TEST_F(LateChord, ACtrlChordDeliveredAfterCtrlWasReleasedStillRuns)
{
    struct Case {
        const char* Name;
        ShortcutCommand Command;
        Qt::Key Key;
        QString Text;
        bool InTextBox;
    };
    // Text is what the late key event carries. Ctrl with a letter yields a control character, N
    // being the 14th letter and so 0x0e, but Ctrl+1 carries a printable "1", which the line edit
    // could insert if the chord were not taken first.
    const Case cases[] = {
        {"Ctrl+N on a plain control", ShortcutCommand::NewTodo, Qt::Key_N, QStringLiteral("\x0e"), false},
        {"Ctrl+Shift+E on a plain control", ShortcutCommand::LaterItems, Qt::Key_E, QStringLiteral("\x05"), false},
        {"Ctrl+1 in a text box", ShortcutCommand::Inbox, Qt::Key_1, QStringLiteral("1"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget* target = c.InTextBox ? static_cast<QWidget*>(edit) : plain;
        target->setFocus(Qt::OtherFocusReason);
        edit->clear();
        int runs = 0;
        const ShortcutDefinition chord = Shortcuts::Get(c.Command);
        const int id = KeyDispatcher::Instance().AddAccelerator(
            window.get(), chord,
            [&runs] {
                ++runs;
                return true;
            },
            false);
        // Ctrl (with Shift for a Shift chord) goes down and up again, so Qt's state is "nothing held";
        // then the key pressed with them arrives late, as an event that state never saw.
        const Qt::KeyboardModifiers held =
            (HasAny(chord.Modifiers, ShortcutModifiers::Shift) ? Qt::ShiftModifier : Qt::NoModifier);
        // Sent to the QWindow, these two pass through Qt's input handling, which updates
        // QGuiApplication::keyboardModifiers(). The sendEvent calls below go straight to the
        // widget and leave that state as it is.
        QTest::keyPress(window->windowHandle(), Qt::Key_Control, Qt::ControlModifier | held);
        QTest::keyRelease(window->windowHandle(), Qt::Key_Control, Qt::NoModifier);
        // Without this precondition a chord could run because Ctrl still counted as held, and the
        // case would prove nothing about lateness.
        ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
        QKeyEvent late(QEvent::KeyPress, c.Key, Qt::ControlModifier | held, c.Text);
        QApplication::sendEvent(target, &late);
        QKeyEvent release(QEvent::KeyRelease, c.Key, Qt::ControlModifier | held, c.Text);
        QApplication::sendEvent(target, &release);
        // The handler refers to this pass's runs, so the accelerator is taken out before that
        // variable goes out of scope.
        KeyDispatcher::Instance().Remove(id);

        // Exactly one: a chord handled twice for the same press fails as well as one that is lost.
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(edit->text(), QString()) << "the chord's key was typed";
    }
}

TEST_F(LateChord, ScopesNestAndOutsideThemTheStateIsTheOneQtLastDelivered)
{
    const auto delivered = [](Qt::KeyboardModifier modifier) {
        return QGuiApplication::keyboardModifiers().testFlag(modifier);
    };
    // Compared with Qt's own state instead of a fixed false, because that state is shared by the
    // process and may carry over from what ran earlier.
    EXPECT_EQ(KeyState::IsDown(17), delivered(Qt::ControlModifier));
    {
        const KeyState::InHand outer(Qt::ShiftModifier);
        EXPECT_TRUE(KeyState::IsDown(16));
        EXPECT_FALSE(KeyState::IsDown(17));
        {
            // An inner scope replaces the outer one and does not add to it: Shift (16) reads as up
            // here although the outer scope still holds it. When the inner one ends, the outer
            // answer returns, not Qt's.
            const KeyState::InHand inner(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            EXPECT_TRUE(KeyState::IsDown(17));
            EXPECT_TRUE(KeyState::IsDown(18));
            EXPECT_TRUE(KeyState::IsDown(91));
            EXPECT_FALSE(KeyState::IsDown(16));
        }
        EXPECT_TRUE(KeyState::IsDown(16));
        EXPECT_FALSE(KeyState::IsDown(17));
    }
    EXPECT_EQ(KeyState::IsDown(16), delivered(Qt::ShiftModifier));
    EXPECT_EQ(KeyState::IsDown(17), delivered(Qt::ControlModifier));
}
