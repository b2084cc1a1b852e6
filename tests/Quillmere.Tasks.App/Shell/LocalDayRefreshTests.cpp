/*
 * Ticks one LocalDayRefresh through a table of moments and zones on a fake clock and checks when
 * it reports a change. The refresh compares with what it saw on the tick before, so the steps
 * depend on their order and the first has nothing to differ from. The comparison of zone rules and
 * the null argument are tested apart.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Shell/LocalDayRefresh.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using namespace std::chrono_literals;

namespace {

Instant Utc(int year, int month, int day, int hour, int minute)
{
    // Ticks are 100 nanoseconds, so a millisecond is 10,000 of them; UnixEpochTicks moves the
    // count from 1970 to the Instant's own origin.
    const QDateTime at(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
    return Instant::FromTicks(Instant::UnixEpochTicks + at.toMSecsSinceEpoch() * 10'000);
}

// A zone with one constant offset and no daylight saving, so id and offset can be varied
// independently.
QTimeZone Fixed(const char* id, int offsetSeconds)
{
    return QTimeZone(QByteArray(id), offsetSeconds, QString::fromLatin1(id), QStringLiteral("TZ"));
}

} // namespace

TEST(LocalDayRefresh, AnswersTrueOnANewLocalDayOrOtherZoneRules)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(berlin.isValid() && newYork.isValid());
    struct Step {
        const char* What;
        Instant Now;
        QTimeZone Zone;
        bool Expected;
    };
    // 23:05 UTC is 00:05 on 11 March in Berlin, hence the new day. At 15:00 UTC New York has 11:00
    // on 11 March too, so only the change of zone can make that step true.
    const Step steps[] = {
        {"first tick", Utc(2026, 3, 10, 12, 0), berlin, false},
        {"a minute later", Utc(2026, 3, 10, 12, 1), berlin, false},
        {"local midnight, UTC still on the same day", Utc(2026, 3, 10, 23, 5), berlin, true},
        {"the day after, later on", Utc(2026, 3, 11, 9, 0), berlin, false},
        {"another zone on the same local date", Utc(2026, 3, 11, 15, 0), newYork, true},
        {"that zone again", Utc(2026, 3, 11, 15, 1), newYork, false},
        {"a zone of our own", Utc(2026, 3, 11, 15, 2), Fixed("Test/Zone", 3600), true},
        {"the same id in other letter case, same rules", Utc(2026, 3, 11, 15, 3), Fixed("TEST/zone", 3600), false},
        {"the same id with another standard offset", Utc(2026, 3, 11, 15, 4), Fixed("TEST/zone", 7200), true},
        {"unchanged", Utc(2026, 3, 11, 15, 5), Fixed("TEST/zone", 7200), false},
    };
    FakeTimeProvider time(steps[0].Now, steps[0].Zone);
    LocalDayRefresh refresh;
    for (const Step& step : steps) {
        time.SetUtcNow(step.Now);
        time.SetLocalTimeZone(step.Zone);
        EXPECT_EQ(refresh.Tick(&time), step.Expected) << step.What;
    }
}

TEST(LocalDayRefresh, RulesDifferByStandardOffsetOrTransitionsAroundNow)
{
    const QDateTime january(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc());
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone lagos("Africa/Lagos"); // also one hour ahead of UTC in winter, but no daylight saving
    ASSERT_TRUE(lagos.isValid());
    EXPECT_FALSE(LocalDayRefresh::RulesDiffer(berlin, QTimeZone("Europe/Berlin"), january));
    // Both stand one hour ahead in January, so the difference found next has to come from Berlin's
    // daylight saving transitions.
    ASSERT_EQ(berlin.offsetFromUtc(january), lagos.offsetFromUtc(january));
    EXPECT_TRUE(LocalDayRefresh::RulesDiffer(berlin, lagos, january));
    EXPECT_TRUE(LocalDayRefresh::RulesDiffer(Fixed("Test/A", 0), Fixed("Test/A", 1800), january));
    // Ids alone make no difference when the offsets agree.
    EXPECT_FALSE(LocalDayRefresh::RulesDiffer(Fixed("Test/A", 1800), Fixed("Test/B", 1800), january));
}

TEST(LocalDayRefresh, NeedsATimeProvider)
{
    LocalDayRefresh refresh;
    try {
        refresh.Tick(nullptr);
        ADD_FAILURE() << "expected an ArgumentNullException";
    } catch (const Quillmere::Foundation::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), u"time"_qs);
    }
}
