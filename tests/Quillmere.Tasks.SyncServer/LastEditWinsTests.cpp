// The last edit wins everywhere, whatever the clocks do. Two or three devices edit a to-do's notes
// and a project's notes and title in turn, each edit made after its device pulled the one before
// (of whichever field), while their clocks run ahead or behind, drift ahead by small steps while they
// sync often, and are fixed again, the server corrects them, the server's own clock runs ahead,
// steps back (by less than the tolerance, or further) and is put right while it runs, the server
// restarts (also with its clock behind the stamps it holds), a faulty client pushes stamps each just
// under the bound the server keeps, programs restart and the network breaks large uploads or refuses
// them as too large, or loses the answers after the server acted (also while the device edits
// again, or the server's clock changes before it hears of it), or a program restarted with its
// clock 5 to 60 minutes ahead (the correction forgotten) writes a long note of the project at once,
// which its network resets, and a short edit after it: the short edit reaches the server once the
// network is good, and at the end each field's last edit is its value on every device, on the
// server and on a device that joins afterwards. A device that is offline and has not seen the last
// edit edits after it, once its clock has passed every stamp the account holds: its edit wins at
// once, in every run. On the way the test checks that the server states the time its rules make it,
// that each device's clock reads what its last answer made it, that no stamp lies past what the
// server's time allowed, and that no copy of an edit (on a device or the server, also one the server
// took before its device re-stamped it) lies above a copy of a later one of the same field that a
// device showed above it. Random sequences from fixed seeds, and the cases that were seen to fail,
// against the real server over loopback with the real transport, devices built on the program's own
// store and clock (LocalStore::NewClock, UseClock), a network in front of the server that fails as
// told, and clocks the test moves.
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include <gtest/gtest.h>

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <set>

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

// What the network does with an upload over LargeBody bytes; Lossy carries every request to the
// server, which acts on it (takes a push, answers a pull), and loses the answer; Down fails every
// request.
enum class Link { Fine, Breaks, TooLarge, Lossy, Down };
// What a device gets in place of an answer the lossy network lost: nothing (the connection closes
// before the answer comes), or a gateway's page that says it waited too long, which carries no
// time of the server's.
enum class Lost { NoAnswer, GatewayPage };
// What a lossy network lost, over every program start of a device.
struct LostAnswers {
    std::atomic<int> answers{0};    // answers of any request
    std::atomic<int> taken{0};      // answers of pushes the server took
    std::atomic<int> takenNotes{0}; // of those, pushes holding an edit of the notes
};
constexpr qsizetype LargeBody = 64 * 1024;
// A large value of the notes.
constexpr qsizetype LargeValue = 300 * 1024;
// The random sequences of the property test: each runs a real server and two or three devices.
constexpr quint32 Seeds = 60;

class FaultyNetwork final : public Quillmere::Foundation::IHttpTransport {
public:
    FaultyNetwork(std::shared_ptr<Quillmere::Foundation::IHttpTransport> inner, std::shared_ptr<LostAnswers> lost,
                  std::shared_ptr<std::atomic<int>> clockAhead)
        : m_inner(std::move(inner)), m_lost(std::move(lost)), m_clockAhead(std::move(clockAhead))
    {
    }
    QFuture<Quillmere::Foundation::HttpResponse> SendAsync(Quillmere::Foundation::HttpRequest request,
                                                           std::stop_token token,
                                                           std::optional<std::chrono::milliseconds> deadline) override
    {
        if (link == Link::Lossy) {
            const bool push = request.Method == "POST" && request.Url.path().endsWith(u"/v1/sync/push");
            const bool notes = push && request.Body.contains("\"notes\"");
            const QFuture<Quillmere::Foundation::HttpResponse> answer =
                m_inner->SendAsync(std::move(request), token, deadline);
            return Quillmere::Foundation::Async::Run<Quillmere::Foundation::HttpResponse>(
                [answer, token, push, notes, lost = m_lost, as = lostAs.load()] {
                    // The server has acted on the request once its answer is there.
                    const Quillmere::Foundation::HttpResponse acted =
                        Quillmere::Foundation::Async::Await(answer, token);
                    ++lost->answers;
                    if (push && acted.StatusCode == 200) {
                        ++lost->taken;
                        if (notes)
                            ++lost->takenNotes;
                    }
                    if (as == Lost::NoAnswer)
                        throw Quillmere::Foundation::HttpRequestError(
                            QStringLiteral("The connection closed before the answer came"));
                    Quillmere::Foundation::HttpResponse page;
                    page.StatusCode = 504;
                    page.ReasonPhrase = QStringLiteral("Gateway Time-out");
                    page.Headers = {{"Content-Type", "text/html"}};
                    page.Body = "<html><head><title>504 Gateway Time-out</title></head><body><center><h1>504 "
                                "Gateway Time-out</h1></center></body></html>";
                    return page;
                });
        }
        // No connection comes up: nothing of the request leaves the device.
        if (link == Link::Down)
            return Quillmere::Foundation::Async::FromException<Quillmere::Foundation::HttpResponse>(
                std::make_exception_ptr(Quillmere::Foundation::HttpRequestError(
                    QStringLiteral("Network is unreachable"), std::nullopt, true)));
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
        // Awaited on the kit's pool, as above: no continuation on a future that is waited for.
        const QFuture<Quillmere::Foundation::HttpResponse> answer =
            m_inner->SendAsync(std::move(request), token, deadline);
        return Quillmere::Foundation::Async::Run<Quillmere::Foundation::HttpResponse>(
            [answer, token, clockAhead = m_clockAhead] {
                Quillmere::Foundation::HttpResponse response = Quillmere::Foundation::Async::Await(answer, token);
                if (response.StatusCode == 409 && response.Body.contains("\"clock_ahead\""))
                    ++*clockAhead;
                return response;
            });
    }

    std::atomic<Link> link{Link::Fine};
    std::atomic<Lost> lostAs{Lost::NoAnswer}; // while the link is lossy
    std::atomic<int> failed{0};               // uploads broken or refused

private:
    std::shared_ptr<Quillmere::Foundation::IHttpTransport> m_inner;
    std::shared_ptr<LostAnswers> m_lost;
    // clock_ahead refusals that came back, over every program start of the device.
    std::shared_ptr<std::atomic<int>> m_clockAhead;
};

// The fields the devices edit; every edit is of one of them, and each ends on its last edit.
struct Target {
    const char* Type;
    const char* Id;
    const char* Field;
};
constexpr Target Targets[] = {{"todo", "t", "notes"}, {"project", "p", "notes"}, {"project", "p", "title"}};
constexpr int TodoNotes = 0;
constexpr int ProjectNotes = 1;
constexpr int ProjectTitle = 2;
constexpr int TargetCount = 3;

// The field an operation writes, or -1 for none of them.
int TargetOf(const Operation& operation)
{
    for (int t = 0; t < TargetCount; ++t)
        if (operation.EntityType == QLatin1StringView(Targets[t].Type) &&
            operation.EntityId == QLatin1StringView(Targets[t].Id) &&
            operation.Field == QLatin1StringView(Targets[t].Field))
            return t;
    return -1;
}

QString TargetName(int target)
{
    return QStringLiteral("%1 %2's %3")
        .arg(QLatin1StringView(Targets[target].Type), QLatin1StringView(Targets[target].Id),
             QLatin1StringView(Targets[target].Field));
}

