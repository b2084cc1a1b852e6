// No operation holds up synchronisation: pulled pages with operations this device cannot apply
// apply every other one and move the cursor, and a push the server refuses as too large is halved
// down to one operation, which is then set aside and kept on the device.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncClientTestSupport.h"
#include "tests/support/FieldFormCases.h"
#include "tests/support/ProjectionDump.h"

#include <QMap>
#include <QSet>

#include <random>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpRequestError;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::OperationDto;
using Quillmere::Tasks::Sync::Core::PullResponse;
using Quillmere::Tasks::Sync::Core::PushRequest;
using Quillmere::Tasks::Sync::Core::StoredOperationDto;
using Quillmere::Tasks::Sync::Core::SyncJsonContext;
using Quillmere::Testing::ProjectionRows;
using Quillmere::Testing::ScriptedHttpTransport;

namespace {

int SetAsideWarnings(const Quillmere::Testing::CapturingLogger& logger)
{
    int count = 0;
    for (const auto& event : logger.events)
        if (event.EventId == 213 && event.EventName == u"OperationSetAside" &&
            event.Level == Quillmere::Foundation::LogLevel::Warning)
            ++count;
    return count;
}

// ---- pulled pages ----

// Operations of another device; every one is stamped by its clock, so good ones order as they
// would on a real device.
class PageMaker {
public:
    explicit PageMaker(std::shared_ptr<Quillmere::Foundation::TimeProvider> time, std::uint32_t seed)
        : m_clock(QStringLiteral("0c0ffee0beef"), std::move(time)), m_random(seed)
    {
    }

    Operation Good()
    {
        static const QStringList todos = {u"t1"_qs, u"t2"_qs, u"t3"_qs, u"t4"_qs};
        const QString todo = todos.at(Pick(todos.size()));
        switch (Pick(6)) {
        case 0:
            return m_clock.Stamp(u"todo"_qs, todo, u"title"_qs, u"\"title %1\""_qs.arg(Pick(1000)));
        case 1:
            return m_clock.Stamp(u"todo"_qs, todo, u"notes"_qs, Pick(2) ? u"null"_qs : u"\"some notes\""_qs);
        case 2:
            return m_clock.Stamp(u"todo"_qs, todo, u"status"_qs, Pick(2) ? u"\"completed\""_qs : u"\"open\""_qs);
        case 3:
            return m_clock.Stamp(u"todo"_qs, todo, u"trashed"_qs, Pick(2) ? u"true"_qs : u"false"_qs);
        case 4:
            return m_clock.Stamp(
                u"todo"_qs, todo, u"placement"_qs,
                u"{\"project_id\":null,\"heading_id\":null,\"area_id\":null,\"rank\":\"b%1\"}"_qs.arg(10 + Pick(90)));
        default:
            return m_clock.Stamp(u"checklist_item"_qs, u"c%1"_qs.arg(Pick(3)), u"title"_qs, u"\"step\""_qs);
        }
    }

