// A re-stamp after the server's clock was put right, end to end: the real server on a clock the
// test shifts, devices on the program's own store, clock and sync client over the real transport,
// one of them behind a link that resets large uploads and that can go offline. An edit held back on
// a device while the server's clock ran ahead keeps its stamp when the server later refuses another
// edit of that device: it stays below the edit the device pulled after making it, so the later edit
// wins on every device, on the server and on a device that joins.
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

namespace {

const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");
constexpr std::int64_t TenMinutes = 600'000;

QStringList Ids(const QList<Operation>& operations)
{
    QStringList ids;
    for (const Operation& operation : operations)
        ids.append(operation.OpId);
    return ids;
}

// How far the device's clock lies from its own wall clock.
std::int64_t Correction(const SyncDevice& device)
{
    return device.clock->Now() - device.clock->UncorrectedNow();
}

} // namespace

// The server's clock runs ten minutes ahead and both devices (their own clocks right) follow it. A
// writes a 300 KiB note of p1, which its link keeps resetting: held back. B writes p1's notes later
// and A pulls that. A goes offline; the server restarts with its clock put right; A, offline
// and still on the server's old time, creates t2. Back online, A's push is refused once, for t2
// alone (past the tolerance and past every stamp the server holds); the re-stamp moves t2 and
// leaves the held note's stamp, below B's edit, as it was. Once the link carries the note, it goes
// under its own stamp, and B's notes are p1's on A, on B, on the server and on a device that joins.
TEST(RestampOrderEndToEnd, AnEditHeldBackBeforeALaterPulledEditStaysBelowItWhenTheServersClockIsPutRight)
{
    TempFolder folder;
    auto serverTime = std::make_shared<ShiftedTime>(TenMinutes);
    LoopbackServer server(folder.Path(), serverTime);
    SyncDevice a(QStringLiteral("A"), server.Address());
    SyncDevice b(QStringLiteral("B"), server.Address());
    std::shared_ptr<FaultyLink> link;
    a.network = [&link](std::shared_ptr<IHttpTransport> real) {
        link = std::make_shared<FaultyLink>(std::move(real), LinkFault::ResetsLargeUploads);
        return link;
    };
    a.retryBase = 50ms;
    a.heldBackRetry = 1s;
    a.MakeClient();
    a.Register(Email, Password);
    a.SignIn(Email, Password);
    b.SignIn(Email, Password);
    a.client->Start();
    b.client->Start();
    const auto followsTheServer = [](const SyncDevice& device) {
        return std::abs(Correction(device) - TenMinutes) < 60'000;
    };
    ASSERT_TRUE(WaitUntil([&] { return followsTheServer(a) && followsTheServer(b); }))
        << Correction(a) << " " << Correction(b);

    // A's note, held back by the link.
    const QString note = Text(QString(300 * 1024, u'n'));
    // p1's notes as shown on a device, the long note by name.
    const auto notes = [&note](SyncDevice& device) {
        const QString value = device.Field(QStringLiteral("p1"), QStringLiteral("notes"));
        return value == note ? QStringLiteral("<A's note>") : value;
    };
    a.Edit({{QStringLiteral("todo"), QStringLiteral("p1"), QStringLiteral("notes"), note}});
    a.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return link->faults >= 2 && a.State().HeldBackCount == 1; }))
        << a.State().HeldBackCount;
    const QList<Operation> noted = Rows(a, QStringLiteral("p1"), QStringLiteral("notes"));
    ASSERT_EQ(noted.size(), 1);
    const Operation held = noted.front();

    // B's edit later than A's note: once B's clock (the server's time as B follows it) reads past
    // the note's stamp. Pulled by A.
    const std::int64_t heldAt = HlcStamp::Parse(held.Hlc).Milliseconds;
    ASSERT_TRUE(WaitUntil([&] { return b.clock->Now() > heldAt; })) << b.clock->Now() - heldAt;
    b.Edit({{QStringLiteral("todo"), QStringLiteral("p1"), QStringLiteral("notes"), Text(u"from B"_qs)}});
    b.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return notes(a) == Text(u"from B"_qs); }));
    const QList<Operation> both = Rows(a, QStringLiteral("p1"), QStringLiteral("notes"));
    ASSERT_EQ(both.size(), 2);
    const Operation fromB = both.back();
    ASSERT_EQ(fromB.Device, b.store->DeviceId());
    ASSERT_LT(Parts(held.Hlc), Parts(fromB.Hlc));
    // Both stamps lie on the server's old time, ten minutes ahead.
    ASSERT_GT(HlcStamp::Parse(fromB.Hlc).Milliseconds, QDateTime::currentMSecsSinceEpoch() + TenMinutes - 60'000);

    // A goes offline; the server restarts with its clock put right (B's sync stops meanwhile).
    link->offline = true;
    b.Close();
    serverTime->offsetMs = 0;
    server.Restart();
    b.MakeClient();
    b.client->Start();

    // A, offline and still on the server's old time, creates t2 later than B's edit: once A's clock
    // reads past its stamp.
    ASSERT_TRUE(followsTheServer(a));
    const std::int64_t fromBAt = HlcStamp::Parse(fromB.Hlc).Milliseconds;
    ASSERT_TRUE(WaitUntil([&] { return a.clock->Now() > fromBAt; })) << a.clock->Now() - fromBAt;
    a.SetTitle(QStringLiteral("t2"), QStringLiteral("created offline"));
    const QList<Operation> created = Rows(a, QStringLiteral("t2"), QStringLiteral("title"));
    ASSERT_EQ(created.size(), 1);
    ASSERT_GT(Parts(created.front().Hlc), Parts(fromB.Hlc));
    // The action's operations: the title and its change-journal entry.
    QStringList createdIds;
    for (const Operation& operation : a.store->PendingOperations(100))
        if (operation.OpId != held.OpId)
            createdIds.append(operation.OpId);
    ASSERT_TRUE(createdIds.contains(created.front().OpId));
    ASSERT_TRUE(link->ClockAheadRefusals().isEmpty());

    // A comes back: one refusal, for t2; t2 reaches B, and the held note keeps its stamp.
    link->offline = false;
    ASSERT_TRUE(WaitUntil(
        [&] { return b.Field(QStringLiteral("t2"), QStringLiteral("title")) == Text(u"created offline"_qs); }));
    const QList<QStringList> refusals = link->ClockAheadRefusals();
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(QSet<QString>(refusals[0].begin(), refusals[0].end()),
              QSet<QString>(createdIds.begin(), createdIds.end()));
    EXPECT_EQ(Ids(Rows(a, QStringLiteral("p1"), QStringLiteral("notes"))), (QStringList{held.OpId, fromB.OpId}));
    const QList<Operation> moved = Rows(a, QStringLiteral("t2"), QStringLiteral("title"));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_NE(moved.front().OpId, created.front().OpId);
    EXPECT_GT(Parts(moved.front().Hlc), Parts(fromB.Hlc));
    EXPECT_EQ(notes(a), Text(u"from B"_qs));

    // The link carries the note again: it goes under its own stamp, and B's edit stays p1's notes.
    link->fault = LinkFault::None;
    a.client->RetryHeldBack();
    ASSERT_TRUE(WaitUntil([&] { return a.Pending() == 0 && a.State().HeldBackCount == 0; }))
        << a.Pending() << " " << a.State().HeldBackCount;
    ASSERT_TRUE(
        WaitUntil([&] { return Ids(Rows(b, QStringLiteral("p1"), QStringLiteral("notes"))).contains(held.OpId); }));
    EXPECT_EQ(link->ClockAheadRefusals().size(), 1);
    EXPECT_EQ(notes(a), Text(u"from B"_qs));
    EXPECT_EQ(notes(b), Text(u"from B"_qs));
    const QString onServer = ServerValue(*server.store, QStringLiteral("p1"), QStringLiteral("notes"));
    EXPECT_EQ(onServer == note ? QStringLiteral("<A's note>") : onServer, Text(u"from B"_qs));
    SyncDevice joining(QStringLiteral("New"), server.Address());
    joining.SignIn(Email, Password);
    joining.client->Synchronize(0, {});
    EXPECT_EQ(notes(joining), Text(u"from B"_qs));
    EXPECT_EQ(joining.Field(QStringLiteral("t2"), QStringLiteral("title")), Text(u"created offline"_qs));
}
