// Answers of the server the client cannot take: a refusal whose members are of the wrong JSON type,
// and an acknowledgement stating a time no server's clock reads. Each fails the synchronisation as
// a malformed answer whose code names the fault on the status line, before anything of it is taken:
// no clock moves, no stamp is re-stamped, nothing pending is acknowledged.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::ScriptedHttpTransport;

namespace {

constexpr std::int64_t ServerBehind = 600'000;

// The answer with the server's time header of that value.
HttpResponse Stating(HttpResponse response, const QByteArray& value)
{
    response.Headers.append({Quillmere::Tasks::Sync::Core::ServerTimeHeader, value});
    return response;
}

QByteArray Digits(std::int64_t milliseconds)
{
    return QByteArray::number(static_cast<qint64>(milliseconds));
}

// A client whose clock follows a server ten minutes behind the device's wall clock, with three edits
// pending. Pulled pages tell no time, so that whatever the push's answer tells stays in the clock.
class MalformedAnswer : public Quillmere::Testing::SyncEngineTest {
protected:
    void SetUp() override
    {
        SignIn();
        MakeClient();
        time->Advance(1s);
        answers.SetSkew(-ServerBehind);
        client->PullAll({}, 0);
        ASSERT_EQ(Correction(), -ServerBehind);
        server.FullPull = [](const HttpRequest&, std::stop_token) {
            return ScriptedHttpTransport::Json(200, R"({"operations":[],"next_after":0,"has_more":false})");
        };
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(store->AppendLocal(
                client->Clock()->Stamp(u"todo"_qs, u"t%1"_qs.arg(i), u"title"_qs, u"\"edit %1\""_qs.arg(i))));
        before = Journal();
        for (const Operation& operation : before)
            ids.append(u"\""_qs + operation.OpId + u"\""_qs);
    }

    std::int64_t Correction() const { return client->Clock()->Now() - client->Clock()->UncorrectedNow(); }

    QList<Operation> Journal() const
    {
        QList<Operation> operations;
        for (const auto& entry : store->ReadJournalPage(0, 1000))
            operations.append(entry.Operation);
        return operations;
    }

    // Every push answered with the answer made at the time, counted in pushes.
    void AnswerPushes(std::function<HttpResponse()> answer)
    {
        server.Push = [this, answer = std::move(answer)](const HttpRequest&, std::stop_token) {
            ++pushes;
            return answer();
        };
    }

    // Synchronises once: the failure's state, and the view of it once failures are shown.
    std::pair<SyncState, SyncIndicatorView> FailedSync()
    {
        EXPECT_THROW(client->Synchronize(0, {}), SyncServerException);
        const SyncState state = client->State();
        SyncHistory failing;
        failing.LastStatus = SyncStatus::Syncing;
        failing.ConsecutiveFailures = SyncIndicator::FailuresShown;
        return {state, SyncIndicator::From(state, time->UtcNow(), failing)};
    }

    // Nothing of the answer was taken: the clock keeps the correction its last good answer made and
    // stamps at the server's true time, and every edit is pending under its stamp.
    void ExpectNothingMoved()
    {
        EXPECT_EQ(Correction(), -ServerBehind);
        EXPECT_EQ(Journal(), before);
        EXPECT_EQ(store->PendingCount(), 3);
        const std::int64_t serverNow = answers.Now();
        const Operation next = client->Clock()->Stamp(u"todo"_qs, u"t9"_qs, u"title"_qs, u"\"after\""_qs);
        EXPECT_EQ(HlcStamp::Parse(next.Hlc).Milliseconds, serverNow);
    }

    QList<Operation> before;
    QStringList ids; // the pending op ids as JSON texts
    std::atomic<int> pushes = 0;
};

struct WrongMember {
    const char* name;
    const char* member; // as the body writes its name
    QByteArray value;   // of the wrong JSON type
};

void PrintTo(const WrongMember& c, std::ostream* os)
{
    *os << c.name;
}

class WrongMemberType : public MalformedAnswer, public ::testing::WithParamInterface<WrongMember> {};

} // namespace

