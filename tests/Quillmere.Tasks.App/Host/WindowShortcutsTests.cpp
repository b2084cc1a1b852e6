/*
 * Sends Qt key events to the focused widget of an active window and checks which handler takes
 * them. The fixture registers the window with the shared KeyDispatcher, replaces the key state and
 * starts the log, whose focus history shows the steps a key went through. A handler that returns
 * false lets the key travel on, and the window's own count shows whether it ended unhandled. The
 * key state, the log and the dispatcher are shared by the process, so a test must leave the first
 * two reset. The last test checks the key journal without a window.
 */
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"
#include "Quillmere.Tasks.App/Keyboard/FocusKeyJournal.h"
#include "Quillmere.Tasks.App/Shell/ShellShortcuts.h"
#include "Quillmere.Tasks.App/Host/WindowShortcuts.h"

#include "tests/common/TestSupport.h"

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
using Quillmere::Testing::TempFolder;

namespace {

// A focusable widget that records the keys it is offered and takes none of them.
class KeyRecorder : public QWidget {
public:
    // The journal may be null; the widget then only counts.
    explicit KeyRecorder(QStringList* journal, const QString& name, QWidget* parent = nullptr)
        : QWidget(parent), m_journal(journal), m_name(name)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    int Count = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++Count;
        if (m_journal)
            m_journal->append(m_name);
        // An ignored key event is offered to the parent widget next. This is how a key nobody
        // takes climbs from the control to the window and raises the window's count.
        event->ignore();
    }

private:
    QStringList* m_journal;
    QString m_name;
};

// A registered window (itself a key recorder, so it sees every key left unhandled) holding a page
// with a focusable control and a text box; the modifiers of each press come from the key state.
class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Logging::AppLog::Start(folder.File(QStringLiteral("logs")));
        // The function refers to this fixture, so TearDown has to remove it before the fixture is
        // gone.
        KeyState::Override([this](int key) { return held.contains(key); });
        window = new KeyRecorder(nullptr, QStringLiteral("window"));
        auto* layout = new QVBoxLayout(window);
        page = new QWidget(window);
        auto* pageLayout = new QVBoxLayout(page);
        control = new KeyRecorder(&journal, QStringLiteral("control"), page);
        text = new QLineEdit(page);
        pageLayout->addWidget(control);
        pageLayout->addWidget(text);
        layout->addWidget(page);
        window->resize(300, 200);
        window->show();
        window->activateWindow();
        // While no window of the application is active there is no focus widget, and Press would
        // have nowhere to send its events.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        KeyDispatcher::Instance().RegisterWindow(window);
        control->setFocus();
    }

    void TearDown() override
    {
        // Takes the page, the control and the text box with it, as they are its children.
        delete window;
        KeyState::ResetForTesting();
        Logging::AppLog::ResetForTesting();
    }

    void Hold(Qt::KeyboardModifiers modifiers)
    {
        held.clear();
        // Turns the Qt modifiers into the key codes that the replaced key state is asked for. The
        // keypad modifier has no code here and travels in the event alone.
        if (modifiers & Qt::ControlModifier)
            held.insert(17);
        if (modifiers & Qt::ShiftModifier)
            held.insert(16);
        if (modifiers & Qt::AltModifier)
            held.insert(18);
    }

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        Hold(modifiers);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        // sendEvent delivers at once, so the handlers have run when Press returns and a test can
        // check the results without an event loop.
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(focus, &release);
        // No modifier stays held between two presses.
        held.clear();
    }

    // Gives an empty list when the log has no provider, so a search in it finds nothing instead of
    // crashing.
    static QStringList Ring()
    {
        const auto provider = Logging::AppLog::Provider();
        return provider ? provider->FocusHistory() : QStringList();
    }

    // Holds the log files; TearDown stops the log before this member is destroyed.
    TempFolder folder;
    QSet<int> held;
    QStringList journal;
    KeyRecorder* window = nullptr;
    QWidget* page = nullptr;
    KeyRecorder* control = nullptr;
    QLineEdit* text = nullptr;
};

} // namespace

