// links: QuillmereTasksSyncServer
// Operations per second through the server, beside what its store writes on its own in the same
// run, and the memory of the server program itself: idle, holding an account of 100,000 operations,
// while it sends that account's snapshot, and after a flood of slow connections.
//
// Throughput (in this process): the store's own Append of batches of 500 is the baseline; pushes of
// 500 operations and pulls of pages of 1000 go through HTTP on loopback from 4 clients.
// Memory (the program quillmere-sync-server, started beside this benchmark in the build tree):
// VmRSS and the peak VmHWM from /proc, the peak reset before each phase.
// QUILLMERE_BENCH_OPERATIONS sets the account size (default 100000).
#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncHttpServer.h"
#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/QtHttpTransport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Core;
using namespace Quillmere::Tasks::SyncServer;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int PushBatch = 500;
// Each client has pushed 40 x 500 = 20,000 operations, so pulling them back takes at least 20
// pages.
constexpr int PullPage = 1000;
constexpr int Clients = 4;
constexpr int BatchesPerClient = 40; // 4 x 40 x 500 = 80,000 operations pushed

// Filled by the two benchmarks and printed by main; a benchmark left out by a filter leaves its
// figures at zero.
struct Figures {
    double StoreOpsPerSecond = 0;
    double PushOpsPerSecond = 0;
    double PullOpsPerSecond = 0;
    long Failures = 0;
} figures;

QList<OperationDto> Batch(const QString& device, int first, int count)
{
    QList<OperationDto> ops;
    // One time for the whole batch, so the stamps differ by their counter k. Callers pass ranges
    // that do not overlap for a device, which keeps stamps apart even for batches made in the same
    // millisecond.
    const std::int64_t ms = QDateTime::currentMSecsSinceEpoch();
    for (int k = first; k < first + count; ++k) {
        const QString hlc = HlcStamp::Format(ms, k % 1'000'000, device);
        const QString field = k % 2 ? QStringLiteral("title") : QStringLiteral("notes");
        ops.append(OperationDto{hlc + u':' + field, device, hlc, QStringLiteral("todo"),
                                QStringLiteral("todo-%1").arg(k % 5000), field,
                                QStringLiteral("\"Call the plumber about the kitchen sink %1\"").arg(k)});
    }
    return ops;
}

QList<Operation> ToOperations(const QList<OperationDto>& dtos)
{
    // The store takes Operation while the HTTP side sends OperationDto. Converting the output of
    // Batch gives both measurements operations of the same shape.
    QList<Operation> ops;
    for (const OperationDto& d : dtos)
        ops.append(d.ToOperation());
    return ops;
}

QByteArray Login(HttpClient& client, const QString& email, const QString& device)
{
    HttpRequest reg;
    reg.Method = "POST";
    reg.Url = QUrl(QStringLiteral("/v1/auth/register"));
    reg.Body = SyncJsonContext::SerializeUtf8(RegisterRequest{email, QStringLiteral("password1")});
    // Registers first, because the login needs the account. The answer is not examined.
    client.Send(reg);
    HttpRequest login;
    login.Method = "POST";
    login.Url = QUrl(QStringLiteral("/v1/auth/login"));
    login.Body = SyncJsonContext::SerializeUtf8(LoginRequest{email, QStringLiteral("password1"), device, device});
    const HttpResponse r = client.Send(login);
    // The complete header value, ready for SetHeader.
    return "Bearer " + SyncJsonContext::DeserializeUtf8<LoginResponse>(r.Body).Token.toLatin1();
}

HttpResponse Push(HttpClient& client, const QByteArray& bearer, const QList<OperationDto>& ops)
{
    HttpRequest push;
    push.Method = "POST";
    push.Url = QUrl(QStringLiteral("/v1/sync/push"));
    push.SetHeader("Authorization", bearer);
    // Serialising happens in here, so it is part of the push time the callers measure.
    push.Body = SyncJsonContext::SerializeUtf8(PushRequest{1, ops});
    return client.Send(push);
}

