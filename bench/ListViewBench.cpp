// links: QuillmereTasksApp
// The list view on an Inbox of 1,000 to-dos, offscreen: binding the list up to its first painted frame
// (entries built, row objects made, rows reconciled, the viewport's containers realised and painted),
// beside building the list's entries alone in the same run, so the difference is the view's share; and
// a refresh that changes nothing (the entries read again, every row object updated in place, no row
// moved). Aims: the first paint within 50 ms, the refresh within 5 ms.
#include "InboxTodos.h"
#include "StoreBenchSupport.h"
#include "WidgetBenchSupport.h"

#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QImage>

#include <chrono>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::PutInboxTodos;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::Seconds;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Bench::UseEnglishTexts;

namespace {

constexpr int TodoCount = 1000;

struct Fixture : StoreBuilder {
    Fixture()
    {
        UseEnglishTexts();
        PutInboxTodos(*this, TodoCount, 4);
        writer = std::make_shared<StoreWriter>(store);
        inbox = std::make_unique<Views::InboxList>(store);
    }
    ~Fixture() { writer->Dispose(); }

    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<Views::InboxList> inbox;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_BindToFirstPaint(benchmark::State& state)
{
    Fixture& f = Shared();
    Views::TodoListView view(f.store, f.writer, f.time);
    view.resize(480, 800);
    view.show();
    QCoreApplication::processEvents();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.Unbind();
        QCoreApplication::processEvents(); // rows of the last pass deleted
        const auto began = std::chrono::steady_clock::now();
        view.Bind(f.inbox.get(), u"list:inbox"_qs);
        view.ListControl()->LayoutNow();
        view.render(&frame);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - began));
        if (view.Items().Count() != TodoCount)
            state.SkipWithError("the list did not show every to-do");
    }
}
BENCHMARK(BM_BindToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the entries of the same list alone.
void BM_BuildEntriesOnly(benchmark::State& state)
{
    Fixture& f = Shared();
    const auto* culture = &Controls::CultureFormats::Current();
    for (auto _ : state) {
        auto entries = f.inbox->Build(BenchToday, culture);
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_BuildEntriesOnly)->Unit(benchmark::kMillisecond);

void BM_RefreshWithoutChange(benchmark::State& state)
{
    Fixture& f = Shared();
    Views::TodoListView view(f.store, f.writer, f.time);
    view.resize(480, 800);
    view.show();
    view.Bind(f.inbox.get(), u"list:inbox"_qs);
    QCoreApplication::processEvents();
    int changes = 0;
    QObject::connect(&view, &Views::TodoListView::CountChanged, [&] { ++changes; });
    for (auto _ : state)
        view.Refresh();
    if (changes != 0)
        state.SkipWithError("a refresh without change changed the rows");
}
BENCHMARK(BM_RefreshWithoutChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
