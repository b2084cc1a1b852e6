// links: QuillmereTasksApp
// Pasting and reordering in a list of 1,000 Inbox to-dos, offscreen. Figures: pasting 500 task lines
// after the selection, from the call to the refresh that shows the new rows (ranks, planning, one writer
// job, the view's refresh), beside ClipboardMarkdown::Import of the same text alone in the same run; and
// moving one row of a group of 1,000 one place by keyboard, from the call to the write, beside the order
// arithmetic (ListOrder::Shift of the same group) alone.
#include "StoreBenchSupport.h"
#include "WidgetBenchSupport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Platform/SystemClipboard.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListClipboard.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::Seconds;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Bench::UseEnglishTexts;
using Quillmere::Bench::Settle;

namespace {

constexpr int TodoCount = 1000;
constexpr int PastedLines = 500;

QString TodoId(int i)
{
    return QStringLiteral("todo%1").arg(i, 4, 10, QChar(u'0'));
}

QString PastedText()
{
    QStringList lines;
    for (int i = 0; i < PastedLines; ++i)
        lines.append(QStringLiteral("- [ ] Order seeds for bed %1").arg(i));
    return lines.join(u'\n');
}

struct Fixture : StoreBuilder {
    Fixture()
    {
        UseEnglishTexts();
        const QStringList ranks = Commands::ListOrder::Between(QString(), QString(), TodoCount, u'1');
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = TodoId(i);
            Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Call the garden centre about order %1").arg(i)));
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(TodoPlacement{{}, {}, {}, ranks[i]}));
            Put(u"todo"_qs, id, u"inbox"_qs, u"true"_qs);
        }
        Flush();
        writer = std::make_shared<StoreWriter>(store);
        clock = std::make_shared<DeviceClock>(store->DeviceId(), time);
        undo = std::make_shared<History::UndoLog>(*writer, store, [c = clock] { return c; }, [] { return true; });
        commands = std::make_unique<RowCommands>(undo, time);
        inbox = std::make_unique<Views::InboxList>(store);
    }
    ~Fixture() { writer->Dispose(); }

    std::shared_ptr<StoreWriter> writer;
    std::shared_ptr<DeviceClock> clock;
    std::shared_ptr<History::UndoLog> undo;
    std::unique_ptr<RowCommands> commands;
    std::unique_ptr<Views::InboxList> inbox;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_PasteIntoList(benchmark::State& state)
{
    Fixture& f = Shared();
    Views::TodoListView view(f.store, f.writer, f.time);
    view.resize(480, 800);
    view.show();
    view.Bind(f.inbox.get(), u"list:inbox"_qs);
    auto system = std::make_shared<Platform::MemoryClipboard>();
    system->SetText(PastedText());
    Views::ListClipboard clipboard(&view, f.commands.get(), system);
    for (auto _ : state) {
        view.SelectOnly(view.Items().At(TodoCount / 2));
        const auto began = std::chrono::steady_clock::now();
        clipboard.PasteAsync();
        if (!Settle([&] { return view.Items().Count() == TodoCount + PastedLines; }, std::chrono::minutes(1))) {
            state.SkipWithError("the pasted rows did not show");
            break;
        }
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - began));
        // Take the paste back (not timed) so every pass pastes into the same list.
        f.undo->Replay(f.undo->Pop(), History::UndoLog::Stack::Redo);
        f.undo->Clear();
        if (!Settle([&] { return view.Items().Count() == TodoCount; }, std::chrono::minutes(1))) {
            state.SkipWithError("the undo did not remove the pasted rows");
            break;
        }
    }
    view.Unbind();
}
BENCHMARK(BM_PasteIntoList)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: reading the same text alone.
void BM_ImportOnly(benchmark::State& state)
{
    const QString text = PastedText();
    for (auto _ : state) {
        auto tasks = Quillmere::Tasks::Core::ClipboardMarkdown::Import(text);
        if (tasks.size() != PastedLines)
            state.SkipWithError("the text did not give every task");
        benchmark::DoNotOptimize(tasks);
    }
}
BENCHMARK(BM_ImportOnly)->Unit(benchmark::kMillisecond);

// The group's row models, as the list shows them.
struct Group {
    explicit Group(Fixture& f)
    {
        for (int i = 0; i < TodoCount; ++i) {
            auto item = std::make_unique<TodoItem>(TodoId(i));
            item->Update(*f.store->TodoById(TodoId(i)), BenchToday, &Controls::CultureFormats::Current());
            items.append(item.get());
            owned.push_back(std::move(item));
        }
        // In list order, which is rank order.
        std::sort(items.begin(), items.end(), [](TodoItem* a, TodoItem* b) { return *a->Rank() < *b->Rank(); });
    }
    QList<TodoItem*> items;
    std::vector<std::unique_ptr<TodoItem>> owned;
};

void BM_ReorderOneOfThousand(benchmark::State& state)
{
    Fixture& f = Shared();
    Group group(f);
    QList<QList<TodoItem*>> groups{group.items};
    const int at = TodoCount / 2;
    TodoItem* moved = groups[0][at];
    const QString id = moved->Id();
    bool up = true;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        f.commands->Reorder(groups, {id}, up, false);
        Quillmere::Foundation::Async::Await(f.writer->Flush());
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - began));
        // The row model follows the store, as a refresh would make it (not timed).
        const auto before = moved->Rank();
        moved->Update(*f.store->TodoById(id), BenchToday, &Controls::CultureFormats::Current());
        if (moved->Rank() == before) {
            state.SkipWithError("the row did not move");
            break;
        }
        // The list shows the row in its new place; the next pass moves it back.
        groups[0].swapItemsAt(at - 1, at);
        up = !up;
    }
    f.undo->Clear();
}
BENCHMARK(BM_ReorderOneOfThousand)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the order arithmetic of the same move alone.
void BM_ShiftOnly(benchmark::State& state)
{
    Fixture& f = Shared();
    Group group(f);
    QList<Commands::RankedId> pairs;
    for (TodoItem* item : group.items)
        pairs.append({item->Id(), item->Rank()});
    const QSet<QString> selected{TodoId(TodoCount / 2)};
    for (auto _ : state) {
        auto moves = Commands::ListOrder::Shift(pairs, selected, -1, u'1');
        if (moves.size() != 1) {
            state.SkipWithError("the shift moved nothing");
            break;
        }
        benchmark::DoNotOptimize(moves);
    }
}
BENCHMARK(BM_ShiftOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
