// links: QuillmereTasksSyncClient
// Applying pulled pages: LocalStore::ApplyRemotePage with pages of 500 operations into a store that
// already holds 100,000, against the raw SQLite baseline of inserting the same rows into one plain
// table (same file settings: WAL) in one transaction per page, measured in the same run.
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ImmediateTransaction;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::OperationCodec;

namespace {

constexpr int PageSize = 500;
constexpr int Existing = 100'000;
constexpr int MeasuredPages = 40;

// A pulled mix over 20,000 to-dos: titles, notes, status, dates, placements and tags.
Operation RemoteOp(int i)
{
    static const QString device = QStringLiteral("remote000001");
    static const QStringList fields = {QStringLiteral("title"), QStringLiteral("notes"),
                                       QStringLiteral("status"), QStringLiteral("when_date"),
                                       QStringLiteral("placement"), QStringLiteral("tags")};
    const QString field = fields[i % fields.size()];
    QString value;
    switch (i % fields.size()) {
    case 0: value = QStringLiteral("\"Call the plumber about the sink %1\"").arg(i); break;
    case 1: value = QStringLiteral("\"- first\\n- second\\nPrice: 12 \\u20AC\""); break;
    case 2: value = i % 12 == 2 ? QStringLiteral("\"completed\"") : QStringLiteral("\"open\""); break;
    case 3: value = QStringLiteral("\"2024-06-%1\"").arg(i % 28 + 1, 2, 10, QChar(u'0')); break;
    case 4:
        value = QStringLiteral("{\"project_id\":\"p%1\",\"heading_id\":null,\"area_id\":null,\"rank\":\"a%2\"}")
                    .arg(i % 50)
                    .arg(i % 997);
        break;
    default: value = QStringLiteral("[\"tag%1\",\"tag%2\"]").arg(i % 7).arg(i % 11); break;
    }
    const QString hlc = HlcStamp::Format(1'718'000'000'000 + i, 0, device);
    return Operation{hlc + u':' + field, device, hlc, QStringLiteral("todo"),
                     QStringLiteral("t%1").arg(i % 20'000, 5, 10, QChar(u'0')), field, value};
}

QList<Operation> Page(int first)
{
    QList<Operation> page;
    for (int i = first; i < first + PageSize; ++i)
        page.append(RemoteOp(i));
    return page;
}

struct Figures {
    double storeOpsPerSecond = 0;
    double plainOpsPerSecond = 0;
} figures;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ApplyRemotePage(benchmark::State& state)
{
    QTemporaryDir folder;
    auto store = LocalStore::Open(folder.filePath(QStringLiteral("tasks.db")));
    for (int first = 0; first < Existing; first += PageSize)
        store->ApplyRemotePage(Page(first), first / PageSize + 1);
    QList<QList<Operation>> pages;
    for (int p = 0; p < MeasuredPages; ++p)
        pages.append(Page(Existing + p * PageSize));
    int next = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(store->ApplyRemotePage(pages[next % MeasuredPages], 1000 + next));
        spent += std::chrono::steady_clock::now() - start;
        ++next;
    }
    state.SetItemsProcessed(state.iterations() * PageSize);
    figures.storeOpsPerSecond = double(state.iterations()) * PageSize / Seconds(spent);
    state.counters["journal_rows"] = double(store->JournalLength());
}
BENCHMARK(BM_ApplyRemotePage)->Iterations(MeasuredPages)->Unit(benchmark::kMillisecond);

void BM_Baseline_PlainTableInsert(benchmark::State& state)
{
    QTemporaryDir folder;
    SqliteConnection db(folder.filePath(QStringLiteral("plain.db")));
    db.ExecuteScript(QStringLiteral("CREATE TABLE plain (op_id TEXT PRIMARY KEY, entity_id TEXT NOT NULL, field TEXT NOT "
                                    "NULL, hlc TEXT NOT NULL, value TEXT NOT NULL, payload BLOB NOT NULL)"));
    auto insertPage = [&](const QList<Operation>& page) {
        ImmediateTransaction transaction(db);
        auto insert = db.Prepare(QStringLiteral(
            "INSERT INTO plain (op_id, entity_id, field, hlc, value, payload) VALUES ($o, $e, $f, $h, $v, $p)"));
        for (const Operation& op : page) {
            insert.Bind(u"$o", op.OpId).Bind(u"$e", op.EntityId).Bind(u"$f", op.Field).Bind(u"$h", op.Hlc);
            insert.Bind(u"$v", op.Value).Bind(u"$p", OperationCodec::Encode(op));
            insert.Execute();
            insert.Reset();
        }
        transaction.Commit();
    };
    for (int first = 0; first < Existing; first += PageSize)
        insertPage(Page(first));
    QList<QList<Operation>> pages;
    for (int p = 0; p < MeasuredPages; ++p)
        pages.append(Page(Existing + p * PageSize));
    int next = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        insertPage(pages[next++ % MeasuredPages]);
        spent += std::chrono::steady_clock::now() - start;
    }
    state.SetItemsProcessed(state.iterations() * PageSize);
    figures.plainOpsPerSecond = double(state.iterations()) * PageSize / Seconds(spent);
}
BENCHMARK(BM_Baseline_PlainTableInsert)->Iterations(MeasuredPages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures.storeOpsPerSecond > 0 && figures.plainOpsPerSecond > 0)
        std::printf("\nApplyRemotePage (pages of %d into %d operations): %.0f operations/s\n"
                    "Baseline, plain table insert of the same rows:      %.0f operations/s\n"
                    "Store / baseline: %.2f (target: 100,000 operations/s or better)\n",
                    PageSize, Existing, figures.storeOpsPerSecond, figures.plainOpsPerSecond,
                    figures.storeOpsPerSecond / figures.plainOpsPerSecond);
    return 0;
}
