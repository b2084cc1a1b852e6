// Two devices with real stores and sync clients against the server on a loopback port: sign-in,
// long-poll delivery, concurrent edits of one field, revocation and a catch-up through the snapshot
// after a compaction.
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include <gtest/gtest.h>

using namespace Quillmere::Testing;
using Quillmere::Tasks::Sync::Client::SyncStatus;

namespace {

// Both devices use this one account, so a test that takes the first of the server's account ids
// gets the right one.
const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");

// Each test gets its own folder, server and two signed-in devices whose clients are not yet
// started. A test starts them with StartBoth once any edits meant for the first synchronisation
// are written.
class SyncEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = std::make_unique<SyncDevice>(QStringLiteral("Laptop"), server.Address());
        b = std::make_unique<SyncDevice>(QStringLiteral("Phone"), server.Address());
        // The account has to exist before either sign-in, and one device registers it for both.
        a->Register(Email, Password);
        a->SignIn(Email, Password);
        b->SignIn(Email, Password);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // device that is not signed in.
        ASSERT_TRUE(a->client->IsSignedIn());
        ASSERT_TRUE(b->client->IsSignedIn());
    }
    void TearDown() override
    {
        // Destroying a device stops its client and waits for that, which happens here while the
        // server is still listening.
        a.reset();
        b.reset();
    }

    // Both started and through their first synchronisation, each waiting in its long poll.
    void StartBoth()
    {
        a->client->Start();
        b->client->Start();
        // Two waiting pulls mean one per device. Going on earlier would let a first
        // synchronisation deliver an edit that a test expects through the long poll.
        ASSERT_TRUE(WaitUntil([&] { return server.core->WaitingPulls() == 2; }))
            << "waiting pulls: " << server.core->WaitingPulls();
    }

    // The server is built from this folder's path, so the folder must be declared first; it is
    // then also destroyed after the server and the devices.
    TempFolder folder;
    LoopbackServer server{folder.Path()};
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;
};

TEST_F(SyncEndToEndTest, BothDevicesAreListedAfterSigningIn)
{
    const auto devices = a->client->Devices();
    ASSERT_EQ(devices.size(), 2);
    // The laptop comes first because it signed in first; registering and then signing in must
    // leave it a single entry.
    EXPECT_EQ(devices[0].DeviceId, a->store->DeviceId());
    EXPECT_EQ(devices[1].DeviceId, b->store->DeviceId());
    EXPECT_EQ(devices[1].Name, u"Phone");
}

TEST_F(SyncEndToEndTest, AnEditReachesTheOtherDeviceThroughItsLongPoll)
{
    StartBoth();
    // Counted after StartBoth, so the phone's first synchronisation is already included and only a
    // later one would raise the number.
    const int syncingBefore = b->states->Count(SyncStatus::Syncing);

    a->SetTitle(QStringLiteral("t1"), QStringLiteral("Buy milk"));
    a->client->RequestSync();

    // Field values are JSON text: SetTitle stores Buy milk with its quotation marks, so the
    // comparison needs them too.
    ASSERT_TRUE(WaitUntil([&] { return b->Field(QStringLiteral("t1"), QStringLiteral("title")) == u"\"Buy milk\""; }))
        << b->Field(QStringLiteral("t1"), QStringLiteral("title")).toStdString();
    // Nothing asked the receiving device to synchronise: only its long poll brought the edit.
    EXPECT_EQ(b->states->Count(SyncStatus::Syncing), syncingBefore);
    // The phone can show the edit before the laptop has handled the reply to its push, hence a
    // wait here instead of a plain check.
    EXPECT_TRUE(WaitUntil([&] { return a->Pending() == 0; }));
    EXPECT_EQ(b->Pending(), 0);
}

TEST_F(SyncEndToEndTest, ConcurrentEditsOfOneFieldEndEqualOnBoth)
{
    a->SetTitle(QStringLiteral("t1"), QStringLiteral("base"));
    StartBoth();
    ASSERT_TRUE(WaitUntil([&] { return b->Field(QStringLiteral("t1"), QStringLiteral("title")) == u"\"base\""; }));

    // Both edit before either pushes, then both push.
    a->SetTitle(QStringLiteral("t1"), QStringLiteral("from laptop"));
    b->SetTitle(QStringLiteral("t1"), QStringLiteral("from phone"));
    // Only the phone writes notes, so their arrival on the laptop proves that the phone's push was
    // pulled there.
    b->Edit(
        {{QStringLiteral("todo"), QStringLiteral("t1"), QStringLiteral("notes"), QStringLiteral("\"phone notes\"")}});
    a->client->RequestSync();
    b->client->RequestSync();

    // Equal titles alone would not show that both pushes are through, so the pending counts, the
    // notes and all projected tables must agree as well.
    const auto settled = [&] {
        return a->Pending() == 0 && b->Pending() == 0 &&
               a->Field(QStringLiteral("t1"), QStringLiteral("notes")) == u"\"phone notes\"" &&
               a->Field(QStringLiteral("t1"), QStringLiteral("title")) ==
                   b->Field(QStringLiteral("t1"), QStringLiteral("title")) &&
               ProjectionDifference(ProjectionRows(*a->store), ProjectionRows(*b->store)).isEmpty();
    };
    ASSERT_TRUE(WaitUntil(settled))
        << ProjectionDifference(ProjectionRows(*a->store), ProjectionRows(*b->store)).toStdString();
    const QString title = a->Field(QStringLiteral("t1"), QStringLiteral("title"));
    // Either edit may win; what must not remain is the earlier title "base".
    EXPECT_TRUE(title == u"\"from laptop\"" || title == u"\"from phone\"") << title.toStdString();
}

