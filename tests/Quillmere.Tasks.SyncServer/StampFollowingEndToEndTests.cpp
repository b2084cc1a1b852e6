// Following held stamps end to end: the real server on a clock the test shifts, devices on the
// program's own store, clock and sync client over the real transport. A device whose push the
// server took while a gateway handed it a 504 page instead of the answer keeps that edit's stamp
// when the server later refuses its next edit, so the later edit wins everywhere; and a stamp at
// the top of a held millisecond's counter stops no device's uploads.
#include "tests/Quillmere.Tasks.SyncServer/FaultyLink.h"
#include "tests/Quillmere.Tasks.SyncServer/FieldReads.h"
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>

#include <tuple>

using namespace Quillmere::Testing;
using namespace std::chrono_literals;
using Quillmere::Foundation::IHttpTransport;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::OperationDto;
using Quillmere::Tasks::Sync::Core::SyncJsonContext;

namespace {

const QString Email = QStringLiteral("kim@example.com");
const QString Password = QStringLiteral("correct horse");
constexpr std::int64_t TenMinutes = 600'000;

std::int64_t Correction(const SyncDevice& device)
{
    return device.clock->Now() - device.clock->UncorrectedNow();
}

bool FollowsTheServerAhead(const SyncDevice& device)
{
    return std::abs(Correction(device) - TenMinutes) < 60'000;
}

QString Notes(SyncDevice& device)
{
    return device.Field(QStringLiteral("p1"), QStringLiteral("notes"));
}

void EditNotes(SyncDevice& device, const QString& text)
{
    device.Edit({{QStringLiteral("todo"), QStringLiteral("p1"), QStringLiteral("notes"), Text(text)}});
}

} // namespace

