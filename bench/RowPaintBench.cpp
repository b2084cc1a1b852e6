// links: QuillmereTasksApp
// Self-painting to-do rows: realising 1,000 rows (mixed states, 200 with search highlights) and
// painting them offscreen into one image, in milliseconds per pass; painting the rows already
// realised; and one viewport of 40 rows, which must stay well under a 16 ms frame. Baseline in the
// same run: the same 1,000 titles drawn with plain QPainter::drawText into the same image.
#include "WidgetBenchSupport.h"

#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Motion/FakeMotionSettings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Quillmere::Tasks::App;

namespace {

constexpr int RowCount = 1000;
constexpr int Width = 480;

// The traits follow from the row number alone, so the mix is varied yet the same in every
// benchmark and run.
std::vector<std::unique_ptr<TodoItem>> MakeItems()
{
    std::vector<std::unique_ptr<TodoItem>> items;
    items.reserve(RowCount);
    for (int i = 0; i < RowCount; ++i) {
        auto item = std::make_unique<TodoItem>(QStringLiteral("todo%1").arg(i));
        item->SetTitle(QStringLiteral("Call the garden centre about the order number %1 and the delivery").arg(i));
        // The completed test comes first: row 207 divides by both 9 and 23 and is completed, while
        // row 23 is canceled.
        item->SetCheck(i % 9 == 0 ? TodoCheck::Completed : i % 23 == 0 ? TodoCheck::Canceled : TodoCheck::Open);
        item->SetHasTags(i % 3 == 0);
        item->SetIsToday(i % 5 == 0);
        item->SetHasNotes(i % 4 == 0);
        item->SetHasChecklist(i % 7 == 0);
        item->SetRepeats(i % 11 == 0);
        item->SetHasReminder(i % 13 == 0);
        if (i % 6 == 0)
            item->SetDeadlineText(QStringLiteral("Fri %1").arg(i % 28 + 1));
        // 12 is a multiple of 6, so each urgent row also has a deadline text.
        item->SetDeadlineIsUrgent(i % 12 == 0);
        if (i % 8 == 0)
            item->SetPersonName(QStringLiteral("Ann"));
        if (i % 10 == 0)
            item->SetCapsule(QStringLiteral("Evening"));
        if (i % 2 == 0)
            item->SetSubtitle(QStringLiteral("Home renovation"));
        // The word is part of every title, so the highlight has something to mark; a remainder of
        // 1 keeps these rows apart from the today rows above.
        if (i % 5 == 1)
            item->SetHighlight(QStringLiteral("order")); // 200 rows
        item->SetFaintCheck(i % 17 == 0);
        items.push_back(std::move(item));
    }
    return items;
}

// Parent owns the row widgets and deletes them with itself. Motion is declared before it, so it is
// destroyed later and the pointer given to the rows stays valid; the items passed to Realise must
// outlive this object too.
struct Rows {
    Motion::FakeMotionSettings Motion{false};
    QWidget Parent;
    std::vector<Controls::TodoRow*> Widgets;
    int Height = 0;

    void Realise(const std::vector<std::unique_ptr<TodoItem>>& items, int count)
    {
        // shown, as a list's rows are: painting a hidden widget first lays out its whole family
        Parent.setAttribute(Qt::WA_DontShowOnScreen);
        Parent.resize(Width, 600);
        Parent.show();
        Widgets.reserve(count);
        for (int i = 0; i < count; ++i) {
            auto* row = new Controls::TodoRow(&Parent, &Motion);
            // The height depends on the item's content, so the row gets a provisional 40 pixels,
            // then its item, and only then the height that fits the width.
            row->resize(Width, 40);
            row->SetItem(items[i].get());
            row->resize(Width, row->heightForWidth(Width));
            row->show();
            Height += row->height();
            Widgets.push_back(row);
        }
    }

    void Paint(QImage& image)
    {
        QPainter painter(&image);
        int y = 0;
        for (Controls::TodoRow* row : Widgets) {
            // Offsets wrap at the image height, 2,000 in this file: a row at 2,010 is painted at
            // 10 over earlier ones, so a small image serves 1,000 rows. The flags leave out
            // DrawChildren, so only what the row paints itself is drawn.
            row->render(&painter, QPoint(0, y % image.height()), QRegion(), QWidget::DrawWindowBackground);
            y += row->height();
        }
    }
};

QImage Target()
{
    QImage image(Width, 2000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

void RealiseAndPaint1000(benchmark::State& state)
{
    const auto items = MakeItems();
    QImage image = Target();
    for (auto _ : state) {
        // Made anew in each pass, so creating, showing and deleting the 1,000 widgets is timed
        // along with painting them.
        Rows rows;
        rows.Realise(items, RowCount);
        rows.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void PaintRealised1000(benchmark::State& state)
{
    const auto items = MakeItems();
    QImage image = Target();
    Rows rows;
    // Done before the loop, so the passes hold painting alone.
    rows.Realise(items, RowCount);
    for (auto _ : state) {
        rows.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void PaintViewport40(benchmark::State& state)
{
    const auto items = MakeItems();
    QImage image = Target();
    Rows rows;
    // Only the first 40 of the 1,000 items get a widget.
    rows.Realise(items, 40);
    for (auto _ : state) {
        rows.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BaselinePlainDrawText1000(benchmark::State& state)
{
    const auto items = MakeItems();
    QImage image = Target();
    for (auto _ : state) {
        QPainter painter(&image);
        int y = 0;
        for (const auto& item : items) {
            painter.drawText(QRect(34, y % image.height(), Width - 42, 34), Qt::AlignLeft | Qt::AlignVCenter,
                             item->Title());
            y += 34;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(RealiseAndPaint1000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintRealised1000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintViewport40)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselinePlainDrawText1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