    // One operation of a kind this device cannot apply, with the kind's name.
    std::pair<Operation, QString> Bad()
    {
        enum class Twist { None, UnreadableStamp, OtherDevice };
        struct Kind {
            const char16_t* Type;
            const char16_t* Id; // none: one of the to-dos
            const char16_t* Field;
            const char16_t* Value;
            Twist Twisted;
            const char16_t* Name;
        };
        static constexpr Kind kinds[] = {
            {u"todo", nullptr, u"title", u"1e999", Twist::None, u"title beyond a double"},
            {u"todo", nullptr, u"status", u"null", Twist::None, u"status none"},
            {u"todo", nullptr, u"trashed", u"null", Twist::None, u"flag none"},
            {u"todo", nullptr, u"placement",
             u"{\"project_id\":null,\"heading_id\":null,\"area_id\":null,\"rank\":-1e999}", Twist::None,
             u"composite member beyond a double"},
            {u"todo", nullptr, u"notes", u"{\"unclosed\":", Twist::None, u"value not JSON"},
            {u"todo", nullptr, u"title", u"\"fine\"", Twist::UnreadableStamp, u"stamp that does not read"},
            {u"todo", nullptr, u"title", u"\"fine\"", Twist::OtherDevice, u"device other than the stamp's"},
            {u"todo", nullptr, u"status", u"5", Twist::None, u"status of another form"},
            {u"todo", nullptr, u"trashed", u"\"yes\"", Twist::None, u"flag as a string"},
            {u"area", u"a1", u"rank", u"{\"a\":1}", Twist::None, u"object as a rank"},
            {u"todo", nullptr, u"when_date", u"20240229", Twist::None, u"number as a date"},
            {u"checklist_item", u"c1", u"checked", u"1e400", Twist::None, u"flag beyond a double"},
            {u"todo", nullptr, u"placement",
             u"{\"project_id\":null,\"heading_id\":null,\"area_id\":null,\"rank\":\"-1\"}", Twist::None,
             u"placement key Rank cannot order"},
            {u"tag", u"g1", u"rank", u"\"\"", Twist::None, u"empty tag key"},
            {u"todo", nullptr, u"completed_at", u"\"not a time\"", Twist::None, u"completion moment not an instant"},
        };
        const QString todo = u"t%1"_qs.arg(1 + Pick(4));
        const Kind& kind = kinds[Pick(std::size(kinds))];
        Operation op = m_clock.Stamp(QString::fromUtf16(kind.Type), kind.Id ? QString::fromUtf16(kind.Id) : todo,
                                     QString::fromUtf16(kind.Field), QString::fromUtf16(kind.Value));
        if (kind.Twisted == Twist::UnreadableStamp) {
            op.Hlc = u"not-a-stamp-%1"_qs.arg(++m_serial);
            op.OpId = op.Hlc + u':' + op.Field;
        } else if (kind.Twisted == Twist::OtherDevice) {
            op.Device = u"someone-else"_qs;
        }
        return {op, QString::fromUtf16(kind.Name)};
    }

    int Pick(qsizetype n) { return std::uniform_int_distribution<int>(0, int(n) - 1)(m_random); }

private:
    DeviceClock m_clock;
    std::mt19937 m_random;
    int m_serial = 0;
};

class SetAsidePullTest : public Quillmere::Testing::SyncClientTest {
protected:
    void SetUp() override
    {
        SignIn();
        client = MakeClient();
    }

    static QByteArray PageJson(const QList<std::pair<std::int64_t, Operation>>& operations, std::int64_t nextAfter,
                               bool hasMore)
    {
        PullResponse page;
        QList<StoredOperationDto> stored;
        for (const auto& [seq, op] : operations)
            stored.append(StoredOperationDto{seq, OperationDto::From(op)});
        page.Operations = stored;
        page.NextAfter = nextAfter;
        page.HasMore = hasMore;
        return SyncJsonContext::SerializeUtf8(page);
    }

