// links: QuillmereTasksApp
// The inline card on an Inbox of 1,000 to-dos, offscreen: opening a row's card until it is laid out and
// has focus, then a keyboard close until the row has laid out closed and has focus back, beside a refresh
// of the same list that changes nothing, in the same run (the card's open-close round against the list's
// cheapest full pass over its rows).
#include "StoreBenchSupport.h"
#include "WidgetBenchSupport.h"

#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <chrono>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::Seconds;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Bench::UseEnglishTexts;
using Quillmere::Bench::Settle;

namespace {

constexpr int TodoCount = 1000;

struct Fixture : StoreBuilder {
    Fixture()
    {
        UseEnglishTexts();
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 4, 10, QChar(u'0'));
            TodoPlacement placement;
            placement.Rank = Rank(i);
            Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Call the garden centre about order %1").arg(i)));
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
            Put(u"todo"_qs, id, u"inbox"_qs, u"true"_qs);
        }
        Flush();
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

struct ShownList {
    explicit ShownList(Fixture& f) : window(), view(new Views::TodoListView(f.store, f.writer, f.time, &window))
    {
        window.resize(480, 800);
        view->resize(480, 800);
        view->Bind(f.inbox.get(), u"list:inbox"_qs);
        window.show();
        window.activateWindow();
        Settle([&] { return window.isActiveWindow(); });
        view->ListControl()->LayoutNow();
        QCoreApplication::processEvents();
    }
    QWidget window;
    Views::TodoListView* view;
};

void BM_OpenAndCloseCard(benchmark::State& state)
{
    Fixture& f = Shared();
    ShownList shown(f);
    Views::TodoListView* view = shown.view;
    auto* item = qobject_cast<TodoItem*>(view->Items().At(TodoCount / 2));
    if (!item) {
        state.SkipWithError("no row to open");
        return;
    }
    const auto phase = [view] { return view->CardSession().State().Phase; };
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        view->SelectOnly(item);
        view->Expand(item);
        const bool opened = Settle([&] { return phase() == Views::CardPhase::Open; });
        view->Collapse(item);
        const bool closed = Settle([&] { return phase() == Views::CardPhase::Closed; });
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - began));
        if (!opened || !closed) {
            state.SkipWithError("the card did not settle");
            break;
        }
    }
}
BENCHMARK(BM_OpenAndCloseCard)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: a refresh of the same shown list that changes nothing.
void BM_RefreshSameList(benchmark::State& state)
{
    Fixture& f = Shared();
    ShownList shown(f);
    for (auto _ : state) {
        shown.view->Refresh();
        shown.view->ListControl()->LayoutNow();
    }
}
BENCHMARK(BM_RefreshSameList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
