/*
 * Pins down the text form of a stamp and the clock that produces such stamps. A stamp is fifteen
 * digits of milliseconds, six digits of counter and a device id, joined by dashes, so that plain
 * text comparison orders stamps by time, then counter, then device. Format writes that form, and
 * Parse reads it back somewhat more leniently. HybridLogicalClock keeps a last millisecond and a
 * counter: Next advances them against a wall clock passed in as a callback, and Observe merges in
 * a stamp from another device. The clock tests set the wall time by hand, which makes each step
 * exact.
 */
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/HybridLogicalClock.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <QStringList>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

QString Zeros(int n)
{
    return QString(n, u'0');
}

TEST(HlcStampTest, FormatsFixedWidthParts)
{
    struct Case {
        std::int64_t ms;
        std::int32_t counter;
        QString device;
        QString expected;
    };
    const Case cases[] = {
        {0, 0, QStringLiteral("d"), Zeros(15) + u'-' + Zeros(6) + QStringLiteral("-d")},
        {5, 42, QStringLiteral("d"), Zeros(14) + QStringLiteral("5-000042-d")},
        {300, 1, QStringLiteral("d1"), QStringLiteral("000000000000300-000001-d1")},
        {1'700'000'000'123, 999'999, QStringLiteral("dev-a-b"), QStringLiteral("001700000000123-999999-dev-a-b")},
        {HlcStamp::MaxMilliseconds, 0, QStringLiteral("x"), QStringLiteral("999999999999999-000000-x")},
    };
    for (const auto& c : cases) {
        const QString text = HlcStamp::Format(c.ms, c.counter, c.device);
        EXPECT_EQ(text, c.expected);
        // Reading the text back must give the same three parts, even for "dev-a-b", whose dashes
        // look like separators.
        EXPECT_EQ(HlcStamp::Parse(text), (HlcParts{c.ms, c.counter, c.device})) << text.toStdString();
    }
    // 15 + 1 + 6 + 1 makes a prefix of 23 characters, and the one-letter device brings it to 24.
    EXPECT_EQ(HlcStamp::Format(0, 0, QStringLiteral("d")).size(), 24);
}

TEST(HlcStampTest, FormatRefusesBadArgumentsInOrder)
{
    // Returns the name of the refused parameter. The fallback text makes a call that does not
    // throw fail the comparison instead of passing unnoticed.
    auto paramOf = [](auto call) -> QString {
        try {
            call();
        } catch (const ArgumentException& e) {
            return e.ParamName();
        }
        return QStringLiteral("<no error>");
    };
    // All three arguments are bad here, and each following call repairs one more, so the reported
    // name shows the order of the checks: milliseconds, counter, device.
    EXPECT_EQ(paramOf([] { HlcStamp::Format(-1, -1, QString()); }), QStringLiteral("milliseconds"));
    EXPECT_EQ(paramOf([] { HlcStamp::Format(0, -1, QString()); }), QStringLiteral("counter"));
    EXPECT_EQ(paramOf([] { HlcStamp::Format(0, 0, QString()); }), QStringLiteral("device"));
    EXPECT_EQ(paramOf([] { HlcStamp::Format(0, 0, QStringLiteral("")); }), QStringLiteral("device"));
    // Values that would need a sixteenth or seventh digit would break the text order.
    EXPECT_EQ(paramOf([] { HlcStamp::Format(HlcStamp::MaxMilliseconds + 1, 0, QStringLiteral("d")); }),
              QStringLiteral("milliseconds"));
    EXPECT_EQ(paramOf([] { HlcStamp::Format(0, HlcStamp::MaxCounter + 1, QStringLiteral("d")); }),
              QStringLiteral("counter"));
    EXPECT_THROW(HlcStamp::Format(-1, 0, QStringLiteral("d")), ArgumentOutOfRangeException);
}

TEST(HlcStampTest, ParseKeepsEverythingFromPosition23AsDevice)
{
    const HlcParts parts = HlcStamp::Parse(QStringLiteral("000000000000007-000003-dev-with-dashes"));
    EXPECT_EQ(parts.Milliseconds, 7);
    EXPECT_EQ(parts.Counter, 3);
    EXPECT_EQ(parts.Device, QStringLiteral("dev-with-dashes"));
}

TEST(HlcStampTest, ParseAcceptsTheInvariantIntegerRules)
{
    // White space around and one leading plus sign are allowed inside the fixed-width parts.
    const HlcParts parts = HlcStamp::Parse(QStringLiteral(" +0000000000012-  0042-d"));
    // " +0000000000012" is still 15 characters wide and "  0042" still 6, so the dashes stay in
    // place and only the number parsing has to be lenient.
    EXPECT_EQ(parts.Milliseconds, 12);
    EXPECT_EQ(parts.Counter, 42);
    // A minus sign alone is not refused: minus zero is 0, which is in range, while
    // "-00000000000001" in the next test is rejected as negative.
    EXPECT_EQ(HlcStamp::Parse(QStringLiteral("-00000000000000-000000-d")).Milliseconds, 0);
}

TEST(HlcStampTest, ParseRefusesMalformedText)
{
    // These fail on layout or range, and the message quotes the whole text. Sixteen digits, for
    // example, push the first dash from position 15 to 16, so a digit stands where the separator
    // must be.
    const QStringList notStamps = {
        QStringLiteral(""),
        QStringLiteral("000000000000000-000000-"), // exactly 23 characters
        QStringLiteral("000000000000000x000000-d"), // letter at position 15
        QStringLiteral("000000000000000-000000xd"), // letter at position 22
        QStringLiteral("0000000000000000-000000-d"), // sixteen digits of milliseconds
        QStringLiteral("000000000000000-0000000-d"), // seven digits of counter
        QStringLiteral("-00000000000001-000000-d"),  // negative milliseconds
        QStringLiteral("000000000000001--00001-d"),  // negative counter
    };
    for (const QString& text : notStamps)
        EXPECT_THROW_MESSAGE(HlcStamp::Parse(text), FormatException,
                             QStringLiteral("Not an HLC stamp: '") + text + QStringLiteral("'."));

    // Here the separators are in place but one part is not a number, so the message quotes that
    // part alone. Blanks are accepted around the digits, not between them, and a part made only of
    // blanks holds no number.
    EXPECT_THROW_MESSAGE(HlcStamp::Parse(QStringLiteral("00000000000x000-000000-d")), FormatException,
                         QStringLiteral("The input string '00000000000x000' was not in a correct format."));
    EXPECT_THROW_MESSAGE(HlcStamp::Parse(QStringLiteral("000000000000000-00 001-d")), FormatException,
                         QStringLiteral("The input string '00 001' was not in a correct format."));
    EXPECT_THROW_MESSAGE(HlcStamp::Parse(QStringLiteral("               -000000-d")), FormatException,
                         QStringLiteral("The input string '               ' was not in a correct format."));
    // Null text is an argument error naming "stamp", unlike empty text, which is a format error in
    // the list above.
    try {
        HlcStamp::Parse(QString());
        ADD_FAILURE() << "expected ArgumentNullException";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("stamp"));
    }
}

