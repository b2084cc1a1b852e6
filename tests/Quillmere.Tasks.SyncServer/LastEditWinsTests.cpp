// One device edits one field again and again while its clock runs ahead or behind, the server
// corrects it, the program restarts and the network breaks large uploads or refuses them as too
// large: at the end, the device's last edit is the value on the device, on a second device, on the
// server and on a device that joins afterwards. Random sequences from fixed seeds, against the real
// server over loopback with the real transport, a network in front of it that fails as told, and a
// server clock the test moves.
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>

#include <atomic>

using namespace Quillmere::Testing;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::TimeProvider;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::SyncClient;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");

// What the network does with an upload over LargeBody bytes.
enum class Link { Fine, Breaks, TooLarge };
constexpr qsizetype LargeBody = 16 * 1024;

class FaultyNetwork final : public Quillmere::Foundation::IHttpTransport {
public:
    explicit FaultyNetwork(std::shared_ptr<Quillmere::Foundation::IHttpTransport> inner) : m_inner(std::move(inner)) {}
    QFuture<Quillmere::Foundation::HttpResponse> SendAsync(Quillmere::Foundation::HttpRequest request,
                                                           std::stop_token token,
                                                           std::optional<std::chrono::milliseconds> deadline) override
    {
        if (request.Body.size() > LargeBody) {
            if (link != Link::Fine)
                ++failed;
            if (link == Link::Breaks)
                return Quillmere::Foundation::Async::FromException<Quillmere::Foundation::HttpResponse>(
                    std::make_exception_ptr(
                        Quillmere::Foundation::HttpRequestError(QStringLiteral("Connection reset by peer"))));
            if (link == Link::TooLarge) {
                // A proxy's limit in front of the server.
                Quillmere::Foundation::HttpResponse refused;
                refused.StatusCode = 413;
                refused.Body = R"({"error":"payload_too_large","message":"The body is too large."})";
                return Quillmere::Foundation::Async::FromResult(std::move(refused));
            }
        }
        return m_inner->SendAsync(std::move(request), token, deadline);
    }

    std::atomic<Link> link{Link::Fine};
    std::atomic<int> failed{0}; // uploads broken or refused

private:
    std::shared_ptr<Quillmere::Foundation::IHttpTransport> m_inner;
};

