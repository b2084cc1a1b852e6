/*
 * Tests the text keys that order rows, so that a row can be placed between two others without
 * changing their keys. A key has an integer part, whose length its first character fixes, and an
 * optional fraction; Between finds a place from the two neighbours and ends the key with the
 * device's digit. The steps Increment, Decrement and Midpoint are tested alone, and Between at its
 * limits and over long runs of insertions. Plain text comparison must give the intended order
 * throughout.
 */
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <algorithm>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

// Absent means null, not empty: null opens that side of the range, while an empty key is refused
// as invalid.
const QString None; // an absent key

QString K(const char* text)
{
    return QString::fromLatin1(text);
}

// Orders by UTF-16 code unit without locale rules. Keys rely on 'Z' sorting before 'a', which a
// locale-aware comparison need not give.
bool Less(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseSensitive) < 0;
}

// With one neighbour the integer steps: before "a01" comes "Zz1", since "a0" plus the digit would
// not be smaller. Between "a01" and "a02" the fraction "1" grows to "1V". Where the digit would
// carry the key past its neighbour, a deeper place is taken: 'z' after "a0G" would exceed "a0G5",
// so the result is "a0G2z", while '3' fits as "a0G3".
TEST(RankTest, WorkedExamples)
{
    struct Case {
        QString before;
        QString after;
        char digit;
        QString expected;
    };
    const Case cases[] = {
        {None, None, '1', K("a01")},
        {K("a01"), None, '1', K("a11")},
        {None, K("a01"), '1', K("Zz1")},
        {K("az1"), None, '1', K("b001")},
        {K("a01"), K("a02"), '1', K("a01V1")},
        {K("a01"), K("a01V"), '1', K("a01G1")},
        {K("a0"), K("a005"), '1', K("a0021")},
        {K("a01"), K("a11"), '1', K("a10V1")},
        {K("a1"), K("a15"), 'K', K("a12K")},
        {K("Zz1"), K("a01"), 'K', K("a00VK")},
        {K("a0F"), K("a0G5"), '3', K("a0G3")},
        {K("a0F"), K("a0G5"), 'z', K("a0G2z")},
        // Before absent and after in the smallest integer: the general path.
        {None, Rank::SmallestInteger() + u'V', '3', Rank::SmallestInteger() + QStringLiteral("G3")},
    };
    for (const auto& c : cases) {
        const QString key = Rank::Between(c.before, c.after, QChar(c.digit));
        EXPECT_EQ(key, c.expected) << c.before.toStdString() << " | " << c.after.toStdString() << " | " << c.digit;
        if (!c.before.isNull()) {
            EXPECT_TRUE(Less(c.before, key));
        }
        if (!c.after.isNull()) {
            EXPECT_TRUE(Less(key, c.after));
        }
    }
}

// The head encodes the length, so a carry past the last digit changes both: "az" becomes the
// longer "b00", and on the uppercase side "Yzz" becomes the shorter "Z0". At either end of the
// range the result is null, not an exception.
TEST(RankTest, IncrementAndDecrementCrossHeads)
{
    const QString z26 = QString(26, u'z');
    const QString zero25 = QString(25, u'0');
    const struct {
        QString from;
        QString next;
    } steps[] = {
        {K("a0"), K("a1")},
        {K("az"), K("b00")},
        {K("Zz"), K("a0")},
        {K("Yzz"), K("Z0")},
        {K("b0z"), K("b10")},
        {QStringLiteral("A") + z26, QStringLiteral("B") + zero25},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Rank::Increment(s.from), s.next) << s.from.toStdString();
        EXPECT_EQ(Rank::Decrement(s.next), s.from) << s.next.toStdString();
    }
    EXPECT_TRUE(Rank::Increment(QStringLiteral("z") + z26).isNull());
    EXPECT_TRUE(Rank::Decrement(Rank::SmallestInteger()).isNull());
}

