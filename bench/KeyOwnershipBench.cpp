// links: QuillmereTasksApp
// The cost of one key decision: KeyOwnership::Resolve over a mixed set of 10,000 (focus, key,
// modifiers) cases, in ns per decision, beside a plain linear scan of the 120 table rows for an exact
// (key, modifiers, scope) match in the same run; and the classification of a focused widget 30 levels
// deep (FocusContext::Path).
#include "WidgetBenchSupport.h"

#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QWidget>

#include <random>
#include <vector>

using namespace Quillmere::Tasks::App::Keyboard;

namespace {

// Times how long it takes to decide which command a key press belongs to, on a fixed set of
// generated inputs. Each input joins a focus state, a key and modifiers, and the set is built once
// and then only read. The resolver and a plain table scan walk the same inputs in the same order,
// so their per-decision counters can be compared directly. A third benchmark stands apart and
// times the classification of a deeply nested widget, which is why the program needs a running Qt
// application.
struct Case {
    KeyFocus Focus;
    int Key;
    ShortcutModifiers Modifiers;
};

// Built on the first call, which both users make before their timed loop, so generation is never
// measured.
const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = [] {
        // The fixed seed, with plain remainders instead of the library distributions, gives the
        // same cases on every run and standard library. Each case uses eight draws in a fixed
        // order, so adding, removing or moving one changes the cases that follow.
        std::mt19937 random(20261213);
        const int keys[] = {8,  9,  13, 27, 32, 33, 34, 35, 36, 37,  38,  39,  40,  46,  49,  65,  66,  67,
                            68, 70, 75, 78, 83, 84, 86, 89, 90, 112, 113, 117, 121, 188, 190, 191, 219, 221};
        const ShortcutModifiers modifiers[] = {ShortcutModifiers::None,
                                               ShortcutModifiers::Control,
                                               ShortcutModifiers::Shift,
                                               ShortcutModifiers::Control | ShortcutModifiers::Shift,
                                               ShortcutModifiers::Control | ShortcutModifiers::Alt,
                                               ShortcutModifiers::Alt};
        // Region and scope are drawn as a pair so that they always agree. Two of the six places
        // map to the Shell scope, so about a third of the cases have it.
        const std::pair<ShellFocusRegion, ShortcutScope> places[] = {
            {ShellFocusRegion::List, ShortcutScope::List},
            {ShellFocusRegion::Sidebar, ShortcutScope::Sidebar},
            {ShellFocusRegion::Card, ShortcutScope::Card},
            {ShellFocusRegion::Header, ShortcutScope::Shell},
            {ShellFocusRegion::TagFilter, ShortcutScope::TagFilter},
            {ShellFocusRegion::Sources, ShortcutScope::Shell},
        };
        std::vector<Case> built;
        for (int i = 0; i < 10'000; ++i) {
            Case c;
            const auto& place = places[random() % std::size(places)];
            c.Focus.Window = random() % 10 == 0 ? FocusWindow::QuickEntry : FocusWindow::Shell;
            c.Focus.Region = place.first;
            c.Focus.Scope = place.second;
            c.Focus.TextInput = random() % 3 == 0;
            c.Focus.ListVisible = random() % 8 != 0;
            c.Focus.InContentArea = true;
            c.Focus.CanCreateHere = true;
            c.Focus.SearchList = random() % 6 == 0;
            c.Focus.HasDraft = random() % 9 == 0;
            c.Key = keys[random() % std::size(keys)];
            c.Modifiers = modifiers[random() % std::size(modifiers)];
            built.push_back(c);
        }
        return built;
    }();
    return cases;
}

void Resolve10000(benchmark::State& state)
{
    const auto& cases = Cases();
    for (auto _ : state) {
        for (const Case& c : cases)
            benchmark::DoNotOptimize(KeyOwnership::Resolve(c.Focus, c.Key, c.Modifiers));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
    // A rate counts decisions per second, and inverting it gives seconds per decision, printed
    // with an SI suffix. For example, 100 iterations are 1,000,000 decisions; in 0.05 s that is
    // 5e-8, shown as about 50n.
    state.counters["ns_per_decision"] =
        benchmark::Counter(static_cast<double>(state.iterations() * cases.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// Baseline: the same cases, each answered by one pass over the 120 rows looking for an exact match.
void BaselineLinearScan10000(benchmark::State& state)
{
    const auto& cases = Cases();
    const auto& rows = Shortcuts::All();
    for (auto _ : state) {
        for (const Case& c : cases) {
            const ShortcutDefinition* found = nullptr;
            for (const ShortcutDefinition& d : rows) {
                // Looks at scope only and ignores the other focus fields, such as text input or an
                // open draft, so it does less than a full decision. The first match ends the scan;
                // a case without a match visits every row and leaves found null.
                if (d.Implemented && d.KeyCode == c.Key && d.Modifiers == c.Modifiers &&
                    Overlaps(d.Scope, c.Focus.Scope)) {
                    found = &d;
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
    state.counters["ns_per_decision"] =
        benchmark::Counter(static_cast<double>(state.iterations() * cases.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void Path30Deep(benchmark::State& state)
{
    QWidget root;
    QWidget* parent = &root;
    // Root and 29 nested children make 30 ancestors for the line edit. Each widget is owned by its
    // parent, so the whole chain is freed when root leaves scope.
    for (int i = 0; i < 29; ++i)
        parent = new QWidget(parent);
    auto* focused = new QLineEdit(parent);
    for (auto _ : state)
        benchmark::DoNotOptimize(FocusContext::Path(focused, {}));
}

} // namespace

// The time column covers a whole batch of 10,000 decisions, so 500 microseconds there means 50 ns
// each; the Path30Deep time is for a single call.
BENCHMARK(Resolve10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BaselineLinearScan10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Path30Deep)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
