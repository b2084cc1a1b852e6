// What the loop does with pushes the network or the server held back: a push whose transfer breaks
// off is sent again, split when it keeps breaking, and never set aside; an upload that stalls is
// halved at once; an operation whose upload alone always breaks is held back, pending, while
// everything behind it arrives and pulls and long polls go on, and is tried again once a minute;
// a dead link costs one try a bounded number of stalls; what was set aside for push is offered once
// more at every start and sign-in; the set-aside count of a failed synchronisation shows at once.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/PushBodySizes.h"
#include "Quillmere.Tasks.Sync.Client/PushUploadEnd.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

#include <QMap>
#include <QSet>
#include <QUrlQuery>

#include <atomic>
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
// What the transport says of an upload that stalled under the quick client's stall limit.
const QString StallMessage = u"The request stalled: nothing was sent or received for 1000 ms."_qs;

QString LongText(qsizetype length, char16_t fill)
{
    return u"\""_qs + QString(length, QChar(fill)) + u"\""_qs;
}

// The push side of a server and the network in front of it, recording what arrived. Bodies over
// the cut (LargeBody unless told) are reset by the network while resets are left, or, while it
// stalls, never arrive: the request waits until the transport gives up on it; bodies over the
// server's limit are answered 413; an operation whose value is "\"refused\"" is refused by name
// while refusing.
class PushSide {
public:
    explicit PushSide(Quillmere::Testing::ServerAnswers answers) : answers(std::move(answers)) {}