// The well-typed refusal the table spoils one member of: the server's clock_ahead refusal naming
// every pending edit, its time a minute on (past the wall clock's tolerance) in the body and in the
// header, stating that the account held no stamp. As it is, it is read: the clock follows it, and
// the edits are re-stamped and taken.
TEST_F(MalformedAnswer, TheWellTypedRefusalIsReadAndReStampsTheEdits)
{
    const std::int64_t minuteOn = answers.Now() + 60'000;
    const QByteArray refusal = R"({"error":"clock_ahead","message":"ahead","max_skew_ms":300000,"server_time_ms":)" +
                               Digits(minuteOn) + R"(,"greatest_stamp":"","rejected_op_ids":[)" +
                               ids.join(u',').toUtf8() + "]}";
    AnswerPushes([&] {
        return pushes == 1 ? Stating(ScriptedHttpTransport::Json(409, refusal), Digits(minuteOn))
                           : ScriptedHttpTransport::Json(200, R"({"max_seq":3,"accepted":3,"duplicates":0})");
    });
    client->Synchronize(0, {});
    EXPECT_EQ(pushes.load(), 2);
    EXPECT_EQ(store->PendingCount(), 0);
    EXPECT_NE(Correction(), -ServerBehind);
    const QList<Operation> after = Journal();
    ASSERT_EQ(after.size(), before.size());
    QStringList stamped;
    for (const Operation& operation : before)
        stamped.append(operation.Hlc);
    for (const Operation& operation : after)
        EXPECT_FALSE(stamped.contains(operation.Hlc)) << operation.OpId.toStdString();
}

