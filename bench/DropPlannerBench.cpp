// links: QuillmereTasksApp
// Planning a drop while to-dos are dragged over a long list: a list of 5,000 rows in 40 groups (each a
// group header followed by its to-dos), with every row realised. One drag move costs GapAt over the row
// rectangles plus PlanAt (target, segment, neighbours, unchanged check) at that gap; the Time column is
// microseconds per drag move. Beside it, in the same run, a plain scan of the rows that only looks at each row's
// type once (the least any per-move planning over all rows must pay), so the ratio is the planner's own
// cost.
#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/DragDrop/DropPlanner.h"

#include <benchmark/benchmark.h>

#include <QRect>

#include <memory>
#include <optional>
#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace Quillmere::Tasks::App::Views::DragDrop;

namespace {

constexpr int RowCount = 5'000;
constexpr int GroupCount = 40;
constexpr int RowHeight = 36;

struct Fixture {
    Fixture()
    {
        const auto* culture = Quillmere::Foundation::Culture::Find(QStringLiteral("en-US"));
        const auto today = Quillmere::Foundation::Date::FromYmd(2024, 5, 1);
        const int perGroup = RowCount / GroupCount;
        for (int i = 0; i < RowCount; ++i) {
            if (i % perGroup == 0) {
                const QString key = QStringLiteral("project:p%1").arg(i / perGroup);
                auto header = std::make_unique<GroupHeader>(key, key, std::nullopt);
                rows.append(header.get());
                owned.push_back(std::move(header));
            } else {
                Quillmere::Tasks::Sync::Client::TodoRow row;
                row.Id = QStringLiteral("t%1").arg(i, 5, 10, QChar(u'0'));
                row.Title = row.Id;
                row.Rank = QStringLiteral("a%1").arg(i, 5, 10, QChar(u'0'));
                auto todo = std::make_unique<TodoItem>(row.Id);
                todo->Update(row, today, culture);
                rows.append(todo.get());
                if (i == 1 || i == 2)
                    dragged.append(todo.get());
                owned.push_back(std::move(todo));
            }
            bounds.append(QRect(0, i * RowHeight, 600, RowHeight));
        }
        list.View = RowView::Today;
        list.Today = today;
        list.GroupedToday = true;
    }

    DropList list;
    QList<QObject*> rows;
    QList<std::optional<QRect>> bounds;
    QList<TodoItem*> dragged;
    std::vector<std::unique_ptr<QObject>> owned;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// The pointer walks down the list and back, one row per move.
int NextY(int& step)
{
    const int y = (step % RowCount) * RowHeight + RowHeight / 2;
    ++step;
    return y;
}

void BM_DropPlanner_DragMove(benchmark::State& state)
{
    Fixture& f = Shared();
    int step = 0;
    for (auto _ : state) {
        const int gap = DropPlanner::GapAt(f.bounds, NextY(step));
        DropPlan plan = DropPlanner::PlanAt(f.list, f.rows, f.dragged, f.rows, gap);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_DropPlanner_DragMove)->Unit(benchmark::kMicrosecond);

// Baseline: one pass over the rows reading each row's type, as any per-move walk must.
void BM_PlainRowScan(benchmark::State& state)
{
    Fixture& f = Shared();
    int step = 0;
    for (auto _ : state) {
        const int y = NextY(step);
        int todos = 0;
        int gap = RowCount;
        for (int i = 0; i < f.rows.size(); ++i) {
            if (qobject_cast<const TodoItem*>(f.rows[i]))
                ++todos;
            if (gap == RowCount && f.bounds[i]->top() > y)
                gap = i;
        }
        benchmark::DoNotOptimize(todos);
        benchmark::DoNotOptimize(gap);
    }
}
BENCHMARK(BM_PlainRowScan)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
