/*
 * Exercises the push and pull halves of a sync client against a scripted HTTP transport, a local
 * operation store and a hand-advanced time. A test queues answers in the order the client will ask
 * for them, runs PushAll, PullAll or Synchronize, then checks the recorded requests, the store's
 * pending operations and pull cursor, and the exception raised. Request indexes run on through a
 * whole test, so later steps count from the requests already made. Pushes are acknowledged batch
 * by batch; pulls move a cursor that the next request sends back as "after". The small JSON
 * builders near the top stand in for the server's answers.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncClientTestSupport.h"

#include <QUrlQuery>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::PushRequest;
using Quillmere::Tasks::Sync::Core::SyncJsonContext;
using Quillmere::Testing::ScriptedHttpTransport;

namespace {

class PushPullTest : public Quillmere::Testing::SyncClientTest {
protected:
    // Null until SetUp has run, since the client is made after signing in.
    std::unique_ptr<SyncClient> client;
    // One entry per published state, in order, so a test can compare the whole series and notice a
    // surplus or missing publication.
    QList<std::int64_t> publishedPending;

    // The subscription is made before a test adds or sends anything, so publishedPending covers
    // the test from its start.
    void SetUp() override
    {
        SignIn();
        client = MakeClient();
        client->StateChanged().Subscribe([this](const SyncState& state) { publishedPending.append(state.PendingCount); });
    }

    // Stamps come from the client's own clock, so the operations carry its device and rise in
    // order. Each call starts again at entity t0: a second call adds newer edits of the same
    // entities, not new ones. The value is JSON text, which is why the quotes are part of it.
    void AddPending(int count)
    {
        QList<Operation> operations;
        for (int i = 0; i < count; ++i)
            operations.append(client->Clock()->Stamp(QStringLiteral("todo"), QStringLiteral("t%1").arg(i),
                                                     QStringLiteral("title"), QStringLiteral("\"x\"")));
        store->AppendLocalBatch(operations);
    }

    HttpResponse Refusal(int status, const QByteArray& body) const { return answers.Json(status, body); }

    // Decodes the body really sent, so the checks see the wire form and not the store's copy. The
    // index counts requests of every kind since the test began, and must name one that was a push.
    PushRequest Pushed(int index) const
    {
        return SyncJsonContext::DeserializeUtf8<PushRequest>(transport->Requests().at(index).Body);
    }

    // Compared as one string by the tests, so the order of the parameters counts as well as their
    // values.
    QString Query(int index) const { return transport->Requests().at(index).Url.query(); }
};

// The counts are the same whatever the batch held: a batch of 200 answered with "accepted":1 is
// still acknowledged whole, as the first test shows.
const QByteArray Accepted = R"({"max_seq":1,"accepted":1,"duplicates":0})";

// A stored operation of another device as page JSON.
QByteArray Stored(std::int64_t seq, const QString& stamp, const QString& device = QStringLiteral("dev-other"),
                  const QString& entity = QStringLiteral("r1"))
{
    // The first arg call fills %1 with the number; the second fills %2, %3 and %4 in one go. The
    // stamp goes in twice, as hlc and as the start of op_id, because an operation's id is its
    // stamp plus ":" and the field. The escaped quotes make the decoded value the JSON text
    // "remote", quotes included.
    return QStringLiteral(R"({"seq":%1,"operation":{"op_id":"%2:title","device":"%3","hlc":"%2","entity_type":"todo",)"
                          R"("entity_id":"%4","field":"title","value":"\"remote\""}})")
        .arg(seq)
        .arg(stamp, device, entity)
        .toUtf8();
}

// The operations are spliced in as raw text, so a caller can pass "null" or an array with broken
// elements as well as a proper list. Nothing ties nextAfter to the seq of the operations; tests
// use that to set them apart.
QByteArray Page(const QByteArray& operations, std::int64_t nextAfter, bool hasMore)
{
    return "{\"operations\":" + operations + ",\"next_after\":" + QByteArray::number(nextAfter) +
           ",\"has_more\":" + (hasMore ? "true" : "false") + ",\"compacted_through\":0}";
}

} // namespace

TEST_F(PushPullTest, PushesInBatchesAndAcknowledgesEachIncludingDuplicates)
{
    AddPending(450);
    // Taken before the push, because acknowledged operations leave the pending list and could not
    // be compared afterwards.
    const QList<Operation> all = store->PendingOperations(1000);
    transport->Enqueue(answers.Json(200, Accepted));
    // 150 accepted and 50 duplicates make up the full batch of 200; a duplicate is already on the
    // server, so it must be acknowledged too and not sent again.
    transport->Enqueue(answers.Json(200, R"({"max_seq":400,"accepted":150,"duplicates":50})"));
    transport->Enqueue(answers.Json(200, Accepted));
    client->PushAll({});

    ASSERT_EQ(transport->RequestCount(), 3);
    const int sizes[] = {200, 200, 50};
    // First index of the current batch within the pending list: 0, 200, then 400. Checking the
    // first and last operation of each batch shows that the batches follow on without gap or
    // overlap.
    int offset = 0;
    for (int i = 0; i < 3; ++i) {
        const PushRequest pushed = Pushed(i);
        EXPECT_EQ(pushed.SchemaVersion, 1);
        ASSERT_EQ(pushed.Operations->size(), sizes[i]);
        EXPECT_EQ(pushed.Operations->front().ToOperation(), all.at(offset));
        EXPECT_EQ(pushed.Operations->back().ToOperation(), all.at(offset + sizes[i] - 1));
        offset += sizes[i];
        EXPECT_EQ(transport->Requests().at(i).Url, QUrl(QStringLiteral("https://sync.example:8443/v1/sync/push")));
    }
    // One state per acknowledged batch: 450 - 200 = 250, then 50, then 0. Adding the operations to
    // the store published nothing, or the list would be longer.
    EXPECT_EQ(publishedPending, (QList<std::int64_t>{250, 50, 0}));
    EXPECT_EQ(store->PendingCount(), 0);
    // Counts operations sent, duplicates included: the 50 the server already had are part of the
    // 450.
    EXPECT_EQ(client->Sent(), 450);
}

TEST_F(PushPullTest, ClockAheadRestampsThreeTimesThenGivesUp)
{
    AddPending(2);
    // Each refusal states a server time one second later than the last, so the stamps of each
    // retry can be traced to the refusal just before it.
    const auto ahead = [](std::int64_t serverMs) {
        return R"({"error":"clock_ahead","message":"stamps ahead","server_time_ms":)" + QByteArray::number(serverMs) +
               "}";
    };
    for (int i = 0; i < 3; ++i)
        transport->Enqueue(Refusal(409, ahead(1714560000000 + i * 1000)));
    transport->Enqueue(answers.Json(200, Accepted));
    client->PushAll({});
    ASSERT_EQ(transport->RequestCount(), 4);
    // Request i must carry stamps built on the time in refusal i - 1. For i = 1 that is
    // 1714560000000, padded to 15 digits as 001714560000000. The op id changes with the stamp
    // while the value stays, so the edit itself is not altered by re-stamping.
    for (int i = 1; i < 4; ++i) {
        const Operation previous = Pushed(i - 1).Operations->front().ToOperation();
        const Operation now = Pushed(i).Operations->front().ToOperation();
        EXPECT_NE(now.OpId, previous.OpId) << i;
        EXPECT_EQ(now.OpId, now.Hlc + QStringLiteral(":title"));
        EXPECT_EQ(now.Value, previous.Value);
        EXPECT_TRUE(now.Hlc.startsWith(QString::number(1714560000000 + (i - 1) * 1000).rightJustified(15, u'0')))
            << now.Hlc.toStdString();
    }
    EXPECT_EQ(store->PendingCount(), 0);

    // The re-stamps used up above do not count against this push. Four refusals are needed to
    // reach the limit: the first attempt plus three retries, which brings the request total from 4
    // to 8.
    AddPending(1);
    for (int i = 0; i < 4; ++i)
        transport->Enqueue(Refusal(409, ahead(1714570000000 + i * 1000)));
    try {
        client->PushAll({});
        ADD_FAILURE() << "expected SyncServerException";
    } catch (const SyncServerException& e) {
        EXPECT_EQ(e.Code(), QStringLiteral("clock_ahead"));
        EXPECT_EQ(e.Message(), QStringLiteral("The server still refuses this device's stamps after 3 re-stamps: "
                                              "stamps ahead"));
    }
    EXPECT_EQ(transport->RequestCount(), 8);
    // Giving up keeps the edit: it stays pending for a later push.
    EXPECT_EQ(store->PendingCount(), 1);
}

TEST_F(PushPullTest, RefusalsOfAPush)
{
    const QString device = client->DeviceId();
    // The halted column says which exception type is due. The first row is a clock_ahead refusal
    // without a server time: there is nothing to re-stamp from, so it fails at once instead of
    // being retried.
    const struct {
        const char* body;
        bool halted;
        const char* code;
        QString message;
    } cases[] = {
        {R"({"error":"clock_ahead","message":"late"})", false, "clock_ahead", "Push refused (clock_ahead): late"},
        {R"({"error":"schema_too_new","message":"m","supported_schema_version":0})", true, "schema_too_new",
         "This client writes schema version 1, the server supports 0: update the server, then restart "
         "synchronisation."},
        {R"({"error":"schema_too_new","message":"m"})", true, "schema_too_new",
         "This client writes schema version 1, the server supports : update the server, then restart "
         "synchronisation."},
        {R"({"error":"device_mismatch","message":"not yours"})", true, "device_mismatch",
         "The server refused the batch: it holds operations of a device other than this one (" + device +
             "). not yours"},
        {R"({"error":"bad_batch","message":"no"})", false, "bad_batch", "Push refused (bad_batch): no"},
    };
    // This single operation serves all the rows, which works because a refusal leaves it pending.
    // A halting refusal does not block the next PushAll either, as each row still sends one
    // request.
    AddPending(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const int before = transport->RequestCount();
        transport->Enqueue(Refusal(409, c.body));
        try {
            client->PushAll({});
            ADD_FAILURE() << "expected a failure";
        } catch (const SyncHaltedException& e) {
            // Checking the flag inside each handler makes a row fail when the right code arrives
            // in the wrong exception type.
            EXPECT_TRUE(c.halted);
            EXPECT_EQ(e.Code(), QString::fromLatin1(c.code));
            EXPECT_EQ(e.Message(), c.message);
        } catch (const SyncServerException& e) {
            EXPECT_FALSE(c.halted);
            EXPECT_EQ(e.Code(), QString::fromLatin1(c.code));
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(transport->RequestCount(), before + 1);
        EXPECT_EQ(store->PendingCount(), 1);
    }
    // A 401 is reported through a third exception type, whatever the code in its body, so it
    // stands outside the table.
    transport->Enqueue(Refusal(401, R"({"error":"token_revoked","message":"gone"})"));
    EXPECT_THROW(client->PushAll({}), SyncSignedOutException);
}

// A clock_ahead refusal whose greatest stamp is not a stamp's position is a malformed answer: the
// push fails with a message that says so (its code SyncAnswerCodes::Malformed, not the refusal's),
// and no pending operation is re-stamped.
TEST_F(PushPullTest, AStatedGreatestStampThatDoesNotReadFailsThePushAndMovesNothing)
{
    AddPending(2);
    const QList<Operation> before = store->PendingOperations(10);
    // A readable position is 15 digits, a dash and 6 digits. The samples break that in turn:
    // missing padding, no structure at all, a letter in the counter, and a sign that takes up one
    // of the 15 places so that the length still fits.
    for (const char* stated : {"1714560000000-7", "x", "001714560000000-00000a", "-01714560000000-000007"}) {
        SCOPED_TRACE(stated);
        const int requests = transport->RequestCount();
        // The server time is present and usable, so this refusal would lead to a re-stamp but for
        // the greatest stamp. That pins the failure on the one bad member.
        transport->Enqueue(Refusal(409, QByteArray(R"({"error":"clock_ahead","message":"ahead",)") +
                                            R"("server_time_ms":1714560000000,"greatest_stamp":")" + stated + "\"}"));
        try {
            client->PushAll({});
            ADD_FAILURE() << "expected SyncServerException";
        } catch (const SyncServerException& e) {
            EXPECT_EQ(e.Code(), SyncAnswerCodes::Malformed);
            EXPECT_EQ(e.Message(), QStringLiteral("The server stated a greatest stamp that does not read: '%1'.")
                                       .arg(QString::fromLatin1(stated)));
        }
        EXPECT_EQ(transport->RequestCount(), requests + 1);
        // Compares whole operations, so a changed stamp or id would show even though the count
        // stayed the same.
        EXPECT_EQ(store->PendingOperations(10), before);
    }
}

TEST_F(PushPullTest, HasMoreChainsAtWaitZeroAndOtherDevicesAreObserved)
{
    // Far ahead of the other stamps here, so the clock can pass it only by having observed it.
    const QString future = QStringLiteral("001900000000000-000000-dev-other");
    // The page's last operation has seq 1 but next_after is 4: the cursor must follow next_after,
    // which the second query's after=4 confirms.
    transport->Enqueue(
        answers.Json(200, Page("[" + Stored(1, QStringLiteral("001714560000000-000000-dev-other")) + "]", 4, true)));
    transport->Enqueue(answers.Json(
        200, Page("[" + Stored(9, future, QStringLiteral("dev-other"), QStringLiteral("r2")) + "]", 9, false)));
    client->PullAll({}, 30);

    ASSERT_EQ(transport->RequestCount(), 2);
    // Only the first request may long-poll. Once a page says there is more, the rest is fetched
    // with wait=0, since waiting would just delay data the server already has.
    EXPECT_EQ(Query(0), QStringLiteral("after=0&limit=500&wait=30"));
    EXPECT_EQ(Query(1), QStringLiteral("after=4&limit=500&wait=0"));
    EXPECT_EQ(transport->Requests().at(0).Url.path(), QStringLiteral("/v1/sync/pull"));
    EXPECT_EQ(store->PullCursor(), 9);
    EXPECT_EQ(store->FieldValue(QStringLiteral("todo"), QStringLiteral("r2"), QStringLiteral("title")),
              QStringLiteral("\"remote\""));
    EXPECT_EQ(client->Received(), 2);
    // Stamps are padded to fixed widths, so comparing them as plain strings also orders them by
    // time and counter.
    EXPECT_GT(client->Clock()->Next(), future);
}

TEST_F(PushPullTest, OwnOperationsThatComeBackAreObservedToo)
{
    // The server holds this stamp of this device: a later edit here must not be stamped below it,
    // or it would lose to it everywhere.
    const QString own = QStringLiteral("001900000000000-000000-") + client->DeviceId();
    transport->Enqueue(answers.Json(200, Page("[" + Stored(1, own, client->DeviceId()) + "]", 1, false)));
    client->PullAll({}, 0);
    EXPECT_EQ(store->PullCursor(), 1);
    // The observed time is kept and the counter goes up by one, 000000 to 000001, because the
    // clock's own time lies behind the observed stamp.
    EXPECT_EQ(client->Clock()->Next(), QStringLiteral("001900000000000-000001-") + client->DeviceId());
}

TEST_F(PushPullTest, AQuickEmptyLongPollPausesThirtySeconds)
{
    // The pause needs four things together: a wait above zero, no operations, an unmoved cursor
    // and an answer in under 1000 ms. The first two rows meet them, at 0 and 999 ms; each later
    // row breaks at least one. Without the pause, a server that ignores the wait would be polled
    // in a tight loop.
    const struct {
        int wait;
        bool operations;
        std::int64_t nextAfter;
        std::chrono::milliseconds elapsed;
        bool pauses;
    } cases[] = {
        {30, false, 0, 0ms, true},    {30, false, 0, 999ms, true}, {30, false, 0, 1000ms, false},
        {30, false, 3, 0ms, false},   {30, true, 3, 0ms, false},   {0, false, 0, 0ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wait << " " << c.operations << " " << c.nextAfter << " "
                                        << c.elapsed.count());
        const std::int64_t cursor = store->PullCursor();
        // The column is a step from the current cursor, not a position, because the store carries
        // over between rows. The cursor stays 0 for three rows, then goes to 3, to 6, and stays at
        // 6.
        const std::int64_t next = c.nextAfter == 0 ? cursor : cursor + c.nextAfter;
        const QByteArray operations =
            c.operations ? "[" + Stored(next, QStringLiteral("001714560000000-000000-dev-other")) + "]" : "[]";
        const QByteArray body = Page(operations, next, false);
        // Moving the time inside the answer makes the request itself seem to last that long, which
        // is what the client measures.
        transport->Enqueue([this, body, elapsed = c.elapsed](const HttpRequest&, std::stop_token) {
            time->Advance(elapsed);
            return answers.Json(200, body);
        });
        QFuture<void> pull = client->PullAllAsync({}, c.wait);
        if (c.pauses) {
            // The pull runs asynchronously, so this waits in real time, up to 500 times 10 ms,
            // until its delay is registered. Advancing the time before that would not count
            // towards the pause, and the pull would hang.
            for (int i = 0; i < 500 && time->WaitingDelays() == 0; ++i)
                std::this_thread::sleep_for(10ms);
            ASSERT_EQ(time->WaitingDelays(), 1);
            // Stopping 1 ms short and then adding the last one pins the pause to exactly 30
            // seconds.
            time->Advance(30s - 1ms);
            EXPECT_FALSE(pull.isFinished());
            time->Advance(1ms);
        }
        // In the rows without a pause nobody advances the time from here, so an unwanted delay
        // shows up as a pull that does not finish.
        ASSERT_TRUE(Quillmere::Foundation::Async::WaitFinished(pull, {}, 10s));
        EXPECT_NO_THROW(pull.waitForFinished());
        EXPECT_EQ(store->PullCursor(), next);
    }
}

TEST_F(PushPullTest, ASnapshotIsAppliedAndPullingGoesOnFromItsSeq)
{
    AddPending(1);
    transport->Enqueue(Refusal(409, R"({"error":"snapshot_required","message":"compacted"})"));
    // The seq of 40 becomes the new cursor, so the next pull asks for what came after the snapshot
    // and not from 0 again.
    transport->Enqueue(answers.Json(200, "{\"schema_version\":1,\"operations\":[" +
                                             Stored(40, QStringLiteral("001714560000000-000000-dev-other")) +
                                             "],\"seq\":40,\"compacted_through\":40}"));
    transport->Enqueue(answers.Json(200, Page("[]", 40, false)));
    client->PullAll({}, 30);
    ASSERT_EQ(transport->RequestCount(), 3);
    EXPECT_EQ(Query(0), QStringLiteral("after=0&limit=500&wait=30"));
    EXPECT_EQ(transport->Requests().at(1).Url.path(), QStringLiteral("/v1/sync/snapshot"));
    // The wait of 30 went with the refused first request; the pull that follows the snapshot does
    // not wait.
    EXPECT_EQ(Query(2), QStringLiteral("after=40&limit=500&wait=0"));
    EXPECT_EQ(store->PullCursor(), 40);
    // Applying the snapshot must not drop local edits that have not been pushed yet.
    EXPECT_EQ(store->PendingCount(), 1);
}

TEST_F(PushPullTest, APullThatMakesNoProgressFails)
{
    const QByteArray one = "[" + Stored(1, QStringLiteral("001714560000000-000000-dev-other")) + "]";
    // In the first two rows has_more is true while next_after stays at 0, so following it would
    // repeat the same request for ever. A malformed 200 answer has no error code, and the HTTP
    // status serves as the code. In the third row the snapshot is fetched once, and a second
    // snapshot_required ends the pull after three requests: pull, snapshot, pull.
    const struct {
        const char* name;
        QList<HttpResponse> answers;
        QString code;
        int requests;
    } cases[] = {
        {"more without operations", {answers.Json(200, Page("[]", 0, true))}, "200", 1},
        {"more with operations", {answers.Json(200, Page(one, 0, true))}, "200", 1},
        {"a second snapshot",
         {Refusal(409, R"({"error":"snapshot_required","message":"a"})"),
          answers.Json(200, R"({"schema_version":1,"operations":[],"seq":0,"compacted_through":0})"),
          Refusal(409, R"({"error":"snapshot_required","message":"b"})")},
         "snapshot_required",
         3},
        {"another refusal", {Refusal(500, R"({"error":"boom","message":"down"})")}, "boom", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = transport->RequestCount();
        for (const HttpResponse& answer : c.answers)
            transport->Enqueue(answer);
        try {
            client->PullAll({}, 0);
            ADD_FAILURE() << "expected SyncServerException";
        } catch (const SyncServerException& e) {
            EXPECT_EQ(e.Code(), c.code);
        }
        // An exact count shows that the client stopped at the faulty answer. The cursor check
        // below also matters for the next row, which relies on starting from 0.
        EXPECT_EQ(transport->RequestCount(), before + c.requests);
        EXPECT_EQ(store->PullCursor(), 0);
    }
    transport->Enqueue(Refusal(500, R"({"error":"boom","message":"down"})"));
    try {
        client->PullAll({}, 0);
    } catch (const SyncServerException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Pull refused (boom): down"));
    }
    // The pull's refusal leads to a snapshot request that is refused in turn; the message must
    // name the snapshot, the step that really failed.
    transport->Enqueue(Refusal(409, R"({"error":"snapshot_required","message":"a"})"));
    transport->Enqueue(Refusal(410, R"({"error":"gone","message":"no snapshot"})"));
    try {
        client->PullAll({}, 0);
        ADD_FAILURE() << "expected SyncServerException";
    } catch (const SyncServerException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Snapshot refused (gone): no snapshot"));
    }
}

TEST_F(PushPullTest, NullMembersOfPagesAndSnapshots)
{
    // A null list counts as an empty one, and next_after still moves the cursor.
    transport->Enqueue(answers.Json(200, Page("null", 5, false)));
    client->PullAll({}, 0);
    EXPECT_EQ(store->PullCursor(), 5);

    transport->Enqueue(Refusal(409, R"({"error":"snapshot_required","message":"a"})"));
    // The same holds for a snapshot: null operations apply nothing, yet its seq of 7 becomes the
    // cursor.
    transport->Enqueue(answers.Json(200, R"({"schema_version":1,"operations":null,"seq":7,"compacted_through":0})"));
    transport->Enqueue(answers.Json(200, Page("[]", 7, false)));
    client->PullAll({}, 0);
    EXPECT_EQ(store->PullCursor(), 7);

    // A valid operation comes first in each broken page, to show that a page is taken whole or not
    // at all.
    const QByteArray good = Stored(8, QStringLiteral("001714560000000-000000-dev-other"));
    // The three ways an element can lack its operation: the element is null, the member is absent,
    // or the member is null.
    for (const QByteArray& operations :
         {QByteArray("[" + good + ",null]"), QByteArray("[" + good + R"(,{"seq":9}])"),
          QByteArray("[" + good + R"(,{"seq":9,"operation":null}])")}) {
        SCOPED_TRACE(operations.constData());
        transport->Enqueue(answers.Json(200, Page(operations, 9, false)));
        try {
            client->PullAll({}, 0);
            ADD_FAILURE() << "expected SyncServerException";
        } catch (const SyncServerException& e) {
            EXPECT_EQ(e.Code(), QStringLiteral("200"));
        }
        EXPECT_EQ(store->PullCursor(), 7);
        // "null" is what the store gives for a field without a value: the valid operation ahead of
        // the broken element was not written.
        EXPECT_EQ(store->FieldValue(QStringLiteral("todo"), QStringLiteral("r1"), QStringLiteral("title")),
                  QStringLiteral("null"));
    }
    // Text that is not complete JSON fails in the parser, with a different exception from a page
    // that parses but breaks the rules.
    transport->Enqueue(answers.Json(200, "{\"operations\":[nul"));
    EXPECT_THROW(client->PullAll({}, 0), Quillmere::Foundation::FormatException);
}

// A page takes as long as its bytes keep coming: one whose parts come for minutes arrives with the
// first request; one that stops coming fails the pull once the stall limit has passed without a
// byte, and is not asked for again here (the loop's back-off decides when).
TEST_F(PushPullTest, APullPageArrivesWhileItsBytesFlowAndFailsOnceTheyStop)
{
    // The seq also serves as the last digit of the six-digit counter, so this helper suits seq
    // values of one digit.
    const auto page = [this](std::int64_t seq) {
        return answers.Json(
            200,
            Page("[" + Stored(seq, QStringLiteral("001714560000000-00000%1-dev-other").arg(seq)) + "]", seq, false));
    };
    // 8 MiB over a link of 64 KiB/s: a part every 10 seconds for over two minutes.
    transport->Enqueue(ScriptedHttpTransport::Trickle(page(1), 13, 10s));
    // 8 MiB at 64 KiB/s takes 128 seconds, hence 13 parts 10 seconds apart. The total is far
    // beyond the 30-second stall limit, but no single gap is, so the limit must restart with each
    // part.
    QFuture<void> pull = client->PullAllAsync({}, 0);
    ASSERT_TRUE(transport->AdvanceWhileWaiting(*time, 10s, [&] { return pull.isFinished(); }));
    Quillmere::Foundation::Async::Await(pull);
    EXPECT_EQ(store->PullCursor(), 1);
    EXPECT_EQ(transport->RequestCount(), 1);

    // One gap of 31 seconds is enough to pass the limit of 30000 ms.
    transport->Enqueue(ScriptedHttpTransport::Trickle(page(2), 1, 31s));
    pull = client->PullAllAsync({}, 0);
    ASSERT_TRUE(transport->AdvanceWhileWaiting(*time, 31s, [&] { return pull.isFinished(); }));
    // The stall surfaces as a cancellation exception although the caller passed no stop request;
    // the message tells the two apart.
    EXPECT_THROW_MESSAGE(Quillmere::Foundation::Async::Await(pull), Quillmere::Foundation::OperationCanceledException,
                         QStringLiteral("The request stalled: nothing was sent or received for 30000 ms."));
    EXPECT_EQ(transport->RequestCount(), 2);
    EXPECT_EQ(store->PullCursor(), 1);
    // The failed pull had resumed from the cursor the first page left.
    EXPECT_EQ(Query(1), QStringLiteral("after=1&limit=500&wait=0"));
}

// An upload that stalls is the network's failure like one that breaks: the pull still brings what
// other devices wrote, and then the synchronisation fails with the stall, the push still pending.
TEST_F(PushPullTest, APushWhoseUploadStallsStillLetsThePullRun)
{
    AddPending(1);
    // Answers by path instead of from a queue, so the test does not depend on how many requests
    // Synchronize makes or in which order.
    transport->SetFallback([this](const HttpRequest& request, std::stop_token) {
        const QString path = request.Url.path();
        if (path == u"/v1/capabilities")
            return answers.Json(200, R"({"api":"1","features":[]})");
        if (path == u"/v1/sync/push") {
            // Nothing crosses the link for longer than the stall limit.
            time->Advance(31s);
            // The answer itself is a success, so the stall alone must keep the batch from being
            // acknowledged.
            return answers.Json(200, Accepted);
        }
        return answers.Json(200,
                            Page("[" + Stored(1, QStringLiteral("001714560000000-000001-dev-other")) + "]", 1, false));
    });

    // The exception must come after the pull and not in place of it: the checks below find the
    // other device's edit stored and the cursor at 1.
    EXPECT_THROW_MESSAGE(client->Synchronize(0, {}), Quillmere::Foundation::OperationCanceledException,
                         QStringLiteral("The request stalled: nothing was sent or received for 30000 ms."));
    EXPECT_EQ(store->PullCursor(), 1);
    EXPECT_EQ(store->FieldValue(QStringLiteral("todo"), QStringLiteral("r1"), QStringLiteral("title")),
              QStringLiteral("\"remote\""));
    EXPECT_EQ(store->PendingCount(), 1);
    EXPECT_EQ(client->State().Status, SyncStatus::Error);
}
