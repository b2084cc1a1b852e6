// links: QuillmereTasksApp
// The main window's key routing for one arrow key, offscreen, in a shell whose sidebar holds 500 items
// (25 areas with 475 projects, all expanded) and whose Inbox shows 1,000 to-dos, focus on a row of the
// list: one Preview and one Bubble pass of the page's navigation (capture, resolve, region navigation,
// the list's keys, the journal), in microseconds per key. Baseline in the same run: KeyOwnership::Resolve
// alone on the same captured focus.
#include "WidgetBenchSupport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/PartsWiring.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Shell/ShellCursorNavigation.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellRegionNavigation.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <benchmark/benchmark.h>

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;

namespace {

constexpr int AreaCount = 25;
constexpr int ProjectCount = 475;
constexpr int TodoCount = 1000;

// The number is padded to five digits so that ranks sort as text in number order: 7 gives "a00007"
// and 12 gives "a00012", while unpadded "a12" would sort before "a7".
QString Rank(int i)
{
    return QStringLiteral("a%1").arg(i, 5, 10, QChar(u'0'));
}

// Hands all fields to the writer as one local action and returns only when the flush future has
// finished, so the caller can build on the written data.
void Write(const QList<LocalField>& fields)
{
    const auto clock = AppData::Clock();
    // The job captures the clock and the fields by value, so it stays valid on its own however
    // late the writer runs it.
    AppData::Writer()->Post(
        [clock, fields](LocalStore& store) { LocalActions::WriteLocalAction(&store, clock.get(), fields, {}); });
    const QFuture<bool> flushed = AppData::Writer()->Flush();
    // Events are pumped instead of blocking, so work queued to this thread still runs while the
    // writer is busy. The short sleep keeps the wait from spinning a core.
    while (!flushed.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
    QCoreApplication::processEvents();
}

struct Fixture {
    Fixture()
    {
        // Set before AppSettings::Current() is called below, so the path already points into the
        // temporary folder when the store is opened.
        qputenv("QUILLMERE_SETTINGS_PATH", folder.filePath(QStringLiteral("settings.json")).toUtf8());
        const QFuture<void> opened =
            AppData::OpenAsync(folder.filePath(QStringLiteral("tasks.db")), &AppSettings::Current());
        while (!opened.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Quillmere::Foundation::Async::Await(opened);

        QList<LocalField> fields;
        for (int a = 0; a < AreaCount; ++a) {
            const QString id = QStringLiteral("area%1").arg(a);
            fields.append({u"area"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Area %1").arg(a))});
            fields.append({u"area"_qs, id, u"rank"_qs, FieldJson::Of(Rank(a))});
        }
        for (int p = 0; p < ProjectCount; ++p) {
            const QString id = QStringLiteral("project%1").arg(p);
            fields.append({u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1").arg(p))});
            // The modulo spreads the projects evenly, 475 / 25 = 19 to an area: project 30 goes to
            // area5. Ranks rise with p, so the projects of an area keep their number order.
            fields.append({u"project"_qs, id, u"project_placement"_qs,
                           FieldJson::Of(ProjectPlacement{QStringLiteral("area%1").arg(p % AreaCount), Rank(p)})});
        }
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 4, 10, QChar(u'0'));
            fields.append({u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Inbox task %1").arg(i))});
            // The value is already JSON text, so it does not go through FieldJson::Of as the
            // titles do.
            fields.append({u"todo"_qs, id, u"inbox"_qs, u"true"_qs});
        }
        // One action carries all 3,000 fields (50 for areas, 950 for projects, 2,000 for to-dos),
        // and it is finished before the page is made, so the shell is built over a filled store.
        Write(fields);

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // The window is the page's parent and deletes it, so this plain pointer is valid only
        // until window is reset.
        page = new ShellPage({}, window.get());
        layout->addWidget(page);
        window->resize(1100, 800);
        window->show();
        window->activateWindow();
        // Activation depends on the platform, so the wait is bounded: after 200 rounds the set-up
        // goes on, active or not.
        for (int i = 0; i < 200 && !window->isActiveWindow(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Keyboard::KeyDispatcher::Instance().RegisterWindow(window.get());
        QCoreApplication::processEvents();
        // Pending events are handled before and after this call. The row focused here is what
        // DownKey later reads through the window's focusWidget().
        page->TodoList()->FocusFirstRow();
        QCoreApplication::processEvents();
    }

    // Declared before the window, so it is destroyed after it: the folder with the database
    // outlives the widgets.
    QTemporaryDir folder;
    std::unique_ptr<QWidget> window;
    ShellPage* page = nullptr;
};

// Built on the first call and then shared, so both benchmarks route keys in the same window and
// the costly set-up runs once. The first call needs a running application, because the constructor
// makes widgets.
Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// The input only points to the event and the window, so the caller must keep both alive while it
// is used. Focus is null when the window has no focus widget.
Keyboard::KeyInput DownKey(Fixture& f, QKeyEvent& event)
{
    Keyboard::KeyInput input;
    input.Event = &event;
    input.Focus = f.window->focusWidget();
    input.Window = f.window.get();
    // The same key code that Baseline_ResolveAlone passes to Resolve, so that both benchmarks deal
    // with the same key.
    input.Key = 40;
    input.Modifiers = Keyboard::ShortcutModifiers::None;
    return input;
}

void Baseline_ResolveAlone(benchmark::State& state)
{
    Fixture& f = Shared();
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    const Keyboard::KeyInput input = DownKey(f, event);
    // Captured once outside the loop, which leaves Resolve as the only routing work in the
    // measured time.
    const Keyboard::KeyFocus focus = ShellCursorNavigation::Of(f.page)->Regions().Capture(input);
    for (auto _ : state) {
        const Keyboard::KeyDecision decision =
            Keyboard::KeyOwnership::Resolve(focus, 40, Keyboard::ShortcutModifiers::None);
        benchmark::DoNotOptimize(decision);
    }
}

void PreviewAndBubbleOfAnArrow(benchmark::State& state)
{
    Fixture& f = Shared();
    ShellCursorNavigation* navigation = ShellCursorNavigation::Of(f.page);
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    const Keyboard::KeyInput input = DownKey(f, event);
    // Without a focused row the passes would not measure a list key, so the run is reported as an
    // error instead of giving a misleading time.
    if (!navigation || !input.Focus) {
        state.SkipWithError("no focused row");
        return;
    }
    for (auto _ : state) {
        // Bubble runs whatever Preview returned, so one iteration is the cost of both passes. The
        // input is built once, so each iteration starts from the same focus widget.
        const bool preview = navigation->Preview(input);
        const bool bubble = navigation->Bubble(input);
        benchmark::DoNotOptimize(preview);
        benchmark::DoNotOptimize(bubble);
    }
    // Read after the loop, so counting is not timed. The two figures show in the report how large
    // the sidebar and the list really were.
    state.counters["sidebarItems"] = static_cast<double>(f.page->SidebarList()->VisibleSidebarItems().size());
    state.counters["rows"] = static_cast<double>(f.page->TodoList()->Items().Rows().size());
}

} // namespace

BENCHMARK(Baseline_ResolveAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(PreviewAndBubbleOfAnArrow)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv, [] {
        // The host hands the parts the settings file and its other hooks, as the program does at start.
        PartsWiring::Install();
        Shared();
    }, [] {
        // The window goes first, so the page is gone before the data it shows is closed. The
        // static fixture lives on until exit, but by then it holds no widgets.
        Shared().window.reset();
        AppData::Close();
    });
}
