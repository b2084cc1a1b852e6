// Push, pull, long polls, the snapshot and compaction, through the HTTP transport.
#include "ServerTestSupport.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpDate.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <limits>

using namespace Quillmere::Testing;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

// Drives the sync server over HTTP and checks the answers against what its store holds. The
// fixture gives the endpoint tests one account with two devices, laptop and phone: one usually
// pushes operations, the store numbers them in sequence, and the other reads them by cursor, at
// once or through a held pull. Tests that need a held pull first wait until the server counts it
// as parked, so that the push, stop or disconnect that follows really meets it. Two tests leave
// the fixture aside and reopen a data file on disk, set back to an earlier storage version, to
// check what the store learns from it.
class SyncEndpointTests : public ServerFixture {
protected:
    void SetUp() override
    {
        // Has to come first: registering and logging in already need the running server that the
        // base fixture provides.
        ServerFixture::SetUp();
        // Register returns the key under which the store files the account, so tests can pass it
        // straight to ReadAll, GreatestStamp or Append.
        account = Register(QStringLiteral("ada@example.org"));
        laptop = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
        phone = Login(QStringLiteral("ada@example.org"), QStringLiteral("phone"));
    }

    // Builds an operation stamped with the time of the call. Two calls can fall in the same
    // millisecond, so a batch passes different counters to keep its stamps apart. The value is
    // JSON text, which is why the default string carries its own quotes.
    OperationDto LaptopOp(const QString& entity, const QString& field = QStringLiteral("title"),
                          const QString& value = QStringLiteral("\"x\""), int counter = 0)
    {
        return Op(QStringLiteral("laptop"), NowMs(), entity, field, value, counter);
    }

    QString account;
    // Bearer token of the device, not its id; the id "laptop" appears only inside the operations'
    // stamps.
    QString laptop;
    QString phone;
};

// Pushes a batch, then pushes it again mixed with one new operation, and checks both the counts in
// the answers and the stored order.
TEST_F(SyncEndpointTests, PushStoresInBatchOrderAndCountsDuplicatesByOperationId)
{
    // The text null is a valid JSON value and is stored, unlike a missing value, which the
    // malformed-operation test expects to be refused.
    const QList<OperationDto> batch = {
        LaptopOp(QStringLiteral("a")),
        LaptopOp(QStringLiteral("b"), QStringLiteral("notes"), QStringLiteral("null"), 1)};
    const HttpResponse first = Push(laptop, batch);
    ASSERT_EQ(first.StatusCode, 200) << first.Body.toStdString();
    // The three numbers are the highest sequence number, the operations newly stored and the
    // duplicates.
    EXPECT_EQ(Read<PushResponse>(first), (PushResponse{2, 2, 0}));

    // The same batch again, plus a new one and a repeat inside the batch.
    const OperationDto third = LaptopOp(QStringLiteral("c"), QStringLiteral("title"), QStringLiteral("\"c\""), 2);
    // Four operations go in: batch[1] and batch[0] are already held, the first third is new and
    // the second repeats it. That makes one stored and three duplicates, with the highest number
    // moving from 2 to 3.
    const HttpResponse again = Push(laptop, {batch[1], third, batch[0], third});
    ASSERT_EQ(again.StatusCode, 200);
    EXPECT_EQ(Read<PushResponse>(again), (PushResponse{3, 1, 3}));

    const auto stored = store->ReadAll(account).Operations;
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].Seq, 1);
    // The repeat sent the old operations in reverse, yet they keep the places of their first
    // arrival.
    EXPECT_EQ(OperationDto::From(stored[0].Operation), batch[0]);
    EXPECT_EQ(OperationDto::From(stored[1].Operation), batch[1]);
    EXPECT_EQ(OperationDto::From(stored[2].Operation), third);

    // An empty batch is fine and reports the highest sequence number.
    EXPECT_EQ(Read<PushResponse>(Push(laptop, {})), (PushResponse{3, 0, 0}));
}