// Only the form Format writes is fixed: what Parse reads beside it (blanks, a sign) orders apart
// from its parts when compared as text.
TEST(HlcStampTest, FixedFormIsExactlyWhatFormatWrites)
{
    EXPECT_TRUE(HlcStamp::IsFixedForm(HlcStamp::Format(1'700'000'000'000, 42, QStringLiteral("dev"))));
    EXPECT_TRUE(HlcStamp::IsFixedForm(u"000000000000007-000003-dev-with-dashes"));
    // A blank and a plus sign sort before '0' as text. The first entry means 12 milliseconds, yet
    // it would sort ahead of a stamp for millisecond 0, which is why such forms cannot count as
    // fixed. The Arabic-Indic digit has the right width and is a digit in Unicode, but it lies
    // outside '0' to '9'.
    const char16_t* notFixed[] = {
        u" +0000000000012-  0042-d", // blanks and a sign: Parse reads it
        u"+00000000000012-000042-d", // a sign in the milliseconds
        u"000000000000012-+00042-d", // a sign in the counter
        u"00000000000001 -000042-d", // a trailing blank
        u"000000000000012-000042-",  // no device
        u"00000000000001\u0663-000042-d", // an Arabic-Indic digit
        u"000000000000012x000042-d",
        u"",
    };
    for (const char16_t* text : notFixed)
        EXPECT_FALSE(HlcStamp::IsFixedForm(QStringView(text))) << QString::fromUtf16(text).toStdString();
}

