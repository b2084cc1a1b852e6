/*
 * Drives the sidebar pane from its bare width animation up to the button that toggles it.
 * PaneContainer takes the requested state at once and raises one event at the start and one at the
 * end of a change. PaneToggle puts a gate in front of it that stays busy until the end event, a
 * timeout or a failure, and keeps a request arriving meanwhile for later. PaneWindow joins the two
 * and records gate lines (468) and failures (467) in separate loggers, so the exact sequence can
 * be compared. Waits run the event loop, where animation and watchdog finish.
 */
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Shell/PaneContainer.h"
#include "Quillmere.Tasks.App/Shell/PaneToggle.h"
#include "Quillmere.Tasks.App/Shell/PaneTransition.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::WaitUntil;

namespace {

class LineRecorder final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& e) override { Events.append(e); }
    // "468:accepted", "467:-2147467259".
    QStringList Lines() const
    {
        QStringList lines;
        for (const auto& e : Events)
            lines.append(QString::number(e.EventId) + u':' + (e.Values.isEmpty() ? QString() : e.Values[0].toString()));
        return lines;
    }
    QList<Quillmere::Foundation::LogEvent> Events;
};

// A window with the pane at its left; the pane animates quickly while shown.
struct PaneWindow {
    // Declared first and so destroyed last of the members; the pane is its child and goes with it,
    // which is why a plain pointer is enough.
    QWidget window;
    QWidget* content = new QWidget();
    PaneContainer* pane = nullptr;
    std::shared_ptr<LineRecorder> focus = std::make_shared<LineRecorder>();
    std::shared_ptr<LineRecorder> app = std::make_shared<LineRecorder>();

    explicit PaneWindow(bool shown = true)
    {
        auto* layout = new QHBoxLayout(&window);
        pane = new PaneContainer(content, 264, &window);
        pane->SetDuration(std::chrono::milliseconds(40));
        layout->addWidget(pane);
        layout->addWidget(new QWidget(&window), 1);
        window.resize(900, 600);
        if (shown)
            window.show();
        // Hands the gate its logger up front; later Attach calls for the same pane answer the same
        // object, which Busy relies on.
        PaneToggle::Attach(pane, focus);
    }
    // An empty change stands for the pane's own opening or closing; a test passes its own to lose
    // or refuse the request.
    void Set(bool open, const PaneToggle::Change& change = {}) { PaneToggle::SetOpen(pane, open, change, {focus, app}); }
    void Toggle() { Set(!pane->IsPaneOpen()); }
    bool Busy() const { return PaneToggle::Attach(pane)->Busy(); }
};

} // namespace

TEST(PaneContainerTests, AnimatesItsWidthAndRaisesItsEventsInOrder)
{
    PaneWindow w;
    QStringList events;
    QObject::connect(w.pane, &PaneContainer::PaneOpening, [&] { events.append(u"opening"_qs); });
    QObject::connect(w.pane, &PaneContainer::PaneOpened, [&] { events.append(u"opened"_qs); });
    QObject::connect(w.pane, &PaneContainer::PaneClosing, [&] { events.append(u"closing"_qs); });
    QObject::connect(w.pane, &PaneContainer::PaneClosed, [&] { events.append(u"closed"_qs); });
    EXPECT_TRUE(w.pane->IsPaneOpen());
    EXPECT_EQ(w.pane->width(), 264);

    w.pane->SetPaneOpen(false);
    // The state is the requested one at once; the width follows.
    EXPECT_FALSE(w.pane->IsPaneOpen());
    EXPECT_TRUE(w.pane->IsAnimating());
    // Only the start event has come: the end event waits for the 40 ms animation, which needs the
    // event loop.
    EXPECT_EQ(events, QStringList{u"closing"_qs});
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList{u"closing"_qs, u"closed"_qs}));
    EXPECT_EQ(w.pane->PaneWidth(), 0);
    EXPECT_TRUE(w.content->isHidden());

    // Asking for the state the pane already has raises no further event, so the count stays at
    // two.
    w.pane->SetPaneOpen(false);
    EXPECT_EQ(events.size(), 2);
    w.pane->SetPaneOpen(true);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events.mid(2), (QStringList{u"opening"_qs, u"opened"_qs}));
    EXPECT_EQ(w.pane->PaneWidth(), 264);
    EXPECT_EQ(w.content->geometry(), QRect(0, 0, 264, w.pane->height()));

    // Not shown: no animation, both events at once.
    PaneWindow hidden(false);
    QStringList phases;
    QObject::connect(hidden.pane, &PaneContainer::PaneClosed, [&] { phases.append(u"closed"_qs); });
    hidden.pane->SetPaneOpen(false);
    EXPECT_EQ(phases, QStringList{u"closed"_qs});
    EXPECT_EQ(hidden.pane->PaneWidth(), 0);
}