    std::unique_ptr<SyncClient> client;
};

TEST_F(SetAsidePullTest, PagesWithUnusableOperationsApplyEveryGoodOneAndMoveTheCursor)
{
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Quillmere::Testing::TempFolder caseFolder;
        store = Quillmere::Testing::OpenStore(caseFolder.File(u"tasks.db"_qs), time);
        auto reference = Quillmere::Testing::OpenStore(caseFolder.File(u"reference.db"_qs), time);
        SignIn();
        logger = std::make_shared<Quillmere::Testing::CapturingLogger>();
        transport = std::make_shared<ScriptedHttpTransport>();
        client = MakeClient();

        PageMaker maker(time, seed);
        const int pages = 1 + maker.Pick(4);
        std::int64_t seq = 0;
        QSet<QString> goodIds, badIds;
        QStringList kinds;
        QList<QList<StoredOperationDto>> sentPages;
        for (int p = 0; p < pages; ++p) {
            QList<std::pair<std::int64_t, Operation>> page;
            QList<Operation> good;
            const int size = 1 + maker.Pick(30);
            for (int i = 0; i < size; ++i) {
                if (maker.Pick(4) == 0) {
                    const auto [op, kind] = maker.Bad();
                    page.append({++seq, op});
                    badIds.insert(op.OpId);
                    kinds.append(kind);
                } else {
                    const Operation op = maker.Good();
                    page.append({++seq, op});
                    good.append(op);
                    goodIds.insert(op.OpId);
                }
            }
            transport->Enqueue(answers.Json(200, PageJson(page, seq, p + 1 < pages)));
            sentPages.append(*SyncJsonContext::DeserializeUtf8<PullResponse>(PageJson(page, seq, false)).Operations);
            reference->ApplyRemotePage(good, seq);
        }

        client->PullAll({}, 0);

        EXPECT_EQ(store->PullCursor(), seq) << kinds.join(u", ").toStdString();
        EXPECT_EQ(transport->RequestCount(), pages);
        // Every good operation is journaled and applied exactly as on a device that never saw a
        // bad one; every bad one is set aside with its id and field, once, and logged once.
        EXPECT_EQ(store->JournalLength(), goodIds.size());
        EXPECT_TRUE(ProjectionRows(*store) == ProjectionRows(*reference)) << kinds.join(u", ").toStdString();
        QSet<QString> setAside;
        for (const SetAsideOperation& entry : store->SetAsideOperations()) {
            EXPECT_EQ(entry.Direction, SetAsideDirection::Pull);
            EXPECT_FALSE(entry.Reason.isEmpty());
            EXPECT_FALSE(entry.Operation.Field.isEmpty());
            setAside.insert(entry.Operation.OpId);
        }
        EXPECT_EQ(setAside, badIds) << kinds.join(u", ").toStdString();
        EXPECT_EQ(store->SetAsideCount(), badIds.size());
        EXPECT_EQ(SetAsideWarnings(*logger), badIds.size());

        // The same pages once more (as a snapshot would bring them): nothing new is set aside or
        // logged, and the good ones stay as they are.
        const auto before = ProjectionRows(*store);
        for (const QList<StoredOperationDto>& page : sentPages)
            client->ApplyPage(page, seq);
        EXPECT_EQ(store->PullCursor(), seq);
        EXPECT_EQ(store->SetAsideCount(), badIds.size());
        EXPECT_EQ(SetAsideWarnings(*logger), badIds.size());
        EXPECT_TRUE(ProjectionRows(*store) == before);
        client.reset();
    }
}

// The kinds one by one, each alone in a page between two good operations, with what is kept of it.
TEST_F(SetAsidePullTest, EachUnusableKindIsKeptWithItsIdFieldAndReason)
{
    PageMaker maker(time, 7);
    for (int round = 0; round < 40; ++round) {
        const Operation before = maker.Good();
        const auto [bad, kind] = maker.Bad();
        const Operation after = maker.Good();
        const std::int64_t cursor = store->PullCursor();
        QList<StoredOperationDto> page;
        for (const Operation& op : {before, bad, after})
            page.append(StoredOperationDto{cursor + page.size() + 1, OperationDto::From(op)});
        client->ApplyPage(page, cursor + 3);
        SCOPED_TRACE(kind.toStdString());
        EXPECT_EQ(store->PullCursor(), cursor + 3);
        for (const Operation& good : {before, after})
            EXPECT_EQ(store->Query<QString>(u"SELECT op_id FROM journal WHERE op_id = $id"_qs,
                                            [](const auto& row) { return row.Text(0); }, {{u"$id"_qs, good.OpId}}),
                      QStringList{good.OpId});
        const QList<SetAsideOperation> kept = store->SetAsideOperations();
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(kept.back().Operation.OpId, bad.OpId);
        EXPECT_EQ(kept.back().Operation.Field, bad.Field);
        EXPECT_EQ(kept.back().Operation.Value, bad.Value);
        EXPECT_FALSE(kept.back().Reason.isEmpty());
        EXPECT_FALSE(kept.back().SetAsideAt.isEmpty());
    }
    EXPECT_EQ(SetAsideWarnings(*logger), 40);
    const QStringList lines = logger->Lines();
    const auto warning = std::find_if(lines.begin(), lines.end(),
                                      [](const QString& line) { return line.startsWith(u"OperationSetAside "_qs); });
    ASSERT_NE(warning, lines.end());
    EXPECT_TRUE(warning->contains(u" pull "_qs)) << warning->toStdString();
}