TEST(HlcStampTest, OrdinalOrderIsStampOrder)
{
    // Each neighbouring pair isolates one rule: milliseconds outweigh counter and device, device
    // "a" precedes "b", counter 1 with "a" follows counter 0 with "b", and zero padding puts 10
    // before 100.
    const QString stamps[] = {
        HlcStamp::Format(9, 999'999, QStringLiteral("z")), HlcStamp::Format(10, 0, QStringLiteral("a")),
        HlcStamp::Format(10, 0, QStringLiteral("b")),      HlcStamp::Format(10, 1, QStringLiteral("a")),
        HlcStamp::Format(100, 0, QStringLiteral("a")),
    };
    for (std::size_t i = 1; i < std::size(stamps); ++i)
        EXPECT_LT(stamps[i - 1].compare(stamps[i], Qt::CaseSensitive), 0) << i;
}

// ---- HybridLogicalClock ---------------------------------------------------------------------------

struct ManualWall {
    std::int64_t now = 0;
    HybridLogicalClock::WallClock Callback()
    {
        // The lambda captures this, so a later change to now is seen at the next read. The
        // ManualWall must outlive the clock and stay where it is; the tests declare it before the
        // clock for that reason.
        return [this] { return now; };
    }
};

HlcParts P(const QString& stamp)
{
    return HlcStamp::Parse(stamp);
}

TEST(HybridLogicalClockTest, ConstructorRefusesMissingParts)
{
    // A try block is used because the test also checks the parameter name, which EXPECT_THROW
    // cannot do.
    try {
        HybridLogicalClock clock(nullptr, QStringLiteral("d"));
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("nowMilliseconds"));
    }
    // Null and empty ids are both refused, under the same parameter name.
    for (const QString& id : {QString(), QStringLiteral("")}) {
        try {
            HybridLogicalClock clock([] { return std::int64_t(0); }, id);
            ADD_FAILURE();
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), QStringLiteral("deviceId"));
        }
    }
}

TEST(HybridLogicalClockTest, NextCountsWithinAMillisecondAndResetsAfter)
{
    ManualWall wall{1000};
    HybridLogicalClock clock(wall.Callback(), QStringLiteral("dev"));
    // A new clock stands at millisecond 0, so wall time 1000 is ahead and the counter starts at 0.
    // The second call sees the same 1000 and raises the counter to 1.
    EXPECT_EQ(clock.Next(), HlcStamp::Format(1000, 0, QStringLiteral("dev")));
    EXPECT_EQ(clock.Next(), HlcStamp::Format(1000, 1, QStringLiteral("dev")));
    wall.now = 1001;
    EXPECT_EQ(clock.Next(), HlcStamp::Format(1001, 0, QStringLiteral("dev")));
    wall.now = 500; // backwards
    // When the wall falls back to 500, the clock holds on to 1001 and counts up instead, so stamps
    // keep rising.
    EXPECT_EQ(clock.Next(), HlcStamp::Format(1001, 1, QStringLiteral("dev")));
    EXPECT_EQ(clock.LastMilliseconds(), 1001);
    EXPECT_EQ(clock.Counter(), 1);
}

TEST(HybridLogicalClockTest, FreshClockWithWallAtOrBelowZeroStartsAtCounterOne)
{
    for (std::int64_t wallNow : {std::int64_t(0), std::int64_t(-5)}) {
        ManualWall wall{wallNow};
        HybridLogicalClock clock(wall.Callback(), QStringLiteral("d"));
        // Neither 0 nor -5 is ahead of the initial millisecond 0, so Next raises the counter from
        // 0 to 1. A negative wall time therefore never gets into a stamp.
        EXPECT_EQ(P(clock.Next()), (HlcParts{0, 1, QStringLiteral("d")}));
    }
}