// Each refusal case sends one body to the push endpoint, several of them with more than one fault,
// so the answer shows which check runs earlier.
TEST_F(SyncEndpointTests, PushRefusalsNameTheFirstFailingCheckAndStoreNothing)
{
    // Gives the account a stamp to hold, so that the clock refusal has a greatest stamp to report.
    ASSERT_EQ(Push(laptop, {LaptopOp(QStringLiteral("seed"))}).StatusCode, 200);
    const std::optional<StampPosition> held = store->GreatestStamp(account);
    ASSERT_TRUE(held.has_value());
    // Taken after the seed and compared after every case, so a partly stored batch would show up
    // at the case that caused it.
    const QString before = StoredState();
    const std::int64_t now = NowMs();
    const OperationDto good = LaptopOp(QStringLiteral("t"));
    // Broken in its JSON value alone; its stamp and device are those of a valid laptop operation.
    OperationDto badValue = LaptopOp(QStringLiteral("u"), QStringLiteral("title"), QStringLiteral("{unclosed"), 1);
    // Well formed, but made by phone and pushed with the laptop's token.
    OperationDto foreign =
        Op(QStringLiteral("phone"), now, QStringLiteral("t"), QStringLiteral("title"), QStringLiteral("1"));
    // 400,000 ms ahead is 100,000 past the tolerance of 300,000, and also past the seed's stamp,
    // so neither rule lets it in.
    OperationDto ahead =
        Op(QStringLiteral("laptop"), now + 400'000, QStringLiteral("t"), QStringLiteral("title"), QStringLiteral("2"));
    // Builds the request by hand because the cases need schema versions other than the supported
    // 1.
    auto body = [](int schema, const QList<OperationDto>& ops) {
        return SyncJsonContext::SerializeUtf8(PushRequest{schema, ops});
    };

    struct Case {
        const char* Name;
        QByteArray Body;
        int Status;
        const char* Code;
        QStringList Rejected; // empty: no "rejected_op_ids"
    };
    // The checks run in the order form, schema version, operations, device, clock, whatever the
    // order in the batch. In "device before clock" the operation that is ahead stands before the
    // foreign one, and the answer is still device_mismatch. In "bad ops before device" only the
    // malformed operation is listed, not the foreign one.
    const Case cases[] = {
        {"form before schema", R"({"schema_version":0,"operations":{}})", 400, "invalid_request", {}},
        {"not JSON", "{\"schema_version\":1,", 400, "invalid_request", {}},
        {"no operations", R"({"schema_version":1})", 400, "invalid_request", {}},
        {"null element", R"({"schema_version":1,"operations":[null]})", 400, "invalid_request", {}},
        {"schema zero before bad ops", body(0, {badValue}), 400, "invalid_request", {}},
        {"schema too new before bad ops", body(2, {badValue, foreign}), 409, "schema_too_new", {}},
        {"bad ops before device", body(1, {foreign, badValue, good}), 400, "invalid_request", {badValue.OpId}},
        {"device before clock", body(1, {good, ahead, foreign}), 403, "device_mismatch", {}},
        {"clock", body(1, {good, ahead}), 409, "clock_ahead", {ahead.OpId}},
    };
    for (const Case& c : cases) {
        const HttpResponse r = Post(QStringLiteral("/v1/sync/push"), c.Body, laptop);
        EXPECT_EQ(r.StatusCode, c.Status) << c.Name << ": " << r.Body.toStdString();
        const SyncError error = ErrorOf(r);
        EXPECT_EQ(error.Error, QString::fromLatin1(c.Code)) << c.Name;
        // An absent list and an empty one differ here: a refusal that blames no single operation
        // must leave the field out.
        if (c.Rejected.isEmpty()) {
            EXPECT_FALSE(error.RejectedOpIds.has_value()) << c.Name;
        } else {
            EXPECT_EQ(error.RejectedOpIds.value_or(QStringList()), c.Rejected) << c.Name;
        }
        // Wrapped in QByteArray so that the text is compared; two plain char pointers would
        // compare addresses.
        if (QByteArray(c.Code) == "schema_too_new") {
            EXPECT_EQ(error.SupportedSchemaVersion, 1);
        } else {
            EXPECT_FALSE(error.SupportedSchemaVersion.has_value());
        }
        if (QByteArray(c.Code) == "clock_ahead") {
            EXPECT_EQ(error.MaxSkewMs, 300'000);
            // Stops the test here if the time is absent, since the next check dereferences it.
            ASSERT_TRUE(error.ServerTimeMs.has_value());
            EXPECT_NEAR(double(*error.ServerTimeMs), double(NowMs()), 10'000.0);
            // The greatest stamp the rule read: the seed's.
            EXPECT_EQ(error.GreatestStamp, held->ToText()) << c.Name;
        } else {
            EXPECT_FALSE(error.ServerTimeMs.has_value());
            EXPECT_FALSE(error.GreatestStamp.has_value()) << c.Name;
        }
        // The good operation in several of the batches must not be stored either: a refused push
        // stores nothing at all.
        EXPECT_EQ(StoredState(), before) << c.Name;
    }
}

// A stamp is taken within the tolerance of the server's time, or up to the greatest stamp the
// account holds however far ahead of the server's time that lies (one taken while the server's clock
// ran an hour ahead): the account's devices follow it at its millisecond with a higher counter, while
// a stamp a millisecond past it, and past the tolerance, is refused with the server's own time; the
// greatest does not move for a stamp within the tolerance below it. Another account's stamps count for
// nothing, and compaction does not lower what the account has held.
TEST_F(SyncEndpointTests, AStampIsTakenWithinTheToleranceOrUpToTheGreatestStampTheAccountHolds)
{
    const std::int64_t now = NowMs();
    // One hour is 3,600,000 ms, twelve times the tolerance, so this stamp can pass later only
    // because the account already holds it.
    const std::int64_t taken = now + 3'600'000;
    // Appended to the store directly, because a push would refuse a stamp this far ahead.
    store->Append(
        account,
        {Op(QStringLiteral("phone"), taken, QStringLiteral("p1"), QStringLiteral("title"), QStringLiteral("\"ahead\""))
             .ToOperation()},
        now);
    EXPECT_EQ(store->GreatestStamp(account), (StampPosition{taken, 0}));
    const QString other = Register(QStringLiteral("bob@example.org"));
    const QString bob = Login(QStringLiteral("bob@example.org"), QStringLiteral("bobs-laptop"));
    EXPECT_EQ(store->GreatestStamp(other), std::nullopt);

    // Same millisecond with counter 1, so it lies above the held counter 0 and is still taken: the
    // limit goes by the millisecond, not by the counter.
    const OperationDto following =
        Op(QStringLiteral("laptop"), taken, QStringLiteral("t9"), QStringLiteral("title"), QStringLiteral("\"1\""), 1);
    ASSERT_EQ(Push(laptop, {following}).StatusCode, 200);
    // One millisecond past the greatest and about an hour past the server's time, so neither the
    // held stamp nor the tolerance covers it.
    const OperationDto beyond =
        Op(QStringLiteral("laptop"), taken + 1, QStringLiteral("t9"), QStringLiteral("title"), QStringLiteral("\"2\""));
    const HttpResponse refused = Push(laptop, {beyond});
    ASSERT_EQ(refused.StatusCode, 409);
    const SyncError error = ErrorOf(refused);
    EXPECT_EQ(error.Error, u"clock_ahead");
    EXPECT_EQ(error.RejectedOpIds, QStringList{beyond.OpId});
    EXPECT_EQ(error.MaxSkewMs, 300'000);
    ASSERT_TRUE(error.ServerTimeMs.has_value());
    EXPECT_NEAR(double(*error.ServerTimeMs), double(NowMs()), 10'000.0);
    // It states the greatest it held, which the refused stamp lay past.
    EXPECT_EQ(error.GreatestStamp, (StampPosition{taken, 1}.ToText()));
    // 240,000 ms ahead is inside the tolerance of 300,000 but well below the held stamp, which is
    // why the greatest stays at counter 1 below.
    const OperationDto within = Op(QStringLiteral("laptop"), NowMs() + 240'000, QStringLiteral("t9"),
                                   QStringLiteral("title"), QStringLiteral("\"3\""));
    ASSERT_EQ(Push(laptop, {within}).StatusCode, 200);
    EXPECT_EQ(store->GreatestStamp(account), (StampPosition{taken, 1}));

    // An account that holds nothing says so with an empty text.
    const HttpResponse bobRefused = Push(bob, {Op(QStringLiteral("bobs-laptop"), taken, QStringLiteral("b"),
                                                  QStringLiteral("title"), QStringLiteral("\"b\""))});
    EXPECT_EQ(bobRefused.StatusCode, 409);
    EXPECT_EQ(ErrorOf(bobRefused).GreatestStamp, QStringLiteral(""));
    // Shows that the refusal above was about the stamp: the same device gets through once the
    // stamp is within the tolerance.
    EXPECT_EQ(Push(bob, {Op(QStringLiteral("bobs-laptop"), NowMs() + 240'000, QStringLiteral("b"),
                            QStringLiteral("title"), QStringLiteral("\"b\""))})
                  .StatusCode,
              200);

    // Everything of the account compacted away: what it held still counts.
    store->Compact(account, std::numeric_limits<std::int64_t>::max(), [](const auto& stored) {
        // The callback picks the sequence numbers to delete; returning every one empties the
        // account, which no ordinary choice of winners would do.
        QList<std::int64_t> all;
        for (const auto& operation : stored)
            all.append(operation.Seq);
        return all;
    });
    // Without this the next checks would prove nothing, as the greatest could still be read from a
    // remaining operation.
    ASSERT_TRUE(store->ReadAll(account).Operations.isEmpty());
    EXPECT_EQ(store->GreatestStamp(account), (StampPosition{taken, 1}));
    // Counter 2 at the held millisecond follows the remembered counter 1, though no operation with
    // that stamp is stored any more.
    EXPECT_EQ(Push(laptop, {Op(QStringLiteral("laptop"), taken, QStringLiteral("t9"), QStringLiteral("title"),
                               QStringLiteral("\"4\""), 2)})
                  .StatusCode,
              200);
    EXPECT_EQ(Push(laptop, {Op(QStringLiteral("laptop"), taken + 1, QStringLiteral("t9"), QStringLiteral("title"),
                               QStringLiteral("\"5\""))})
                  .StatusCode,
              409);
}

// A data file of the first storage version, which kept no greatest stamp, learns each account's
// from what it holds when it is opened; a file of a newer version than this server reads is refused.
TEST(ServerStoreTests, AnOlderDataFileLearnsTheGreatestStampOfEachAccountAndANewerOneIsRefused)
{
    // Declared outside the blocks so that the file outlives them. Each block closes its store or
    // connection before the next one opens the same file.
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("sync.db"));
    // One text fills the first three fields, so accounts made from different ids differ in each of
    // them.
    const auto account = [](const QString& id) {
        return Quillmere::Tasks::SyncServer::NewAccount{id, id, id, QStringLiteral("h"), 0};
    };
    {
        Quillmere::Tasks::SyncServer::SqliteServerStore store(path);
        ASSERT_TRUE(store.CreateAccount(account(QStringLiteral("a"))));
        ASSERT_TRUE(store.CreateAccount(account(QStringLiteral("b"))));
        ASSERT_TRUE(store.CreateAccount(account(QStringLiteral("c"))));
        // The largest stamp sits in the middle, between 1.70 and 1.75 trillion ms, so taking the
        // first or the last operation instead of the maximum would give a wrong result.
        store.Append(QStringLiteral("a"),
                     {Op(QStringLiteral("d"), 1'700'000'000'000, QStringLiteral("x"), QStringLiteral("title"),
                         QStringLiteral("1"))
                          .ToOperation(),
                      Op(QStringLiteral("d"), 1'800'000'000'000, QStringLiteral("y"), QStringLiteral("title"),
                         QStringLiteral("1"))
                          .ToOperation(),
                      Op(QStringLiteral("d"), 1'750'000'000'000, QStringLiteral("z"), QStringLiteral("title"),
                         QStringLiteral("1"))
                          .ToOperation()},
                     0);
        store.Append(QStringLiteral("b"),
                     {Op(QStringLiteral("e"), 1'600'000'000'000, QStringLiteral("x"), QStringLiteral("title"),
                         QStringLiteral("1"))
                          .ToOperation()},
                     0);
    }
    {
        // As the first version wrote it.
        Quillmere::Foundation::SqliteConnection db(path);
        // Removes the column and sets the version back together: the version number is what makes
        // the next opening treat the file as old.
        db.ExecuteScript(QStringLiteral("ALTER TABLE accounts DROP COLUMN greatest_stamp_ms; "
                                        "UPDATE meta SET value = '1' WHERE key = 'schema_version';"));
    }
    {
        // Opening the store is what upgrades the file; no separate call is needed.
        Quillmere::Tasks::SyncServer::SqliteServerStore store(path);
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("a")), (StampPosition{1'800'000'000'000, 0}));
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("b")), (StampPosition{1'600'000'000'000, 0}));
        // An account without operations has nothing to learn from and stays without a stamp, the
        // same answer as for an account that does not exist.
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("c")), std::nullopt);
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("none")), std::nullopt);
        // Account c starts from nothing after the upgrade, so this checks that a later append sets
        // its greatest stamp as usual.
        store.Append(QStringLiteral("c"),
                     {Op(QStringLiteral("f"), 1'650'000'000'000, QStringLiteral("x"), QStringLiteral("title"),
                         QStringLiteral("1"))
                          .ToOperation()},
                     0);
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("c")), (StampPosition{1'650'000'000'000, 0}));
    }
    {
        Quillmere::Foundation::SqliteConnection db(path);
        // The upgrade goes from version 1 to the current 3 in one opening and writes the new
        // number back.
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).Text(), u"3");
        // One above the current version, to stand for a file written by a newer server.
        db.ExecuteScript(QStringLiteral("UPDATE meta SET value = '4' WHERE key = 'schema_version';"));
    }
    EXPECT_THROW(Quillmere::Tasks::SyncServer::SqliteServerStore{path},
                 Quillmere::Foundation::InvalidOperationException);
}

