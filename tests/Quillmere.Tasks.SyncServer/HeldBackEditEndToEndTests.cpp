// An edit held back behind a breaking upload, end to end: the real server on a clock the test
// shifts, devices on the program's own store, clock and sync client over the real transport, one of
// them behind a link that resets every upload over 64 KiB. A long note of a project, written past
// the server's rule (the device's clock ahead after a restart forgot its correction, or the server's
// clock put right while the device was offline), never reaches the server while its upload breaks;
// the refusal of the short edit after it states the greatest stamp the account held, below the
// note, so the note moves with the edit as a row never sent would. The edit reaches the other
// device at once, the note once the link carries it, and an edit another device makes later wins.
#include "tests/Quillmere.Tasks.SyncServer/FaultyLink.h"
#include "tests/Quillmere.Tasks.SyncServer/FieldReads.h"
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"

#include <gtest/gtest.h>

using namespace Quillmere::Testing;
using namespace std::chrono_literals;
using Quillmere::Foundation::IHttpTransport;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

const QString Email = QStringLiteral("lee@example.com");
const QString Password = QStringLiteral("correct horse");

struct HeldBackCase {
    const char* name;
    std::int64_t deviceAhead; // A's wall clock ahead of true time; A restarts before it writes
    std::int64_t serverAhead; // the server's clock ahead at first, put right while A is offline
    bool otherEditsAfter;     // B writes p1's title once the mended link has carried A's note
};

void PrintTo(const HeldBackCase& c, std::ostream* out)
{
    *out << c.name;
}

// How far the device's clock lies from its own wall clock.
std::int64_t Correction(const SyncDevice& device)
{
    return device.clock->Now() - device.clock->UncorrectedNow();
}

QString ProjectField(SyncDevice& device, const QString& field)
{
    return device.store->FieldValue(QStringLiteral("project"), QStringLiteral("p1"), field);
}

void EditProject(SyncDevice& device, const QString& field, const QString& value)
{
    device.Edit({{QStringLiteral("project"), QStringLiteral("p1"), field, value}});
}

// A's own journal rows of p1's field.
QList<Operation> OwnRows(SyncDevice& device, const QString& field)
{
    QList<Operation> own;
    for (const Operation& row : Rows(device, QStringLiteral("p1"), field))
        if (row.Device == device.store->DeviceId())
            own.append(row);
    return own;
}

class HeldBackEdit : public ::testing::TestWithParam<HeldBackCase> {};

