#include "tests/Quillmere.Tasks.App/Keyboard/HeldKeys.h"
#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Navigation/NavigationSession.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocusAdapter.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Keyboard;
using Quillmere::Navigation::KeyState;
using C = ShortcutCommand;

namespace {

// A focusable widget that records the keys it receives and accepts only those it is told to.
class KeyRecorder : public QWidget {
public:
    explicit KeyRecorder(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QList<int> Keys;
    QSet<int> Accepts;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt)
            return QWidget::keyPressEvent(event);
        Keys.append(event->key());
        if (Accepts.contains(event->key()))
            event->accept();
        else
            event->ignore();
    }
};

// A line edit that records the keys it is offered.
class RecordingLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QList<int> Keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift && event->key() != Qt::Key_Alt)
            Keys.append(event->key());
        QLineEdit::keyPressEvent(event);
    }
};

// A registered window: a recorder holding a list surface (with a recorder inside) and a card with a
// title box; the modifiers of each press are the key state's.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeyState::Override([this](int key) { return held.contains(key); });
        window = new KeyRecorder();
        auto* layout = new QVBoxLayout(window);
        list = new Views::SurfaceListView(window);
        auto* listLayout = new QVBoxLayout(list);
        row = new KeyRecorder(list);
        listLayout->addWidget(row);
        card = new Controls::TodoCard(window);
        auto* cardLayout = card->layout(); // the card lays out its own parts
        title = new RecordingLineEdit(QStringLiteral("hello world"), card);
        cardLayout->addWidget(title);
        header = new QLineEdit(QStringLiteral("Inbox"), window);
        layout->addWidget(header);
        layout->addWidget(list);
        layout->addWidget(card);
        window->resize(300, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        dispatcher().RegisterWindow(window);
    }

    void TearDown() override
    {
        delete window;
        KeyState::ResetForTesting();
    }

    static KeyDispatcher& dispatcher() { return KeyDispatcher::Instance(); }

    // Presses the key at the focused widget with the modifiers held.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Quillmere::Testing::ClickWithKeysHeld(held, key, modifiers);
    }

    QSet<int> held;
    KeyRecorder* window = nullptr;
    Views::SurfaceListView* list = nullptr;
    KeyRecorder* row = nullptr;
    Controls::TodoCard* card = nullptr;
    RecordingLineEdit* title = nullptr;
    QLineEdit* header = nullptr;
};

// How a window's key routing puts it together: capture the focus, resolve the key, act on a command
// decision in its own phase.
TEST_F(DispatcherTest, KeysPressedInTheWindowArriveAsCommandsAtTheHandler)
{
    QList<QPair<C, KeyPhase>> commands;
    auto route = [&](const KeyInput& input) {
        const KeyFocus focus = KeyFocusAdapter::Capture(input.Window, ShortcutScope::Shell);
        const KeyDecision decision = KeyOwnership::ResolveEvent(focus, input.Key, input.Modifiers, input.Text);
        if (decision.Recipient != KeyRecipient::Command || decision.Phase != input.Phase || !decision.Command)
            return false;
        commands.append({*decision.Command, input.Phase});
        return true;
    };
    dispatcher().AddPreview(window, route);
    dispatcher().AddBubble(window, route);

    row->setFocus();
    Press(Qt::Key_1, Qt::ControlModifier);
    Press(Qt::Key_Q);
    Press(Qt::Key_Return);
    Press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);

    title->setFocus();
    title->setCursorPosition(5);
    Press(Qt::Key_K, Qt::ControlModifier);
    Press(Qt::Key_X);

    const QList<QPair<C, KeyPhase>> expected{
        {C::Inbox, KeyPhase::Bubble},          {C::QuickFindCharacter, KeyPhase::Bubble},
        {C::OpenSelection, KeyPhase::Preview}, {C::Complete, KeyPhase::Bubble},
        {C::Complete, KeyPhase::Bubble},
    };
    EXPECT_EQ(commands, expected);
    // Ctrl+K completed the to-do and never reached the box (a line edit deletes to the line's end with
    // it on X11); plain typing reached the box
    EXPECT_EQ(title->text(), QStringLiteral("hellox world"));
    EXPECT_EQ(title->Keys, (QList<int>{Qt::Key_X}));
    // the row saw the keys it was offered before the Bubble phase took them, but not Enter
    EXPECT_EQ(row->Keys, (QList<int>{Qt::Key_1, Qt::Key_Q, Qt::Key_K}));
}

