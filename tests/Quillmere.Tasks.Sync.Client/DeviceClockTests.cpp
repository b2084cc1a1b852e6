#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <limits>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::FormatException;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

const QString Device = u"0a1b2c3d4e5f"_qs;

std::int64_t Ms(const QString& stamp) { return HlcStamp::Parse(stamp).Milliseconds; }
int Counter(const QString& stamp) { return HlcStamp::Parse(stamp).Counter; }
// How far the clock's time lies from the device's own (0 without a correction).
std::int64_t Correction(const DeviceClock& clock) { return clock.Now() - clock.UncorrectedNow(); }

} // namespace

TEST(DeviceClock, StampsInOneMillisecondCountUp)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    DeviceClock clock(Device, time);
    const Operation first = clock.Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"a\""_qs);
    const Operation second = clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u""_qs);
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    EXPECT_EQ(first.Hlc, HlcStamp::Format(now, 0, Device));
    EXPECT_EQ(second.Hlc, HlcStamp::Format(now, 1, Device));
    EXPECT_EQ(first.OpId, first.Hlc + u":title"_qs);
    EXPECT_EQ(second.OpId, second.Hlc + u":notes"_qs);
    EXPECT_EQ(first, (Operation{first.OpId, Device, first.Hlc, u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"a\""_qs}));
    EXPECT_EQ(second.Value, u""_qs);
    time->Advance(std::chrono::milliseconds(5));
    EXPECT_EQ(clock.Next(), HlcStamp::Format(now + 5, 0, Device));
}

TEST(DeviceClock, BadArgumentsFailBeforeTheClockMoves)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    DeviceClock clock(Device, time);
    const QString none;
    struct Case {
        QString type, id, field, value, param;
        bool null;
    };
    const Case cases[] = {
        {u""_qs, u"t"_qs, u"f"_qs, u"1"_qs, u"entityType"_qs, false},
        {none, u"t"_qs, u"f"_qs, u"1"_qs, u"entityType"_qs, true},
        {u"todo"_qs, u""_qs, u"f"_qs, u"1"_qs, u"entityId"_qs, false},
        {u"todo"_qs, u"t"_qs, none, u"1"_qs, u"field"_qs, true},
        {u"todo"_qs, u"t"_qs, u""_qs, u"1"_qs, u"field"_qs, false},
        {u"todo"_qs, u"t"_qs, u"f"_qs, none, u"jsonValue"_qs, true},
    };
    for (const auto& c : cases) {
        try {
            clock.Stamp(c.type, c.id, c.field, c.value);
            ADD_FAILURE() << c.param.toStdString();
        } catch (const ArgumentNullException& e) {
            EXPECT_TRUE(c.null) << c.param.toStdString();
            EXPECT_EQ(e.ParamName(), c.param);
        } catch (const ArgumentException& e) {
            EXPECT_FALSE(c.null) << c.param.toStdString();
            EXPECT_EQ(e.ParamName(), c.param);
            EXPECT_EQ(e.Message(), u"The value cannot be an empty string."_qs);
        }
    }
    // nothing was stamped, so the first stamp still has counter 0
    EXPECT_EQ(Counter(clock.Next()), 0);
    EXPECT_THROW(DeviceClock(u""_qs, time), ArgumentException);
}

TEST(DeviceClock, RankDigitIsTheFirstNonZeroBase62Character)
{
    const std::pair<QString, QChar> cases[] = {
        {u"000000000000"_qs, u'1'}, {u"00a000000000"_qs, u'a'}, {u"0a1b2c3d4e5f"_qs, u'a'},
        {u"7f0000000000"_qs, u'7'}, {u"-_0Z"_qs, u'Z'},         {u"--"_qs, u'1'},
    };
    for (const auto& [device, digit] : cases)
        EXPECT_EQ(DeviceClock(device).RankDigit(), digit) << device.toStdString();
}

