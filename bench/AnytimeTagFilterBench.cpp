// links: QuillmereTasksApp
// The tag filter bar over Anytime on a store of 50,000 to-dos (200 projects in 10 areas, every tenth to-do
// loose, every tenth in the Inbox, every fifth completed; 30 tags, 18 of them with long names, on a third
// of the to-dos, on every tenth project and on one area), offscreen in a window of 1000x700. Each figure is
// the UI thread's CPU from the action to the list laid out and painted, beside the baseline of the same
// run:
// - baseline: a refresh of the list without a filter (the list read again, every row kept);
// - a chip clicked on the unfiltered list (its tag picked);
// - a second chip Ctrl+clicked (both tags picked);
// - Escape on a chip clearing the filter of those two tags.
// Aim: each within the baseline. The "wall_ms" counter is the same span on the wall clock (the machine
// may be shared, so the CPU figure is the one compared). The "reads" counter is how many times an action read the
// store's tag links (aim 1).
//
// Then a write put in place, each way in turn (the tags of a row past a group's cut swapped for a tag other
// rows carry and back; the same with a tag no other row of the list carries, whose chip comes and goes; a
// shown tagged row of a project completed and opened again), and in each the tag bar's recount beside the
// patch that carries it, from the same writes: the figure is the refresh after the write to the list
// painted, patch and recount (and the bar laid out again when a chip comes or goes); "recount_us" the
// recount alone (the written row taken out of the tag counts as it was and put in as it is, the tags
// present listed); "walk_ms" what the recount was as a walk of every row of the list (the tag links read
// and every row's tags gathered). Aim: the recount a small part of the patch, well within a tenth; the
// patch reads no tag links ("reads" 0).
#include "StoreBenchSupport.h"
#include "WidgetBenchSupport.h"
#include "tests/support/SqliteStatementCount.h"

#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/AppStyle.h"
#include "Quillmere.Tasks.App/Host/PartsWiring.h"
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListEntryFilter.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/ListTagCounts.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagLinks.h"

#include <QImage>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Bench::ThreadCpuSeconds;
using Quillmere::Bench::UseEnglishTexts;

namespace {

constexpr int TodoCount = 50'000;
constexpr int TagCount = 30;

// The chip clicked first and the one Ctrl+clicked after it.
const QString Picked = QStringLiteral("tag05");
const QString Added = QStringLiteral("tag12");

// Milliseconds per action of each benchmark, by name, for the ratio lines at the end.
std::map<std::string, double>& Figures()
{
    static std::map<std::string, double> figures;
    return figures;
}

QString TagId(int i)
{
    return QStringLiteral("tag%1").arg(i, 2, 10, QChar(u'0'));
}

struct AnytimeStore : StoreBuilder {
    AnytimeStore()
    {
        for (int t = 0; t < TagCount; ++t) {
            const QString title = t < 18 ? QStringLiteral("Things to sort out before the end of quarter %1").arg(t)
                                         : QStringLiteral("Tag %1").arg(t);
            Put(u"tag"_qs, TagId(t), u"title"_qs, FieldJson::Of(title));
            Put(u"tag"_qs, TagId(t), u"rank"_qs, FieldJson::Of(Rank(t, u't')));
        }
        for (int a = 0; a < 10; ++a) {
            const QString id = QStringLiteral("area%1").arg(a);
            Put(u"area"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Area %1").arg(a)));
            Put(u"area"_qs, id, u"rank"_qs, FieldJson::Of(Rank(a)));
        }
        Put(u"area"_qs, u"area3"_qs, u"tags"_qs, QStringLiteral("[\"%1\"]").arg(TagId(29)));
        for (int p = 0; p < 200; ++p) {
            const QString id = QStringLiteral("project%1").arg(p, 3, 10, QChar(u'0'));
            Put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1").arg(p)));
            Put(u"project"_qs, id, u"project_placement"_qs,
                FieldJson::Of(ProjectPlacement{
                    p % 4 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("area%1").arg(p % 10)),
                    Rank(p)}));
            if (p % 10 == 0)
                Put(u"project"_qs, id, u"tags"_qs, QStringLiteral("[\"%1\"]").arg(TagId(20 + p / 10 % 9)));
        }
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
            TodoPlacement placement;
            placement.Rank = Rank(i);
            const bool loose = i % 10 == 0;
            const bool inbox = i % 10 == 1;
            if (!loose && !inbox)
                placement.ProjectId = QStringLiteral("project%1").arg(i % 200, 3, 10, QChar(u'0'));
            Put(u"todo"_qs, id, u"title"_qs,
                FieldJson::Of(QStringLiteral("Water the plants on the balcony %1").arg(i)));
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
            if (inbox)
                Put(u"todo"_qs, id, u"inbox"_qs, u"true"_qs);
            if (i % 3 == 0) {
                QString tags = QStringLiteral("[\"%1\"").arg(TagId(i / 3 % 20));
                if (i % 7 == 0)
                    tags += QStringLiteral(",\"%1\"").arg(TagId(i / 7 % TagCount));
                Put(u"todo"_qs, id, u"tags"_qs, tags + u']');
            }
            if (i % 5 == 4 && !inbox) {
                Put(u"todo"_qs, id, u"status"_qs, u"\"completed\""_qs);
                Put(u"todo"_qs, id, u"completed_at"_qs,
                    FieldJson::Of(QStringLiteral("2024-01-01T10:00:00.0000000+00:00")));
            }
        }
        Flush();
        writer = std::make_shared<StoreWriter>(store);
    }
    ~AnytimeStore() { writer->Dispose(); }

