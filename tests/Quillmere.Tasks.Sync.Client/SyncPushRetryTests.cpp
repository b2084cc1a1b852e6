// What the loop does with pushes the network or the server held back: a push whose transfer breaks
// off is sent again, split when it keeps breaking, and never set aside; an operation whose upload
// alone always breaks waits with the back-off while everything behind it arrives; what was set
// aside for push is offered once more at every start and sign-in; the set-aside count of a failed
// synchronisation shows at once.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

#include <QMap>
#include <QSet>

#include <limits>
#include <mutex>
#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpRequestError;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::OperationDto;
using Quillmere::Tasks::Sync::Core::PushRequest;
using Quillmere::Tasks::Sync::Core::SyncJsonContext;
using Quillmere::Testing::ScriptedHttpTransport;
using Quillmere::Testing::SyncServerScript;

namespace {

constexpr qsizetype LargeBody = 64 * 1024;

QString LongText(qsizetype length, char16_t fill)
{
    return u"\""_qs + QString(length, QChar(fill)) + u"\""_qs;
}

// The push side of a server and the network in front of it, recording what arrived. Bodies over
// the cut (LargeBody unless told) are reset by the network while resets are left; bodies over the
// server's limit are answered 413; an operation whose value is "\"refused\"" is refused by name
// while refusing.
class PushSide {
public:
    HttpResponse Answer(const HttpRequest& request)
    {
        std::lock_guard lock(m_mutex);
        ++m_pushes;
        const PushRequest push = SyncJsonContext::DeserializeUtf8<PushRequest>(request.Body);
        QStringList carried;
        for (const OperationDto& op : *push.Operations) {
            ++m_offered[op.OpId];
            carried.append(op.OpId);
        }
        m_carried.append(carried);
        if (request.Body.size() > m_cut && m_resets > 0) {
            --m_resets;
            throw HttpRequestError(u"Connection reset by peer"_qs);
        }
        if (m_limit && request.Body.size() > *m_limit)
            return ScriptedHttpTransport::Json(413, R"({"error":"payload_too_large","message":"too large"})");
        if (m_refusing)
            for (const OperationDto& op : *push.Operations)
                if (op.Value == u"\"refused\"")
                    return ScriptedHttpTransport::Json(
                        400, R"({"error":"invalid_request","message":"not taken","rejected_op_ids":[")" +
                                 op.OpId.toUtf8() + "\"]}");
        for (const OperationDto& op : *push.Operations)
            m_accepted.append(op.OpId);
        return ScriptedHttpTransport::Json(200, R"({"max_seq":1,"accepted":1,"duplicates":0})");
    }

    QStringList Accepted() const
    {
        std::lock_guard lock(m_mutex);
        return m_accepted;
    }
    int Pushes() const
    {
        std::lock_guard lock(m_mutex);
        return m_pushes;
    }
    // How many push requests carried the operation.
    int Offered(const QString& opId) const
    {
        std::lock_guard lock(m_mutex);
        return m_offered.value(opId);
    }
    // The operations of every push request, in the order they came.
    QList<QStringList> Carried() const
    {
        std::lock_guard lock(m_mutex);
        return m_carried;
    }
    void Reset(int times, qsizetype over = LargeBody)
    {
        std::lock_guard lock(m_mutex);
        m_resets = times;
        m_cut = over;
    }
    void Limit(std::optional<qsizetype> bytes)
    {
        std::lock_guard lock(m_mutex);
        m_limit = bytes;
    }
    void Refuse(bool refusing)
    {
        std::lock_guard lock(m_mutex);
        m_refusing = refusing;
    }

private:
    mutable std::mutex m_mutex;
    int m_resets = 0;
    qsizetype m_cut = LargeBody;
    std::optional<qsizetype> m_limit;
    bool m_refusing = false;
    QStringList m_accepted;
    QMap<QString, int> m_offered;
    QList<QStringList> m_carried;
    int m_pushes = 0;
};

class SyncPushRetry : public Quillmere::Testing::SyncEngineTest {
protected:
    void SetUp() override { SignIn(); }

    // A client whose back-off is short enough to wait out in a test.
    void MakeQuickClient()
    {
        server.Push = [this](const HttpRequest& request, std::stop_token) { return push.Answer(request); };
        server.Install(*transport);
        SyncClientOptions options;
        options.RetryBase = 20ms;
        options.RetryCap = 100ms;
        client = SyncClient::Create(store, Http(), options, time, protector, nullptr, logger);
        client->StateChanged().Subscribe([this](const SyncState& state) { states.Add(state); });
    }
    void StopClient()
    {
        ASSERT_TRUE(Quillmere::Foundation::Async::WaitFinished(client->StopAsync(), {}, 10s));
        client->Dispose();
        client.reset();
    }