// The server's clock runs ten minutes ahead and A (its own clock right) follows it. A writes p1's
// notes "v1"; the server takes it, but A receives a gateway's 504 page in place of the answer (and
// its link then drops), so v1 stays pending on A. The server's clock is put right while it runs (or
// at a restart); A, not yet told, writes "v2" 20 s later and comes back. The server refuses v2 alone
// (v1 it holds); A re-stamps v2 above v1 and leaves v1 as it was, so "v2" is p1's notes on A, on B,
// on the server and on a device that signs in afterwards. The control, the answer arriving, ends
// the same.
TEST(StampFollowingEndToEnd, ALaterEditWinsOverAnEarlierOneWhoseAnswerWasLost)
{
    const struct {
        const char* Name;
        bool LoseAnswer;
        bool Restart;
    } cases[] = {
        {"the answer lost, the clock put right while the server runs", true, false},
        {"the answer arriving (control)", false, false},
        {"the answer lost, the server restarted with its clock put right", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        auto serverTime = std::make_shared<ShiftedTime>(TenMinutes);
        LoopbackServer server(folder.Path(), serverTime);
        auto aTime = std::make_shared<ShiftedTime>(0);
        SyncDevice a(QStringLiteral("A"), server.Address(), aTime);
        SyncDevice b(QStringLiteral("B"), server.Address());
        std::shared_ptr<FaultyLink> link;
        a.network = [&link](std::shared_ptr<IHttpTransport> real) {
            link = std::make_shared<FaultyLink>(std::move(real), LinkFault::None);
            return link;
        };
        a.retryBase = 50ms;
        a.MakeClient();
        a.Register(Email, Password);
        a.SignIn(Email, Password);
        b.SignIn(Email, Password);
        a.client->Start();
        b.client->Start();
        ASSERT_TRUE(WaitUntil([&] { return FollowsTheServerAhead(a) && FollowsTheServerAhead(b); }))
            << Correction(a) << " " << Correction(b);

        link->fault = c.LoseAnswer ? LinkFault::LosesNextPushAnswer : LinkFault::None;
        EditNotes(a, QStringLiteral("v1"));
        a.client->RequestSync();
        ASSERT_TRUE(WaitUntil([&] { return ServerValue(*server.store, QStringLiteral("p1"), QStringLiteral("notes")) ==
                                           Text(u"v1"_qs); }));
        if (c.LoseAnswer) {
            ASSERT_TRUE(WaitUntil([&] { return link->faults == 1; }));
            EXPECT_GE(a.Pending(), 1);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return a.Pending() == 0; }));
            link->offline = true;
        }
        const QList<Operation> first = Rows(a, QStringLiteral("p1"), QStringLiteral("notes"));
        ASSERT_EQ(first.size(), 1);
        const Operation v1 = first.front();
        // v1 lies on the server's time, ten minutes ahead of true time.
        ASSERT_GT(HlcStamp::Parse(v1.Hlc).Milliseconds, QDateTime::currentMSecsSinceEpoch() + TenMinutes - 60'000);

        // The server's clock put right; B's sync stops over a restart.
        serverTime->offsetMs = 0;
        if (c.Restart) {
            b.Close();
            server.Restart();
            b.MakeClient();
            b.client->Start();
        }

        // A, offline and still on the server's old time, writes v2 20 s later, then comes back.
        aTime->Pass(20'000);
        ASSERT_TRUE(FollowsTheServerAhead(a));
        QSet<QString> pendingBefore;
        for (const Operation& operation : a.store->PendingOperations(100))
            pendingBefore.insert(operation.OpId);
        EditNotes(a, QStringLiteral("v2"));
        // The action's operations: the notes and its change-journal entry.
        QSet<QString> v2Action;
        for (const Operation& operation : a.store->PendingOperations(100))
            if (!pendingBefore.contains(operation.OpId))
                v2Action.insert(operation.OpId);
        const QList<Operation> both = Rows(a, QStringLiteral("p1"), QStringLiteral("notes"));
        ASSERT_EQ(both.size(), 2);
        const Operation v2 = both.back();
        link->offline = false;
        a.client->RequestSync();
        ASSERT_TRUE(WaitUntil([&] { return a.Pending() == 0; }, 30s)) << a.Pending();

        // The server refused v2 alone, once; v1 kept its stamp on A.
        const QList<QStringList> refusals = link->ClockAheadRefusals();
        ASSERT_GE(refusals.size(), 1);
        EXPECT_TRUE(v2Action.contains(v2.OpId));
        EXPECT_EQ(QSet<QString>(refusals.front().begin(), refusals.front().end()), v2Action);
        EXPECT_EQ(refusals.size(), 1);
        const QList<Operation> after = Rows(a, QStringLiteral("p1"), QStringLiteral("notes"));
        ASSERT_EQ(after.size(), 2);
        EXPECT_EQ(after.front().OpId, v1.OpId);
        EXPECT_GT(Parts(after.back().Hlc), Parts(v1.Hlc));

        EXPECT_TRUE(WaitUntil([&] { return Notes(b) == Text(u"v2"_qs); }, 15s)) << Notes(b).toStdString();
        EXPECT_EQ(Notes(a), Text(u"v2"_qs));
        EXPECT_EQ(ServerValue(*server.store, QStringLiteral("p1"), QStringLiteral("notes")), Text(u"v2"_qs));
        SyncDevice joining(QStringLiteral("New"), server.Address());
        joining.SignIn(Email, Password);
        joining.client->Synchronize(0, {});
        EXPECT_EQ(Notes(joining), Text(u"v2"_qs));
    }
}

