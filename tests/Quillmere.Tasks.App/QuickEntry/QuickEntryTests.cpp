/*
 * Tests quick entry in layers: the global hot key, the placement arithmetic, the foreground
 * retries, the entry window by itself, the host that turns a key press into a window and a save
 * job, and last the host over an open store. Up to the host tests, fakes record grabs, raises and
 * log events, and a fake clock makes today 1970-01-01. The host, the string table, the key state
 * and the app settings are process-wide, so the fixtures set them before use and put them back
 * afterwards. Seams go in before the host starts. A save ends asynchronously, so tests pump the
 * event loop until no save is pending before they look at the result.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Controls/DeadlinePicker.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Lists/MovePicker.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Controls/TagChip.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/QuickEntry/DraftChecklist.h"
#include "Quillmere.Tasks.App/Platform/ForegroundActivation.h"
#include "Quillmere.Tasks.App/Platform/GlobalHotKey.h"
#include "Quillmere.Tasks.App/Platform/PointerMonitor.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "tests/Quillmere.Tasks.App/Controls/ToolTipShown.h"
#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/QuickEntry/QuickEntryTestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using Quillmere::Navigation::KeyState;
using Quillmere::Tasks::Core::HotKey;
using Quillmere::Tasks::Sync::Client::Commands::QuickEntryPlace;
using namespace Quillmere::Testing;

namespace {

// ---- the hot key ----

TEST(GlobalHotKeyTest, OnlyTheHotKeyMessageWithOurIdIsTaken)
{
    // The fake is shared with the hot key, so the test can deliver raw messages to it and read
    // back whether they were taken.
    auto backend = std::make_shared<FakeHotKeyBackend>();
    GlobalHotKey hotKey(backend);
    QSignalSpy pressed(&hotKey, &GlobalHotKey::Pressed);
    struct Case {
        std::uint32_t Message;
        std::uintptr_t Id;
        bool Taken;
    };
    // Only the pair 786 and 20805 may be taken. The next rows keep the message and change the id,
    // then keep the id and change the message, so a check of just one of the two would fail here.
    const Case cases[] = {{786, 20805, true}, {786, 20806, false}, {786, 0, false}, {787, 20805, false}, {0, 0, false}};
    // Counts the rows that should raise Pressed, which is one, so a signal sent for a refused
    // message shows up as a surplus.
    int expectedPresses = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(backend->Deliver(c.Message, c.Id), c.Taken) << c.Message << " " << c.Id;
        expectedPresses += c.Taken ? 1 : 0;
    }
    EXPECT_EQ(pressed.count(), expectedPresses);

    // After Dispose the very pair that was taken above is refused, and the press count does not
    // move.
    hotKey.Dispose();
    EXPECT_FALSE(backend->Deliver(786, 20805));
    EXPECT_EQ(pressed.count(), expectedPresses);
}

TEST(GlobalHotKeyTest, RegisterAddsNoRepeatAndReleasesThePreviousChord)
{
    auto backend = std::make_shared<FakeHotKeyBackend>();
    GlobalHotKey hotKey(backend);
    // The first flag is the Ctrl modifier and 32 is the space key, so this is Ctrl+Space.
    EXPECT_TRUE(hotKey.Register(HotKey{true, false, false, false, 32}));
    ASSERT_EQ(backend->Grabs.size(), 1);
    // The modifiers handed over are 2 for Ctrl joined with 0x4000, the no-repeat flag, which keeps
    // a held chord from firing again and again.
    EXPECT_EQ(backend->Grabs.first(), (FakeHotKeyBackend::Grab{20805, 2 | 0x4000, 32}));

    // The fake refuses by key code alone, so K counts as taken whatever modifiers go with it.
    backend->Taken.append(HotKey::Parse(QStringLiteral("Ctrl+Alt+K"))->Key);
    EXPECT_FALSE(hotKey.Register(HotKey::Parse(QStringLiteral("Ctrl+Alt+K"))));
    EXPECT_TRUE(backend->Grabs.isEmpty()) << "the old chord is released before the new one is tried";
    // A refusal leaves this class with no chord at all, neither the old nor the new one. Getting
    // the old chord back is the host's work, which ARefusedShortcutKeepsTheWorkingOne checks.
    EXPECT_FALSE(hotKey.IsRegistered());
    EXPECT_FALSE(hotKey.Current().has_value());

    // No chord at all is an error of the caller and throws, while a chord that another program
    // holds only returns false.
    try {
        hotKey.Register(std::nullopt);
        FAIL() << "a missing chord is refused";
    } catch (const Quillmere::Foundation::ArgumentException& error) {
        EXPECT_EQ(error.ParamName(), QStringLiteral("hotKey"));
    }
}

// ---- the placement ----

TEST(PointerMonitorTest, CentredTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double Width, Height;
        std::optional<double> Dpi;
        QRect Work;
        PointerMonitor::Placement Expected;
    };
    // The expected values read scale, left, top, width, height and a last ratio that stays 1.0
    // even where the scale is 1.5. At 144 DPI, 600 x 194 becomes 900 x 291, left is (1920 - 900) /
    // 2 = 510, and top is (1080 - 291) / 2 = 394.5, cut to 394. With 2.5 x 3.5 the size rounds to
    // 2 x 4, which gives 49 and 48.
    const Case cases[] = {
        // no DPI: scale 1.0
        {600, 194, std::nullopt, {0, 0, 1920, 1080}, {1.0, 660, 443, 600, 194, 1.0}},
        // 144 DPI: scale 1.5
        {600, 194, 144.0, {0, 0, 1920, 1080}, {1.5, 510, 394, 900, 291, 1.0}},
        // a work area narrower than the window: starts left of it
        {900, 100, std::nullopt, {0, 0, 800, 600}, {1.0, -50, 250, 900, 100, 1.0}},
        // an odd excess truncates toward zero
        {901, 100, std::nullopt, {10, 20, 800, 600}, {1.0, 10 + (-101 / 2), 270, 901, 100, 1.0}},
        // halves round to even
        {2.5, 3.5, std::nullopt, {0, 0, 100, 100}, {1.0, 49, 48, 2, 4, 1.0}},
        // 2^31 and more clamp; NaN gives 0
        {2147483648.0,
         nan,
         std::nullopt,
         {0, 0, 100, 100},
         {1.0, static_cast<std::int32_t>((100 - 2147483647LL) / 2), 50, 2147483647, 0, 1.0}},
    };
    for (const Case& c : cases) {
        PointerMonitor::Display display;
        display.WorkArea = c.Work;
        display.Dpi = c.Dpi;
        EXPECT_EQ(PointerMonitor::Centered(c.Width, c.Height, display), c.Expected) << c.Width << " x " << c.Height;
    }
}

TEST(PointerMonitorTest, LogicalGeometryDividesByTheDevicePixelRatio)
{
    // The stored rectangle is in device pixels. Halving each number of 200, 100, 1200 x 388 gives
    // 100, 50, 600 x 194, the units that Qt widgets use.
    PointerMonitor::Placement placement{2.0, 200, 100, 1200, 388, 2.0};
    EXPECT_EQ(placement.Logical(), QRect(100, 50, 600, 194));
}

// ---- foreground activation ----

TEST(ForegroundActivationTest, FourFailingAttemptsLogFourDenialsAndOneExhaustion)
{
    QWidget window;
    auto* title = new QLineEdit(&window);
    auto platform = std::make_shared<FakeForeground>();
    // With Front off the fake reports that the window never came to the front, so each attempt is
    // denied.
    platform->Front = false;
    auto log = std::make_shared<EventRecorder>();
    // The returned record is dropped on purpose: it runs its retries by itself through the event
    // loop, and the test follows it by the log.
    ForegroundActivation::Show(&window, title, platform, log);
    // Event 401 is one denied attempt, 400 the end of all attempts, and 402 a success. The
    // exhaustion event comes last, so waiting for it means the denials are complete.
    ASSERT_TRUE(WaitFor([&] { return log->Count(400) == 1; }, 3000));
    QTest::qWait(200); // no fifth attempt follows
    EXPECT_EQ(log->Count(401), 4);
    EXPECT_EQ(log->Count(400), 1);
    EXPECT_EQ(log->Count(402), 0);
    EXPECT_EQ(platform->Raises, 12) << "three layers per attempt, four attempts";
    // A denial names a layer. With all three layers tried it is "alt", whereas a success at the
    // first raise is logged as "direct" in the next test.
    EXPECT_EQ(log->Values(401).last().toString(), QStringLiteral("alt"));
}

TEST(ForegroundActivationTest, AFirstSuccessFocusesTheTitleAndTriesNothingMore)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLineEdit(QStringLiteral("abc"), &window);
    layout->addWidget(title);
    // The window has to be active before Show is called, otherwise the first layer could fail and
    // the title could not take the keyboard focus.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto platform = std::make_shared<FakeForeground>(); // the Qt foreground, counted
    auto log = std::make_shared<EventRecorder>();
    ForegroundActivation* record = ForegroundActivation::Show(&window, title, platform, log);
    // The guarded pointer turns null when the record is deleted, so the wait below proves that the
    // record ended and removed itself, with no retry left to run.
    QPointer<ForegroundActivation> guard(record);
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }, 3000));
    EXPECT_EQ(log->Count(402), 1);
    EXPECT_EQ(log->Values(402).value(0).toString(), QStringLiteral("direct"));
    EXPECT_TRUE(log->Values(402).value(1).toBool());
    EXPECT_EQ(log->Count(401) + log->Count(400), 0);
    // One raise means that the first layer was enough and the other two were not tried.
    EXPECT_EQ(platform->Raises, 1);
    EXPECT_TRUE(title->hasFocus());
    // The cursor stands after the three letters of "abc", so typing continues the text.
    EXPECT_EQ(title->cursorPosition(), 3);
}

TEST(ForegroundActivationTest, ClosingTheWindowStopsTheRetries)
{
    QWidget window;
    auto* title = new QLineEdit(&window);
    auto platform = std::make_shared<FakeForeground>();
    platform->Front = false;
    auto log = std::make_shared<EventRecorder>();
    ForegroundActivation::Show(&window, title, platform, log);
    // The close comes before the event loop turns again. The first attempt has already run inside
    // Show, and the retries are still waiting.
    window.close();
    // The loop must run here, because a retry that had survived the close would only be logged
    // while events are processed.
    QTest::qWait(300);
    EXPECT_EQ(log->Count(401), 1) << "only the first attempt ran";
    EXPECT_EQ(log->Count(400), 0);
}

// ---- the window ----

class QuickEntryWindowTest : public ::testing::Test {
protected:
    // Builds a shown, active window with the title focused, the state in which each test starts
    // typing. The strings and the key state are replaced before the window is created.
    QuickEntryWindowTest()
    {
        // Fixes the language, so that expected texts such as "Inbox" and ", 1 day left" do not
        // depend on the machine.
        Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
        // Modifier keys are read from the held set and not from the keyboard. A test that sends a
        // chord therefore has to fill the set as well as pass the Qt modifier, since a simulated
        // event does not press a physical key.
        KeyState::Override([this](int key) { return held.contains(key); });
        window = new QuickEntryWindow([this](const QuickEntryWindow::Saved& s) { saved.append(s); }, time);
        // Saving and Escape close the window, and the tests still read it afterwards. With
        // delete-on-close left on, those reads and the delete in the destructor would touch a
        // destroyed object.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        closed = std::make_unique<QSignalSpy>(window, &QuickEntryWindow::Closed);
        window->show();
        window->activateWindow();
        // Keyboard focus takes effect only in an active window, so the wait comes before the title
        // is focused.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        window->TitleBox()->setFocus();
    }
    ~QuickEntryWindowTest() override
    {
        // The window goes first because its save callback captures this fixture. The key state
        // override captures it too and is taken away before the held set is destroyed.
        delete window;
        KeyState::ResetForTesting();
        Strings::ResetForTesting();
    }

    // Key codes that count as pressed: 16 is Shift and 17 is Ctrl.
    QSet<int> held;
    // The clock is never moved by these tests, so today is 1970-01-01 throughout.
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time =
        std::make_shared<Quillmere::Foundation::FakeTimeProvider>();
    // Drafts handed over by the window, in order. An empty list means that nothing was saved.
    QList<QuickEntryWindow::Saved> saved;
    // Owned by the fixture and deleted by hand, since the window has no parent and delete-on-close
    // is off.
    QuickEntryWindow* window = nullptr;
    std::unique_ptr<QSignalSpy> closed;
};

TEST_F(QuickEntryWindowTest, ABlankTitleKeepsSaveOffAndEnterInert)
{
    // Three spaces are text but trim to nothing, so a check for a merely non-empty title would
    // wrongly turn Save on.
    QTest::keyClicks(window->TitleBox(), QStringLiteral("   "));
    EXPECT_FALSE(window->SaveButton()->isEnabled());
    QTest::keyClick(window->TitleBox(), Qt::Key_Return);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(closed->count(), 0);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(QuickEntryWindowTest, EnterSavesOneDraftAndCloses)
{
    QTest::keyClicks(window->TitleBox(), QStringLiteral("  Buy milk "));
    EXPECT_TRUE(window->SaveButton()->isEnabled());
    // Mixes both foreign line ends, CR LF and a lone CR. The draft must hold plain LF for each of
    // them.
    window->NotesBox()->setPlainText(QStringLiteral("a\r\nb\rc"));
    // Shortcut 4 picks the day passed in, here today, which the draft carries as an ISO date.
    // Shortcut 5 picks the evening of that day, as the host tests show.
    window->Choices().SetWhenShortcut(4, Date::FromYmd(1970, 1, 1));
    window->Checklist().Append(QStringLiteral("Bottle"));
    window->Checklist().Append(QStringLiteral("  "));
    // Brings the focus back to the title after the checklist was filled, because Enter is to be
    // pressed there.
    Quillmere::Navigation::CursorNavigation::FocusForEditing(window->TitleBox());
    QTest::keyClick(window->TitleBox(), Qt::Key_Return);
    // An assertion and not an expectation, because the lines below read the first element and the
    // list must not be empty.
    ASSERT_EQ(saved.size(), 1);
    const auto& draft = saved.first().Draft;
    EXPECT_EQ(draft.Title, QStringLiteral("Buy milk"));
    EXPECT_EQ(draft.Notes, QStringLiteral("a\nb\nc"));
    EXPECT_EQ(draft.Place, QuickEntryPlace::Inbox);
    EXPECT_EQ(draft.WhenDate, QStringLiteral("1970-01-01"));
    ASSERT_EQ(draft.Checklist.size(), 2) << "a blank line goes to the saver, which skips it";
    EXPECT_EQ(draft.Checklist.first().Title, QStringLiteral("Bottle"));
    EXPECT_EQ(draft.Checklist.last().Title, QString());
    // The day on which the draft was saved travels with it, taken from the fake clock.
    EXPECT_EQ(saved.first().Today, Date::FromYmd(1970, 1, 1));
    EXPECT_EQ(closed->count(), 1);
}

TEST_F(QuickEntryWindowTest, ShiftEnterMovesToTheEndOfTheNotes)
{
    window->NotesBox()->setPlainText(QStringLiteral("first"));
    QTest::keyClicks(window->TitleBox(), QStringLiteral("Title"));
    // Shift is given twice, in the held set for the key state and as a modifier on the event, so
    // both sources agree.
    held.insert(16);
    QTest::keyClick(window->TitleBox(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(window->NotesBox()->hasFocus());
    // "first" has five letters, so position 5 is its end and typing goes on after the existing
    // notes.
    EXPECT_EQ(window->NotesBox()->textCursor().position(), 5);
}

TEST_F(QuickEntryWindowTest, WindowKeysSaveCloseAndDate)
{
    QTest::keyClicks(window->TitleBox(), QStringLiteral("Call"));
    held.insert(17);
    // Ctrl+T dates the to-do. The chip and its button take turns: the chip shows while there is a
    // choice and the button while there is none.
    QTest::keyClick(window->TitleBox(), Qt::Key_T, Qt::ControlModifier);
    // Asks about visibility relative to the window, which tells whether the chip itself was
    // hidden, whatever the state of the window on screen.
    EXPECT_TRUE(window->WhenChip()->isVisibleTo(window));
    EXPECT_FALSE(window->WhenButton()->isVisibleTo(window));
    // Ctrl+R takes the date away again. It was the only choice, so the whole row of chips goes
    // too.
    QTest::keyClick(window->TitleBox(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(window->WhenChip()->isVisibleTo(window));
    EXPECT_FALSE(window->ChosenRow()->isVisibleTo(window));
    EXPECT_EQ(window->TitleBox()->text(), QStringLiteral("Call")) << "chords never type into the title";
    // Releases Ctrl, so that Escape arrives as a plain key.
    held.clear();
    QTest::keyClick(window->TitleBox(), Qt::Key_Escape);
    EXPECT_EQ(closed->count(), 1);
    // Escape throws the typed title away: the window closes without calling the saver.
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(QuickEntryWindowTest, ThePickersFillTheChips)
{
    const Date today = Date::FromYmd(1970, 1, 1);
    window->WhenButton()->click();
    // A guarded pointer, because the choice below closes the popup and may also delete it. The
    // check after it accepts either outcome.
    QPointer<Controls::PopupHost> popup = window->OpenPopup();
    ASSERT_TRUE(popup);
    auto* when = qobject_cast<Controls::WhenPicker*>(popup->Content());
    ASSERT_NE(when, nullptr);
    // Sends the picker's own signal, so the test covers what the window does with a choice and not
    // how the picker is operated.
    Q_EMIT when->Chosen(Controls::WhenChoice{Quillmere::Tasks::Core::WhenValue::OnDate(today), QStringLiteral("09:30")});
    EXPECT_FALSE(popup && popup->isVisible()) << "the choice closes the popup";
    EXPECT_TRUE(window->WhenChip()->isVisibleTo(window));
    EXPECT_FALSE(window->WhenButton()->isVisibleTo(window));
    // Only the end of the text is checked: the reminder follows the date after a comma, however
    // the date is worded.
    EXPECT_TRUE(window->WhenChip()->text().endsWith(QStringLiteral(", 09:30")))
        << window->WhenChip()->text().toStdString();
    EXPECT_EQ(window->WhenChip()->accessibleName(), window->WhenChip()->text());

    // the chip opens the picker again, and the deadline chord opens the deadline picker
    window->WhenChip()->click();
    ASSERT_TRUE(window->OpenPopup());
    EXPECT_NE(qobject_cast<Controls::WhenPicker*>(window->OpenPopup()->Content()), nullptr);
    // Without this close, the picker found after the chord could still be the one opened by the
    // chip.
    window->OpenPopup()->close();
    held.insert(17);
    held.insert(16);
    QTest::keyClick(window->TitleBox(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // The keys are released before the title is typed and Enter pressed below. With Shift still
    // held, Enter could be read as Shift+Enter, which moves to the notes and saves nothing.
    held.clear();
    ASSERT_TRUE(window->OpenPopup());
    auto* deadline = qobject_cast<Controls::DeadlinePicker*>(window->OpenPopup()->Content());
    ASSERT_NE(deadline, nullptr);
    // One day after today, so the name says "1 day left" in the singular and the draft gets
    // 1970-01-02.
    Q_EMIT deadline->Chosen(today.AddDays(1));
    EXPECT_TRUE(window->DeadlineChip()->isVisibleTo(window));
    EXPECT_FALSE(window->DeadlineButton()->isVisibleTo(window));
    EXPECT_TRUE(window->DeadlineChip()->accessibleName().endsWith(QStringLiteral(", 1 day left")))
        << window->DeadlineChip()->accessibleName().toStdString();

    QTest::keyClicks(window->TitleBox(), QStringLiteral("Plan"));
    QTest::keyClick(window->TitleBox(), Qt::Key_Return);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().Draft.WhenDate, QStringLiteral("1970-01-01"));
    EXPECT_EQ(saved.first().Draft.Reminder, QStringLiteral("09:30"));
    EXPECT_EQ(saved.first().Draft.Deadline, QStringLiteral("1970-01-02"));
}

// A screen reader lists the chips also while they are hidden: each is named by what it is for until
// it shows a choice, by the choice while it does, and by what it is for again once it is cleared.
TEST_F(QuickEntryWindowTest, TheChipsAreNamedWithoutAChoiceToo)
{
    // Goes through the accessibility interface, as a screen reader does, and not through the
    // widget's property. A widget without an interface gives an empty name, which fails the checks
    // below.
    const auto name = [](QWidget* widget) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        return element ? element->text(QAccessible::Name) : QString();
    };
    EXPECT_FALSE(window->WhenChip()->isVisibleTo(window));
    EXPECT_EQ(name(window->WhenChip()), QStringLiteral("When"));
    EXPECT_EQ(name(window->DeadlineChip()), QStringLiteral("Deadline"));
    EXPECT_FALSE(name(window->TagsChip()).trimmed().isEmpty());

    const Date today = Date::FromYmd(1970, 1, 1);
    // Sets the choice directly on the shared choices object, without a picker. The chip has to
    // follow it all the same.
    window->Choices().SetWhen(Quillmere::Tasks::Core::WhenValue::OnDate(today.AddDays(3)));
    ASSERT_TRUE(window->WhenChip()->isVisibleTo(window));
    EXPECT_EQ(name(window->WhenChip()), window->WhenChip()->text());
    // Together with the line above this rules out a chip whose text is merely the word "When".
    EXPECT_NE(name(window->WhenChip()), QStringLiteral("When"));

    window->Choices().ClearWhen();
    EXPECT_FALSE(window->WhenChip()->isVisibleTo(window));
    EXPECT_EQ(name(window->WhenChip()), QStringLiteral("When"));
    // Clearing the When choice must leave the name of the deadline chip alone.
    EXPECT_EQ(name(window->DeadlineChip()), QStringLiteral("Deadline"));
}

TEST_F(QuickEntryWindowTest, TheDestinationShowsTheWholeInboxTitle)
{
    QPushButton* destination = window->DestinationButton();
    EXPECT_EQ(destination->text(), QStringLiteral("Inbox"));
    EXPECT_TRUE(destination->accessibleName().contains(QStringLiteral("Inbox")));
    // A button narrower than its size hint would cut its text, so the hint is the lower bound in
    // both directions.
    EXPECT_GE(destination->width(), destination->sizeHint().width());
    EXPECT_GE(destination->height(), destination->sizeHint().height());
    // without the store the destination picker reports its failure and the window stays as it was
    destination->click();
    EXPECT_EQ(window->OpenPopup(), nullptr);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(QuickEntryWindowTest, ArrowsWalkTheWindowsElements)
{
    QTest::keyClicks(window->TitleBox(), QStringLiteral("Walk"));
    QTest::keyClick(window->TitleBox(), Qt::Key_Down);
    EXPECT_TRUE(window->NotesBox()->hasFocus());
    // Start gives an empty checklist its first row and puts the focus there, which is why the
    // first row can be read on the next line.
    window->Checklist().Start();
    QWidget* row = window->Checklist().Rows().first()->TitleBox();
    EXPECT_TRUE(row->hasFocus());
    QTest::keyClick(row, Qt::Key_Up);
    EXPECT_TRUE(window->NotesBox()->hasFocus());
}

TEST(QuickEntryWindowRules, FitHeightTable)
{
    struct Case {
        double Bar, Content, Scale;
        int Current;
        std::optional<int> Expected;
    };
    // Bar and content together are held between 194 and 400, and both limits grow with the scale:
    // at 1.5 they are 291 and 600. No value means the window stays as it is, because the change is
    // under 2 px. So 60 + 136 = 196 resizes from 194, 60 + 135 = 195 does not, and 291 is already
    // the minimum at 1.5.
    const Case cases[] = {
        {60, 80, 1.0, 300, 194},           // too small: the minimum
        {60, 900, 1.0, 194, 400},          // too tall: the maximum
        {60, 900, 1.5, 194, 600},          // in pixels at 150 %
        {60, 135, 1.0, 194, std::nullopt}, // 195 against 194: less than 2 px
        {60, 135, 1.0, 196, std::nullopt}, {60, 136, 1.0, 194, 196}, {60, 80, 1.5, 291, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickEntryWindow::FitHeight(c.Bar, c.Content, c.Scale, c.Current), c.Expected)
            << c.Bar << "+" << c.Content << " at " << c.Scale << " from " << c.Current;
}

TEST(QuickEntryWindowRules, ManyNotesLinesGrowTheWindowUpToItsMaximum)
{
    QuickEntryWindow window([](const QuickEntryWindow::Saved&) {},
                            std::make_shared<Quillmere::Foundation::FakeTimeProvider>());
    // The window lives on the stack, so it must not delete itself when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    // The height follows once events have been processed, so the loop has to turn before each
    // measurement.
    QTest::qWait(20);
    EXPECT_EQ(window.height(), QuickEntryWindow::MinHeight);
    window.NotesBox()->setPlainText(QStringLiteral("line\n").repeated(60));
    QTest::qWait(20);
    EXPECT_EQ(window.height(), QuickEntryWindow::MaxHeight);
    // Emptying the notes has to bring the window back to its minimum: the fit works downwards as
    // well as up.
    window.NotesBox()->clear();
    QTest::qWait(20);
    EXPECT_EQ(window.height(), QuickEntryWindow::MinHeight);
}

// ---- the host ----

class QuickEntryHostTest : public ::testing::Test {
protected:
    // Sets up everything the host reaches for, but does not start it. Each test calls Start
    // itself, and one relies on the host not running.
    QuickEntryHostTest()
    {
        Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
        // The settings are shared by the whole process, so the old value is kept here and restored
        // by the destructor.
        previousShortcut = AppSettings::Current().QuickEntryShortcut;
        AppSettings::Current().QuickEntryShortcut = QStringLiteral("Ctrl+Space");
        QuickEntryHost::Seams seams;
        // Hands out the same fake each time it is asked, so the grabs and releases of several
        // starts add up in one place.
        seams.Backend = [this] { return backend; };
        seams.Foreground = foreground;
        // Read at the moment of the question, so a test can open and close the store by changing
        // the flag.
        seams.StoreReady = [this] { return storeReady; };
        // Records the draft and returns a future that is still running. The test alone decides
        // when the save ends, and whether by finishing or by an exception.
        seams.SaveJob = [this](const QuickEntryWindow::Saved& saved) {
            jobs.append(saved);
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            promises.append(promise);
            return promise->future();
        };
        seams.Time = std::make_shared<Quillmere::Foundation::FakeTimeProvider>();
        seams.Logger = log;
        QuickEntryHost::SetSeams(seams);
        auto* layout = new QVBoxLayout(&mainWindow);
        layout->addWidget(new QWidget(&mainWindow));
    }
    ~QuickEntryHostTest() override
    {
        // The host is reset first, while the main window and the members captured by the seams
        // still exist. Afterwards the jobs a test left open are finished, since a promise
        // destroyed unfinished would cancel its future. Finishing one that has already ended does
        // nothing.
        QuickEntryHost::ResetForTesting();
        for (auto& promise : promises)
            promise->finish();
        AppSettings::Current().QuickEntryShortcut = previousShortcut;
        Strings::ResetForTesting();
    }

    std::optional<QString> previousShortcut;
    std::shared_ptr<FakeHotKeyBackend> backend = std::make_shared<FakeHotKeyBackend>();
    std::shared_ptr<FakeForeground> foreground = std::make_shared<FakeForeground>();
    std::shared_ptr<EventRecorder> log = std::make_shared<EventRecorder>();
    bool storeReady = true;
    // Drafts that reached the save job, in step with the promises: the first promise belongs to
    // the first draft.
    QList<QuickEntryWindow::Saved> jobs;
    QList<std::shared_ptr<QPromise<void>>> promises;
    QWidget mainWindow;
};

TEST_F(QuickEntryHostTest, StartRegistersTheSettingAndASecondStartReleasesTheFirstGrab)
{
    // The spy is attached before the start, because registering the chord is itself a change of
    // state.
    QSignalSpy changed(&QuickEntryHost::Instance(), &QuickEntryHost::StateChanged);
    QuickEntryHost::Start(&mainWindow);
    EXPECT_TRUE(QuickEntryHost::IsRegistered());
    EXPECT_EQ(backend->Grabs.size(), 1);
    EXPECT_EQ(changed.count(), 1);
    QuickEntryHost::Start(&mainWindow);
    EXPECT_EQ(backend->Grabs.size(), 1) << "no grab is left behind";
    // The second start releases the first grab before it takes its own, so one release and one
    // held grab are left.
    EXPECT_EQ(backend->Unregisters, 1);
    QuickEntryHost::Stop();
    EXPECT_TRUE(backend->Grabs.isEmpty());
    EXPECT_FALSE(QuickEntryHost::IsRegistered());
}

TEST_F(QuickEntryHostTest, AnUnreadableSettingFallsBackToCtrlSpace)
{
    // A modifier without a key is no chord, so the text cannot be parsed.
    AppSettings::Current().QuickEntryShortcut = QStringLiteral("Shift+");
    QuickEntryHost::Start(&mainWindow);
    ASSERT_TRUE(QuickEntryHost::HotKey()->Current().has_value());
    EXPECT_EQ(QuickEntryHost::HotKey()->Current()->ToString(), QStringLiteral("Ctrl+Space"));
}

TEST_F(QuickEntryHostTest, AnAcceptedShortcutIsSavedAndRegistered)
{
    QuickEntryHost::Start(&mainWindow);
    // Attached after the start, so that only the change made by SetShortcut is counted.
    QSignalSpy changed(&QuickEntryHost::Instance(), &QuickEntryHost::StateChanged);
    EXPECT_TRUE(QuickEntryHost::SetShortcut(HotKey::Parse(QStringLiteral("Ctrl+Alt+K"))));
    EXPECT_EQ(AppSettings::Current().QuickEntryShortcut, QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(QuickEntryHost::HotKey()->Current()->ToString(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(QuickEntryHost::LastRefused().has_value());
}

TEST_F(QuickEntryHostTest, ARefusedShortcutKeepsTheWorkingOne)
{
    QuickEntryHost::Start(&mainWindow);
    QSignalSpy changed(&QuickEntryHost::Instance(), &QuickEntryHost::StateChanged);
    backend->Taken.append('K');
    // The old chord is released before the new one is tried, so after the refusal the host has to
    // register the old one again. That is why one grab with key 32 is left and the setting is
    // untouched.
    EXPECT_FALSE(QuickEntryHost::SetShortcut(HotKey::Parse(QStringLiteral("Ctrl+Alt+K"))));
    // Releasing, failing and registering again are announced as a single change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(AppSettings::Current().QuickEntryShortcut, QStringLiteral("Ctrl+Space")) << "the setting keeps its value";
    ASSERT_TRUE(QuickEntryHost::IsRegistered());
    EXPECT_EQ(QuickEntryHost::HotKey()->Current()->ToString(), QStringLiteral("Ctrl+Space"));
    ASSERT_EQ(backend->Grabs.size(), 1);
    EXPECT_EQ(backend->Grabs.first().Key, 32) << "the refused chord holds no grab";
    // The refused chord is remembered apart from the current one. An accepted chord leaves this
    // empty.
    EXPECT_EQ(QuickEntryHost::LastRefused()->ToString(), QStringLiteral("Ctrl+Alt+K"));

    try {
        QuickEntryHost::SetShortcut(std::nullopt);
        FAIL() << "a missing chord is refused";
    } catch (const Quillmere::Foundation::ArgumentException& error) {
        EXPECT_EQ(error.ParamName(), QStringLiteral("hotKey"));
    }
}

TEST_F(QuickEntryHostTest, WithoutAHotKeyEveryShortcutIsRefused)
{
    // Start was not called, so there is no hot key to register with. The refusal must not write
    // the new chord to the settings either.
    EXPECT_FALSE(QuickEntryHost::SetShortcut(HotKey::Parse(QStringLiteral("Ctrl+Alt+K"))));
    EXPECT_FALSE(QuickEntryHost::IsRegistered());
    EXPECT_FALSE(QuickEntryHost::CanRegister());
    EXPECT_EQ(AppSettings::Current().QuickEntryShortcut, QStringLiteral("Ctrl+Space"));
}

TEST_F(QuickEntryHostTest, APressOpensOneWindowAndASecondPressKeepsIt)
{
    QuickEntryHost::Start(&mainWindow);
    // The hot key works before the store is open, but a press then opens no window. It is not
    // remembered: the window appears only at the next press.
    storeReady = false;
    backend->Deliver(786, 20805);
    EXPECT_EQ(QuickEntryHost::Window(), nullptr) << "nothing before the store is open";
    storeReady = true;
    backend->Deliver(786, 20805);
    QuickEntryWindow* window = QuickEntryHost::Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClicks(window->TitleBox(), QStringLiteral("Typed"));
    // Pressed while the window is open. The same window stays, and so does the typed text.
    backend->Deliver(786, 20805);
    EXPECT_EQ(QuickEntryHost::Window(), window);
    EXPECT_EQ(window->TitleBox()->text(), QStringLiteral("Typed"));
    QuickEntryHost::Stop();
    // Stopping the host also removes an open entry window.
    EXPECT_EQ(QuickEntryHost::Window(), nullptr);
}

TEST_F(QuickEntryHostTest, AFailedSaveShowsTheNoticeAndReopensWithTheDraft)
{
    QuickEntryHost::Start(&mainWindow);
    backend->Deliver(786, 20805);
    // A guarded pointer, because Save closes the window and the host lets go of it at once.
    QPointer<QuickEntryWindow> window = QuickEntryHost::Window();
    ASSERT_TRUE(window);
    QTest::keyClicks(window->TitleBox(), QStringLiteral("Pay rent"));
    window->NotesBox()->setPlainText(QStringLiteral("by Friday"));
    // Shortcut 5 means this evening, which the reopened window must show again as the evening of
    // the same day.
    window->Choices().SetWhenShortcut(5, Date::FromYmd(1970, 1, 1));
    // The second argument ticks the item, so the test can see that the tick comes back and not
    // just the text.
    window->Checklist().Append(QStringLiteral("Keys"), true);
    window->Save();
    EXPECT_EQ(QuickEntryHost::Window(), nullptr) << "the window closes at once";
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(QuickEntryHost::PendingSaves(), 1) << "the draft is kept until the job ends";

    // The exception is stored in the promise first, and finishing it then ends the job. The host
    // learns of the failure through the future.
    promises.first()->setException(
        std::make_exception_ptr(Quillmere::Foundation::InvalidOperationException(QStringLiteral("stopped"))));
    promises.first()->finish();
    // The end of the job is handled in the event loop, so the log and the notice may be read only
    // after this wait.
    ASSERT_TRUE(WaitFor([] { return QuickEntryHost::PendingSaves() == 0; }));
    EXPECT_EQ(log->Count(475), 1) << "UiActionFailed";
    Controls::InfoBar* notice = QuickEntryHost::FailureNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsOpen());
    EXPECT_TRUE(notice->Message().contains(QStringLiteral("Pay rent")));

    // The notice's button opens a new window filled from the kept draft, and the notice closes
    // with it.
    notice->ActionButton()->click();
    QuickEntryWindow* reopened = QuickEntryHost::Window();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->TitleBox()->text(), QStringLiteral("Pay rent"));
    EXPECT_EQ(reopened->NotesBox()->toPlainText(), QStringLiteral("by Friday"));
    EXPECT_EQ(reopened->Choices().ChosenWhen(),
              Quillmere::Tasks::Core::WhenValue::EveningOf(Date::FromYmd(1970, 1, 1)));
    ASSERT_EQ(reopened->Checklist().Items().size(), 1);
    EXPECT_TRUE(reopened->Checklist().Items().first().Checked);
    EXPECT_FALSE(notice->IsOpen());
}

TEST_F(QuickEntryHostTest, ASuccessfulSaveLeavesNoNotice)
{
    QuickEntryHost::Start(&mainWindow);
    backend->Deliver(786, 20805);
    QuickEntryWindow* window = QuickEntryHost::Window();
    ASSERT_NE(window, nullptr);
    QTest::keyClicks(window->TitleBox(), QStringLiteral("Fine"));
    window->Save();
    // Finished without an exception, which is the success case for a job that has no result.
    promises.first()->finish();
    ASSERT_TRUE(WaitFor([] { return QuickEntryHost::PendingSaves() == 0; }));
    // Null and not merely closed: a host that has seen no failure has no notice at all.
    EXPECT_EQ(QuickEntryHost::FailureNotice(), nullptr);
    EXPECT_EQ(log->Count(475), 0);
}

} // namespace

// ---- the host over the open store ----

namespace {

// Runs the host against an open store, so that a save goes through the writer and can be read
// back. Each test sets only the hot key seam and leaves the others as they are.
class QuickEntryStoreTest : public OpenStoreFixture {
protected:
    void TearDown() override
    {
        // The host is reset before the base class tears down, while the store it saves to is still
        // there.
        QuickEntryHost::ResetForTesting();
        OpenStoreFixture::TearDown();
    }
};

TEST_F(QuickEntryStoreTest, APressAndEnterSaveTheToDoThroughTheWriter)
{
    auto backend = std::make_shared<FakeHotKeyBackend>();
    QuickEntryHost::Seams seams;
    seams.Backend = [backend] { return backend; };
    QuickEntryHost::SetSeams(seams);
    QWidget mainWindow;
    QuickEntryHost::Start(&mainWindow);
    backend->Deliver(786, 20805);
    QuickEntryWindow* window = QuickEntryHost::Window();
    ASSERT_NE(window, nullptr);
    window->TitleBox()->setText(QStringLiteral("Water the plants"));
    window->NotesBox()->setPlainText(QStringLiteral("twice"));
    window->Save();
    EXPECT_EQ(QuickEntryHost::Window(), nullptr);
    ASSERT_TRUE(WaitFor([] { return QuickEntryHost::PendingSaves() == 0; }));
    EXPECT_EQ(QuickEntryHost::FailureNotice(), nullptr);
    // No fake clock is set here, so today has to come from the clock that the app data uses.
    const auto today = Quillmere::Tasks::App::DeadlineText::Today(AppData::Time());
    const auto inbox = AppData::Store()->Inbox(today);
    ASSERT_EQ(inbox.size(), 1);
    EXPECT_EQ(inbox.first().Title, QStringLiteral("Water the plants"));
}

TEST_F(QuickEntryStoreTest, TheDestinationTagAndDeadlinePickersReachTheStoredToDo)
{
    Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
    // Restores the strings when the test is left, also when a failed assertion returns early.
    struct Reset {
        ~Reset() { Strings::ResetForTesting(); }
    } reset;
    auto backend = std::make_shared<FakeHotKeyBackend>();
    QuickEntryHost::Seams seams;
    seams.Backend = [backend] { return backend; };
    QuickEntryHost::SetSeams(seams);
    QWidget mainWindow;
    QuickEntryHost::Start(&mainWindow);
    backend->Deliver(786, 20805);
    QuickEntryWindow* window = QuickEntryHost::Window();
    ASSERT_NE(window, nullptr);
    const Date today = Quillmere::Tasks::App::DeadlineText::Today(AppData::Time());
    QTest::keyClicks(window->TitleBox(), QStringLiteral("Sort mail"));

    window->DestinationButton()->click();
    ASSERT_NE(window->OpenPopup(), nullptr);
    auto* move = qobject_cast<Controls::MovePicker*>(window->OpenPopup()->Content());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->Caption()->text(), QStringLiteral("Save to"));
    // Kept in a variable because the iterator found below points into this list.
    const auto shown = move->Shown();
    const auto today_ = std::find_if(shown.begin(), shown.end(), [](const auto& target) {
        return target.Kind == Quillmere::Tasks::Sync::Client::Commands::MoveKind::Today;
    });
    ASSERT_NE(today_, shown.end());
    // The destination changes from the Inbox to Today, so the button's text and its accessible
    // name must both follow.
    Q_EMIT move->Chosen(*today_);
    EXPECT_TRUE(window->DestinationButton()->accessibleName().contains(today_->Title));
    EXPECT_EQ(window->DestinationButton()->text(), today_->Title);

    window->TagsButton()->click();
    ASSERT_NE(window->OpenPopup(), nullptr);
    auto* tags = qobject_cast<Controls::TagPicker*>(window->OpenPopup()->Content());
    ASSERT_NE(tags, nullptr);
    // No tag has this title yet, so Enter creates it and chooses it in one step.
    QTest::keyClicks(tags->Filter()->FilterBox(), QStringLiteral("Errand"));
    QTest::keyClick(tags->Filter()->FilterBox(), Qt::Key_Return);
    // the new tag is written by the writer; its chip shows once it is there
    ASSERT_TRUE(WaitFor([&] { return window->TagsChip()->isVisibleTo(window); }));
    EXPECT_EQ(window->Choices().TagTitles(), QStringList{QStringLiteral("Errand")});
    EXPECT_FALSE(window->TagsButton()->isVisibleTo(window));
    // The popup may still be open or already gone, so it is closed only if it is there.
    if (Controls::PopupHost* popup = window->OpenPopup())
        popup->close();

    // There was no deadline before, so a shift by 2 counts from today, and the stored deadline is
    // today plus two days.
    window->Choices().ShiftDeadline(2, today);
    Quillmere::Navigation::CursorNavigation::FocusForEditing(window->TitleBox());
    QTest::keyClick(window->TitleBox(), Qt::Key_Return);
    EXPECT_EQ(QuickEntryHost::Window(), nullptr);
    ASSERT_TRUE(WaitFor([] { return QuickEntryHost::PendingSaves() == 0; }));
    // Read from the Today list and not from the Inbox, which shows that the chosen destination was
    // stored.
    const auto rows = AppData::Store()->Today(today);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().Title, QStringLiteral("Sort mail"));
    EXPECT_EQ(rows.first().Deadline, today.AddDays(2).ToIso());
    ASSERT_TRUE(rows.first().Tags.has_value());
    // Tags are stored as ids. One id has to come out, that of the tag created above.
    EXPECT_EQ(Quillmere::Tasks::Sync::Client::TagTree::ParseIds(rows.first().Tags).size(), 1);
}

// Four tags, three of them long, chosen in the picker of the window at its real width. The tag chips
// wrap inside the tags chip, which stays inside the window, each whole where its line holds it; a chip
// wider than its line is cut with "…", its whole title its tooltip (shown where the pointer rests on it)
// and its accessible name. With the When and deadline chips beside them the line is shorter and all
// three long ones are cut. The chips take no focus of their own: the tags chip is the keyboard's stop,
// named with every tag, and opens the picker that lists them. The saved to-do has all four.
TEST_F(QuickEntryStoreTest, LongTagChipsWrapInsideTheWindowAndACutOneShowsItsWholeTitleAsTooltip)
{
    Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
    struct Reset {
        ~Reset() { Strings::ResetForTesting(); }
    } reset;
    auto backend = std::make_shared<FakeHotKeyBackend>();
    QuickEntryHost::Seams seams;
    seams.Backend = [backend] { return backend; };
    QuickEntryHost::SetSeams(seams);
    QWidget mainWindow;
    QuickEntryHost::Start(&mainWindow);
    backend->Deliver(786, 20805);
    QuickEntryWindow* window = QuickEntryHost::Window();
    ASSERT_NE(window, nullptr);
    // The geometry checked below is reliable only once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(window->width(), QuickEntryWindow::Width);
    QTest::keyClicks(window->TitleBox(), QStringLiteral("Weekend"));

    const QStringList titles = {
        u"plan the summer garden party with neighbours and friends"_qs,
        u"home"_qs,
        u"collect every receipt for the annual tax return and file them before the end of the month, then call"_qs,
        u"renovate the old greenhouse behind the barn before spring"_qs,
    };
    for (const QString& title : titles) {
        // With the first tag the button gives way to the chip, so from the second round on the
        // chip opens the picker.
        QPushButton* opener = window->TagsChip()->isVisibleTo(window) ? window->TagsChip() : window->TagsButton();
        opener->click();
        ASSERT_NE(window->OpenPopup(), nullptr);
        auto* picker = qobject_cast<Controls::TagPicker*>(window->OpenPopup()->Content());
        ASSERT_NE(picker, nullptr);
        QTest::keyClicks(picker->Filter()->FilterBox(), title);
        QTest::keyClick(picker->Filter()->FilterBox(), Qt::Key_Return);
        // The titles differ, so the index gives the round: after the first title one tag is
        // expected, after the fourth four.
        const qsizetype wanted = titles.indexOf(title) + 1;
        ASSERT_TRUE(WaitFor([&] { return window->Choices().TagTitles().size() == wanted; })) << title.toStdString();
        if (Controls::PopupHost* popup = window->OpenPopup())
            popup->close();
    }
    const QStringList chosen = window->Choices().TagTitles();
    // Compared as sets, because the order of the chosen tags is not part of the rule.
    EXPECT_EQ(QSet<QString>(chosen.begin(), chosen.end()), QSet<QString>(titles.begin(), titles.end()));

    // Checks the chips in the current layout. An assertion that fails in here leaves only this
    // lambda, and the test goes on with the failure recorded.
    const auto expectChipsFit = [&](const char* what, qsizetype cutAtLeast) {
        SCOPED_TRACE(what);
        // every tag written, and the chips built again once it was (the writer's answer comes later)
        Pumped(nullptr, AppData::Writer()->Flush());
        QTest::qWait(20);
        // A tooltip left over from an earlier step would be taken for that of the first chip.
        ASSERT_TRUE(Quillmere::Testing::NoToolTipShown());
        QPushButton* area = window->TagsChip();
        ASSERT_TRUE(area->isVisible());
        // The inner area of the tags chip in window coordinates. The chips are mapped to the same
        // coordinates, so the two can be compared directly.
        const QRect inside(area->mapTo(window, area->contentsRect().topLeft()), area->contentsRect().size());
        EXPECT_TRUE(window->rect().contains(inside))
            << "tags chip " << inside.left() << ".." << inside.right() << " x " << inside.top() << ".."
            << inside.bottom() << " in a window of " << window->width() << " x " << window->height();
        const QList<Controls::TagChip*> chips = area->findChildren<Controls::TagChip*>();
        ASSERT_EQ(chips.size(), titles.size());
        qsizetype cut = 0;
        for (Controls::TagChip* chip : chips) {
            SCOPED_TRACE(chip->Title().toStdString());
            const QRect at(chip->mapTo(window, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(chip->isVisible());
            EXPECT_TRUE(inside.contains(at))
                << "chip " << at.left() << ".." << at.right() << " x " << at.top() << ".." << at.bottom();
            for (Controls::TagChip* other : chips) {
                if (other != chip) {
                    EXPECT_FALSE(chip->geometry().intersects(other->geometry())) << other->Title().toStdString();
                }
            }
            EXPECT_EQ(chip->accessibleName(), chip->Title());
            EXPECT_EQ(chip->focusPolicy(), Qt::NoFocus);
            ASSERT_TRUE(Quillmere::Testing::NoToolTipShown()) << "the tooltip asked for before stays";
            // Finds whatever widget lies at the chip's centre, as a pointer resting there would.
            // The tooltip has to work through that one, even if it is not the chip itself.
            QWidget* under = window->childAt(at.center());
            ASSERT_NE(under, nullptr);
            const std::optional<QString> tip =
                Quillmere::Testing::ShownToolTipAt(under, under->mapFrom(window, at.center()));
            // Narrower than its own size hint means that the title does not fit, so such a chip
            // must show a shorter text and offer the whole title as its tooltip.
            if (chip->width() < chip->sizeHint().width()) {
                ++cut;
                EXPECT_TRUE(chip->ShownTitle().endsWith(u"…"_qs)) << chip->ShownTitle().toStdString();
                EXPECT_LT(chip->ShownTitle().size(), chip->Title().size());
                EXPECT_EQ(tip, std::optional<QString>(chip->Title()));
            } else {
                EXPECT_EQ(chip->ShownTitle(), chip->Title());
                EXPECT_EQ(tip, std::nullopt);
            }
        }
        // A lower bound only, because text widths depend on the font. It also makes sure that the
        // branch for cut chips ran at all.
        EXPECT_GE(cut, cutAtLeast);
        for (const QString& title : titles)
            EXPECT_TRUE(area->accessibleName().contains(title)) << area->accessibleName().toStdString();
        EXPECT_TRUE(area->focusPolicy() & Qt::TabFocus) << "the tags chip is no tab stop";
    };
    expectChipsFit("tags alone", 1);
    const Date today = Quillmere::Tasks::App::DeadlineText::Today(AppData::Time());
    // Puts two more chips on the line, which leaves less room for the tags.
    window->Choices().SetWhen(Quillmere::Tasks::Core::WhenValue::OnDate(today.AddDays(1)));
    window->Choices().ShiftDeadline(2, today);
    ASSERT_TRUE(window->WhenChip()->isVisible());
    ASSERT_TRUE(window->DeadlineChip()->isVisible());
    expectChipsFit("beside the When and deadline chips", 3);

    // Both choices served the layout check only. The to-do is then saved with its title and tags
    // and looked up in the Inbox.
    window->Choices().ClearWhen();
    window->Choices().ClearDeadline();
    Quillmere::Navigation::CursorNavigation::FocusForEditing(window->TitleBox());
    QTest::keyClick(window->TitleBox(), Qt::Key_Return);
    EXPECT_EQ(QuickEntryHost::Window(), nullptr);
    ASSERT_TRUE(WaitFor([] { return QuickEntryHost::PendingSaves() == 0; }));
    const auto rows = AppData::Store()->Inbox(today);
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(rows.first().Tags.has_value());
    EXPECT_EQ(Quillmere::Tasks::Sync::Client::TagTree::ParseIds(rows.first().Tags).size(), titles.size());
}

} // namespace