TEST(PaneToggleTests, TheSameStateLogsNothingAndChangesNothing)
{
    PaneWindow w;
    w.Set(true);
    EXPECT_TRUE(w.focus->Lines().isEmpty());
    EXPECT_FALSE(w.Busy());
    EXPECT_FALSE(w.pane->IsAnimating());
    EXPECT_EQ(PaneToggle::Attach(w.pane)->Watchdog(), std::chrono::milliseconds(1000));
    EXPECT_EQ(PaneToggle::Attach(w.pane), PaneToggle::Attach(w.pane));
}

// Toggle asks for the opposite of IsPaneOpen, which is false from the first request on, so the
// three later ones each ask for open. They leave three queued lines but only one more accepted
// line, and the pane ends open at 264.
TEST(PaneToggleTests, AToggleDuringTheAnimationIsQueuedAndRunsAfterItEnds)
{
    PaneWindow w;
    w.Toggle();
    EXPECT_FALSE(w.pane->IsPaneOpen());
    EXPECT_TRUE(w.Busy());
    // Three more requests during the animation: the latest waits, and only it runs afterwards.
    w.Toggle();
    w.Toggle();
    w.Toggle();
    EXPECT_FALSE(w.pane->IsPaneOpen());
    // IsPaneOpen turns true when the opening starts, so the wait also needs Busy to be false
    // before the opened line can be expected.
    ASSERT_TRUE(WaitUntil([&] { return w.pane->IsPaneOpen() && !w.Busy(); }));
    EXPECT_EQ(w.focus->Lines(),
              (QStringList{u"468:accepted"_qs, u"468:closing"_qs, u"468:queued"_qs, u"468:queued"_qs, u"468:queued"_qs,
                           u"468:closed"_qs, u"468:accepted"_qs, u"468:opening"_qs, u"468:opened"_qs}));
    EXPECT_EQ(w.pane->PaneWidth(), 264);
    EXPECT_TRUE(w.app->Lines().isEmpty());
}

TEST(PaneToggleTests, ALostCompletionIsFreedByTheWatchdog)
{
    PaneWindow w;
    int changes = 0;
    // The change never reaches the pane: no opening or closed event comes.
    const PaneToggle::Change lost = [&](PaneContainer&, bool) { ++changes; };
    w.Set(false, lost);
    EXPECT_TRUE(w.Busy());
    // The lost change still holds the gate, so this one is queued and the count stays at one until
    // the watchdog's 1000 ms are over.
    w.Set(false, lost);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(WaitUntil([&] { return changes == 2; }, 5000));
    // Only the first four lines are compared: the second lost change holds the gate as well, so a
    // later timeout may add more.
    EXPECT_EQ(w.focus->Lines().mid(0, 4),
              (QStringList{u"468:accepted"_qs, u"468:queued"_qs, u"468:timeout"_qs, u"468:accepted"_qs}));
}