// A's long note of p1 and then p1's title "A-later", both past the server's rule; the note's upload
// is reset until the link is mended, once "A-later" has reached B and the moved note's upload has
// been reset again. The refusal is the only one: it states a greatest stamp below the note, and A
// moves the note and the title. "A-later" reaches B before the repair, the note follows once the
// link carries it, and A, B, the server and a device that joins hold "A-later" and the note; or,
// where B writes "B-later" once the note has reached it, "B-later" and the note.
TEST_P(HeldBackEdit, TheEditAfterItReachesEveryDeviceAndALaterEditOfAnotherDeviceWins)
{
    const HeldBackCase& c = GetParam();
    TempFolder folder;
    auto serverTime = std::make_shared<ShiftedTime>(c.serverAhead);
    LoopbackServer server(folder.Path(), serverTime);
    auto aTime = std::make_shared<ShiftedTime>(c.deviceAhead);
    SyncDevice a(QStringLiteral("A"), server.Address(), aTime);
    SyncDevice b(QStringLiteral("B"), server.Address());
    std::shared_ptr<FaultyLink> link;
    a.network = [&link](std::shared_ptr<IHttpTransport> real) {
        link = std::make_shared<FaultyLink>(std::move(real), LinkFault::ResetsLargeUploads);
        return link;
    };
    a.retryBase = 50ms;
    a.heldBackRetry = 2s;
    b.retryBase = 50ms;
    a.MakeClient();
    b.MakeClient();
    a.Register(Email, Password);
    a.SignIn(Email, Password);
    b.SignIn(Email, Password);
    a.client->Start();
    b.client->Start();

    // A creates p1; B has it, and A's clock is corrected to the server's time.
    EditProject(a, QStringLiteral("title"), Text(u"p1"_qs));
    a.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return ProjectField(b, QStringLiteral("title")) == Text(u"p1"_qs); }));
    const std::int64_t offServer = c.serverAhead - c.deviceAhead;
    ASSERT_TRUE(WaitUntil([&] { return std::abs(Correction(a) - offServer) < 60'000; })) << Correction(a);

    if (c.serverAhead != 0) {
        // The server's clock is put right while A is offline; A still follows its old time.
        link->offline = true;
        serverTime->offsetMs = 0;
        ASSERT_LT(std::abs(Correction(a) - offServer), 60'000);
    } else {
        // A's program restarts: the correction is not kept.
        a.Restart();
        ASSERT_LT(std::abs(Correction(a)), 60'000) << Correction(a);
    }

    // Refusals of A's first edits (its clock not yet corrected) are not counted.
    const qsizetype refusedBefore = link->ClockAheadAnswers().size();

    // At once, A writes a 300 KiB note of p1, then its title.
    const QString note = Text(QString(300 * 1024, u'n'));
    const auto notes = [&note](SyncDevice& device) {
        const QString value = ProjectField(device, QStringLiteral("notes"));
        return value == note ? QStringLiteral("<A's note>") : value.left(40);
    };
    EditProject(a, QStringLiteral("notes"), note);
    EditProject(a, QStringLiteral("title"), Text(u"A-later"_qs));
    const QList<Operation> written = OwnRows(a, QStringLiteral("notes"));
    ASSERT_EQ(written.size(), 1);
    const Operation heldNote = written.front();
    if (c.serverAhead != 0) {
        link->offline = false;
        a.client->RequestSync();
    } else {
        a.client->Start();
    }

    // The note's upload breaks and is held back; the server refuses the title.
    ASSERT_TRUE(WaitUntil([&] {
        return link->faults >= 2 && a.State().HeldBackCount >= 1 && link->ClockAheadAnswers().size() > refusedBefore;
    })) << link->faults
        << " " << a.State().HeldBackCount;
    // The refusal moves the note with the title. The link stays broken until the title has reached
    // B past the note held back, and the note's upload under its new stamp has been reset again
    // (the held-back retry), so that only the mended link carries it.
    ASSERT_TRUE(WaitUntil([&] {
        const QList<Operation> notesNow = OwnRows(a, QStringLiteral("notes"));
        return notesNow.size() == 1 && notesNow.front().OpId != heldNote.OpId;
    }));
    const int faultsOnceMoved = link->faults;
    ASSERT_TRUE(WaitUntil([&] {
        return ProjectField(b, QStringLiteral("title")) == Text(u"A-later"_qs) && link->faults > faultsOnceMoved &&
               a.State().HeldBackCount >= 1;
    })) << ProjectField(b, QStringLiteral("title")).toStdString()
        << ", " << link->faults - faultsOnceMoved << " resets since the note moved, A holds " << a.State().HeldBackCount
        << " back";
    link->fault = LinkFault::None;

    const QString expected = c.otherEditsAfter ? Text(u"B-later"_qs) : Text(u"A-later"_qs);
    if (c.otherEditsAfter) {
        // B writes once the mended link has carried the note to it: after everything A wrote.
        ASSERT_TRUE(WaitUntil([&] { return a.Pending() == 0 && notes(b) == u"<A's note>"; }, 150s))
            << a.Pending() << " pending on A; B's notes " << notes(b).toStdString();
        EditProject(b, QStringLiteral("title"), Text(u"B-later"_qs));
        b.client->RequestSync();
    } else {
        EXPECT_TRUE(WaitUntil([&] { return ProjectField(b, QStringLiteral("title")) == expected; }, 30s))
            << ProjectField(b, QStringLiteral("title")).toStdString() << ", A holds " << a.State().HeldBackCount
            << " back, " << link->ClockAheadAnswers().size() - refusedBefore << " refusals";
    }
    ASSERT_TRUE(WaitUntil([&] { return a.Pending() == 0 && notes(b) == u"<A's note>"; }, 150s))
        << a.Pending() << " pending on A; B's notes " << notes(b).toStdString();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ProjectField(a, QStringLiteral("title")) == expected &&
                   ProjectField(b, QStringLiteral("title")) == expected;
        },
        30s));

    // One refusal, stating a greatest stamp below the note; the note moved, and the title with it,
    // above it.
    const QList<FaultyLink::ClockAhead> refusals = link->ClockAheadAnswers().mid(refusedBefore);
    EXPECT_EQ(refusals.size(), 1);
    ASSERT_FALSE(refusals.isEmpty());
    ASSERT_TRUE(refusals.front().GreatestStamp.has_value());
    const auto greatest =
        Quillmere::Tasks::Sync::Core::StampPosition::FromText(refusals.front().GreatestStamp.value_or(QString()));
    ASSERT_TRUE(greatest.has_value()) << refusals.front().GreatestStamp.value_or(QString()).toStdString();
    EXPECT_LT(*greatest, Quillmere::Tasks::Sync::Core::StampPosition::Of(
                             Quillmere::Tasks::Sync::Core::HlcStamp::Parse(heldNote.Hlc)));
    const QList<Operation> movedNote = OwnRows(a, QStringLiteral("notes"));
    const QList<Operation> titles = OwnRows(a, QStringLiteral("title"));
    ASSERT_EQ(movedNote.size(), 1);
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_NE(movedNote.front().OpId, heldNote.OpId);
    EXPECT_GT(Parts(titles.back().Hlc), Parts(movedNote.front().Hlc));

    EXPECT_EQ(ProjectField(a, QStringLiteral("title")), expected);
    EXPECT_EQ(ProjectField(b, QStringLiteral("title")), expected);
    EXPECT_EQ(ServerValue(*server.store, QStringLiteral("p1"), QStringLiteral("title")), expected);
    EXPECT_EQ(notes(a), u"<A's note>");
    EXPECT_EQ(notes(b), u"<A's note>");
    EXPECT_TRUE(ServerValue(*server.store, QStringLiteral("p1"), QStringLiteral("notes")) == note);
    SyncDevice joining(QStringLiteral("New"), server.Address());
    joining.SignIn(Email, Password);
    joining.client->Synchronize(0, {});
    EXPECT_EQ(ProjectField(joining, QStringLiteral("title")), expected);
    EXPECT_EQ(notes(joining), u"<A's note>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldBackEdit,
    ::testing::Values(HeldBackCase{"DeviceClock20MinutesAheadAfterARestart", 1'200'000, 0, false},
                      HeldBackCase{"ServerClockPutRightWhileTheDeviceWasOffline", 0, 600'000, false},
                      HeldBackCase{"DeviceClock400SecondsAheadThenALaterEditOfAnother", 400'000, 0, true}),
    [](const ::testing::TestParamInfo<HeldBackCase>& info) { return std::string(info.param.name); });

} // namespace