// Lengths include the head. They grow from 'a' to 'z', and uppercase heads mirror them from 'Z'
// down to 'A', so "b12xyz" has the three-character integer part "b12".
TEST(RankTest, IntegerLengthsAndParts)
{
    EXPECT_EQ(Rank::IntegerLength(u'a'), 2);
    EXPECT_EQ(Rank::IntegerLength(u'z'), 27);
    EXPECT_EQ(Rank::IntegerLength(u'Z'), 2);
    EXPECT_EQ(Rank::IntegerLength(u'A'), 27);
    EXPECT_EQ(Rank::IntegerPart(K("b12xyz")), K("b12"));
    EXPECT_EQ(Rank::SmallestInteger().size(), 27);
    EXPECT_THROW_MESSAGE(Rank::IntegerLength(u'0'), ArgumentException, QStringLiteral("Invalid order key head '0'."));
}

// Digits count from 0 to 61 in the order 0-9, A-Z, a-z, and an absent upper end counts as 62. "1"
// and "2" leave no digit between them, so the first is kept and the middle of the open range
// added: "1V". "F" and "G5" can use "G", which is already below "G5".
TEST(RankTest, MidpointRoundsHalfToEven)
{
    const struct {
        QString a;
        QString b;
        QString mid;
    } cases[] = {
        {K(""), K("5"), K("2")},  // 2.5 -> 2
        {K(""), K("3"), K("2")},  // 1.5 -> 2
        {K(""), K("7"), K("4")},  // 3.5 -> 4
        {K(""), K("V"), K("G")},  // 15.5 -> 16
        {K(""), None, K("V")},    // 0 and 62 -> 31
        {K("1"), K("2"), K("1V")},
        {K("F"), K("G5"), K("G")},
        {K(""), K("05"), K("02")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rank::Midpoint(c.a, c.b), c.mid) << c.a.toStdString() << " " << c.b.toStdString();
    EXPECT_THROW_MESSAGE(Rank::Midpoint(K("5"), K("5")), ArgumentException, QStringLiteral("Midpoint: '5' >= '5'."));
    EXPECT_THROW_MESSAGE(Rank::Midpoint(K("10"), None), ArgumentException,
                         QStringLiteral("Trailing zero in fractional part."));
}

// The digit 0 is refused because it would end the fraction in 0, a form that Validate rejects.
TEST(RankTest, BetweenRefusesBadArguments)
{
    for (QChar digit : {QChar(u'0'), QChar(u' '), QChar(u'-'), QChar(u'é')}) {
        try {
            Rank::Between(None, None, digit);
            ADD_FAILURE() << "digit accepted";
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Device digit must be a non-zero rank digit."));
            EXPECT_EQ(e.ParamName(), QStringLiteral("deviceDigit"));
        }
    }
    const struct {
        QString before;
        QString after;
        QString message;
    } cases[] = {
        {K("a1"), K("a1"), QStringLiteral("'a1' must be < 'a1'.")},
        {K("a2"), K("a1"), QStringLiteral("'a2' must be < 'a1'.")},
        {K("-1"), None, QStringLiteral("Invalid order key head '-'.")},
        {K("b1"), None, QStringLiteral("Invalid order key 'b1'.")},  // shorter than its integer part
        {K(""), None, QStringLiteral("Invalid order key ''.")},
        {K("a10"), K("a2"), QStringLiteral("Invalid order key 'a10'.")}, // fraction ends in 0
        {Rank::SmallestInteger(), K("a1"),
         QStringLiteral("Invalid order key '") + Rank::SmallestInteger() + QStringLiteral("'.")},
        // Characters outside the alphabet are refused in every path, never read as digit -1.
        {K("a-"), None, QStringLiteral("Invalid order key 'a-'.")},
        {None, K("a!"), QStringLiteral("Invalid order key 'a!'.")},
        {K("a1"), K("a1~"), QStringLiteral("Invalid order key 'a1~'.")},
        {K("a1 "), K("a2"), QStringLiteral("Invalid order key 'a1 '.")},
        {K("a1"), QStringLiteral("a1é"), QStringLiteral("Invalid order key 'a1é'.")},
    };
    for (const auto& c : cases)
        EXPECT_THROW_MESSAGE(Rank::Between(c.before, c.after, u'5'), ArgumentException, c.message);
}

// Only "a1" is used from "a10": up to "a2" or down to "a0", plus the digit. Full validation on
// these paths would turn both results into exceptions.
TEST(RankTest, ShortcutsReadOnlyTheIntegerPart)
{
    // With one neighbour only, a fraction ending in 0 is not looked at.
    EXPECT_EQ(Rank::Between(K("a10"), None, u'1'), K("a21"));
    EXPECT_EQ(Rank::Between(None, K("a10"), u'1'), K("a01"));
}

TEST(RankTest, EndsOfTheKeySpace)
{
    const QString largest = QStringLiteral("z") + QString(26, u'z');
    // After the largest integer: the fraction grows instead.
    const QString after = Rank::Between(largest, None, u'1');
    // There is no larger integer, so V, the middle of the open fraction range, is appended before
    // the device digit.
    EXPECT_EQ(after, largest + QStringLiteral("V1"));
    // Before a key in the smallest integer.
    const QString first = Rank::Between(None, Rank::SmallestInteger() + u'1', u'1');
    EXPECT_TRUE(Less(first, Rank::SmallestInteger() + u'1'));
    EXPECT_TRUE(first.endsWith(u'1'));
}

// Each new key goes directly after "a0", so the same gap is narrowed 180 times. The last key must
// be longer than 36 and shorter than 90 characters.
TEST(RankTest, RepeatedInsertionAtOnePlaceGrowsSlowlyAndKeepsOrder)
{
    const QString before = K("a0");
    QString after = Rank::Between(before, None, u'7');
    QStringList placed{after};
    for (int i = 0; i < 180; ++i) {
        const QString key = Rank::Between(before, after, u'7');
        ASSERT_TRUE(Less(before, key));
        ASSERT_TRUE(Less(key, after));
        ASSERT_TRUE(key.endsWith(u'7'));
        placed.prepend(key);
        after = key;
    }
    // Roughly one character for every three or four insertions.
    EXPECT_GT(after.size(), 180 / 5);
    EXPECT_LT(after.size(), 180 / 2);
    QStringList sorted = placed;
    std::sort(sorted.begin(), sorted.end(), Less);
    EXPECT_EQ(sorted, placed);
}

// The first attempt is "a1" and each of 256 retries adds a one, so the key in the message has 257.
// With 200 ones the search reaches the 7 in time: half of 7 is 3.5, rounded to 4, and the device
// digit 7 follows.
TEST(RankTest, RetriesAreBounded)
{
    // Each retry against this neighbour adds one "1": valid keys, but more than 256 retries.
    const QString after = QStringLiteral("a") + QString(300, u'1') + u'7';
    EXPECT_THROW_MESSAGE(Rank::Between(K("a0"), after, u'7'), InvalidOperationException,
                         QStringLiteral("Rank loop: before='a0' after='") + after + QStringLiteral("' key='a")
                             + QString(257, u'1') + QStringLiteral("'."));
    // Fewer ones and it succeeds after the retries.
    const QString shorter = QStringLiteral("a") + QString(200, u'1') + u'7';
    EXPECT_EQ(Rank::Between(K("a0"), shorter, u'7'), QStringLiteral("a") + QString(200, u'1') + QStringLiteral("47"));
}

TEST(RankTest, RandomInsertionsSortInPlacementOrder)
{
    // The fixed seed makes each run repeat the same insertions, so a failure can be reproduced.
    QRandomGenerator random(20240611);
    QStringList list;
    const QString digits = QStringLiteral("123456789AZaz");
    for (int i = 0; i < 600; ++i) {
        // The bound is exclusive, so the added one allows a place after the last key. At 0 there
        // is no key before, at the end none after.
        const qsizetype at = random.bounded(int(list.size() + 1));
        const QString before = at > 0 ? list[at - 1] : QString();
        const QString after = at < list.size() ? list[at] : QString();
        const QChar digit = digits[random.bounded(int(digits.size()))];
        const QString key = Rank::Between(before, after, digit);
        ASSERT_TRUE(key.endsWith(digit));
        list.insert(at, key);
    }
    QStringList sorted = list;
    std::sort(sorted.begin(), sorted.end(), Less);
    EXPECT_EQ(sorted, list);
    // Two equal keys would still pass the sorted comparison, so uniqueness is checked apart.
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), list.size());
}