TEST(PaneToggleTests, ARefusedChangeIsLoggedWithItsDetailsAndFreesTheGate)
{
    PaneWindow w;
    const PaneToggle::Change refused = [](PaneContainer&, bool) {
        PaneErrorRecord record;
        record.HResult = std::int32_t(0x80004005u);
        record.Message = u"Layout\r\ncycle"_qs;
        record.Data.insert(u"RestrictedDescription"_qs, u"Too deep\nnesting"_qs);
        record.Data.insert(u"Description"_qs, u"Layout cycle"_qs);
        // A number, not a text, so the details expected below leave it out.
        record.Data.insert(u"RestrictedErrorReference"_qs, 7);
        throw PaneChangeException(record);
    };
    w.Set(false, refused);
    // The change threw before touching the pane, and SetOpen logged the exception without passing
    // it on; the gate is free at once, with no wait for the watchdog.
    EXPECT_TRUE(w.pane->IsPaneOpen());
    EXPECT_FALSE(w.Busy());
    ASSERT_EQ(w.app->Events.size(), 1);
    const auto& failed = w.app->Events[0];
    EXPECT_EQ(failed.EventId, 467);
    ASSERT_EQ(failed.Values.size(), 4);
    EXPECT_EQ(failed.Values[0].toInt(), std::int32_t(0x80004005u));
    // Carriage return and line feed each become one space, hence two between the words.
    EXPECT_EQ(failed.Values[1].toString(), u"Layout  cycle"_qs);
    EXPECT_EQ(failed.Values[2].toString(), u"Description=Layout cycle; RestrictedDescription=Too deep nesting"_qs);
    const QString state = failed.Values[3].toString();
    EXPECT_TRUE(state.startsWith(u"DisplayMode=Minimal; IsPaneOpenBefore=True; PaneDisplayMode=Left; "
                                 u"OpenPaneLength=264; WindowWidthPx="_qs))
        << state.toStdString();
    EXPECT_TRUE(state.endsWith(u"; TitleBarType=null"_qs)) << state.toStdString();
    EXPECT_TRUE(state.contains(u"WindowWidthDip=900; Scale=1"_qs)) << state.toStdString();

    // Free again: the next request runs.
    w.Set(false);
    EXPECT_FALSE(w.pane->IsPaneOpen());

    // Any other failure frees the gate too, and reaches the caller.
    PaneWindow other;
    EXPECT_THROW(other.Set(false, [](PaneContainer&, bool) { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_FALSE(other.Busy());
    EXPECT_TRUE(other.app->Lines().isEmpty());
}

TEST(PaneToggleTests, CaptureTexts)
{
    struct Case {
        const char* name;
        QVariantMap data;
        QString text;
    };
    // The output order is fixed rather than the map's: QVariantMap sorts RestrictedCapabilitySid
    // before RestrictedDescription, yet it is expected last. A value that is not a text (12) and
    // an unknown key (Other) both count as absent, and with nothing left the unavailable text is
    // given.
    const QList<Case> cases{
        {"description only", {{u"Description"_qs, u"Broken"_qs}}, u"Description=Broken"_qs},
        {"all four in order",
         {{u"RestrictedCapabilitySid"_qs, u"S-1"_qs},
          {u"RestrictedErrorReference"_qs, u"ref"_qs},
          {u"RestrictedDescription"_qs, u"r"_qs},
          {u"Description"_qs, u"d"_qs}},
         u"Description=d; RestrictedDescription=r; RestrictedErrorReference=ref; RestrictedCapabilitySid=S-1"_qs},
        {"texts only", {{u"Description"_qs, 12}, {u"Other"_qs, u"x"_qs}}, u"unavailable (0x00000000)"_qs},
        {"nothing", {}, u"unavailable (0x00000000)"_qs},
    };
    for (const Case& c : cases) {
        PaneErrorRecord record;
        record.Data = c.data;
        EXPECT_EQ(PaneRestrictedError::Capture(record), c.text) << c.name;
    }
    EXPECT_EQ(PaneRestrictedError::CaptureNative(), u"unavailable (0x00000000)"_qs);
    EXPECT_EQ(PaneToggle::OneLine(u"a\r\nb\nc\rd"_qs), u"a  b c d"_qs);
}

namespace {

void SendKey(QWidget* target, QEvent::Type type, int key, bool autoRepeat)
{
    // Only Space carries a text here; sendEvent delivers at once and straight to the target,
    // whichever widget has focus.
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? u" "_qs : QString(), autoRepeat);
    QCoreApplication::sendEvent(target, &event);
}

// Holding a key: the first press, auto-repeated release and press pairs, the last release.
void Hold(QWidget* target, int key)
{
    SendKey(target, QEvent::KeyPress, key, false);
    // With the outer pair the widget sees six presses and six releases, so a button reacting to
    // each press would toggle six times.
    for (int i = 0; i < 5; ++i) {
        SendKey(target, QEvent::KeyRelease, key, true);
        SendKey(target, QEvent::KeyPress, key, true);
    }
    SendKey(target, QEvent::KeyRelease, key, false);
}

} // namespace

TEST(ShellFooterToggleTests, FollowsThePaneAndTogglesOncePerHeldKey)
{
    Quillmere::Testing::LanguageScope language;
    QWidget page;
    auto* root = new QHBoxLayout(&page);
    root->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* settings = new QWidget(content);
    settings->setFixedHeight(40);
    column->addWidget(settings);
    auto* pane = new PaneContainer(content, 264, &page);
    // Zero duration lets a change finish within the call: the state checks after a click or a held
    // key do not wait, and with the gate still busy the toggle by Space would be queued behind the
    // one by Enter.
    pane->SetDuration(std::chrono::milliseconds(0));
    root->addWidget(pane);
    root->addWidget(new QWidget(&page), 1);
    int toggles = 0;
    auto* footer = new ShellFooterToggle(&page, pane, settings, [&] {
        ++toggles;
        PaneToggle::SetOpen(pane, !pane->IsPaneOpen());
    });
    page.resize(900, 600);
    page.show();
    QAbstractButton* button = page.findChild<QAbstractButton*>(QLatin1String(Keyboard::FocusContext::PaneToggleName));
    ASSERT_EQ(button, footer->Button());

    // Open: beside the settings entry, in the room of 44 made on its right.
    EXPECT_EQ(footer->Glyph(), QString(QChar(0xE76B)));
    EXPECT_EQ(button->toolTip(), u"Hide sidebar"_qs);
    EXPECT_EQ(button->accessibleName(), u"Hide sidebar"_qs);
    EXPECT_EQ(footer->SettingsItemRightMargin(), 44.0);
    // The pane's 264 less the room of 44 leaves the entry 220 wide; the button stands 4 past its
    // right edge, at 224, and 4 below its top. Waited for, since layouts settle in the event loop.
    ASSERT_TRUE(WaitUntil([&] {
        const QPoint item = settings->mapTo(&page, QPoint(0, 0));
        return settings->width() == 220 && button->pos() == QPoint(item.x() + 224, item.y() + 4);
    })) << button->pos().x() << "," << button->pos().y() << " entry width " << settings->width() << " content "
        << content->width() << "x" << content->height() << " visible " << settings->isVisibleTo(&page) << " pane "
        << pane->width() << "x" << pane->height() << " page " << page.height() << " max " << settings->maximumWidth();

    // Closed: the page's bottom left corner.
    button->click();
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(pane->IsPaneOpen());
    EXPECT_EQ(footer->Glyph(), QString(QChar(0xE76C)));
    EXPECT_EQ(button->toolTip(), u"Show sidebar"_qs);
    // The page's height of 600 less 44 gives 556. At a height of 30 that would be -14, so the
    // position is held at 0.
    EXPECT_EQ(button->pos(), QPoint(4, 556));
    page.resize(900, 30);
    ASSERT_TRUE(WaitUntil([&] { return button->pos() == QPoint(4, 0); }));

    // Holding Enter or Space toggles once.
    Hold(button, Qt::Key_Return);
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(pane->IsPaneOpen());
    Hold(button, Qt::Key_Space);
    EXPECT_EQ(toggles, 3);
    EXPECT_FALSE(pane->IsPaneOpen());
    // Another key passes untouched.
    Hold(button, Qt::Key_A);
    EXPECT_EQ(toggles, 3);
}

namespace {
class ShellPaneTest : public Quillmere::Testing::ShellFixture {};
} // namespace

TEST_F(ShellPaneTest, TheShellPagesFooterButtonRunsTheWindowsPaneToggle)
{
    ShellPage page(time);
    auto* button = page.findChild<QAbstractButton*>(QLatin1String(Keyboard::FocusContext::PaneToggleName));
    ASSERT_NE(button, nullptr);
    // Without a window: the page's own pane.
    button->click();
    EXPECT_FALSE(page.IsPaneOpen());
    int calls = 0;
    // Answering true means the request was dealt with: this callback moves nothing, and the page's
    // own pane is expected to stay closed.
    page.SetPaneToggle([&] {
        ++calls;
        return true;
    });
    button->click();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(page.IsPaneOpen());
    page.SetPaneOpen(true);
    EXPECT_TRUE(page.IsPaneOpen());
}
