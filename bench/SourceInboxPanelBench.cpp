// links: QuillmereTasksApp
// One refresh of the incoming panel's model on 2,000 cached items of one account in 20 lists: the
// data host's read (read-state pruning over every cached identity, the waiting items, the 200-item
// page) followed by the presentation's sync with a search query (search, grouping, previews, row
// reconciliation), in milliseconds per refresh, beside SourceInboxRules::Search alone on the same
// 2,000 items in the same run.
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxDataHost.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxPresentation.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"
#include "Quillmere.Tasks.Sync.Client/SourceInbox.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxRules.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;

namespace {

// Measures a full refresh of the incoming panel's model against the text search alone, both in CPU
// time of the calling thread. For a refresh, the data host reads from the store and the
// presentation takes over the page's items, with the source and the search text set beforehand.
// The baseline reads the waiting items once and then times nothing but the search. Both results go
// into a shared record, from which main prints the ratio after the run. Main also sets up the
// application object and the texts before any benchmark starts.
constexpr int ItemCount = 2'000;
constexpr int ListCount = 20;
const QString Provider = QStringLiteral("todo");
const QString Account = QStringLiteral("account-0001");
const QString Query = QStringLiteral("report");

// Builds the same list on each call. All the items are open and none is declined later, so status
// and declines don't thin out the list.
QList<SourceItem> Items()
{
    static const QStringList words = {QStringLiteral("Call"),    QStringLiteral("plumber"), QStringLiteral("report"),
                                      QStringLiteral("invoice"), QStringLiteral("garden"),  QStringLiteral("review")};
    QList<SourceItem> items;
    for (int i = 0; i < ItemCount; ++i) {
        SourceItem item;
        // Items arrive list by list, as a source lists them.
        const int list = i * ListCount / ItemCount;
        // The integer division cuts the index into runs of 100: items 0 to 99 give list 0, item
        // 100 gives list 1 and item 1999 gives list 19.
        item.AreaId = QStringLiteral("list-%1").arg(list);
        item.Id = QStringLiteral("AAMkAGI2TG93AAA%1").arg(i, 6, 10, QChar(u'0'));
        // "report" is the first word when i % 6 is 2 and the second when (i / 6) % 6 is 2. That is
        // 11 titles in each 36, and 613 of the 2,000.
        item.Title = QStringLiteral("%1 the %2 about item %3").arg(words[i % 6], words[(i / 6) % 6]).arg(i);
        item.Url = QUrl(QStringLiteral("https://to-do.example/tasks/id/%1/details").arg(item.Id));
        item.Status = QStringLiteral("open");
        item.Group = QStringLiteral("List %1").arg(list);
        // One instant for all items, so the time of change can't tell them apart.
        item.ChangedAt = *OffsetInstant::Parse(QStringLiteral("2024-05-01T10:00:00+02:00"));
        items.append(item);
    }
    return items;
}

// The folder comes first because the store's file lies in it: members are created in this order
// and destroyed in reverse.
struct Fixture {
    QTemporaryDir folder;
    std::shared_ptr<LocalStore> store = LocalStore::Open(folder.filePath(QStringLiteral("tasks.db")));
    AppSettings settings;
    Fixture() { SourceCache::ReplaceSourceItems(store.get(), Provider, Account, Items()); }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Both values are in microseconds, though the benchmarks report milliseconds; main divides by
// 1,000 when it prints.
struct Figures {
    double refresh = 0, search = 0;
} figures;

double ThreadMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Work returns nothing; the callers' lambdas pass their results out through captured references.
// Only CPU time of this thread between the two clock reads is added, so time spent waiting doesn't
// count.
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

void BM_ReadAndSync_Search(benchmark::State& state)
{
    Fixture& f = Shared();
    // Host and presentation are made once per run, not per iteration. From the second iteration
    // on, Sync therefore meets the rows left by the one before, as in a panel that is already
    // open. Their callbacks do nothing, so the loop below is what drives each refresh.
    SourceInboxDataHost host(f.settings, [] {});
    Views::SourceInboxPresentation presentation(f.settings, [] {});
    presentation.SetSource(Provider, Account);
    presentation.SetSearch(Query, {});
    int rows = 0;
    figures.refresh = MicrosecondsPerCall(state, [&] {
        const SourceInboxData data = host.Read(f.store.get(), Provider, Account, false);
        // The presentation gets the items while data is still alive; data is destroyed at the end
        // of each call, within the measured time.
        presentation.Sync(*data.Page.Items);
        rows = presentation.Rows().Count();
        benchmark::DoNotOptimize(rows);
    });
    // Counts the rows of the panel's model, whereas the baseline's "found" counts search hits.
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ReadAndSync_Search)->Unit(benchmark::kMillisecond);

void BM_Baseline_SearchAlone(benchmark::State& state)
{
    Fixture& f = Shared();
    // Read before the loop, so the baseline holds no database time.
    const QList<SourceItem> waiting = SourceInbox::ReadSourceInboxItems(f.store.get(), Provider, Account);
    qsizetype found = 0;
    figures.search = MicrosecondsPerCall(state, [&] {
        found = SourceInboxRules::Search(waiting, Query).size();
        benchmark::DoNotOptimize(found);
    });
    state.counters["found"] = double(found);
}
BENCHMARK(BM_Baseline_SearchAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Created before the benchmarks run, and so before Shared() builds the store and the settings
    // on first use.
    QCoreApplication app(argc, argv);
    // Short fixed texts, so the figures measure the model and not a missing-key path.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("SourceInbox_GroupCount"), QStringLiteral("{0} ({1})")},
        {QStringLiteral("SourceInbox_ShowMore"), QStringLiteral("More ({0})")},
        {QStringLiteral("SourceInbox_Untitled"), QStringLiteral("Untitled")}};
    // The lambda needs no capture because texts is static, which also keeps the table alive for as
    // long as the lookup may be called. An unknown key gives an empty string.
    Strings::Use([](const QString& key) { return texts.value(key); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The search time is the divisor, and it stays 0 when a filter leaves the baseline out. A
    // refresh of 5,000 and a search of 500 microseconds print as 5.00 and 10.0 x.
    if (figures.search > 0)
        std::printf("\nOn %d cached items in %d lists, query \"%s\" (milliseconds of CPU time per call):\n"
                    "  Read + Sync (one panel refresh):   %8.2f  (%.1f x baseline)\n"
                    "  Baseline, Search alone:            %8.2f\n",
                    ItemCount, ListCount, qPrintable(Query), figures.refresh / 1000, figures.refresh / figures.search,
                    figures.search / 1000);
    return 0;
}
