// Answers of the server the client cannot take: a refusal whose members are of the wrong JSON type,
// and an acknowledgement stating a time no server's clock reads. Each fails the synchronisation as
// a malformed answer whose code names the fault on the status line, before anything of it is taken:
// no clock moves, no stamp is re-stamped, nothing pending is acknowledged. A page of the refusal's
// shape without the server's time header is no answer of the server's: it is read by its status.
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::StampAcceptance;
using Quillmere::Tasks::Sync::Core::StampPosition;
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
    const char* member;                    // as the body writes its name
    QByteArray value;                      // of the wrong JSON type
    const char* read = "409, clock_ahead"; // what the message says of the refusal: its status, its code when it reads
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
// nothing of it is taken (its header's time, its stated time, its list), nothing is sent again. A
// code ("error") that is no text, or an empty one, is such a member too: the line never shows an
// empty code or the bare status of an answer that could not be read.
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
    EXPECT_TRUE(
        state.Error->startsWith(u"The server sent a malformed refusal ("_qs + QString::fromLatin1(c.read) + u"): "_qs))
        << state.Error->toStdString();
    EXPECT_TRUE(state.Error->contains(u"Path: $."_qs + QString::fromLatin1(c.member).toLower()))
        << state.Error->toStdString();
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
                                           WrongMember{"MessageNumber", "message", "5"},
                                           WrongMember{"CodeNull", "error", "null", "409"},
                                           WrongMember{"CodeNumber", "error", "409", "409"},
                                           WrongMember{"CodeFalse", "error", "false", "409"},
                                           WrongMember{"CodeEmpty", "error", R"("")", "409"},
                                           WrongMember{"CodeNullInOtherCase", "Error", "null", "409"}),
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

namespace {

struct EndOfTime {
    const char* name;
    const char* stated; // the refusal's greatest_stamp
    bool taken;         // whether there is room above it for the three edits it names
};

void PrintTo(const EndOfTime& c, std::ostream* os)
{
    *os << c.name;
}

class GreatestStampAtTheEnd : public MalformedAnswer, public ::testing::WithParamInterface<EndOfTime> {
protected:
    // The server's clock_ahead refusal naming the edits (op ids as JSON texts), its time a minute
    // on in the body and in the header, stating that greatest stamp.
    std::function<HttpResponse()> Refusal(const QString& stated, const QStringList& named)
    {
        const std::int64_t minuteOn = answers.Now() + 60'000;
        const QByteArray body =
            R"({"error":"clock_ahead","message":"ahead","max_skew_ms":300000,"server_time_ms":)" + Digits(minuteOn) +
            R"(,"greatest_stamp":")" + stated.toUtf8() + R"(","rejected_op_ids":[)" + named.join(u',').toUtf8() + "]}";
        return [this, body, minuteOn] {
            return pushes == 1 ? Stating(ScriptedHttpTransport::Json(409, body), Digits(minuteOn))
                               : ScriptedHttpTransport::Json(200, R"({"max_seq":3,"accepted":3,"duplicates":0})");
        };
    }

    // The push failed as a malformed answer with that message, which the line shows by its code.
    void ExpectMalformed(const QString& message)
    {
        const auto [state, view] = FailedSync();
        EXPECT_EQ(state.Status, SyncStatus::Error);
        EXPECT_EQ(state.ErrorCode, SyncAnswerCodes::Malformed);
        EXPECT_EQ(view.Line, SyncLine::Problem);
        EXPECT_EQ(view.Code, u"malformed_answer"_qs);
        EXPECT_EQ(state.Error, std::optional(message));
        EXPECT_EQ(pushes.load(), 1);
    }

    // Once the server answers properly, the edits go as they were stamped.
    void ExpectTheEditsGoAsTheyAre()
    {
        client->Synchronize(0, {});
        EXPECT_EQ(pushes.load(), 2);
        EXPECT_EQ(store->PendingCount(), 0);
        EXPECT_EQ(Journal(), before);
        EXPECT_EQ(client->State().ErrorCode, std::nullopt);
    }
};

} // namespace