TEST_F(DispatcherTest, PreviewRunsOutermostFirstAndBeforeTheFocusedWidget)
{
    QStringList order;
    dispatcher().AddPreview(row, [&](const KeyInput& input) {
        order << QStringLiteral("row");
        return input.Key == 'B';
    });
    dispatcher().AddPreview(window, [&](const KeyInput& input) {
        order << QStringLiteral("window");
        EXPECT_EQ(input.Phase, KeyPhase::Preview);
        EXPECT_EQ(input.Focus, row);
        return input.Key == 'A';
    });
    dispatcher().AddPreview(list, [&](const KeyInput&) {
        order << QStringLiteral("list");
        return false;
    });
    row->setFocus();
    Press(Qt::Key_A);
    EXPECT_EQ(order, (QStringList{QStringLiteral("window")}));
    EXPECT_TRUE(row->Keys.isEmpty());
    order.clear();
    Press(Qt::Key_B);
    EXPECT_EQ(order, (QStringList{QStringLiteral("window"), QStringLiteral("list"), QStringLiteral("row")}));
    EXPECT_TRUE(row->Keys.isEmpty());
}

TEST_F(DispatcherTest, BubbleRunsInnermostFirstOnlyWhenTheWidgetLeftTheKey)
{
    QStringList order;
    dispatcher().AddBubble(window, [&](const KeyInput& input) {
        order << QStringLiteral("window");
        EXPECT_EQ(input.Phase, KeyPhase::Bubble);
        return false;
    });
    dispatcher().AddBubble(list, [&](const KeyInput&) {
        order << QStringLiteral("list");
        return false;
    });
    dispatcher().SetFallback(window, [&](const KeyInput& input) {
        order << QStringLiteral("fallback");
        return input.Key == 'C';
    });
    row->Accepts = {Qt::Key_A};
    row->setFocus();
    Press(Qt::Key_A);
    EXPECT_TRUE(order.isEmpty());
    Press(Qt::Key_C);
    EXPECT_EQ(order, (QStringList{QStringLiteral("list"), QStringLiteral("window"), QStringLiteral("fallback")}));
    EXPECT_TRUE(window->Keys.isEmpty()) << "the fallback took it";
    // declined everywhere: Qt's propagation goes on to the parents, once
    order.clear();
    Press(Qt::Key_D);
    EXPECT_EQ(window->Keys, (QList<int>{Qt::Key_D}));
    EXPECT_EQ(row->Keys, (QList<int>{Qt::Key_A, Qt::Key_C, Qt::Key_D}));
}

TEST_F(DispatcherTest, GatedAcceleratorsRunOnlyWhereTheirCommandResolves)
{
    int completed = 0;
    int help = 0;
    dispatcher().AddAccelerator(window, Shortcuts::Get(C::Complete), [&] { return ++completed > 0; });
    dispatcher().AddAccelerator(
        window, Shortcuts::Get(C::KeyboardHelp), [&] { return ++help > 0; }, false);

    row->setFocus();
    Press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(row->Keys, (QList<int>{Qt::Key_K})) << "the focused widget had it first";

    // in the header's text box Ctrl+K is refused: it travels on past the box to the window
    header->setFocus();
    header->setCursorPosition(0);
    Press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(header->text(), QStringLiteral("Inbox"));
    EXPECT_EQ(window->Keys, (QList<int>{Qt::Key_K}));

    // an ungated accelerator runs anywhere
    Press(Qt::Key_F1);
    EXPECT_EQ(help, 1);
}

