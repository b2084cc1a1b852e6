// links: QuillmereTasksSyncServer
// The sync server under load on loopback: 20 clients (10 accounts of 2 devices), each alternating a
// push of 50 operations and a pull, for a bounded time. Baseline from the same run and clients:
// GET /v1/capabilities, which is HTTP and routing without authorisation or storage.
// QUILLMERE_BENCH_SECONDS sets the time of each phase (default 5).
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
#include <QTemporaryDir>

#include <algorithm>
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
constexpr int Accounts = 10;
constexpr int DevicesPerAccount = 2;
// Client i uses Identities[i], which is filled account by account: client 5 is account 2, device
// 1.
constexpr int Clients = Accounts * DevicesPerAccount;
constexpr int BatchSize = 50;

// What a client loop needs to act as a signed-in device. Authorization is the complete header
// value, with "Bearer " already in front.
struct ClientIdentity {
    QString DeviceId;
    QByteArray Authorization;
};

// Latencies in microseconds.
struct Latencies {
    std::vector<double> Values;
    void Add(Clock::duration d) { Values.push_back(std::chrono::duration<double, std::micro>(d).count()); }
    // Takes the nearest rank from the sorted values. With 5 values, p = 0.5 gives 0.5 * 4 + 0.5 =
    // 2.5, cut to index 2, the middle one. No values give 0, and std::min keeps the index inside
    // the vector.
    double Percentile(double p)
    {
        if (Values.empty())
            return 0;
        // Sorts in place, so the order in which the values were added is lost after the first
        // call.
        std::sort(Values.begin(), Values.end());
        return Values[std::min(Values.size() - 1, std::size_t(p * double(Values.size() - 1) + 0.5))];
    }
};

// Members are destroyed from last to first: the host goes before this struct's hold on the core,
// and the folder with the database goes last. Keep this order when adding members.
struct Server {
    QTemporaryDir Folder;
    std::shared_ptr<SyncServerCore> Core;
    std::unique_ptr<SyncServerHost> Host;
    QUrl Base;
    std::vector<ClientIdentity> Identities;
};

Server& TheServer()
{
    // Built once, on the first call, and shared by both phases. The first caller pays for starting
    // the server and signing in all devices.
    static Server server = [] {
        Server s;
        SyncServerOptions options; // production settings, except the cost of the few sign-ins
        options.PasswordOpsLimit = 1;
        options.PasswordMemLimit = 8192;
        options.WorkerThreads = 8;
        // All accounts register from the same loopback peer, so the limit per peer is set far
        // above the 10 needed here.
        options.MaxRegistrationsPerPeer = 1000;
        s.Core = std::make_shared<SyncServerCore>(
            std::make_shared<SqliteServerStore>(s.Folder.filePath(QStringLiteral("sync.db"))), options);
        s.Host = std::make_unique<SyncServerHost>(s.Core);
        // The port is asked of the running host, not fixed here.
        s.Base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(s.Host->Port()));
        // Used for the sign-ins only; the client threads make their own. It knows the base
        // address, so the requests below carry just a path.
        HttpClient client(std::make_shared<QtHttpTransport>(), s.Base);
        for (int a = 0; a < Accounts; ++a) {
            const QString email = QStringLiteral("user%1@example.org").arg(a);
            HttpRequest reg;
            reg.Method = "POST";
            reg.Url = QUrl(QStringLiteral("/v1/auth/register"));
            reg.Body = SyncJsonContext::SerializeUtf8(RegisterRequest{email, QStringLiteral("password1")});
            // The account has to exist before its devices log in, so registration comes first. Its
            // answer is not examined.
            client.Send(reg);
            for (int d = 0; d < DevicesPerAccount; ++d) {
                const QString device = QStringLiteral("device-%1-%2").arg(a).arg(d);
                HttpRequest login;
                login.Method = "POST";
                login.Url = QUrl(QStringLiteral("/v1/auth/login"));
                // The device name serves as both the id and the label. The same id goes into the
                // stamps and operations this client pushes later.
                login.Body =
                    SyncJsonContext::SerializeUtf8(LoginRequest{email, QStringLiteral("password1"), device, device});
                const HttpResponse r = client.Send(login);
                s.Identities.push_back(
                    {device, "Bearer " + SyncJsonContext::DeserializeUtf8<LoginResponse>(r.Body).Token.toLatin1()});
            }
        }
        return s;
    }();
    return server;
}

