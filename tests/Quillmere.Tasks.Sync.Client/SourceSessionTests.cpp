#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FakeSource.h"
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"
#include "Quillmere.Tasks.Sync.Client/ITokenProtector.h"
#include "Quillmere.Tasks.Sync.Client/ProtectedSourceCredentials.h"
#include "Quillmere.Tasks.Sync.Client/SourceAcceptances.h"
#include "Quillmere.Tasks.Sync.Client/SourceAccounts.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"
#include "Quillmere.Tasks.Sync.Client/SourceSession.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.Sync.Client/SourceTestSupport.h"

#include <QFile>

#include <mutex>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ObjectDisposedException;
namespace Async = Quillmere::Foundation::Async;
using Quillmere::Tasks::Sources::Abstractions::ISource;
using Quillmere::Tasks::Sources::Abstractions::ISourceCredentials;
using Quillmere::Tasks::Sources::Abstractions::SourceArea;
using Quillmere::Tasks::Sources::Abstractions::SourceConnection;
using Quillmere::Tasks::Sources::Abstractions::SourceException;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;

namespace {

const QString P = u"todo-stub"_qs;

// Reversible, so the stored blob can be read back.
class XorProtector final : public ITokenProtector {
public:
    // Puts "x:" in front and XORs each byte with 0x33, so "a" (0x61) becomes "x:R" (0x52). The
    // stored form therefore differs from the plain text.
    QByteArray Protect(const QByteArray& plaintext) override
    {
        QByteArray out("x:");
        for (char c : plaintext)
            out.append(char(c ^ 0x33));
        return out;
    }
    QByteArray Unprotect(const QByteArray& data) override
    {
        QByteArray out;
        // Skips the two prefix bytes; applying the same XOR again restores the original.
        for (char c : data.mid(2))
            out.append(char(c ^ 0x33));
        return out;
    }
};

// A provider whose sign-in saves a blob through the credentials it is given, then succeeds or fails.
class SigningSource final : public ISource {
public:
    QFuture<SourceConnection> ConnectAsync(quintptr, std::shared_ptr<ISourceCredentials> credentials,
                                           std::stop_token) override
    {
        // Kept so that a test can look at the credentials object after the sign-in is over.
        given = credentials;
        // Saves before deciding the outcome, so a failing sign-in leaves a staged secret that the
        // session has to discard.
        Async::Await(credentials->SaveAsync(QByteArray("new-secret"), {}));
        // The failure travels in the returned future and surfaces when that is awaited, not as a
        // throw from this call.
        if (fail)
            return Async::FromException<SourceConnection>(
                std::make_exception_ptr(SourceException(u"forbidden"_qs, u"Refused."_qs)));
        return Async::FromResult(SourceConnection{u"acct-b"_qs, u"B"_qs, SourceConnection::MakeAreas({})});
    }
    // Without an inner source there are no areas and no items, so a session can poll with nothing
    // to fetch.
    QFuture<QList<SourceArea>> ListAreasAsync(std::shared_ptr<ISourceCredentials> credentials,
                                              std::stop_token token) override
    {
        return inner ? inner->ListAreasAsync(credentials, token) : Async::FromResult(QList<SourceArea>{});
    }
    QFuture<QList<SourceItem>> FetchAsync(std::optional<SourceArea> area,
                                          std::shared_ptr<ISourceCredentials> credentials,
                                          std::stop_token token) override
    {
        return inner ? inner->FetchAsync(area, credentials, token) : Async::FromResult(QList<SourceItem>{});
    }
    std::shared_ptr<ISource> inner; // lists and fetches go here when set
    bool fail = false;
    std::shared_ptr<ISourceCredentials> given;
};

class SourceSessionTest : public Quillmere::Testing::SourceStoreTest {
protected:
    // The session goes first and is awaited, because it holds the writer and may still be polling.
    // A test that already disposed the session is fine, since disposing twice is allowed.
    ~SourceSessionTest() override
    {
        if (session)
            Async::Await(session->DisposeAsync());
        writer->Dispose();
    }
    void Open(std::shared_ptr<ISource> source)
    {
        // The session is created on the fixture's credentials, writer and clock, so tests can
        // inspect the same objects it works with. Handlers are attached afterwards, before a test
        // starts any operation.
        session = SourceSession::Create(P, std::move(source), credentials, writer, clock, time);
        session->Changed().Subscribe([this](const SourceSession*) { Record(u"Changed"_qs); });
        session->PollingStarted().Subscribe([this](const SourceSession*) { Record(u"PollingStarted"_qs); });
    }
    void Record(const QString& line)
    {
        std::lock_guard lock(eventsLock);
        events.append(line);
    }
    // Returns a copy made under the lock, so the caller can examine it while events still arrive.
    QStringList Events()
    {
        std::lock_guard lock(eventsLock);
        return events;
    }
    // The session's own Changed comes first; the host's forwarded changes may come before or after
    // PollingStarted, which runs on its own thread.
    void ExpectPollingAnnounced()
    {
        const QStringList seen = Events();
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.front(), u"Changed"_qs);
        EXPECT_EQ(seen.count(u"PollingStarted"_qs), 1);
    }
    // Reads through the protector, so tests compare plain secrets; nullopt means that none is
    // stored.
    std::optional<QByteArray> Blob() { return Async::Await(credentials->LoadAsync({})); }
    void WriteStub(const QByteArray& items)
    {
        QFile file(stub);
        // Truncating matters when a test replaces the file with a shorter one, as leftover bytes
        // would break the JSON.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The items argument must be a complete JSON array, since it is spliced in as it is. The
        // account is fixed as acct-1 with one area, "work".
        file.write(
            R"({"accountId":"acct-1","accountName":"me@example.com","areas":[{"id":"work","name":"Work"}],"items":)" +
            items + "}");
    }