    HttpResponse Answer(const HttpRequest& request, std::stop_token token)
    {
        std::unique_lock lock(m_mutex);
        ++m_pushes;
        const PushRequest push = SyncJsonContext::DeserializeUtf8<PushRequest>(request.Body);
        QStringList carried;
        for (const OperationDto& op : *push.Operations) {
            ++m_offered[op.OpId];
            carried.append(op.OpId);
        }
        m_carried.append(carried);
        m_bodies.append(request.Body.size());
        if (request.Body.size() > m_cut && m_stalling) {
            lock.unlock();
            return ScriptedHttpTransport::Hang()(request, token);
        }
        if (request.Body.size() > m_cut && m_resets > 0) {
            --m_resets;
            throw HttpRequestError(u"Connection reset by peer"_qs);
        }
        if (m_limit && request.Body.size() > *m_limit)
            return answers.Json(413, R"({"error":"payload_too_large","message":"too large"})");
        if (m_refusing)
            for (const OperationDto& op : *push.Operations)
                if (op.Value == u"\"refused\"")
                    return answers.Json(400,
                                        R"({"error":"invalid_request","message":"not taken","rejected_op_ids":[")" +
                                            op.OpId.toUtf8() + "\"]}");
        for (const OperationDto& op : *push.Operations)
            m_accepted.append(op.OpId);
        return answers.Json(200, R"({"max_seq":1,"accepted":1,"duplicates":0})");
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
    // The body sizes of every push request, in the order they came.
    QList<qsizetype> Bodies() const
    {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    void Reset(int times, qsizetype over = LargeBody)
    {
        std::lock_guard lock(m_mutex);
        m_resets = times;
        m_cut = over;
    }
    void Stall(bool stalling, qsizetype over = LargeBody)
    {
        std::lock_guard lock(m_mutex);
        m_stalling = stalling;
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
    const Quillmere::Testing::ServerAnswers answers; // the server's own answers
    mutable std::mutex m_mutex;
    int m_resets = 0;
    bool m_stalling = false;
    qsizetype m_cut = LargeBody;
    QList<qsizetype> m_bodies;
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

    // A client whose back-off and stall limit are short enough to wait out in a test (the stall
    // limit runs on the system clock, the held-back retry on the test's).
    void MakeQuickClient()
    {
        server.Push = [this](const HttpRequest& request, std::stop_token token) { return push.Answer(request, token); };
        server.Install(*transport);
        SyncClientOptions options;
        options.RetryBase = 20ms;
        options.RetryCap = 100ms;
        options.StallLimit = QuickStall;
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
    bool Settled(int longPollsBefore) { return Resting(longPollsBefore, true); }
    // Waits until the loop rests in a long poll begun after the given count of them, Idle; with
    // nothing pending too when told.
    bool Resting(int longPollsBefore, bool nothingPending = false)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            const QList<HttpRequest> requests = transport->Requests();
            const auto polls = std::count_if(requests.begin(), requests.end(), &SyncServerScript::IsLongPoll);
            if (polls > longPollsBefore && SyncServerScript::IsLongPoll(requests.back()) &&
                client->State().Status == SyncStatus::Idle && (!nothingPending || store->PendingCount() == 0))
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Lets the loop settle, moving the test's clock on by the held-back retry whenever it rests in
    // a long poll with something still pending: the number of such moves, or -1 when it did not
    // settle within at most that many.
    int SettleMovingTheClock(int most)
    {
        int before = 0;
        for (int moved = 0;; ++moved) {
            if (!Resting(before))
                return -1;
            if (store->PendingCount() == 0)
                return moved;
            if (moved == most)
                return -1;
            before = LongPolls();
            time->Advance(client->Options().HeldBackRetry);
        }
    }

    // Long enough that a loaded machine answers every upload it does not stall within it (the
    // scripted transport counts the handler's own time as silence).
    static constexpr std::chrono::milliseconds QuickStall{1000};
    DeviceClock clock{store->DeviceId(), time};
    PushSide push{answers};
};

} // namespace

struct BrokenCase {
    const char* name;
    QList<qsizetype> sizes; // the notes written offline, in order
    int pushes;             // push requests until everything arrived
    int retries;            // synchronisations the breaks failed
    int minutes;            // held-back retries, a minute apart, until everything arrived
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

    ASSERT_EQ(SettleMovingTheClock(5), GetParam().minutes) << "pushes " << push.Pushes();
    ASSERT_TRUE(Settled(0));
    EXPECT_EQ(push.Accepted(), written);
    EXPECT_EQ(push.Pushes(), GetParam().pushes);
    EXPECT_EQ(store->SetAsideCount(), 0);
    EXPECT_EQ(client->State().SetAsideCount, 0);
    EXPECT_EQ(client->State().HeldBackCount, 0);
    EXPECT_EQ(client->State().HeldBackReason, std::nullopt);
    EXPECT_TRUE(logger->Named(u"OperationSetAside"_qs).isEmpty());
    // Only a synchronisation whose push got nothing through failed and backed off.
    EXPECT_EQ(logger->Named(u"SyncRetry"_qs).size(), GetParam().retries);
    int retries = 0;
    for (const SyncState& state : states.States())
        retries += state.Status == SyncStatus::Error && state.NextAttempt ? 1 : 0;
    EXPECT_EQ(retries, GetParam().retries);
}

// One note: two breaks in a row hold it back, and with nothing else through that synchronisation
// fails; the next one leaves it waiting and succeeds; a minute later it goes alone once (the third
// break), and a minute after that it gets through. Four notes and a small edit: the whole queue
// breaks twice and is halved; the first two notes break once more and are sent again at once, and
// the rest goes two at a time.
INSTANTIATE_TEST_SUITE_P(
    Notes, SyncPushRetryBroken,
    ::testing::Values(
        BrokenCase{"OneNoteOf300KiB", {300 * 1024}, 4, 1, 2},
        BrokenCase{"FourEditsOf150KiBAndASmallOne", {150 * 1024, 150 * 1024, 150 * 1024, 150 * 1024, 10}, 6, 0, 0}),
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

    // What waits does not fail the push: everything else went.
    EXPECT_NO_THROW(client->PushAll({}));
    EXPECT_EQ(push.Accepted(), arriving);
    EXPECT_LE(push.Pushes(), 30);
    EXPECT_EQ(store->PendingCount(), waiting.size());
    EXPECT_EQ(store->SetAsideCount(), 0);
    EXPECT_TRUE(logger->Named(u"OperationSetAside"_qs).isEmpty());
    if (waiting.isEmpty())
        return;

    // Until a minute has passed, a push sends none of them.
    int pushes = push.Pushes();
    time->Advance(client->Options().HeldBackRetry - 1ms);
    EXPECT_NO_THROW(client->PushAll({}));
    EXPECT_EQ(push.Pushes(), pushes);

    // Then it sends only the smallest waiting one, alone, once, and they still wait.
    time->Advance(1ms);
    EXPECT_NO_THROW(client->PushAll({}));
    ASSERT_EQ(push.Pushes(), pushes + 1);
    EXPECT_EQ(push.Carried().back(), QStringList{waiting.front()});
    EXPECT_EQ(store->PendingCount(), waiting.size());

    // Once the network carries them, the next retry gets them all through.
    push.Reset(0);
    time->Advance(client->Options().HeldBackRetry);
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

struct WaitCase {
    const char* name;
    bool stalls;    // the network stalls large uploads, else it resets them
    UploadEnd ends; // how the note's upload ends, as the state's reason tells it
};

class SyncPushRetryWaiting : public SyncPushRetry, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(SyncPushRetryWaiting, AnOperationWhoseUploadAlwaysBreaksWaitsWhilePullsAndLongPollsGoOnAndGoesOnceItCan)
{
    const Operation note = Local(u"long"_qs, u"notes"_qs, LongText(100 * 1024, u'n'));
    QStringList behind;
    for (int i = 0; i < 20; ++i)
        behind.append(Local(u"t%1"_qs.arg(i), u"title"_qs, u"\"edit %1\""_qs.arg(i)).OpId);
    if (GetParam().stalls)
        push.Stall(true);
    else
        push.Reset(std::numeric_limits<int>::max());
    // Another device's edit, which the server hands to the next long poll once the test says so.
    DeviceClock other(u"0c0ffee0beef"_qs, time);
    Quillmere::Tasks::Sync::Core::PullResponse page;
    page.Operations = QList<Quillmere::Tasks::Sync::Core::StoredOperationDto>{
        {1, OperationDto::From(other.Stamp(u"todo"_qs, u"r1"_qs, u"title"_qs, u"\"from the phone\""_qs))}};
    page.NextAfter = 1;
    page.HasMore = false;
    const QByteArray remote = SyncJsonContext::SerializeUtf8(page);
    auto edited = std::make_shared<Quillmere::Testing::Latch>();
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    server.LongPoll = [edited, delivered, remote, answers = answers](const HttpRequest& request,
                                                                     std::stop_token token) {
        if (edited->Wait(token) && !delivered->exchange(true))
            return answers.Json(200, remote);
        return ScriptedHttpTransport::Hang()(request, token);
    };
    server.FullPull = [answers = answers](const HttpRequest& request, std::stop_token) {
        return SyncServerScript::EmptyPage(answers, QUrlQuery(request.Url).queryItemValue(u"after"_qs).toLongLong());
    };
    MakeQuickClient();
    client->Start();

    // Everything behind the note arrives; the note waits, pending and counted with its reason,
    // and the synchronisation neither fails nor backs off.
    ASSERT_TRUE(Resting(0));
    EXPECT_EQ(push.Accepted(), behind);
    SyncState state = client->State();
    EXPECT_EQ(state.Status, SyncStatus::Idle);
    EXPECT_EQ(state.PendingCount, 1);
    EXPECT_EQ(state.HeldBackCount, 1);
    EXPECT_EQ(state.HeldBackReason, HeldBackText(GetParam().ends, PushBodySizes(1).Alone(note)));
    EXPECT_EQ(state.HeldBackCause, HoldCause::Network);
    EXPECT_EQ(state.SetAsideCount, 0);
    EXPECT_TRUE(logger->Named(u"SyncRetry"_qs).isEmpty());
    for (const SyncState& published : states.States())
        EXPECT_NE(published.Status, SyncStatus::Error);
    EXPECT_TRUE(logger->Named(u"OperationSetAside"_qs).isEmpty());

    // Another device's edit arrives through the long poll as when nothing waits.
    edited->Open();
    const auto arrived = [this] {
        return store->FieldValue(u"todo"_qs, u"r1"_qs, u"title"_qs) == u"\"from the phone\""_qs;
    };
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!arrived() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(arrived());
    EXPECT_EQ(store->PullCursor(), 1);

    // A local edit goes at once; the note is not offered again before its minute is up.
    const int noteOffers = push.Offered(note.OpId);
    int polls = LongPolls();
    const Operation later = Local(u"t99"_qs, u"title"_qs, u"\"later\""_qs);
    client->RequestSync();
    // The wake-up may first cut a long poll the loop was just starting: wait for the push itself.
    const auto pushed = [&push = push, &later] {
        const QStringList accepted = push.Accepted();
        return !accepted.isEmpty() && accepted.last() == later.OpId;
    };
    const auto pushedBy = std::chrono::steady_clock::now() + 10s;
    while (!pushed() && std::chrono::steady_clock::now() < pushedBy)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(pushed());
    ASSERT_TRUE(Resting(polls));
    polls = LongPolls();
    time->Advance(client->Options().HeldBackRetry - 1s);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(LongPolls(), polls);
    EXPECT_EQ(push.Offered(note.OpId), noteOffers);

    // At the minute it goes alone, once, and waits again; the loop goes back to its long poll.
    time->Advance(1s);
    ASSERT_TRUE(Resting(polls));
    EXPECT_EQ(push.Offered(note.OpId), noteOffers + 1);
    EXPECT_EQ(push.Carried().back(), QStringList{note.OpId});
    EXPECT_EQ(client->State().HeldBackCount, 1);
    EXPECT_EQ(store->PendingCount(), 1);

    // The link recovers: the next minute's try gets it through and nothing waits any longer.
    push.Reset(0);
    push.Stall(false);
    polls = LongPolls();
    time->Advance(client->Options().HeldBackRetry);
    ASSERT_TRUE(Settled(polls));
    EXPECT_EQ(push.Accepted().last(), note.OpId);
    state = client->State();
    EXPECT_EQ(state.PendingCount, 0);
    EXPECT_EQ(state.HeldBackCount, 0);
    EXPECT_EQ(state.HeldBackReason, std::nullopt);
    EXPECT_EQ(store->SetAsideCount(), 0);
    EXPECT_TRUE(logger->Named(u"SyncRetry"_qs).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Breaks, SyncPushRetryWaiting,
                         ::testing::Values(WaitCase{"Resets", false, UploadEnd::Broke},
                                           WaitCase{"Stalls", true, UploadEnd::Stalled}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncPushRetry, AnUploadThatStallsIsHalvedAtOnceDownToTheOperationThatStallsAloneWhichIsHeldBack)
{
    QStringList before, after;
    for (int i = 0; i < 10; ++i)
        before.append(Local(u"a%1"_qs.arg(i), u"title"_qs, u"\"edit %1\""_qs.arg(i)).OpId);
    const Operation note = Local(u"long"_qs, u"notes"_qs, LongText(100 * 1024, u'n'));
    for (int i = 0; i < 10; ++i)
        after.append(Local(u"b%1"_qs.arg(i), u"title"_qs, u"\"edit %1\""_qs.arg(i)).OpId);
    // Every upload over 64 KiB stalls: the network takes it and never answers.
    push.Stall(true);
    MakeQuickClient();

    EXPECT_NO_THROW(client->Synchronize(0, {}));
    // The whole queue stalls once; no body over half of it goes again, so the edits before the
    // note go together and the note alone, which stalls once and waits; the edits after it go.
    const QList<QStringList> carried = push.Carried();
    const QList<qsizetype> bodies = push.Bodies();
    ASSERT_EQ(carried.size(), 4);
    EXPECT_EQ(carried[0].size(), 21);
    EXPECT_EQ(carried[1], before);
    EXPECT_LE(bodies[1], bodies[0] / 2);
    EXPECT_EQ(carried[2], QStringList{note.OpId});
    EXPECT_EQ(carried[3], after);
    EXPECT_EQ(push.Offered(note.OpId), 2);
    EXPECT_EQ(push.Accepted(), before + after);
    SyncState state = client->State();
    EXPECT_EQ(state.Status, SyncStatus::Idle);
    EXPECT_EQ(state.PendingCount, 1);
    EXPECT_EQ(state.HeldBackCount, 1);
    EXPECT_EQ(state.HeldBackReason, HeldBackText(UploadEnd::Stalled, PushBodySizes(1).Alone(note)));
    EXPECT_EQ(store->SetAsideCount(), 0);
    // The pull ran after the push (and beside it, once the stalls had taken a while).
    EXPECT_GE(SyncServerScript::Count(*transport, &SyncServerScript::IsFullPull), 1);
    EXPECT_TRUE(SyncServerScript::IsFullPull(transport->Requests().last()));

    // Within the minute another synchronisation does not pay the stall again.
    EXPECT_NO_THROW(client->Synchronize(0, {}));
    EXPECT_EQ(push.Pushes(), 4);
    EXPECT_EQ(client->State().HeldBackCount, 1);

    // Once the link carries it, the minute's try gets it through.
    push.Stall(false);
    time->Advance(client->Options().HeldBackRetry);
    EXPECT_NO_THROW(client->Synchronize(0, {}));
    EXPECT_EQ(push.Accepted().last(), note.OpId);
    state = client->State();
    EXPECT_EQ(state.PendingCount, 0);
    EXPECT_EQ(state.HeldBackCount, 0);
    EXPECT_EQ(state.HeldBackReason, std::nullopt);
}

TEST_F(SyncPushRetry, ADeadLinkCostsOneTryABoundedNumberOfStallsAndTheNextGoesOnFromWhatItLearnt)
{
    QStringList written;
    for (int i = 0; i < 40; ++i)
        written.append(
            Local(u"t%1"_qs.arg(i, 2, 10, QChar(u'0')), u"title"_qs, u"\"edit %1\""_qs.arg(i, 2, 10, QChar(u'0')))
                .OpId);
    // Every upload stalls, however small.
    push.Stall(true, 0);
    MakeQuickClient();

    // Each try meets at most PushStallsPerTry stalls, so a dead link costs it at most that many
    // stall limits; no body is sent again at a size that stalled, also across tries; the pull
    // still runs. The tries end once every operation waits: then the push sends nothing,
    // and the synchronisation succeeds with all of them held back.
    QList<int> pushesPerTry;
    bool succeeded = false;
    for (int attempt = 0; attempt < 6 && !succeeded; ++attempt) {
        const int pushes = push.Pushes();
        const int pulls = SyncServerScript::Count(*transport, &SyncServerScript::IsFullPull);
        try {
            client->Synchronize(0, {});
            succeeded = true;
        } catch (const Quillmere::Foundation::OperationCanceledException& stalled) {
            EXPECT_EQ(stalled.Message(), StallMessage);
            EXPECT_EQ(client->State().Status, SyncStatus::Error);
        }
        pushesPerTry.append(push.Pushes() - pushes);
        EXPECT_LE(pushesPerTry.back(), SyncClient::PushStallsPerTry);
        // The pull ran after the push, and beside it once the stalls had taken a while.
        EXPECT_GE(SyncServerScript::Count(*transport, &SyncServerScript::IsFullPull), pulls + 1);
        EXPECT_TRUE(SyncServerScript::IsFullPull(transport->Requests().last()));
    }
    ASSERT_TRUE(succeeded) << ::testing::PrintToString(pushesPerTry);
    EXPECT_EQ(pushesPerTry.front(), SyncClient::PushStallsPerTry);
    EXPECT_EQ(pushesPerTry.back(), 0);
    // Halved every time, down to one operation, whose body is as small as a body gets.
    const QList<qsizetype> bodies = push.Bodies();
    const QList<QStringList> carried = push.Carried();
    for (qsizetype i = 1; i < bodies.size(); ++i)
        EXPECT_TRUE(bodies[i] <= bodies[i - 1] / 2 || (carried[i].size() == 1 && carried[i - 1].size() > 1)) << i;
    EXPECT_EQ(carried.back().size(), 1);
    const SyncState state = client->State();
    EXPECT_EQ(state.Status, SyncStatus::Idle);
    EXPECT_EQ(state.PendingCount, 40);
    EXPECT_EQ(state.HeldBackCount, 40);
    EXPECT_TRUE(push.Accepted().isEmpty());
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
    server.FullPull = [first, answers = answers](const HttpRequest& request, std::stop_token) {
        if (request.Url.query().contains(u"after=0"_qs))
            return answers.Json(200, first);
        return answers.Json(500, R"({"error":"server_error","message":"boom"})");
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