    Operation Local(const QString& todo, const QString& field, const QString& value)
    {
        const Operation op = clock.Stamp(u"todo"_qs, todo, field, value);
        store->AppendLocal(op);
        return op;
    }

    int LongPolls() const { return SyncServerScript::Count(*transport, &SyncServerScript::IsLongPoll); }
    // Waits until the loop rests in a long poll begun after the given count of them, Idle, with
    // nothing left to push.
    bool Settled(int longPollsBefore)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            const QList<HttpRequest> requests = transport->Requests();
            const auto polls = std::count_if(requests.begin(), requests.end(), &SyncServerScript::IsLongPoll);
            if (polls > longPollsBefore && SyncServerScript::IsLongPoll(requests.back()) &&
                client->State().Status == SyncStatus::Idle && store->PendingCount() == 0)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    DeviceClock clock{store->DeviceId(), time};
    PushSide push;
};

} // namespace

struct BrokenCase {
    const char* name;
    QList<qsizetype> sizes; // the notes written offline, in order
    int pushes;             // push requests until everything arrived
    int retries;            // synchronisations the breaks failed
};

class SyncPushRetryBroken : public SyncPushRetry, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(SyncPushRetryBroken, ALargePushWhoseTransferBreaksIsSentAgainAndArrivesWithNothingSetAside)
{
    QStringList written;
    for (int i = 0; i < GetParam().sizes.size(); ++i)
        written.append(Local(u"note"_qs, u"notes"_qs, LongText(GetParam().sizes[i], u'a' + i)).OpId);
    // The network resets every large upload three times in a row, then lets them through.
    push.Reset(3);
    MakeQuickClient();
    client->Start();

    ASSERT_TRUE(Settled(0)) << "pushes " << push.Pushes();
    EXPECT_EQ(push.Accepted(), written);
    EXPECT_EQ(push.Pushes(), GetParam().pushes);
    EXPECT_EQ(store->SetAsideCount(), 0);
    EXPECT_EQ(client->State().SetAsideCount, 0);
    EXPECT_TRUE(logger->Named(u"OperationSetAside"_qs).isEmpty());
    // A note that broke alone failed its synchronisations, each followed by the back-off.
    EXPECT_EQ(logger->Named(u"SyncRetry"_qs).size(), GetParam().retries);
    int retries = 0;
    for (const SyncState& state : states.States())
        retries += state.Status == SyncStatus::Error && state.NextAttempt ? 1 : 0;
    EXPECT_GE(retries, GetParam().retries);
}