// Only the length counts, and 64 is still within the limit. Null is refused with an exception, not
// read as length 0.
TEST(RankTest, NeedsRebalancePastSixtyFourCharacters)
{
    EXPECT_FALSE(Rank::NeedsRebalance(QString(64, u'a')));
    EXPECT_TRUE(Rank::NeedsRebalance(QString(65, u'a')));
    EXPECT_FALSE(Rank::NeedsRebalance(K("a01")));
    try {
        Rank::NeedsRebalance(QString());
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("rank"));
    }
}

// IsValid is Validate without the exception, and a key it takes is one Between can place rows on
// either side of: the form the server and the devices hold stored keys to.
TEST(RankTest, IsValidTakesExactlyTheKeysValidateTakesAndBetweenCanOrder)
{
    const QString smallest = Rank::SmallestInteger();
    const QString largest = QStringLiteral("z") + QString(26, u'z');
    // The smallest integer alone is not valid, as nothing could be placed before it; with a
    // fraction such as "1" or "01" it is.
    const struct {
        QString key;
        bool valid;
    } cases[] = {
        {K("a0"), true},
        {K("a01"), true},
        {K("Zz"), true},
        {K("Z0V"), true},
        {K("b00"), true},
        {K("b00V"), true},
        {largest, true},
        {largest + u'1', true},
        {smallest + u'1', true},
        {smallest + QStringLiteral("01"), true},
        {QStringLiteral("A") + QString(25, u'0') + u'1', true},
        {K("a0") + QString(100, u'V'), true},
        {QString(), false},
        {K(""), false},
        {K("a"), false},
        {K("b0"), false},
        {largest.chopped(1), false},
        {smallest, false},
        {smallest + u'0', false},
        {K("a10"), false},
        {K("a00"), false},
        {K("a0V0"), false},
        {K("-1"), false},
        {K("0a1"), false},
        {K(" a1"), false},
        {K("a1 "), false},
        {K("a1~"), false},
        {K("a-"), false},
        {QStringLiteral("a1\u00e9"), false},
        {QStringLiteral("\u00e9a1"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(Rank::IsValid(c.key), c.valid);
        bool validated = true;
        try {
            Rank::Validate(c.key);
        } catch (const ArgumentException&) {
            validated = false;
        }
        EXPECT_EQ(validated, c.valid);
        if (!c.valid)
            continue;
        // A valid key must leave room above, below and next to its new neighbour, even at the
        // ends: the largest integer gains a fraction, and the smallest with "1" still has keys
        // below it.
        const QString above = Rank::Between(c.key, None, u'7');
        const QString below = Rank::Between(None, c.key, u'7');
        EXPECT_TRUE(Less(c.key, above) && Rank::IsValid(above)) << above.toStdString();
        EXPECT_TRUE(Less(below, c.key) && Rank::IsValid(below)) << below.toStdString();
        const QString between = Rank::Between(c.key, above, u'7');
        EXPECT_TRUE(Less(c.key, between) && Less(between, above) && Rank::IsValid(between)) << between.toStdString();
    }
}

// The alphabet must rise in code unit order; otherwise digit arithmetic and text comparison would
// disagree about which key is smaller.
TEST(RankTest, AlphabetDigitValues)
{
    ASSERT_EQ(Rank::Alphabet.size(), 62);
    for (qsizetype i = 0; i < Rank::Alphabet.size(); ++i) {
        EXPECT_EQ(Rank::DigitValue(Rank::Alphabet[i]), i);
        if (i > 0) {
            EXPECT_LT(Rank::Alphabet[i - 1], Rank::Alphabet[i]);
        }
    }
    EXPECT_EQ(Rank::DigitValue(u'-'), -1);
}

} // namespace
