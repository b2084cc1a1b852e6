// links: QuillmereTasksApp
// The rows of a list on a store of 10,000 to-dos (a third dated over the coming 200 days, every seventh
// with a deadline, every fifth tagged, a quarter in projects): milliseconds to update 10,000 row models
// from their stored rows and apply a list's presentation, once with every row changed and once with none
// changed; and the Upcoming entries with their local texts beside the dated snapshot they are made from
// (StandardListView alone), measured in the same run, so the ratio is the localisation's share.
#include "StoreBenchSupport.h"
#include "WidgetBenchSupport.h"

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Tasks.App/Lists/RowPresentation.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/UpcomingList.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StandardListView.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

#include <memory>
#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Tasks::Sync::Client::Commands::StandardListView;
using Quillmere::Bench::UseEnglishTexts;

namespace {

constexpr int TodoCount = 10'000;
const auto Today = BenchToday;

struct Fixture : StoreBuilder {
    Fixture()
    {
        UseEnglishTexts();
        for (int p = 0; p < 50; ++p) {
            const QString id = QStringLiteral("project%1").arg(p);
            Put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1").arg(p)));
            Put(u"project"_qs, id, u"project_placement"_qs, FieldJson::Of(ProjectPlacement{std::nullopt, Rank(p)}));
        }
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
            TodoPlacement placement;
            placement.Rank = Rank(i);
            if (i % 4 == 0)
                placement.ProjectId = QStringLiteral("project%1").arg(i % 50);
            Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Task %1").arg(i)));
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
            if (i % 3 == 0)
                Put(u"todo"_qs, id, u"when_date"_qs, FieldJson::Of(Today.AddDays(1 + i % 200).ToIso()));
            if (i % 7 == 0)
                Put(u"todo"_qs, id, u"deadline"_qs, FieldJson::Of(Today.AddDays(i % 90 - 30).ToIso()));
            if (i % 5 == 0)
                Put(u"todo"_qs, id, u"tags"_qs, QStringLiteral("[\"tag%1\"]").arg(i % 20));
        }
        Flush();
        rows = store->OpenTodos();
        // The same rows with another title and deadline: applying them in turn changes every row.
        changed = rows;
        for (TodoRow& row : changed) {
            row.Title = *row.Title + u" (edited)"_qs;
            row.Deadline = Today.AddDays(3).ToIso();
        }
        for (const TodoRow& row : rows)
            items.push_back(std::make_unique<TodoItem>(row.Id));
        culture = Quillmere::Foundation::Culture::Find(u"en-US"_qs);
    }

    QList<TodoRow> rows;
    QList<TodoRow> changed;
    std::vector<std::unique_ptr<TodoItem>> items;
    const Quillmere::Foundation::Culture* culture = nullptr;
};

Fixture& Store()
{
    static Fixture fixture;
    return fixture;
}

RowContext ProjectContext()
{
    RowContext context;
    context.View = Views::RowView::Project;
    context.ShowsTodayMark = true;
    context.CheckEnabled = true;
    return context;
}

void ApplyAll(Fixture& f, const QList<TodoRow>& rows)
{
    const RowContext context = ProjectContext();
    for (qsizetype i = 0; i < rows.size(); ++i)
        RowPresentation::Apply(f.items[i].get(), context, rows[i], Today, f.culture, std::nullopt);
}

void RowsApply_AllChanged(benchmark::State& state)
{
    Fixture& f = Store();
    bool flip = false;
    for (auto _ : state) {
        ApplyAll(f, flip ? f.changed : f.rows);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * f.rows.size());
}

void RowsApply_NoneChanged(benchmark::State& state)
{
    Fixture& f = Store();
    ApplyAll(f, f.rows);
    for (auto _ : state)
        ApplyAll(f, f.rows);
    state.SetItemsProcessed(state.iterations() * f.rows.size());
}

void Baseline_UpcomingSnapshot(benchmark::State& state)
{
    Fixture& f = Store();
    for (auto _ : state)
        benchmark::DoNotOptimize(StandardListView::Build(f.store.get(), u"upcoming"_qs, Today).Entries.size());
}

void UpcomingEntries(benchmark::State& state)
{
    Fixture& f = Store();
    Views::UpcomingList list(f.store, f.time);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.Build(Today, f.culture).size());
}

BENCHMARK(RowsApply_AllChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(RowsApply_NoneChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_UpcomingSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(UpcomingEntries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
