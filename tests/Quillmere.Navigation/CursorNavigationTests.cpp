/*
 * Exercises keyboard navigation between text fields, where a managed field is either navigating,
 * and held read-only, or editing. The policy table is checked by itself first. The fixture tests
 * then attach a session to a real window, send focus, key and mouse events, and look at the
 * read-only state, the caret, the focus and the recorded Navigate calls. Modifier state comes from
 * the fixture's held set through a static override that TearDown removes. The last tests cover
 * missing arguments, a root that is never shown, key codes and noted keys.
 */
#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/FieldGeometry.h"
#include "Quillmere.Navigation/FieldSession.h"
#include "Quillmere.Navigation/FocusReason.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Navigation/NavigationPolicy.h"
#include "Quillmere.Navigation/NavigationSession.h"
#include "Quillmere.Navigation/PopupOwnership.h"
#include "Quillmere.Navigation/TextFieldAdapter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Quillmere::Navigation;

namespace {

// The mode table of a field: editing, input, multi-line, first line, last line -> outcome.
struct PolicyCase {
    bool Editing;
    NavigationInput Input;
    bool MultiLine;
    bool FirstLine;
    bool LastLine;
    NavigationOutcome Outcome;
};

TEST(NavigationPolicy, DecidesEveryModeAndInput)
{
    using I = NavigationInput;
    using O = NavigationOutcome;
    // While navigating, the arrows leave whatever the line flags say. While editing, Left and
    // Right stay with the caret, and Up and Down leave a single-line field at once. In a
    // multi-line field Up needs the first line and Down the last, so {Up, first line} leaves but
    // {Down, first line} stays.
    const PolicyCase cases[] = {
        {false, I::Enter, false, false, false, O::BeginEdit},
        {false, I::F2, true, false, false, O::BeginEdit},
        {false, I::Character, false, true, true, O::BeginEdit},
        {false, I::Escape, false, true, true, O::Stay},
        {true, I::Escape, true, false, false, O::EndEdit},
        {false, I::Left, true, false, false, O::Leave},
        {false, I::Right, true, false, false, O::Leave},
        {false, I::Up, true, false, false, O::Leave},
        {false, I::Down, true, false, false, O::Leave},
        {true, I::Left, false, true, true, O::Stay},
        {true, I::Right, false, true, true, O::Stay},
        {true, I::Up, false, false, false, O::Leave},
        {true, I::Down, false, false, false, O::Leave},
        {true, I::Up, true, false, true, O::Stay},
        {true, I::Up, true, true, false, O::Leave},
        {true, I::Down, true, true, false, O::Stay},
        {true, I::Down, true, false, true, O::Leave},
        {true, I::Enter, false, true, true, O::Stay},
        {true, I::F2, false, true, true, O::Stay},
        {true, I::Character, false, true, true, O::Stay},
    };
    for (const PolicyCase& c : cases)
        EXPECT_EQ(NavigationPolicy::Decide(c.Editing, c.Input, c.MultiLine, c.FirstLine, c.LastLine), c.Outcome)
            << "editing " << c.Editing << " input " << static_cast<int>(c.Input) << " multi " << c.MultiLine;
}

// Tab, Backtab and shortcuts count as keyboard focus. A window becoming active counts as
// programmatic, so returning to the application is not mistaken for a key press.
TEST(FocusReasonTracker, MapsQtReasons)
{
    EXPECT_EQ(FocusReason::From(Qt::TabFocusReason), FocusState::Keyboard);
    EXPECT_EQ(FocusReason::From(Qt::BacktabFocusReason), FocusState::Keyboard);
    EXPECT_EQ(FocusReason::From(Qt::ShortcutFocusReason), FocusState::Keyboard);
    EXPECT_EQ(FocusReason::From(Qt::MouseFocusReason), FocusState::Pointer);
    EXPECT_EQ(FocusReason::From(Qt::OtherFocusReason), FocusState::Programmatic);
    EXPECT_EQ(FocusReason::From(Qt::ActiveWindowFocusReason), FocusState::Programmatic);
}

// A shown, active window with a root holding two line edits and a multi-line box, a session attached
// whose Navigate moves focus down or up through the three and records every call.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaces the real keyboard with the held set, so a test presses a modifier by assigning
        // to it. The lambda captures the fixture, so it must be removed before the fixture is
        // destroyed.
        KeyState::Override([this](int key) { return held.contains(key); });
        auto* layout = new QVBoxLayout(&window);
        root = new QWidget(&window);
        auto* rootLayout = new QVBoxLayout(root);
        first = new QLineEdit(QStringLiteral("alpha"), root);
        second = new QLineEdit(QStringLiteral("beta"), root);
        notes = new QPlainTextEdit(root);
        notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        rootLayout->addWidget(first);
        rootLayout->addWidget(second);
        rootLayout->addWidget(notes);
        outside = new QPushButton(QStringLiteral("outside"), &window);
        layout->addWidget(root);
        layout->addWidget(outside);
        window.resize(300, 300);
        window.show();
        window.activateWindow();
        // Widgets do not get the application's focus while their window is inactive, so every
        // focus check below depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // the fields start without focus
        outside->setFocus(Qt::OtherFocusReason);