// The device's wall clock: the world's time (the server's) plus how far the device is off.
class SkewedTime final : public TimeProvider {
public:
    explicit SkewedTime(std::shared_ptr<TimeProvider> world, std::int64_t offset = 0)
        : offsetMs(offset), m_world(std::move(world))
    {
    }
    Instant UtcNow() const override { return m_world->UtcNow().AddTicks(offsetMs.load() * 10'000); }
    QTimeZone LocalTimeZone() const override { return QTimeZone::utc(); }
    void Delay(std::chrono::milliseconds duration, std::stop_token token) override
    {
        TimeProvider::System().Delay(duration, token);
    }
    std::unique_ptr<Quillmere::Foundation::ITimer> CreateTimer(std::function<void()> callback,
                                                              std::chrono::milliseconds due,
                                                              std::chrono::milliseconds period) override
    {
        return TimeProvider::System().CreateTimer(std::move(callback), due, period);
    }

    std::atomic<std::int64_t> offsetMs{0};

private:
    std::shared_ptr<TimeProvider> m_world;
};

// A device whose program can be restarted: store, writer, clock and client made again over the
// same files, the clock as the program makes it.
class Device {
public:
    Device(const QString& folder, const QUrl& server, std::shared_ptr<TimeProvider> clockTime,
           std::optional<std::chrono::milliseconds> retryBase = std::nullopt)
        : m_folder(folder), m_server(server), m_clockTime(std::move(clockTime)), m_retryBase(retryBase)
    {
        QDir().mkpath(folder);
        Open();
    }
    ~Device() { Close(); }

    void Open()
    {
        store = LocalStore::Open(m_folder + QStringLiteral("/tasks.db"),
                                 Quillmere::Tasks::Sync::Client::ProjectionSchema::Default(),
                                 TimeProvider::SystemShared(), Quillmere::Tasks::Sync::Client::StoreConnectionOptions{});
        clock = store->NewClock(m_clockTime);
        store->UseClock(clock);
        writer = std::make_shared<Quillmere::Tasks::Sync::Client::StoreWriter>(store);
        auto protector = std::make_shared<Quillmere::Tasks::Sync::Client::SodiumTokenProtector>(
            m_folder + QStringLiteral("/keys"));
        Quillmere::Tasks::Sync::Client::SyncClientOptions options;
        options.Writer = writer;
        options.DeviceName = QStringLiteral("Device");
        if (m_retryBase) {
            options.RetryBase = *m_retryBase;
            options.RetryCap = 4 * *m_retryBase;
            // A held-back upload is tried again as soon as the back-off would try a failed one.
            options.HeldBackRetry = *m_retryBase;
        }
        network = std::make_shared<FaultyNetwork>(std::make_shared<Quillmere::Foundation::QtHttpTransport>());
        auto http = std::make_shared<Quillmere::Foundation::HttpClient>(network, m_server, std::chrono::seconds(30));
        client = SyncClient::Create(store, http, options, nullptr, protector, clock);
    }
    void Close()
    {
        if (!client)
            return;
        EXPECT_TRUE(Quillmere::Foundation::Async::WaitFinished(client->StopAsync(), {}, std::chrono::seconds(60)));
        client->Dispose();
        client.reset();
        writer->Dispose();
        writer.reset();
        clock.reset();
        store->Dispose();
        store.reset();
    }
    void Restart()
    {
        const Link link = network->link.load();
        Close();
        Open();
        network->link = link;
    }
    // One full synchronisation; what the network or the server made fail is a note, not an error.
    QString Sync()
    {
        try {
            client->Synchronize(0, {});
            return QStringLiteral("ok");
        } catch (const Quillmere::Foundation::Exception& e) {
            return e.Message().left(80);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what()).left(80);
        }
    }
    void SetNotes(const QString& value)
    {
        Quillmere::Foundation::Async::Await(writer->Run<bool>([this, value](LocalStore& s) {
            Quillmere::Tasks::Sync::Client::LocalActions::WriteLocalAction(
                &s, clock.get(), {{QStringLiteral("todo"), QStringLiteral("t"), QStringLiteral("notes"), value}}, {});
            return true;
        }));
    }
    QString Notes() { return store->FieldValue(QStringLiteral("todo"), QStringLiteral("t"), QStringLiteral("notes")); }

    std::shared_ptr<LocalStore> store;
    std::shared_ptr<Quillmere::Tasks::Sync::Client::DeviceClock> clock;
    std::shared_ptr<Quillmere::Tasks::Sync::Client::StoreWriter> writer;
    std::shared_ptr<FaultyNetwork> network;
    std::shared_ptr<SyncClient> client;

private:
    QString m_folder;
    QUrl m_server;
    std::shared_ptr<TimeProvider> m_clockTime;
    std::optional<std::chrono::milliseconds> m_retryBase;
};

// A value of the notes: small, or over what the network lets through when it fails.
QString Value(int edit, bool large)
{
    return QStringLiteral("\"e%1 %2\"").arg(edit).arg(large ? QString(LargeBody + 1024, u'x') : QString());
}

// The value of the server's greatest stamp for the notes.
QString ServerNotes(Quillmere::Tasks::SyncServer::SqliteServerStore& store, const QString& account)
{
    std::optional<Operation> winner;
    for (const auto& stored : store.ReadAll(account).Operations)
        if (stored.Operation.EntityId == u"t" && stored.Operation.Field == u"notes" &&
            (!winner || QString::compare(stored.Operation.Hlc, winner->Hlc, Qt::CaseSensitive) > 0))
            winner = stored.Operation;
    return winner ? winner->Value : QStringLiteral("<none>");
}

// Runs one sequence; the steps it took go to the log. Returns what went wrong, or an empty text.
QString RunSequence(quint32 seed, QStringList& log)
{
    QRandomGenerator random(seed);
    TempFolder folder;
    auto world = std::make_shared<FakeTimeProvider>(Instant::FromUnixMilliseconds(QDateTime::currentMSecsSinceEpoch()));
    auto deviceTime = std::make_shared<SkewedTime>(world);
    auto serverStore = std::make_shared<Quillmere::Tasks::SyncServer::SqliteServerStore>(folder.Path() +
                                                                                       QStringLiteral("/server/sync.db"));
    auto core = std::make_shared<Quillmere::Tasks::SyncServer::SyncServerCore>(
        serverStore, Quillmere::Tasks::SyncServer::SyncServerOptions::ForTests(), *world);
    Quillmere::Tasks::SyncServer::SyncServerHost host(core, QHostAddress::LocalHost, 0);
    const QUrl address(QStringLiteral("http://127.0.0.1:%1/").arg(host.Port()));

    Device a(folder.Path() + QStringLiteral("/a"), address, deviceTime);
    Device b(folder.Path() + QStringLiteral("/b"), address, TimeProvider::SystemShared());
    a.client->Register(Email, Password);
    a.client->CompleteSignIn(a.client->Authenticate(Email, Password));
    b.client->CompleteSignIn(b.client->Authenticate(Email, Password));

    const std::int64_t offsets[] = {-7'200'000, -600'000, -60'000, 0, 60'000, 240'000, 360'000, 600'000, 3'600'000};
    QString last;
    int edits = 0;
    // Mostly ahead from the start, where the server's corrections come in.
    deviceTime->offsetMs = offsets[3 + random.bounded(6)];
    a.network->link = Link(random.bounded(3));
    log.append(QStringLiteral("device clock off by %1 s, network %2")
                   .arg(deviceTime->offsetMs.load() / 1000)
                   .arg(int(a.network->link.load())));
    const int steps = 8 + int(random.bounded(10));
    for (int step = 0; step < steps; ++step) {
        const quint32 pick = random.bounded(100);
        if (pick < 35) {
            const bool large = random.bounded(2) == 0;
            last = Value(++edits, large);
            a.SetNotes(last);
            log.append(QStringLiteral("edit e%1%2").arg(edits).arg(large ? QStringLiteral(" (large)") : QString()));
        } else if (pick < 50) {
            log.append(QStringLiteral("sync A: ") + a.Sync());
        } else if (pick < 57) {
            log.append(QStringLiteral("sync B: ") + b.Sync());
        } else if (pick < 67) {
            const std::int64_t offset = offsets[random.bounded(int(std::size(offsets)))];
            deviceTime->offsetMs = offset;
            log.append(QStringLiteral("device clock off by %1 s").arg(offset / 1000));
        } else if (pick < 77) {
            const int seconds = 1 + int(random.bounded(400));
            world->Advance(std::chrono::seconds(seconds));
            log.append(QStringLiteral("%1 s pass").arg(seconds));
        } else if (pick < 85) {
            const Link link = Link(random.bounded(3));
            a.network->link = link;
            log.append(link == Link::Fine     ? QStringLiteral("network fine")
                       : link == Link::Breaks ? QStringLiteral("network breaks large uploads")
                                              : QStringLiteral("network answers 413 to large uploads"));
        } else {
            a.Restart();
            log.append(QStringLiteral("restart A"));
        }
    }
    if (edits == 0) {
        last = Value(++edits, false);
        a.SetNotes(last);
        log.append(QStringLiteral("edit e%1").arg(edits));
    }

    // The network is mended and the program started again, which offers what was set aside once
    // more; the device then syncs until nothing is left.
    a.network->link = Link::Fine;
    a.Restart();
    log.append(QStringLiteral("network fine, restart A"));
    for (int round = 0; round < 6 && (a.store->PendingCount() > 0 || a.store->SetAsideCount() > 0 || round == 0);
         ++round)
        log.append(QStringLiteral("sync A: ") + a.Sync());
    log.append(QStringLiteral("sync B: ") + b.Sync());
    if (a.store->PendingCount() != 0)
        return QStringLiteral("A still has %1 pending").arg(a.store->PendingCount());

    const QString expected = last.left(12);
    QStringList wrong;
    const auto check = [&](const QString& where, const QString& value) {
        if (value != last)
            wrong.append(where + QStringLiteral(" has ") + value.left(12));
    };
    check(QStringLiteral("A"), a.Notes());
    check(QStringLiteral("B"), b.Notes());
    check(QStringLiteral("the server"), ServerNotes(*serverStore, serverStore->AccountIds().value(0)));
    Device c(folder.Path() + QStringLiteral("/c"), address, TimeProvider::SystemShared());
    c.client->CompleteSignIn(c.client->Authenticate(Email, Password));
    log.append(QStringLiteral("sync C (joins): ") + c.Sync());
    check(QStringLiteral("C"), c.Notes());
    if (wrong.isEmpty())
        return {};
    return QStringLiteral("expected %1: %2").arg(expected, wrong.join(QStringLiteral("; ")));
}

} // namespace