std::chrono::seconds PhaseTime()
{
    // An unset, unreadable, zero or negative setting gives 5 seconds.
    const int seconds = qEnvironmentVariableIntValue("QUILLMERE_BENCH_SECONDS");
    return std::chrono::seconds(seconds > 0 ? seconds : 5);
}

// Filled by the benchmarks after their threads have joined, so it needs no lock, and printed by
// main. Failures adds up over both phases; the other members are overwritten.
struct Figures {
    double CapabilitiesPerSecond = 0;
    double PushesPerSecond = 0;
    double PullsPerSecond = 0;
    double CapabilitiesP50 = 0, CapabilitiesP99 = 0;
    double PushP50 = 0, PushP99 = 0, PullP50 = 0, PullP99 = 0;
    long Failures = 0;
} figures;

// Runs one client loop per identity on its own thread until the time is up.
template <class Loop> double RunClients(Loop loop)
{
    // Fetched before the clock is read, so that starting the server and signing in do not use up
    // the phase.
    Server& server = TheServer();
    // All threads share one deadline. A request under way at that moment is still finished, so the
    // phase runs a little longer than PhaseTime. That is why the measured time is returned and
    // used for the rates.
    const auto until = Clock::now() + PhaseTime();
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    // The thread takes i by value, because the loop changes it while threads are starting. The
    // other captures are references, which stay valid because this function joins all threads
    // before it returns.
    for (int i = 0; i < Clients; ++i)
        threads.emplace_back([&, i] {
            // Each thread has its own client and transport, so the clients do not queue behind one
            // another on this side.
            HttpClient client(std::make_shared<QtHttpTransport>(), server.Base);
            loop(i, client, server.Identities[std::size_t(i)], until);
        });
    for (std::thread& t : threads)
        t.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Baseline_Capabilities(benchmark::State& state)
{
    for (auto _ : state) {
        // One list per client, at its full size before the threads start, so each thread adds to
        // its own entry without a lock.
        std::vector<Latencies> latencies(Clients);
        // Shared by all threads, hence atomic.
        std::atomic<long> count{0}, failures{0};
        const double seconds =
            RunClients([&](int i, HttpClient& client, const ClientIdentity&, Clock::time_point until) {
                HttpRequest request;
                request.Url = QUrl(QStringLiteral("/v1/capabilities"));
                // The deadline is checked only between requests.
                while (Clock::now() < until) {
                    const auto t0 = Clock::now();
                    const HttpResponse r = client.Send(request);
                    // The latency is recorded before the status is looked at, so failed requests
                    // are part of the percentiles but not of the requests per second.
                    latencies[std::size_t(i)].Add(Clock::now() - t0);
                    (r.StatusCode == 200 ? count : failures)++;
                }
            });
        state.SetIterationTime(seconds);
        Latencies all;
        // The percentiles are taken over the values of all clients together, since percentiles of
        // single clients cannot be averaged into one for the whole.
        for (Latencies& l : latencies)
            all.Values.insert(all.Values.end(), l.Values.begin(), l.Values.end());
        figures.CapabilitiesPerSecond = double(count) / seconds;
        figures.CapabilitiesP50 = all.Percentile(0.5);
        figures.CapabilitiesP99 = all.Percentile(0.99);
        figures.Failures += failures;
        state.counters["requests/s"] = figures.CapabilitiesPerSecond;
        state.counters["p50_us"] = figures.CapabilitiesP50;
        state.counters["p99_us"] = figures.CapabilitiesP99;
    }
}
// One iteration with manual time: the phase is bounded by its own deadline, and the library must
// not repeat it to reach a minimum time.
BENCHMARK(BM_Baseline_Capabilities)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PushAndPull(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Latencies> pushes(Clients), pulls(Clients);
        std::atomic<long> failures{0};
        const double seconds = RunClients([&](int i, HttpClient& client, const ClientIdentity& me,
                                              Clock::time_point until) {
            // Lives as long as the client's loop, so each pull asks only for what follows the last
            // successful one.
            std::int64_t cursor = 0;
            // Runs on across batches. Two batches made in the same millisecond would otherwise
            // carry the same stamps and operation ids.
            int counter = 0;
            while (Clock::now() < until) {
                QList<OperationDto> ops;
                // One time for the whole batch; the counter alone tells its 50 operations apart.
                const std::int64_t ms = QDateTime::currentMSecsSinceEpoch();
                for (int k = 0; k < BatchSize; ++k) {
                    // The counter wraps after 999,999, so stamps could repeat only if a million
                    // were made within one millisecond.
                    const QString hlc = HlcStamp::Format(ms, counter++ % 1'000'000, me.DeviceId);
                    const QString field = k % 2 ? QStringLiteral("title") : QStringLiteral("notes");
                    ops.append(OperationDto{hlc + u':' + field, me.DeviceId, hlc, QStringLiteral("todo"),
                                            QStringLiteral("todo-%1-%2").arg(i).arg(k % 10), field,
                                            QStringLiteral("\"Call the plumber about the kitchen sink %1\"").arg(k)});
                }
                HttpRequest push;
                push.Method = "POST";
                push.Url = QUrl(QStringLiteral("/v1/sync/push"));
                push.SetHeader("Authorization", me.Authorization);
                push.Body = SyncJsonContext::SerializeUtf8(PushRequest{1, ops});
                // Started after the body has been serialised, so the latency covers Send only.
                // Building the batch still costs loop time and so lowers the pushes per second.
                auto t0 = Clock::now();
                HttpResponse r = client.Send(push);
                pushes[std::size_t(i)].Add(Clock::now() - t0);
                if (r.StatusCode != 200)
                    ++failures;

                HttpRequest pull;
                // The limit equals ten pushed batches.
                pull.Url = QUrl(QStringLiteral("/v1/sync/pull?after=%1&limit=500&wait=0").arg(cursor));
                pull.SetHeader("Authorization", me.Authorization);
                t0 = Clock::now();
                r = client.Send(pull);
                pulls[std::size_t(i)].Add(Clock::now() - t0);
                // A failed pull leaves the cursor where it was, so the next round asks for the
                // same range again.
                if (r.StatusCode != 200)
                    ++failures;
                else
                    cursor = SyncJsonContext::DeserializeUtf8<PullResponse>(r.Body).NextAfter;
            }
        });
        state.SetIterationTime(seconds);
        Latencies allPush, allPull;
        for (int i = 0; i < Clients; ++i) {
            allPush.Values.insert(allPush.Values.end(), pushes[std::size_t(i)].Values.begin(),
                                  pushes[std::size_t(i)].Values.end());
            allPull.Values.insert(allPull.Values.end(), pulls[std::size_t(i)].Values.begin(),
                                  pulls[std::size_t(i)].Values.end());
        }
        // The rate counts requests sent, whatever their status; refused ones show up in Failures.
        figures.PushesPerSecond = double(allPush.Values.size()) / seconds;
        figures.PullsPerSecond = double(allPull.Values.size()) / seconds;
        figures.PushP50 = allPush.Percentile(0.5);
        figures.PushP99 = allPush.Percentile(0.99);
        figures.PullP50 = allPull.Percentile(0.5);
        figures.PullP99 = allPull.Percentile(0.99);
        figures.Failures += failures;
        state.counters["pushes/s"] = figures.PushesPerSecond;
        state.counters["pulls/s"] = figures.PullsPerSecond;
    }
}
BENCHMARK(BM_PushAndPull)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt's networking needs an application object, so it exists before the first benchmark starts
    // the server.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%d clients (%d accounts x %d devices) on loopback, %lld s per phase\n", Clients, Accounts,
                DevicesPerAccount, static_cast<long long>(PhaseTime().count()));
    std::printf("Baseline GET /v1/capabilities: %8.0f requests/s   median %7.0f us   p99 %7.0f us\n",
                figures.CapabilitiesPerSecond, figures.CapabilitiesP50, figures.CapabilitiesP99);
    std::printf("Push of %d operations:         %8.0f pushes/s     median %7.0f us   p99 %7.0f us\n", BatchSize,
                figures.PushesPerSecond, figures.PushP50, figures.PushP99);
    std::printf("Pull (limit 500, wait 0):       %8.0f pulls/s      median %7.0f us   p99 %7.0f us\n",
                figures.PullsPerSecond, figures.PullP50, figures.PullP99);
    std::printf("Failed requests: %ld\n", figures.Failures);
    // The server is a static object and is destroyed only after main has returned, when app is
    // already gone. Stopping the host here ends its work while the application object still
    // exists.
    TheServer().Host->Stop();
    return 0;
}