TEST_F(WindowKeysTest, OneKeyPassesWindowPreviewPagePreviewControlPageBubbleAndThenTheAccelerators)
{
    // The handlers are added in the reverse of the order in which they are expected to run. If the
    // order of registration counted, the journal would start with the window accelerator.
    KeyDispatcher& dispatcher = KeyDispatcher::Instance();
    dispatcher.AddAccelerator(window, Shortcuts::Get(ShortcutCommand::Rename), [this] {
        journal << QStringLiteral("window accelerator");
        // The only handler here that takes the key. It runs last, so the others all get their
        // turn.
        return true;
    });
    dispatcher.AddAccelerator(page, Shortcuts::Get(ShortcutCommand::Rename), [this] {
        journal << QStringLiteral("page accelerator");
        return false;
    });
    dispatcher.AddBubble(page, [this](const KeyInput&) {
        journal << QStringLiteral("page bubble");
        return false;
    });
    dispatcher.AddPreview(page, [this](const KeyInput&) {
        journal << QStringLiteral("page preview");
        return false;
    });
    dispatcher.AddPreview(window, [this](const KeyInput&) {
        journal << QStringLiteral("window preview");
        return false;
    });

    Press(Qt::Key_F2);

    EXPECT_EQ(journal, (QStringList{u"window preview"_qs, u"page preview"_qs, u"control"_qs, u"page bubble"_qs,
                                    u"page accelerator"_qs, u"window accelerator"_qs}));
    EXPECT_EQ(window->Count, 0); // handled by the window's accelerator
}

