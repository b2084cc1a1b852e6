// links: QuillmereTasksApp
// The sidebar's rebuild after a settled write, offscreen, on a store of 200 projects (180 in 20 areas),
// 50 people and 2,000 to-dos: in place (a to-do renamed: counts and progress only) and full (a project
// renamed: every row made anew). The write itself is outside the timing. Baseline in the same run:
// SidebarQueries::Sidebar alone, the structure read every rebuild starts with.
#include "WidgetBenchSupport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/PartsWiring.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarQueries.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;

namespace {

// Blocks the calling thread until the future is done, yet keeps handling its Qt events, so work
// queued to this thread is not held up meanwhile. Each round gives events up to 2 ms, then sleeps
// 200 microseconds so that the polling does not spin a core.
void Wait(const QFuture<bool>& future)
{
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
}

// Posts the fields to the writer as one local action and returns only once the flush has finished,
// so the caller can read the result at once.
void Write(const QList<LocalField>& fields)
{
    const auto clock = AppData::Clock();
    // Clock and fields are captured by value, so the posted job holds its own copies whenever the
    // writer gets to run it.
    AppData::Writer()->Post(
        [clock, fields](LocalStore& store) { LocalActions::WriteLocalAction(&store, clock.get(), fields, {}); });
    Wait(AppData::Writer()->Flush());
    // Handles events the write has left for this thread, so that they do not fall into the timed
    // part that follows.
    QCoreApplication::processEvents();
}

// Pads the number to five digits so that text order matches number order: 2 gives M00002 and 10
// gives M00010, whereas unpadded M10 would sort before M2. Holds up to 99999.
QString Rank(int i)
{
    return QStringLiteral("M%1").arg(i, 5, 10, QChar(u'0'));
}

struct Fixture {
    Fixture()
    {
        // Must be set before AppSettings::Current() is called below, so that the settings path
        // points into the temporary folder.
        qputenv("QUILLMERE_SETTINGS_PATH", folder.filePath(QStringLiteral("settings.json")).toUtf8());
        const QFuture<void> opened =
            AppData::OpenAsync(folder.filePath(QStringLiteral("tasks.db")), &AppSettings::Current());
        while (!opened.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The loop above has already seen the future finish while handling events, so this call
        // has nothing left to wait for.
        Quillmere::Foundation::Async::Await(opened);

        QList<LocalField> fields;
        for (int a = 0; a < 20; ++a) {
            const QString id = QStringLiteral("area%1").arg(a);
            fields.append({u"area"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Area %1").arg(a))});
            fields.append({u"area"_qs, id, u"rank"_qs, FieldJson::Of(Rank(a))});
        }
        for (int p = 0; p < 200; ++p) {
            const QString id = QStringLiteral("project%1").arg(p);
            std::optional<QString> area;
            // Projects 0 to 179 go round the 20 areas, nine to each: project 23 lands in area3.
            // Projects 180 to 199 keep an empty area.
            if (p < 180)
                area = QStringLiteral("area%1").arg(p % 20);
            fields.append({u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1").arg(p))});
            fields.append({u"project"_qs, id, u"project_placement"_qs, FieldJson::Of(ProjectPlacement{area, Rank(p)})});
        }
        for (int c = 0; c < 50; ++c) {
            const QString id = QStringLiteral("contact%1").arg(c);
            for (const auto& [field, value] :
                 Commands::ContactCommands::Create(id, QStringLiteral("Person %1").arg(c)).Fields)
                fields.append({u"contact"_qs, id, field, value});
        }
        for (int i = 0; i < 2000; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i);
            fields.append({u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Task %1").arg(i))});
            fields.append({u"todo"_qs, id, u"placement"_qs,
                           FieldJson::Of(TodoPlacement{QStringLiteral("project%1").arg(i % 200), std::nullopt,
                                                       std::nullopt, Rank(i)})});
        }
        Write(fields);
        // Built only after the data is written, so this first Fill makes the rows and the
        // benchmarks start from a filled sidebar.
        sidebar = std::make_unique<Quillmere::Tasks::App::Sidebar>(AppData::Store(), AppData::Writer(), time);
        sidebar->Fill();
    }

    QTemporaryDir folder;
    // The system provider is not owned here, hence the deleter that does nothing.
    std::shared_ptr<Quillmere::Foundation::TimeProvider> time{&Quillmere::Foundation::TimeProvider::System(),
                                                              [](Quillmere::Foundation::TimeProvider*) {}};
    std::unique_ptr<Quillmere::Tasks::App::Sidebar> sidebar;
};

Fixture& Shared()
{
    // Built on the first call and shared by all benchmarks, so renames made by one remain in the
    // store for the next.
    static Fixture fixture;
    return fixture;
}

void Baseline_SidebarQueriesAlone(benchmark::State& state)
{
    LocalStore* store = AppData::Store().get();
    Shared();
    for (auto _ : state) {
        const auto structure = SidebarQueries::Sidebar(store);
        benchmark::DoNotOptimize(structure);
    }
}

void RebuildInPlaceAfterATodoRename(benchmark::State& state)
{
    Fixture& f = Shared();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter gives each pass of the loop a new title, so the write changes the stored
        // value from one pass to the next.
        Write({{u"todo"_qs, u"todo7"_qs, u"title"_qs, FieldJson::Of(QStringLiteral("Renamed %1").arg(++n))}});
        state.ResumeTiming();
        f.sidebar->Fill();
    }
    state.counters["rows"] = static_cast<double>(f.sidebar->RowItems().size());
}

void RebuildFullAfterAProjectRename(benchmark::State& state)
{
    Fixture& f = Shared();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Write({{u"project"_qs, u"project3"_qs, u"title"_qs, FieldJson::Of(QStringLiteral("Renamed %1").arg(++n))}});
        state.ResumeTiming();
        f.sidebar->Fill();
        // Without this flush, replaced rows could pile up from one pass to the next and weigh on
        // later timings.
        state.PauseTiming();
        // The replaced rows are deleted later by the event loop; not part of the rebuild's time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(f.sidebar->RowItems().size());
}

} // namespace

// Benchmarks run in the order they are registered, so the baseline reads the store before any
// rename.
BENCHMARK(Baseline_SidebarQueriesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(RebuildInPlaceAfterATodoRename)->Unit(benchmark::kMillisecond);
BENCHMARK(RebuildFullAfterAProjectRename)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv, [] {
        // The host hands the parts the settings file and its other hooks, as the program does at start.
        PartsWiring::Install();
        Shared();
    }, [] {
        // The static Fixture lives until after main returns, so the sidebar is released by hand
        // while the store it was given is still open. The temporary folder goes later, with the
        // Fixture itself.
        Shared().sidebar.reset();
        AppData::Close();
    });
}