TEST(DeviceClock, RealignMovesStampsToTheServersTime)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    for (const std::int64_t skew : {std::int64_t{-3'600'000}, std::int64_t{90'000}}) {
        DeviceClock clock(Device, time);
        const Operation a = clock.Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"a\""_qs);
        const Operation b = clock.Stamp(u"tag"_qs, u"g1"_qs, u"rank"_qs, u"\"V\""_qs);
        const auto pairs = clock.Realign(now + skew, std::nullopt, {a, b});
        ASSERT_EQ(pairs.size(), 2);
        EXPECT_EQ(pairs[0].first, a);
        EXPECT_EQ(pairs[1].first, b);
        EXPECT_EQ(pairs[0].second.Hlc, HlcStamp::Format(now + skew, 0, Device));
        EXPECT_EQ(pairs[1].second.Hlc, HlcStamp::Format(now + skew, 1, Device));
        EXPECT_EQ(pairs[1].second.OpId, pairs[1].second.Hlc + u":rank"_qs);
        Operation expected = b;
        expected.Hlc = pairs[1].second.Hlc;
        expected.OpId = pairs[1].second.OpId;
        EXPECT_EQ(pairs[1].second, expected);
        EXPECT_EQ(clock.Now(), now + skew);
        // later stamps continue from the corrected time
        time->Advance(std::chrono::milliseconds(10));
        EXPECT_EQ(Ms(clock.Next()), now + skew + 10);
        time->SetUtcNow(time->UtcNow().AddTicks(-10 * 10'000));
    }
    DeviceClock clock(Device, time);
    clock.Observe(HlcStamp::Format(now + 1'000'000, 7, u"other"_qs));
    EXPECT_TRUE(clock.Realign(now - 5, std::nullopt, {}).isEmpty());
    EXPECT_EQ(clock.Next(), HlcStamp::Format(now - 5, 0, Device)); // an observed stamp is no floor
}

TEST(DeviceClock, RealignNeverStampsAtOrBelowTheFloor)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    // The server's time ten minutes behind the device; the server holds a stamp of the device
    // (floorAt) taken within its tolerance. Floors below the corrected time change nothing.
    struct Case {
        std::int64_t floorAt;
        int floorCounter;
        std::int64_t firstMs;
        int firstCounter;
    };
    const std::int64_t server = now - 600'000;
    const Case cases[] = {
        {server + 240'000, 5, server + 240'000, 6}, // ahead of the server: stamps continue above it
        {server, 3, server, 4},                     // the same millisecond: the counter goes on
        {server - 1, 9, server, 0},                 // behind the corrected time: the corrected time
    };
    for (const Case& c : cases) {
        DeviceClock clock(Device, time);
        const Operation a = clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"x\""_qs);
        const Operation b = clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"y\""_qs);
        const QString floor = HlcStamp::Format(c.floorAt, c.floorCounter, Device);
        const auto pairs = clock.Realign(server, floor, {a, b});
        ASSERT_EQ(pairs.size(), 2);
        EXPECT_EQ(pairs[0].second.Hlc, HlcStamp::Format(c.firstMs, c.firstCounter, Device)) << c.floorAt - server;
        EXPECT_LT(QString::compare(floor, pairs[0].second.Hlc), 0);
        EXPECT_LT(QString::compare(pairs[0].second.Hlc, pairs[1].second.Hlc), 0);
        EXPECT_EQ(Correction(clock), -600'000);
        // a later edit follows the re-stamped ones
        EXPECT_LT(QString::compare(pairs[1].second.Hlc, clock.Next()), 0);
    }
    // a floor that is no stamp changes nothing
    DeviceClock clock(Device, time);
    const QString before = clock.Next();
    EXPECT_THROW(clock.Realign(server, u"not a stamp"_qs, {}), FormatException);
    EXPECT_EQ(Correction(clock), 0);
    EXPECT_EQ(clock.Next(), HlcStamp::Format(Ms(before), 1, Device));
}