    std::shared_ptr<StoreWriter> writer;
};

AnytimeStore& Store()
{
    static std::unique_ptr<AnytimeStore> store;
    if (!store)
        store = std::make_unique<AnytimeStore>();
    return *store;
}

// Anytime shown in its view, settled, with the bar's chips; each action is timed to the list painted.
struct ShownAnytime {
    explicit ShownAnytime(AnytimeStore& f)
        : definition(std::make_unique<Views::AnytimeList>(f.store)),
          view(std::make_unique<Views::TodoListView>(f.store, f.writer, f.time)), store(f.store)
    {
        view->resize(1000, 700);
        view->show();
        view->Bind(definition.get(), u"list:anytime"_qs);
        Paint();
        frame = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~ShownAnytime()
    {
        view.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QToolButton* Chip(const QString& tag) const { return view->TagFilter()->findChild<QToolButton*>(u"Tag_"_qs + tag); }
    // A chip clicked as the mouse does, with the modifiers of the click in hand.
    bool Click(const QString& tag, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QToolButton* chip = Chip(tag);
        if (!chip)
            return false;
        Quillmere::Navigation::KeyState::InHand held(modifiers);
        chip->click();
        return true;
    }
    // Escape pressed on the chip of the tag.
    bool Escape(const QString& tag) const
    {
        QToolButton* chip = Chip(tag);
        if (!chip)
            return false;
        chip->setFocus(Qt::OtherFocusReason);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(chip, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(chip, &release);
        return true;
    }
    // What the action posted (rows to delete, layout), then the list laid out and painted.
    void Paint()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->ListControl()->LayoutNow();
        if (!frame.isNull())
            view->render(&frame);
    }
    QSet<QString> Filter() const { return definition->SelectedTagIds(); }
    int Rows() const { return int(view->Items().Count()); }

    std::unique_ptr<Views::AnytimeList> definition;
    std::unique_ptr<Views::TodoListView> view;
    std::shared_ptr<LocalStore> store;
    QImage frame;
};

// Runs the timed action after the untimed setup each iteration and records its UI-thread CPU and the tag
// links it read; check answers an error text when the action did not do what it should.
template <typename Setup, typename Action, typename Check>
void Run(benchmark::State& state, const char* name, Setup setup, Action action, Check check)
{
    ShownAnytime shown(Store());
    const int unfiltered = shown.Rows();
    double spent = 0;
    double wall = 0;
    std::uint64_t reads = 0;
    const Quillmere::Testing::SqliteStatementCount tagReads(
        Quillmere::Tasks::Sync::Client::LocalStore::EntityTagsSql());
    for (auto _ : state) {
        if (!setup(shown)) {
            state.SkipWithError("the setup found no chip to click");
            return;
        }
        shown.Paint();
        const std::uint64_t readsBefore = tagReads.Runs();
        const double began = ThreadCpuSeconds();
        const auto wallBegan = std::chrono::steady_clock::now();
        const bool acted = action(shown);
        shown.Paint();
        const double cpu = ThreadCpuSeconds() - began;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBegan).count();
        reads += tagReads.Runs() - readsBefore;
        state.SetIterationTime(cpu);
        spent += cpu;
        if (!acted) {
            state.SkipWithError("no chip to act on");
            return;
        }
        if (const char* error = check(shown, unfiltered)) {
            state.SkipWithError(error);
            return;
        }
        // Back to the unfiltered list, untimed.
        if (!shown.Filter().isEmpty()) {
            shown.definition->SetTagFilter(QStringList());
            shown.Paint();
        }
    }
    state.counters["rows"] = unfiltered;
    state.counters["wall_ms"] = state.iterations() ? wall * 1000.0 / double(state.iterations()) : 0.0;
    state.counters["reads"] = state.iterations() ? double(reads) / double(state.iterations()) : 0.0;
    if (state.iterations() > 0)
        Figures()[name] = spent * 1000.0 / double(state.iterations());
}

const auto Nothing = [](ShownAnytime&) { return true; };
const auto PickFirst = [](ShownAnytime& s) { return s.Click(Picked); };
const auto PickBoth = [](ShownAnytime& s) { return s.Click(Picked) && s.Click(Added, Qt::ControlModifier); };

void BM_RefreshWithoutFilter(benchmark::State& state)
{
    Run(
        state, "RefreshWithoutFilter", Nothing,
        [](ShownAnytime& s) {
            s.definition->RaiseChanged(); // the definition changed: the view reads the list again
            return true;
        },
        [](ShownAnytime& s, int unfiltered) {
            return s.Filter().isEmpty() && s.Rows() == unfiltered ? nullptr : "the refresh changed the rows";
        });
}
BENCHMARK(BM_RefreshWithoutFilter)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_ChipClick(benchmark::State& state)
{
    Run(state, "ChipClick", Nothing, PickFirst, [](ShownAnytime& s, int unfiltered) {
        return s.Filter() == QSet<QString>{Picked} && s.Rows() > 0 && s.Rows() < unfiltered
                   ? nullptr
                   : "the click did not filter the list";
    });
}
BENCHMARK(BM_ChipClick)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_ChipCtrlClick(benchmark::State& state)
{
    Run(
        state, "ChipCtrlClick", PickFirst, [](ShownAnytime& s) { return s.Click(Added, Qt::ControlModifier); },
        [](ShownAnytime& s, int unfiltered) {
            return s.Filter() == QSet<QString>{Picked, Added} && s.Rows() < unfiltered
                       ? nullptr
                       : "the Ctrl+click did not add the tag";
        });
}
BENCHMARK(BM_ChipCtrlClick)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_EscapeClearsFilter(benchmark::State& state)
{
    Run(
        state, "EscapeClearsFilter", PickBoth, [](ShownAnytime& s) { return s.Escape(Added); },
        [](ShownAnytime& s, int unfiltered) {
            return s.Filter().isEmpty() && s.Rows() == unfiltered ? nullptr : "Escape did not clear the filter";
        });
}
BENCHMARK(BM_EscapeClearsFilter)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// ---- a write put in place: the patch beside the tag bar's recount ----

// One field of a to-do written through the writer, stamped after every write before it.
void WriteField(AnytimeStore& f, const QString& id, const QString& field, const QString& json)
{
    static qint64 writes = 0;
    const QString hlc = QStringLiteral("%1-000000-benchdevice0").arg(1'800'000'000'000 + ++writes, 15, 10, QChar(u'0'));
    const Quillmere::Tasks::Sync::Core::Operation operation{
        hlc + u':' + field, u"benchdevice0"_qs, hlc, u"todo"_qs, id, field, json};
    f.writer->Run<int>([operation](LocalStore& s) { return s.AppendLocalBatch({operation}); }).waitForFinished();
}

// The row of the list's tag source rows with the id, as the list holds it now.
std::optional<TodoRow> SourceRow(const ShownAnytime& s, const QString& id)
{
    for (const TodoRow& row : s.definition->TagSourceRows({}))
        if (row.Id == id)
            return row;
    return std::nullopt;
}

// A tagged row of a project's group, shown or past the group's cut.
std::optional<TodoRow> TaggedRow(const ShownAnytime& s, bool shown)
{
    QSet<QString> onScreen;
    for (QObject* row : s.view->Items().Rows())
        if (auto* todo = qobject_cast<TodoItem*>(row))
            onScreen.insert(todo->Id());
    for (const TodoRow& row : s.definition->TagSourceRows({}))
        if (row.ProjectId && row.Tags && row.Tags->size() > 2 && onScreen.contains(row.Id) == shown)
            return row;
    return std::nullopt;
}

// Each iteration writes the row one way, then (the next) back, each write's refresh timed to the list painted;
// beside it the recount alone of the same written row, and the walk of every row it replaces.
void WriteInPlace(benchmark::State& state, const char* name, bool shown,
                  const std::function<void(AnytimeStore&, const TodoRow&, bool)>& write)
{
    AnytimeStore& f = Store();
    ShownAnytime s(f);
    const std::optional<TodoRow> picked = TaggedRow(s, shown);
    if (!picked) {
        state.SkipWithError("no tagged row to write");
        return;
    }
    constexpr int Rounds = 1000;
    double spent = 0;
    double recount = 0;
    double walk = 0;
    std::uint64_t reads = 0;
    const Quillmere::Testing::SqliteStatementCount tagReads(
        Quillmere::Tasks::Sync::Client::LocalStore::EntityTagsSql());
    bool forward = true;
    for (auto _ : state) {
        const ListTagCounts* kept = s.view->Rows().KeptTagCounts();
        const std::optional<TodoRow> before = SourceRow(s, picked->Id);
        if (!kept) {
            state.SkipWithError("the list keeps no tag counts");
            return;
        }
        ListTagCounts counts = *kept;
        write(f, *picked, forward);
        forward = !forward;

        const std::uint64_t readsBefore = tagReads.Runs();
        const double began = ThreadCpuSeconds();
        s.view->Refresh();
        s.view->ListControl()->LayoutNow();
        s.view->render(&s.frame);
        const double cpu = ThreadCpuSeconds() - began;
        reads += tagReads.Runs() - readsBefore;
        state.SetIterationTime(cpu);
        spent += cpu;
        if (!s.view->Rows().LastReadPatched()) {
            state.SkipWithError("the write was not put in place");
            return;
        }

        // The recount of the same write: the row out as it was, in as it is, the tags present listed;
        // back and forth so the counts stay those of the list.
        const std::optional<TodoRow> after = SourceRow(s, picked->Id);
        const auto swap = [&](const std::optional<TodoRow>& out, const std::optional<TodoRow>& in) {
            if (out)
                counts.Remove(*out);
            if (in)
                counts.Add(*in);
            counts.TakePresenceChanged();
            benchmark::DoNotOptimize(counts.Present());
        };
        const double recountBegan = ThreadCpuSeconds();
        for (int i = 0; i < Rounds; ++i) {
            swap(before, after);
            swap(after, before);
        }
        swap(before, after);
        recount += (ThreadCpuSeconds() - recountBegan) / (2 * Rounds + 1);
        if (counts.Counts() != s.view->Rows().KeptTagCounts()->Counts()) {
            state.SkipWithError("the recount differs from the counts the patch left");
            return;
        }

        // The walk of every row it replaces.
        const double walkBegan = ThreadCpuSeconds();
        const TagLinks links = TagLinks::Read(*s.store);
        benchmark::DoNotOptimize(ListEntryFilter::Present(links, s.definition->TagSourceRows({})));
        walk += ThreadCpuSeconds() - walkBegan;

        QCoreApplication::processEvents(); // the refresh the writer's Settled queued: nothing left to do
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!forward) // back as it was for the benchmarks after this one
        write(f, *picked, false);
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["recount_us"] = recount * 1e6 / n;
    state.counters["walk_ms"] = walk * 1e3 / n;
    state.counters["reads"] = double(reads) / n;
    Figures()[name] = spent * 1000.0 / n;
    Figures()[std::string(name) + "/recount"] = recount * 1000.0 / n;
    Figures()[std::string(name) + "/walk"] = walk * 1000.0 / n;
}

// The row's tags swapped for a tag other rows of the list carry (loose rows carry tag00) and back: the bar
// stays as it is.
void BM_TagOnARowPastTheCut(benchmark::State& state)
{
    WriteInPlace(state, "TagOnARowPastTheCut", false, [](AnytimeStore& f, const TodoRow& row, bool on) {
        WriteField(f, row.Id, u"tags"_qs, on ? QStringLiteral("[\"%1\"]").arg(TagId(0)) : *row.Tags);
    });
}
BENCHMARK(BM_TagOnARowPastTheCut)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The row's tags swapped for a tag no other row of the list carries (tag07 stands only on rows of the Inbox
// and completed ones) and back: its chip comes and goes with each write, the bar laid out again.
void BM_NewTagOnARowPastTheCut(benchmark::State& state)
{
    WriteInPlace(state, "NewTagOnARowPastTheCut", false, [](AnytimeStore& f, const TodoRow& row, bool on) {
        WriteField(f, row.Id, u"tags"_qs, on ? QStringLiteral("[\"%1\"]").arg(TagId(7)) : *row.Tags);
    });
}
BENCHMARK(BM_NewTagOnARowPastTheCut)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_CompleteAShownTaggedRow(benchmark::State& state)
{
    WriteInPlace(state, "CompleteAShownTaggedRow", true, [](AnytimeStore& f, const TodoRow& row, bool done) {
        WriteField(f, row.Id, u"status"_qs, done ? u"\"completed\""_qs : u"\"open\""_qs);
        WriteField(f, row.Id, u"completed_at"_qs,
                   done ? FieldJson::Of(QStringLiteral("2024-05-01T10:00:00.0000000+00:00")) : u"null"_qs);
    });
}
BENCHMARK(BM_CompleteAShownTaggedRow)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The recount and the walk beside the patch of the same writes.
void PrintBeside(const char* name, const std::string& patch, double aim)
{
    const auto& figures = Figures();
    const auto a = figures.find(patch);
    const auto recount = figures.find(patch + "/recount");
    const auto walk = figures.find(patch + "/walk");
    if (a == figures.end() || recount == figures.end() || walk == figures.end() || a->second <= 0)
        return;
    std::printf("ratio %s %.4f (aim %.2g)  [recount %.4f ms / patch %.3f ms; the walk of every row %.3f ms, %.2f of "
                "the patch]\n",
                name, recount->second / a->second, aim, recount->second, a->second, walk->second,
                walk->second / a->second);
}

void PrintRatio(const char* name, const std::string& over, const std::string& under, double aim)
{
    const auto& figures = Figures();
    const auto a = figures.find(over);
    const auto b = figures.find(under);
    if (a == figures.end() || b == figures.end() || b->second <= 0)
        return;
    std::printf("ratio %s %.2f (aim %.2g)  [%s %.3f ms / %s %.3f ms]\n", name, a->second / b->second, aim, over.c_str(),
                a->second, under.c_str(), b->second);
}

} // namespace

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(
        argc, argv,
        [] {
            PartsWiring::Install();
            Controls::AppStyle::Install();
            UseEnglishTexts();
            Store();
        },
        [] {
            PrintRatio("chip_click_over_refresh_50k", "ChipClick", "RefreshWithoutFilter", 1);
            PrintRatio("chip_ctrl_click_over_refresh_50k", "ChipCtrlClick", "RefreshWithoutFilter", 1);
            PrintRatio("escape_over_refresh_50k", "EscapeClearsFilter", "RefreshWithoutFilter", 1);
            PrintBeside("recount_over_patch_tag_past_cut_50k", "TagOnARowPastTheCut", 0.1);
            PrintBeside("recount_over_patch_new_tag_past_cut_50k", "NewTagOnARowPastTheCut", 0.1);
            PrintBeside("recount_over_patch_complete_tagged_50k", "CompleteAShownTaggedRow", 0.1);
            std::fflush(stdout);
        });
}
