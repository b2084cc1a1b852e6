/*
 * Drives the settings page through real Qt key presses, clicks and index changes, then checks its
 * widgets, AppSettings::Current() and, where saving matters, the text of the settings file. The
 * fixture starts the Quick Entry host on a fake hot key backend before it builds the page, so
 * recorded chords reach the fake. Settings, strings, key state, theme and the keyboard help window
 * are shared by the whole process. The fixture's destructor therefore undoes its own overrides,
 * and tests that change more, or run without the fixture, put that back themselves. Pure rules
 * such as key normalising are called directly without a page.
 */
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/LogFolderButton.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Settings/KeyboardHelpWindow.h"
#include "Quillmere.Tasks.App/Host/LanguageStartup.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Settings/SettingsControls.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"

#include "tests/Quillmere.Tasks.App/Controls/AccessibilityBus.h"
#include "tests/Quillmere.Tasks.App/QuickEntry/QuickEntryTestSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Navigation::KeyState;
using Quillmere::Tasks::Core::HotKey;
using namespace Quillmere::Testing;

namespace {

// Reads the file again on each call, so it shows what has been saved by then and not the settings
// in memory. A file that cannot be opened gives an empty text, which makes a contains check fail
// instead of ending the run.
QString SettingsFileText()
{
    QFile file(SettingsFile::ResolvePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A settings page shown in a window, with the Quick Entry host started on a fake backend and the
// key state answered from the held set.
class SettingsPageTest : public ::testing::Test {
protected:
    // The order counts: the settings are copied before anything here can change them, and the
    // seams are set before Start so that the host comes up on the fake backend. The page comes
    // last because it shows the state of a running host.
    SettingsPageTest()
    {
        saved = AppSettings::Current();
        Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
        // The lambda looks into the held set when asked, so a test can insert a key long after
        // construction. It captures this, so the override must be gone before the fixture is.
        KeyState::Override([this](int key) { return held.contains(key); });
        QuickEntryHost::Seams seams;
        seams.Backend = [this] { return backend; };
        QuickEntryHost::SetSeams(seams);
        QuickEntryHost::Start(&mainWindow);
        page = new SettingsPage();
        page->show();
        page->activateWindow();
    }
    // The page goes first, while the host, strings and key state it uses are still in place. The
    // settings are put back last, so changes made earlier in the teardown do not survive in
    // memory.
    ~SettingsPageTest() override
    {
        delete page;
        QuickEntryHost::ResetForTesting();
        KeyboardHelpWindow::CloseIfOpen();
        // A test may have handed in the address of a local object that no longer exists by now, so
        // the pointer must not stay behind.
        KeyboardHelpWindow::SetScreensForTesting(nullptr);
        KeyState::ResetForTesting();
        Strings::ResetForTesting();
        AppSettings::Current() = saved;
    }

    // Sends the event straight to the shortcut box and leaves the held set alone. The modifiers
    // are those the event carries: the tests press Ctrl with ControlModifier already set and
    // release it with none.
    void Press(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyPress(page->ShortcutBox(), static_cast<Qt::Key>(qtKey), modifiers);
    }
    void Release(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyRelease(page->ShortcutBox(), static_cast<Qt::Key>(qtKey), modifiers);
    }

    AppSettings saved;
    // Virtual key codes, not Qt keys, that count as down; 18 is Alt.
    QSet<int> held;
    // Shared with the host through the seam, so a test can change Taken or Available and read
    // Grabs while the host is using it.
    std::shared_ptr<FakeHotKeyBackend> backend = std::make_shared<FakeHotKeyBackend>();
    // The host is started on this window. Members are destroyed after the destructor's body, so
    // the window is still there when the host is reset.
    QWidget mainWindow;
    // Owned by the fixture and deleted by hand, since it has to go before the host is reset.
    SettingsPage* page = nullptr;
};

// Selecting a section has to change the visible panel and the down target together: the first
// theme button for General, the shortcut box for Quick Entry, and nothing for a host that is still
// empty.
TEST_F(SettingsPageTest, TheSectionBarShowsOnePanelAndItsFocusTarget)
{
    QTabBar* bar = page->SectionBar();
    ASSERT_EQ(bar->count(), 4);
    EXPECT_EQ(bar->tabData(0).toString(), QStringLiteral("GeneralTab"));
    EXPECT_EQ(bar->tabData(1).toString(), QStringLiteral("AccountTab"));
    EXPECT_EQ(bar->tabData(2).toString(), QStringLiteral("QuickEntryTab"));
    EXPECT_EQ(page->SelectedSection(), SettingsPage::Section::General);
    EXPECT_TRUE(page->GeneralPanel()->isVisible());
    EXPECT_EQ(page->DownTarget(), page->ThemeChoice()->buttons().first());
    EXPECT_EQ(page->ThemeChoiceBox()->objectName(), QStringLiteral("ThemeChoice"));
    // The general section offers the log folder.
    auto* logFolder = page->GeneralPanel()->findChild<Controls::LogFolderButton*>();
    ASSERT_NE(logFolder, nullptr);
    EXPECT_TRUE(logFolder->isVisible());
    EXPECT_EQ(logFolder->text(), Strings::Get(QStringLiteral("Settings_OpenLogFolder")));

    page->SelectSection(SettingsPage::Section::QuickEntry);
    EXPECT_FALSE(page->GeneralPanel()->isVisible());
    EXPECT_TRUE(page->QuickEntryPanel()->isVisible());
    EXPECT_EQ(page->DownTarget(), page->ShortcutBox());
    EXPECT_EQ(page->ShortcutBox()->objectName(), QStringLiteral("QuickEntryShortcut"));

    // The section hosts are empty containers until the sections are plugged in.
    page->SelectSection(SettingsPage::Section::Account);
    EXPECT_TRUE(page->AccountHost()->isVisible());
    EXPECT_EQ(page->DownTarget(), nullptr);
    // The same section gives null before this field is added and the field afterwards, so the
    // target has to be worked out from the host's present content and not stored when the section
    // is selected.
    auto* server = new QLineEdit(page->AccountHost());
    page->AccountHost()->layout()->addWidget(server);
    server->show();
    EXPECT_EQ(page->DownTarget(), server);
    page->SelectSection(SettingsPage::Section::Sources);
    EXPECT_TRUE(page->SourcesHost()->isVisible());
    EXPECT_FALSE(page->AccountPanel()->isVisible());
}

// The section bar has no name of its own and is read by its current tab: a screen reader is told of
// the new one when another section is chosen.
TEST_F(SettingsPageTest, TheSectionBarAnnouncesItsNewTab)
{
    // Without the accessibility bus the body hands over and returns, so the checks below run only
    // where name events can be seen.
    if (!InsideAccessibilityBus())
        return RunInsideAccessibilityBus();
    ASSERT_TRUE(NameEvents::WaitActive()) << "accessibility never came on";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    QTabBar* bar = page->SectionBar();
    ASSERT_TRUE(bar->accessibleName().isEmpty());
    // Created only once the window is exposed, just before the tab changes, because the expected
    // list has room for a single event.
    NameEvents events;
    bar->setCurrentIndex(1);
    EXPECT_EQ(events.For(bar), QStringList{bar->tabText(1)});
}

// The other tests find Ctrl+Space in the box without setting it, so this one first moves to
// another chord. Otherwise the final checks would hold even if nothing had been recorded.
TEST_F(SettingsPageTest, RecordsCtrlThenSpace)
{
    ASSERT_TRUE(QuickEntryHost::SetShortcut(HotKey::Parse(QStringLiteral("Ctrl+Alt+J"))));
    page->ShortcutBox()->setFocus();
    Press(Qt::Key_Control, Qt::ControlModifier);
    // 17 is the virtual key code of Ctrl; the controls track these codes and not Qt::Key_Control.
    EXPECT_TRUE(page->Controls().HeldKeys().contains(17));
    Press(Qt::Key_Space, Qt::ControlModifier);
    Release(Qt::Key_Space, Qt::ControlModifier);
    Release(Qt::Key_Control);
    EXPECT_EQ(AppSettings::Current().QuickEntryShortcut, QStringLiteral("Ctrl+Space"));
    EXPECT_EQ(page->ShortcutBox()->text(), QStringLiteral("Ctrl+Space"));
    EXPECT_FALSE(page->ShortcutNotice()->IsOpen());
    // A key left in this set after its release would count as part of the next chord.
    EXPECT_TRUE(page->Controls().HeldKeys().isEmpty());
}

// Shift with a letter is ordinary typing and no chord. The host must not change state or try a
// grab, and the box must keep its chord instead of taking the letter.
TEST_F(SettingsPageTest, ShiftKAloneRecordsNothingAndTypesNothing)
{
    page->ShortcutBox()->setFocus();
    const int grabsBefore = static_cast<int>(backend->Grabs.size());
    QSignalSpy changed(&QuickEntryHost::Instance(), &QuickEntryHost::StateChanged);
    Press(Qt::Key_Shift, Qt::ShiftModifier);
    Press(Qt::Key_K, Qt::ShiftModifier);
    Release(Qt::Key_K, Qt::ShiftModifier);
    Release(Qt::Key_Shift);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(backend->Grabs.size(), grabsBefore);
    EXPECT_EQ(page->ShortcutBox()->text(), QStringLiteral("Ctrl+Space"));
}

TEST_F(SettingsPageTest, TabMovesFocusAndRecordsNothing)
{
    // A widget in a hidden panel cannot hold the focus, so without this the check that focus has
    // left would pass whatever Tab did.
    page->SelectSection(SettingsPage::Section::QuickEntry);
    page->ShortcutBox()->setFocus();
    QSignalSpy changed(&QuickEntryHost::Instance(), &QuickEntryHost::StateChanged);
    QTest::keyClick(page->ShortcutBox(), Qt::Key_Tab);
    EXPECT_FALSE(page->ShortcutBox()->hasFocus());
    EXPECT_EQ(changed.count(), 0);
}

// The box never gets a press event for Alt here. It sees only K, and has to learn of Alt from the
// key state and the event's modifiers.
TEST_F(SettingsPageTest, AltHeldBeforeFocusThenKRecordsAltK)
{
    held.insert(18); // pressed while another control had the focus
    page->ShortcutBox()->setFocus();
    Press(Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(AppSettings::Current().QuickEntryShortcut, QStringLiteral("Alt+K"));
}

// With K marked as taken, recording Ctrl+Alt+K fails. The notice names the refused chord, while
// the box and the registration stay with the chord that worked before.
TEST_F(SettingsPageTest, ATakenChordOpensTheNoticeNamingIt)
{
    backend->Taken.append('K');
    page->ShortcutBox()->setFocus();
    Press(Qt::Key_Control, Qt::ControlModifier);
    Press(Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    Press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(page->ShortcutNotice()->IsOpen());
    EXPECT_TRUE(page->ShortcutNotice()->Message().contains(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(page->ShortcutBox()->text(), QStringLiteral("Ctrl+Space")) << "the working chord stays";
    EXPECT_TRUE(QuickEntryHost::IsRegistered());
}

// The page already exists when the host is restarted without hot keys, so the notice has to open
// in answer to the host's change and not only when the page is built.
TEST_F(SettingsPageTest, WithoutSystemHotKeysTheNoticeSaysNotRegistered)
{
    QuickEntryHost::Stop();
    backend->Available = false;
    QuickEntryHost::Start(&mainWindow);
    EXPECT_TRUE(page->ShortcutNotice()->IsOpen());
    EXPECT_EQ(page->ShortcutNotice()->Message(), Strings::Get(QStringLiteral("Settings_ShortcutNotRegistered")));
}

// Left and right variants fold into one code: 160 and 161 give 16 for Shift, 162 and 163 give 17
// for Ctrl, 164 and 165 give 18 for Alt, and 92 gives 91 for the Windows key. Other keys, such as
// 75 for K, pass through unchanged.
TEST(SettingsControlsRules, ModifierKeysNormalise)
{
    const std::pair<int, int> cases[] = {{16, 16}, {160, 16}, {161, 16}, {17, 17}, {162, 17}, {163, 17},
                                         {18, 18}, {164, 18}, {165, 18}, {91, 91}, {92, 91},  {75, 75}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(SettingsControls::NormalizeKey(key), expected) << key;
}

// A tag is either the exact name or a number, with 0 for Default and 2 for Dark. Wrong case, a
// leading space, extra letters or a number out of range give no value, not a fallback theme.
TEST(SettingsControlsRules, ThemeTags)
{
    EXPECT_EQ(SettingsControls::ParseThemeTag(QStringLiteral("Default")), ElementTheme::Default);
    EXPECT_EQ(SettingsControls::ParseThemeTag(QStringLiteral("Light")), ElementTheme::Light);
    EXPECT_EQ(SettingsControls::ParseThemeTag(QStringLiteral("Dark")), ElementTheme::Dark);
    EXPECT_EQ(SettingsControls::ParseThemeTag(QStringLiteral("0")), ElementTheme::Default);
    EXPECT_EQ(SettingsControls::ParseThemeTag(QStringLiteral("2")), ElementTheme::Dark);
    for (const char* refused : {"3", "-1", "dark", "", " 1", "Darker"})
        EXPECT_FALSE(SettingsControls::ParseThemeTag(QString::fromLatin1(refused)).has_value()) << refused;
}

TEST_F(SettingsPageTest, GroupTodayRaisesAndSavesPerChangeButNotOnReflection)
{
    AppSettings::Current().GroupTodayByProjectOrArea = true;
    page->Controls().ReflectGroupToday();
    // The spy starts after the first reflection, which may really have changed the box. The second
    // finds it already matching and must stay silent, so the final count of 2 comes from the two
    // setChecked calls alone.
    QSignalSpy changed(page, &SettingsPage::GroupTodayChanged);
    page->Controls().ReflectGroupToday();
    EXPECT_EQ(changed.count(), 0);
    page->GroupTodayBox()->setChecked(false);
    EXPECT_FALSE(AppSettings::Current().GroupTodayByProjectOrArea);
    EXPECT_TRUE(SettingsFileText().contains(QStringLiteral("\"group_today_by_project_or_area\": false")))
        << SettingsFileText().toStdString();
    page->GroupTodayBox()->setChecked(true);
    EXPECT_TRUE(SettingsFileText().contains(QStringLiteral("\"group_today_by_project_or_area\": true")));
    EXPECT_EQ(changed.count(), 2);
}

// The click shows the new mode at once and the store then refuses it, so the page has to go back
// to the stored Daily and open the failure bar.
TEST_F(SettingsPageTest, AFailingLogbookChangeShowsTheStoredModeAgain)
{
    AppSettings::Current().SetLogbookMoveCompleted(QStringLiteral("Daily"));
    page->Controls().ReflectLogbookMode();
    QStringList asked;
    // Calls done before returning, so the whole failure is handled inside click() and the checks
    // need no waiting. Putting Daily back must not call this setter again, or asked would hold two
    // entries.
    page->Controls().SetLogbookModeSetter([&](const QString& mode, std::function<void(std::exception_ptr)> done) {
        asked.append(mode);
        done(std::make_exception_ptr(std::runtime_error("store closed")));
    });
    for (QAbstractButton* button : page->LogbookChoice()->buttons()) {
        if (button->property("tag").toString() == QStringLiteral("Manually"))
            button->click();
    }
    EXPECT_EQ(asked, QStringList{QStringLiteral("Manually")});
    EXPECT_EQ(page->LogbookChoice()->checkedButton()->property("tag").toString(), QStringLiteral("Daily"));
    EXPECT_TRUE(page->FailureBar()->IsOpen());
    EXPECT_EQ(asked.size(), 1) << "reflecting the stored mode writes nothing back";
}

TEST_F(SettingsPageTest, ThemeChoiceFollowsTheService)
{
    // The fixture restores the settings but not the theme service, so this test keeps the old
    // theme and sets it again at the end.
    const ElementTheme before = ThemeService::Current();
    ThemeService::Set(ElementTheme::Dark);
    EXPECT_EQ(page->ThemeChoice()->checkedButton()->property("tag").toString(), QStringLiteral("Dark"));
    for (QAbstractButton* button : page->ThemeChoice()->buttons()) {
        if (button->property("tag").toString() == QStringLiteral("Light"))
            button->click();
    }
    EXPECT_EQ(ThemeService::Current(), ElementTheme::Light);
    EXPECT_EQ(AppSettings::Current().Theme, QStringLiteral("Light"));
    ThemeService::Set(before);
}

// ---- language ----

TEST(SettingsLanguageTest, TheRestartNoticeFollowsTheStartLanguage)
{
    const AppSettings saved = AppSettings::Current();
    LanguageStartup::Apply(QStringLiteral("de-de"), std::nullopt, {QStringLiteral("en-US")});
    AppSettings::Current().Language = QStringLiteral("de-de");
    {
        // The inner block destroys the page before the language and the settings are put back.
        SettingsPage page;
        page.show();
        EXPECT_EQ(page.LanguageChooser()->currentData().toString(), QStringLiteral("de-DE"));
        EXPECT_FALSE(page.RestartNotice()->isVisible());

        page.LanguageChooser()->setCurrentIndex(page.LanguageChooser()->findData(QStringLiteral("fr-FR")));
        EXPECT_EQ(AppSettings::Current().Language, QStringLiteral("fr-FR"));
        EXPECT_TRUE(page.RestartNotice()->isVisible());
        EXPECT_TRUE(SettingsFileText().contains(QStringLiteral("\"language\": \"fr-FR\"")));

        page.LanguageChooser()->setCurrentIndex(page.LanguageChooser()->findData(QString()));
        EXPECT_EQ(AppSettings::Current().Language, QString());
        EXPECT_TRUE(page.RestartNotice()->isVisible());

        page.LanguageChooser()->setCurrentIndex(page.LanguageChooser()->findData(QStringLiteral("de-DE")));
        EXPECT_FALSE(page.RestartNotice()->isVisible());
    }
    LanguageStartup::Apply(std::nullopt, std::nullopt, {QStringLiteral("en-US")});
    AppSettings::Current() = saved;
}

// ---- keyboard help ----

class FixedScreens final : public PointerMonitor::IScreens {
public:
    // Gives the same work area for the pointer and for any point, at scale 1.0, so window
    // positions do not depend on the machine's real screens.
    explicit FixedScreens(QRect work) : m_work(work) {}
    PointerMonitor::Display AtPointer() const override { return {m_work, std::nullopt, 1.0}; }
    PointerMonitor::Display At(QPoint) const override { return {m_work, std::nullopt, 1.0}; }

private:
    QRect m_work;
};

TEST_F(SettingsPageTest, TheHelpButtonOpensOneHelpWindowThatFollowsTheChord)
{
    const FixedScreens screens({0, 0, 1920, 1080});
    KeyboardHelpWindow::SetScreensForTesting(&screens);
    page->KeyboardHelpButton()->click();
    KeyboardHelpWindow* first = KeyboardHelpWindow::Current();
    ASSERT_NE(first, nullptr);
    // Centred in the work area: (1920 - 640) / 2 = 640 across and (1080 - 720) / 2 = 180 down.
    EXPECT_EQ(first->geometry(), QRect(640, 180, 640, 720));
    KeyboardHelpWindow::Show();
    EXPECT_EQ(KeyboardHelpWindow::Current(), first) << "one window";

    auto* row = first->findChild<QLabel*>(QStringLiteral("ShortcutHelp_QuickEntry"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), QStringLiteral("Ctrl+Space"));
    ASSERT_TRUE(QuickEntryHost::SetShortcut(HotKey::Parse(QStringLiteral("Ctrl+Shift+Q"))));
    // Looked up again, because the old label need not survive the window's update to the new
    // chord.
    row = first->findChild<QLabel*>(QStringLiteral("ShortcutHelp_QuickEntry"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), QStringLiteral("Ctrl+Shift+Q"));
    // With this attribute off, Qt leaves the window out when it decides whether the last window
    // has closed.
    EXPECT_FALSE(first->testAttribute(Qt::WA_QuitOnClose));

    QuickEntryHost::Stop();
    // Closing need not be complete when Stop returns, so this waits for it.
    EXPECT_TRUE(WaitFor([] { return KeyboardHelpWindow::Current() == nullptr; }));
}

// Both ways of closing must clear Current() by the time the call returns, with no waiting. The
// second half also shows that the window can be opened again after the main window has closed.
TEST_F(SettingsPageTest, HelpWindowClosesWithTheMainWindowAndOnEsc)
{
    KeyboardHelpWindow::Show();
    ASSERT_NE(KeyboardHelpWindow::Current(), nullptr);
    mainWindow.show();
    mainWindow.close();
    EXPECT_EQ(KeyboardHelpWindow::Current(), nullptr);

    KeyboardHelpWindow* window = KeyboardHelpWindow::Show();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(KeyboardHelpWindow::Current(), nullptr);
}

// The size is cut to the work area first, then the window is moved inside it. In the first case
// 640 by 720 shrinks to 600 by 500 and -10, 40 moves to 0, 0. In the second the bottom edge would
// lie at 700 + 720 = 1420, so the top moves up to 1080 - 720 = 360. The third already fits and
// stays as it is.
TEST(KeyboardHelpWindowRules, ASmallWorkAreaCutsTheWindow)
{
    EXPECT_EQ(KeyboardHelpWindow::FitInto({-10, 40, 640, 720}, {0, 0, 600, 500}), QRect(0, 0, 600, 500));
    EXPECT_EQ(KeyboardHelpWindow::FitInto({100, 700, 640, 720}, {0, 0, 1920, 1080}), QRect(100, 360, 640, 720));
    EXPECT_EQ(KeyboardHelpWindow::FitInto({10, 10, 640, 720}, {0, 0, 1920, 1080}), QRect(10, 10, 640, 720));

    // A work area that does not start at 0, 0 shows that its offset is kept as well as its size.
    const FixedScreens screens({100, 50, 600, 500});
    KeyboardHelpWindow::SetScreensForTesting(&screens);
    KeyboardHelpWindow* window = KeyboardHelpWindow::Show();
    EXPECT_EQ(window->geometry(), QRect(100, 50, 600, 500));
    // The window is closed and the pointer cleared while screens, a local, still exists.
    KeyboardHelpWindow::CloseIfOpen();
    KeyboardHelpWindow::SetScreensForTesting(nullptr);
}

} // namespace

namespace {

TEST_F(SettingsPageTest, ShowTagsFillsTheFlyoutBeforePlacingIt)
{
    int prepared = 0;
    // The hook runs on the way to showing the flyout, and its content must be there before
    // placement, or the flyout would be placed with the size of an empty one. Content that is
    // already present is kept and not built again.
    page->SetPrepareTagsPane([&](Controls::PopupHost* flyout) {
        ++prepared;
        if (flyout->Content() != nullptr)
            return;
        auto* pane = new QWidget();
        pane->setMinimumSize(320, 360);
        flyout->SetContent(pane);
    });
    QWidget anchor;
    anchor.show();
    // With the page hidden, nothing on it can serve as an anchor, so the caller's widget has to be
    // used.
    page->hide();
    page->ShowTags(&anchor);
    Controls::PopupHost* flyout = page->TagsFlyout();
    ASSERT_TRUE(flyout->IsOpen());
    EXPECT_EQ(prepared, 1);
    EXPECT_GE(flyout->width(), 320) << "placed with its content's size";
    EXPECT_GE(flyout->height(), 360);
    EXPECT_EQ(flyout->Anchor(), &anchor) << "a hidden page shows the flyout at the caller's anchor";
    // Closed here because the anchor is a local that goes away when the test ends.
    flyout->close();
}

} // namespace