// A stamp with a sign or a blank reads as a stamp but orders apart from its value as text: such an
// operation (stored by an older server) is set aside like any other this device cannot take, and its
// stamp, a day ahead here, never reaches the clock.
TEST_F(SetAsidePullTest, AStampNotInItsFixedFormIsSetAsideAndMovesNoClock)
{
    const QString other = u"0ther0device"_qs;
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    const QString ahead = Quillmere::Testing::Stamp(now + 86'400'000, 3, other);
    const auto op = [&](const QString& todo, const QString& stamp) {
        return Quillmere::Testing::MakeOp(u"todo"_qs, todo, u"notes"_qs, u"\"from %1\""_qs.arg(todo), stamp, other);
    };
    const Operation good = op(u"t1"_qs, Quillmere::Testing::Stamp(now - 1'000, 0, other));
    const Operation withSign = op(u"t1"_qs, u'+' + ahead.mid(1));
    const Operation withBlank = op(u"t2"_qs, ahead.left(16) + u' ' + ahead.mid(17));
    transport->Enqueue(answers.Json(200, PageJson({{1, good}, {2, withSign}, {3, withBlank}}, 3, false)));

    client->PullAll({}, 0);

    EXPECT_EQ(store->PullCursor(), 3);
    EXPECT_EQ(store->JournalLength(), 1);
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"t1"_qs, u"notes"_qs), u"\"from t1\""_qs);
    QStringList setAside;
    for (const SetAsideOperation& entry : store->SetAsideOperations()) {
        EXPECT_EQ(entry.Direction, SetAsideDirection::Pull);
        EXPECT_FALSE(entry.Reason.isEmpty());
        setAside.append(entry.Operation.OpId);
    }
    EXPECT_EQ(setAside, (QStringList{withSign.OpId, withBlank.OpId}));
    EXPECT_EQ(Quillmere::Tasks::Sync::Core::HlcStamp::Parse(client->Clock()->Next()).Milliseconds, now);
}

// Order keys and completion moments of the right JSON type: each bad form is set aside like a wrong
// type and changes nothing, each good one (boundaries included) applies; each field carries them in turn.
TEST_F(SetAsidePullTest, OrderKeysAndInstantsOfAnotherFormAreSetAsideAndGoodFormsApply)
{
    using namespace Quillmere::Testing::FieldForms;
    DeviceClock remote(u"0c0ffee0beef"_qs, time);
    int serial = 0;
    qsizetype setAside = 0;
    const auto pull = [&](const FormField& field, const FormCase& c) {
        SCOPED_TRACE(::testing::Message() << field.Type << "." << field.Field << ": " << c.Name);
        const Operation op = remote.Stamp(QString::fromLatin1(field.Type), u"e%1"_qs.arg(++serial),
                                          QString::fromLatin1(field.Field), ValueFor(field, c.Json));
        const auto before = ProjectionRows(*store);
        const std::int64_t cursor = store->PullCursor();
        client->ApplyPage({StoredOperationDto{cursor + 1, OperationDto::From(op)}}, cursor + 1);
        EXPECT_EQ(store->PullCursor(), cursor + 1);
        const QStringList journaled =
            store->Query<QString>(u"SELECT op_id FROM journal WHERE op_id = $id"_qs,
                                  [](const auto& row) { return row.Text(0); }, {{u"$id"_qs, op.OpId}});
        if (c.Good) {
            EXPECT_EQ(journaled, QStringList{op.OpId});
            EXPECT_EQ(store->SetAsideCount(), setAside);
            return;
        }
        ++setAside;
        EXPECT_TRUE(journaled.isEmpty());
        EXPECT_TRUE(ProjectionRows(*store) == before);
        ASSERT_EQ(store->SetAsideCount(), setAside);
        const SetAsideOperation kept = store->SetAsideOperations().back();
        EXPECT_EQ(kept.Direction, SetAsideDirection::Pull);
        EXPECT_EQ(kept.Operation.OpId, op.OpId);
        EXPECT_EQ(kept.Operation.Value, op.Value);
        EXPECT_TRUE(kept.Reason.contains(u'"' + op.Field + u'"')) << kept.Reason.toStdString();
    };
    qsizetype i = 0;
    for (const FormCase& c : RankCases)
        pull(RankFields[i++ % std::size(RankFields)], c);
    for (const FormCase& c : InstantCases)
        pull(InstantFields[i++ % std::size(InstantFields)], c);
    EXPECT_EQ(SetAsideWarnings(*logger), setAside);
}