        options = std::make_shared<CursorNavigationOptions>();
        options->Enabled = true;
        // Stands in for the application's own focus movement. 40 is Down and 38 is Up. The return
        // value says whether the focus moved: Left, Right, Down from notes and Up from first give
        // false, yet they are still recorded in calls.
        options->Navigate = [this](QWidget* element, int key) {
            calls.append({element, key});
            const QList<QWidget*> order{first, second, notes};
            const auto at = order.indexOf(element);
            if (key == 40 && at >= 0 && at + 1 < order.size()) {
                order[at + 1]->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (key == 38 && at > 0) {
                order[at - 1]->setFocus(Qt::TabFocusReason);
                return true;
            }
            return false;
        };
    }

    // Runs after the test body, where the sessions are locals, and before the fixture's members
    // are destroyed, so the override never outlives the set it reads.
    void TearDown() override { KeyState::ResetForTesting(); }

    // The adapter gives line edits and the multi-line box one common interface, so the tests can
    // ask either kind the same question.
    bool ReadOnly(QWidget* w) { return TextFieldAdapter::Of(w)->IsReadOnly(); }

    // Owns the widgets below through Qt parentage, so the raw pointers stay valid as long as this
    // member does.
    QWidget window;
    QWidget* root = nullptr;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QPlainTextEdit* notes = nullptr;
    QPushButton* outside = nullptr;
    // Virtual key codes that count as pressed: 16 is Shift, 17 Control and 18 Alt.
    QSet<int> held;
    std::shared_ptr<CursorNavigationOptions> options;
    // The field and key code of each Navigate call, including those the callback refused. An empty
    // list means that the key never reached the callback.
    QList<QPair<QWidget*, int>> calls;
};

TEST_F(SessionTest, KeyboardFocusNavigatesAndArrowsLeaveTheField)
{
    auto session = CursorNavigation::Attach(root, options);
    first->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ReadOnly(first));
    // The property is true while the field navigates and lets styling tell the two modes apart.
    EXPECT_EQ(first->property(FieldSession::VisualProperty), QVariant(true));

    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_TRUE(ReadOnly(second)) << "arrived by keyboard";
    // focus lost for good: the first field navigates again
    EXPECT_TRUE(ReadOnly(first));

    // Left has nowhere to go: the callback refuses and the read-only box moves its caret itself
    second->setCursorPosition(2);
    QTest::keyClick(second, Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_EQ(second->cursorPosition(), 1);
    EXPECT_EQ(calls.last(), qMakePair(static_cast<QWidget*>(second), 37));
}

TEST_F(SessionTest, EnterAndF2BeginEditingAndEscapeReturnsToNavigating)
{
    auto session = CursorNavigation::Attach(root, options);
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_FALSE(ReadOnly(first));
    // The caret goes to the end of "alpha", position 5, when Enter begins editing.
    EXPECT_EQ(first->cursorPosition(), 5);
    // Compared as "not true" because both false and an unset property mean that the field is not
    // navigating.
    EXPECT_NE(first->property(FieldSession::VisualProperty), QVariant(true));

    // editing: Left and Right stay in the field
    QTest::keyClick(first, Qt::Key_Left);
    EXPECT_EQ(first->cursorPosition(), 4);
    EXPECT_EQ(QApplication::focusWidget(), first);

    // Escape ends editing and goes on to the enclosing widgets (not handled)
    bool reachedParent = false;
    // Installed on the root, the filter sees Escape only if the field left the event unaccepted
    // and Qt passed it up to the parent. Returning false lets the event continue as it would
    // without the watcher.
    struct Watcher : QObject {
        bool* Seen;
        explicit Watcher(bool* seen) : Seen(seen) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                *Seen = true;
            return false;
        }
    } watcher(&reachedParent);
    root->installEventFilter(&watcher);
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_TRUE(ReadOnly(first));
    EXPECT_TRUE(reachedParent);

    // Escape while navigating does nothing; F2 begins editing again
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_TRUE(ReadOnly(first));
    QTest::keyClick(first, Qt::Key_F2);
    EXPECT_FALSE(ReadOnly(first));
}

