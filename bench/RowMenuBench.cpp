// links: QuillmereTasksApp
// The row menu of an Inbox of 500 to-dos, all selected, offscreen: one opening's refresh (the targets
// of the row, their counts, every entry's enabled state and the count-dependent texts), beside reading
// the selected to-dos alone (TodoListView::SelectedTodos) in the same run, so the difference is the
// menu's own share.
#include "StoreBenchSupport.h"
#include "WidgetBenchSupport.h"

#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/RowMenu.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QAction>
#include <QMenu>

#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Bench::UseEnglishTexts;

namespace {

constexpr int TodoCount = 500;

struct Fixture : StoreBuilder {
    Fixture()
    {
        UseEnglishTexts();
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 4, 10, QChar(u'0'));
            TodoPlacement placement;
            placement.Rank = Rank(i);
            // Every third to-do sits in an area, so the remove-parent entry counts its targets.
            if (i % 3 == 0)
                placement.AreaId = QStringLiteral("area1");
            Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Follow up on invoice %1").arg(i)));
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
            Put(u"todo"_qs, id, u"inbox"_qs, u"true"_qs);
        }
        Flush();
        writer = std::make_shared<StoreWriter>(store);
        inbox = std::make_unique<Views::InboxList>(store);
        view = std::make_unique<Views::TodoListView>(store, writer, time);
        view->resize(480, 800);
        view->show();
        view->Bind(inbox.get(), u"list:inbox"_qs);
        view->ListControl()->LayoutNow();
        QCoreApplication::processEvents();
        view->SelectAllRows();
        first = view->SelectedTodos().value(0);
        container = first ? view->ListControl()->ContainerFor(first) : nullptr;
        menu = container ? view->Actions().Menu()->For(container, first) : nullptr;
    }
    ~Fixture()
    {
        view.reset();
        writer->Dispose();
    }

    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<Views::InboxList> inbox;
    std::unique_ptr<Views::TodoListView> view;
    TodoItem* first = nullptr;
    Views::RowContainer* container = nullptr;
    QMenu* menu = nullptr;
};

// Made on first use and ended in main, while the application still lives (it holds widgets).
std::unique_ptr<Fixture> g_fixture;

Fixture& Shared()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

QAction* Entry(QMenu* menu, const QString& id)
{
    for (QAction* action : Views::ListRowMenu::Entries(menu))
        if (action->objectName() == id)
            return action;
    return nullptr;
}

// One opening of the menu for 500 targets: the menu for the row, then its refresh.
void BM_OpenRowMenu500(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.menu) {
        state.SkipWithError("no menu for the first row");
        return;
    }
    for (auto _ : state) {
        QMenu* menu = f.view->Actions().Menu()->For(f.container, f.first);
        Q_EMIT menu->aboutToShow();
        benchmark::DoNotOptimize(menu);
    }
    QAction* move = Entry(f.menu, u"RowMove"_qs);
    QAction* repeat = Entry(f.menu, u"RowRepeat"_qs);
    if (!move || !move->text().startsWith(QStringLiteral("Move 500")) || !repeat || repeat->isEnabled())
        state.SkipWithError("the menu did not count its 500 targets");
}
BENCHMARK(BM_OpenRowMenu500)->Unit(benchmark::kMicrosecond);

// Baseline: the selected to-dos alone.
void BM_SelectedTodos500(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        QList<TodoItem*> selected = f.view->SelectedTodos();
        benchmark::DoNotOptimize(selected);
        if (selected.size() != TodoCount)
            state.SkipWithError("not every to-do is selected");
    }
}
BENCHMARK(BM_SelectedTodos500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv, {}, [] { g_fixture.reset(); });
}