// ---- pushes refused as too large ----

// How a server refuses a body over its limit.
enum class Refusal {
    Answered,         // a 413 answer
    CutOff,           // a 413, then the connection closed mid-transfer (the transport saw the status)
    CutOffUnanswered, // the connection closed mid-transfer, before the transport read any status
};

// A server that takes pushes up to a byte limit and refuses them above it, recording what it
// accepted; it answers the capabilities as any server does, stating its limit when told to.
class SizeLimitedServer {
public:
    SizeLimitedServer(Quillmere::Testing::ServerAnswers answers, qsizetype limit, Refusal refusal,
                      bool statesLimit = false)
        : answers(std::move(answers)), m_limit(limit), m_refusal(refusal), m_statesLimit(statesLimit)
    {
    }

    HttpResponse Answer(const HttpRequest& request)
    {
        if (request.Method == "GET" && request.Url.path() == u"/v1/capabilities")
            return answers.Json(200, m_statesLimit ? R"({"api":"v1","features":[],"limits":{"push_body_bytes":)" +
                                                         QByteArray::number(m_limit) + "}}"
                                                   : QByteArray(R"({"api":"v1","features":[]})"));
        if (request.Method == "GET" && request.Url.path() == u"/v1/sync/pull")
            return answers.Json(200, R"({"operations":[],"next_after":0,"has_more":false})");
        ++pushes;
        if (request.Body.size() > m_limit) {
            ++refusals;
            if (m_refusal == Refusal::CutOff)
                throw HttpRequestError(u"The remote host closed the connection."_qs, 413);
            if (m_refusal == Refusal::CutOffUnanswered)
                throw HttpRequestError(u"The remote host closed the connection."_qs);
            return answers.Json(413, R"({"error":"payload_too_large","message":"too large"})");
        }
        const PushRequest push = SyncJsonContext::DeserializeUtf8<PushRequest>(request.Body);
        for (const OperationDto& op : *push.Operations)
            accepted.append(op.OpId);
        batches.append(int(push.Operations->size()));
        return answers.Json(200, R"({"max_seq":1,"accepted":1,"duplicates":0})");
    }

    QStringList accepted;
    QList<int> batches;
    int refusals = 0;
    int pushes = 0;

private:
    const Quillmere::Testing::ServerAnswers answers; // the server's own answers
    qsizetype m_limit;
    Refusal m_refusal;
    bool m_statesLimit;
};

class SetAsidePushTest : public Quillmere::Testing::SyncClientTest {
protected:
    void SetUp() override
    {
        SignIn();
        client = MakeClient();
        client->StateChanged().Subscribe([this](const SyncState& state) { published.append(state); });
    }

    Operation Local(const QString& todo, const QString& field, const QString& value)
    {
        const Operation op = client->Clock()->Stamp(u"todo"_qs, todo, field, value);
        store->AppendLocal(op);
        return op;
    }

    // A signed-in client on a fresh store in the folder, with a fresh logger and transport: one case
    // of a table.
    void Fresh(const Quillmere::Testing::TempFolder& caseFolder)
    {
        client.reset();
        store = Quillmere::Testing::OpenStore(caseFolder.File(u"tasks.db"_qs), time);
        logger = std::make_shared<Quillmere::Testing::CapturingLogger>();
        transport = std::make_shared<ScriptedHttpTransport>(time);
        published.clear();
        SetUp();
    }

    std::unique_ptr<SyncClient> client;
    QList<SyncState> published;
};

