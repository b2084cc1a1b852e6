// Real devices against the real server, with what used to stop a device syncing for good: an
// operation in the server's journal that no device can apply, a push larger than the server takes,
// and a network that resets large uploads for a while. Every other operation must still arrive,
// and what was set aside is counted.
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>

using namespace Quillmere::Testing;
using Quillmere::Tasks::Sync::Client::DeviceClock;
using Quillmere::Tasks::Sync::Client::SetAsideDirection;
using Quillmere::Tasks::Sync::Client::SyncStatus;

namespace {

// A network in front of the server that resets every upload over 64 KiB while told to, before
// the server sees any of it.
class ResettingNetwork final : public Quillmere::Foundation::IHttpTransport {
public:
    explicit ResettingNetwork(std::shared_ptr<Quillmere::Foundation::IHttpTransport> inner) : m_inner(std::move(inner))
    {
    }
    QFuture<Quillmere::Foundation::HttpResponse> SendAsync(Quillmere::Foundation::HttpRequest request,
                                                           std::stop_token token,
                                                           std::optional<std::chrono::milliseconds> deadline) override
    {
        if (resetting && request.Body.size() > 64 * 1024) {
            ++resets;
            return Quillmere::Foundation::Async::FromException<Quillmere::Foundation::HttpResponse>(
                std::make_exception_ptr(Quillmere::Foundation::HttpRequestError(QStringLiteral("Connection reset by peer"))));
        }
        return m_inner->SendAsync(std::move(request), token, deadline);
    }

    std::atomic<bool> resetting{true};
    std::atomic<int> resets{0};

private:
    std::shared_ptr<Quillmere::Foundation::IHttpTransport> m_inner;
};

// The op ids of the device's pending operations.
QSet<QString> PendingIds(SyncDevice& device)
{
    QSet<QString> ids;
    for (const auto& operation : device.store->PendingOperations(1000))
        ids.insert(operation.OpId);
    return ids;
}

const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");

// The server over a SQLite file on a free loopback port, with the options the case needs.
struct Server {
    Server(const QString& folder, Quillmere::Tasks::SyncServer::SyncServerOptions options)
    {
        store = std::make_shared<Quillmere::Tasks::SyncServer::SqliteServerStore>(folder + QStringLiteral("/server/sync.db"));
        core = std::make_shared<Quillmere::Tasks::SyncServer::SyncServerCore>(store, std::move(options));
        host = std::make_unique<Quillmere::Tasks::SyncServer::SyncServerHost>(core, QHostAddress::LocalHost, 0);
    }
    QUrl Address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(host->Port())); }
    QString Account() { return store->AccountIds().value(0); }

    std::shared_ptr<Quillmere::Tasks::SyncServer::SqliteServerStore> store;
    std::shared_ptr<Quillmere::Tasks::SyncServer::SyncServerCore> core;
    std::unique_ptr<Quillmere::Tasks::SyncServer::SyncServerHost> host;
};

class SyncClientResilienceTest : public ::testing::Test {
protected:
    void Open(Quillmere::Tasks::SyncServer::SyncServerOptions options)
    {
        server = std::make_unique<Server>(folder.Path(), std::move(options));
        a = std::make_unique<SyncDevice>(QStringLiteral("Laptop"), server->Address());
        b = std::make_unique<SyncDevice>(QStringLiteral("Phone"), server->Address());
        a->Register(Email, Password);
        a->SignIn(Email, Password);
        b->SignIn(Email, Password);
        ASSERT_TRUE(a->client->IsSignedIn());
        ASSERT_TRUE(b->client->IsSignedIn());
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        server.reset();
    }
    void StartBoth()
    {
        a->client->Start();
        b->client->Start();
        ASSERT_TRUE(WaitUntil([&] { return server->core->WaitingPulls() == 2; }))
            << "waiting pulls: " << server->core->WaitingPulls();
    }

    TempFolder folder;
    std::unique_ptr<Server> server;
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;
};