TEST_F(SessionTest, TypingInANavigatingFieldAppendsAndControlDoesNot)
{
    auto session = CursorNavigation::Attach(root, options);
    first->setFocus(Qt::TabFocusReason);
    // Putting the caret at the start makes the later result meaningful: "alphaz" with the caret at
    // 6 shows that typing first moved it to the end.
    first->setCursorPosition(0);
    // The click below carries no Qt modifier, so Control is known from the held set alone. The
    // event built by hand also carries the modifier and the text "x", as a real key press might.
    held = {17};
    QTest::keyClick(first, Qt::Key_X, Qt::NoModifier, -1);
    QKeyEvent controlX(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"));
    QApplication::sendEvent(first, &controlX);
    EXPECT_TRUE(ReadOnly(first)) << "Control with a letter does not begin editing";
    held.clear();

    QTest::keyClick(first, Qt::Key_Z, Qt::NoModifier);
    EXPECT_FALSE(ReadOnly(first));
    EXPECT_EQ(first->text(), QStringLiteral("alphaz"));
    EXPECT_EQ(first->cursorPosition(), 6);
}

TEST_F(SessionTest, HeldModifiersLeaveArrowsEnterAndEscapeAlone)
{
    auto session = CursorNavigation::Attach(root, options);
    first->setFocus(Qt::TabFocusReason);
    // Shift, Control and Alt in turn. The clicks themselves carry no modifier, so this depends on
    // KeyState being asked. The empty calls list shows that Navigate is not even tried.
    for (int modifier : {16, 17, 18}) {
        held = {modifier};
        QTest::keyClick(first, Qt::Key_Down);
        QTest::keyClick(first, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), first) << modifier;
        EXPECT_TRUE(ReadOnly(first)) << modifier;
    }
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SessionTest, MultiLineFieldLeavesOnlyFromItsFirstAndLastLines)
{
    auto session = CursorNavigation::Attach(root, options);
    notes->setPlainText(QStringLiteral("one\ntwo\nthree"));
    // Begins editing directly, without a key press, so the line rules for editing apply from here
    // on.
    ASSERT_TRUE(CursorNavigation::FocusForEditing(notes));
    auto box = TextFieldAdapter::Of(notes);
    ASSERT_FALSE(box->IsReadOnly());

    // The offsets run over "one\ntwo\nthree": "two" covers 4 to 6, so 5 is on the middle line and
    // neither direction may leave.
    box->Select(5, 0); // on "two"
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Up), NavigationOutcome::Stay);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Down), NavigationOutcome::Stay);
    box->Select(1, 0);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Up), NavigationOutcome::Leave);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Down), NavigationOutcome::Stay);
    box->Select(13, 0); // the very end
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Down), NavigationOutcome::Leave);
    // a selection keeps both
    box->Select(0, 2);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Up), NavigationOutcome::Stay);
    // Up from the first line, through the key: the callback moves to the field above
    box->Select(0, 0);
    QTest::keyClick(notes, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST_F(SessionTest, CaretAfterAWrappedLastLineCountsAsOnTheLastLine)
{
    auto session = CursorNavigation::Attach(root, options);
    notes->setFixedWidth(120);
    // Lets the new width take effect in the layout before the text is measured.
    QApplication::processEvents();
    notes->setPlainText(QString(QStringLiteral("word ")).repeated(20).trimmed());
    ASSERT_TRUE(CursorNavigation::FocusForEditing(notes));
    auto box = TextFieldAdapter::Of(notes);
    const int length = static_cast<int>(box->Text().size());
    // A precondition of the test: the text has no line break, so the first and last characters can
    // differ in height only through wrapping. Without a wrap, Up would leave as well and the last
    // check would fail for the wrong reason.
    ASSERT_GT(
        std::abs(box->RectFromCharacterIndex(0, false).top() - box->RectFromCharacterIndex(length - 1, true).top()),
        0.5)
        << "the text wraps";
    // This position is behind the last character, so no character there can tell which line it is
    // on. It must still count as the last visual line.
    box->Select(length, 0);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Down), NavigationOutcome::Leave);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Up), NavigationOutcome::Stay);
}