TEST_F(SetAsidePushTest, ABatchTooLargeIsHalvedAndOneOperationTooLargeIsSetAsideAndKept)
{
    // A server that cuts large bodies off unanswered is only safe to push to when it stated its
    // limit: then no body over it is ever sent.
    const std::pair<Refusal, bool> cases[] = {
        {Refusal::Answered, false}, {Refusal::CutOff, false}, {Refusal::Answered, true}, {Refusal::CutOffUnanswered, true}};
    for (const auto& [refusal, statesLimit] : cases) {
        SCOPED_TRACE(::testing::Message() << int(refusal) << (statesLimit ? " stated" : ""));
        Quillmere::Testing::TempFolder caseFolder;
        Fresh(caseFolder);

        QStringList small;
        for (int i = 0; i < 40; ++i) {
            small.append(Local(u"t%1"_qs.arg(i), u"title"_qs, u"\"to-do %1\""_qs.arg(i)).OpId);
            if (i == 25) {
                // A note no request under the limit can carry, in the middle of the queue.
                const QString huge = u"\""_qs + QString(70 * 1024, u'n') + u"\""_qs;
                const Operation big = Local(u"big"_qs, u"notes"_qs, huge);
                small.append(big.OpId);
            }
        }
        const QString bigId = small.takeAt(26);
        SizeLimitedServer server(answers, 64 * 1024, refusal, statesLimit);
        transport->SetFallback([&server](const HttpRequest& request, std::stop_token) { return server.Answer(request); });
        client->Capabilities().Refresh(true);
        EXPECT_EQ(client->Capabilities().Features().PushBodyLimit,
                  statesLimit ? std::optional<std::int64_t>(64 * 1024) : std::nullopt);

        client->PushAll({});

        // Everything else arrived, each once and in order; the halving stopped at the large one.
        EXPECT_EQ(server.accepted, small);
        if (statesLimit)
            EXPECT_EQ(server.refusals, 0);
        else
            EXPECT_GT(server.refusals, 1);
        EXPECT_EQ(store->PendingCount(), 0);
        const QList<SetAsideOperation> kept = store->SetAsideOperations();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].Direction, SetAsideDirection::Push);
        EXPECT_EQ(kept[0].Operation.OpId, bigId);
        EXPECT_EQ(kept[0].Operation.Field, u"notes"_qs);
        // Never lost: still journaled (pending) and still the to-do's notes.
        EXPECT_EQ(store->Query<std::int64_t>(u"SELECT pending FROM journal WHERE op_id = $id"_qs,
                                             [](const auto& row) { return row.Int64(0); }, {{u"$id"_qs, bigId}}),
                  QList<std::int64_t>{1});
        EXPECT_EQ(store->FieldValue(u"todo"_qs, u"big"_qs, u"notes"_qs).size(), 70 * 1024 + 2);
        EXPECT_EQ(SetAsideWarnings(*logger), 1);
        ASSERT_FALSE(published.isEmpty());
        EXPECT_EQ(published.back().SetAsideCount, 1);

        // The next push has nothing left to offer.
        const int requests = transport->RequestCount();
        client->PushAll({});
        EXPECT_EQ(transport->RequestCount(), requests);
        client.reset();
    }
}

TEST_F(SetAsidePushTest, OperationsThatOnlyFitOneByOneAreAllSentAndNoneSetAside)
{
    QStringList sent;
    for (int i = 0; i < 9; ++i)
        sent.append(Local(u"t%1"_qs.arg(i), u"notes"_qs, u"\""_qs + QString(1500, u'x') + u"\""_qs).OpId);
    SizeLimitedServer server(answers, 2200, Refusal::Answered);
    transport->SetFallback([&server](const HttpRequest& request, std::stop_token) { return server.Answer(request); });

    client->PushAll({});

    EXPECT_EQ(server.accepted, sent);
    EXPECT_EQ(server.batches, QList<int>(9, 1));
    EXPECT_EQ(store->PendingCount(), 0);
    EXPECT_EQ(store->SetAsideCount(), 0);
    EXPECT_EQ(SetAsideWarnings(*logger), 0);
}