// A data file of the second storage version kept only the milliseconds of each account's greatest
// stamp: opened by this server, it learns the counter from what the account holds at that
// millisecond (the counter's top when nothing is held there any more), keeps the milliseconds it
// had (never lowered by compaction), and is then of this server's version, which an older server
// refuses with its message.
TEST(ServerStoreTests, ASecondVersionDataFileLearnsTheCounterOfEachAccountsGreatestStamp)
{
    using Quillmere::Tasks::Sync::Core::StampPosition;
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("sync.db"));
    // A fixed base millisecond, so that the stamps below read as offsets from it.
    constexpr std::int64_t M = 1'800'000'000'000;
    const auto account = [](const QString& id) {
        return Quillmere::Tasks::SyncServer::NewAccount{id, id, id, QStringLiteral("h"), 0};
    };
    const auto op = [](std::int64_t ms, int counter, const QString& entity) {
        return Op(QStringLiteral("d"), ms, entity, QStringLiteral("title"), QStringLiteral("1"), counter).ToOperation();
    };
    {
        Quillmere::Tasks::SyncServer::SqliteServerStore store(path);
        // Account c is created but never given an operation before the upgrade, so it covers the
        // case with no stamp at all.
        for (const char* id : {"a", "b", "c", "d"})
            ASSERT_TRUE(store.CreateAccount(account(QString::fromLatin1(id))));
        // The millisecond decides before the counter: M with 700 beats both M with 5 and M - 1
        // with 999,999. An upgrade that took the largest counter of the account would wrongly give
        // 999,999.
        store.Append(QStringLiteral("a"), {op(M, 5, u"x"_qs), op(M, 700, u"y"_qs), op(M - 1, 999'999, u"z"_qs)}, 0);
        store.Append(QStringLiteral("b"), {op(M - 5, 3, u"x"_qs)}, 0);
        store.Append(QStringLiteral("d"), {op(M + 9, 12, u"x"_qs)}, 0);
    }
    {
        // As the second version wrote it: no counter column; account d's operation at its greatest
        // millisecond compacted away meanwhile, and one of a later push at an earlier millisecond.
        Quillmere::Foundation::SqliteConnection db(path);
        // The millisecond column stays, so account d still knows M + 9 while the operation that
        // carried counter 12 is gone. That leaves the upgrade no way to find the 12 again.
        db.ExecuteScript(QStringLiteral("ALTER TABLE accounts DROP COLUMN greatest_stamp_counter; "
                                        "DELETE FROM operations WHERE account_id = 'd'; "
                                        "UPDATE meta SET value = '2' WHERE key = 'schema_version';"));
    }
    {
        Quillmere::Tasks::SyncServer::SqliteServerStore store(path);
        // Of the two operations held at M, the higher counter, 700, is learned.
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("a")), (StampPosition{M, 700}));
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("b")), (StampPosition{M - 5, 3}));
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("c")), std::nullopt);
        // With nothing left at M + 9 the counter is unknown, so the highest possible one is taken;
        // a lower guess could put the remembered stamp below one the account really held.
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("d")),
                  (StampPosition{M + 9, Quillmere::Tasks::Sync::Core::HlcStamp::MaxCounter}));
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("none")), std::nullopt);
        // Kept up by millisecond and counter from here on, never lowered.
        store.Append(QStringLiteral("a"), {op(M, 701, u"w"_qs)}, 0);
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("a")), (StampPosition{M, 701}));
        // Same millisecond with counter 9, below the held 701, so the greatest must stay where it
        // is.
        store.Append(QStringLiteral("a"), {op(M, 9, u"v"_qs)}, 0);
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("a")), (StampPosition{M, 701}));
        store.Append(QStringLiteral("c"), {op(M + 1, 0, u"x"_qs)}, 0);
        EXPECT_EQ(store.GreatestStamp(QStringLiteral("c")), (StampPosition{M + 1, 0}));
    }
    {
        Quillmere::Foundation::SqliteConnection db(path);
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).Text(), u"3");
        db.ExecuteScript(QStringLiteral("UPDATE meta SET value = '4' WHERE key = 'schema_version';"));
    }
    // Caught by hand instead of with EXPECT_THROW because the message is checked too; ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
        Quillmere::Tasks::SyncServer::SqliteServerStore store(path);
        ADD_FAILURE() << "a newer data file was opened";
    } catch (const Quillmere::Foundation::InvalidOperationException& e) {
        EXPECT_EQ(e.Message(),
                  u"The sync server's data file has storage version 4; this server reads up to 3."_qs);
    }
}