TEST_F(SyncClientResilienceTest, AnOperationNoDeviceCanApplyIsSetAsideAndEveryLaterOneArrives)
{
    Open(Quillmere::Tasks::SyncServer::SyncServerOptions::ForTests());
    a->SetTitle(QStringLiteral("t1"), QStringLiteral("before"));
    StartBoth();
    ASSERT_TRUE(WaitUntil([&] { return b->Field(QStringLiteral("t1"), QStringLiteral("title")) == u"\"before\""; }));

    // Stored behind the server's own checks, as an older server would have taken it: a title no
    // device can read as a number.
    DeviceClock foreign(QStringLiteral("badc0ffee000"));
    const auto poisoned = foreign.Stamp(QStringLiteral("todo"), QStringLiteral("t1"), QStringLiteral("title"),
                                        QStringLiteral("1e999"));
    server->store->Append(server->Account(), {poisoned}, QDateTime::currentMSecsSinceEpoch());

    // Edits from both devices after it, in several pushes.
    for (int i = 0; i < 5; ++i) {
        a->SetTitle(QStringLiteral("a%1").arg(i), QStringLiteral("from laptop %1").arg(i));
        a->client->RequestSync();
    }
    b->SetTitle(QStringLiteral("b1"), QStringLiteral("from phone"));
    b->client->RequestSync();

    const auto arrived = [&] {
        for (int i = 0; i < 5; ++i)
            if (b->Field(QStringLiteral("a%1").arg(i), QStringLiteral("title")) != QStringLiteral("\"from laptop %1\"").arg(i))
                return false;
        return a->Field(QStringLiteral("b1"), QStringLiteral("title")) == u"\"from phone\"";
    };
    ASSERT_TRUE(WaitUntil(arrived)) << "cursor of the phone " << b->store->PullCursor() << ", of the server "
                                    << server->store->Cursor(server->Account()).MaxSeq;
    const std::int64_t last = server->store->Cursor(server->Account()).MaxSeq;
    for (SyncDevice* device : {a.get(), b.get()}) {
        ASSERT_TRUE(WaitUntil([&] {
            return device->store->PullCursor() == last && device->State().Status == SyncStatus::Idle &&
                   device->State().SetAsideCount == 1;
        })) << device->store->PullCursor() << " / " << last;
        const auto kept = device->store->SetAsideOperations();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].Direction, SetAsideDirection::Pull);
        EXPECT_EQ(kept[0].Operation.OpId, poisoned.OpId);
        EXPECT_EQ(kept[0].Operation.Field, u"title");
        EXPECT_FALSE(kept[0].Reason.isEmpty());
        // The title it would have replaced is still there.
        EXPECT_EQ(device->Field(QStringLiteral("t1"), QStringLiteral("title")), u"\"before\"");
        EXPECT_EQ(device->State().ErrorCode, std::nullopt);
    }
    EXPECT_EQ(ProjectionDifference(ProjectionRows(*a->store), ProjectionRows(*b->store)), QString());
}

TEST_F(SyncClientResilienceTest, ABatchOverTheServersLimitIsSplitAndOneOperationOverItIsSetAside)
{
    auto options = Quillmere::Tasks::SyncServer::SyncServerOptions::ForTests();
    options.MaxPushBodyBytes = 256 * 1024;
    Open(options);
    StartBoth();

    // 200 edits of a long note, made offline: together far over the limit, each well under it;
    // then one note over the limit on its own, and a small edit behind everything.
    for (int i = 0; i < 200; ++i)
        a->Edit({{QStringLiteral("todo"), QStringLiteral("note"), QStringLiteral("notes"),
                  QStringLiteral("\"%1 %2\"").arg(i).arg(QString(16 * 1024, u'n'))}});
    const QString huge = QStringLiteral("\"%1\"").arg(QString(400 * 1024, u'h'));
    a->Edit({{QStringLiteral("todo"), QStringLiteral("huge"), QStringLiteral("notes"), huge}});
    a->SetTitle(QStringLiteral("after"), QStringLiteral("behind the big ones"));
    ASSERT_GE(a->Pending(), 202);
    a->client->RequestSync();

    ASSERT_TRUE(WaitUntil([&] {
        return b->Field(QStringLiteral("after"), QStringLiteral("title")) == u"\"behind the big ones\"" &&
               a->Pending() == 0 && a->State().Status == SyncStatus::Idle;
    })) << "pending " << a->Pending() << ", state " << int(a->State().Status) << " "
        << a->State().ErrorCode.value_or(QString()).toStdString();
    EXPECT_EQ(b->Field(QStringLiteral("note"), QStringLiteral("notes")),
              QStringLiteral("\"199 %1\"").arg(QString(16 * 1024, u'n')));
    EXPECT_EQ(a->State().SetAsideCount, 1);
    const auto kept = a->store->SetAsideOperations();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Direction, SetAsideDirection::Push);
    EXPECT_EQ(kept[0].Operation.EntityId, u"huge");
    // Kept on the device that wrote it, never sent.
    EXPECT_EQ(a->Field(QStringLiteral("huge"), QStringLiteral("notes")), huge);
    EXPECT_EQ(b->Field(QStringLiteral("huge"), QStringLiteral("notes")), u"null");
    // Everything else the laptop wrote reached the server.
    int fromA = 0;
    for (const auto& stored : server->store->ReadAll(server->Account()).Operations)
        fromA += stored.Operation.Device == a->store->DeviceId() ? 1 : 0;
    EXPECT_EQ(fromA, a->store->JournalLength() - 1);
}