TEST_F(SetAsidePushTest, OperationsTheServerNamesAsOnesItNeverTakesAreSetAsideAndTheRestGoesOn)
{
    QStringList good;
    QString refused;
    for (int i = 0; i < 6; ++i) {
        const Operation op = Local(u"t%1"_qs.arg(i), u"title"_qs, i == 3 ? u"\"refused\""_qs : u"\"fine\""_qs);
        if (i == 3)
            refused = op.OpId;
        else
            good.append(op.OpId);
    }
    QStringList accepted;
    transport->SetFallback([&](const HttpRequest& request, std::stop_token) {
        const PushRequest push = SyncJsonContext::DeserializeUtf8<PushRequest>(request.Body);
        for (const OperationDto& op : *push.Operations)
            if (op.Value == u"\"refused\"")
                return answers.Json(
                    400, R"({"error":"invalid_request","message":"Operation cannot be applied.","rejected_op_ids":[")" +
                             op.OpId.toUtf8() + "\"]}");
        for (const OperationDto& op : *push.Operations)
            accepted.append(op.OpId);
        return answers.Json(200, R"({"max_seq":1,"accepted":1,"duplicates":0})");
    });

    client->PushAll({});

    EXPECT_EQ(accepted, good);
    const QList<SetAsideOperation> kept = store->SetAsideOperations();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Operation.OpId, refused);
    EXPECT_EQ(kept[0].Direction, SetAsideDirection::Push);
    EXPECT_TRUE(kept[0].Reason.contains(u"Operation cannot be applied."_qs)) << kept[0].Reason.toStdString();
    EXPECT_EQ(store->PendingCount(), 0);
    EXPECT_EQ(SetAsideWarnings(*logger), 1);

    // A refusal that names no operation of the batch still fails the push.
    Local(u"t9"_qs, u"title"_qs, u"\"x\""_qs);
    transport->Enqueue(
        answers.Json(400, R"({"error":"invalid_request","message":"no","rejected_op_ids":["someone-else:title"]})"));
    EXPECT_THROW(client->PushAll({}), SyncServerException);
    EXPECT_EQ(store->PendingCount(), 1);
    EXPECT_EQ(store->SetAsideCount(), 1);
}