TEST(HybridLogicalClockTest, CounterAtItsLimitBorrowsTheNextMillisecond)
{
    ManualWall wall{50};
    HybridLogicalClock clock(wall.Callback(), QStringLiteral("d"));
    // The setters place the clock just below the limit, which saves almost a million calls to
    // Next.
    clock.SetLastMilliseconds(50);
    clock.SetCounter(HlcStamp::MaxCounter - 1);
    QString previous = HlcStamp::Format(50, HlcStamp::MaxCounter - 1, QStringLiteral("d"));
    // After 50/999999 another count would need a seventh digit, so the clock moves to 51/0
    // although the wall still reads 50.
    const HlcParts expected[] = {{50, 999'999, QStringLiteral("d")},
                                 {51, 0, QStringLiteral("d")},
                                 {51, 1, QStringLiteral("d")}};
    for (const auto& e : expected) {
        const QString stamp = clock.Next();
        EXPECT_EQ(P(stamp), e);
        // Equal length together with greater text shows that the borrowed millisecond keeps both
        // the fixed width and the order.
        EXPECT_EQ(stamp.size(), previous.size());
        EXPECT_GT(stamp.compare(previous, Qt::CaseSensitive), 0);
        previous = stamp;
    }
    // A wall clock that catches up is taken as it is.
    wall.now = 52;
    // The clock had run ahead to 51 by borrowing; 52 is past that, so the wall time is used and
    // the counter returns to 0.
    EXPECT_EQ(P(clock.Next()), (HlcParts{52, 0, QStringLiteral("d")}));
}

TEST(HybridLogicalClockTest, ObserveFollowsTheMergeRules)
{
    struct Case {
        const char* name;
        std::int64_t last;
        std::int32_t counter;
        std::int64_t wall;
        std::int64_t remoteMs;
        std::int32_t remoteCounter;
        std::int64_t expectedLast;
        std::int32_t expectedCounter;
    };
    // The remote milliseconds are compared with the last value first, and the wall then decides
    // between adopting and restarting at counter 0. An adopted counter is taken unchanged, so
    // 200/7 stays 7 and not 8; the increment is left to Next. In the same-millisecond cases the
    // wall is behind, at 50, so only the counters matter.
    const Case cases[] = {
        {"ahead of last and wall: adopt", 100, 3, 150, 200, 7, 200, 7},
        {"ahead of last and equal to wall: adopt", 100, 3, 200, 200, 7, 200, 7},
        {"ahead of last, behind wall: wall time", 100, 3, 300, 200, 7, 300, 0},
        {"same ms, greater counter: raise", 100, 3, 50, 100, 9, 100, 9},
        {"same ms, smaller counter: keep", 100, 9, 50, 100, 3, 100, 9},
        {"older, wall ahead: wall time", 100, 3, 120, 90, 5, 120, 0},
        {"older, wall not ahead: unchanged", 100, 3, 100, 90, 5, 100, 3},
    };
    for (const auto& c : cases) {
        ManualWall wall{c.wall};
        HybridLogicalClock clock(wall.Callback(), QStringLiteral("me"));
        clock.SetLastMilliseconds(c.last);
        clock.SetCounter(c.counter);
        clock.Observe(HlcStamp::Format(c.remoteMs, c.remoteCounter, QStringLiteral("other")));
        EXPECT_EQ(clock.LastMilliseconds(), c.expectedLast) << c.name;
        EXPECT_EQ(clock.Counter(), c.expectedCounter) << c.name;
    }
}

TEST(HybridLogicalClockTest, NextAfterObserveIsGreaterThanTheObservedStamp)
{
    ManualWall wall{100};
    HybridLogicalClock clock(wall.Callback(), QStringLiteral("a"));
    // Moves the clock to 100/0, so the remote stamp meets a clock already in use.
    clock.Next();
    const QString remote = HlcStamp::Format(5000, 41, QStringLiteral("b"));
    clock.Observe(remote);
    const QString next = clock.Next();
    // Observe adopts 5000/41 because it is ahead of both last and wall. The wall still reads 100,
    // so Next stays at 5000 and counts 41 up to 42.
    EXPECT_EQ(P(next), (HlcParts{5000, 42, QStringLiteral("a")}));
    // Device "a" sorts before "b", so the new stamp is greater only because its counter went up.
    EXPECT_GT(next.compare(remote, Qt::CaseSensitive), 0);
}

TEST(HybridLogicalClockTest, ObserveOfABadStampLeavesTheClockUntouched)
{
    int wallReads = 0;
    HybridLogicalClock clock(
        [&wallReads] {
            ++wallReads;
            return std::int64_t(10);
        },
        QStringLiteral("a"));
    // The wall would report 10, ahead of 7, so a merge that went through in spite of the bad stamp
    // would show as a changed millisecond.
    clock.SetLastMilliseconds(7);
    clock.SetCounter(2);
    // The minus sign and 14 digits fill the 15 places exactly, so the layout is right and only the
    // negative value causes the refusal.
    const QString negative = QStringLiteral("-99999999999999-000000-b");
    EXPECT_THROW_MESSAGE(clock.Observe(negative), FormatException,
                         QStringLiteral("Not an HLC stamp: '") + negative + QStringLiteral("'."));
    EXPECT_THROW(clock.Observe(QStringLiteral("short")), FormatException);
    EXPECT_THROW(clock.Observe(QString()), ArgumentNullException);
    EXPECT_EQ(clock.LastMilliseconds(), 7);
    EXPECT_EQ(clock.Counter(), 2);
    EXPECT_EQ(wallReads, 0); // the wall clock is read only after parsing
}

} // namespace