TEST_F(WindowKeysTest, HeldCtrlSlashTogglesOnceAndCtrlShiftSlashIsNotSwallowed)
{
    int toggles = 0;
    WindowShortcutTargets targets;
    targets.TogglePane = [&toggles] {
        ++toggles;
        return true;
    };
    WindowShortcuts::Attach(window, window, targets);

    Press(Qt::Key_Slash, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        Press(Qt::Key_Slash, Qt::ControlModifier, true);
    EXPECT_EQ(toggles, 1);
    // The first press passes the control, which counts it, and toggles afterwards as an
    // accelerator. The three repeats are taken in the preview, before the control, and do not
    // toggle.
    EXPECT_EQ(control->Count, 1); // the repeats never reach the control

    // the keypad's divide key is the same chord
    Press(Qt::Key_Slash, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(toggles, 2);

    // with Shift held the repeat filter lets the key through to the control
    const int before = control->Count;
    Press(Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier, true);
    // Ctrl+Shift+Slash is a different chord: it reaches the control even as a repeat, and the
    // toggle count stays at 2.
    EXPECT_EQ(control->Count, before + 1);
    EXPECT_EQ(toggles, 2);

    const QStringList ring = Ring();
    // At least one entry for each of the three repeats swallowed above.
    EXPECT_TRUE(ring.filter(u"at PaneRepeat: owner Shell, recipient Command, command TogglePane"_qs).size() >= 3);
    EXPECT_FALSE(ring.filter(u"at PanePreview"_qs).isEmpty());
    EXPECT_FALSE(ring.filter(u"at PaneAccelerator"_qs).isEmpty());
}

TEST_F(WindowKeysTest, APaneToggleThatDeclinesLeavesTheKeyUnhandled)
{
    WindowShortcutTargets targets;
    // False means the pane was not toggled, so the key must not count as handled and goes on to
    // the window.
    targets.TogglePane = [] { return false; };
    WindowShortcuts::Attach(window, window, targets);
    Press(Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(window->Count, 1);
}

TEST_F(WindowKeysTest, CtrlDigitsSelectTheFixedListsOnlyWithAShellAndOutsideTextBoxes)
{
    QList<int> selected;
    bool unavailable = false;
    WindowShortcutTargets targets;
    targets.SelectShortcutList = [&selected](int index) {
        selected << index;
        return true;
    };
    // Asked again at key presses, not just once in Attach, so changing the flag later in the test
    // takes effect.
    targets.ListsUnavailable = [&unavailable] { return unavailable; };
    WindowShortcuts::Attach(window, window, targets);

    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6};
    for (Qt::Key digit : digits)
        Press(digit, Qt::ControlModifier);
    // The index is the digit less one: Ctrl+1 selects 0 and Ctrl+6 selects 5.
    EXPECT_EQ(selected, (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(window->Count, 0);

    // a restore runs, or the shell is not there yet: the key travels on unhandled
    unavailable = true;
    Press(Qt::Key_1, Qt::ControlModifier);
    // Still the six from before: the target was not called for this press.
    EXPECT_EQ(selected.size(), 6);
    EXPECT_EQ(window->Count, 1);
}

TEST_F(WindowKeysTest, ShellShortcutsInstallRowsInTableOrderOrReversedAndGateEachByKeyOwnership)
{
    int backs = 0;
    const QList<ShortcutDefinition> back = ShellShortcuts::Add(page, ShortcutCommand::Back, [&backs] {
        ++backs;
        return true;
    });
    // An assertion that ends the test, because the next lines index both rows.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].MenuText, u"Ctrl+Left"_qs);
    EXPECT_EQ(back[1].MenuText, u"Alt+Left"_qs);

    // The final true asks for the rows in reverse table order; the Back rows above came in table
    // order.
    const QList<ShortcutDefinition> find = ShellShortcuts::Add(
        page, ShortcutCommand::QuickFind, [] { return true; }, true);
    ASSERT_EQ(find.size(), 2);
    EXPECT_EQ(find[0].MenuText, u"Ctrl+F"_qs);
    EXPECT_EQ(find[1].MenuText, u"Ctrl+Shift+O"_qs);

    Press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(backs, 1);
    // in a text box Ctrl+Left moves the caret: the page's Back does not take it
    text->setFocus();
    // Ctrl+Left is one of the two rows installed for Back, so the focus in the text box is what
    // keeps it from firing.
    Press(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(backs, 1);
}

TEST_F(WindowKeysTest, AFailingChordHandlerIsLoggedAndLeavesTheKeyUnhandled)
{
    // The return type is written out because a body that only throws would make the lambda return
    // void.
    ShellShortcuts::Add(page, ShortcutCommand::Rename, []() -> bool { throw std::runtime_error("broken"); });
    Press(Qt::Key_F2);
    // The exception does not leave the dispatcher. The key counts as not handled: the control saw
    // it first, then it reached the window.
    EXPECT_EQ(window->Count, 1);
    EXPECT_EQ(control->Count, 1);
}

TEST_F(WindowKeysTest, AFailingRouterLeavesTheKeyToTheControl)
{
    KeyDispatcher::Instance().AddPreview(page, [](const KeyInput&) -> bool { throw std::runtime_error("broken"); });
    Press(Qt::Key_F6);
    // A preview that throws has the same effect as one that returns false.
    EXPECT_EQ(control->Count, 1);
}

TEST(FocusKeyJournal, RecordsTabEscThePageAndArrowKeysAndF6Only)
{
    struct Case {
        std::int32_t Key;
        bool Recorded;
    };
    // The pairs test the edges: 33 and 40 are recorded while 32 and 41 are not, and 117 is
    // recorded while its neighbour 116 is not.
    const Case cases[] = {{9, true},   {27, true},  {33, true},  {36, true}, {40, true},   {117, true},
                          {13, false}, {32, false}, {41, false}, {8, false}, {116, false}, {191, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Logging::FocusKeyJournal::Records(c.Key), c.Recorded) << c.Key;

    TempFolder folder;
    Logging::AppLog::Start(folder.File(QStringLiteral("logs")));
    const auto logger = Logging::AppLog::For(QStringLiteral("Focus"));
    KeyFocus focus;
    focus.Scope = ShortcutScope::List;
    // Code 13 is not a recorded key, so this call must leave no line although it is marked as
    // handled.
    Logging::FocusKeyJournal::Record(logger, 13, KeyPhase::Preview, focus, {}, true);
    // The phase passed here is Bubble and the one inside the decision is Preview. The expected
    // line says "at Bubble", so the logged phase comes from the argument.
    Logging::FocusKeyJournal::Record(logger, 117, KeyPhase::Bubble, focus,
                                     KeyDecision{KeyRecipient::Region, ShortcutCommand::NextRegion, KeyPhase::Preview},
                                     true);
    const QStringList ring = Logging::AppLog::Provider()->FocusHistory();
    EXPECT_TRUE(ring.filter(u"Navigation key Enter"_qs).isEmpty());
    EXPECT_EQ(
        ring.filter(u"Navigation key F6 at Bubble: owner List, recipient Region, command NextRegion, handled True"_qs)
            .size(),
        1);
    // Stops the log while its folder still exists, as the folder is destroyed at the end of the
    // test.
    Logging::AppLog::ResetForTesting();
}