    std::shared_ptr<DeviceClock> clock = std::make_shared<DeviceClock>(store->DeviceId(), time);
    // Declared ahead of credentials, whose initialiser uses it: members are initialised in
    // declaration order.
    std::shared_ptr<StoreWriter> writer = std::make_shared<StoreWriter>(store);
    std::shared_ptr<ProtectedSourceCredentials> credentials =
        std::make_shared<ProtectedSourceCredentials>(writer, P, std::make_shared<XorProtector>());
    QString stub = folder.File(u"stub.json"_qs);
    std::shared_ptr<SourceSession> session;
    std::mutex eventsLock;
    QStringList events;
};

TEST_F(SourceSessionTest, NothingStored)
{
    Open(std::make_shared<SigningSource>());
    // Preparing announces Changed once even though no account is found. The restore after it
    // returns false and adds no event.
    Async::Await(session->PrepareAsync());
    EXPECT_EQ(Events(), QStringList{u"Changed"_qs});
    EXPECT_EQ(session->Connection(), std::nullopt);
    EXPECT_FALSE(Async::Await(session->RestoreAsync()));
    EXPECT_EQ(Events(), QStringList{u"Changed"_qs});
    EXPECT_EQ(session->State(), SourceCheckState{});
    // With no polling under way the run task counts as finished, so waiting on it does not block.
    EXPECT_TRUE(session->RunTask().isFinished());
    Async::Await(session->CheckNowAsync()); // no host: completes at once
}

TEST_F(SourceSessionTest, AFailedSignInChangesNothingAndZeroesTheStagedBlob)
{
    // Stored directly, ahead of the session, to give the failed sign-in something it could wrongly
    // overwrite.
    Async::Await(credentials->SaveAsync(QByteArray("old-secret"), {}));
    auto source = std::make_shared<SigningSource>();
    source->fail = true;
    Open(source);
    EXPECT_THROW(Async::Await(session->ConnectAsync(0)), SourceException);
    EXPECT_EQ(Blob(), QByteArray("old-secret"));
    EXPECT_EQ(session->Connection(), std::nullopt);
    EXPECT_TRUE(Events().isEmpty());
    // The source is handed a staging object, not the real credentials. What it saves stays there
    // until the sign-in succeeds, which is why the old secret survived.
    const auto staging = std::dynamic_pointer_cast<SourceSession::SignInCredentials>(source->given);
    ASSERT_TRUE(staging);
    EXPECT_FALSE(staging->HoldsSecret());

    source->fail = false; // now it signs in: the staged blob is committed, the account stored
    // The same session is used again, so a failed sign-in must not leave it unusable.
    Async::Await(session->ConnectAsync(0));
    EXPECT_EQ(Blob(), QByteArray("new-secret"));
    EXPECT_EQ(session->Connection()->AccountId, u"acct-b"_qs);
    EXPECT_EQ(SourceAccounts::SourceAccount(store.get(), P)->AccountId, u"acct-b"_qs);
    ExpectPollingAnnounced();
    // Staging is emptied after success too; the secret now lives in the stored credentials.
    EXPECT_FALSE(std::dynamic_pointer_cast<SourceSession::SignInCredentials>(source->given)->HoldsSecret());
}