void BM_Baseline_StoreAppend(benchmark::State& state)
{
    for (auto _ : state) {
        // A new database for the run, declared before the store so that the folder is removed
        // after the store is gone.
        QTemporaryDir folder;
        SqliteServerStore store(folder.filePath(QStringLiteral("sync.db")));
        // As many accounts as the HTTP run has clients, so that both spread the operations alike.
        // The ids must match the ones passed to Append below.
        for (int c = 0; c < Clients; ++c)
            store.CreateAccount(NewAccount{QStringLiteral("account-%1").arg(c), QStringLiteral("u%1@example.org").arg(c),
                                           QStringLiteral("u%1@example.org").arg(c), QStringLiteral("-"), 0});
        // All batches are built and converted before the clock starts, so the time is that of
        // Append alone.
        std::vector<QList<Operation>> batches;
        // Batch b goes to account and device b % 4. Batch 5, for example, holds operations 2500 to
        // 2999 for account-1.
        for (int b = 0; b < BatchesPerClient * Clients; ++b)
            batches.push_back(ToOperations(Batch(QStringLiteral("device-%1").arg(b % Clients), b * PushBatch, PushBatch)));
        const auto start = Clock::now();
        // One batch after another on this thread, without HTTP, JSON or concurrent clients.
        for (std::size_t b = 0; b < batches.size(); ++b)
            store.Append(QStringLiteral("account-%1").arg(b % Clients), batches[b], 0);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        // 160 batches of 500 make 80,000 operations, the same number as the clients push through
        // the server.
        figures.StoreOpsPerSecond = double(batches.size() * PushBatch) / seconds;
        state.counters["ops/s"] = figures.StoreOpsPerSecond;
    }
}
BENCHMARK(BM_Baseline_StoreAppend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PushThenPullThroughTheServer(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared before the core and the host, so that it is destroyed last.
        QTemporaryDir folder;
        SyncServerOptions options;
        // Low password costs shorten the sign-ins, which happen before the timed phases.
        options.PasswordOpsLimit = 1;
        options.PasswordMemLimit = 8192;
        auto core = std::make_shared<SyncServerCore>(
            std::make_shared<SqliteServerStore>(folder.filePath(QStringLiteral("sync.db"))), options);
        SyncServerHost host(core);
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(host.Port()));
        // Indexed by client, like batches below: bearers[c] belongs to the device whose id is in
        // the stamps of batches[c].
        std::vector<QByteArray> bearers;
        {
            HttpClient client(std::make_shared<QtHttpTransport>(), base);
            for (int c = 0; c < Clients; ++c)
                bearers.push_back(
                    Login(client, QStringLiteral("user%1@example.org").arg(c), QStringLiteral("device-%1").arg(c)));
        }
        // Prepared before the clock starts. Client 1 begins at operation 40 x 500 = 20,000, so the
        // ranges of the clients do not overlap.
        std::vector<std::vector<QList<OperationDto>>> batches(Clients);
        for (int c = 0; c < Clients; ++c)
            for (int b = 0; b < BatchesPerClient; ++b)
                batches[std::size_t(c)].push_back(
                    Batch(QStringLiteral("device-%1").arg(c), (c * BatchesPerClient + b) * PushBatch, PushBatch));
        std::atomic<long> failures{0};
        std::atomic<long> pulled{0};
        // Runs work once per client, each on its own thread with its own HttpClient, and returns
        // the time until the slowest has finished. The threads hold references to these locals,
        // which the join below keeps valid; only c is copied.
        const auto run = [&](auto work) {
            const auto start = Clock::now();
            std::vector<std::thread> threads;
            for (int c = 0; c < Clients; ++c)
                threads.emplace_back([&, c] {
                    HttpClient client(std::make_shared<QtHttpTransport>(), base);
                    work(c, client);
                });
            for (std::thread& t : threads)
                t.join();
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        // run returns only after all threads have joined, so the pushes are complete before the
        // first pull begins.
        const double pushSeconds = run([&](int c, HttpClient& client) {
            for (const auto& batch : batches[std::size_t(c)])
                if (Push(client, bearers[std::size_t(c)], batch).StatusCode != 200)
                    ++failures;
        });
        const double pullSeconds = run([&](int c, HttpClient& client) {
            // Starts at the beginning, so the client reads back the whole of what it has pushed.
            std::int64_t cursor = 0;
            for (bool more = true; more;) {
                HttpRequest pull;
                pull.Url = QUrl(QStringLiteral("/v1/sync/pull?after=%1&limit=%2").arg(cursor).arg(PullPage));
                pull.SetHeader("Authorization", bearers[std::size_t(c)]);
                const HttpResponse r = client.Send(pull);
                // A failed pull ends this client's loop. The cursor has not moved, so going on
                // would send the same request again, perhaps without end.
                if (r.StatusCode != 200) {
                    ++failures;
                    return;
                }
                const PullResponse page = SyncJsonContext::DeserializeUtf8<PullResponse>(r.Body);
                // Operations may be absent from an answer, which counts as none. The pull rate
                // thus rests on the operations that really arrived.
                pulled += page.Operations ? long(page.Operations->size()) : 0;
                cursor = page.NextAfter;
                more = page.HasMore;
            }
        });
        // Stopped once both phases are measured and before the core and the folder go out of
        // scope.
        host.Stop();
        // The time the library shows is the sum of both phases; the counters give the rate of
        // each.
        state.SetIterationTime(pushSeconds + pullSeconds);
        figures.PushOpsPerSecond = double(Clients * BatchesPerClient * PushBatch) / pushSeconds;
        figures.PullOpsPerSecond = double(pulled) / pullSeconds;
        figures.Failures += failures;
        state.counters["push ops/s"] = figures.PushOpsPerSecond;
        state.counters["pull ops/s"] = figures.PullOpsPerSecond;
    }
}
// One iteration, because each one starts a server with an empty database and fills it.
BENCHMARK(BM_PushThenPullThroughTheServer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the program's memory ----

long ProcKb(qint64 pid, const char* key)
{
    // Gives -1 when the file cannot be opened, such as when the process has ended, or when the key
    // is not in it. The key includes its colon, so what follows it is the number in kB.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

void ResetPeak(qint64 pid)
{
    // Writing 5 to clear_refs sets the peak back to the present resident size of that process.
    // Without it a phase would report the highest peak of the phases before it.
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void MemoryOfTheProgram()
{
    // Relative to the folder of this benchmark's executable, as the build tree lays the two out.
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../Quillmere.Tasks.SyncServer/quillmere-sync-server");
    if (!QFile::exists(program)) {
        std::printf("\n(memory: %s not built; build the target quillmere-sync-server)\n", qPrintable(program));
        return;
    }
    // An unset, unreadable, zero or negative setting gives 100,000.
    const int operations = qEnvironmentVariableIntValue("QUILLMERE_BENCH_OPERATIONS") > 0
                               ? qEnvironmentVariableIntValue("QUILLMERE_BENCH_OPERATIONS")
                               : 100'000;
    QTemporaryDir folder;
    // Declared after the folder, so it is destroyed first. On an early return, QProcess kills a
    // program that is still running before the folder is removed.
    QProcess server;
    // Port 0 lets the system choose a free port, which is then read from the program's output.
    server.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                           folder.filePath(QStringLiteral("sync.db"))});
    if (!server.waitForStarted(10'000))
        return;
    QByteArray out;
    // Reads until a whole line has arrived, and gives up once 10 seconds pass without new output.
    while (!out.contains('\n') && server.waitForReadyRead(10'000))
        out += server.readAllStandardOutput();
    // The port is what follows the last colon: a line ending in ":41234" gives 41234.
    const int colon = out.lastIndexOf(':');
    const quint16 port = quint16(out.mid(colon + 1).trimmed().toUInt());
    const qint64 pid = server.processId();
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
    HttpClient client(std::make_shared<QtHttpTransport>(), base);
    const QByteArray bearer = Login(client, QStringLiteral("big@example.org"), QStringLiteral("device-big"));
    // Leaves the program half a second to settle after the sign-in before its idle size is read.
    QThread::msleep(500);
    // The base of comparison for the phases below and the divisor of the ratio printed at the end.
    const long idle = ProcKb(pid, "VmRSS:");

    // Each phase keeps this order: reset the peak, do the work, read the peak.
    ResetPeak(pid);
    long failures = 0;
    // std::min shortens the last batch: 1200 operations go out as 500, 500 and 200.
    for (int first = 0; first < operations; first += PushBatch)
        if (Push(client, bearer, Batch(QStringLiteral("device-big"), first, std::min(PushBatch, operations - first)))
                .StatusCode != 200)
            ++failures;
    const long afterPushes = ProcKb(pid, "VmRSS:");
    const long pushPeak = ProcKb(pid, "VmHWM:");

    ResetPeak(pid);
    HttpRequest snapshot;
    snapshot.Url = QUrl(QStringLiteral("/v1/sync/snapshot"));
    snapshot.SetHeader("Authorization", bearer);
    // The whole body is held in this process. The program runs in its own process, so this does
    // not show in its figures.
    const HttpResponse snap = client.Send(snapshot);
    const long snapshotPeak = ProcKb(pid, "VmHWM:");
    const long afterSnapshot = ProcKb(pid, "VmRSS:");

    // A flood: 2000 connections from 40 loopback addresses (50 each, under the cap per address),
    // each with a dribbled head, held for 5 s (under the head deadline), then all closed.
    ResetPeak(pid);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 2000; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        // The last number of the source address runs from 2 to 41, and 2000 sockets over 40
        // addresses make 50 each. Binding has to come before connecting to choose the source; port
        // 0 leaves the source port to the system.
        flood.back()->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 40)), 0);
        // Only starts the connection; it is completed while events are processed in the rounds
        // below.
        flood.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    // 25 rounds of 200 ms make the 5 seconds. A socket sends one letter per round, so its request
    // head stays unfinished throughout.
    for (int round = 0; round < 25; ++round) {
        for (auto& s : flood)
            if (s->state() == QAbstractSocket::ConnectedState || s->state() == QAbstractSocket::ConnectingState)
                s->write("G");
        // No event loop is running here, so connecting and sending advance only in this call.
        QCoreApplication::processEvents();
        QThread::msleep(200);
    }
    // Read while the sockets still exist, before they are closed below.
    const long floodPeak = ProcKb(pid, "VmHWM:");
    // Counts the sockets still connected at the end of the rounds; those that did not connect or
    // were closed by the other side are left out.
    int open = 0;
    for (auto& s : flood)
        open += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    // Destroying the sockets closes all connections at once.
    flood.clear();
    // Time for the program to notice the closed connections and release what they held before its
    // size is read again.
    QThread::msleep(3000);
    const long afterFlood = ProcKb(pid, "VmRSS:");

    // Asks the program to end and waits up to 10 seconds. The sizes were all read before this,
    // since /proc has no entry for a process that is gone.
    server.terminate();
    server.waitForFinished(10'000);
    std::printf("\nThe program quillmere-sync-server, %d operations in one account (%ld failed pushes):\n", operations,
                failures);
    // The readings are in KiB, so dividing by 1024 gives MiB.
    std::printf("  idle after sign-in:          %7.1f MB (baseline)\n", idle / 1024.0);
    std::printf("  after the pushes:            %7.1f MB   peak while pushing  %7.1f MB\n", afterPushes / 1024.0,
                pushPeak / 1024.0);
    std::printf("  snapshot (%5.1f MB body):     peak %7.1f MB   after %7.1f MB\n", snap.Body.size() / 1048576.0,
                snapshotPeak / 1024.0, afterSnapshot / 1024.0);
    // The last figure compares the size after the flood with the idle size. It also includes what
    // the pushes and the snapshot have left behind, as the program is not restarted between
    // phases.
    std::printf("  flood of 2000 slow sockets (%d held open): peak %7.1f MB   3 s after  %7.1f MB (%.2fx idle)\n",
                open, floodPeak / 1024.0, afterFlood / 1024.0, double(afterFlood) / double(idle));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nOperations per second, same run (batches of %d, pages of %d, %d clients):\n", PushBatch, PullPage,
                Clients);
    std::printf("  store Append on its own (baseline): %9.0f ops/s\n", figures.StoreOpsPerSecond);
    std::printf("  push through the server:            %9.0f ops/s\n", figures.PushOpsPerSecond);
    std::printf("  pull through the server:            %9.0f ops/s\n", figures.PullOpsPerSecond);
    std::printf("  failed requests: %ld\n", figures.Failures);
    // Not a registered benchmark, so a filter on the command line does not leave it out. It comes
    // last and works with a server process of its own.
    MemoryOfTheProgram();
    return 0;
}