// The same refusal with one member of the wrong JSON type is malformed as a whole: the push fails
// with SyncAnswerCodes::Malformed, which the status line shows, and a message naming the member;
// nothing of it is taken (its header's time, its stated time, its list), nothing is sent again.
TEST_P(WrongMemberType, TheRefusalIsAMalformedAnswerThatMovesNothing)
{
    const WrongMember& c = GetParam();
    const std::int64_t serverNow = answers.Now();
    QList<std::pair<QByteArray, QByteArray>> members = {
        {"error", R"("clock_ahead")"}, {"message", R"("ahead")"},
        {"max_skew_ms", "300000"},     {"server_time_ms", Digits(serverNow + 60'000)},
        {"greatest_stamp", R"("")"},   {"rejected_op_ids", "[" + ids.join(u',').toUtf8() + "]"},
    };
    bool replaced = false;
    for (auto& [name, value] : members)
        if (name.compare(c.member, Qt::CaseInsensitive) == 0) {
            name = c.member;
            value = c.value;
            replaced = true;
        }
    ASSERT_TRUE(replaced);
    QByteArrayList written;
    for (const auto& [name, value] : members)
        written.append("\"" + name + "\":" + value);
    const QByteArray refusal = "{" + written.join(',') + "}";
    AnswerPushes([&] { return Stating(ScriptedHttpTransport::Json(409, refusal), Digits(serverNow + 60'000)); });

    const auto [state, view] = FailedSync();
    EXPECT_EQ(state.Status, SyncStatus::Error);
    EXPECT_EQ(state.ErrorCode, SyncAnswerCodes::Malformed);
    ASSERT_TRUE(state.Error.has_value());
    EXPECT_TRUE(state.Error->startsWith(u"The server sent a malformed refusal (409, clock_ahead): "_qs))
        << state.Error->toStdString();
    EXPECT_TRUE(state.Error->contains(QString::fromLatin1(c.member).toLower())) << state.Error->toStdString();
    EXPECT_EQ(view.Line, SyncLine::Problem);
    EXPECT_EQ(view.Code, u"malformed_answer"_qs);
    EXPECT_EQ(pushes.load(), 1);
    ExpectNothingMoved();
}

INSTANTIATE_TEST_SUITE_P(Members, WrongMemberType,
                         ::testing::Values(WrongMember{"GreatestStampNumber", "greatest_stamp", "123"},
                                           WrongMember{"GreatestStampTrue", "greatest_stamp", "true"},
                                           WrongMember{"GreatestStampList", "greatest_stamp",
                                                       R"(["001714560000000-000000"])"},
                                           WrongMember{"GreatestStampObject", "greatest_stamp", "{}"},
                                           WrongMember{"GreatestStampInOtherCase", "Greatest_Stamp", "0"},
                                           WrongMember{"ServerTimeTrue", "server_time_ms", "true"},
                                           WrongMember{"ServerTimeText", "server_time_ms", R"("soon")"},
                                           WrongMember{"ServerTimeFraction", "server_time_ms", "1714560000000.5"},
                                           WrongMember{"ServerTimeList", "server_time_ms", "[1714560000000]"},
                                           WrongMember{"ToleranceTrue", "max_skew_ms", "true"},
                                           WrongMember{"ToleranceText", "max_skew_ms", R"("five minutes")"},
                                           WrongMember{"ToleranceObject", "max_skew_ms", R"({"ms":300000})"},
                                           WrongMember{"RefusedListText", "rejected_op_ids", R"("all")"},
                                           WrongMember{"RefusedListNumber", "rejected_op_ids", "3"},
                                           WrongMember{"RefusedListOfNumbers", "rejected_op_ids", "[1,2,3]"},
                                           WrongMember{"RefusedListOfLists", "rejected_op_ids", R"([["a"]])"},
                                           WrongMember{"MessageNumber", "message", "5"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ImpossibleTime {
    const char* name;
    QByteArray value; // the time header's value; it reads, as 1 to 15 digits
};

void PrintTo(const ImpossibleTime& c, std::ostream* os)
{
    *os << c.name;
}

class ImpossibleTimeOnATakenPush : public MalformedAnswer, public ::testing::WithParamInterface<ImpossibleTime> {};

} // namespace

// The server took the push (200) but stated a time no server's clock reads in its header: the push
// fails with SyncAnswerCodes::ImpossibleServerTime, which the status line shows as it does for a
// refusal stating that time, never the 200; the message names the time. The clock keeps its
// correction, and the edits stay pending as they are (sent again, the server counts them as
// duplicates).
TEST_P(ImpossibleTimeOnATakenPush, TheLineSaysTheTimeIsImpossibleNotProblem200)
{
    const ImpossibleTime& c = GetParam();
    AnswerPushes([&] {
        return Stating(ScriptedHttpTransport::Json(200, R"({"max_seq":3,"accepted":3,"duplicates":0})"), c.value);
    });

    const auto [state, view] = FailedSync();
    EXPECT_EQ(state.Status, SyncStatus::Error);
    EXPECT_EQ(state.ErrorCode, SyncAnswerCodes::ImpossibleServerTime);
    EXPECT_EQ(view.Line, SyncLine::Problem);
    EXPECT_EQ(view.Code, u"impossible_server_time"_qs);
    EXPECT_NE(view.Code, u"200"_qs);
    ASSERT_TRUE(state.Error.has_value());
    EXPECT_TRUE(state.Error->startsWith(u"The server sent the time "_qs + QString::fromLatin1(c.value) +
                                        u" (Unix milliseconds) in its Quillmere-Server-Time header"_qs))
        << state.Error->toStdString();
    EXPECT_EQ(pushes.load(), 1);
    ExpectNothingMoved();

    // A refusal stating the same time in its body shows the same line.
    AnswerPushes([&] {
        return answers.Json(409, R"({"error":"clock_ahead","message":"ahead","max_skew_ms":300000,"server_time_ms":)" +
                                     c.value + "}");
    });
    const auto [refused, refusedView] = FailedSync();
    EXPECT_EQ(refusedView.Line, view.Line);
    EXPECT_EQ(refusedView.Code, view.Code);
    EXPECT_EQ(pushes.load(), 2);
    ExpectNothingMoved();
}

INSTANTIATE_TEST_SUITE_P(Times, ImpossibleTimeOnATakenPush,
                         ::testing::Values(ImpossibleTime{"Zero", "0"},
                                           ImpossibleTime{"JustBefore2000", "946684799999"},
                                           ImpossibleTime{"JustAfter9999", "253402300800000"},
                                           ImpossibleTime{"FifteenNines", "999999999999999"}),
                         [](const auto& info) { return std::string(info.param.name); });