// A server time outside what a stamp holds (0 to HlcStamp::MaxMilliseconds) is refused by both
// ways of taking one before anything changes: the correction, the tolerance and the hybrid clock
// stay as they were, and nothing overflows. The range's own ends are taken.
TEST(DeviceClock, AServerTimeOutsideAStampsRangeIsRefusedAndChangesNothing)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    DeviceClock clock(Device, time);
    clock.Realign(now - 600'000, std::nullopt, {}, 60'000);
    const Operation pending = clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"x\""_qs);
    const std::int64_t outside[] = {std::numeric_limits<std::int64_t>::min(), -1, HlcStamp::MaxMilliseconds + 1,
                                    std::numeric_limits<std::int64_t>::max()};
    for (const std::int64_t server : outside) {
        SCOPED_TRACE(server);
        EXPECT_THROW(clock.Realign(server, pending.Hlc, {pending}, 10'000'000), ArgumentOutOfRangeException);
        EXPECT_THROW(clock.CheckServerTime(server), ArgumentOutOfRangeException);
        EXPECT_THROW(clock.CheckServerTime(server, std::chrono::seconds(30)), ArgumentOutOfRangeException);
        EXPECT_EQ(Correction(clock), -600'000);
    }
    // The hybrid clock goes on from the stamp given before, at the corrected time.
    EXPECT_EQ(clock.Next(), HlcStamp::Format(now - 600'000, Counter(pending.Hlc) + 1, Device));
    // The tolerance is still 60 s: a server 90 s behind the wall clock corrects it.
    EXPECT_FALSE(clock.CheckServerTime(now - 90'000));
    EXPECT_EQ(Correction(clock), -90'000);

    for (const std::int64_t server : {std::int64_t{0}, HlcStamp::MaxMilliseconds}) {
        SCOPED_TRACE(server);
        DeviceClock ends(Device, time);
        EXPECT_FALSE(ends.CheckServerTime(server));
        EXPECT_EQ(Correction(ends), server - now);
        EXPECT_NO_THROW(ends.Realign(server, std::nullopt, {}));
        EXPECT_EQ(ends.Now(), server);
    }
}

TEST(DeviceClock, ResumeStartsAboveTheGreatestStampAndTakesNoCorrection)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    {
        // A stamp ahead of the wall time, of any device: the next stamp is above it.
        DeviceClock clock(Device, time);
        clock.Resume(HlcStamp::Format(now + 3'600'000, 2, u"other"_qs));
        EXPECT_EQ(Correction(clock), 0);
        EXPECT_EQ(clock.Next(), HlcStamp::Format(now + 3'600'000, 3, Device));
    }
    {
        // Behind the wall time, or none: the wall time.
        DeviceClock clock(Device, time);
        clock.Resume(HlcStamp::Format(now - 700'000, 2, Device));
        EXPECT_EQ(clock.Next(), HlcStamp::Format(now, 0, Device));
        DeviceClock fresh(Device, time);
        fresh.Resume(std::nullopt);
        EXPECT_EQ(fresh.Next(), HlcStamp::Format(now, 0, Device));
    }
    {
        // Never moves the clock back over a stamp it gave; a stamp that does not read changes nothing.
        DeviceClock clock(Device, time);
        const QString given = clock.Next();
        clock.Next();
        clock.Resume(given);
        EXPECT_THROW(clock.Resume(u"not a stamp"_qs), FormatException);
        EXPECT_EQ(clock.Next(), HlcStamp::Format(now, 2, Device));
    }
}

TEST(DeviceClock, AWallClockOffEitherWayBeyondTheToleranceTakesTheServersTime)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    // An answer of the server states its time as below while the wall clock reads now; before it,
    // the clock had no correction, or one of ten minutes back a refusal gave it.
    struct Case {
        const char* name;
        bool corrected;                        // ten minutes back before the answer
        std::optional<std::int64_t> tolerance; // stated with that correction
        std::int64_t serverNow;
        bool takesServerTime; // the clock stamps the server's time after the answer
        bool dropped;         // CheckServerTime's answer: a correction was dropped
    };
    const Case cases[] = {
        {"still ten minutes ahead", true, std::nullopt, now - 600'000, true, false},
        {"fixed", true, std::nullopt, now - 400, false, true},
        {"ahead within the default tolerance", true, std::nullopt, now - 299'000, false, true},
        {"behind within the default tolerance", true, std::nullopt, now + 299'000, false, true},
        {"set back, now twenty minutes behind the server", true, std::nullopt, now + 1'200'000, true, false},
        {"ahead beyond a stated tolerance", true, 60'000, now - 90'000, true, false},
        {"behind beyond a stated tolerance", true, 60'000, now + 90'000, true, false},
        {"within a stated tolerance", true, 60'000, now - 50'000, false, true},
        {"never corrected, behind from the start", false, std::nullopt, now + 600'000, true, false},
        {"never corrected, an hour ahead", false, std::nullopt, now - 3'600'000, true, false},
        {"never corrected, within the tolerance", false, std::nullopt, now + 250'000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceClock clock(Device, time);
        std::optional<QString> before;
        if (c.corrected) {
            clock.Realign(now - 600'000, std::nullopt, {}, c.tolerance);
            before = clock.Next();
            EXPECT_EQ(Ms(*before), now - 600'000);
        }
        EXPECT_EQ(clock.CheckServerTime(c.serverNow), c.dropped);
        EXPECT_EQ(Correction(clock), c.takesServerTime ? c.serverNow - now : 0);
        // The server's time, or the clock's own; either way above what it gave before.
        const QString next = clock.Next();
        const std::int64_t expected = c.takesServerTime ? c.serverNow : now;
        EXPECT_EQ(Ms(next), before ? std::max(expected, Ms(*before)) : expected);
        if (before)
            EXPECT_LT(QString::compare(*before, next), 0);
        // Time passes on the monotonic clock under the correction.
        time->Advance(std::chrono::seconds(2));
        EXPECT_EQ(clock.Now(), expected + 2'000);
        time->Advance(std::chrono::seconds(-2));
    }
    // An answer that took six minutes (a large page over a slow link) states a time up to that old:
    // a right wall clock is not behind it, and only a wall clock beyond the whole span by more than
    // the tolerance is off; one the span leaves in doubt keeps the correction it has.
    const std::chrono::minutes took(6);
    DeviceClock clock(Device, time);
    EXPECT_FALSE(clock.CheckServerTime(now - 360'000, took));
    EXPECT_EQ(Correction(clock), 0);
    EXPECT_FALSE(clock.CheckServerTime(now - 360'000 - 301'000, took));
    EXPECT_EQ(Correction(clock), -661'000);
    EXPECT_FALSE(clock.CheckServerTime(now - 360'000 - 299'000, took));
    EXPECT_EQ(Correction(clock), -661'000);
    EXPECT_TRUE(clock.CheckServerTime(now - 200'000, took));
    EXPECT_EQ(Correction(clock), 0);
    EXPECT_FALSE(clock.CheckServerTime(now + 301'000, took));
    EXPECT_EQ(Correction(clock), 301'000);
}

// The server's time at the check lies somewhere from the time it stated to as much later as the
// exchange took. The clock is corrected only when the wall clock lies beyond the tolerance from
// every time of that span (on one side), and the correction is dropped only when it lies within
// the tolerance of every one; a span that says neither leaves the clock as it was.
TEST(DeviceClock, OnlyTheWholeSpanOfAnExchangeChangesTheCorrection)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    enum class Outcome { Corrected, Dropped, Kept };
    struct Case {
        const char* name;
        std::int64_t wallAhead; // of the time the server stated, in milliseconds (behind: below 0)
        std::chrono::milliseconds took;
        Outcome outcome;
    };
    using std::chrono::milliseconds;
    const milliseconds quick(80);
    const milliseconds longPoll(30'000);
    const Case cases[] = {
        {"a quick answer, 315 s ahead", 315'000, quick, Outcome::Corrected},
        {"a quick answer, 290 s ahead", 290'000, quick, Outcome::Dropped},
        {"an answer at once, exactly the tolerance ahead", 300'000, milliseconds(0), Outcome::Dropped},
        {"an answer at once, just beyond the tolerance ahead", 300'001, milliseconds(0), Outcome::Corrected},
        {"a quick answer, just beyond the tolerance ahead at its end", 300'081, quick, Outcome::Corrected},
        {"a quick answer straddling the tolerance ahead", 300'040, quick, Outcome::Kept},
        {"a long poll, 315 s ahead", 315'000, longPoll, Outcome::Kept},
        {"a long poll, 345 s ahead", 345'000, longPoll, Outcome::Corrected},
        {"a long poll, 290 s ahead", 290'000, longPoll, Outcome::Dropped},
        {"a long poll, beyond the tolerance ahead by its whole length and a millisecond", 330'001, longPoll,
         Outcome::Corrected},
        {"a long poll, within the tolerance ahead at its start", 300'000, longPoll, Outcome::Dropped},
        {"a long poll straddling the tolerance ahead by a millisecond", 300'001, longPoll, Outcome::Kept},
        {"a quick answer, 315 s behind", -315'000, quick, Outcome::Corrected},
        {"a quick answer, 290 s behind", -290'000, quick, Outcome::Dropped},
        {"a long poll, 315 s behind", -315'000, longPoll, Outcome::Corrected},
        {"a long poll, 285 s behind", -285'000, longPoll, Outcome::Kept},
        {"a long poll, 260 s behind", -260'000, longPoll, Outcome::Dropped},
        {"a long poll straddling the tolerance behind by a millisecond", -270'001, longPoll, Outcome::Kept},
        {"a long poll within the tolerance behind at its end", -270'000, longPoll, Outcome::Dropped},
        {"an exchange of twelve minutes, ahead of its start and behind its end", 400'000, milliseconds(720'000),
         Outcome::Kept},
    };
    for (const Case& c : cases) {
        for (const bool corrected : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (corrected ? ", corrected before" : ", uncorrected before"));
            DeviceClock clock(Device, time);
            if (corrected)
                clock.Realign(now - 600'000, std::nullopt, {});
            const std::int64_t stated = now - c.wallAhead;
            const bool dropped = clock.CheckServerTime(stated, c.took);
            EXPECT_EQ(dropped, corrected && c.outcome == Outcome::Dropped);
            const std::int64_t expected = c.outcome == Outcome::Corrected ? stated - now
                                          : c.outcome == Outcome::Dropped || !corrected ? 0
                                                                                        : -600'000;
            EXPECT_EQ(Correction(clock), expected);
        }
    }
}

// The wall clock 315 s ahead of the server's: quick answers correct it, and the long polls between
// them (the server held each for 30 s and stated its time when it answered) keep the correction,
// so every stamp follows the server's time.
TEST(DeviceClock, AClockCorrectedOnAQuickAnswerKeepsItThroughIdleLongPolls)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    const std::int64_t ahead = 315'000;
    const auto serverNow = [&] { return time->UtcNow().ToUnixMilliseconds() - ahead; };
    DeviceClock clock(Device, time);
    EXPECT_FALSE(clock.CheckServerTime(serverNow(), std::chrono::milliseconds(40)));
    EXPECT_EQ(Correction(clock), -ahead);
    for (int poll = 0; poll < 5; ++poll) {
        SCOPED_TRACE(poll);
        time->Advance(std::chrono::seconds(30));
        EXPECT_FALSE(clock.CheckServerTime(serverNow(), std::chrono::seconds(30)));
        EXPECT_EQ(Correction(clock), -ahead);
        EXPECT_EQ(Ms(clock.Next()), serverNow());
    }
}

TEST(DeviceClock, AForkMovesTheClockOnlyWhenAdopted)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    DeviceClock clock(Device, time);
    clock.Next();
    const auto fork = clock.Fork();
    fork->Realign(now - 600'000, std::nullopt, {}, 60'000);
    EXPECT_EQ(fork->Next(), HlcStamp::Format(now - 600'000, 0, Device));
    // The clock itself went on as if nothing happened.
    EXPECT_EQ(Correction(clock), 0);
    EXPECT_EQ(clock.Next(), HlcStamp::Format(now, 1, Device));
    clock.Adopt(*fork);
    EXPECT_EQ(Correction(clock), -600'000);
    // The stamp given after the fork stays below every later one.
    EXPECT_EQ(clock.Next(), HlcStamp::Format(now, 2, Device));
    // The tolerance came along: 90 s ahead is beyond the 60 s learnt.
    EXPECT_FALSE(clock.CheckServerTime(now - 90'000));
    EXPECT_THROW(clock.Adopt(DeviceClock(u"other"_qs, time)), ArgumentException);
}

TEST(DeviceClock, AnAdoptedForkNeverTakesTheClockBelowAStampGivenOrSeenAfterTheFork)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    const std::int64_t server = now - 600'000;
    // The clock gave (now, 0) before the fork; the fork realigns ten minutes back and forgets it.
    struct Case {
        const char* name;
        std::function<void(DeviceClock&)> meanwhile; // on the clock between Fork and Adopt
        QString next;                                // the clock's next stamp after Adopt
    };
    const Case cases[] = {
        {"nothing", [](DeviceClock&) {}, HlcStamp::Format(server, 1, Device)},
        {"a stamp given", [](DeviceClock& c) { c.Next(); }, HlcStamp::Format(now, 2, Device)},
        {"a stamp pulled, ahead", [&](DeviceClock& c) { c.Observe(HlcStamp::Format(now + 5'000, 3, u"other"_qs)); },
         HlcStamp::Format(now + 5'000, 4, Device)},
        {"a stamp pulled, behind the clock but above the corrected time",
         [&](DeviceClock& c) { c.Observe(HlcStamp::Format(server + 2'000, 7, u"other"_qs)); },
         HlcStamp::Format(server + 2'000, 8, Device)},
        {"a stamp pulled, below the corrected time",
         [&](DeviceClock& c) { c.Observe(HlcStamp::Format(server - 2'000, 7, u"other"_qs)); },
         HlcStamp::Format(server, 1, Device)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceClock clock(Device, time);
        clock.Next();
        const auto fork = clock.Fork();
        fork->Realign(server, std::nullopt, {});
        EXPECT_EQ(fork->Next(), HlcStamp::Format(server, 0, Device));
        c.meanwhile(clock);
        clock.Adopt(*fork);
        EXPECT_EQ(Correction(clock), server - now); // the copy's correction
        EXPECT_EQ(clock.Next(), c.next);
    }
    // A fork that was never adopted (its re-stamp failed): what came after it is no floor for the
    // next fork's adoption.
    DeviceClock clock(Device, time);
    clock.Fork();
    clock.Next();
    const auto fork = clock.Fork();
    fork->Realign(server, std::nullopt, {});
    clock.Adopt(*fork);
    EXPECT_EQ(clock.Next(), HlcStamp::Format(server, 0, Device));
}

TEST(DeviceClock, ACorrectedClockKeepsTheServersTimeWhateverIsDoneToTheWallClock)
{
    // The wall clock ten minutes ahead of the server's; after the correction no server answers
    // while the wall clock is set and time passes, then one does.
    struct Case {
        const char* name;
        std::chrono::milliseconds sleep; // before the wall clock is set: wall and monotonic both move
        std::int64_t set;                // how far the wall clock is set, in milliseconds
        bool dropped;                    // by the server's next answer
        std::int64_t secondLater;        // milliseconds of the next stamp a second after that answer
    };
    const std::int64_t passed = 30'000;
    const Case cases[] = {
        {"left as it was", std::chrono::milliseconds(0), 0, false, 1'000},
        {"fixed while offline", std::chrono::milliseconds(0), -600'000, true, 1'000},
        {"asleep an hour, fixed on waking", std::chrono::hours(1), -600'000, true, 1'000},
        {"set further ahead", std::chrono::milliseconds(0), 3'600'000, false, 1'000},
        // Behind the server beyond its tolerance: as wrong as ahead, the correction stays.
        {"set two hours back", std::chrono::milliseconds(0), -7'200'000, false, 1'000},
        // Dropped to a wall clock a little behind the stamps given: they never go back.
        {"set back just within the tolerance", std::chrono::milliseconds(0), -890'000, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto time = Quillmere::Testing::MakeFakeTime();
        const std::int64_t wall = time->UtcNow().ToUnixMilliseconds();
        const std::int64_t server = wall - 600'000;
        DeviceClock clock(Device, time);
        clock.Realign(server, std::nullopt, {});
        time->Advance(c.sleep);
        time->SetUtcNow(time->UtcNow().AddTicks(c.set * 10'000));
        time->Advance(std::chrono::milliseconds(passed));
        // True time, whatever the wall clock reads.
        const std::int64_t serverNow = server + c.sleep.count() + passed;
        EXPECT_EQ(clock.Now(), serverNow);
        const QString given = clock.Next();
        EXPECT_EQ(given, HlcStamp::Format(serverNow, 0, Device));
        EXPECT_EQ(Correction(clock), serverNow - time->UtcNow().ToUnixMilliseconds());

        EXPECT_EQ(clock.CheckServerTime(serverNow), c.dropped);
        EXPECT_EQ(Correction(clock), c.dropped ? 0 : serverNow - time->UtcNow().ToUnixMilliseconds());
        const QString answered = clock.Next();
        EXPECT_EQ(answered, HlcStamp::Format(serverNow, 1, Device));
        time->Advance(std::chrono::seconds(1));
        const QString later = clock.Next();
        EXPECT_EQ(Ms(later), serverNow + c.secondLater);
        EXPECT_LT(QString::compare(answered, later), 0);
    }
}

TEST(DeviceClock, ObserveAdoptsAStampFarAhead)
{
    auto time = Quillmere::Testing::MakeFakeTime();
    DeviceClock clock(Device, time);
    const std::int64_t ahead = time->UtcNow().ToUnixMilliseconds() + 86'400'000;
    clock.Observe(HlcStamp::Format(ahead, 41, u"remote"_qs));
    const QString next = clock.Stamp(u"todo"_qs, u"t"_qs, u"title"_qs, u"null"_qs).Hlc;
    EXPECT_EQ(next, HlcStamp::Format(ahead, 42, Device));
    EXPECT_THROW(clock.Observe(u"not a stamp"_qs), FormatException);
    EXPECT_EQ(clock.Next(), HlcStamp::Format(ahead, 43, Device));
}

TEST(DeviceClock, NewEntityIdIs32LowerCaseHexDigits)
{
    const QRegularExpression form(u"^[0-9a-f]{32}$"_qs);
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = DeviceClock::NewEntityId();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}