// Another device of the account (a faulty client, or one that made a million stamps in one held
// millisecond) pushes p1's notes at the greatest millisecond the account holds with the counter at
// its top, while the server's clock runs ten minutes ahead (taken), or after it was put right
// (refused). Either way, every later edit of A reaches B within 15 s.
TEST(StampFollowingEndToEnd, AStampAtTheTopOfAHeldMillisecondsCounterStopsNoDevicesUploads)
{
    for (const bool beforePutRight : {true, false}) {
        SCOPED_TRACE(beforePutRight ? "pushed while the server's clock ran ahead" : "pushed after it was put right");
        TempFolder folder;
        auto serverTime = std::make_shared<ShiftedTime>(TenMinutes);
        LoopbackServer server(folder.Path(), serverTime);
        SyncDevice a(QStringLiteral("A"), server.Address());
        SyncDevice b(QStringLiteral("B"), server.Address());
        a.retryBase = 50ms;
        b.retryBase = 50ms;
        a.MakeClient();
        b.MakeClient();
        a.Register(Email, Password);
        a.SignIn(Email, Password);
        b.SignIn(Email, Password);
        a.client->Start();
        b.client->Start();
        ASSERT_TRUE(WaitUntil([&] { return FollowsTheServerAhead(a) && FollowsTheServerAhead(b); }));
        EditNotes(a, QStringLiteral("first"));
        a.client->RequestSync();
        ASSERT_TRUE(WaitUntil([&] { return Notes(b) == Text(u"first"_qs); }));

        // The other device, talking to the server directly.
        const auto call = [&](const QByteArray& path, const QByteArray& body, const QString& token) {
            Quillmere::Tasks::SyncServer::SyncServerRequest request;
            request.Method = "POST";
            request.Path = path;
            request.Body = body;
            request.Peer = QStringLiteral("127.0.0.1");
            request.Headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
            if (!token.isEmpty())
                request.Headers.append({QByteArray("Authorization"), "Bearer " + token.toLatin1()});
            return server.core->Handle(std::move(request));
        };
        const auto topOfHeldMillisecond = [&] {
            const auto login = call("/v1/auth/login",
                                    SyncJsonContext::SerializeUtf8(Quillmere::Tasks::Sync::Core::LoginRequest{
                                        Email, Password, QStringLiteral("C"), QStringLiteral("Other")}),
                                    {});
            EXPECT_EQ(login.Status, 200);
            const QString token =
                SyncJsonContext::DeserializeUtf8<Quillmere::Tasks::Sync::Core::LoginResponse>(login.Body).Token;
            const auto greatest = server.store->GreatestStamp(server.store->AccountIds().value(0));
            EXPECT_TRUE(greatest.has_value());
            const QString hlc = HlcStamp::Format(greatest.value_or(Quillmere::Tasks::Sync::Core::StampPosition{})
                                                     .Milliseconds,
                                                 HlcStamp::MaxCounter, QStringLiteral("C"));
            const OperationDto op{hlc + QStringLiteral(":notes"), QStringLiteral("C"),   hlc,
                                  QStringLiteral("todo"),         QStringLiteral("p1"), QStringLiteral("notes"),
                                  Text(u"from C"_qs)};
            Quillmere::Tasks::Sync::Core::PushRequest push;
            push.SchemaVersion = 1;
            push.Operations = QList<OperationDto>{op};
            return call("/v1/sync/push", SyncJsonContext::SerializeUtf8(push), token).Status;
        };

        if (beforePutRight) {
            // Within the tolerance of the server's time: taken, and pulled by both devices.
            ASSERT_EQ(topOfHeldMillisecond(), 200);
            ASSERT_TRUE(WaitUntil([&] { return Notes(a) == Text(u"from C"_qs) && Notes(b) == Text(u"from C"_qs); }));
        }
        serverTime->offsetMs = 0;
        if (!beforePutRight) {
            // Ten minutes past the server's time now, beyond its tolerance, and at the top of the
            // counter of the greatest held (A's edit, its counter near 0), far beyond the 1000 steps
            // that follow it: refused.
            EXPECT_EQ(topOfHeldMillisecond(), 409);
        }

        for (int i = 1; i <= 3; ++i) {
            const QString text = QStringLiteral("later %1").arg(i);
            EditNotes(a, text);
            a.client->RequestSync();
            EXPECT_TRUE(WaitUntil([&] { return Notes(b) == Text(text); }, 15s))
                << "edit " << i << " of A did not reach B: " << Notes(b).toStdString() << ", A holds "
                << a.State().HeldBackCount << " back";
        }
    }
}
