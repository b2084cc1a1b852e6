// links: QuillmereTasksApp
// The to-do card with a long checklist: binding a card to a to-do with 200 checklist lines, and reloading
// it after one stored change (one line renamed), beside building the 200 checklist records alone in the
// same run (the part of a bind no widget can avoid).
#include "WidgetBenchSupport.h"
#include "tests/Quillmere.Tasks.App/Cards/CardHostDouble.h"

#include "Quillmere.Tasks.App/Cards/CardChecklist.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <benchmark/benchmark.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::CardHostDouble;

namespace {

constexpr int Lines = 200;

QStringList Titles()
{
    QStringList titles;
    for (int i = 0; i < Lines; ++i)
        titles.append(QStringLiteral("Checklist line %1").arg(i));
    return titles;
}

void BuildRecords(benchmark::State& state)
{
    const QStringList titles = Titles();
    for (auto _ : state) {
        CardHostDouble host(CardHostDouble::Flavour::Stored);
        host.SetLines(titles);
        benchmark::DoNotOptimize(host.items.size());
    }
}
BENCHMARK(BuildRecords)->Unit(benchmark::kMillisecond);

struct Fixture {
    Fixture() : host(CardHostDouble::Flavour::Stored), item(QStringLiteral("todo1"))
    {
        host.SetLines(Titles());
        item.SetTitle(QStringLiteral("A long checklist"));
        item.SetIsExpanded(true);
        item.SetCardHost(&host);
        card.resize(480, 800);
        card.show();
    }
    CardHostDouble host;
    TodoItem item;
    Controls::TodoCard card;
};

void CardBind(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.card.Bind(nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        f.card.Bind(&f.item);
    }
    state.counters["lines"] = static_cast<double>(f.card.Checklist()->Rows().size());
}
BENCHMARK(CardBind)->Unit(benchmark::kMillisecond);

void CardReload(benchmark::State& state)
{
    Fixture f;
    f.card.Bind(&f.item);
    int n = 0;
    for (auto _ : state) {
        f.host.items[Lines / 2].Title = QStringLiteral("Renamed %1").arg(++n);
        f.item.RaiseRefreshed();
    }
}
BENCHMARK(CardReload)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
