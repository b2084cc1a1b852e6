/*
 * Checks the small status controls around the shell: the sync banner and its action, the sync
 * footer indicator, the mascot's rules and picture, and the button that opens the log folder. The
 * controls are driven by handing them a state or a simulated click and then reading their widgets.
 * Outside effects are replaced by callbacks that record their calls, and asynchronous actions
 * return futures which Finish waits for. The mascot's size and scenario rules are tested as plain
 * tables, apart from the widget that uses them.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/LogFolderButton.h"
#include "Quillmere.Tasks.App/Host/SyncBannerBar.h"
#include "Quillmere.Tasks.App/Shell/SyncFooterIndicator.h"
#include "Quillmere.Tasks.App/Mascot/MascotImage.h"
#include "Quillmere.Tasks.App/Mascot/MascotRules.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::App::Controls::InfoBar;
using Quillmere::Tasks::App::Controls::SyncBannerBar;
using Quillmere::Tasks::App::Controls::SyncFooterIndicator;
using Quillmere::Tasks::App::Mascot::MascotImage;
using Quillmere::Tasks::App::Mascot::MascotPlacement;
using Quillmere::Tasks::App::Mascot::MascotRules;
using Quillmere::Tasks::App::Mascot::MascotScenario;
using Quillmere::Tasks::Sync::Client::SyncBanner;
using Quillmere::Tasks::Sync::Client::SyncFooter;
using Quillmere::Tasks::Sync::Client::SyncIndicatorView;
using Quillmere::Testing::LanguageScope;

namespace {

// Runs the event loop while it waits, because blocking this thread would also hold up
// continuations that need it. After five seconds it gives up and returns false, so a stuck action
// fails the test and does not hang it. True means only finished: an exception stored in the future
// is neither rethrown nor reported.
bool Finish(const QFuture<void>& future)
{
    QDeadlineTimer deadline(5000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.isFinished();
}

// A future that has already finished, so whatever is chained to it need not wait for another
// thread.
QFuture<void> Done()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// A future that has already finished with an exception, for actions that fail after they were
// started. The exception has to be stored before finish, since a finished promise takes no more
// results.
QFuture<void> Failed(const QString& message)
{
    QPromise<void> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(Quillmere::Foundation::InvalidOperationException(message)));
    promise.finish();
    return promise.future();
}

// A banner in a shown window whose actions only write their name into calls. They succeed at once
// unless a test puts a function into next, which then supplies the future or throws. Clearing next
// brings back success. The window owns the bar through Qt's parent link, so the bar is not deleted
// here.
class SyncBannerTest : public ::testing::Test {
protected:
    SyncBannerTest()
    {
        window.resize(500, 200);
        bar = new SyncBannerBar(&window);
        // Needed for IsOpen: a widget counts as visible only when its window is shown.
        window.show();
        SyncBannerBar::Actions actions;
        actions.HasSyncHost = [this] { return hasHost; };
        actions.SignOut = [this] {
            calls.append(u"sign-out"_qs);
            return next ? next() : Done();
        };
        actions.CheckForUpdates = [this] {
            calls.append(u"check"_qs);
            return next ? next() : Done();
        };
        actions.SignIn = [this](QWidget* root) {
            // Records whether the banner passed its own window, as the sign-in needs a widget to
            // appear over.
            calls.append(root == &window ? u"sign-in over the window"_qs : u"sign-in elsewhere"_qs);
            return next ? next() : Done();
        };
        bar->SetActions(actions);
    }
    // A real click on the close button, because a closing by the user is remembered by the banner,
    // unlike one that comes from Show with None.
    void CloseByUser() { QTest::mouseClick(bar->Bar()->CloseButton(), Qt::LeftButton); }
    bool IsOpen() const { return bar->Bar()->IsOpen() && bar->isVisible(); }

    LanguageScope language;
    QWidget window;
    SyncBannerBar* bar = nullptr;
    bool hasHost = true;
    QStringList calls;
    std::function<QFuture<void>()> next;
};

} // namespace

TEST_F(SyncBannerTest, EachKindShowsItsTextSeverityAndAction)
{
    struct Case {
        SyncBanner kind;
        bool open;
        InfoBar::Severity severity;
        QString message;
        QString action;
    };
    // One bar goes through all the rows in this order. None comes last so that it follows an open
    // banner, and the emptied message and action show that nothing is left over. Its expected
    // severity equals that of the row before it, so check that value when moving rows.
    const Case cases[] = {
        {SyncBanner::TokenRevoked, true, InfoBar::Severity::Warning, Strings::Get(u"Sync_BannerRevoked"_qs),
         Strings::Get(u"Account_SignIn"_qs)},
        {SyncBanner::Unauthorized, true, InfoBar::Severity::Warning, Strings::Get(u"Sync_BannerUnauthorized"_qs),
         Strings::Get(u"Account_SignIn"_qs)},
        {SyncBanner::SchemaTooNew, true, InfoBar::Severity::Error, Strings::Get(u"Sync_BannerSchemaTooNew"_qs),
         Strings::Get(u"Update_CheckForUpdates"_qs)},
        {SyncBanner::DeviceMismatch, true, InfoBar::Severity::Error, Strings::Get(u"Sync_BannerDeviceMismatch"_qs),
         Strings::Get(u"Account_SignOut"_qs)},
        {SyncBanner::None, false, InfoBar::Severity::Error, QString(), QString()},
    };
    for (const Case& c : cases) {
        bar->Show(c.kind);
        const int kind = static_cast<int>(c.kind);
        EXPECT_EQ(IsOpen(), c.open) << kind;
        EXPECT_EQ(bar->Bar()->GetSeverity(), c.severity) << kind;
        EXPECT_EQ(bar->Bar()->Message(), c.message) << kind;
        EXPECT_EQ(bar->Bar()->ActionButton()->text(), c.action) << kind;
        // Asked relative to the bar, so the answer is about the button itself and not about
        // whether the window is shown.
        EXPECT_EQ(bar->Bar()->ActionButton()->isVisibleTo(bar->Bar()), !c.action.isEmpty()) << kind;
        // Expected and actual text come from the same Strings::Get, so comparing them would not
        // notice a missing text. A leading bracket is therefore refused separately.
        EXPECT_FALSE(c.message.startsWith(u'[')) << kind;
        EXPECT_FALSE(c.action.startsWith(u'[')) << kind;
    }
}

TEST_F(SyncBannerTest, AClosedBannerStaysClosedUntilAnotherKindCameBetween)
{
    bar->Show(SyncBanner::Unauthorized);
    CloseByUser();
    EXPECT_FALSE(IsOpen());
    bar->Show(SyncBanner::Unauthorized);
    EXPECT_FALSE(IsOpen());
    // None ends the earlier problem, so the same kind coming back counts as a new one and may open
    // again.
    bar->Show(SyncBanner::None);
    bar->Show(SyncBanner::Unauthorized);
    EXPECT_TRUE(IsOpen());

    CloseByUser();
    bar->Show(SyncBanner::TokenRevoked);
    EXPECT_TRUE(IsOpen());
    // Another kind in between also forgets the closing, without None having been shown.
    bar->Show(SyncBanner::Unauthorized);
    EXPECT_TRUE(IsOpen());
}

TEST_F(SyncBannerTest, TheActionFollowsTheKindAndNeedsASyncHost)
{
    const std::pair<SyncBanner, QString> cases[] = {
        {SyncBanner::DeviceMismatch, u"sign-out"_qs},
        {SyncBanner::SchemaTooNew, u"check"_qs},
        {SyncBanner::Unauthorized, u"sign-in over the window"_qs},
        {SyncBanner::TokenRevoked, u"sign-in over the window"_qs},
    };
    for (const auto& [kind, call] : cases) {
        calls.clear();
        bar->Show(kind);
        // The action is called within the click itself, so calls can be read straight afterwards
        // without running the event loop.
        QTest::mouseClick(bar->Bar()->ActionButton(), Qt::LeftButton);
        EXPECT_EQ(calls, QStringList{call}) << static_cast<int>(kind);
    }
    hasHost = false;
    calls.clear();
    // The banner still shows the last kind of the loop, which has an action; only the absent sync
    // host keeps it from running. The future must finish all the same.
    ASSERT_TRUE(Finish(bar->RunAction()));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SyncBannerTest, AFailedActionIsShownInTheBannerWhichStaysUsable)
{
    bar->Show(SyncBanner::DeviceMismatch);
    // Here the action starts normally and its future carries the failure; the case further down
    // throws before there is a future.
    next = [] { return Failed(u"The server went away."_qs); };
    ASSERT_TRUE(Finish(bar->RunAction()));
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(bar->Bar()->Message(), u"The server went away."_qs);
    EXPECT_EQ(bar->Bar()->Title(), Strings::Get(u"Notice_ActionFailedTitle"_qs));

    // A throw before anything is awaited is caught the same way.
    next = []() -> QFuture<void> { throw Quillmere::Foundation::InvalidOperationException(u"No update host."_qs); };
    bar->Show(SyncBanner::SchemaTooNew);
    ASSERT_TRUE(Finish(bar->RunAction()));
    EXPECT_EQ(bar->Bar()->Message(), u"No update host."_qs);

    // The next change shows the banner's own text again, and the action still runs.
    next = {};
    bar->Show(SyncBanner::DeviceMismatch);
    EXPECT_EQ(bar->Bar()->Message(), Strings::Get(u"Sync_BannerDeviceMismatch"_qs));
    EXPECT_TRUE(bar->Bar()->Title().isEmpty());
    calls.clear();
    ASSERT_TRUE(Finish(bar->RunAction()));
    EXPECT_EQ(calls, QStringList{u"sign-out"_qs});
}

TEST_F(SyncBannerTest, SignInWithoutAnOpenStoreShowsTheStoreError)
{
    ASSERT_FALSE(AppData::IsOpen());
    // These are the real actions. Only the host check is replaced, as without a sync host
    // RunAction would end before it reached the sign-in.
    SyncBannerBar::Actions actions = SyncBannerBar::DefaultActions();
    actions.HasSyncHost = [] { return true; };
    bar->SetActions(actions);
    bar->Show(SyncBanner::Unauthorized);
    ASSERT_TRUE(Finish(bar->RunAction()));
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(bar->Bar()->Message(), AppData::NotOpen().Message());
}

TEST_F(SyncBannerTest, AttachNeedsAHost)
{
    // A null host is refused with an argument error that names the parameter.
    EXPECT_EQ(Quillmere::Testing::ArgumentErrorOf([&] { SyncBannerBar::Attach(bar, nullptr); }), u"host"_qs);
}

TEST(SyncFooterIndicatorTest, ShowsTheFooterStateGlyphAndPendingCount)
{
    LanguageScope language;
    QWidget page;
    auto* indicator = new SyncFooterIndicator(&page);
    page.show();

    // A default view has nothing to tell, so the indicator hides.
    indicator->Show({});
    EXPECT_FALSE(indicator->IsShowing());

    SyncIndicatorView offline;
    offline.Footer = SyncFooter::Offline;
    indicator->Show(offline);
    EXPECT_TRUE(indicator->IsShowing());
    EXPECT_EQ(indicator->Glyph(), QString(QChar(0xE753)));
    EXPECT_TRUE(indicator->GlyphIcon()->isVisibleTo(indicator));
    EXPECT_FALSE(indicator->GlyphIcon()->pixmap().isNull()); // drawn, not a missing character
    EXPECT_FALSE(indicator->Ring()->isVisibleTo(indicator));
    EXPECT_FALSE(indicator->Ring()->IsActive());
    EXPECT_EQ(indicator->Text(), Strings::Get(u"Sync_Offline"_qs));
    EXPECT_EQ(indicator->Button()->accessibleName(), indicator->Text());
    // The tip is only for waiting changes, and this view has none.
    EXPECT_TRUE(indicator->Button()->toolTip().isEmpty());

    SyncIndicatorView syncing;
    syncing.Footer = SyncFooter::Syncing;
    syncing.PendingChanges = 3;
    indicator->Show(syncing);
    EXPECT_TRUE(indicator->Ring()->IsActive());
    EXPECT_TRUE(indicator->Ring()->isVisibleTo(indicator));
    // Ring and glyph take turns: while syncing the ring runs and the glyph is hidden.
    EXPECT_FALSE(indicator->GlyphIcon()->isVisibleTo(indicator));
    EXPECT_EQ(indicator->Button()->toolTip(), u"3 changes not yet synced"_qs);

    SyncIndicatorView problem;
    problem.Footer = SyncFooter::Problem;
    indicator->Show(problem);
    EXPECT_EQ(indicator->Glyph(), QString(QChar(0xE7BA)));
    EXPECT_FALSE(indicator->GlyphIcon()->pixmap().isNull());
    // The ring was running in the state before, so this shows that leaving Syncing stops it.
    EXPECT_FALSE(indicator->Ring()->IsActive());

    // Changes held back for an upload the network breaks: the footer says they wait, and its tip
    // how many and when they are tried again.
    SyncIndicatorView waiting;
    waiting.Footer = SyncFooter::Waiting;
    waiting.HeldBack = 2;
    indicator->Show(waiting);
    EXPECT_TRUE(indicator->IsShowing());
    EXPECT_EQ(indicator->Text(), u"Upload waiting"_qs);
    EXPECT_EQ(indicator->Button()->accessibleName(), indicator->Text());
    // Waiting is told by its text alone, with neither glyph nor ring.
    EXPECT_FALSE(indicator->GlyphIcon()->isVisibleTo(indicator));
    EXPECT_FALSE(indicator->Ring()->isVisibleTo(indicator));
    EXPECT_EQ(
        indicator->Button()->toolTip(),
        u"2 changes are waiting: the network keeps breaking off their upload. They are tried again every minute."_qs);
}

TEST(SyncFooterIndicatorTest, AClickSelectsTheSettingsEntryOfItsPage)
{
    LanguageScope language;
    QWidget page;
    // The indicator sits one level down and the settings entry will be a child of the page, so the
    // search for it has to go beyond the indicator's own parent.
    auto* pane = new QWidget(&page);
    auto* indicator = new SyncFooterIndicator(pane);
    SyncIndicatorView offline;
    offline.Footer = SyncFooter::Offline;
    indicator->Show(offline);
    page.show();
    QSignalSpy requested(indicator, &SyncFooterIndicator::SettingsRequested);
    QTest::mouseClick(indicator->Button(), Qt::LeftButton);
    // Without a settings entry on the page, a click raises nothing at all.
    EXPECT_EQ(requested.size(), 0);

    // Added after the indicator was shown and clicked, so the entry must be looked up by its
    // object name at each click and not once at the start. It is also never shown, which does not
    // stop it from being invoked.
    auto* settings = new SidebarItem(&page);
    settings->setObjectName(QLatin1String(SidebarItem::SettingsItemName));
    QSignalSpy invoked(settings, &SidebarItem::Invoked);
    QTest::mouseClick(indicator->Button(), Qt::LeftButton);
    EXPECT_EQ(invoked.size(), 1);
    EXPECT_EQ(requested.size(), 1);
}

TEST(MascotRulesTest, LayoutTable)
{
    // Any ordering comparison with NaN is false, so a size check written as "too small" would let
    // it through. It must give an empty placement in either dimension.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double width, height;
        bool shown;
        MascotPlacement placement;
    };
    // A placement is side, left, top. The side is the smaller dimension less a margin of 16, at
    // most 200, and the picture sits in the lower right corner: 300 by 100 gives 84, then 300 - 84
    // - 16 = 200 and 100 - 84 - 16 = 0. A hidden picture needs a side of 72, so 88 by 88 just fits
    // and a width of 87 (71) does not, while a shown one stays at 71. A width of 79 leaves 63, too
    // little for either.
    const Case cases[] = {
        {300, 100, false, {84, 200, 0}},
        {87, 500, false, {}},
        {87, 500, true, {71, 0, 413}},
        {1000, 1000, false, {200, 784, 784}},
        {1000, 1000, true, {200, 784, 784}},
        {88, 88, false, {72, 0, 0}},
        {79, 300, true, {}},
        {nan, 300, false, {}},
        {300, nan, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MascotRules::Layout(c.width, c.height, c.shown), c.placement)
            << c.width << "x" << c.height << " " << c.shown;
}

TEST(MascotRulesTest, ScenarioTable)
{
    struct Case {
        QString key;
        bool empty;
        bool other;
        MascotScenario scenario;
    };
    // A search of blanks only counts as no search. Any key starting with "project:" gives Ready,
    // even with no id after it, and keys are matched with their case, so "List:Inbox" gives
    // nothing. A list that is not empty has no scenario, and the third argument turns off the one
    // for an empty search.
    const Case cases[] = {
        {u"search:   "_qs, true, false, MascotScenario::None},
        {u"search:x"_qs, true, false, MascotScenario::SearchEmpty},
        {u"search:x"_qs, true, true, MascotScenario::None},
        {u"list:today"_qs, false, false, MascotScenario::None},
        {u"list:today"_qs, true, false, MascotScenario::AllDone},
        {u"project:"_qs, true, false, MascotScenario::Ready},
        {u"project:p-1"_qs, true, false, MascotScenario::Ready},
        {u"list:inbox"_qs, true, false, MascotScenario::Ready},
        {u"list:logbook"_qs, true, false, MascotScenario::Ready},
        {u"list:trash"_qs, true, false, MascotScenario::EmptyTrash},
        {u"list:upcoming"_qs, true, false, MascotScenario::None},
        {u"area:a"_qs, true, false, MascotScenario::None},
        {u"List:Inbox"_qs, true, false, MascotScenario::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MascotRules::Scenario(c.key, c.empty, c.other), c.scenario) << c.key.toStdString();
}

TEST(MascotImageTest, BuildsAPictureOncePerScenarioAndPlacesIt)
{
    QWidget page;
    auto* image = new MascotImage(&page);
    image->resize(300, 250);
    page.show();
    EXPECT_FALSE(image->Show(MascotScenario::None));
    // None must not load a picture that would then never be seen.
    EXPECT_EQ(image->BuildCount(), 0);

    EXPECT_TRUE(image->Show(MascotScenario::Ready));
    ASSERT_NE(image->Drawing(), nullptr);
    EXPECT_EQ(image->Drawing()->objectName(), u"Mascot"_qs);
    // The height of 250 would leave 234, so the limit of 200 applies: left is 300 - 200 - 16 = 84,
    // top 250 - 200 - 16 = 34.
    EXPECT_EQ(image->Drawing()->geometry(), QRect(84, 34, 200, 200));
    EXPECT_TRUE(image->Drawing()->isVisibleTo(image));
    EXPECT_TRUE(image->Show(MascotScenario::Ready));
    // The second Show of the same scenario reuses the picture; only a change of scenario builds
    // another.
    EXPECT_EQ(image->BuildCount(), 1);
    EXPECT_TRUE(image->Show(MascotScenario::AllDone));
    EXPECT_EQ(image->BuildCount(), 2);

    // Hysteresis: once shown, a side of 70 still shows; a hidden picture waits for 72.
    image->resize(86, 400);
    EXPECT_TRUE(image->Show(MascotScenario::AllDone));
    // A width of 86 leaves 86 - 16 = 70, the smallest side a shown picture keeps; the top is 400 -
    // 70 - 16 = 314.
    EXPECT_EQ(image->Drawing()->geometry(), QRect(0, 314, 70, 70));
    image->resize(40, 400);
    EXPECT_FALSE(image->Show(MascotScenario::AllDone));
    EXPECT_FALSE(image->Drawing()->isVisibleTo(image));
    // The same size that showed the picture a moment ago now refuses it, because the narrow step
    // in between hid it. It would take a width of 88 to come back.
    image->resize(86, 400);
    EXPECT_FALSE(image->Show(MascotScenario::AllDone));
}

TEST(MascotImageTest, EveryScenarioHasItsPictureAndAMissingOneShowsNothing)
{
    for (const MascotScenario scenario :
         {MascotScenario::Ready, MascotScenario::AllDone, MascotScenario::SearchEmpty, MascotScenario::EmptyTrash}) {
        // A new image for each scenario, so neither a picture already built nor the shown state
        // carries over.
        MascotImage image;
        image.resize(400, 400);
        EXPECT_TRUE(image.Show(scenario)) << MascotImage::TemplateKey(scenario).toStdString();
        ASSERT_NE(image.Drawing()->Picture(), nullptr);
        EXPECT_TRUE(image.Drawing()->Picture()->isValid());
    }
    EXPECT_EQ(MascotImage::TemplateKey(MascotScenario::SearchEmpty), u"MascotSearchEmptyTemplate"_qs);

    Quillmere::Testing::TempFolder empty;
    MascotImage image;
    // Set before the first Show, since that is when the picture is loaded. The size leaves ample
    // room, so only the missing picture can make Show return false.
    image.SetAssetFolder(empty.Path() + u'/');
    image.resize(400, 400);
    EXPECT_FALSE(image.Show(MascotScenario::Ready));
    EXPECT_FALSE(image.Drawing()->isVisibleTo(&image));
}

TEST(LogFolderButtonTest, OpensTheLogFolderAsAFileAddressMakingItFirst)
{
    LanguageScope language;
    Quillmere::Testing::TempFolder root;
    // In an address a # starts the fragment, so a path pasted in as text would be cut off there.
    // The blank and the & have to come through unchanged as well.
    const QString folder = root.File(u"logs #1 & more"_qs);
    Controls::LogFolderButton button;
    EXPECT_EQ(button.text(), Strings::Get(u"Settings_OpenLogFolder"_qs));
    QList<QUrl> opened;
    button.SetLauncher([&](const QUrl& url) {
        opened.append(url);
        return true;
    });

    // With no folder known, the click ends before the launcher is called.
    button.SetFolderSource([] { return std::nullopt; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());

    button.SetFolderSource([&] { return folder; });
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(), QDir(folder).absolutePath());
    // Nothing in the test creates this folder, so the button must have made it.
    EXPECT_TRUE(QDir(folder).exists());

    // A launcher or folder failure ends the click quietly.
    button.SetLauncher([](const QUrl&) -> bool { throw Quillmere::Foundation::IOException(u"denied"_qs); });
    // OpenFolder is called directly because a click has no return value to show the failure.
    EXPECT_FALSE(button.OpenFolder());
    // A launcher that succeeds is put back, so the false below can only come from the folder.
    button.SetLauncher([](const QUrl&) { return true; });
    button.SetFolderSource([&] { return root.File(u"file-in-the-way/logs"_qs); });
    // A plain file now stands where the parent folder would have to be, so the log folder cannot
    // be created.
    QFile blocker(root.File(u"file-in-the-way"_qs));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(button.OpenFolder());
}