// The device's wall clock: the world's time (the server's) plus how far the device is off.
class SkewedTime final : public TimeProvider {
public:
    explicit SkewedTime(std::shared_ptr<TimeProvider> world, std::int64_t offset = 0)
        : offsetMs(offset), m_world(std::move(world))
    {
    }
    Instant UtcNow() const override { return m_world->UtcNow().AddTicks(offsetMs.load() * 10'000); }
    // Time passes for the device as for the world; setting its wall clock moves this not at all.
    std::chrono::milliseconds Monotonic() const override { return m_world->Monotonic(); }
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
    // With a device id, the store is made with that id (twelve hexadecimal digits) in place of a
    // random one, so that a tie of two stamps at one millisecond and counter goes the same way at
    // every run.
    Device(const QString& folder, const QUrl& server, std::shared_ptr<TimeProvider> clockTime,
           std::optional<std::chrono::milliseconds> retryBase = std::nullopt,
           const std::optional<QString>& deviceId = std::nullopt)
        : m_folder(folder), m_server(server), m_clockTime(std::move(clockTime)), m_retryBase(retryBase)
    {
        QDir().mkpath(folder);
        if (deviceId) {
            const QString file = folder + QStringLiteral("/tasks.db");
            LocalStore::Open(file, Quillmere::Tasks::Sync::Client::ProjectionSchema::Default(),
                             TimeProvider::SystemShared(), Quillmere::Tasks::Sync::Client::StoreConnectionOptions{})
                ->Dispose();
            Quillmere::Foundation::SqliteConnection db(file);
            EXPECT_EQ(db.Execute(QStringLiteral("UPDATE meta SET value = $id WHERE key = 'device_id'"),
                                 {{u"$id", *deviceId}}),
                      1);
        }
        Open();
        if (deviceId)
            EXPECT_EQ(store->DeviceId(), *deviceId);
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
        network = std::make_shared<FaultyNetwork>(std::make_shared<Quillmere::Foundation::QtHttpTransport>(), lost,
                                                  clockAhead);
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
        const Lost as = network->lostAs.load();
        Close();
        Open();
        network->link = link;
        network->lostAs = as;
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
    // One user action writing the field.
    void Set(int target, const QString& value)
    {
        const Target& t = Targets[target];
        Quillmere::Foundation::Async::Await(writer->Run<bool>([this, t, value](LocalStore& s) {
            Quillmere::Tasks::Sync::Client::LocalActions::WriteLocalAction(
                &s, clock.get(),
                {{QString::fromLatin1(t.Type), QString::fromLatin1(t.Id), QString::fromLatin1(t.Field), value}}, {});
            return true;
        }));
    }
    QString Get(int target)
    {
        const Target& t = Targets[target];
        return store->FieldValue(QString::fromLatin1(t.Type), QString::fromLatin1(t.Id), QString::fromLatin1(t.Field));
    }
    void SetNotes(const QString& value) { Set(TodoNotes, value); }
    QString Notes() { return Get(TodoNotes); }
    // A write of another to-do's title: it moves the device's stamps (and those of every device that
    // pulls it), not the notes.
    void SetOtherTitle(const QString& value)
    {
        Quillmere::Foundation::Async::Await(writer->Run<bool>([this, value](LocalStore& s) {
            Quillmere::Tasks::Sync::Client::LocalActions::WriteLocalAction(
                &s, clock.get(), {{QStringLiteral("todo"), QStringLiteral("other"), QStringLiteral("title"), value}},
                {});
            return true;
        }));
    }

    std::shared_ptr<LocalStore> store;
    std::shared_ptr<Quillmere::Tasks::Sync::Client::DeviceClock> clock;
    std::shared_ptr<Quillmere::Tasks::Sync::Client::StoreWriter> writer;
    std::shared_ptr<FaultyNetwork> network;
    std::shared_ptr<SyncClient> client;
    const std::shared_ptr<LostAnswers> lost = std::make_shared<LostAnswers>();
    const std::shared_ptr<std::atomic<int>> clockAhead = std::make_shared<std::atomic<int>>(0);

private:
    QString m_folder;
    QUrl m_server;
    std::shared_ptr<TimeProvider> m_clockTime;
    std::optional<std::chrono::milliseconds> m_retryBase;
};

// A value of the notes: small, or over what the network lets through when it fails.
QString Value(int edit, bool large)
{
    return QStringLiteral("\"e%1 %2\"").arg(edit).arg(large ? QString(LargeValue, u'x') : QString());
}

// The number of the edit whose value of the notes this is; 0 for none.
int EditNumber(const QString& value)
{
    if (!value.startsWith(QStringLiteral("\"e")))
        return 0;
    const qsizetype space = value.indexOf(u' ');
    return value.mid(2, space < 0 ? -1 : space - 2).toInt();
}

// The server's operation of the field with the greatest stamp.
std::optional<Operation> ServerWinner(Quillmere::Tasks::SyncServer::SqliteServerStore& store, const QString& account,
                                      int target = TodoNotes)
{
    std::optional<Operation> winner;
    for (const auto& stored : store.ReadAll(account).Operations)
        if (TargetOf(stored.Operation) == target &&
            (!winner || QString::compare(stored.Operation.Hlc, winner->Hlc, Qt::CaseSensitive) > 0))
            winner = stored.Operation;
    return winner;
}

// Whether the device holds an edit of the fields as pending that the server took already: the
// answer to the push that carried it was lost.
bool HoldsTakenEdit(LocalStore& device, Quillmere::Tasks::SyncServer::SqliteServerStore& server, const QString& account)
{
    QSet<QString> pending;
    for (const auto& entry : device.ReadJournalPage(0, 1'000'000))
        if (entry.Pending && TargetOf(entry.Operation) >= 0)
            pending.insert(entry.Operation.OpId);
    if (pending.isEmpty())
        return false;
    for (const auto& stored : server.ReadAll(account).Operations)
        if (pending.contains(stored.Operation.OpId))
            return true;
    return false;
}

// The value of the server's greatest stamp for the field.
QString ServerNotes(Quillmere::Tasks::SyncServer::SqliteServerStore& store, const QString& account,
                    int target = TodoNotes)
{
    const std::optional<Operation> winner = ServerWinner(store, account, target);
    return winner ? winner->Value : QStringLiteral("<none>");
}

// The world's time, which the test moves, and the real server on a clock of its own over it (set
// back and caught up by the test) on a free loopback port.
class World {
public:
    explicit World(const QString& folder)
        : time(std::make_shared<FakeTimeProvider>(Instant::FromUnixMilliseconds(QDateTime::currentMSecsSinceEpoch()))),
          serverTime(std::make_shared<SkewedTime>(time)),
          store(std::make_shared<Quillmere::Tasks::SyncServer::SqliteServerStore>(folder +
                                                                                  QStringLiteral("/server/sync.db"))),
          core(std::make_shared<Quillmere::Tasks::SyncServer::SyncServerCore>(
              store, Quillmere::Tasks::SyncServer::SyncServerOptions::ForTests(), *serverTime)),
          host(std::make_unique<Quillmere::Tasks::SyncServer::SyncServerHost>(core, QHostAddress::LocalHost, 0)),
          m_port(host->Port())
    {
    }
    // The server program stops and starts again over the same file and port, its clock where the
    // server's wall clock stands now.
    void RestartServer()
    {
        host.reset();
        core->Stop();
        core = std::make_shared<Quillmere::Tasks::SyncServer::SyncServerCore>(
            store, Quillmere::Tasks::SyncServer::SyncServerOptions::ForTests(), *serverTime);
        host = std::make_unique<Quillmere::Tasks::SyncServer::SyncServerHost>(core, QHostAddress::LocalHost, m_port);
    }
    QUrl Address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }
    // A device's wall clock, off the world's time by offset milliseconds.
    std::shared_ptr<SkewedTime> DeviceTime(std::int64_t offset) const
    {
        return std::make_shared<SkewedTime>(time, offset);
    }
    QString Account() const { return store->AccountIds().value(0); }
    std::int64_t Now() const { return time->UtcNow().ToUnixMilliseconds(); }

    std::shared_ptr<FakeTimeProvider> time;
    std::shared_ptr<SkewedTime> serverTime;
    std::shared_ptr<Quillmere::Tasks::SyncServer::SqliteServerStore> store;
    std::shared_ptr<Quillmere::Tasks::SyncServer::SyncServerCore> core;
    std::unique_ptr<Quillmere::Tasks::SyncServer::SyncServerHost> host;

private:
    quint16 m_port = 0;
};

// A faulty client of the account: it pushes a title of a to-do of its own, each stamp just under
// the bound it can see (the tolerance past the greater of the server's time, as the server last
// stated it, and the last stamp the server took from it), over HTTP as any client does.
class BoundPusher {
public:
    BoundPusher(const QUrl& server, const QString& email, const QString& password)
        : m_http(std::make_shared<Quillmere::Foundation::QtHttpTransport>(), server, std::chrono::seconds(30))
    {
        const auto login = Send(QStringLiteral("/v1/auth/login"),
                                Quillmere::Tasks::Sync::Core::SyncJsonContext::SerializeUtf8(
                                    Quillmere::Tasks::Sync::Core::LoginRequest{email, password, Device, Device}),
                                {});
        if (login && login->StatusCode == 200)
            m_token = Quillmere::Tasks::Sync::Core::SyncJsonContext::DeserializeUtf8<
                          Quillmere::Tasks::Sync::Core::LoginResponse>(login->Body)
                          .Token;
    }
    // One push; true when the server took it.
    bool Push()
    {
        if (m_token.isEmpty())
            return false;
        const std::int64_t ms = std::max(m_taken, m_serverTime) + Tolerance - 1'000;
        const QString hlc = Quillmere::Tasks::Sync::Core::HlcStamp::Format(ms, 0, Device);
        const QList<Quillmere::Tasks::Sync::Core::OperationDto> ops{
            {hlc + QStringLiteral(":title"), Device, hlc, QStringLiteral("todo"), QStringLiteral("pushed"),
             QStringLiteral("title"), QStringLiteral("\"%1\"").arg(ms)}};
        const auto answer =
            Send(QStringLiteral("/v1/sync/push"),
                 Quillmere::Tasks::Sync::Core::SyncJsonContext::SerializeUtf8(
                     Quillmere::Tasks::Sync::Core::PushRequest{1, ops}),
                 QByteArray("Bearer ") + m_token.toLatin1());
        if (!answer)
            return false;
        if (answer->StatusCode == 200) {
            m_taken = ms;
            return true;
        }
        try {
            const auto error =
                Quillmere::Tasks::Sync::Core::SyncJsonContext::DeserializeUtf8<Quillmere::Tasks::Sync::Core::SyncError>(
                    answer->Body);
            if (error.ServerTimeMs)
                m_serverTime = *error.ServerTimeMs;
        } catch (const Quillmere::Foundation::Exception&) {
        }
        return false;
    }
    static constexpr std::int64_t Tolerance = 300'000;

private:
    std::optional<Quillmere::Foundation::HttpResponse> Send(const QString& path, const QByteArray& body,
                                                            const QByteArray& authorization)
    {
        Quillmere::Foundation::HttpRequest request;
        request.Method = "POST";
        request.Url = QUrl(path, QUrl::StrictMode);
        request.SetHeader("Content-Type", "application/json");
        if (!authorization.isEmpty())
            request.SetHeader("Authorization", authorization);
        request.Body = body;
        try {
            auto answer = Quillmere::Foundation::Async::Await(m_http.SendAsync(std::move(request)));
            // The server's time as it states it, in Unix milliseconds, in every answer.
            using Quillmere::Tasks::Sync::Core::ServerTimeHeader;
            if (const std::optional<QByteArray> stated = answer.Header(ServerTimeHeader)) {
                bool ok = false;
                const qlonglong ms = stated->trimmed().toLongLong(&ok);
                if (ok)
                    m_serverTime = std::max<std::int64_t>(m_serverTime, ms);
            }
            return answer;
        } catch (const Quillmere::Foundation::Exception&) {
            return std::nullopt;
        }
    }

    static inline const QString Device = QStringLiteral("b0a2d0000001");
    Quillmere::Foundation::HttpClient m_http;
    QString m_token;
    std::int64_t m_taken = 0;      // the last stamp the server took
    std::int64_t m_serverTime = 0; // the server's time as it last stated it
};

// Where a field is not its expected value (none expected: not checked): every device given, the
// server, and a device that joins now and pulls everything. Empty when they all are.
QStringList WrongAt(World& world, const QString& folder, const QList<Device*>& devices,
                    const std::array<QString, TargetCount>& expected,
                    const std::optional<QString>& joiningId = std::nullopt)
{
    QStringList wrong;
    Device joining(folder + QStringLiteral("/joins"), world.Address(), TimeProvider::SystemShared(), std::nullopt,
                   joiningId);
    joining.client->CompleteSignIn(joining.client->Authenticate(Email, Password));
    const QString synced = joining.Sync();
    for (int t = 0; t < TargetCount; ++t) {
        if (expected[std::size_t(t)].isNull())
            continue;
        const auto check = [&](const QString& where, const QString& value) {
            if (value != expected[std::size_t(t)])
                wrong.append(where + QStringLiteral(" has ") + value.left(12) + QStringLiteral(" as ") + TargetName(t));
        };
        for (qsizetype i = 0; i < devices.size(); ++i)
            check(QString(QChar(char16_t(u'A' + i))), devices[i]->Get(t));
        check(QStringLiteral("the server"), ServerNotes(*world.store, world.Account(), t));
        check(QStringLiteral("a device that joins (sync: ") + synced + u')', joining.Get(t));
    }
    return wrong;
}

// The same for the to-do's notes alone.
QStringList WrongAt(World& world, const QString& folder, const QList<Device*>& devices, const QString& expected)
{
    return WrongAt(world, folder, devices, {expected, QString(), QString()});
}

// Every stamp of each edit of the fields, by its number (each number is one edit of one field): of
// every copy the server holds (it keeps each one it took, also one whose answer was lost and which
// its device then re-stamped) and every copy the devices given hold. A stamp a device gave and
// replaced before the server took it is held nowhere.
std::map<int, std::set<QString>> CopiesOfEdits(World& world, const QList<Device*>& devices)
{
    std::map<int, std::set<QString>> stamps;
    const auto take = [&](const Operation& operation) {
        if (TargetOf(operation) >= 0)
            stamps[EditNumber(operation.Value)].insert(operation.Hlc);
    };
    for (const auto& stored : world.store->ReadAll(world.Account()).Operations)
        take(stored.Operation);
    for (Device* device : devices)
        for (const auto& entry : device->store->ReadJournalPage(0, 1'000'000))
            take(entry.Operation);
    return stamps;
}

// Where a copy of the earlier edit lies above a copy of the later one; empty when none does.
QString CopyAbove(const std::map<int, std::set<QString>>& stamps, int earlier, int later)
{
    const auto first = stamps.find(earlier);
    const auto second = stamps.find(later);
    if (first == stamps.end() || second == stamps.end())
        return {};
    // The sets are ordered as the stamps' texts, which is the stamps' order.
    const QString highest = *first->second.rbegin();
    const QString lowest = *second->second.begin();
    if (QString::compare(highest, lowest, Qt::CaseSensitive) <= 0)
        return {};
    return QStringLiteral("e%1 has a copy stamped %2, above e%3's copy stamped %4 (e%1 stamped %5; e%3 stamped %6)")
        .arg(QString::number(earlier), highest, QString::number(later), lowest,
             QStringList(first->second.begin(), first->second.end()).join(QStringLiteral(", ")),
             QStringList(second->second.begin(), second->second.end()).join(QStringLiteral(", ")));
}

// How the seed's device ids are given to the devices: in their order (A below B below C) or the
// other way round, so that each seed decides a tie of stamps both ways.
enum class IdOrder { Ascending, Descending };

// The device ids of a sequence, from its seed: count ids for the devices in the given order, and
// one more for the device that joins at the end. Drawn from a generator of their own, so that the
// steps the seed draws are the same in both orders.
QStringList SequenceDeviceIds(quint32 seed, int count, IdOrder order)
{
    QRandomGenerator random(seed ^ 0x5eed1d5u);
    QStringList ids;
    while (ids.size() < count + 1) {
        const QString id = QStringLiteral("%1").arg(random.generate64() & 0xffff'ffff'ffffull, 12, 16, QChar(u'0'));
        if (!ids.contains(id))
            ids.append(id);
    }
    const QString joining = ids.takeLast();
    std::sort(ids.begin(), ids.end());
    if (order == IdOrder::Descending)
        std::reverse(ids.begin(), ids.end());
    ids.append(joining);
    return ids;
}

// Runs one sequence; the steps it took go to the log. Returns what went wrong, or an empty text.
QString RunSequence(quint32 seed, IdOrder order, QStringList& log)
{
    QRandomGenerator random(seed);
    TempFolder folder;
    World world(folder.Path());
    const std::int64_t offsets[] = {-7'200'000, -600'000, -60'000, 0, 60'000, 240'000, 360'000, 600'000, 3'600'000};
    const int count = 2 + int(random.bounded(2));
    const QStringList ids = SequenceDeviceIds(seed, count, order);
    log.append(QStringLiteral("device ids: %1 (the last joins at the end)").arg(ids.join(QStringLiteral(", "))));
    std::vector<std::shared_ptr<SkewedTime>> times;
    std::vector<std::unique_ptr<Device>> devices;
    for (int i = 0; i < count; ++i) {
        // Mostly ahead from the start, where the server's corrections come in.
        times.push_back(world.DeviceTime(offsets[3 + random.bounded(6)]));
        devices.push_back(std::make_unique<Device>(folder.Path() + QStringLiteral("/d%1").arg(i), world.Address(),
                                                   times.back(), std::nullopt, ids[i]));
        devices.back()->network->link = Link(random.bounded(3));
        log.append(QStringLiteral("%1: clock off by %2 s, network %3")
                       .arg(QChar(char16_t(u'A' + i)))
                       .arg(times.back()->offsetMs.load() / 1000)
                       .arg(int(devices.back()->network->link.load())));
    }
    devices[0]->client->Register(Email, Password);
    for (const auto& device : devices)
        device->client->CompleteSignIn(device->client->Authenticate(Email, Password));
    BoundPusher pusher(world.Address(), Email, Password);
    const auto name = [](int i) { return QString(QChar(char16_t(u'A' + i))); };
    constexpr std::int64_t Tolerance = BoundPusher::Tolerance;
    // The server's time, off true time by serverOff as its rules make it: it follows its wall clock
    // forward at once and back when that lies more than the tolerance behind; after a smaller step
    // back it runs on from where it was; a restart reads the wall clock. After every change the test
    // checks that the server states that time.
    std::int64_t serverOff = 0;
    // The latest millisecond the server's time has let it take a stamp at so far (the tolerance past
    // its time), as of the last time its time stepped back; with the tolerance past its time now,
    // no stamp the account holds may lie further ahead.
    std::int64_t allowedBefore = world.Now() + Tolerance;
    const auto allowed = [&] { return std::max(allowedBefore, world.Now() + serverOff + Tolerance); };
    // Times the server's time stepped back while a device held an edit the server had taken but
    // whose answer was lost.
    int backOverLostAnswer = 0;
    const auto moveServerClock = [&](std::int64_t wallOff, bool restart) -> QString {
        allowedBefore = allowed();
        world.serverTime->offsetMs = wallOff;
        if (restart)
            world.RestartServer();
        if (restart || wallOff > serverOff || serverOff - wallOff > Tolerance) {
            if (wallOff < serverOff)
                for (const auto& device : devices)
                    if (HoldsTakenEdit(*device->store, *world.store, world.Account())) {
                        ++backOverLostAnswer;
                        break;
                    }
            serverOff = wallOff;
        }
        const std::int64_t stated = world.core->Clock().NowMs() - world.Now();
        if (stated != serverOff)
            return QStringLiteral("the server states its time %1 ms off true time, its clock %2 ms off: expected %3 ms")
                .arg(stated)
                .arg(wallOff)
                .arg(serverOff);
        return {};
    };
    // What each device's clock follows, as far as the test can tell: its wall clock (none) or the
    // server's time at the given offset. An answer of the server makes a clock off that time by more
    // than the tolerance follow it and one within it follow its wall clock again (a refusal can also
    // leave it on the server's time until the next answer); a restart forgets the server's time.
    // When the test cannot tell which answer came last, every choice is kept.
    std::vector<std::vector<std::optional<std::int64_t>>> follows(std::size_t(count), {std::nullopt});
    const auto answered = [&](int i) -> std::optional<std::int64_t> {
        if (std::abs(times[std::size_t(i)]->offsetMs.load() - serverOff) > Tolerance)
            return serverOff;
        return std::nullopt;
    };
    // How far behind true time the device's clock may lie at most (negative: ahead at the least).
    const auto behindAtMost = [&](int i) {
        std::int64_t behind = std::numeric_limits<std::int64_t>::min();
        for (const auto& followed : follows[std::size_t(i)])
            behind = std::max(behind, -followed.value_or(times[std::size_t(i)]->offsetMs.load()));
        return behind;
    };
    // Whether the device's clock reads one of the times the test expects of it.
    const auto clockAsExpected = [&](int i) {
        const std::int64_t reads = devices[std::size_t(i)]->clock->Now() - world.Now();
        for (const auto& followed : follows[std::size_t(i)])
            if (std::abs(reads - followed.value_or(times[std::size_t(i)]->offsetMs.load())) <= 1'000)
                return true;
        return false;
    };

    // Which edits of each field each device held (made or showed), by number, and every pair of
    // edits of one field some device showed the later one of while it held the earlier one, with
    // that device's name: the order of such a pair is what the device saw (its edit after the one it
    // had seen, or one it pulled after making its own), and no re-stamp may reverse it.
    std::vector<std::array<std::set<int>, TargetCount>> held(static_cast<std::size_t>(count));
    std::map<std::pair<int, int>, QString> seenInOrder;
    const auto observe = [&](int i) {
        for (int t = 0; t < TargetCount; ++t) {
            const int shown = EditNumber(devices[std::size_t(i)]->Get(t));
            if (shown <= 0)
                continue;
            for (const int earlier : held[std::size_t(i)][std::size_t(t)])
                if (earlier < shown)
                    seenInOrder.emplace(std::pair(earlier, shown), name(i));
            held[std::size_t(i)][std::size_t(t)].insert(shown);
        }
    };
    const auto sync = [&](int i) {
        const QString result = devices[i]->Sync();
        if (result == u"ok")
            follows[std::size_t(i)] = {answered(i)};
        else if (devices[i]->network->link != Link::Down)
            follows[std::size_t(i)].insert(follows[std::size_t(i)].end(), {answered(i), serverOff});
        observe(i);
        const auto held = devices[std::size_t(i)]->client->State().HeldBackReason;
        log.append(QStringLiteral("sync %1: ").arg(name(i)) + result +
                   (held ? QStringLiteral(" (holds back: ") + held->left(80) + u')' : QString()));
    };

    // Around a faulty party's stamps, or a change of the server's clock: a device goes offline first,
    // its clock set right or far off (then corrected by the answer of its last sync); two edits follow
    // the stamps, one by a device online, which pulls them before it edits, then one by the device
    // offline, which edits after it without pulling.
    int forcedEdits = 0;
    int offlineDevice = -1;
    const auto editsFollow = [&](int i) {
        // One device offline at a time: one that still is comes back first.
        for (int j = 0; j < count; ++j)
            if (j != i && devices[std::size_t(j)]->network->link == Link::Down) {
                devices[std::size_t(j)]->network->link = Link::Fine;
                log.append(name(j) + QStringLiteral(": network back"));
            }
        const std::int64_t clocks[] = {0, -600'000, -7'200'000, 600'000};
        times[std::size_t(i)]->offsetMs = clocks[random.bounded(4)];
        sync(i);
        devices[std::size_t(i)]->network->link = Link::Down;
        log.append(name(i) + QStringLiteral(": clock off by %1 s, synced, network down")
                                 .arg(times[std::size_t(i)]->offsetMs.load() / 1000));
        offlineDevice = i;
        forcedEdits = 2;
    };

    // The last edit (of whichever field), its device and its field; each field's last edit.
    QString last;
    int lastBy = -1;
    int lastTarget = TodoNotes;
    std::array<QString, TargetCount> lastOf;
    int edits = 0;
    // Whether the device shows the last edit.
    const auto shows = [&](int i) { return devices[std::size_t(i)]->Get(lastTarget) == last; };
    // Edits made while their device held an earlier edit of its own that the server had taken but
    // whose answer was lost.
    int afterLostAnswer = 0;
    // The next edit, by the given device: of a field picked at random (a large value one time in
    // three for notes) or the one given; how it was made goes to the log after the value's number.
    const auto edit = [&](int editor, const QString& how, std::optional<int> target = std::nullopt,
                          std::optional<bool> large = std::nullopt) {
        const int field = target.value_or(int(random.bounded(TargetCount)));
        const bool big = field != ProjectTitle && large.value_or(random.bounded(3) == 0);
        if (HoldsTakenEdit(*devices[std::size_t(editor)]->store, *world.store, world.Account()))
            ++afterLostAnswer;
        last = Value(++edits, big);
        lastBy = editor;
        lastTarget = field;
        lastOf[std::size_t(field)] = last;
        devices[std::size_t(editor)]->Set(field, last);
        observe(editor);
        std::optional<Operation> written;
        for (const auto& entry : devices[std::size_t(editor)]->store->ReadJournalPage(0, 1'000'000))
            if (TargetOf(entry.Operation) == field && entry.Operation.Value == last)
                written = entry.Operation;
        const Quillmere::Tasks::Sync::Core::HlcParts stamp =
            Quillmere::Tasks::Sync::Core::HlcStamp::Parse(written ? written->Hlc : QString());
        log.append(QStringLiteral("%1 edits e%2 (%3)%4%5, stamped %6 s off true time (counter %7)")
                       .arg(name(editor))
                       .arg(edits)
                       .arg(TargetName(field))
                       .arg(big ? QStringLiteral(" (large)") : QString())
                       .arg(how)
                       .arg(double(stamp.Milliseconds - world.Now()) / 1000.0, 0, 'f', 1)
                       .arg(stamp.Counter));
    };
    // Pushes holding an edit of the notes that the server took and whose answer was lost, on
    // every device; every run makes at least one.
    const auto lostTakenNotes = [&] {
        int lost = 0;
        for (const auto& device : devices)
            lost += device->lost->takenNotes.load();
        return lost;
    };
    // A network in front of the device that loses every answer after the server acted, in one of
    // the two ways.
    const auto makeLossy = [&](int i) {
        Device& device = *devices[std::size_t(i)];
        device.network->lostAs = Lost(random.bounded(2));
        device.network->link = Link::Lossy;
        log.append(name(i) + (device.network->lostAs == Lost::NoAnswer
                                  ? QStringLiteral(": network loses the answers after the server acted (none comes)")
                                  : QStringLiteral(": network loses the answers after the server acted (a "
                                                   "gateway's 504 page in their place)")));
    };
    // A device edits the notes behind a network that loses the answers: the server takes the edit,
    // the device keeps it pending and learns nothing of the server's time. Then the network comes
    // back, or stays lossy for the steps that follow, or the device first edits once more behind it.
    // Made after the edit before, as every edit. Forced, every network is mended first, and the
    // device that made the edit before edits, once its program has restarted (it holds back nothing
    // of what broke before) and synced.
    const auto editBehindLossyLink = [&](int d, bool forced) {
        if (forced) {
            log.append(QStringLiteral("every network mended, for an edit whose answer is lost"));
            for (int i = 0; i < count; ++i)
                devices[std::size_t(i)]->network->link = Link::Fine;
            if (lastBy >= 0) {
                d = lastBy;
                devices[std::size_t(d)]->Restart();
                follows[std::size_t(d)] = {std::nullopt};
                log.append(QStringLiteral("restart %1").arg(name(d)));
                sync(d);
            }
        }
        // The device offline waits for its offline edit.
        if (devices[std::size_t(d)]->network->link == Link::Down)
            d = (d + 1) % count;
        int editor = d;
        if (lastBy >= 0 && !shows(d)) {
            sync(lastBy);
            sync(d);
            if (!shows(d)) {
                log.append(QStringLiteral("%1 did not get e%2").arg(name(d)).arg(edits));
                editor = lastBy;
            }
        }
        Device& device = *devices[std::size_t(editor)];
        if (device.network->link == Link::Down) {
            log.append(name(editor) + QStringLiteral(" is offline: no edit"));
            return;
        }
        const Link before = device.network->link.load();
        makeLossy(editor);
        world.time->Advance(std::chrono::seconds(1 + random.bounded(20)));
        edit(editor, QString());
        sync(editor);
        switch (random.bounded(3)) {
        case 0:
            device.network->link = before;
            log.append(name(editor) + QStringLiteral(": network as before"));
            break;
        case 1:
            log.append(name(editor) + QStringLiteral(": network stays lossy"));
            break;
        default:
            world.time->Advance(std::chrono::seconds(5 + random.bounded(40)));
            edit(editor, QStringLiteral(" again"));
            sync(editor);
            device.network->link = before;
            log.append(name(editor) + QStringLiteral(": network as before"));
            break;
        }
    };
    // Long notes held back behind a network that resets them while the server refused a later edit
    // of their device; every run holds back at least one.
    int heldBackRefused = 0;
    // A program restarts with its clock 5 to 60 minutes ahead of the server's time and of every
    // stamp the account holds (so its correction is forgotten), and at once writes a long note of
    // the project and then a short edit, behind a network that resets every upload over 64 KiB; it
    // syncs, and 20 s later its network is good and it syncs again. The short edit lies past the
    // server's rule and the note never reaches the server, so the note must not hold the edit
    // back: the edit is on the server after that. Made after the edit before, as every edit.
    // Forced, every network is mended and the server's clock put right first.
    const auto editBehindBreakingUpload = [&](int d, bool forced) -> QString {
        if (forced) {
            log.append(QStringLiteral("every network mended and the server's clock put right, for an edit after a "
                                      "long note whose upload is reset"));
            for (int i = 0; i < count; ++i)
                devices[std::size_t(i)]->network->link = Link::Fine;
            if (const QString wrong = moveServerClock(0, false); !wrong.isEmpty())
                return QStringLiteral("server clock put right: ") + wrong;
        }
        if (devices[std::size_t(d)]->network->link == Link::Down)
            d = (d + 1) % count;
        int editor = d;
        if (lastBy >= 0 && !shows(d)) {
            sync(lastBy);
            sync(d);
            if (!shows(d)) {
                log.append(QStringLiteral("%1 did not get e%2").arg(name(d)).arg(edits));
                editor = lastBy;
            }
        }
        Device& device = *devices[std::size_t(editor)];
        if (device.network->link == Link::Down) {
            log.append(name(editor) + QStringLiteral(" is offline: no edit"));
            return {};
        }
        const std::int64_t greatest = world.store->GreatestStamp(world.Account())
                                          .value_or(Quillmere::Tasks::Sync::Core::StampPosition{})
                                          .Milliseconds;
        const std::int64_t ahead = std::max({serverOff, greatest - world.Now(), std::int64_t{0}}) + 300'001 +
                                   std::int64_t(random.bounded(3'300'000));
        times[std::size_t(editor)]->offsetMs = ahead;
        device.network->link = Link::Breaks;
        sync(editor);
        device.Restart();
        follows[std::size_t(editor)] = {std::nullopt};
        log.append(QStringLiteral("%1: clock off by %2 s, network resets large uploads, restart")
                       .arg(name(editor))
                       .arg(ahead / 1000));
        const int refusedBefore = device.clockAhead->load();
        const int resetBefore = device.network->failed.load();
        edit(editor, QStringLiteral(" at once"), ProjectNotes, true);
        const int shortField = int(random.bounded(TargetCount));
        edit(editor, QStringLiteral(" after it"), shortField, false);
        sync(editor);
        if (device.network->failed.load() > resetBefore && device.clockAhead->load() > refusedBefore &&
            device.client->State().HeldBackCount > 0)
            ++heldBackRefused;
        world.time->Advance(std::chrono::seconds(20));
        device.network->link = Link::Fine;
        log.append(name(editor) + QStringLiteral(": network good"));
        sync(editor);
        if (ServerNotes(*world.store, world.Account(), lastTarget) != last)
            return QStringLiteral("e%1, written by %2 after its long note whose upload was reset, is not on the server "
                                  "once its network is good: it has %3 (%4 refusals)")
                .arg(edits)
                .arg(name(editor))
                .arg(ServerNotes(*world.store, world.Account(), lastTarget).left(12))
                .arg(device.clockAhead->load() - refusedBefore);
        return {};
    };
    // Offline edits checked to win at the server at once; every run checks at least one.
    int offlineChecks = 0;
    int offlineTries = 0;
    int lossyTries = 0;
    int heldBackTries = 0;
    const int steps = 10 + int(random.bounded(12));
    // The two edits after a faulty party's stamps are made whatever the steps left; a run that has
    // not checked an offline edit by then mends every network, restarts every program, takes a device
    // offline and makes the two edits (three tries at most); one where no answer to a push of an
    // edit the server took was lost by then makes an edit behind a lossy network (three tries at
    // most); one where no long note was held back while a later edit was refused makes one (three
    // tries at most).
    for (int step = 0; step < steps || forcedEdits > 0 || (offlineChecks == 0 && offlineTries < 3) ||
                       (lostTakenNotes() == 0 && lossyTries < 3) || (heldBackRefused == 0 && heldBackTries < 3);
         ++step) {
        bool lossyDue = false;
        bool heldBackDue = false;
        if (step >= steps && forcedEdits == 0 && !(offlineChecks == 0 && offlineTries < 3)) {
            if (lostTakenNotes() == 0 && lossyTries < 3) {
                ++lossyTries;
                lossyDue = true;
            } else {
                ++heldBackTries;
                heldBackDue = true;
            }
        } else if (step >= steps && forcedEdits == 0) {
            ++offlineTries;
            // Restarted, a program offers what it set aside once more.
            log.append(QStringLiteral("every network mended and every program restarted, for an offline edit"));
            for (int i = 0; i < count; ++i) {
                devices[std::size_t(i)]->network->link = Link::Fine;
                devices[std::size_t(i)]->Restart();
                follows[std::size_t(i)] = {std::nullopt};
            }
            for (int round = 0; round < 2; ++round)
                for (int i = 0; i < count; ++i)
                    sync(i);
            editsFollow(int(random.bounded(count)));
        }
        const quint32 pick = forcedEdits > 0 ? 0 : lossyDue ? 36 : heldBackDue ? 100 : random.bounded(106);
        int d = int(random.bounded(count));
        if (forcedEdits > 0 && --forcedEdits == 1 && d == offlineDevice)
            d = (d + 1) % count;
        if (pick < 30) {
            // Made after its device pulled the edit before; when that did not get through, the
            // device that made it edits again. A device that is offline and lacks the edit before
            // edits when there is one, without pulling, once the edit before reached the server:
            // once its own clock has passed the greatest stamp the account holds, by 30 s. Its edit
            // is then the later one, and it must win at the server as soon as its link comes back.
            // The window before that is inherent: the account may hold stamps up to the tolerance
            // past the server's time, and further ones taken while the server's time ran ahead
            // (its clock ahead, or set back from there by less than the tolerance), which stay held; edits
            // made meanwhile by devices that had not seen each other are ordered by those stamps.
            // The test checks that the window ends: no stamp lies past what the server's time
            // allowed, and the device's clock reads what its last answer made it (true time, or the
            // server's time where that was off its wall clock by more than the tolerance, or its
            // wall clock where no answer corrected it); how far that clock lies behind true time is
            // the only margin it waits beyond the greatest stamp.
            int editor = d;
            for (int i = 0; i < count; ++i)
                if (devices[std::size_t(i)]->network->link == Link::Down && !shows(i))
                    editor = i;
            bool offline = false;
            std::int64_t wait = 30'000;
            if (lastBy >= 0 && !shows(editor)) {
                sync(lastBy);
                if (devices[editor]->network->link == Link::Down) {
                    offline =
                        devices[lastBy]->store->PendingCount() == 0 && devices[lastBy]->store->SetAsideCount() == 0;
                    if (offline) {
                        const std::int64_t greatest = world.store->GreatestStamp(world.Account())
                                                          .value_or(Quillmere::Tasks::Sync::Core::StampPosition{})
                                                          .Milliseconds;
                        if (greatest > allowed())
                            return QStringLiteral("the account holds a stamp %1 ms past true time, %2 ms past what "
                                                  "the server's time allowed")
                                .arg(greatest - world.Now())
                                .arg(greatest - allowed());
                        if (!clockAsExpected(editor))
                            return QStringLiteral("%1's clock reads %2 ms off true time, not as its last answer "
                                                  "made it")
                                .arg(name(editor))
                                .arg(devices[std::size_t(editor)]->clock->Now() - world.Now());
                        wait += std::max<std::int64_t>(0, greatest - world.Now() + behindAtMost(editor));
                    }
                }
                if (!offline) {
                    sync(editor);
                    if (!shows(editor)) {
                        log.append(QStringLiteral("%1 did not get e%2").arg(name(editor)).arg(edits));
                        editor = lastBy;
                    }
                }
            }
            if (offline)
                world.time->Advance(std::chrono::milliseconds(wait));
            edit(editor,
                 offline ? QStringLiteral(" offline, %1 s later, without pulling").arg(wait / 1000) : QString());
            if (offline) {
                devices[editor]->network->link = Link::Fine;
                log.append(name(editor) + QStringLiteral(": network back"));
                sync(editor);
                // Later than every stamp the server holds: it wins at once, not only once a later
                // edit follows it.
                if (devices[editor]->store->PendingCount() == 0) {
                    ++offlineChecks;
                    if (ServerNotes(*world.store, world.Account(), lastTarget) != last)
                        return QStringLiteral("e%1, made offline after every stamp the server took, lost to %2")
                            .arg(edits)
                            .arg(ServerNotes(*world.store, world.Account(), lastTarget).left(12));
                }
            }
        } else if (pick < 36) {
            sync(d);
        } else if (pick < 42) {
            editBehindLossyLink(d, lossyDue);
        } else if (pick < 55) {
            // A device's clock set ahead, behind, right, back from where it was, or, twice as often,
            // right while the device is offline (a laptop waking: the time service runs before the
            // network is back).
            SkewedTime& deviceTime = *times[std::size_t(d)];
            const std::int64_t was = deviceTime.offsetMs.load();
            QString what;
            switch (random.bounded(9)) {
            case 0:
                deviceTime.offsetMs = offsets[4 + random.bounded(5)];
                what = QStringLiteral("ahead");
                break;
            case 1:
                deviceTime.offsetMs = offsets[random.bounded(3)];
                what = QStringLiteral("behind");
                break;
            case 2:
                deviceTime.offsetMs = 0;
                what = QStringLiteral("fixed");
                break;
            case 3:
                deviceTime.offsetMs = was - std::int64_t(60'000 + random.bounded(3'540'000));
                what = QStringLiteral("set back");
                break;
            case 4:
                // It synced last before it went to sleep; the time service set it back as it woke.
                sync(d);
                devices[std::size_t(d)]->network->link = Link::Down;
                deviceTime.offsetMs = was - std::int64_t(60'000 + random.bounded(3'540'000));
                what = QStringLiteral("set back while offline");
                break;
            case 5: {
                // It drifts ahead by small steps and syncs after each, a write of its own going up
                // each time: never further from its last synced stamp than the tolerance.
                editsFollow((d + 1) % count);
                const int rounds = 3 + int(random.bounded(10));
                for (int r = 0; r < rounds; ++r) {
                    deviceTime.offsetMs += std::int64_t(10'000 + random.bounded(80'000));
                    world.time->Advance(std::chrono::seconds(5 + random.bounded(35)));
                    devices[std::size_t(d)]->SetOtherTitle(QStringLiteral("\"drift %1\"").arg(r));
                    sync(d);
                }
                what = QStringLiteral("drifted ahead in %1 steps").arg(rounds);
                break;
            }
            default:
                // It synced last before it went to sleep.
                sync(d);
                devices[std::size_t(d)]->network->link = Link::Down;
                deviceTime.offsetMs = 0;
                what = QStringLiteral("fixed while offline");
                break;
            }
            log.append(QStringLiteral("%1: clock %2, off by %3 s").arg(name(d), what).arg(deviceTime.offsetMs / 1000));
        } else if (pick < 64) {
            // The server's clock set back (a restored machine, a time service catching up) while
            // the devices go on editing, or running ahead (it takes the stamps of devices ahead as
            // far), or set back by less than the tolerance from wherever it stands (a time service
            // trimming a clock that ran fast), or put right while the server runs; or it runs ahead
            // a while, the devices online following it and writing, and is then put right while it
            // runs or set back by less than the tolerance (the stamps taken meanwhile stay held);
            // or the server restarts, with its clock as it stands or set back first (it then starts
            // behind the stamps it holds). A device then goes offline around it, as around a faulty
            // party.
            const quint32 fault = random.bounded(10);
            const auto move = [&](std::int64_t off, bool restart, const QString& what) {
                if (const QString wrong = moveServerClock(off, restart); !wrong.isEmpty())
                    return what + QStringLiteral(": ") + wrong;
                log.append(what + QStringLiteral(", its time %1 s off").arg(serverOff / 1000));
                return QString();
            };
            const std::int64_t was = world.serverTime->offsetMs.load();
            QString wrong;
            if (fault >= 8) {
                const std::int64_t off =
                    fault == 9 && was == 0 ? -std::int64_t(60'000 + random.bounded(3'540'000)) : was;
                wrong = move(off, true, QStringLiteral("server restarts, its clock off by %1 s").arg(off / 1000));
            } else if (fault >= 5) {
                const std::int64_t ahead = std::int64_t(600'000 + random.bounded(6'600'000));
                wrong = move(ahead, false, QStringLiteral("server clock ahead %1 s").arg(ahead / 1000));
                for (int i = 0; i < count && wrong.isEmpty(); ++i)
                    if (devices[std::size_t(i)]->network->link != Link::Down) {
                        world.time->Advance(std::chrono::seconds(5 + random.bounded(55)));
                        devices[std::size_t(i)]->SetOtherTitle(QStringLiteral("\"while ahead %1\"").arg(i));
                        sync(i);
                    }
                // One of them, not the one that goes offline after the change, edits the notes as
                // well if it holds the edit before; two times in three the server takes the edit and
                // the device's answer is lost: it keeps the edit pending and follows the server's
                // time from before the change until an answer tells it otherwise. It then edits
                // again after the change, before any answer has told it the server's new time.
                const int writer = (d + 1 + int(random.bounded(count - 1))) % count;
                Device& w = *devices[std::size_t(writer)];
                bool lostBefore = false;
                if (wrong.isEmpty() && w.network->link != Link::Down && (lastBy < 0 || shows(writer))) {
                    const Link before = w.network->link.load();
                    lostBefore = random.bounded(3) != 0;
                    if (lostBefore)
                        makeLossy(writer);
                    world.time->Advance(std::chrono::seconds(5 + random.bounded(25)));
                    edit(writer, QStringLiteral(" while the server's clock is ahead"));
                    sync(writer);
                    w.network->link = before;
                }
                if (wrong.isEmpty() && fault == 7) {
                    const std::int64_t step = std::int64_t(10'000 + random.bounded(280'000));
                    wrong = move(ahead - step, false,
                                 QStringLiteral("server clock back %1 s, under the tolerance").arg(step / 1000));
                } else if (wrong.isEmpty()) {
                    wrong = move(0, false, QStringLiteral("server clock put right while it runs"));
                }
                if (wrong.isEmpty() && lostBefore) {
                    world.time->Advance(std::chrono::seconds(5 + random.bounded(55)));
                    edit(writer, QStringLiteral(" again, before an answer told it the server's time"));
                }
            } else if (fault == 4) {
                const std::int64_t step = std::int64_t(10'000 + random.bounded(280'000));
                wrong = move(was - step, false,
                             QStringLiteral("server clock back %1 s, under the tolerance").arg(step / 1000));
            } else if (was != 0) {
                wrong = move(0, false,
                             QStringLiteral("server clock put right while it runs, from %1 s off").arg(was / 1000));
            } else if (fault % 4 == 2) {
                const std::int64_t back = std::int64_t(60'000 + random.bounded(3'540'000));
                wrong = move(-back, false, QStringLiteral("server clock back %1 s").arg(back / 1000));
            } else if (fault % 4 == 3) {
                const std::int64_t ahead = std::int64_t(600'000 + random.bounded(6'600'000));
                wrong = move(ahead, false, QStringLiteral("server clock ahead %1 s").arg(ahead / 1000));
            } else {
                wrong = move(0, false, QStringLiteral("server clock right"));
            }
            if (!wrong.isEmpty())
                return wrong;
            editsFollow(d);
        } else if (pick < 69) {
            // The faulty client pushes again and again, a few seconds apart, each stamp just under
            // the bound it sees.
            editsFollow(d);
            const int pushes = 5 + int(random.bounded(46));
            int taken = 0;
            for (int p = 0; p < pushes; ++p) {
                taken += pusher.Push() ? 1 : 0;
                world.time->Advance(std::chrono::milliseconds(10 + random.bounded(2'000)));
            }
            log.append(QStringLiteral("a faulty client pushes %1 stamps just under the bound, %2 taken")
                           .arg(pushes)
                           .arg(taken));
        } else if (pick < 75) {
            const int seconds = 1 + int(random.bounded(400));
            world.time->Advance(std::chrono::seconds(seconds));
            log.append(QStringLiteral("%1 s pass").arg(seconds));
        } else if (pick < 84) {
            const Link link = Link(random.bounded(4));
            if (link == Link::Lossy) {
                makeLossy(d);
            } else {
                devices[std::size_t(d)]->network->link = link;
                log.append(name(d) + (link == Link::Fine ? QStringLiteral(": network fine")
                                      : link == Link::Breaks
                                          ? QStringLiteral(": network breaks large uploads")
                                          : QStringLiteral(": network answers 413 to large uploads")));
            }
        } else if (pick < 100) {
            devices[std::size_t(d)]->Restart();
            follows[std::size_t(d)] = {std::nullopt};
            log.append(QStringLiteral("restart %1").arg(name(d)));
        } else if (const QString wrong = editBehindBreakingUpload(d, heldBackDue); !wrong.isEmpty()) {
            return wrong;
        }
    }
    if (edits == 0)
        edit(0, QString());
    if (offlineChecks == 0)
        return QStringLiteral("no offline edit could be checked");
    if (lostTakenNotes() == 0)
        return QStringLiteral("no answer to a push of an edit the server took was lost");
    if (heldBackRefused == 0)
        return QStringLiteral("no long note was held back while the server refused a later edit of its device");
    int lostAnswers = 0;
    int lostTaken = 0;
    for (const auto& device : devices) {
        lostAnswers += device->lost->answers.load();
        lostTaken += device->lost->taken.load();
    }
    log.append(QStringLiteral("answers lost: %1, of pushes the server took %2, of those holding an edit %3 (%4 "
                              "forced tries); edits made over an edit of their own whose answer was lost: %5; the "
                              "server's time stepped back over one: %6; long notes held back while a later edit "
                              "was refused: %7 (%8 forced tries)")
                   .arg(lostAnswers)
                   .arg(lostTaken)
                   .arg(lostTakenNotes())
                   .arg(lossyTries)
                   .arg(afterLostAnswer)
                   .arg(backOverLostAnswer)
                   .arg(heldBackRefused)
                   .arg(heldBackTries));
    ::testing::Test::RecordProperty("lost_taken_edits", lostTakenNotes());
    ::testing::Test::RecordProperty("lossy_forced_tries", lossyTries);
    ::testing::Test::RecordProperty("edits_after_lost_answer", afterLostAnswer);
    ::testing::Test::RecordProperty("server_back_over_lost_answer", backOverLostAnswer);
    ::testing::Test::RecordProperty("held_back_while_refused", heldBackRefused);
    ::testing::Test::RecordProperty("held_back_forced_tries", heldBackTries);

    // The server's clock is put right and the networks are mended; every program starts again, which
    // offers what was set aside once more, and syncs until nothing is left.
    if (const QString wrong = moveServerClock(0, false); !wrong.isEmpty())
        return QStringLiteral("server clock put right at the end: ") + wrong;
    for (int i = 0; i < count; ++i) {
        devices[std::size_t(i)]->network->link = Link::Fine;
        devices[std::size_t(i)]->Restart();
        follows[std::size_t(i)] = {std::nullopt};
    }
    log.append(QStringLiteral("server clock right, networks fine, every device restarts"));
    for (int round = 0; round < 6; ++round) {
        bool left = round == 0;
        for (int i = 0; i < count; ++i)
            left = left || devices[std::size_t(i)]->store->PendingCount() > 0 ||
                   devices[std::size_t(i)]->store->SetAsideCount() > 0;
        if (!left)
            break;
        for (int i = 0; i < count; ++i)
            sync(i);
    }
    for (int i = 0; i < count; ++i)
        sync(i);
    for (int i = 0; i < count; ++i)
        if (devices[std::size_t(i)]->store->PendingCount() != 0)
            return QStringLiteral("%1 still has %2 pending")
                .arg(name(i))
                .arg(devices[std::size_t(i)]->store->PendingCount());

    // No edit ends above a later one that a device showed above it: no copy of the earlier edit,
    // on the server or a device, lies above any copy of the later one.
    QList<Device*> all;
    for (const auto& device : devices)
        all.append(device.get());
    const std::map<int, std::set<QString>> copies = CopiesOfEdits(world, all);
    for (const auto& [pair, device] : seenInOrder)
        if (const QString above = CopyAbove(copies, pair.first, pair.second); !above.isEmpty())
            return above + QStringLiteral(", which %1 showed above it").arg(device);

    const QStringList wrong = WrongAt(world, folder.Path(), all, lastOf, ids.back());
    if (wrong.isEmpty())
        return {};
    QStringList expected;
    for (const QString& value : lastOf)
        if (!value.isNull())
            expected.append(QStringLiteral("e%1").arg(EditNumber(value)));
    return QStringLiteral("expected %1: %2").arg(expected.join(QStringLiteral(", ")), wrong.join(QStringLiteral("; ")));
}

} // namespace

// One sequence a test, so that they run side by side and a failure names its seed and the order of
// its device ids; everything random in it comes from the seed.
class LastEditWinsSequence : public ::testing::TestWithParam<std::tuple<quint32, IdOrder>> {};

TEST_P(LastEditWinsSequence, TheLastEditIsTheValueEverywhereWhateverTheClocksAndTheNetworkDo)
{
    const auto [seed, order] = GetParam();
    QStringList log;
    const QString wrong = RunSequence(seed, order, log);
    EXPECT_TRUE(wrong.isEmpty()) << "seed " << seed << (order == IdOrder::Ascending ? " (ids ascending)" : " (ids descending)")
                                 << ": " << wrong.toStdString() << "\n  "
                                 << log.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, LastEditWinsSequence,
                         ::testing::Combine(::testing::Range<quint32>(1, Seeds + 1),
                                            ::testing::Values(IdOrder::Ascending, IdOrder::Descending)),
                         [](const ::testing::TestParamInfo<std::tuple<quint32, IdOrder>>& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == IdOrder::Ascending ? "_IdsAscending"
                                                                                   : "_IdsDescending");
                         });

// As it was seen: A's clock ahead within the server's tolerance, B's beyond it. B pulls A's project
// (its clock is corrected) and its program quits; A edits the title (the server takes it, stamped
// ahead); B's program starts again, its correction forgotten, and edits the title before its first
// sync. B's edit is stamped above A's, refused, and re-stamped: above the greatest stamp the
// refusal states the account held, A's edit, which B has not pulled. B's edit, the later one, wins
// everywhere, whichever device id is the greater.
struct RefusedAfterUnseenCase {
    const char* Name;
    std::int64_t AheadA;
    std::int64_t AheadB;
    std::chrono::milliseconds Between;
    IdOrder Order;
};

class LastEditWinsRefusedAfterUnseen : public ::testing::TestWithParam<RefusedAfterUnseenCase> {};

TEST_P(LastEditWinsRefusedAfterUnseen, ARefusedEditStaysAboveEveryEditTheServerHeldWhenItRefused)
{
    const RefusedAfterUnseenCase& c = GetParam();
    const QString low = QStringLiteral("1a0000000001");
    const QString high = QStringLiteral("fa0000000002");
    TempFolder folder;
    World world(folder.Path());
    Device a(folder.Path() + QStringLiteral("/a"), world.Address(), world.DeviceTime(c.AheadA), std::nullopt,
             c.Order == IdOrder::Ascending ? low : high);
    Device b(folder.Path() + QStringLiteral("/b"), world.Address(), world.DeviceTime(c.AheadB), std::nullopt,
             c.Order == IdOrder::Ascending ? high : low);
    a.client->Register(Email, Password);
    a.client->CompleteSignIn(a.client->Authenticate(Email, Password));
    b.client->CompleteSignIn(b.client->Authenticate(Email, Password));

    a.Set(ProjectTitle, QStringLiteral("\"first\""));
    ASSERT_EQ(a.Sync(), u"ok");
    ASSERT_EQ(b.Sync(), u"ok");
    ASSERT_EQ(b.Get(ProjectTitle), u"\"first\"");
    b.Close();

    world.time->Advance(std::chrono::seconds(2));
    a.Set(ProjectTitle, QStringLiteral("\"A-earlier\""));
    ASSERT_EQ(a.Sync(), u"ok");
    ASSERT_EQ(ServerNotes(*world.store, world.Account(), ProjectTitle), u"\"A-earlier\"");

    world.time->Advance(c.Between);
    b.Open();
    b.Set(ProjectTitle, QStringLiteral("\"B-later\""));
    const int refusedBefore = b.clockAhead->load();
    EXPECT_EQ(b.Sync(), u"ok");
    EXPECT_EQ(b.clockAhead->load(), refusedBefore + 1) << "B's edit was not refused: the case no longer holds";
    EXPECT_EQ(a.Sync(), u"ok");
    EXPECT_EQ(b.Sync(), u"ok");
    EXPECT_EQ(WrongAt(world, folder.Path(), {&a, &b}, {QString(), QString(), QStringLiteral("\"B-later\"")}),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastEditWinsRefusedAfterUnseen,
    ::testing::Values(RefusedAfterUnseenCase{"A240sB400s1s", 240'000, 400'000, std::chrono::seconds(1), IdOrder::Ascending},
                      RefusedAfterUnseenCase{"A240sB400s1s", 240'000, 400'000, std::chrono::seconds(1), IdOrder::Descending},
                      RefusedAfterUnseenCase{"A290sB20min3s", 290'000, 1'200'000, std::chrono::seconds(3), IdOrder::Ascending},
                      RefusedAfterUnseenCase{"A290sB20min3s", 290'000, 1'200'000, std::chrono::seconds(3), IdOrder::Descending}),
    [](const ::testing::TestParamInfo<RefusedAfterUnseenCase>& info) {
        return std::string(info.param.Name) + (info.param.Order == IdOrder::Ascending ? "_IdsAscending" : "_IdsDescending");
    });

// As it was seen: a device an hour behind pulls another device's edit, the program restarts, and
// the device edits the same field. Its edit is the later one and wins everywhere.
TEST(LastEditWins, AnEditAfterARestartWinsOverAnEditPulledBeforeIt)
{
    TempFolder folder;
    World world(folder.Path());
    Device a(folder.Path() + QStringLiteral("/a"), world.Address(), world.DeviceTime(-3'600'000));
    Device b(folder.Path() + QStringLiteral("/b"), world.Address(), world.DeviceTime(0));
    a.client->Register(Email, Password);
    a.client->CompleteSignIn(a.client->Authenticate(Email, Password));
    b.client->CompleteSignIn(b.client->Authenticate(Email, Password));

    b.SetNotes(QStringLiteral("\"from B\""));
    ASSERT_EQ(b.Sync(), u"ok");
    ASSERT_EQ(a.Sync(), u"ok");
    ASSERT_EQ(a.Notes(), u"\"from B\"");
    a.Restart();
    world.time->Advance(std::chrono::seconds(5));
    a.SetNotes(QStringLiteral("\"from A\""));
    EXPECT_EQ(a.Sync(), u"ok");
    EXPECT_EQ(b.Sync(), u"ok");
    EXPECT_EQ(WrongAt(world, folder.Path(), {&a, &b}, QStringLiteral("\"from A\"")), QStringList());
}

// As it was seen: a device three minutes ahead (within the server's tolerance) writes the notes; a
// device ten minutes ahead, not yet corrected, pulls them and edits them; the server refuses the
// edit and it is re-stamped to the server's time. It stays the later edit everywhere.
TEST(LastEditWins, AnEditRestampedAfterARefusalStaysAboveTheEditItFollowed)
{
    TempFolder folder;
    World world(folder.Path());
    Device c(folder.Path() + QStringLiteral("/c"), world.Address(), world.DeviceTime(180'000));
    Device a(folder.Path() + QStringLiteral("/a"), world.Address(), world.DeviceTime(600'000));
    c.client->Register(Email, Password);
    c.client->CompleteSignIn(c.client->Authenticate(Email, Password));
    a.client->CompleteSignIn(a.client->Authenticate(Email, Password));

    c.SetNotes(QStringLiteral("\"from C\""));
    ASSERT_EQ(c.Sync(), u"ok");
    ASSERT_EQ(a.Sync(), u"ok");
    ASSERT_EQ(a.Notes(), u"\"from C\"");
    world.time->Advance(std::chrono::seconds(2));
    a.SetNotes(QStringLiteral("\"from A\""));
    EXPECT_EQ(a.Sync(), u"ok");
    EXPECT_LT((a.clock->Now() - a.clock->UncorrectedNow()), -590'000); // the server did correct it
    EXPECT_EQ(c.Sync(), u"ok");
    EXPECT_EQ(WrongAt(world, folder.Path(), {&a, &c}, QStringLiteral("\"from A\"")), QStringList());
}

// As it was seen: the server's clock runs ten minutes ahead and A, its clock right, follows it. A
// writes the notes; the server takes the edit, but a gateway's page comes back in place of the
// answer, so the edit stays pending on A. The server's clock is put right (while it runs, or with a
// restart), and A, not yet told, edits the notes again 20 s later: the server refuses the new
// stamp, which lies past its time. A's later edit stays above every copy of its earlier one, and is
// the value on A, B, the server and a device that joins afterwards; also when the answer arrives.
TEST(LastEditWins, ALaterEditStaysAboveAnEarlierOneWhoseAnswerWasLost)
{
    struct Case {
        const char* name;
        bool answerLost;
        bool restart; // the server restarts with its clock put right
    };
    const Case cases[] = {
        {"answer lost, clock put right while the server runs", true, false},
        {"answer lost, the server restarts with its clock put right", true, true},
        {"answer arrives, clock put right while the server runs", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        World world(folder.Path());
        Device a(folder.Path() + QStringLiteral("/a"), world.Address(), world.DeviceTime(0));
        Device b(folder.Path() + QStringLiteral("/b"), world.Address(), world.DeviceTime(0));
        a.client->Register(Email, Password);
        a.client->CompleteSignIn(a.client->Authenticate(Email, Password));
        b.client->CompleteSignIn(b.client->Authenticate(Email, Password));

        world.serverTime->offsetMs = 600'000;
        ASSERT_EQ(a.Sync(), u"ok");
        ASSERT_EQ(b.Sync(), u"ok");
        ASSERT_NEAR(double(a.clock->Now() - world.Now()), 600'000.0, 1'000.0); // A follows the server

        world.time->Advance(std::chrono::seconds(5));
        if (c.answerLost) {
            a.network->link = Link::Lossy;
            a.network->lostAs = Lost::GatewayPage;
        }
        a.SetNotes(Value(1, false));
        const QString synced = a.Sync();
        a.network->link = Link::Fine;
        ASSERT_EQ(ServerNotes(*world.store, world.Account()), Value(1, false));
        if (c.answerLost) {
            ASSERT_NE(synced, u"ok");
            ASSERT_EQ(a.lost->takenNotes.load(), 1);
            ASSERT_TRUE(HoldsTakenEdit(*a.store, *world.store, world.Account()));
        } else {
            ASSERT_EQ(synced, u"ok");
        }

        world.serverTime->offsetMs = 0;
        if (c.restart)
            world.RestartServer();
        ASSERT_EQ(world.core->Clock().NowMs(), world.Now());
        world.time->Advance(std::chrono::seconds(20));
        a.SetNotes(Value(2, false));
        EXPECT_EQ(a.Sync(), u"ok");
        EXPECT_EQ(a.store->PendingCount(), 0);
        EXPECT_EQ(b.Sync(), u"ok");
        EXPECT_EQ(CopyAbove(CopiesOfEdits(world, {&a, &b}), 1, 2), QString());
        EXPECT_EQ(WrongAt(world, folder.Path(), {&a, &b}, Value(2, false)), QStringList());
    }
}

// As it was seen: a laptop ten minutes ahead is corrected by the server, then its clock is fixed.
// From its next sync (whose answer states the server's time) or its next start it stamps true
// time: another device edits the notes, two minutes later the laptop edits them before pulling,
// and the laptop's edit, the later one, wins everywhere.
TEST(LastEditWins, ADeviceWhoseClockWasFixedStampsTrueTimeFromItsNextSyncOrStart)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "next start" : "next sync");
        TempFolder folder;
        World world(folder.Path());
        const auto laptopTime = world.DeviceTime(600'000);
        Device a(folder.Path() + QStringLiteral("/a"), world.Address(), laptopTime);
        Device b(folder.Path() + QStringLiteral("/b"), world.Address(), world.DeviceTime(0));
        a.client->Register(Email, Password);
        a.client->CompleteSignIn(a.client->Authenticate(Email, Password));
        b.client->CompleteSignIn(b.client->Authenticate(Email, Password));
        a.SetNotes(QStringLiteral("\"first\""));
        ASSERT_EQ(a.Sync(), u"ok");
        ASSERT_LT((a.clock->Now() - a.clock->UncorrectedNow()), -590'000);

        laptopTime->offsetMs = 0;
        world.time->Advance(std::chrono::seconds(10));
        if (restart)
            a.Restart();
        else
            ASSERT_EQ(a.Sync(), u"ok");
        EXPECT_EQ((a.clock->Now() - a.clock->UncorrectedNow()), 0);
        EXPECT_FALSE(a.store->Meta(QStringLiteral("clock_offset_ms")).has_value());

        world.time->Advance(std::chrono::seconds(30));
        b.SetNotes(QStringLiteral("\"from B\""));
        ASSERT_EQ(b.Sync(), u"ok");
        world.time->Advance(std::chrono::seconds(120));
        a.SetNotes(QStringLiteral("\"from A\""));
        const QString stamp = a.store->ReadJournalPage(0, 100).last().Operation.Hlc;
        EXPECT_NEAR(double(Quillmere::Tasks::Sync::Core::HlcStamp::Parse(stamp).Milliseconds), double(world.Now()),
                    2'000.0);
        EXPECT_EQ(a.Sync(), u"ok");
        EXPECT_EQ(b.Sync(), u"ok");
        EXPECT_EQ(WrongAt(world, folder.Path(), {&a, &b}, QStringLiteral("\"from A\"")), QStringList());
    }
}

// As it was seen: a laptop ten minutes ahead is corrected by the server; a minute later its link
// goes down and its wall clock is set at the same moment (it woke from sleep, and the time service
// ran before the network came back). Another device edits the notes; 30 s later the laptop edits
// them offline.
// When its link returns, the laptop's edit, the later one, is the value everywhere: the corrected
// clock kept true time, whatever the wall clock was set to and however long the laptop slept.
TEST(LastEditWins, AnEditMadeOfflineAfterTheWallClockWasSetFollowsTrueTime)
{
    struct Case {
        const char* name;
        std::chrono::seconds sleep; // after the minute, before the link goes down
        std::int64_t setTo;         // the laptop's wall clock then, off true time by this much
    };
    const Case cases[] = {
        {"fixed at once", std::chrono::seconds(0), 0},
        {"fixed after an hour's sleep", std::chrono::hours(1), 0},
        {"set an hour behind", std::chrono::seconds(0), -3'600'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        World world(folder.Path());
        const auto laptopTime = world.DeviceTime(600'000);
        Device a(folder.Path() + QStringLiteral("/a"), world.Address(), laptopTime);
        Device b(folder.Path() + QStringLiteral("/b"), world.Address(), world.DeviceTime(0));
        a.client->Register(Email, Password);
        a.client->CompleteSignIn(a.client->Authenticate(Email, Password));
        b.client->CompleteSignIn(b.client->Authenticate(Email, Password));
        a.SetNotes(QStringLiteral("\"first\""));
        ASSERT_EQ(a.Sync(), u"ok");
        ASSERT_LT((a.clock->Now() - a.clock->UncorrectedNow()), -590'000);

        world.time->Advance(std::chrono::minutes(1) + c.sleep);
        a.network->link = Link::Down;
        laptopTime->offsetMs = c.setTo;
        EXPECT_NE(a.Sync(), u"ok"); // no server answer reaches it
        b.SetNotes(QStringLiteral("\"from B\""));
        ASSERT_EQ(b.Sync(), u"ok");
        world.time->Advance(std::chrono::seconds(30));
        a.SetNotes(QStringLiteral("\"from A\""));
        const QString stamp = a.store->ReadJournalPage(0, 100).last().Operation.Hlc;
        EXPECT_NEAR(double(Quillmere::Tasks::Sync::Core::HlcStamp::Parse(stamp).Milliseconds), double(world.Now()),
                    2'000.0);

        a.network->link = Link::Fine;
        EXPECT_EQ(a.Sync(), u"ok");
        EXPECT_EQ(b.Sync(), u"ok");
        EXPECT_EQ(WrongAt(world, folder.Path(), {&a, &b}, QStringLiteral("\"from A\"")), QStringList());
    }
}

// As it was seen: the server's clock runs an hour ahead and both devices, their clocks right,
// follow it; B's edit of the notes is taken an hour ahead. The clock is put right while the server
// runs: the server states true time at once, and each device drops its correction at its next answer.
// A goes offline. B, which holds the stamp from while the server ran ahead, edits again: its edit
// follows that stamp's millisecond. Once true time has passed the greatest stamp the account holds,
// A edits offline; when its link comes back its edit, the later one, wins at the server at once and
// everywhere.
TEST(LastEditWins, AnOfflineEditWinsOnceTrueTimePassesWhatTheServerTookWhileItsClockRanAhead)
{
    TempFolder folder;
    World world(folder.Path());
    Device a(folder.Path() + QStringLiteral("/a"), world.Address(), world.DeviceTime(0));
    Device b(folder.Path() + QStringLiteral("/b"), world.Address(), world.DeviceTime(0));
    a.client->Register(Email, Password);
    a.client->CompleteSignIn(a.client->Authenticate(Email, Password));
    b.client->CompleteSignIn(b.client->Authenticate(Email, Password));
    const auto stampOf = [](Device& device) {
        return Quillmere::Tasks::Sync::Core::HlcStamp::Parse(
            device.store->ReadJournalPage(0, 1'000'000).last().Operation.Hlc);
    };

    world.serverTime->offsetMs = 3'600'000;
    ASSERT_EQ(a.Sync(), u"ok");
    ASSERT_EQ(b.Sync(), u"ok");
    b.SetNotes(QStringLiteral("\"while ahead\""));
    const std::int64_t held = stampOf(b).Milliseconds;
    EXPECT_NEAR(double(held - world.Now()), 3'600'000.0, 1'000.0);
    ASSERT_EQ(b.Sync(), u"ok");
    ASSERT_EQ(a.Sync(), u"ok");
    ASSERT_EQ(a.Notes(), u"\"while ahead\"");

    world.time->Advance(std::chrono::seconds(30));
    world.serverTime->offsetMs = 0;
    EXPECT_EQ(world.core->Clock().NowMs(), world.Now());
    for (Device* device : {&a, &b}) {
        EXPECT_EQ(device->Sync(), u"ok");
        EXPECT_EQ(device->clock->Now(), world.Now());
    }
    a.network->link = Link::Down;

    world.time->Advance(std::chrono::seconds(10));
    b.SetNotes(QStringLiteral("\"from B\""));
    EXPECT_EQ(stampOf(b).Milliseconds, held);
    ASSERT_EQ(b.Sync(), u"ok");
    const std::int64_t greatest = world.store->GreatestStamp(world.Account())
                                      .value_or(Quillmere::Tasks::Sync::Core::StampPosition{})
                                      .Milliseconds;
    ASSERT_GE(greatest, held);

    world.time->Advance(std::chrono::milliseconds(greatest - world.Now() + 10'000));
    a.SetNotes(QStringLiteral("\"from A\""));
    EXPECT_NEAR(double(stampOf(a).Milliseconds), double(world.Now()), 1'000.0);
    a.network->link = Link::Fine;
    EXPECT_EQ(a.Sync(), u"ok");
    EXPECT_EQ(ServerNotes(*world.store, world.Account()), u"\"from A\"");
    EXPECT_EQ(b.Sync(), u"ok");
    EXPECT_EQ(WrongAt(world, folder.Path(), {&a, &b}, QStringLiteral("\"from A\"")), QStringList());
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
    // The correction holds while the program runs (the clock is still ahead), and only then.
    EXPECT_LT((a.clock->Now() - a.clock->UncorrectedNow()), -590'000);
    EXPECT_FALSE(a.store->Meta(QStringLiteral("clock_offset_ms")).has_value());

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