TEST_F(SessionTest, EmptyEditingFieldLetsUpAndDownLeaveAndKeepsLeftAndRight)
{
    // In an empty field the single line is both first and last, so both vertical directions are
    // free even in a multi-line box.
    auto session = CursorNavigation::Attach(root, options);
    notes->clear();
    ASSERT_TRUE(CursorNavigation::FocusForEditing(notes));
    auto box = TextFieldAdapter::Of(notes);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Up), NavigationOutcome::Leave);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Down), NavigationOutcome::Leave);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Left), NavigationOutcome::Stay);
    EXPECT_EQ(FieldGeometry::Decide(*box, NavigationInput::Right), NavigationOutcome::Stay);
}

TEST_F(SessionTest, AnOpenMenuBlocksAndAToolTipDoesNot)
{
    auto session = CursorNavigation::Attach(root, options);
    first->setFocus(Qt::TabFocusReason);

    QWidget tip(nullptr, Qt::ToolTip);
    tip.resize(40, 20);
    tip.show();
    // Tracked like a popup on purpose: it is visible and known to PopupOwnership, and still must
    // not block the keys.
    PopupOwnership::Track(&tip);
    EXPECT_FALSE(PopupOwnership::BlocksInput(root));
    EXPECT_TRUE(session->TryNavigate(first, 40));
    EXPECT_EQ(QApplication::focusWidget(), second);

    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_TRUE(PopupOwnership::BlocksInput(root));
    // The same call succeeded from the first field while the tooltip was showing, so the open menu
    // is what makes it fail here.
    EXPECT_FALSE(session->TryNavigate(second, 40));
    menu.close();
    PopupOwnership::Untrack(&tip);
}

TEST_F(SessionTest, ABoxReadOnlyByDesignIsNeverManaged)
{
    auto session = CursorNavigation::Attach(root, options);
    // Set after Attach but before the box gets focus, and still respected. A session must not take
    // this for its own read-only state, or Enter would make the box editable.
    second->setReadOnly(true);
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(session->FieldOf(second), nullptr);
    QTest::keyClick(second, Qt::Key_Return);
    QTest::keyClick(second, Qt::Key_A);
    EXPECT_TRUE(second->isReadOnly());
    EXPECT_EQ(second->text(), QStringLiteral("beta"));
}

TEST_F(SessionTest, ASecondAttachDisposesTheFirstAndItsBoxesBecomeEditable)
{
    auto session = CursorNavigation::Attach(root, options);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ReadOnly(first));

    // A root carries one session at a time. The first pointer still holds its object, so the
    // disposed state can be inspected afterwards.
    auto replacement = CursorNavigation::Attach(root, options);
    EXPECT_TRUE(session->IsDisposed());
    EXPECT_EQ(CursorNavigation::SessionOf(root), replacement.get());
    // the new session registered the focused box afresh; focus arrived by keyboard before
    EXPECT_NE(replacement->FieldOf(first), nullptr);
    EXPECT_EQ(session->FieldOf(first), nullptr);

    // Disposing gives the box back editable and clears the mark. A field left read-only here would
    // have no session to release it.
    replacement->Dispose();
    EXPECT_FALSE(ReadOnly(first));
    EXPECT_EQ(CursorNavigation::SessionOf(root), nullptr);
    EXPECT_NE(first->property(FieldSession::VisualProperty), QVariant(true));
}

TEST_F(SessionTest, ABoxInsideANestedSessionBelongsToTheInnerSessionOnly)
{
    auto inner = std::make_shared<CursorNavigationOptions>();
    inner->Enabled = true;
    QList<int> innerKeys;
    inner->Navigate = [&](QWidget*, int key) {
        innerKeys.append(key);
        return false;
    };
    auto outerSession = CursorNavigation::Attach(root, options);
    // The box is at once the root of the inner session and a field inside the outer root. The
    // inner session must win, or two sessions would handle the same keys.
    auto innerSession = CursorNavigation::Attach(notes, inner);
    EXPECT_TRUE(CursorNavigation::HasNestedSession(root, notes));
    EXPECT_FALSE(CursorNavigation::HasNestedSession(root, first));

    notes->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(outerSession->FieldOf(notes), nullptr);
    EXPECT_NE(innerSession->FieldOf(notes), nullptr);
}

TEST_F(SessionTest, FocusForEditingOutsideEverySessionOnlyFocuses)
{
    first->setReadOnly(false);
    EXPECT_TRUE(CursorNavigation::FocusForEditing(first));
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_FALSE(first->isReadOnly());
    // An invalid property was never set at all, which is stricter than false: without a session
    // the call leaves no trace on the field.
    EXPECT_FALSE(first->property(FieldSession::VisualProperty).isValid());
}

