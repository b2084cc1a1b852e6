// links: QuillmereTasksSyncClient
// The source cache on 2,000 cached items of one account: a check whose result equals the cache
// (ReplaceSourceItems with an unchanged list: two reads, no write) and the incoming panel's read
// followed by a search (ReadSourceInboxItems, then SourceInboxRules::Search), each beside the
// baseline of one plain "SELECT payload" of the same rows on the same store, in the same run.
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"
#include "Quillmere.Tasks.Sync.Client/SourceInbox.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxRules.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;

namespace {

// Measures two operations on the source cache in CPU time of the calling thread and prints them as
// multiples of one plain SELECT. The fixture keeps the list it stored, so the first benchmark can
// hand the very same items back and check through the store's change signal that nothing was
// written. The second reads the waiting items and searches them, and the third reads only the raw
// payloads. Each benchmark leaves its result in a shared record, which main prints once the run is
// over.
constexpr int ItemCount = 2'000;
const QString Provider = QStringLiteral("todo");
const QString Account = QStringLiteral("account-0001");

// Every value derives from the index, so each call gives the same list. The different divisors mix
// the traits: 200 items are completed, every third has a due date and every second a description.
QList<SourceItem> Items()
{
    static const QStringList words = {QStringLiteral("Call"),    QStringLiteral("plumber"), QStringLiteral("report"),
                                      QStringLiteral("invoice"), QStringLiteral("garden"),  QStringLiteral("review")};
    QList<SourceItem> items;
    for (int i = 0; i < ItemCount; ++i) {
        SourceItem item;
        item.AreaId = QStringLiteral("list-%1").arg(i % 8);
        item.Id = QStringLiteral("AAMkAGI2TG93AAA%1").arg(i, 6, 10, QChar(u'0'));
        // The two words step at different speeds: item 8 takes words[2] and words[1] and reads
        // "report the plumber about item 8".
        item.Title = QStringLiteral("%1 the %2 about item %3").arg(words[i % 6], words[(i / 6) % 6]).arg(i);
        item.Url = QUrl(QStringLiteral("https://to-do.example/tasks/id/%1/details").arg(item.Id));
        item.Status = i % 10 == 9 ? QStringLiteral("completed") : QStringLiteral("open");
        // The day stays within 1 to 28, which is valid in any month: item 27 is due on the 28th,
        // item 30 on the 3rd.
        if (i % 3 == 0)
            item.Due = Date::FromYmd(2024, 6, i % 28 + 1);
        item.Group = QStringLiteral("List %1").arg(i % 8);
        item.ChangedAt =
            *OffsetInstant::Parse(QStringLiteral("2024-05-01T10:%1:00.1234567+02:00").arg(i % 60, 2, 10, QChar(u'0')));
        if (i % 2 == 0)
            item.Description =
                QStringLiteral("Notes of item %1: bring the %2 papers and the receipt.").arg(i).arg(words[i % 6]);
        item.Category = QStringLiteral("open");
        items.append(item);
    }
    return items;
}

// Member order matters: the folder must exist before the store opens a file in it, and must be
// destroyed after the store.
struct Fixture {
    QTemporaryDir folder;
    std::shared_ptr<LocalStore> store = LocalStore::Open(folder.filePath(QStringLiteral("tasks.db")));
    QList<SourceItem> items = Items();
    Fixture()
    {
        SourceCache::ReplaceSourceItems(store.get(), Provider, Account, items);
        // Declines items 0, 40, ... 1960, 50 in all. None of them is a completed one, since those
        // have an index ending in 9.
        for (int i = 0; i < ItemCount; i += 40)
            SourceDeclines::SetSourceDeclined(store.get(), Provider, Account, items[i].AreaId, items[i].Id, true);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Microseconds per call, written by the benchmarks and read by main. The library may call a
// benchmark several times, and the last call's value stays; a benchmark left out by a filter
// leaves 0.
struct Figures {
    double replace = 0, inbox = 0, baseline = 0;
} figures;

// This thread's CPU time in microseconds: steadier than wall time on a shared machine.
double ThreadMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Sums the clock differences around work alone, so the loop's own bookkeeping stays out of the
// figure. Work done on other threads isn't counted, because the clock belongs to this one. The
// destructors of work's locals run inside the measured span.
template <typename Work> double MicrosecondsPerCall(benchmark::State& state, Work work)
{
    double spent = 0;
    for (auto _ : state) {
        const double start = ThreadMicroseconds();
        work();
        spent += ThreadMicroseconds() - start;
    }
    return spent / double(state.iterations());
}

void BM_ReplaceSourceItems_Unchanged(benchmark::State& state)
{
    Fixture& f = Shared();
    int changes = 0;
    // Counts change signals over the whole run; the fixture's own writes came earlier, in
    // Shared().
    const auto token = f.store->Changed().Subscribe([&] { ++changes; });
    figures.replace =
        MicrosecondsPerCall(state, [&] { SourceCache::ReplaceSourceItems(f.store.get(), Provider, Account, f.items); });
    // The handler refers to a local variable while the store lives on, so it must be removed
    // before this function returns.
    f.store->Changed().Unsubscribe(token);
    if (changes != 0)
        state.SkipWithError("the unchanged list wrote");
}
BENCHMARK(BM_ReplaceSourceItems_Unchanged)->Unit(benchmark::kMicrosecond);

void BM_ReadSourceInboxItems_Search(benchmark::State& state)
{
    Fixture& f = Shared();
    qsizetype found = 0;
    figures.inbox = MicrosecondsPerCall(state, [&] {
        // The list is read anew on each call, so the figure covers both the read and the search.
        const QList<SourceItem> waiting = SourceInbox::ReadSourceInboxItems(f.store.get(), Provider, Account);
        found = SourceInboxRules::Search(waiting, QStringLiteral("report")).size();
        benchmark::DoNotOptimize(found);
    });
    state.counters["found"] = double(found);
}
BENCHMARK(BM_ReadSourceInboxItems_Search)->Unit(benchmark::kMicrosecond);

void BM_Baseline_SelectPayload(benchmark::State& state)
{
    Fixture& f = Shared();
    // Selects by provider and account only, with no regard to declines or status, and hands over
    // the payload as text without parsing it.
    const QString sql = QStringLiteral("SELECT payload FROM source_item WHERE provider=$p AND account=$a");
    qsizetype rows = 0;
    figures.baseline = MicrosecondsPerCall(state, [&] {
        rows = f.store
                   ->Query<QString>(sql, [](const Quillmere::Foundation::SqliteStatement& r) { return r.Text(0); },
                                    {{QStringLiteral("$p"), Provider}, {QStringLiteral("$a"), Account}})
                   .size();
        benchmark::DoNotOptimize(rows);
    });
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Baseline_SelectPayload)->Unit(benchmark::kMicrosecond);

} // namespace

// A main of its own, because the comparison can be printed only after all the benchmarks have run.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The baseline is the divisor of both ratios and stays 0 when a filter leaves it out; then no
    // summary is printed. With 3,000 for the replace and 1,000 for the baseline, the first line
    // shows 3.0 x.
    if (figures.baseline > 0)
        std::printf("\nOn %d cached items (microseconds of CPU time per call):\n"
                    "  ReplaceSourceItems, unchanged list:       %10.0f  (%.1f x baseline)\n"
                    "  ReadSourceInboxItems + Search \"report\":   %10.0f  (%.1f x baseline)\n"
                    "  Baseline, one plain SELECT payload:       %10.0f\n",
                    ItemCount, figures.replace, figures.replace / figures.baseline, figures.inbox,
                    figures.inbox / figures.baseline, figures.baseline);
    return 0;
}