// One note: two breaks in a row hold it back and fail the synchronisation; the next one sends it
// alone once (the third break), the one after that gets it through. Four notes and a small edit:
// the whole queue breaks twice and is halved; the first two notes break once more and are sent
// again at once, and the rest goes two at a time.
INSTANTIATE_TEST_SUITE_P(Notes, SyncPushRetryBroken,
                         ::testing::Values(BrokenCase{"OneNoteOf300KiB", {300 * 1024}, 4, 2},
                                           BrokenCase{"FourEditsOf150KiBAndASmallOne",
                                                      {150 * 1024, 150 * 1024, 150 * 1024, 150 * 1024, 10},
                                                      6,
                                                      0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
    const char* name;
    QList<qsizetype> sizes; // the values written offline, in order
};

class SyncPushRetryCut : public SyncPushRetry, public ::testing::WithParamInterface<CutCase> {};

TEST_P(SyncPushRetryCut, OnlyAnOperationWhoseUploadAloneBreaksWaitsAndEverythingBehindItArrives)
{
    // A network that cuts every body over 64 KiB, without an answer, for as long as it is told.
    QStringList arriving, waiting;
    for (int i = 0; i < GetParam().sizes.size(); ++i) {
        const qsizetype length = GetParam().sizes[i];
        const QString id = Local(u"t%1"_qs.arg(i), u"notes"_qs, LongText(length, u'a' + i % 26)).OpId;
        (length > LargeBody ? waiting : arriving).append(id);
    }
    push.Reset(std::numeric_limits<int>::max());
    MakeQuickClient();

    if (waiting.isEmpty()) {
        EXPECT_NO_THROW(client->PushAll({}));
    } else {
        EXPECT_THROW(client->PushAll({}), HttpRequestError);
    }
    EXPECT_EQ(push.Accepted(), arriving);
    EXPECT_LE(push.Pushes(), 30);
    EXPECT_EQ(store->PendingCount(), waiting.size());
    EXPECT_EQ(store->SetAsideCount(), 0);
    EXPECT_TRUE(logger->Named(u"OperationSetAside"_qs).isEmpty());
    if (waiting.isEmpty())
        return;

    // The next attempt sends only the smallest waiting one, alone, once.
    int pushes = push.Pushes();
    EXPECT_THROW(client->PushAll({}), HttpRequestError);
    ASSERT_EQ(push.Pushes(), pushes + 1);
    EXPECT_EQ(push.Carried().back(), QStringList{waiting.front()});
    EXPECT_EQ(store->PendingCount(), waiting.size());

    // Once the network carries them, they follow.
    push.Reset(0);
    EXPECT_NO_THROW(client->PushAll({}));
    QStringList all = push.Accepted();
    EXPECT_EQ(all.mid(0, arriving.size()), arriving);
    EXPECT_EQ(QSet<QString>(all.begin() + arriving.size(), all.end()), QSet<QString>(waiting.begin(), waiting.end()));
    EXPECT_EQ(store->PendingCount(), 0);
    EXPECT_EQ(store->SetAsideCount(), 0);
}

QList<qsizetype> Edits(int count, qsizetype length)
{
    return QList<qsizetype>(count, length);
}

// Long notes among edits: first, past the first full batch, two of them; edits of 25 KiB that go
// only a few at a time; a note over the cut between two edits that fit it only alone.
INSTANTIATE_TEST_SUITE_P(
    Edits, SyncPushRetryCut,
    ::testing::Values(CutCase{"ALongNoteFirst", QList<qsizetype>{100 * 1024} + Edits(30, 10)},
                      CutCase{"ALongNotePastTheFirstBatch",
                              Edits(120, 10) + QList<qsizetype>{100 * 1024} + Edits(130, 10)},
                      CutCase{"TwoLongNotes", Edits(5, 10) + QList<qsizetype>{100 * 1024} + Edits(14, 10) +
                                                  QList<qsizetype>{200 * 1024} + Edits(20, 10)},
                      CutCase{"EditsThatFitOnlyAFewAtATime", Edits(12, 25 * 1024)},
                      CutCase{"ALongNoteBetweenEditsThatGoAlone",
                              Edits(3, 40 * 1024) + QList<qsizetype>{80 * 1024} + Edits(3, 40 * 1024)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncPushRetry, AnOperationWhoseUploadAlwaysBreaksWaitsWithTheBackOffCountedAsPending)
{
    const Operation note = Local(u"long"_qs, u"notes"_qs, LongText(100 * 1024, u'n'));
    QStringList behind;
    for (int i = 0; i < 20; ++i)
        behind.append(Local(u"t%1"_qs.arg(i), u"title"_qs, u"\"edit %1\""_qs.arg(i)).OpId);
    push.Reset(std::numeric_limits<int>::max());
    MakeQuickClient();
    client->Start();

    // Everything behind the note arrives; the note waits, pending, through back-offs.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (logger->Named(u"SyncRetry"_qs).size() < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    ASSERT_GE(logger->Named(u"SyncRetry"_qs).size(), 3);
    EXPECT_EQ(push.Accepted(), behind);
    int failures = 0;
    for (const SyncState& state : states.States()) {
        if (state.Status == SyncStatus::Error) {
            ++failures;
            EXPECT_EQ(state.PendingCount, 1);
            EXPECT_EQ(state.SetAsideCount, 0);
        }
    }
    EXPECT_GE(failures, 3);
    EXPECT_EQ(store->PendingCount(), 1);
    EXPECT_EQ(store->SetAsideCount(), 0);
    EXPECT_TRUE(logger->Named(u"OperationSetAside"_qs).isEmpty());

    // Each synchronisation after the first sends the note alone once, then still pulls.
    const QList<HttpRequest> requests = transport->Requests();
    QList<int> pushesPerSync{0};
    for (const HttpRequest& request : requests) {
        if (request.Url.path() == u"/v1/sync/push")
            ++pushesPerSync.back();
        else if (SyncServerScript::IsFullPull(request))
            pushesPerSync.append(0);
    }
    ASSERT_GE(pushesPerSync.size(), 4);
    EXPECT_EQ(pushesPerSync[1], 1);
    EXPECT_EQ(pushesPerSync[2], 1);
    const QList<QStringList> carried = push.Carried();
    const auto alone = std::count(carried.begin(), carried.end(), QStringList{note.OpId});
    EXPECT_GE(alone, 2 + SyncClient::PushBreaksBeforeSplit);

    // The network lets it through: the next attempt sends it and the loop settles.
    const int polls = LongPolls();
    push.Reset(0);
    client->RequestSync();
    ASSERT_TRUE(Settled(polls));
    EXPECT_EQ(push.Accepted().last(), note.OpId);
    EXPECT_EQ(client->State().PendingCount, 0);
    EXPECT_EQ(store->SetAsideCount(), 0);
}

TEST_F(SyncPushRetry, WhatWasSetAsideForPushIsOfferedOnceMoreAtEveryStartAndSignIn)
{
    // The server refuses a 100 KiB note as too large (413, the note alone) and a value by name.
    const Operation big = Local(u"big"_qs, u"notes"_qs, LongText(100 * 1024, u'b'));
    const Operation refused = Local(u"t1"_qs, u"title"_qs, u"\"refused\""_qs);
    const Operation fine = Local(u"t2"_qs, u"title"_qs, u"\"fine\""_qs);
    push.Limit(64 * 1024);
    push.Refuse(true);
    MakeQuickClient();
    client->Start();
    ASSERT_TRUE(Settled(0));
    EXPECT_EQ(push.Accepted(), QStringList{fine.OpId});
    ASSERT_EQ(store->SetAsideCount(), 2);
    EXPECT_EQ(client->State().SetAsideCount, 2);

    // A further synchronisation of the same run does not offer them again.
    const int pushes = push.Pushes();
    const int fullPulls = SyncServerScript::Count(*transport, &SyncServerScript::IsFullPull);
    int polls = LongPolls();
    client->RequestSync();
    ASSERT_TRUE(Settled(polls));
    EXPECT_EQ(SyncServerScript::Count(*transport, &SyncServerScript::IsFullPull), fullPulls + 1);
    EXPECT_EQ(push.Pushes(), pushes);

    // The program starts again while the server still refuses both: each is offered once more
    // and set aside again; nothing else changes.
    const int bigOffered = push.Offered(big.OpId);
    const int refusedOffered = push.Offered(refused.OpId);
    polls = LongPolls();
    StopClient();
    MakeQuickClient();
    client->Start();
    ASSERT_TRUE(Settled(polls));
    EXPECT_GT(push.Offered(big.OpId), bigOffered);
    EXPECT_GT(push.Offered(refused.OpId), refusedOffered);
    EXPECT_EQ(store->SetAsideCount(), 2);
    EXPECT_EQ(client->State().SetAsideCount, 2);
    EXPECT_EQ(push.Accepted(), QStringList{fine.OpId});

    // The server now takes the large note: the next start sends it, and it leaves the count.
    push.Limit(std::nullopt);
    polls = LongPolls();
    StopClient();
    MakeQuickClient();
    client->Start();
    ASSERT_TRUE(Settled(polls));
    EXPECT_EQ(push.Accepted(), (QStringList{fine.OpId, big.OpId}));
    EXPECT_EQ(client->State().SetAsideCount, 1);
    const QList<SetAsideOperation> kept = store->SetAsideOperations();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Operation.OpId, refused.OpId);

    // The server now takes the refused value too: a sign-in is a start as well.
    push.Refuse(false);
    polls = LongPolls();
    client->CompleteSignIn(PendingSignIn(u"me@example.com"_qs, u"acc-1"_qs, u"tok-2"_qs, false));
    ASSERT_TRUE(Settled(polls));
    EXPECT_EQ(push.Accepted(), (QStringList{fine.OpId, big.OpId, refused.OpId}));
    EXPECT_EQ(store->SetAsideCount(), 0);
    EXPECT_EQ(client->State().SetAsideCount, 0);
    EXPECT_EQ(store->PendingCount(), 0);
}

TEST_F(SyncPushRetry, ASynchronisationThatFailsOnALaterPageShowsWhatItsFirstPagesSetAside)
{
    // The first page holds an operation no device can apply; the second page fails.
    DeviceClock other(u"0c0ffee0beef"_qs, time);
    const Operation good = other.Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"good\""_qs);
    const Operation bad = other.Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"1e999"_qs);
    Quillmere::Tasks::Sync::Core::PullResponse page;
    page.Operations = QList<Quillmere::Tasks::Sync::Core::StoredOperationDto>{{1, OperationDto::From(good)},
                                                                               {2, OperationDto::From(bad)}};
    page.NextAfter = 2;
    page.HasMore = true;
    const QByteArray first = SyncJsonContext::SerializeUtf8(page);
    server.FullPull = [first](const HttpRequest& request, std::stop_token) {
        if (request.Url.query().contains(u"after=0"_qs))
            return ScriptedHttpTransport::Json(200, first);
        return ScriptedHttpTransport::Json(500, R"({"error":"server_error","message":"boom"})");
    };
    MakeClient();

    EXPECT_THROW(client->Synchronize(0, {}), SyncServerException);

    EXPECT_EQ(store->PullCursor(), 2);
    ASSERT_EQ(store->SetAsideCount(), 1);
    const SyncState state = client->State();
    EXPECT_EQ(state.Status, SyncStatus::Error);
    EXPECT_EQ(state.ErrorCode, u"server_error"_qs);
    EXPECT_EQ(state.SetAsideCount, 1);
    EXPECT_EQ(states.States().back().SetAsideCount, 1);
}