TEST_F(SyncEndToEndTest, RevokingADeviceFromTheOtherSignsItOutAsRevoked)
{
    StartBoth();
    a->client->RevokeDevice(b->store->DeviceId());

    b->client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return b->State().Status == SyncStatus::SignedOut; }));
    EXPECT_EQ(b->State().ErrorCode, u"token_revoked");
    EXPECT_EQ(b->State().Error, u"This device was revoked by the account owner; sign in again.");
    // The credentials stay until the user signs out or in again.
    EXPECT_TRUE(b->client->IsSignedIn());

    // The revoked device's edits no longer reach the server; the other device goes on syncing.
    b->SetTitle(QStringLiteral("t2"), QStringLiteral("lost"));
    a->SetTitle(QStringLiteral("t3"), QStringLiteral("kept"));
    a->client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return a->Pending() == 0 && a->State().Status == SyncStatus::Idle; }));
    EXPECT_GT(b->Pending(), 0);
    EXPECT_EQ(b->State().Status, SyncStatus::SignedOut);
    // Counting the laptop's operations keeps the loop from passing on an empty list. The phone
    // edited nothing before it was revoked, so not one stored operation may carry its id.
    int fromA = 0;
    for (const auto& stored : server.store->ReadAll(server.store->AccountIds().value(0)).Operations) {
        EXPECT_NE(stored.Operation.Device, b->store->DeviceId()) << stored.Operation.OpId.toStdString();
        fromA += stored.Operation.Device == a->store->DeviceId() ? 1 : 0;
    }
    EXPECT_GT(fromA, 0);
}

TEST_F(SyncEndToEndTest, ADeviceStoppedAcrossACompactionCatchesUpThroughTheSnapshot)
{
    a->SetTitle(QStringLiteral("t1"), QStringLiteral("first"));
    StartBoth();
    ASSERT_TRUE(WaitUntil([&] { return b->Field(QStringLiteral("t1"), QStringLiteral("title")) == u"\"first\""; }));
    // Read before the laptop's next edits, this is the position from which the phone will resume.
    const std::int64_t cursorBefore = b->store->PullCursor();
    // Close releases only the client; the store with its pull cursor stays open for the client
    // made later.
    b->Close();

    // Overwritten, new and deleted values while the phone is away; the compaction drops the losers.
    a->SetTitle(QStringLiteral("t1"), QStringLiteral("second"));
    a->SetTitle(QStringLiteral("t2"), QStringLiteral("new"));
    a->Edit({{QStringLiteral("todo"), QStringLiteral("t2"), QStringLiteral("status"), QStringLiteral("\"completed\"")},
             {QStringLiteral("todo"), QStringLiteral("t1"), QStringLiteral("notes"), QStringLiteral("\"n\"")}});
    a->SetTitle(QStringLiteral("t1"), QStringLiteral("third"));
    a->client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] { return a->Pending() == 0; }));
    // The laptop has nothing pending by now, and LoopbackServer sets the retention to zero, so the
    // compaction can reach the newest of these edits.
    server.core->Compact();
    const QString account = server.store->AccountIds().value(0);
    const auto stored = server.store->ReadAll(account);
    // With a cursor at or past the mark, the phone could catch up by an ordinary pull and the test
    // would prove nothing about the snapshot.
    ASSERT_GT(stored.Cursor.CompactedThrough, cursorBefore) << "the phone's cursor must lie below the mark";

    b->MakeClient();
    b->client->Start();
    // Nobody edits after the server was read, so its highest sequence number is a fixed target for
    // the phone's cursor.
    ASSERT_TRUE(WaitUntil([&] {
        return b->store->PullCursor() == stored.Cursor.MaxSeq &&
               b->Field(QStringLiteral("t1"), QStringLiteral("title")) == u"\"third\"" &&
               b->State().Status == SyncStatus::Idle;
    }));
    EXPECT_EQ(b->Field(QStringLiteral("t2"), QStringLiteral("status")), u"\"completed\"");
    EXPECT_EQ(b->Field(QStringLiteral("t1"), QStringLiteral("notes")), u"\"n\"");
    EXPECT_EQ(ProjectionDifference(ProjectionRows(*a->store), ProjectionRows(*b->store)), QString());
    EXPECT_EQ(b->State().ErrorCode, std::nullopt);
}

} // namespace
