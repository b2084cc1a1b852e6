// links: QuillmereTasksApp
// The tag picker's filtering per keystroke: FilterChoices::Apply over 2,000 tags with the typed text's
// readings through the swaps of three keyboard layouts (us, ru, fr, as XKB types them), microseconds
// per call, beside QuickFindMatch::Filter alone over the same titles in the same run, so the difference
// is the readings, the exact-row search and the rows; and KeyboardLayouts::Swaps for three layouts,
// first built (the keymaps compiled) and answered from the cache.
#include "Quillmere.Tasks.App/Controls/FilterChoices.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Platform/XkbKeyboardLayoutSystem.h"
#include "Quillmere.Tasks.Core/QuickFindMatch.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Core::KeyboardLayoutSwap;
using Quillmere::Tasks::Core::QuickFindMatch;

namespace {

constexpr int TagCount = 2'000;

// Installed layouts fixed to us, ru and fr; the characters come from XKB.
class ThreeLayouts final : public Keyboard::IKeyboardLayoutSystem {
public:
    std::shared_ptr<Platform::XkbKeyboardLayoutSystem> Xkb = std::make_shared<Platform::XkbKeyboardLayoutSystem>();
    QStringList Installed() override { return {QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("fr")}; }
    QString Current() override { return QStringLiteral("us"); }
    QString KeyText(const QString& layout, std::int32_t key, bool shifted) override
    {
        return Xkb->KeyText(layout, key, shifted);
    }
};

QList<FilterChoice> Tags()
{
    static const QStringList words{QStringLiteral("Work"),    QStringLiteral("Home"),    QStringLiteral("Errands"),
                                   QStringLiteral("Работа"),  QStringLiteral("Дом"),     QStringLiteral("Garden"),
                                   QStringLiteral("Reading"), QStringLiteral("Finance"), QStringLiteral("Покупки")};
    QList<FilterChoice> choices;
    for (int i = 0; i < TagCount; ++i) {
        const QString title = words[i % words.size()] + u' ' + QString::number(i);
        choices.append(FilterChoice{QString::number(i), title, QStringLiteral("\uE8EC"), false, false});
    }
    return choices;
}

// The texts typed one key at a time.
const QStringList& Keystrokes()
{
    static const QStringList texts{QStringLiteral("r"),    QStringLiteral("re"),    QStringLiteral("rea"),
                                   QStringLiteral("read"), QStringLiteral("readi"), QStringLiteral("hf,"),
                                   QStringLiteral("ho"),   QStringLiteral("hom"),   QStringLiteral("home 1")};
    return texts;
}

void BM_FilterChoicesApplyWithReadings(benchmark::State& state)
{
    Keyboard::KeyboardLayouts layouts(std::make_shared<ThreeLayouts>());
    const QList<KeyboardLayoutSwap> swaps = layouts.Swaps();
    const QList<FilterChoice> choices = Tags();
    const QString format = QStringLiteral("New Tag \u201C{0}\u201D");
    qsizetype i = 0;
    for (auto _ : state) {
        const QString& text = Keystrokes()[i++ % Keystrokes().size()];
        const QStringList readings = KeyboardLayoutSwap::Readings(text, swaps);
        benchmark::DoNotOptimize(FilterChoices::Apply(choices, text, format, QStringLiteral("+"), readings));
    }
    state.counters["swaps"] = static_cast<double>(swaps.size());
}
BENCHMARK(BM_FilterChoicesApplyWithReadings)->Unit(benchmark::kMicrosecond);

void BM_BaselineQuickFindFilterAlone(benchmark::State& state)
{
    QStringList titles;
    for (const FilterChoice& choice : Tags())
        titles.append(choice.Title);
    qsizetype i = 0;
    for (auto _ : state) {
        const QString& text = Keystrokes()[i++ % Keystrokes().size()];
        benchmark::DoNotOptimize(QuickFindMatch::Filter(titles, text));
    }
}
BENCHMARK(BM_BaselineQuickFindFilterAlone)->Unit(benchmark::kMicrosecond);

void BM_SwapsFirstBuild(benchmark::State& state)
{
    for (auto _ : state) {
        Keyboard::KeyboardLayouts layouts(std::make_shared<ThreeLayouts>());
        benchmark::DoNotOptimize(layouts.Swaps());
    }
}
BENCHMARK(BM_SwapsFirstBuild)->Unit(benchmark::kMillisecond);

void BM_SwapsCached(benchmark::State& state)
{
    Keyboard::KeyboardLayouts layouts(std::make_shared<ThreeLayouts>());
    benchmark::DoNotOptimize(layouts.Swaps());
    for (auto _ : state)
        benchmark::DoNotOptimize(layouts.Swaps());
}
BENCHMARK(BM_SwapsCached)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
