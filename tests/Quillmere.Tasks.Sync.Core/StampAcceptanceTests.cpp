#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/HybridLogicalClock.h"

#include "tests/common/TestSupport.h"

#include <optional>

using namespace Quillmere::Tasks::Sync::Core;

namespace {

constexpr std::int64_t Now = 1'800'000'000'000;
constexpr std::int64_t Skew = 300'000;
constexpr std::int64_t Far = Now + 3'600'000; // an hour past the server's time: past the tolerance

TEST(StampAcceptanceTest, TakesWithinTheToleranceOrFollowingTheGreatestHeldByItsPlaceInTheBatch)
{
    struct Case {
        const char* name;
        StampPosition stamp;
        std::int64_t place;
        std::optional<StampPosition> greatest;
        bool taken;
    };
    const StampPosition held{Far, 500};
    const StampPosition top{Far, HlcStamp::MaxCounter};
    const StampPosition early{Far, 0}; // a greatest held at its counter's start
    const std::int64_t huge = std::int64_t{1} << 62;
    const Case cases[] = {
        {"exactly the tolerance past the server's time", {Now + Skew, HlcStamp::MaxCounter}, 0, std::nullopt, true},
        {"one millisecond past the tolerance, nothing held", {Now + Skew + 1, 0}, 0, std::nullopt, false},
        {"behind the server's time", {Now - 86'400'000, 7}, 0, StampPosition{Far, 0}, true},
        {"the greatest held itself", held, 0, held, true},
        {"behind the greatest held", {Far - 1, HlcStamp::MaxCounter}, 0, held, true},
        {"exactly 1000 steps past", {Far, 1'500}, 0, held, true},
        {"1001 steps past", {Far, 1'501}, 0, held, false},
        {"exactly 1000 + i steps past at place i", {Far, 1'537}, 37, held, true},
        {"1001 + i steps past at place i", {Far, 1'538}, 37, held, false},
        {"the step after the counter's top is the next millisecond's 0", {Far + 1, 0}, 0, top, true},
        {"1000 steps past the counter's top", {Far + 1, 999}, 0, top, true},
        {"1001 steps past the counter's top", {Far + 1, 1'000}, 0, top, false},
        {"1000 + i steps across the counter's top", {Far + 1, 1'000 + 4}, 5, StampPosition{Far, 999'999}, true},
        {"the next millisecond at the same counter", {Far + 1, 500}, 0, held, false},
        {"far ahead of the greatest held", {Far + 86'400'000, 0}, 0, held, false},
        {"at the end of the milliseconds' range", {HlcStamp::MaxMilliseconds, HlcStamp::MaxCounter}, 0,
         StampPosition{HlcStamp::MaxMilliseconds, HlcStamp::MaxCounter - 1'000}, true},
        // A place past 2^53 counts as 2^53: 2^53 + 1000 steps (9'007'199'254 ms and 741'992 steps,
        // a little over 104 days) past the greatest held, and no further.
        {"a huge place reaches 2^53 + 1000 steps past", {Far + 9'007'199'254, 741'992}, huge, early, true},
        {"a huge place does not reach one step further", {Far + 9'007'199'254, 741'993}, huge, early, false},
        {"a huge place falls short of the range's end", {HlcStamp::MaxMilliseconds, 0}, huge, early, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StampAcceptance::Takes(c.stamp, c.place, Now, Skew, c.greatest), c.taken);
    }
}

TEST(StampAcceptanceTest, TheToleranceAloneTakesAStampWhateverTheGreatestHeld)
{
    // A stamp within the tolerance is taken even past every follow limit; a tolerance of 0 (a
    // server that states none) takes nothing past its time but what follows the greatest held.
    EXPECT_TRUE(StampAcceptance::Takes({Now + Skew, 999'999}, 0, Now, Skew, StampPosition{0, 0}));
    EXPECT_FALSE(StampAcceptance::Takes({Now + 1, 0}, 0, Now, 0, std::nullopt));
    EXPECT_TRUE(StampAcceptance::Takes({Now + 1, 0}, 0, Now, 0, StampPosition{Now, 999'999}));
}

TEST(StampAcceptanceTest, AStepIsTheOneTheDeviceClockTakesAtAHeldMillisecond)
{
    // A device clock whose wall time stands still steps through the counter and over its top into
    // the next millisecond: after n of its stamps it stands exactly n steps past where it began.
    HybridLogicalClock clock([] { return std::int64_t{0}; }, QStringLiteral("dev"));
    clock.SetLastMilliseconds(Far);
    clock.SetCounter(999'000);
    const StampPosition start{Far, 999'000};
    for (std::int64_t n = 1; n <= 2'500; ++n) {
        const StampPosition stamp = StampPosition::Of(HlcStamp::Parse(clock.Next()));
        ASSERT_EQ(stamp, StampAcceptance::Advance(start, n)) << n;
    }
    // A clock that followed the greatest held stamps its next 1000 within the rule at place 0, and
    // the 1001st only one place on in the batch.
    EXPECT_TRUE(StampAcceptance::FollowsGreatest(StampAcceptance::Advance(start, 1'000), 0, start));
    EXPECT_FALSE(StampAcceptance::FollowsGreatest(StampAcceptance::Advance(start, 1'001), 0, start));
    EXPECT_TRUE(StampAcceptance::FollowsGreatest(StampAcceptance::Advance(start, 1'001), 1, start));
}

TEST(StampAcceptanceTest, AdvanceCarriesWithoutOverflowAtTheEndsOfTheRange)
{
    EXPECT_EQ(StampAcceptance::Advance({HlcStamp::MaxMilliseconds, HlcStamp::MaxCounter}, 1),
              (StampPosition{HlcStamp::MaxMilliseconds + 1, 0}));
    EXPECT_EQ(StampAcceptance::Advance({5, 10}, 3 * StampAcceptance::StepsPerMillisecond + 999'990),
              (StampPosition{9, 0}));
    EXPECT_EQ(StampAcceptance::Advance({5, 10}, -4), (StampPosition{5, 10}));
    const StampPosition far = StampAcceptance::Advance({HlcStamp::MaxMilliseconds, 0}, INT64_MAX);
    EXPECT_GT(far.Milliseconds, HlcStamp::MaxMilliseconds);
    EXPECT_LE(far.Counter, HlcStamp::MaxCounter);
}

// A position travels as a stamp's text begins, fixed widths, so its text orders as it does; only
// that exact form reads back.
TEST(StampAcceptanceTest, APositionsTextIsTheStampsTextWithoutItsDeviceAndReadsOnlyInThatForm)
{
    const StampPosition positions[] = {{0, 0},
                                       {1'700'000'000'000, 42},
                                       {Far, HlcStamp::MaxCounter},
                                       {HlcStamp::MaxMilliseconds, HlcStamp::MaxCounter}};
    for (const StampPosition& position : positions) {
        const QString text = position.ToText();
        EXPECT_TRUE(
            HlcStamp::Format(position.Milliseconds, position.Counter, QStringLiteral("dev")).startsWith(text + u'-'))
            << text.toStdString();
        EXPECT_EQ(StampPosition::FromText(text), position) << text.toStdString();
    }
    EXPECT_LT(QStringLiteral("001800000000000-999999"), (StampPosition{1'800'000'000'001, 0}.ToText()));
    EXPECT_THROW((void)(StampPosition{-1, 0}.ToText()), Quillmere::Foundation::ArgumentOutOfRangeException);
    EXPECT_THROW((void)(StampPosition{HlcStamp::MaxMilliseconds + 1, 0}.ToText()),
                 Quillmere::Foundation::ArgumentOutOfRangeException);
    EXPECT_THROW((void)(StampPosition{0, HlcStamp::MaxCounter + 1}.ToText()),
                 Quillmere::Foundation::ArgumentOutOfRangeException);
    for (const char* text : {"", "001800000000000-00004", "001800000000000-0000420", "001800000000000+000042",
                             "+01800000000000-000042", " 01800000000000-000042", "00180000000000a-000042",
                             "001800000000000-000042-dev", "001800000000000-0000\u0664\u0662"})
        EXPECT_EQ(StampPosition::FromText(QString::fromUtf8(text)), std::nullopt) << text;
}

} // namespace
