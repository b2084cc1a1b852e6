// links: QuillmereTasksApp
// The icon picker searching the emoji catalogue for one letter over every category: a whole rendering
// (search and grid fill) per typed letter, the grid fill alone, and, as the baseline in the same run,
// IconCatalog::Search alone for the same letters.
#include "WidgetBenchSupport.h"

#include "Quillmere.Tasks.App/Controls/IconPicker.h"
#include "Quillmere.Tasks.Core/IconCatalog.h"

#include <QLineEdit>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <limits>

using Quillmere::Tasks::App::Controls::IconPicker;
using Quillmere::Tasks::Core::IconCatalog;

namespace {

const QString Letters[] = {QStringLiteral("a"), QStringLiteral("e")};

void CatalogSearch(benchmark::State& state)
{
    IconCatalog::Entries();
    int i = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const auto results =
            IconCatalog::Search(Letters[i++ & 1], QStringLiteral("en-US"), -1, std::numeric_limits<int>::max());
        found = results.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK(CatalogSearch)->Unit(benchmark::kMillisecond);

// Each iteration types a different letter, so every rendering searches and fills the grid.
void PickerSearchAndFill(benchmark::State& state)
{
    IconPicker picker;
    picker.resize(360, 480);
    int i = 0;
    for (auto _ : state) {
        picker.SearchBox()->setText(Letters[i++ & 1]);
        benchmark::DoNotOptimize(picker.ResultsGrid()->count());
    }
    state.counters["results"] = picker.ResultsGrid()->count();
    state.counters["searches"] = picker.SearchCount();
}
BENCHMARK(PickerSearchAndFill)->Unit(benchmark::kMillisecond);

void GridFill(benchmark::State& state)
{
    QStringList emoji;
    for (const auto& entry :
         IconCatalog::Search(QStringLiteral("a"), QStringLiteral("en-US"), -1, std::numeric_limits<int>::max()))
        emoji.append(entry.Glyph);
    IconPicker picker;
    for (auto _ : state) {
        IconPicker::Fill(picker.ResultsGrid(), emoji, QStringLiteral("Emoji_"));
        benchmark::DoNotOptimize(picker.ResultsGrid()->count());
    }
    state.counters["items"] = static_cast<double>(emoji.size());
}
BENCHMARK(GridFill)->Unit(benchmark::kMillisecond);

// The same text again: the picker remembers its last search and does nothing.
void PickerUnchangedText(benchmark::State& state)
{
    IconPicker picker;
    picker.SearchBox()->setText(QStringLiteral("a"));
    for (auto _ : state) {
        picker.Render();
        benchmark::DoNotOptimize(picker.SearchCount());
    }
}
BENCHMARK(PickerUnchangedText)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
