// links: QuillmereTasksSyncClient
// Where a device clock starts when the program opens a store of 300,000 journal rows (a store of
// 50,000 to-dos holds that many): the greatest stamp of the journal, of any device and of the rows
// the server acknowledged (LocalStore::GreatestStamp, behind NewClock and a re-stamp's floor), with
// 2,000 pending rows of this device above the pulled ones and 50 rows whose op id is not their
// stamp; the open of such a store, and the one open of a file from before the column of those rows,
// which reads its journal once.
#include "StoreBenchSupport.h"

#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"

#include <QFile>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

constexpr int Pulled = 300'000;
constexpr int PageSize = 1'000;

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

QString JournalFile()
{
    static const QString path = [] {
        const QString file = Folder().filePath(QStringLiteral("tasks.db"));
        auto store = LocalStore::Open(file);
        for (int first = 0; first < Pulled; first += PageSize) {
            QList<Operation> page = Quillmere::Bench::PulledPage(first, PageSize, QStringLiteral("\"notes\""));
            // Now and then an operation of a client whose op ids are not its stamps.
            if (first % 6'000 == 0)
                page.front().OpId = QStringLiteral("legacy-%1").arg(first);
            store->ApplyRemotePage(page, first / PageSize + 1);
        }
        QList<Operation> own;
        for (int i = 0; i < 2'000; ++i) {
            const QString hlc = HlcStamp::Format(1'718'000'000'000 + Pulled + i, 0, store->DeviceId());
            own.append(Operation{hlc + QStringLiteral(":title"), store->DeviceId(), hlc, QStringLiteral("todo"),
                                 QStringLiteral("own%1").arg(i), QStringLiteral("title"), QStringLiteral("\"own\"")});
        }
        store->AppendLocalBatch(own);
        store->Dispose();
        return file;
    }();
    return path;
}

void BM_GreatestStamp(benchmark::State& state)
{
    auto store = LocalStore::Open(JournalFile());
    const bool acknowledgedOnly = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->GreatestStamp(acknowledgedOnly));
}
BENCHMARK(BM_GreatestStamp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OpenAndNewClock(benchmark::State& state)
{
    JournalFile();
    for (auto _ : state) {
        auto store = LocalStore::Open(JournalFile());
        benchmark::DoNotOptimize(store->NewClock()->Next());
        store->Dispose();
    }
}
BENCHMARK(BM_OpenAndNewClock)->Iterations(10)->Unit(benchmark::kMillisecond);

// A copy as an earlier version left it: the column and its index dropped (not timed).
void BM_OpenFromBefore(benchmark::State& state)
{
    const QString copy = Folder().filePath(QStringLiteral("before.db"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        QFile::copy(JournalFile(), copy);
        {
            Quillmere::Foundation::SqliteConnection db(copy);
            db.Execute(QStringLiteral("DROP INDEX journal_unordered_hlc"));
            db.Execute(QStringLiteral("ALTER TABLE journal DROP COLUMN unordered_hlc"));
            db.Close();
        }
        state.ResumeTiming();
        auto store = LocalStore::Open(copy);
        benchmark::DoNotOptimize(store->NewClock()->Next());
        store->Dispose();
    }
}
BENCHMARK(BM_OpenFromBefore)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