TEST_F(DispatcherTest, TextBoxesKeepTypingEditingAndHistoryChords)
{
    title->setFocus();
    title->setCursorPosition(5);
    Press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(title->text(), QStringLiteral(" world"));
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(title->text(), QStringLiteral("hello world"));
    Press(Qt::Key_End);
    Press(Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_EQ(title->text(), QStringLiteral("hello world!"));
    // a chord of the tables skips the box even with no router to take it
    Press(Qt::Key_K, Qt::ControlModifier);
    Press(Qt::Key_U, Qt::ControlModifier);
    Press(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(title->text(), QStringLiteral("hello world!"));
    EXPECT_EQ(title->Keys, (QList<int>{Qt::Key_Backspace, Qt::Key_Z, Qt::Key_End, Qt::Key_Exclam}));

    EXPECT_TRUE(KeyDispatcher::OffersToTextInput(65, ShortcutModifiers::None));
    EXPECT_TRUE(KeyDispatcher::OffersToTextInput(37, ShortcutModifiers::Shift));
    EXPECT_TRUE(KeyDispatcher::OffersToTextInput(90, ShortcutModifiers::Control | ShortcutModifiers::Shift));
    EXPECT_FALSE(KeyDispatcher::OffersToTextInput(75, ShortcutModifiers::Control));
    EXPECT_FALSE(KeyDispatcher::OffersToTextInput(37, ShortcutModifiers::Alt));
}

TEST_F(DispatcherTest, AFailingRouterLeavesTheKeyUnhandled)
{
    dispatcher().AddPreview(window, [](const KeyInput&) -> bool { throw std::runtime_error("router failed"); });
    title->setFocus();
    title->setCursorPosition(0);
    Press(Qt::Key_A);
    EXPECT_EQ(title->text(), QStringLiteral("ahello world"));
}

TEST_F(DispatcherTest, KeysOfOtherWindowsPassUntouchedAndRoutersDieWithTheirScope)
{
    int calls = 0;
    KeyRecorder other;
    other.show();
    dispatcher().AddPreview(&other, [&](const KeyInput&) { return ++calls > 0; });
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.setFocus();
    Press(Qt::Key_A);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(other.Keys, (QList<int>{Qt::Key_A}));

    auto* scope = new QWidget(window);
    dispatcher().AddPreview(scope, [&](const KeyInput&) { return ++calls > 0; });
    delete scope;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    row->setFocus();
    Press(Qt::Key_A);
    EXPECT_EQ(calls, 0);
}

// Cursor navigation under the dispatcher: the field's own handler and the root's key handler both see
// the keys the dispatcher delivers, with the program's key codes.
TEST_F(DispatcherTest, CursorNavigationWorksUnderTheDispatcher)
{
    auto options = std::make_shared<Quillmere::Navigation::CursorNavigationOptions>();
    options->Enabled = true;
    QList<int> keys;
    options->Navigate = [&](QWidget* element, int key) {
        keys.append(key);
        if (element == header && key == 40) {
            row->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    };
    auto session = Quillmere::Navigation::CursorNavigation::Attach(window, options);
    header->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(header->isReadOnly()) << "keyboard focus navigates";
    Press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), row);
    // the row leaves Right unhandled: it reaches the root's handler through Qt's propagation
    Press(Qt::Key_Right);
    EXPECT_EQ(keys, (QList<int>{40, 39}));
    EXPECT_TRUE(header->isReadOnly()) << "a field that lost the focus navigates";
}

TEST_F(DispatcherTest, PressesAndReleasesKeepTheKeyState)
{
    KeyState::ResetForTesting();
    row->setFocus();
    QTest::keyPress(row, Qt::Key_G);
    EXPECT_TRUE(KeyState::IsDown('G'));
    QTest::keyRelease(row, Qt::Key_G);
    EXPECT_FALSE(KeyState::IsDown('G'));
}

} // namespace