// Every answer of the core states the server's time in Date and in the server's own header, of one
// reading: successes (a body sent in parts among them), refusals with their JSON body, and a
// stopping server's 503s, the held pull's it releases and the next request's. The refusals written
// below the HTTP parser are checked where they are made (the hardening and proxy tests).
TEST_F(SyncEndpointTests, EveryAnswerStatesTheServersTimeInDateAndInItsOwnHeader)
{
    // An hour ahead in an account that holds no such stamp, so its push is refused with 409 and
    // stores nothing.
    const OperationDto ahead = Op(QStringLiteral("laptop"), NowMs() + 3'600'000, QStringLiteral("a"),
                                  QStringLiteral("title"), QStringLiteral("\"x\""));
    // Registered beforehand so that the login among the cases can succeed.
    const QString bob = Register(QStringLiteral("bob@example.org"));
    ASSERT_FALSE(bob.isEmpty());
    // Sent as a raw body because the case needs the whole response with its headers, while Login
    // hands back only the token.
    const QByteArray bobLogin = SyncJsonContext::SerializeUtf8(LoginRequest{
        QStringLiteral("bob@example.org"), QStringLiteral("password1"), QStringLiteral("b"), QStringLiteral("B")});
    struct Case {
        const char* Name;
        HttpResponse Response;
        int Status;
    };
    // The requests are sent while this list is built, from top to bottom, and are checked only
    // later. The order matters: the one accepted push gives the account sequence number 1, and
    // phone is revoked on the way, so everything after it uses the laptop's token.
    std::vector<Case> cases = {
        {"capabilities", Send("GET", QStringLiteral("/v1/capabilities")), 200},
        {"register",
         Post(QStringLiteral("/v1/auth/register"), SyncJsonContext::SerializeUtf8(RegisterRequest{
                                                       QStringLiteral("cy@example.org"), QStringLiteral("password1")})),
         201},
        {"login", Post(QStringLiteral("/v1/auth/login"), bobLogin), 200},
        {"push", Push(laptop, {LaptopOp(QStringLiteral("t"))}), 200},
        {"snapshot, sent in parts", Get(QStringLiteral("/v1/sync/snapshot"), laptop), 200},
        {"revoke", Post(QStringLiteral("/v1/auth/devices/phone/revoke"), {}, laptop), 204},
        {"not JSON", Post(QStringLiteral("/v1/sync/push"), "{", laptop), 400},
        {"pull without a token", Send("GET", QStringLiteral("/v1/sync/pull?after=0")), 401},
        {"no such endpoint", Send("GET", QStringLiteral("/v1/nowhere")), 404},
        {"wrong method", Send("GET", QStringLiteral("/v1/sync/push")), 405},
        {"clock ahead", Push(laptop, {ahead}), 409},
    };
    // The cursor 1 is exactly the highest number stored by the push above, so there is nothing to
    // return and the pull is held.
    QFuture<HttpResponse> held =
        SendAsync("GET", QStringLiteral("/v1/sync/pull?after=1&limit=10&wait=30"), {}, Bearer(laptop));
    // The pull has to be parked before the stop, or its 503 would come from arriving too late
    // instead of from being released.
    ASSERT_TRUE(WaitForWaitingPulls(1));
    // Stops the core but not the host, so the transport still carries the next request and its
    // 503.
    core->Stop();
    cases.push_back({"a held pull at a stop", Quillmere::Foundation::Async::Await(held), 503});
    cases.push_back({"a request after a stop", Send("GET", QStringLiteral("/v1/capabilities")), 503});
    for (const Case& c : cases) {
        EXPECT_EQ(c.Response.StatusCode, c.Status) << c.Name << ": " << c.Response.Body.toStdString();
        EXPECT_TRUE(StatesServerTime(c.Response, NowMs(), 10'000)) << c.Name;
        if (c.Status == 409) {
            // The refusal's own time is the same clock, read a moment before the header.
            const std::int64_t header = c.Response.Header("Quillmere-Server-Time").value_or("0").toLongLong();
            EXPECT_LE(*ErrorOf(c.Response).ServerTimeMs, header) << c.Name;
            EXPECT_GT(*ErrorOf(c.Response).ServerTimeMs, header - 2'000) << c.Name;
        }
    }
}

// Sends eight operations, each broken in one way, with a valid one among them, and expects exactly
// the broken ones to be listed.
TEST_F(SyncEndpointTests, EveryMalformedOperationIsNamedInTheRefusal)
{
    const std::int64_t now = NowMs();
    // Starts from a valid operation, spoils one thing in it and keeps its id, so the refusal can
    // be matched against the list. The index doubles as the counter and keeps the stamps distinct
    // within the shared millisecond.
    auto with = [&](int i, const std::function<void(OperationDto&)>& change) {
        OperationDto op = Op(QStringLiteral("laptop"), now, QStringLiteral("e%1").arg(i), QStringLiteral("title"),
                             QStringLiteral("\"v\""), i);
        change(op);
        return op;
    };
    // The fifth has a stamp naming phone in an operation otherwise made for laptop, so it counts
    // as malformed and not as another device's. The last, "1 2", begins with a valid JSON value
    // but has text after it, so a parser that stopped at the first value would miss it.
    const QList<OperationDto> bad = {
        with(1, [](OperationDto& o) { o.EntityType = QStringLiteral(""); }),
        with(2, [](OperationDto& o) { o.EntityId = QString(); }),
        with(3, [](OperationDto& o) { o.Field = QStringLiteral(""); }),
        with(4, [](OperationDto& o) { o.Hlc = QStringLiteral("yesterday"); }),
        with(5, [&](OperationDto& o) { o.Hlc = Stamp(now, 5, QStringLiteral("phone")); }),
        with(6, [](OperationDto& o) { o.Value = QString(); }),
        with(7, [](OperationDto& o) { o.Value = QStringLiteral("\"unterminated"); }),
        with(8, [](OperationDto& o) { o.Value = QStringLiteral("1 2"); }),
    };
    QList<OperationDto> batch = bad;
    // Placed between the third and fourth broken ones, to show that the check goes on past a valid
    // operation and does not list it.
    batch.insert(3, Op(QStringLiteral("laptop"), now, QStringLiteral("ok"), QStringLiteral("title"),
                       QStringLiteral("\"fine\""), 99));
    const HttpResponse r = Push(laptop, batch);
    ASSERT_EQ(r.StatusCode, 400);
    QStringList expected;
    for (const OperationDto& op : bad)
        expected.append(op.OpId);
    EXPECT_EQ(ErrorOf(r).RejectedOpIds.value_or(QStringList()), expected);

    OperationDto noId =
        Op(QStringLiteral("laptop"), now, QStringLiteral("x"), QStringLiteral("title"), QStringLiteral("1"));
    noId.OpId = QString();
    // If the refusal had no list at all, the fallback "missing" would make the comparison fail.
    EXPECT_EQ(ErrorOf(Push(laptop, {noId})).RejectedOpIds.value_or(QStringList{QStringLiteral("missing")}),
              QStringList{QString()});
    EXPECT_TRUE(store->ReadAll(account).Operations.isEmpty());
}

// Reads five operations through pages of different sizes, then tries queries that must be refused
// and a cursor past the end.
TEST_F(SyncEndpointTests, PullPagesInSequenceOrderAndClampsTheLimit)
{
    QList<OperationDto> ops;
    for (int i = 0; i < 5; ++i)
        ops.append(LaptopOp(QStringLiteral("t%1").arg(i), QStringLiteral("title"), QStringLiteral("\"%1\"").arg(i), i));
    ASSERT_EQ(Push(laptop, ops).StatusCode, 200);

    struct Case {
        QString Query;
        QList<std::int64_t> Seqs;
        std::int64_t NextAfter;
        bool HasMore;
    };
    // The cursor is exclusive: after=2 with limit 2 gives 3 and 4, and the next cursor is 4. An
    // empty page returns the cursor it was given. A limit of 0 is raised to 1, one that is too
    // large is lowered and not refused, leading zeros are accepted, and the order of the
    // parameters does not matter.
    const Case cases[] = {
        {QStringLiteral("after=0&limit=2"), {1, 2}, 2, true},
        {QStringLiteral("after=2&limit=2&wait=0"), {3, 4}, 4, true},
        {QStringLiteral("after=4&limit=2"), {5}, 5, false},
        {QStringLiteral("after=5&limit=2"), {}, 5, false},
        {QStringLiteral("after=1&limit=0"), {2}, 2, true},
        {QStringLiteral("after=0&limit=000000000000000009"), {1, 2, 3, 4, 5}, 5, false},
        {QStringLiteral("limit=1&after=3"), {4}, 4, true},
        {QStringLiteral("after=0&limit=999999999999"), {1, 2, 3, 4, 5}, 5, false},
    };
    for (const Case& c : cases) {
        const HttpResponse r = Get(QStringLiteral("/v1/sync/pull?") + c.Query, phone);
        ASSERT_EQ(r.StatusCode, 200) << c.Query.toStdString() << " " << r.Body.toStdString();
        const PullResponse page = Read<PullResponse>(r);
        QList<std::int64_t> seqs;
        for (const StoredOperationDto& s : page.Operations.value())
            seqs.append(s.Seq);
        EXPECT_EQ(seqs, c.Seqs) << c.Query.toStdString();
        EXPECT_EQ(page.NextAfter, c.NextAfter) << c.Query.toStdString();
        EXPECT_EQ(page.HasMore, c.HasMore) << c.Query.toStdString();
        // Looks at the raw text to make sure a zero is written out and not left off.
        EXPECT_TRUE(r.Body.contains("\"compacted_through\":0"));
    }
    const PullResponse first = Read<PullResponse>(Pull(phone, 0, 1));
    EXPECT_EQ(first.Operations.value().value(0).Operation, ops[0]) << "the pusher's own operations come back too";

    // Both after and limit are required, and numbers are plain decimal digits: signs (%2B is an
    // encoded plus), exponents, fractions and hex are refused. The last cursor exceeds the 64-bit
    // maximum of 9223372036854775807 and is refused, whereas an oversized limit is merely clamped.
    const QString bad[] = {
        QStringLiteral("limit=5"),
        QStringLiteral("after=0"),
        QStringLiteral("after=-1&limit=5"),
        QStringLiteral("after=%2B1&limit=5"),
        QStringLiteral("after=1e2&limit=5"),
        QStringLiteral("after=&limit=5"),
        QStringLiteral("after=0&limit=five"),
        QStringLiteral("after=0&limit=5&wait=-1"),
        QStringLiteral("after=0&limit=5&wait=1.5"),
        QStringLiteral("after=0x1&limit=5"),
        QStringLiteral("after=9999999999999999999&limit=5"),
    };
    for (const QString& query : bad) {
        const HttpResponse r = Get(QStringLiteral("/v1/sync/pull?") + query, phone);
        EXPECT_EQ(r.StatusCode, 400) << query.toStdString();
        EXPECT_EQ(ErrorOf(r).Error, u"invalid_request") << query.toStdString();
    }
    // The highest number is 5, so a cursor of 6 cannot have come from this data. after=5 still
    // gets an empty page, while 6 is sent to the snapshot even though nothing was compacted.
    const HttpResponse beyond = Pull(phone, 6);
    EXPECT_EQ(beyond.StatusCode, 410);
    EXPECT_EQ(ErrorOf(beyond).Error, u"snapshot_required");
    EXPECT_EQ(ErrorOf(beyond).CompactedThrough, 0);
}

TEST_F(SyncEndpointTests, PullLimitAboveTheMaximumIsClampedTo1000)
{
    QList<OperationDto> ops;
    const std::int64_t now = NowMs();
    // Five more than the page maximum, so a clamped page leaves a remainder and has_more must be
    // true. The loop index serves as the counter because all stamps share one millisecond.
    for (int i = 0; i < 1005; ++i)
        ops.append(Op(QStringLiteral("laptop"), now, QStringLiteral("t%1").arg(i), QStringLiteral("title"),
                      QStringLiteral("\"1\""), i));
    ASSERT_EQ(Push(laptop, ops).StatusCode, 200);
    const PullResponse page = Read<PullResponse>(Pull(phone, 0, 5000));
    EXPECT_EQ(page.Operations.value().size(), 1000);
    EXPECT_TRUE(page.HasMore);
    EXPECT_EQ(page.NextAfter, 1000);
}

// Stores two competing values for one field and a lone value for another, compacts, and checks the
// snapshot and the cursors on both sides of the mark.
TEST_F(SyncEndpointTests, CompactionDeletesLosersAtOrBelowTheMarkAndOldCursorsNeedTheSnapshot)
{
    const std::int64_t now = NowMs();
    const OperationDto older = Op(QStringLiteral("laptop"), now - 2000, QStringLiteral("t"), QStringLiteral("title"),
                                  QStringLiteral("\"old\""));
    const OperationDto newer = Op(QStringLiteral("laptop"), now - 1000, QStringLiteral("t"), QStringLiteral("title"),
                                  QStringLiteral("\"new\""));
    const OperationDto other =
        Op(QStringLiteral("laptop"), now - 1500, QStringLiteral("u"), QStringLiteral("title"), QStringLiteral("\"u\""));
    // The winner comes first in sequence order here: stamps, not arrival, decide.
    ASSERT_EQ(Push(laptop, {newer, other, older}).StatusCode, 200);

    // The server is started again with new options over the same data; the operations and the
    // devices' tokens carry over.
    SyncServerOptions options = SyncServerOptions::ForTests();
    // Without any retention, operations pushed a moment ago are already old enough to compact.
    options.CompactionRetention = std::chrono::milliseconds(0);
    Start(options);
    core->Compact();

    const HttpResponse snapshot = Get(QStringLiteral("/v1/sync/snapshot"), phone);
    ASSERT_EQ(snapshot.StatusCode, 200);
    const SnapshotResponse s = Read<SnapshotResponse>(snapshot);
    EXPECT_EQ(s.SchemaVersion, 1);
    // Stays at 3 although operation 3, the older title, is the one deleted: the snapshot states
    // how far the numbering went, not the highest number left.
    EXPECT_EQ(s.Seq, 3);
    EXPECT_EQ(s.CompactedThrough, 3);
    ASSERT_EQ(s.Operations.value().size(), 2);
    EXPECT_EQ(s.Operations.value()[0], (StoredOperationDto{1, newer}));
    EXPECT_EQ(s.Operations.value()[1], (StoredOperationDto{2, other}));

    // Both cursors lie below the mark of 3. Even after=2 is refused, because such a client could
    // not learn that operation 3 once existed.
    for (std::int64_t after : {0, 2}) {
        const HttpResponse r = Pull(phone, after);
        EXPECT_EQ(r.StatusCode, 410);
        EXPECT_EQ(ErrorOf(r).Error, u"snapshot_required");
        EXPECT_EQ(ErrorOf(r).CompactedThrough, 3);
    }
    // A cursor equal to the mark has seen everything up to it and may go on pulling.
    const PullResponse caughtUp = Read<PullResponse>(Pull(phone, 3));
    EXPECT_TRUE(caughtUp.Operations.value().isEmpty());
    EXPECT_EQ(caughtUp.CompactedThrough, 3);

    // New operations go on after the compacted ones.
    ASSERT_EQ(Read<PushResponse>(Push(laptop, {LaptopOp(QStringLiteral("v"))})).MaxSeq, 4);
    EXPECT_EQ(Read<PullResponse>(Pull(phone, 3)).Operations.value().value(0).Seq, 4);
}

// A pull held for phone must be answered by the laptop's push, with the pushed operation in its
// page.
TEST_F(SyncEndpointTests, ALongPollIsWokenByAnotherDevicesPushLongBeforeItsWait)
{
    QElapsedTimer timer;
    timer.start();
    QFuture<HttpResponse> poll =
        SendAsync("GET", QStringLiteral("/v1/sync/pull?after=0&limit=10&wait=2"), {}, Bearer(phone));
    // If the push went first, the pull would find the operation at once and the test would pass
    // without any waking.
    ASSERT_TRUE(WaitForWaitingPulls(1));
    const OperationDto op = LaptopOp(QStringLiteral("t"));
    ASSERT_EQ(Push(laptop, {op}).StatusCode, 200);
    const HttpResponse r = Quillmere::Foundation::Async::Await(poll);
    EXPECT_LT(timer.elapsed(), 1900); // and the page holds the operation: an expired wait answers empty
    ASSERT_EQ(r.StatusCode, 200);
    const PullResponse page = Read<PullResponse>(r);
    ASSERT_EQ(page.Operations.value().size(), 1);
    EXPECT_EQ(page.Operations.value()[0].Operation, op);
    EXPECT_EQ(page.NextAfter, 1);
    EXPECT_EQ(core->WaitingPulls(), 0);
}

// Holds a pull for one account while another account pushes, and expects the wait to run its full
// length.
TEST_F(SyncEndpointTests, ALongPollEndsWithAnEmptyPageWhenItsWaitRunsOutAndOtherAccountsDoNotWakeIt)
{
    Register(QStringLiteral("bob@example.org"));
    const QString bob = Login(QStringLiteral("bob@example.org"), QStringLiteral("desk"));
    QElapsedTimer timer;
    timer.start();
    QFuture<HttpResponse> poll =
        SendAsync("GET", QStringLiteral("/v1/sync/pull?after=0&limit=10&wait=2"), {}, Bearer(phone));
    ASSERT_TRUE(WaitForWaitingPulls(1));
    ASSERT_EQ(Push(bob, {Op(QStringLiteral("desk"), NowMs(), QStringLiteral("b"), QStringLiteral("title"),
                            QStringLiteral("\"1\""))})
                  .StatusCode,
              200);
    const HttpResponse r = Quillmere::Foundation::Async::Await(poll);
    // The timer started before the request, so it covers the whole wait of 2 seconds; the 100 ms
    // of slack allow for coarse timers. An early wake by bob's push would fail here.
    EXPECT_GE(timer.elapsed(), 1900);
    ASSERT_EQ(r.StatusCode, 200);
    // The exact text fixes the form of an expired wait: next_after repeats the cursor 0, so the
    // client can simply ask again.
    EXPECT_EQ(r.Body, R"({"operations":[],"next_after":0,"has_more":false,"compacted_through":0})");
}

// Two pulls of one account are held on separate connections, and one connection is cut without a
// goodbye.
TEST_F(SyncEndpointTests, AClientThatGoesAwayEndsItsHeldPullAtOnceAndOnlyThatOne)
{
    // Another device's pull, held as well: it must stay parked until a push wakes it.
    QFuture<HttpResponse> other =
        SendAsync("GET", QStringLiteral("/v1/sync/pull?after=0&limit=10&wait=30"), {}, Bearer(laptop));
    ASSERT_TRUE(WaitForWaitingPulls(1));
    // A bare socket lets the test drop the connection itself; the blank line at the end of the
    // text below completes the request.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, host->Port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /v1/sync/pull?after=0&limit=10&wait=30 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                 Bearer(phone) + "\r\n\r\n");
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    ASSERT_TRUE(WaitForWaitingPulls(2));

    // abort closes at once without finishing an orderly exchange, as a client that vanishes would.
    socket.abort();
    // Falls from two to one long before the 30 seconds are over. The count does not tell which
    // pull ended; the push below settles that by waking the laptop's.
    EXPECT_TRUE(WaitForWaitingPulls(1)) << "the abandoned pull is still held: " << core->WaitingPulls();

    const OperationDto op = Op(QStringLiteral("phone"), NowMs(), QStringLiteral("t"), QStringLiteral("title"),
                               QStringLiteral("\"x\""));
    ASSERT_EQ(Push(phone, {op}).StatusCode, 200);
    const HttpResponse r = Quillmere::Foundation::Async::Await(other);
    ASSERT_EQ(r.StatusCode, 200);
    ASSERT_EQ(Read<PullResponse>(r).Operations.value().size(), 1);
    EXPECT_EQ(core->WaitingPulls(), 0);
}

// An empty page at once would read as a server that ignores long polls, and the client would pause;
// 503 with Retry-After sends it back to the restarted server within seconds.
TEST_F(SyncEndpointTests, StoppingTheServerAnswersAHeldPullWith503AndRetryAfterAtOnce)
{
    // The limit of 5 seconds checked below is far from the wait of 30, so an answer in time can
    // only come from the stop.
    QElapsedTimer timer;
    timer.start();
    QFuture<HttpResponse> poll =
        SendAsync("GET", QStringLiteral("/v1/sync/pull?after=0&limit=10&wait=30"), {}, Bearer(phone));
    ASSERT_TRUE(WaitForWaitingPulls(1));
    // Here the host is stopped, transport included, so the held answer still has to be sent before
    // its connection closes.
    host->Stop();
    const HttpResponse r = Quillmere::Foundation::Async::Await(poll);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(r.StatusCode, 503);
    EXPECT_EQ(ErrorOf(r).Error, u"unavailable");
    EXPECT_TRUE(r.Header("Retry-After").has_value());
}

// The same disconnect through the HTTP client: its caller gets a cancellation, and the server must
// carry on afterwards.
TEST_F(SyncEndpointTests, ALongPollWhoseClientWentAwayIsDroppedQuietly)
{
    std::stop_source cancel;
    Quillmere::Foundation::HttpRequest request;
    request.Url = QUrl(QStringLiteral("/v1/sync/pull?after=0&limit=10&wait=30"));
    request.SetHeader("Authorization", Bearer(phone));
    QFuture<HttpResponse> poll = client->SendAsync(request, cancel.get_token());
    // Cancelling earlier could stop the request before the server had parked it, and nothing would
    // be tested.
    ASSERT_TRUE(WaitForWaitingPulls(1));
    cancel.request_stop();
    EXPECT_THROW(Quillmere::Foundation::Async::Await(poll), Quillmere::Foundation::OperationCanceledException);
    // Gives the server a moment to notice the closed connection, so that the push meets an account
    // whose waiting client is gone.
    QThread::msleep(50);
    ASSERT_EQ(Push(laptop, {LaptopOp(QStringLiteral("t"))}).StatusCode, 200);
    EXPECT_TRUE(WaitForWaitingPulls(0));
    // A fresh request shows that the dropped pull and the push after it did not disturb the
    // server.
    EXPECT_EQ(Send("GET", QStringLiteral("/v1/capabilities")).StatusCode, 200);
}

} // namespace
