// links: QuillmereTasksSyncServer
// Pulling a backlog of long notes through the server core, page after page (limit 500) as a
// device does, each answer taken part by part as the HTTP layer sends it: the time and the peak
// memory of the process while pulling, with pages cut at the byte budget (as the server runs) and,
// as the baseline in the same run, with pages bounded by their count only.
// QUILLMERE_BENCH_MIB sets the backlog (default 100 MiB of notes of 256 KiB).
#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <memory>

using namespace Quillmere::Tasks::Sync::Core;
using namespace Quillmere::Tasks::SyncServer;

namespace {

// Length of a note's value with its two quotes. The default backlog of 100 MiB therefore makes 400
// notes.
constexpr qsizetype NoteBytes = 256 * 1024;

// The result of one PullBacklog call. The Mb fields are in units of 1,048,576 bytes, and Bytes is
// the sum of the answer bodies over all pages.
struct Run {
    double Seconds = 0;
    double PeakMb = 0; // above the resident size before the pull
    double LargestPageMb = 0;
    int Pages = 0;
    qint64 Bytes = 0;
};
// Written by the two benchmarks and printed by main afterwards. A benchmark left out by a filter
// leaves its row at zero.
Run budgeted;
Run countOnly;

// VmRSS or VmHWM of this process in KiB.
long StatusKb(const char* key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The key includes its colon. For "VmRSS:   51200 kB" the rest after the key is trimmed to
    // "51200 kB", and the part before the space gives 51200. A missing file or key gives 0.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

void ResetPeak()
{
#if defined(__GLIBC__)
    // Gives freed heap pages back to the system, so that memory left over from filling the store
    // is not counted as resident before the pull.
    malloc_trim(0);
#endif
    // Writing 5 to clear_refs sets the kernel's peak (VmHWM) back to the present resident size. If
    // the file cannot be opened, the old peak stays.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

SyncServerResponse Call(SyncServerCore& core, const QByteArray& method, const QByteArray& path, const QByteArray& query,
                        const QByteArray& body, const QByteArray& bearer = {})
{
    SyncServerRequest request;
    request.Method = method;
    request.Path = path;
    request.Query = query;
    request.Body = body;
    request.Peer = QStringLiteral("127.0.0.1");
    // Register and login pass no bearer and so send no Authorization header.
    if (!bearer.isEmpty())
        request.Headers.append({"Authorization", bearer});
    // Calls the core directly, without a socket, and blocks until the answer is ready. The answer
    // may hold only the first part of the body; the caller fetches the rest through NextPart.
    QFuture<SyncServerResponse> future = core.HandleAsync(std::move(request));
    future.waitForFinished();
    return future.result();
}

// The number after the member name in the answer's last bytes.
qint64 TailNumber(const QByteArray& tail, const QByteArray& name)
{
    // Searches from the end, so that the same text earlier in the tail does not win. A missing
    // name gives -1.
    const qsizetype at = tail.lastIndexOf("\"" + name + "\":");
    if (at < 0)
        return -1;
    // The 3 stands for the two quotes and the colon. For "next_after":400 the number starts 13
    // characters on, and the loop builds 4, 40, 400 and stops at the first character that is not a
    // digit.
    qsizetype i = at + name.size() + 3;
    qint64 value = 0;
    while (i < tail.size() && tail[i] >= '0' && tail[i] <= '9')
        value = value * 10 + (tail[i++] - '0');
    return value;
}

Run PullBacklog(std::int64_t pageBytes)
{
    // An unset, unreadable, zero or negative setting falls back to 100.
    const int mib = qEnvironmentVariableIntValue("QUILLMERE_BENCH_MIB") > 0
                        ? qEnvironmentVariableIntValue("QUILLMERE_BENCH_MIB")
                        : 100;
    // Multiplied in 64 bits, since 2048 MiB in bytes no longer fits an int.
    const int count = int(std::int64_t(mib) * 1024 * 1024 / NoteBytes);
    // Declared before the store and the core, so it is destroyed after them and the folder
    // outlives this function's hold on the database.
    QTemporaryDir folder;
    auto store = std::make_shared<SqliteServerStore>(folder.filePath(QStringLiteral("sync.db")));
    SyncServerOptions options = SyncServerOptions::ForTests();
    // The one setting that differs between the two runs; 0 leaves pages bounded by their count.
    options.MaxPullPageBytes = pageBytes;
    auto core = std::make_shared<SyncServerCore>(store, options);
    Call(*core, "POST", "/v1/auth/register", {},
         SyncJsonContext::SerializeUtf8(RegisterRequest{QStringLiteral("a@example.org"), QStringLiteral("password1")}));
    const LoginResponse login = SyncJsonContext::DeserializeUtf8<LoginResponse>(
        Call(*core, "POST", "/v1/auth/login", {},
             SyncJsonContext::SerializeUtf8(LoginRequest{QStringLiteral("a@example.org"), QStringLiteral("password1"),
                                                         QStringLiteral("device"), QStringLiteral("Laptop")}))
            .Body);
    const QByteArray bearer = "Bearer " + login.Token.toLatin1();
    {
        // The two quotes make the text a JSON string of exactly NoteBytes characters. The
        // enclosing block frees it, and the last batch, before the resident size is read.
        const QString note = u'"' + QString(NoteBytes - 2, u'x') + u'"';
        for (int first = 0; first < count; first += 20) {
            QList<Operation> batch;
            for (int k = first; k < std::min(count, first + 20); ++k) {
                const QString hlc = HlcStamp::Format(1'700'000'000'000 + k, 0, QStringLiteral("device"));
                batch.append(Operation{hlc + QStringLiteral(":notes"), QStringLiteral("device"), hlc,
                                       QStringLiteral("todo"), QStringLiteral("t%1").arg(k), QStringLiteral("notes"),
                                       note});
            }
            store->Append(login.AccountId, batch, 0);
        }
    }
    // Order matters: the filling is over, then the peak is reset, then the resident size is taken
    // as the zero point, and only then does the clock start.
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    Run run;
    const auto start = std::chrono::steady_clock::now();
    qint64 after = 0;
    for (bool more = true; more;) {
        SyncServerResponse answer =
            Call(*core, "GET", "/v1/sync/pull", "after=" + QByteArray::number(after) + "&limit=500&wait=0", {}, bearer);
        qint64 bytes = answer.Body.size();
        // Only the last 256 bytes are kept, enough for the members that close the answer. Holding
        // the whole page here would add to the peak being measured.
        QByteArray tail = answer.Body.right(256);
        if (answer.NextPart) {
            // An empty part marks the end of the answer.
            for (QByteArray part = answer.NextPart(); !part.isEmpty(); part = answer.NextPart()) {
                bytes += part.size();
                // Joined with the old tail before cutting, because a member may be split between
                // parts, such as "next_af in one and ter":400 in the next.
                tail = (tail + part).right(256);
            }
        }
        answer = SyncServerResponse{};
        run.Pages += 1;
        run.Bytes += bytes;
        run.LargestPageMb = std::max(run.LargestPageMb, double(bytes) / 1048576.0);
        const qint64 next = TailNumber(tail, "next_after");
        // The cursor must also move forward. A missing next_after reads as -1 and ends the loop,
        // where otherwise the same page could be asked for without end.
        more = tail.contains("\"has_more\":true") && next > after;
        after = next;
    }
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Both readings are in KiB, so the difference divided by 1024 is in MiB.
    run.PeakMb = double(StatusKb("VmHWM:") - before) / 1024.0;
    return run;
}

void BM_Baseline_PagesBoundedByCountOnly(benchmark::State& state)
{
    for (auto _ : state) {
        countOnly = PullBacklog(0);
        // Only the pull is reported as the time; creating the accounts and filling the store are
        // left out.
        state.SetIterationTime(countOnly.Seconds);
        state.counters["peak MB"] = countOnly.PeakMb;
    }
}
// One iteration, because each one builds and pulls a whole backlog.
BENCHMARK(BM_Baseline_PagesBoundedByCountOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PagesCutAtTheByteBudget(benchmark::State& state)
{
    for (auto _ : state) {
        // The budget is taken from default options, not from the ForTests options that PullBacklog
        // uses for the rest.
        budgeted = PullBacklog(SyncServerOptions().MaxPullPageBytes);
        state.SetIterationTime(budgeted.Seconds);
        state.counters["peak MB"] = budgeted.PeakMb;
    }
}
BENCHMARK(BM_PagesCutAtTheByteBudget)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own flags out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto line = [](const char* name, const Run& run) {
        std::printf("  %-34s %4d pages, largest %7.1f MB, %7.1f MB in all, %6.2f s, peak above the start %7.1f MB\n",
                    name, run.Pages, run.LargestPageMb, double(run.Bytes) / 1048576.0, run.Seconds, run.PeakMb);
    };
    std::printf("\nPulling a backlog of notes of %lld KiB, pages of at most 500, same run:\n",
                static_cast<long long>(NoteBytes / 1024));
    line("bounded by count only (baseline):", countOnly);
    line("cut at the byte budget:", budgeted);
    return 0;
}
