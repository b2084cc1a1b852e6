/*
 * Tests how the shell opens a task's web link, finds the list a task belongs to, computes the
 * margins of a text column, and guards pane transitions and the footer toggle. The link and pane
 * tests swap the launcher and logger for recorders, then compare what was requested and which
 * events were logged, in order. The margin and position tests are mostly tables of inputs with
 * expected numbers. Loops over link and pane cases build a fresh fixture each time, so one case
 * cannot leak events into the next. Retried pane requests go through the Qt event loop, and the
 * layout tests create widgets, so a QApplication must exist before the tests run.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.App/Shell/PaneTransition.h"
#include "Quillmere.Tasks.App/Lists/ContentColumn.h"
#include "Quillmere.Tasks.App/Shell/ShellTaskLinks.h"

#include <QCoreApplication>
#include <QHash>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::AreaRow;
using Quillmere::Tasks::Sync::Client::ProjectRow;
using Quillmere::Tasks::Sync::Client::TodoRow;
namespace Kb = Quillmere::Tasks::App::Keyboard;

namespace {

// Stores a copy of each event, so a test can read the log after the logged call has returned.
// Fixtures hold it by shared pointer because the tested object takes part in owning its logger.
class Recorder final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& e) override { Events.append(e); }
    // "450:invoked", "451:true".
    QStringList Lines() const
    {
        // Only an event's first value is kept, so differences in later values go unnoticed. An
        // event without values still gives a line, "450:", rather than vanishing from the
        // sequence.
        QStringList lines;
        for (const auto& e : Events)
            lines.append(QString::number(e.EventId) + u':' + (e.Values.isEmpty() ? QString() : e.Values[0].toString()));
        return lines;
    }
    QList<Quillmere::Foundation::LogEvent> Events;
};

// Records the address before answering, so a refused launch still counts as an attempt. That lets
// a test tell a refusal by the launcher from an address that never reached it.
class RecordingLauncher final : public IUrlLauncher {
public:
    bool Open(const QUrl& address) override
    {
        Opened.append(address);
        return Accept;
    }
    QList<QUrl> Opened;
    bool Accept = true;
};

// Status, project and area keep the row's defaults; tests that depend on them set them afterwards.
TodoRow Todo(const QString& title, const QString& notes = {})
{
    TodoRow row;
    row.Id = QStringLiteral("t1");
    row.Title = title;
    row.Notes = notes;
    return row;
}

// The focus flag keeps its default. Tests that expect a launch rely on that default meaning that
// no text input has the focus.
TaskLinkContext InList(const TodoRow& row)
{
    TaskLinkContext context;
    context.ListVisible = true;
    context.SelectedTodo = row;
    return context;
}

// Member order matters: links is built from launcher and log, so both must be declared before it.
// Destruction runs in reverse, so the launcher outlives the object that refers to it.
struct LinksFixture {
    std::shared_ptr<Recorder> log = std::make_shared<Recorder>();
    RecordingLauncher launcher;
    ShellTaskLinks links{launcher, log};
};

// All three fields must match for Preview to act. Tests start from this decision and change one
// field at a time.
Kb::KeyDecision OpenLinkPreview()
{
    Kb::KeyDecision decision;
    decision.Recipient = Kb::KeyRecipient::Command;
    decision.Command = Kb::ShortcutCommand::OpenLink;
    decision.Phase = Kb::KeyPhase::Preview;
    return decision;
}

} // namespace

TEST(ShellTaskLinksTests, OpensTheFirstWebLinkTitleBeforeNotes)
{
    LinksFixture f;
    // Both fields hold a valid link, so the single opened address proves the order of the search
    // and that it stops at the first hit.
    const auto context = InList(Todo(QStringLiteral("read https://title.example/a"), QStringLiteral("http://notes.example")));
    EXPECT_TRUE(f.links.Open(context));
    ASSERT_EQ(f.launcher.Opened.size(), 1);
    EXPECT_EQ(f.launcher.Opened[0], QUrl(QStringLiteral("https://title.example/a")));
    // Event 450 comes twice: once when the command is invoked and once when the launch is
    // requested. Event 451 then carries the launcher's answer.
    EXPECT_EQ(f.log->Lines(), (QStringList{QStringLiteral("450:invoked"), QStringLiteral("450:launch requested"),
                                           QStringLiteral("451:true")}));
}

TEST(ShellTaskLinksTests, NoLinkLogsAndLaunchesNothing)
{
    LinksFixture f;
    // True means the command was ours to handle, not that something was opened. A selected task
    // without a link still uses up the command.
    EXPECT_TRUE(f.links.Open(InList(Todo(QStringLiteral("plain"), QStringLiteral("no link here")))));
    EXPECT_TRUE(f.launcher.Opened.isEmpty());
    EXPECT_EQ(f.log->Lines(), (QStringList{QStringLiteral("450:invoked"),
                                           QStringLiteral("450:no destination or outside task context")}));
}

TEST(ShellTaskLinksTests, CommandIsNotOursInATextInputOrWithoutASelection)
{
    const auto row = Todo(QStringLiteral("https://example.com"));
    // Each context breaks exactly one condition: focus in a text input, a hidden list, or no
    // selected task. The first two keep a task with a link, so only the broken condition can
    // explain the refusal.
    auto inEditor = InList(row);
    inEditor.FocusInTextInput = true;
    auto hidden = InList(row);
    hidden.ListVisible = false;
    TaskLinkContext nothingSelected;
    nothingSelected.ListVisible = true;
    for (const auto& context : {inEditor, hidden, nothingSelected}) {
        LinksFixture f;
        EXPECT_FALSE(f.links.Open(context));
        // Preview must leave the flag as it was when it declines, so the key stays available to
        // others. Declining is also silent: not even the "invoked" event is logged.
        bool handled = false;
        f.links.Preview(context, handled, OpenLinkPreview());
        EXPECT_FALSE(handled);
        EXPECT_TRUE(f.launcher.Opened.isEmpty());
        EXPECT_TRUE(f.log->Events.isEmpty());
    }
}

TEST(ShellTaskLinksTests, PreviewTakesOnlyTheOpenLinkCommandInPreview)
{
    const auto context = InList(Todo(QStringLiteral("https://example.com/x")));
    {
        LinksFixture f;
        bool handled = false;
        f.links.Preview(context, handled, OpenLinkPreview());
        EXPECT_TRUE(handled);
        EXPECT_EQ(f.launcher.Opened.size(), 1);
    }
    // Each of these differs from the accepted decision in one field: the phase, the command or the
    // recipient. A failure therefore points at a single check.
    auto bubble = OpenLinkPreview();
    bubble.Phase = Kb::KeyPhase::Bubble;
    auto other = OpenLinkPreview();
    other.Command = Kb::ShortcutCommand::Back;
    auto native = OpenLinkPreview();
    native.Recipient = Kb::KeyRecipient::Native;
    for (const auto& decision : {bubble, other, native}) {
        LinksFixture f;
        bool handled = false;
        f.links.Preview(context, handled, decision);
        EXPECT_FALSE(handled);
        EXPECT_TRUE(f.launcher.Opened.isEmpty());
    }
    LinksFixture f;
    // The flag is read as well as written. If it is already true on entry, the key has been taken
    // and the link must not open a second time.
    bool handled = true;
    f.links.Preview(context, handled, OpenLinkPreview());
    EXPECT_TRUE(f.launcher.Opened.isEmpty());
}

TEST(ShellTaskLinksTests, LaunchRefusesEverythingButWebAddresses)
{
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "quillmere://open", "mailto:a@b.example",
                                "http:relative", "https://", "not a url"}) {
        LinksFixture f;
        EXPECT_FALSE(f.links.Launch(QUrl(QString::fromLatin1(address)))) << address;
        EXPECT_TRUE(f.launcher.Opened.isEmpty()) << address;
        // No "invoked" line here, since that one comes from Open. A refusal is still logged as a
        // request followed by a false result.
        EXPECT_EQ(f.log->Lines(), (QStringList{QStringLiteral("450:launch requested"), QStringLiteral("451:false")}));
    }
    // QUrl lowercases the scheme when it parses, so the upper-case form must be accepted as well.
    for (const char* address : {"http://example.com", "HTTPS://Example.com/p?q=1"}) {
        LinksFixture f;
        EXPECT_TRUE(f.links.Launch(QUrl(QString::fromLatin1(address)))) << address;
        EXPECT_EQ(f.launcher.Opened.size(), 1);
    }
}

TEST(ShellTaskLinksTests, ARefusedLaunchIsOnlyLogged)
{
    LinksFixture f;
    f.launcher.Accept = false;
    // Open still returns true, because the command was handled even though the launcher said no.
    // The failure shows only in the last log line.
    EXPECT_TRUE(f.links.Open(InList(Todo(QStringLiteral("https://example.com")))));
    EXPECT_EQ(f.launcher.Opened.size(), 1);
    EXPECT_EQ(f.log->Lines().last(), QStringLiteral("451:false"));
}

TEST(ParentListAvailabilityTests, ProjectsAndAreasOnly)
{
    // p1 keeps the default status and p2 is completed. Both are in the map, so the closed project
    // case tests the status check and not a failed lookup.
    ProjectsById projects;
    ProjectRow open;
    open.Id = QStringLiteral("p1");
    projects.insert(open.Id, open);
    ProjectRow done;
    done.Id = QStringLiteral("p2");
    done.Status = QStringLiteral("completed");
    projects.insert(done.Id, done);
    AreasById areas;
    AreaRow area;
    area.Id = QStringLiteral("a1");
    areas.insert(area.Id, area);

    // An expected value of nullopt means there is no parent list to go to. Otherwise it is the
    // kind and the id joined by a colon, such as "project:p1".
    struct Case {
        const char* name;
        std::optional<QString> project;
        std::optional<QString> area;
        QString status;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"open project", QStringLiteral("p1"), {}, QStringLiteral("open"), QStringLiteral("project:p1")},
        {"area", {}, QStringLiteral("a1"), QStringLiteral("open"), QStringLiteral("area:a1")},
        {"inbox", {}, {}, QStringLiteral("open"), std::nullopt},
        {"unknown area", {}, QStringLiteral("gone"), QStringLiteral("open"), std::nullopt},
        {"logbook", {}, QStringLiteral("a1"), QStringLiteral("completed"), std::nullopt},
        {"closed project", QStringLiteral("p2"), {}, QStringLiteral("open"), std::nullopt},
    };
    for (const auto& c : cases) {
        // The logbook case names the known area a1 and differs from the area case only in the
        // task's own status, so completing a task is enough to remove the target.
        auto row = Todo(QStringLiteral("x"));
        row.ProjectId = c.project;
        row.AreaId = c.area;
        row.Status = c.status;
        // The current key, even the answer itself, changes nothing.
        for (const auto& current : {QString(), QStringLiteral("project:p1"), QStringLiteral("list:logbook")})
            EXPECT_EQ(ParentListAvailability::Target(row, current, projects, areas), c.expected) << c.name;
    }
}

namespace {

using Quillmere::Tasks::App::Rows::ContentColumn;
using Quillmere::Tasks::App::Rows::ContentColumnLayout;
using Quillmere::Tasks::App::Rows::ContentColumnMetrics;
using Quillmere::Tasks::App::Rows::IContentColumnResources;

// With these values a width of 1000 gives margins of 0.1 * 1000 = 100 and leaves exactly 800 for
// text, the widest column before the cap takes over.
ContentColumnMetrics Metrics(double leftOffset = 0)
{
    ContentColumnMetrics m;
    m.MarginFraction = 0.1;
    m.MinMarginLeft = 24;
    m.MinMarginRight = 24;
    m.LeftOffset = leftOffset;
    m.RightOffset = 0;
    m.MaxTextWidth = 800;
    return m;
}

// Serves the same numbers as Metrics() by resource name. The table and the padding are public, so
// a test can spoil or remove one entry and leave the rest valid.
class TableResources final : public IContentColumnResources {
public:
    TableResources()
    {
        const auto m = Metrics();
        Numbers = {{QStringLiteral("ContentColumnMarginFraction"), m.MarginFraction},
                   {QStringLiteral("ContentColumnMinMarginLeft"), m.MinMarginLeft},
                   {QStringLiteral("ContentColumnMinMarginRight"), m.MinMarginRight},
                   {QStringLiteral("ContentColumnLeftOffset"), m.LeftOffset},
                   {QStringLiteral("ContentColumnRightOffset"), m.RightOffset},
                   {QStringLiteral("ContentColumnMaxTextWidth"), m.MaxTextWidth}};
    }
    std::optional<double> Number(const QString& name) const override
    {
        const auto found = Numbers.constFind(name);
        return found == Numbers.cend() ? std::nullopt : std::optional<double>(*found);
    }
    // Any other name gives nullopt, as does the known name once Padding has been reset.
    std::optional<QMargins> Thickness(const QString& name) const override
    {
        return name == QLatin1String("TodoRowPadding") ? Padding : std::nullopt;
    }
    QHash<QString, double> Numbers;
    std::optional<QMargins> Padding = QMargins(12, 0, 8, 0);
};

} // namespace

TEST(ContentColumnTests, MarginsForWidths)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double width;
        double leftOffset;
        double left;
        double right;
    };
    // At 2000 the margins start at 200 each, leaving 1600 for text; the cap turns them into (2000
    // - 800) / 2 = 600. At 100 the fraction gives only 10, so the minimum of 24 wins, as it does
    // for a negative or NaN width. A left offset of 10 makes the left margin 190; half the
    // difference, (190 - 200) / 2 = -5, shifts the capped column to 595 and 605.
    const QList<Case> cases{
        {1000, 0, 100, 100},  {2000, 0, 600, 600},  {100, 0, 24, 24},    {-5, 0, 24, 24},
        {-0.0, 0, 24, 24},    {nan, 0, 24, 24},     {2000, 10, 595, 605},
        // Capped: (1005 - 800) / 2 = 102.5; halves go away from zero.
        {1005, 0, 103, 103},
        // Capped column, odd difference: (2000 - 800) / 2 = 600, d = (184.5 - 200) / 2 -> 592.25 / 607.75.
        {2000, 15.5, 592, 608},
    };
    for (const auto& c : cases) {
        const auto margins = ContentColumn::For(c.width, Metrics(c.leftOffset));
        EXPECT_EQ(margins.Left, c.left) << c.width << " offset " << c.leftOffset;
        EXPECT_EQ(margins.Right, c.right) << c.width << " offset " << c.leftOffset;
    }
    // Left offset 10 at 2000: the margins before the cap are 190 and 200; the text column is then exactly
    // the maximum text width.
    const auto capped = ContentColumn::For(2000, Metrics(10));
    EXPECT_EQ(2000 - capped.Left - capped.Right, 800);
    // Negative halves round away from zero too.
    auto negative = Metrics(2.5);
    // The minimum has to drop below zero for a negative margin to get through: 0.1 * 0 - 2.5 =
    // -2.5, which becomes -3 and not -2.
    negative.MinMarginLeft = -10;
    EXPECT_EQ(ContentColumn::For(0, negative).Left, -3);
}

TEST(ContentColumnTests, NotANumberMetricGivesNotANumber)
{
    auto m = Metrics();
    // Unlike a NaN width, a NaN minimum is passed on, but only to its own side; the right margin
    // is still 100. The check uses isnan because NaN never compares equal, not even to itself.
    m.MinMarginLeft = std::numeric_limits<double>::quiet_NaN();
    const auto margins = ContentColumn::For(1000, m);
    EXPECT_TRUE(std::isnan(margins.Left));
    EXPECT_EQ(margins.Right, 100);
}

TEST(ContentColumnLayoutTests, PlacesMarginsLessInsetsAndPadding)
{
    TableResources resources;
    QWidget element;
    // 600 - 30 = 570 on the left; 600 - 40 - 8 = 552 on the right.
    EXPECT_TRUE(ContentColumnLayout::Place(element, QMargins(30, 5, 40, 5), 2000, resources));
    // Only the right padding of 8 is taken off; the left padding of 12 plays no part. The top and
    // bottom insets of 5 are not carried over either.
    EXPECT_EQ(element.contentsMargins(), QMargins(570, 0, 552, 0));
    // The same result assigns nothing.
    EXPECT_FALSE(ContentColumnLayout::Place(element, QMargins(30, 5, 40, 5), 2000, resources));
    // Insets wider than the margins: never below 0.
    EXPECT_TRUE(ContentColumnLayout::Place(element, QMargins(50, 0, 50, 0), 100, resources));
    EXPECT_EQ(element.contentsMargins(), QMargins(0, 0, 0, 0));
}

TEST(ContentColumnLayoutTests, NonFiniteMarginsAreNeverAssigned)
{
    TableResources resources;
    QWidget element;
    // Gives the element margins of 100 and 92 first, so a later write of zeros or of a bad number
    // would show up as a change.
    ASSERT_TRUE(ContentColumnLayout::Place(element, QMargins(), 1000, resources));
    const auto before = element.contentsMargins();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        resources.Numbers[QStringLiteral("ContentColumnMinMarginRight")] = bad;
        EXPECT_FALSE(ContentColumnLayout::Place(element, QMargins(), 1000, resources));
        EXPECT_EQ(element.contentsMargins(), before);
    }
    // An infinite width is no crash either.
    resources.Numbers[QStringLiteral("ContentColumnMinMarginRight")] = 24;
    // The metric is finite again, so the width is the only bad input left.
    EXPECT_FALSE(ContentColumnLayout::Place(element, QMargins(), std::numeric_limits<double>::infinity(), resources));
    EXPECT_EQ(element.contentsMargins(), before);
}

TEST(ContentColumnLayoutTests, MissingResourceFails)
{
    QWidget element;
    {
        TableResources resources;
        resources.Numbers.remove(QStringLiteral("ContentColumnMaxTextWidth"));
        EXPECT_THROW(ContentColumnLayout::Place(element, QMargins(), 1000, resources),
                     Quillmere::Foundation::InvalidOperationException);
    }
    {
        TableResources resources;
        resources.Padding.reset();
        EXPECT_THROW(ContentColumnLayout::Place(element, QMargins(), 1000, resources),
                     Quillmere::Foundation::InvalidOperationException);
    }
    // Both failures are raised before the element is touched, so it keeps the zero margins of a
    // new widget.
    EXPECT_EQ(element.contentsMargins(), QMargins());
}

TEST(ContentColumnLayoutTests, ProgramValuesAreComplete)
{
    QWidget element;
    // Without a resources argument the values come from the program itself. A missing one would
    // throw, as in the test above.
    EXPECT_NO_THROW(ContentColumnLayout::Place(element, QMargins(), 1000));
}

TEST(PaneTransitionGateTests, OneAtATimeLatestRequestPending)
{
    QStringList trace;
    // Both callbacks and the queued actions write to one trace, so their order relative to each
    // other can be checked.
    PaneTransitionGate gate([&] { trace.append(QStringLiteral("start")); }, [&] { trace.append(QStringLiteral("stop")); });
    // True tells the caller to go ahead by itself. An action is kept only when the gate is busy,
    // and a later one replaces the one before, so "third" pushes out "second".
    EXPECT_TRUE(gate.TryBegin([&] { trace.append(QStringLiteral("first")); }));
    EXPECT_TRUE(gate.Busy());
    EXPECT_FALSE(gate.TryBegin([&] { trace.append(QStringLiteral("second")); }));
    EXPECT_FALSE(gate.TryBegin([&] { trace.append(QStringLiteral("third")); }));
    // The accepted action is not run by the gate; only the start action is.
    EXPECT_EQ(trace, QStringList{QStringLiteral("start")});
    // Release runs the stop action, frees the gate and hands the waiting action to the caller, who
    // decides whether and when to run it. With nothing waiting it returns an empty function, as
    // the second call shows.
    auto pending = gate.Release();
    EXPECT_FALSE(gate.Busy());
    ASSERT_TRUE(pending);
    pending();
    EXPECT_EQ(trace, (QStringList{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("third")}));
    EXPECT_FALSE(gate.Release());

    EXPECT_TRUE(gate.TryBegin({}));
    EXPECT_FALSE(gate.TryBegin([] {}));
    // Reset frees the gate and discards the waiting action, whereas Release would hand it back.
    gate.Reset();
    EXPECT_FALSE(gate.Busy());
    EXPECT_FALSE(gate.HasPending());
    // The pane's own transition holds a free gate, and only once.
    trace.clear();
    gate.Hold();
    gate.Hold();
    EXPECT_EQ(trace, QStringList{QStringLiteral("start")});
}

namespace {

// A pane stand-in: the open state, whether it is loaded, and how often the retried request ran.
struct PaneFixture {
    bool open = false;
    bool loaded = true;
    int retries = 0;
    std::shared_ptr<Recorder> log = std::make_shared<Recorder>();
    // Declared last so that it is destroyed first, while the flags its callbacks read and the log
    // still exist.
    std::unique_ptr<PaneTransition> transition;

    // The callbacks capture this, so the fixture must stay at one address for as long as the
    // transition lives.
    explicit PaneFixture(std::chrono::milliseconds watchdog = PaneTransition::DefaultWatchdog)
    {
        transition = std::make_unique<PaneTransition>([this] { return open; }, [this] { return loaded; }, nullptr,
                                                      watchdog, log);
    }
    std::function<void()> Retry()
    {
        return [this] { ++retries; };
    }
};

} // namespace

TEST(PaneTransitionTests, QueuedRequestsRunLastOnlyAfterTheTransitionEnds)
{
    PaneFixture f;
    EXPECT_EQ(f.transition->Watchdog(), std::chrono::milliseconds(1000));
    // This accepted action is never run by the transition. The single retry counted at the end
    // comes from the last refused request, which replaced the one that would raise first.
    ASSERT_TRUE(f.transition->TryBegin(f.Retry()));
    f.transition->OnOpening();
    int first = 0;
    EXPECT_FALSE(f.transition->TryBegin([&] { ++first; }));
    EXPECT_FALSE(f.transition->TryBegin(f.Retry()));
    f.open = true;
    f.transition->OnOpened();
    EXPECT_FALSE(f.transition->Busy());
    // Posted, not run inside the event.
    EXPECT_EQ(f.retries, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.retries, 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(f.log->Lines(), (QStringList{QStringLiteral("468:opening"), QStringLiteral("468:opened")}));
}

TEST(PaneTransitionTests, PendingRequestDroppedWhenUnloadedOrReset)
{
    {
        PaneFixture f;
        ASSERT_TRUE(f.transition->TryBegin(f.Retry()));
        EXPECT_FALSE(f.transition->TryBegin(f.Retry()));
        // The pane is unloaded while a request waits. The transition ends normally, but the
        // request must not run against a pane that is no longer loaded.
        f.loaded = false;
        f.transition->OnClosed();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.retries, 0);
    }
    for (bool unload : {true, false}) {
        PaneFixture f;
        ASSERT_TRUE(f.transition->TryBegin(f.Retry()));
        EXPECT_FALSE(f.transition->TryBegin(f.Retry()));
        if (unload)
            f.transition->OnUnloaded();
        else
            f.transition->Reset();
        EXPECT_FALSE(f.transition->Busy());
        // A completion that arrives late, after the unload or reset, must find nothing left to
        // run. The TryBegin below shows that the gate is usable again.
        f.transition->OnClosed();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.retries, 0);
        EXPECT_TRUE(f.transition->TryBegin(f.Retry()));
    }
}

TEST(PaneTransitionTests, WatchdogFreesALostCompletion)
{
    // No opened or closed event is ever sent, so only the 30 ms watchdog can free the gate. The
    // 5000 ms limits below are just upper bounds for a slow machine.
    PaneFixture f(std::chrono::milliseconds(30));
    ASSERT_TRUE(f.transition->TryBegin(f.Retry()));
    EXPECT_FALSE(f.transition->TryBegin(f.Retry()));
    QTRY_VERIFY_WITH_TIMEOUT(!f.transition->Busy(), 5000);
    // Waited for separately, since the gate can be free before the retry has run.
    QTRY_COMPARE_WITH_TIMEOUT(f.retries, 1, 5000);
    EXPECT_EQ(f.log->Lines(), QStringList{QStringLiteral("468:timeout")});
}

TEST(PaneTransitionTests, RetryAfterTheTransitionIsGoneDoesNothing)
{
    auto f = std::make_unique<PaneFixture>();
    // Kept outside the fixture and counted by its own lambda, so the retry itself depends on
    // nothing the fixture owns.
    int retries = 0;
    ASSERT_TRUE(f->transition->TryBegin([] {}));
    EXPECT_FALSE(f->transition->TryBegin([&] { ++retries; }));
    f->transition->OnClosed();
    // The retry is already due but the event loop has not run yet. Destroying the transition at
    // this point must cancel it.
    f->transition.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(retries, 0);
}

TEST(ShellFooterToggleTests, Positions)
{
    const QRectF item(0, 500, 200, 40);
    struct Case {
        const char* name;
        bool open;
        bool minimal;
        double height;
        std::optional<QRectF> item;
        QPointF position;
        std::optional<double> rightMargin;
    };
    // Beside the entry, x is its right edge plus 4, 200 + 4 = 204, and y centres the 32 high
    // button: 500 + (40 - 32) / 2 = 504. Without a usable entry the button sits 44 above the page
    // bottom, 600 - 44 = 556, but never above 0, as the page of height 30 shows. In that placement
    // the entry's margin is nullopt, which differs from a margin of 0.
    const QList<Case> cases{
        {"open", true, false, 600, item, QPointF(204, 504), 44.0},
        {"open minimal", true, true, 600, item, QPointF(204, 504), 44.0},
        {"closed compact", false, false, 600, item, QPointF(204, 504), 0.0},
        {"closed minimal", false, true, 600, item, QPointF(4, 556), std::nullopt},
        {"closed minimal short page", false, true, 30, item, QPointF(4, 0), std::nullopt},
        {"entry not laid out", true, false, 600, std::nullopt, QPointF(4, 556), std::nullopt},
        // An entry lower than the button: no negative half.
        {"low entry", true, false, 600, QRectF(0, 500, 200, 20), QPointF(204, 500), 44.0},
    };
    for (const auto& c : cases) {
        const auto placement = ShellFooterToggle::Place(c.open, c.minimal, c.height, c.item, 32);
        EXPECT_EQ(placement.Position, c.position) << c.name;
        EXPECT_EQ(placement.SettingsItemRightMargin, c.rightMargin) << c.name;
    }
}

TEST(ShellFooterToggleTests, AutoRepeatOfEnterAndSpaceIsIgnored)
{
    constexpr std::int32_t enter = 13, space = 32, letterA = 65;
    // Only the repeats of a held Enter or Space are dropped. The first press still counts, and
    // repeats of other keys, such as A, are not this check's concern.
    EXPECT_TRUE(ShellFooterToggle::IgnoreRepeat(enter, true));
    EXPECT_TRUE(ShellFooterToggle::IgnoreRepeat(space, true));
    EXPECT_FALSE(ShellFooterToggle::IgnoreRepeat(enter, false));
    EXPECT_FALSE(ShellFooterToggle::IgnoreRepeat(space, false));
    EXPECT_FALSE(ShellFooterToggle::IgnoreRepeat(letterA, true));
}