TEST_F(SessionTest, FocusForEditingInASessionBeginsEditingWithTheCaretAtTheEnd)
{
    auto session = CursorNavigation::Attach(root, options);
    // Starts at 0 so that the final position 4, the length of "beta", proves that the caret was
    // moved.
    second->setCursorPosition(0);
    ASSERT_TRUE(CursorNavigation::FocusForEditing(second));
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_FALSE(ReadOnly(second));
    EXPECT_EQ(second->cursorPosition(), 4);
    // a pointer press on a navigating box begins editing as well
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ReadOnly(first));
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_FALSE(ReadOnly(first));
}

TEST_F(SessionTest, HidingTheRootDeactivatesAndShowingItActivatesAgain)
{
    auto session = CursorNavigation::Attach(root, options);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ReadOnly(first));
    // A hidden root must not leave its fields locked, so deactivation makes the navigating box
    // editable again. The session itself survives and resumes when the root is shown.
    root->hide();
    EXPECT_FALSE(session->IsActive());
    EXPECT_FALSE(ReadOnly(first));
    root->show();
    EXPECT_TRUE(session->IsActive());
}

// Each call must throw and name the parameter that is null. If nothing is thrown, FAIL records it
// and returns from the test, so the calls after it do not run.
TEST(CursorNavigationArguments, MissingArgumentsNameTheParameter)
{
    QWidget root;
    try {
        CursorNavigation::Attach(nullptr, std::make_shared<CursorNavigationOptions>());
        FAIL();
    } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("root"));
    }
    try {
        CursorNavigation::Attach(&root, nullptr);
        FAIL();
    } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("options"));
    }
    try {
        CursorNavigation::FocusForEditing(nullptr);
        FAIL();
    } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("field"));
    }
}

TEST(CursorNavigationArguments, ARootNotInAWindowTurnsEverythingIntoNoOps)
{
    QWidget root;
    auto* box = new QLineEdit(&root);
    auto options = std::make_shared<CursorNavigationOptions>();
    options->Enabled = true;
    int navigated = 0;
    // The callback would return true, so a false from TryNavigate together with a count of 0 shows
    // that it was not called.
    options->Navigate = [&](QWidget*, int) { return ++navigated > 0; };
    auto session = CursorNavigation::Attach(&root, options);
    EXPECT_FALSE(session->TryNavigate(box, 40));
    // No field has focus here, so registering must find nothing and must not fail.
    session->RegisterFocusedField(true);
    EXPECT_EQ(session->FieldOf(box), nullptr);
    EXPECT_EQ(navigated, 0);
}

TEST(CursorNavigationKeys, WithoutAMapperQtKeysTakeTheirVirtualKeyCodes)
{
    // Shifted characters map to the key that carries them: Question gives 191 like Slash, and
    // Exclam gives '1'. Backtab becomes 9, the code of Tab, and an unknown key gives 0. The
    // function keys count up from 112, so F5 is 116.
    const std::pair<int, int> cases[] = {
        {Qt::Key_A, 'A'},        {Qt::Key_7, '7'},       {Qt::Key_F5, 116},         {Qt::Key_Left, 37},
        {Qt::Key_Enter, 13},     {Qt::Key_Backtab, 9},   {Qt::Key_Insert, 45},      {Qt::Key_Slash, 191},
        {Qt::Key_Question, 191}, {Qt::Key_Exclam, '1'},  {Qt::Key_BracketLeft, 219}, {Qt::Key_unknown, 0},
    };
    for (const auto& [key, code] : cases) {
        const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        EXPECT_EQ(CursorNavigation::VirtualKeyOf(event), code) << "Qt key " << key;
    }
}

TEST(KeyStateSeam, OverrideAnswersAndNotedKeysCountWithout)
{
    // The key state is static and shared by all tests, so an override left behind would answer in
    // place of the noted keys.
    KeyState::ResetForTesting();
    KeyState::NoteDown(65);
    EXPECT_TRUE(KeyState::IsDown(65));
    KeyState::NoteUp(65);
    EXPECT_FALSE(KeyState::IsDown(65));
    KeyState::NoteDown(66);
    // Forgets every noted key without its release, as is needed when a key goes up while another
    // window has the focus.
    KeyState::ClearNoted();
    EXPECT_FALSE(KeyState::IsDown(66));
    // With an override in place, its answer decides: 17 is down although it was never noted.
    KeyState::Override([](int key) { return key == 17; });
    EXPECT_TRUE(KeyState::IsDown(17));
    EXPECT_FALSE(KeyState::IsDown(16));
    KeyState::ResetForTesting();
}

} // namespace