TEST_F(SetAsidePushTest, ATransferThatBreaksWithoutAnAnswerFailsThePushAndSetsNothingAside)
{
    // Whatever the body's size, a network that breaks every upload without a status gets a
    // bounded number of tries, fails the push and sets nothing aside: what it carried stays pending.
    struct Case {
        const char* name;
        int count;
        qsizetype length;
    };
    const Case cases[] = {{"one small edit", 1, 3},
                          {"one long note", 1, 150 * 1024},
                          {"four long notes", 4, 150 * 1024},
                          {"a full batch and more", 450, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quillmere::Testing::TempFolder caseFolder;
        Fresh(caseFolder);
        QList<Operation> ops;
        for (int i = 0; i < c.count; ++i)
            ops.append(client->Clock()->Stamp(u"todo"_qs, u"t%1"_qs.arg(i, 3, 10, QChar(u'0')), u"notes"_qs,
                                              u"\""_qs + QString(c.length, u'n') + u"\""_qs));
        store->AppendLocalBatch(ops);
        transport->SetFallback([](const HttpRequest&, std::stop_token) -> HttpResponse {
            throw HttpRequestError(u"Connection reset by peer"_qs);
        });

        EXPECT_THROW(client->PushAll({}), HttpRequestError);
        EXPECT_GE(transport->RequestCount(), SyncClient::PushBreaksBeforeSplit);
        EXPECT_LE(transport->RequestCount(), SyncClient::PushBreakBudget(client->Options().PushBatch));
        // The retry a minute later holds back what broke and sends the smallest of it alone,
        // once; its break leaves them waiting without failing the push.
        const int before = transport->RequestCount();
        time->Advance(client->Options().HeldBackRetry);
        EXPECT_NO_THROW(client->PushAll({}));
        EXPECT_EQ(transport->RequestCount(), before + 1);
        EXPECT_EQ(store->PendingCount(), c.count);
        EXPECT_EQ(store->SetAsideCount(), 0);
        EXPECT_EQ(SetAsideWarnings(*logger), 0);
        client.reset();
    }
}

// ---- the rest of a push after one operation is set aside ----

TEST_F(SetAsidePushTest, EditsBehindAnOperationSetAsideAgainGoInFullBatches)
{
    // A note the server refused before, offered again at the start, with 2,000 edits made offline
    // behind it: once the note is set aside again, the edits go a full batch to a request.
    const std::pair<Refusal, bool> cases[] = {
        {Refusal::Answered, false}, {Refusal::CutOff, false}, {Refusal::Answered, true}};
    for (const auto& [refusal, statesLimit] : cases) {
        SCOPED_TRACE(::testing::Message() << int(refusal) << (statesLimit ? " stated" : ""));
        Quillmere::Testing::TempFolder caseFolder;
        Fresh(caseFolder);

        SetAsideOperation earlier;
        earlier.Direction = SetAsideDirection::Push;
        earlier.Operation = Local(u"big"_qs, u"notes"_qs, u"\""_qs + QString(70 * 1024, u'n') + u"\""_qs);
        earlier.Reason = u"too large"_qs;
        store->SetAside({earlier});
        QList<Operation> edits;
        QStringList editIds;
        for (int i = 0; i < 2000; ++i) {
            edits.append(
                client->Clock()->Stamp(u"todo"_qs, u"t%1"_qs.arg(i % 50), u"title"_qs, u"\"edit %1\""_qs.arg(i)));
            editIds.append(edits.back().OpId);
        }
        store->AppendLocalBatch(edits);
        SizeLimitedServer server(answers, 64 * 1024, refusal, statesLimit);
        transport->SetFallback(
            [&server](const HttpRequest& request, std::stop_token) { return server.Answer(request); });

        client->Synchronize(0, {});

        EXPECT_EQ(server.accepted, editIds);
        EXPECT_LE(server.pushes, 30);
        EXPECT_EQ(server.batches.size(), 2000 / client->Options().PushBatch);
        EXPECT_EQ(store->PendingCount(), 0);
        const QList<SetAsideOperation> kept = store->SetAsideOperations();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].Operation.OpId, earlier.Operation.OpId);
        EXPECT_EQ(client->State().Status, SyncStatus::Idle);
        client.reset();
    }
}

TEST_F(SetAsidePushTest, TheStatedLimitIsCheckedWithEachOperationMeasuredOnce)
{
    // A note over the limit first, a long one that fits alone in the middle, and short edits: the
    // batches are cut to the limit, sized from each operation's size measured once in the push.
    QStringList sent;
    const Operation big = Local(u"big"_qs, u"notes"_qs, u"\""_qs + QString(70 * 1024, u'n') + u"\""_qs);
    for (int i = 0; i < 450; ++i) {
        const qsizetype length = i == 130 ? 40 * 1024 : 10;
        sent.append(Local(u"t%1"_qs.arg(i), u"notes"_qs, u"\""_qs + QString(length, u'x') + u"\""_qs).OpId);
    }
    SizeLimitedServer server(answers, 64 * 1024, Refusal::Answered, true);
    transport->SetFallback([&server](const HttpRequest& request, std::stop_token) { return server.Answer(request); });
    client->Capabilities().Refresh(true);
    QMap<QString, int> measured;
    client->SetPushMeasureHook([&measured](const Operation& op) { ++measured[op.OpId]; });

    client->PushAll({});

    EXPECT_EQ(server.accepted, sent);
    EXPECT_EQ(server.refusals, 0);
    EXPECT_GE(server.batches.size(), 3);
    ASSERT_EQ(store->SetAsideCount(), 1);
    EXPECT_EQ(store->SetAsideOperations()[0].Operation.OpId, big.OpId);
    EXPECT_EQ(measured.size(), sent.size() + 1);
    for (auto it = measured.cbegin(); it != measured.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

} // namespace