TEST_F(SourceSessionTest, DisposedSessionRefusesEverything)
{
    Open(std::make_shared<SigningSource>());
    // Connecting first means that disposal has live polling to stop.
    Async::Await(session->ConnectAsync(0));
    Async::Await(session->DisposeAsync());
    // State stays readable after disposal and falls back to the default, unlike the operations
    // below, which throw.
    EXPECT_EQ(session->State(), SourceCheckState{});
    EXPECT_THROW(Async::Await(session->PrepareAsync()), ObjectDisposedException);
    EXPECT_THROW(Async::Await(session->RestoreAsync()), ObjectDisposedException);
    EXPECT_THROW(Async::Await(session->ConnectAsync(0)), ObjectDisposedException);
    EXPECT_THROW(Async::Await(session->DisconnectAsync()), ObjectDisposedException);
    EXPECT_THROW(Async::Await(session->CheckNowAsync()), ObjectDisposedException);
    // A second disposal completes without an error, which the fixture's teardown relies on.
    Async::Await(session->DisposeAsync());
}

TEST_F(SourceSessionTest, RestorePollsTheStoredAccountAndConnectReplacesIt)
{
    WriteStub(
        R"([{"areaId":"work","id":"1","title":"Write","url":"https://tasks.example/1","status":"open","changedAt":"2024-05-01T10:00:00Z"}])");
    // Plants the account as an earlier run would have left it. The write goes through the writer
    // and is awaited, so it is in the store before the session opens.
    Async::Await(writer->Run<bool>([](LocalStore& s) {
        SourceAccounts::SetSourceAccount(&s, P, SourceConnection{u"acct-1"_qs, u"A"_qs, nullptr});
        return true;
    }));
    auto source = std::make_shared<SigningSource>();
    // Sign-in still reports acct-b, but lists and fetches come from the stub file, whichever
    // account is connected.
    source->inner = std::make_shared<FakeSource>(stub, time);
    Open(source);
    EXPECT_TRUE(Async::Await(session->RestoreAsync()));
    EXPECT_EQ(session->State().ItemCount, 1); // the first check ran before the restore completed
    ExpectPollingAnnounced();
    EXPECT_EQ(SourceCache::SourceItems(store.get(), P, u"acct-1"_qs).size(), 1);
    const int seen = Events().size();
    Async::Await(session->PrepareAsync()); // while polling: reads nothing, raises nothing
    EXPECT_TRUE(Async::Await(session->RestoreAsync()));
    EXPECT_EQ(Events().size(), seen);
    // Taken before reconnecting, because the session then exposes the new host's task in its
    // place.
    const QFuture<void> first = session->RunTask();

    // Signing in to another account stops the first host and drops its cached items.
    Async::Await(session->ConnectAsync(0));
    // Checked without waiting: ConnectAsync must not complete until the earlier polling has ended.
    EXPECT_TRUE(first.isFinished()); // the old polling ended
    EXPECT_FALSE(session->RunTask().isFinished());
    EXPECT_EQ(session->Connection()->AccountId, u"acct-b"_qs);
    EXPECT_TRUE(SourceCache::SourceItems(store.get(), P, u"acct-1"_qs).isEmpty());
    // The stub's single item is now cached under the new account, since the inner source serves
    // the same file.
    EXPECT_EQ(SourceCache::SourceItems(store.get(), P, u"acct-b"_qs).size(), 1);
    EXPECT_EQ(Blob(), QByteArray("new-secret"));
}

// Over the stub source and the real store: connect, check, accept, decline, edit the file, check
// again, disconnect; then a restart finds nothing to restore.
TEST_F(SourceSessionTest, StubScenario)
{
    WriteStub(
        R"([{"areaId":"work","id":"1","title":"Write","url":"https://tasks.example/1","status":"open","changedAt":"2024-05-01T10:00:00Z"},
                  {"areaId":"work","id":"2","title":"Read","url":"https://tasks.example/2","status":"open","changedAt":"2024-05-01T10:00:00Z"}])");
    // Saved beforehand to show that connecting a source which stores no secret leaves the existing
    // one in place.
    Async::Await(credentials->SaveAsync(QByteArray("kept"), {}));
    Open(std::make_shared<FakeSource>(stub, time));
    Async::Await(session->ConnectAsync(0));
    EXPECT_EQ(Blob(), QByteArray("kept")); // the stub never touches the blob
    EXPECT_EQ(session->State().ItemCount, 2);
    ExpectPollingAnnounced();
    EXPECT_FALSE(session->RunTask().isFinished());

    const QList<SourceItem> cached = SourceCache::SourceItems(store.get(), P, u"acct-1"_qs);
    ASSERT_EQ(cached.size(), 2);
    // Declining and accepting run in one writer call, with the decline first, so accepting the
    // full cached list yields a receipt for item 1 alone. Capturing by reference works because the
    // call is awaited while the locals are alive.
    const auto receipts = Async::Await(writer->Run<QList<SourceAcceptance>>([&](LocalStore& s) {
        SourceDeclines::SetSourceDeclined(&s, P, u"acct-1"_qs, u"work"_qs, u"2"_qs, true);
        return SourceAcceptances::AcceptSourceItems(&s, clock.get(), P, u"acct-1"_qs, cached, u"Untitled"_qs);
    }));
    ASSERT_EQ(receipts.size(), 1); // the declined item stays out
    const QString todo = receipts[0].TodoId;

    // The new file renames item 1, gives it a later change time, and leaves out item 2.
    WriteStub(
        R"([{"areaId":"work","id":"1","title":"Write more","url":"https://tasks.example/1","status":"open","changedAt":"2024-05-02T10:00:00Z"}])");
    // Runs a check on demand, so the test need not wait for the next poll.
    Async::Await(session->CheckNowAsync());
    EXPECT_EQ(session->State().ItemCount, 1);
    const auto link = FieldJsonContext::Deserialize<std::optional<SourceLink>>(
        store->FieldValue(u"todo"_qs, todo, u"source_link"_qs));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->Title, u"Write more"_qs);
    // The to-do's own title keeps the text from acceptance; only the link follows the source. The
    // inner quotes are there because fields are stored as JSON.
    EXPECT_EQ(store->FieldValue(u"todo"_qs, todo, u"title"_qs), u"\"Write\""_qs);
    EXPECT_TRUE(SourceDeclines::DeclinedSourceItems(store.get(), P, u"acct-1"_qs).isEmpty()); // item 2 is gone

    // Disconnecting is expected to raise no event of its own, so the count must stay the same.
    const int before = Events().size();
    Async::Await(session->DisconnectAsync());
    EXPECT_EQ(Events().size(), before);
    EXPECT_EQ(session->Connection(), std::nullopt);
    EXPECT_EQ(session->State(), SourceCheckState{});
    // Disconnecting clears the secret, the stored account and the cached items, whereas accepted
    // to-dos belong to the user and keep their links.
    EXPECT_EQ(Blob(), std::nullopt);
    EXPECT_EQ(SourceAccounts::SourceAccount(store.get(), P), std::nullopt);
    EXPECT_TRUE(SourceCache::SourceItems(store.get(), P, u"acct-1"_qs).isEmpty());
    EXPECT_TRUE(
        FieldJsonContext::Deserialize<std::optional<SourceLink>>(store->FieldValue(u"todo"_qs, todo, u"source_link"_qs))
            .has_value()); // the link stays
    // With the account gone there is nothing to resume, so the restore reports false.
    EXPECT_FALSE(Async::Await(session->RestoreAsync()));
}

} // namespace
