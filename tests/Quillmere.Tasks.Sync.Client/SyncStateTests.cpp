/*
 * Checks the state a SyncClient publishes and the store writes it runs, with the sync loop never
 * started. The tests hand states to Publish and PublishSignedOut themselves, then compare State(),
 * the StateChanged event and the captured log lines. The write tests follow a job to the thread it
 * runs on, the StoreWriter's or the caller's, and its failure back through the future. Two tests
 * use many threads to check that a write returns only after its job and that a read of the state
 * is never a mix of two.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::HttpClient;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::FormatLogTemplate;
using Quillmere::Testing::CapturingLogger;
using Quillmere::Testing::ScriptedHttpTransport;

namespace {

// Gives each test its own store, key folder and captured log. The default initialisers run in
// declaration order and use one another, so the order of the members matters.
class SyncStateTest : public ::testing::Test {
protected:
    // Must stay the first member: the store and the protector open paths inside it. Members are
    // destroyed in reverse, so the fixture lets go of both before the folder goes.
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    std::shared_ptr<SodiumTokenProtector> protector = std::make_shared<SodiumTokenProtector>(folder.File(u"keys"_qs));
    // The transport is given no script, because no test here starts the client or sends a request.
    // The client only needs a non-null HttpClient to be constructed.
    std::shared_ptr<HttpClient> http =
        std::make_shared<HttpClient>(std::make_shared<ScriptedHttpTransport>(), QUrl(u"https://sync.example"_qs), 45s);
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();

    // Each call builds a new client over the same store, so a client made later sees what was
    // stored in between. The null argument is the clock, which these tests leave out.
    std::unique_ptr<SyncClient> MakeClient(std::optional<SyncClientOptions> options = std::nullopt)
    {
        return std::make_unique<SyncClient>(store, http, std::move(options), time, protector, nullptr, logger);
    }

    void AddPending(int count)
    {
        // Each operation gets its own entity and a later stamp: a count of 3 writes t0, t1 and t2
        // stamped 1000, 1001 and 1002. The numbering starts again at 0 on every call, so a second
        // call in one test would repeat ids and stamps.
        for (int i = 0; i < count; ++i)
            store->AppendLocal(Quillmere::Testing::MakeOp(u"todo"_qs, u"t%1"_qs.arg(i), u"title"_qs, u"\"x\""_qs,
                                                          Quillmere::Testing::Stamp(1000 + i, 0, store->DeviceId()),
                                                          store->DeviceId()));
    }
};

// Leaves the pending count at its default of 0, which is why the log lines expected for these
// states end in 0.
SyncState Failed(const QString& message, const QString& code)
{
    SyncState state;
    state.Status = SyncStatus::Error;
    state.Error = message;
    state.ErrorCode = code;
    return state;
}

} // namespace

TEST_F(SyncStateTest, ConstructionNeedsAStoreAndAnHttpClient)
{
    try {
        SyncClient client(nullptr, http);
        // Reached only when the constructor returned. A try block is used in place of EXPECT_THROW
        // because the name of the parameter is read from the caught exception.
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"store"_qs);
    }
    try {
        SyncClient client(store, nullptr);
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"http"_qs);
    }
    // Pins the defaults that a client's behaviour depends on; changing one on purpose means
    // changing it here as well.
    SyncClientOptions defaults;
    EXPECT_EQ(defaults.SchemaVersion, 1);
    EXPECT_EQ(defaults.PushBatch, 200);
    EXPECT_EQ(defaults.PullLimit, 500);
    EXPECT_EQ(defaults.MaxRestamps, 3);
    EXPECT_EQ(defaults.RetryBase, 2s);
    EXPECT_EQ(defaults.RetryCap, 5min);
    // With no writer a write runs on the calling thread, as
    // WithoutAWriterAWriteRunsAtOnceOnTheCaller checks.
    EXPECT_EQ(defaults.Writer, nullptr);
}

TEST_F(SyncStateTest, TheInitialStateFollowsTheStoredCredentials)
{
    // Written before either client exists, since the initial state takes its pending count from
    // the store: both clients must begin with 3.
    AddPending(3);
    auto signedOut = MakeClient();
    SyncState expected;
    expected.Status = SyncStatus::SignedOut;
    expected.PendingCount = 3;
    expected.Error = u"Not signed in."_qs;
    expected.ErrorCode = u"signed_out"_qs;
    EXPECT_EQ(signedOut->State(), expected);
    EXPECT_FALSE(signedOut->IsSignedIn());

    // Saved after the first client was checked, so only the second one is constructed with
    // credentials in the store. The token goes through the same protector that the client is
    // given.
    store->SaveAccount(u"acc"_qs, std::nullopt, protector->Protect("tok"));
    auto signedIn = MakeClient();
    EXPECT_EQ(signedIn->State(), SyncState::Initial(3));
    EXPECT_TRUE(signedIn->IsSignedIn());
    EXPECT_EQ(signedIn->DeviceId(), store->DeviceId());
    EXPECT_TRUE(logger->Lines().isEmpty()); // construction publishes nothing
}

TEST_F(SyncStateTest, OnlyAChangedStatusIsLoggedButEveryStateIsRaised)
{
    // No credentials are stored, so the client begins as SignedOut and the first Syncing below
    // counts as a change of status.
    auto client = MakeClient();
    QList<SyncState> raised;
    client->StateChanged().Subscribe([&](const SyncState& s) { raised.append(s); });

    SyncState syncing;
    syncing.Status = SyncStatus::Syncing;
    syncing.PendingCount = 4;
    client->Publish(syncing);
    syncing.PendingCount = 2;
    client->Publish(syncing); // same status: raised, not logged
    client->Publish(Failed(u"Push refused (busy): later"_qs, u"busy"_qs));

    ASSERT_EQ(raised.size(), 3);
    EXPECT_EQ(raised[1].PendingCount, 2);
    EXPECT_EQ(client->State(), raised[2]);
    // Three publishes give two lines. The double space in the first is the empty code slot between
    // the status and the pending count.
    EXPECT_EQ(logger->Lines(), (QStringList{u"SyncStatus Syncing  4"_qs, u"SyncStatus Error busy 0"_qs}));
    EXPECT_EQ(logger->events.at(0).EventId, 4);
}

// A failure the server did not name (the network's) has no code: its line carries the message.
// A status that is no failure keeps the code slot for a code, though the state still holds the
// last failure's message.
TEST_F(SyncStateTest, AFailureWithoutACodeIsLoggedWithItsMessage)
{
    // Each of the four states published here has a different status from the one before it, so
    // each one is logged.
    auto client = MakeClient();
    SyncState failed;
    failed.Status = SyncStatus::Error;
    failed.Error = u"Connection refused"_qs;
    failed.PendingCount = 3;
    client->Publish(failed);
    // The copy keeps the old message, so the empty slot in its log line shows that the message
    // stands in for a code only when the status is a failure.
    SyncState syncing = failed;
    syncing.Status = SyncStatus::Syncing;
    client->Publish(syncing);
    SyncState halted = failed;
    halted.Status = SyncStatus::Halted;
    halted.Error = u"The server's data is newer than this version reads."_qs;
    client->Publish(halted);
    client->Publish(Failed(u"Pull refused (server_error): boom"_qs, u"server_error"_qs));

    EXPECT_EQ(logger->Lines(), (QStringList{u"SyncStatus Error Connection refused 3"_qs, u"SyncStatus Syncing  3"_qs,
                                            u"SyncStatus Halted The server's data is newer than this version reads. 3"_qs,
                                            u"SyncStatus Error server_error 0"_qs}));
    ASSERT_EQ(logger->events.size(), 4);
    // Renders the same event through its message template, which words the line differently from
    // the captured form but must fill the error slot with the same message.
    EXPECT_EQ(FormatLogTemplate(logger->events[0].MessageTemplate, logger->events[0].Values),
              u"Sync Error, error Connection refused, 3 pending"_qs);
}

TEST_F(SyncStateTest, PublishSignedOutKeepsWhatItDoesNotReplace)
{
    AddPending(1);
    auto client = MakeClient();
    SyncState before;
    // Fills every field with a value that differs from what signing out sets, so that a field
    // kept, replaced or cleared can be told apart in the result. The pending count of 99 is
    // deliberately not the store's 1.
    before.Status = SyncStatus::Error;
    before.LastSuccess = Instant::FromUnixMilliseconds(1714564800000);
    before.PendingCount = 99;
    before.Error = u"old"_qs;
    before.ErrorCode = u"503"_qs;
    before.NextAttempt = Instant::FromUnixMilliseconds(1714564900000);
    client->Publish(before);

    client->PublishSignedOut(SyncSignedOutException(u"token_revoked"_qs, u"Revoked."_qs));
    // Starts from the earlier state, so LastSuccess is expected to survive. The message and the
    // code come from the exception.
    SyncState expected = before;
    expected.Status = SyncStatus::SignedOut;
    expected.PendingCount = 1; // counted in the store
    expected.Error = u"Revoked."_qs;
    expected.ErrorCode = u"token_revoked"_qs;
    // A retry time from the earlier failure must not outlast the sign-in it belonged to.
    expected.NextAttempt.reset();
    EXPECT_EQ(client->State(), expected);

    // Puts the full state back, so the call without an exception also has an old error and a retry
    // time to replace.
    client->Publish(before);
    client->PublishSignedOut();
    // Built from an empty state rather than a copy: a NextAttempt left over from before would make
    // the comparison fail.
    SyncState afterSignOut;
    afterSignOut.Status = SyncStatus::SignedOut;
    afterSignOut.LastSuccess = before.LastSuccess;
    afterSignOut.PendingCount = 1;
    afterSignOut.Error = u"Signed out."_qs;
    afterSignOut.ErrorCode = u"signed_out"_qs;
    EXPECT_EQ(client->State(), afterSignOut);
}

TEST_F(SyncStateTest, WritesRunOnTheWriterAndItsFailureFailsTheWrite)
{
    auto writer = std::make_shared<StoreWriter>(store);
    SyncClientOptions options;
    options.Writer = writer;
    auto client = MakeClient(options);
    const SyncState before = client->State();

    // Written on the writer's thread and read here without a lock. That is sound only because
    // waitForFinished returns after the job has ended.
    std::thread::id ranOn;
    client
        ->WriteAsync([&](LocalStore& s) {
            ranOn = std::this_thread::get_id();
            s.SaveAccount(u"acc"_qs, std::nullopt, QByteArray("p"));
        })
        .waitForFinished();
    EXPECT_EQ(ranOn, writer->ThreadId());
    EXPECT_TRUE(store->LoadCredentials().Found);

    // The exception is thrown on the writer's thread, is carried by the future and comes out
    // again, with its type intact, where the future is awaited.
    QFuture<void> failing =
        client->WriteAsync([](LocalStore&) { throw Quillmere::Foundation::IOException(u"full"_qs); });
    EXPECT_THROW(Quillmere::Foundation::Async::Await(failing), Quillmere::Foundation::IOException);
    // The job above stored credentials, yet the state still equals the signed-out one read at the
    // start.
    EXPECT_EQ(client->State(), before); // writing never publishes
    // Comes last, after both futures have been waited for, so no job is still queued when the
    // writer ends.
    writer->Dispose();
}

// Many writes at once, each waited for while the writer finishes jobs: the wait watches the job's
// future while the writer lets its promise go. A wait that read the future's results after their
// last typed holder let go (a QFuture<void> made of a typed job, the typed one dropped) read freed
// memory now and then, which the sanitizer build reports and an optimised build crashes on.
TEST_F(SyncStateTest, ManyWritesWaitedForAtOnceEachEndAfterItsJob)
{
    auto writer = std::make_shared<StoreWriter>(store);
    SyncClientOptions options;
    options.Writer = writer;
    auto client = MakeClient(options);
    constexpr int Writers = 16;
    constexpr int Each = 5000;
    std::atomic<int> ran{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < Each; ++i) {
                // Read before the write is asked for, so the count must be higher once Write
                // returns, whatever the other threads add meanwhile.
                const int before = ran.load();
                // A plain local that the job changes by reference from the writer's thread. This
                // relies on Write blocking until the job is over; a Write that returned early
                // would leave the job writing to a variable that may be gone.
                bool mine = false;
                client->Write([&](LocalStore&) {
                    ++ran;
                    mine = true;
                });
                if (!mine || ran.load() <= before)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // 16 threads with 5000 writes each make 80000 jobs: none may be lost or run twice.
    EXPECT_EQ(ran.load(), Writers * Each);
    EXPECT_EQ(wrong.load(), 0);
    writer->Dispose();
}

TEST_F(SyncStateTest, WithoutAWriterAWriteRunsAtOnceOnTheCaller)
{
    auto client = MakeClient();
    std::thread::id ranOn;
    QFuture<void> done = client->WriteAsync([&](LocalStore&) { ranOn = std::this_thread::get_id(); });
    // Checked before anything waits, so the job must have run inside the WriteAsync call itself.
    EXPECT_TRUE(done.isFinished());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_THROW(Quillmere::Foundation::Async::Await(
                     client->WriteAsync([](LocalStore&) { throw Quillmere::Foundation::IOException(u"x"_qs); })),
                 Quillmere::Foundation::IOException);
}

TEST_F(SyncStateTest, ConcurrentPublishersNeverShowATornStateAndTheLastWins)
{
    auto client = std::make_unique<SyncClient>(store, http, std::nullopt, time, protector);
    std::atomic<int> raised{0};
    client->StateChanged().Subscribe([&](const SyncState&) { ++raised; });
    constexpr int Publishers = 4;
    constexpr int Each = 300;
    // Published before the reader starts. The initial state says "Not signed in." with a count of
    // 0, which the reader's rule would take for a torn read; this one carries "0" with a count of
    // 0.
    client->Publish(Failed(u"0"_qs, u"c"_qs));
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        while (!done) {
            const SyncState s = client->State();
            // Every published state carries its pending count in its message as well.
            if (s.Error && *s.Error != QString::number(s.PendingCount))
                ++badReads;
        }
    });
    std::vector<std::thread> publishers;
    for (int p = 0; p < Publishers; ++p)
        publishers.emplace_back([&, p] {
            for (int i = 0; i < Each; ++i) {
                // Each publisher has its own block of a thousand, so no two states share a number:
                // publisher 2 at step 5 publishes 2005 as both message and count.
                const int n = p * 1000 + i;
                SyncState s = Failed(QString::number(n), u"c"_qs);
                // Runs through the values 0 to 4, so successive states from one publisher differ
                // in status too.
                s.Status = static_cast<SyncStatus>(n % 5);
                s.PendingCount = n;
                client->Publish(s);
            }
        });
    for (auto& t : publishers)
        t.join();
    // Set only after all publishers have been joined, so the reader may overlap any part of the
    // publishing.
    done = true;
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
    // The first state and 4 times 300 more make 1201: an event is raised for each publish, even
    // when several threads publish at once.
    EXPECT_EQ(raised.load(), 1 + Publishers * Each);
    const std::int64_t last = client->State().PendingCount;
    // Each publisher's states arrive in its own order, so the final one must be some publisher's
    // step 299: 299, 1299, 2299 or 3299.
    EXPECT_EQ(last % 1000, Each - 1); // some publisher's last state
}

TEST_F(SyncStateTest, DisposeEndsWaitersOnTheWakeSignalAndTheGate)
{
    auto client = MakeClient();
    QFuture<bool> wake = client->Wake()->WaitAsync();
    // Takes the gate first, so that the WaitAsync after it has to queue and is still pending when
    // the client is destroyed.
    client->SyncGate()->Wait();
    QFuture<void> gate = client->SyncGate()->WaitAsync();
    // Destroying the client must complete both pending futures with an exception; otherwise the
    // two Awaits below would never return.
    client.reset();
    EXPECT_THROW(Quillmere::Foundation::Async::Await(wake), Quillmere::Foundation::ObjectDisposedException);
    EXPECT_THROW(Quillmere::Foundation::Async::Await(gate), Quillmere::Foundation::ObjectDisposedException);
}

// These names are the words in the log lines checked above, so renaming one changes what is
// logged.
TEST(SyncStatusNames, AreTheLoggedNames)
{
    EXPECT_EQ(SyncStatusName(SyncStatus::Idle), u"Idle"_qs);
    EXPECT_EQ(SyncStatusName(SyncStatus::Syncing), u"Syncing"_qs);
    EXPECT_EQ(SyncStatusName(SyncStatus::Error), u"Error"_qs);
    EXPECT_EQ(SyncStatusName(SyncStatus::Halted), u"Halted"_qs);
    EXPECT_EQ(SyncStatusName(SyncStatus::SignedOut), u"SignedOut"_qs);
}