TEST(LastEditWins, OneDevicesLastEditIsTheValueEverywhereWhateverItsClockAndTheNetworkDo)
{
    int failures = 0;
    for (quint32 seed = 1; seed <= 100 && failures < 3; ++seed) {
        QStringList log;
        const QString wrong = RunSequence(seed, log);
        if (!wrong.isEmpty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << ": " << wrong.toStdString() << "\n  "
                          << log.join(QStringLiteral("\n  ")).toStdString();
        }
    }
}

// As it was seen: a device ten minutes ahead writes a 300 KiB note whose upload the network breaks,
// then a short one; the server corrects the clock; the network is mended later and the long note
// arrives. The short note is the value everywhere, and the device's next edit after all that wins
// too. The real server on its own clock, the real transport, the engine's own loop.
TEST(LastEditWins, AShortEditAfterALongOneWhoseUploadBrokeWinsEverywhere)
{
    TempFolder folder;
    LoopbackServer server(folder.Path());
    auto tenMinutesAhead = std::make_shared<SkewedTime>(TimeProvider::SystemShared(), 600'000);
    Device a(folder.Path() + QStringLiteral("/a"), server.Address(), tenMinutesAhead, std::chrono::milliseconds(50));
    Device b(folder.Path() + QStringLiteral("/b"), server.Address(), TimeProvider::SystemShared());
    a.client->Register(Email, Password);
    a.client->CompleteSignIn(a.client->Authenticate(Email, Password));
    b.client->CompleteSignIn(b.client->Authenticate(Email, Password));
    const QString account = server.store->AccountIds().value(0);
    a.network->link = Link::Breaks;
    a.client->Start();
    b.client->Start();
    ASSERT_TRUE(WaitUntil([&] { return server.core->WaitingPulls() == 2; }));

    const QString note = QStringLiteral("\"%1\"").arg(QString(300 * 1024, u'n'));
    a.SetNotes(note);
    a.client->RequestSync();
    // Its upload breaks, so the note waits on the device.
    ASSERT_TRUE(WaitUntil([&] { return a.network->failed >= 2; }));
    const QString shortNote = QStringLiteral("\"short\"");
    a.SetNotes(shortNote);
    a.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return b.Notes() == shortNote; })) << b.Notes().left(20).toStdString();
    EXPECT_TRUE(ServerNotes(*server.store, account) == shortNote)
        << ServerNotes(*server.store, account).left(20).toStdString();
    // The correction is kept with the store.
    const std::optional<QString> offset = a.store->Meta(LocalStore::ClockOffsetKey);
    ASSERT_TRUE(offset.has_value());
    EXPECT_LT(offset->toLongLong(), -590'000);

    // The network is mended: the long note arrives, and loses to the short one everywhere.
    a.network->link = Link::Fine;
    a.client->RequestSync();
    const auto noteStored = [&] {
        for (const auto& stored : server.store->ReadAll(account).Operations)
            if (stored.Operation.Value == note)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return noteStored() && a.store->PendingCount() == 0; }));
    b.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return b.client->State().Status == Quillmere::Tasks::Sync::Client::SyncStatus::Idle &&
                                       b.store->PullCursor() == server.store->Cursor(account).MaxSeq; }));
    EXPECT_TRUE(a.Notes() == shortNote) << a.Notes().left(20).toStdString();
    EXPECT_TRUE(b.Notes() == shortNote) << b.Notes().left(20).toStdString();
    EXPECT_TRUE(ServerNotes(*server.store, account) == shortNote)
        << ServerNotes(*server.store, account).left(20).toStdString();
    Device c(folder.Path() + QStringLiteral("/c"), server.Address(), TimeProvider::SystemShared());
    c.client->CompleteSignIn(c.client->Authenticate(Email, Password));
    EXPECT_EQ(c.Sync(), u"ok");
    EXPECT_TRUE(c.Notes() == shortNote) << c.Notes().left(20).toStdString();

    // The next edit, a few seconds later, wins as well, also after a restart.
    a.SetNotes(QStringLiteral("\"next\""));
    a.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return b.Notes() == u"\"next\""; })) << b.Notes().left(20).toStdString();
    a.Restart();
    a.client->Start();
    a.SetNotes(QStringLiteral("\"after restart\""));
    a.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return b.Notes() == u"\"after restart\""; })) << b.Notes().left(20).toStdString();
    EXPECT_EQ(ServerNotes(*server.store, account), u"\"after restart\"");
}