// A clock_ahead refusal stating a greatest stamp at the end of the times a server's clock may read
// (its last millisecond is 9999-12-31T23:59:59.999Z, 253402300799999) or at the top of the stamp
// range. The three edits it names are re-stamped strictly above it, each one step after the one
// before: while there is room for them within that time they are taken, the first one step after the
// stated stamp. Where there is none, the refusal is a malformed answer naming greatest_stamp, as the
// line says, taken as it comes: nothing is re-stamped, no clock moves (neither its correction nor
// its stamps), and the edits go as they are once the server answers properly.
TEST_P(GreatestStampAtTheEnd, TheNamedEditsGoAboveItOnlyWhileAServersTimeHoldsThem)
{
    const EndOfTime& c = GetParam();
    const QString stated = QString::fromLatin1(c.stated);
    AnswerPushes(Refusal(stated, ids));

    if (c.taken) {
        client->Synchronize(0, {});
        EXPECT_EQ(pushes.load(), 2);
        EXPECT_EQ(store->PendingCount(), 0);
        const QList<Operation> after = Journal();
        ASSERT_EQ(after.size(), 3);
        StampPosition expected = *StampPosition::FromText(stated);
        for (const Operation& operation : after) {
            expected = StampAcceptance::Advance(expected, 1);
            const auto parts = HlcStamp::Parse(operation.Hlc);
            EXPECT_EQ(StampPosition::Of(parts), expected) << operation.Hlc.toStdString();
            EXPECT_LE(parts.Milliseconds, Quillmere::Tasks::Sync::Core::ServerTimes::Latest);
        }
        return;
    }

    ExpectMalformed(u"The server stated a greatest stamp that leaves no room above it for the 3 edits it refuses: '"_qs +
                    stated +
                    u"': the last of them would lie past 9999-12-31T23:59:59.999Z, the last time a server's clock "
                    u"reads. Path: $.greatest_stamp."_qs);
    ExpectNothingMoved();
    ExpectTheEditsGoAsTheyAre();
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, GreatestStampAtTheEnd,
    ::testing::Values(EndOfTime{"TheSecondLastMillisecondsLastCounter", "253402300799998-999999", true},
                      EndOfTime{"RoomForExactlyThree", "253402300799999-999996", true},
                      EndOfTime{"RoomForTwo", "253402300799999-999997", false},
                      EndOfTime{"RoomForOne", "253402300799999-999998", false},
                      EndOfTime{"TheLastMillisecondsLastCounter", "253402300799999-999999", false},
                      EndOfTime{"PastTheLastMillisecond", "253402300800000-000000", false},
                      EndOfTime{"BelowTheTopOfTheStampRange", "999999999999999-999998", false},
                      EndOfTime{"TheTopOfTheStampRange", "999999999999999-999999", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal names only the first edit, and there is room for it above the stated stamp, but the
// edits after it move with it and there is none for them: the re-stamp writes nothing and fails as
// a malformed answer naming greatest_stamp, and the stamps stay where they were. The refusal's time
// is a server's time and was taken as it came (the device cannot tell beforehand how many edits a
// re-stamp moves): the clock stamps at it, never past the end of time.
TEST_F(GreatestStampAtTheEnd, RoomForTheNamedEditButNotForThoseAfterItMovesNoEdit)
{
    AnswerPushes(Refusal(u"253402300799999-999998"_qs, {ids.front()}));
    const std::int64_t minuteOn = answers.Now() + 60'000;

    ExpectMalformed(u"The server stated a greatest stamp that leaves no room above it for the 3 edits this device "
                    u"re-stamps: '253402300799999-999998': the last of them would lie past "
                    u"9999-12-31T23:59:59.999Z, the last time a server's clock reads. Path: $.greatest_stamp."_qs);
    EXPECT_EQ(Journal(), before);
    EXPECT_EQ(store->PendingCount(), 3);
    const Operation next = client->Clock()->Stamp(u"todo"_qs, u"t9"_qs, u"title"_qs, u"\"after\""_qs);
    EXPECT_EQ(HlcStamp::Parse(next.Hlc).Milliseconds, minuteOn);
    ExpectTheEditsGoAsTheyAre();
}

namespace {

struct RefusalShapedPage {
    std::string name;
    int status;       // 413: for every batch holding the second edit; 401: for every push
    QByteArray error; // the value of its "error", no code
    bool serverTime;  // it carries the server's time header
};

void PrintTo(const RefusalShapedPage& c, std::ostream* os)
{
    *os << c.name;
}

class RefusalShapedPageOfTheServerOrInFront : public MalformedAnswer,
                                              public ::testing::WithParamInterface<RefusalShapedPage> {};

std::vector<RefusalShapedPage> RefusalShapedPages()
{
    const std::pair<const char*, QByteArray> errors[] = {
        {"True", "true"}, {"Number", "413"}, {"Null", "null"}, {"EmptyText", R"("")"}};
    std::vector<RefusalShapedPage> pages;
    for (const auto& [status, what] : {std::pair{413, "TooLarge"}, std::pair{401, "Unauthorized"}})
        for (const auto& [name, error] : errors)
            for (const bool serverTime : {false, true})
                pages.push_back(
                    {std::string(what) + name + (serverTime ? "OfTheServer" : "InFront"), status, error, serverTime});
    return pages;
}

} // namespace

// A page of the refusal's shape whose "error" is no code. Without the server's time header it comes
// from something in front of the server and is read by its status: a gateway that refuses the second
// edit as too large has the batch halved down to it, that edit set aside with the reason the user
// reads and the two others taken; a 401 signs the device out as a 401 without a body does. Neither
// moves the clock. With the header it is the server's own malformed refusal: the push fails as
// malformed_answer at the first answer and nothing moves.
TEST_P(RefusalShapedPageOfTheServerOrInFront, IsReadByItsStatusUnlessTheServerWroteIt)
{
    const RefusalShapedPage& c = GetParam();
    const QString refusedId = before[1].OpId;
    QStringList taken;
    server.Push = [&](const HttpRequest& request, std::stop_token) {
        ++pushes;
        const auto push =
            Quillmere::Tasks::Sync::Core::SyncJsonContext::DeserializeUtf8<Quillmere::Tasks::Sync::Core::PushRequest>(
                request.Body);
        const bool refused = c.status == 401 || std::any_of(push.Operations->begin(), push.Operations->end(),
                                                            [&](const auto& op) { return op.OpId == refusedId; });
        if (refused) {
            const HttpResponse page = ScriptedHttpTransport::Json(
                c.status, R"({"error":)" + c.error + R"(,"message":"Refused in front of the server"})");
            return c.serverTime ? answers.Own(page) : page;
        }
        for (const auto& op : *push.Operations)
            taken.append(op.OpId);
        return ScriptedHttpTransport::Json(200, R"({"max_seq":3,"accepted":1,"duplicates":0})");
    };

    if (c.serverTime) {
        const auto [state, view] = FailedSync();
        EXPECT_EQ(state.ErrorCode, SyncAnswerCodes::Malformed);
        EXPECT_TRUE(
            state.Error.value_or(QString()).startsWith(u"The server sent a malformed refusal (%1"_qs.arg(c.status)))
            << state.Error.value_or(QString()).toStdString();
        EXPECT_EQ(view.Code, u"malformed_answer"_qs);
        EXPECT_EQ(pushes.load(), 1);
        EXPECT_EQ(store->SetAsideCount(), 0);
        ExpectNothingMoved();
        return;
    }
    if (c.status == 401) {
        EXPECT_THROW(client->Synchronize(0, {}), SyncSignedOutException);
        const SyncState state = client->State();
        EXPECT_EQ(state.Status, SyncStatus::SignedOut);
        EXPECT_EQ(state.ErrorCode, std::optional(u"unauthorized"_qs));
        EXPECT_EQ(state.Error,
                  std::optional(u"The server does not accept this device's token (unauthorized); sign in again."_qs));
        EXPECT_EQ(pushes.load(), 1);
        ExpectNothingMoved();
        return;
    }
    EXPECT_NO_THROW(client->Synchronize(0, {}));
    EXPECT_EQ(taken, (QStringList{before[0].OpId, before[2].OpId}));
    EXPECT_EQ(store->PendingCount(), 0);
    const QList<SetAsideOperation> kept = store->SetAsideOperations();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Operation, before[1]);
    EXPECT_EQ(kept[0].Reason,
              u"The server refuses this operation as too large for one request (413); it is kept on this device."_qs);
    const SyncState state = client->State();
    EXPECT_EQ(state.Status, SyncStatus::Idle);
    EXPECT_EQ(state.ErrorCode, std::nullopt);
    EXPECT_EQ(state.SetAsideCount, 1);
    EXPECT_EQ(Correction(), -ServerBehind);
}

INSTANTIATE_TEST_SUITE_P(Pages, RefusalShapedPageOfTheServerOrInFront, ::testing::ValuesIn(RefusalShapedPages()),
                         [](const auto& info) { return info.param.name; });