TEST_F(SyncClientResilienceTest, ALongNoteWhoseUploadsAreResetArrivesOnceTheNetworkLetsItThrough)
{
    Open(Quillmere::Tasks::SyncServer::SyncServerOptions::ForTests());
    std::shared_ptr<ResettingNetwork> network;
    a->network = [&network](std::shared_ptr<Quillmere::Foundation::IHttpTransport> real) {
        network = std::make_shared<ResettingNetwork>(std::move(real));
        return network;
    };
    a->retryBase = std::chrono::milliseconds(50);
    a->heldBackRetry = std::chrono::milliseconds(200);
    a->MakeClient();
    StartBoth();

    // A 300 KiB note, far under what the server takes, and a small edit behind it.
    const QString note = QStringLiteral("\"%1\"").arg(QString(300 * 1024, u'n'));
    a->Edit({{QStringLiteral("todo"), QStringLiteral("long"), QStringLiteral("notes"), note}});
    const QSet<QString> noteIds = PendingIds(*a);
    QString noteId;
    for (const auto& operation : a->store->PendingOperations(1000))
        if (operation.EntityId == u"long" && operation.Field == u"notes")
            noteId = operation.OpId;
    ASSERT_FALSE(noteId.isEmpty());
    a->SetTitle(QStringLiteral("after"), QStringLiteral("behind the note"));
    const QSet<QString> afterIds = PendingIds(*a) - noteIds;
    ASSERT_FALSE(afterIds.isEmpty());
    const std::int64_t written = a->Pending();
    a->client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return network->resets >= 4; }));
    // The note waits on this device, pending and not set aside, while the edit behind it arrives.
    ASSERT_TRUE(WaitUntil(
        [&] { return b->Field(QStringLiteral("after"), QStringLiteral("title")) == u"\"behind the note\""; }));
    // The phone can pull the edit as soon as the server has taken it, before the server's answer
    // is back here and recorded: wait for this device to acknowledge it.
    ASSERT_TRUE(WaitUntil([&] { return !PendingIds(*a).intersects(afterIds); }))
        << "pending " << a->Pending() << " of " << written;
    EXPECT_TRUE(PendingIds(*a).contains(noteId));
    EXPECT_EQ(a->store->SetAsideCount(), 0);
    EXPECT_GE(a->Pending(), 1);
    EXPECT_LT(a->Pending(), written);
    EXPECT_NE(b->Field(QStringLiteral("long"), QStringLiteral("notes")), note);

    network->resetting = false;
    ASSERT_TRUE(WaitUntil([&] {
        return b->Field(QStringLiteral("long"), QStringLiteral("notes")) == note &&
               b->Field(QStringLiteral("after"), QStringLiteral("title")) == u"\"behind the note\"";
    }));
    ASSERT_TRUE(WaitUntil([&] { return a->Pending() == 0 && a->State().Status == SyncStatus::Idle; }));
    EXPECT_EQ(a->store->SetAsideCount(), 0);
    EXPECT_EQ(a->State().SetAsideCount, 0);
    EXPECT_EQ(ProjectionDifference(ProjectionRows(*a->store), ProjectionRows(*b->store)), QString());
}

} // namespace
