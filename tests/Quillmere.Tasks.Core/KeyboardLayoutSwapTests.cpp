/*
 * Checks a character-for-character swap between keyboard layouts, built from a list of pairs. Read
 * turns one text into its counterpart, and Readings applies several swaps to one query and
 * collects the results that differ from it and from one another. Both report a null text as an
 * argument error.
 */
#include "Quillmere.Tasks.Core/KeyboardLayoutSwap.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Tasks::Core::KeyboardLayoutSwap;

namespace {

// Pairs the characters by index, so to needs at least as many characters as from; a shorter one
// would be read past its end.
KeyboardLayoutSwap Swap(const QString& from, const QString& to)
{
    QList<KeyboardLayoutSwap::Pair> pairs;
    for (qsizetype i = 0; i < from.size(); ++i)
        pairs.append({from[i], to[i]});
    return KeyboardLayoutSwap(pairs);
}

TEST(KeyboardLayoutSwapTest, FirstPairForACharacterWins)
{
    const KeyboardLayoutSwap swap({{u'q', u'й'}, {u'w', u'ц'}, {u'q', u'x'}});
    EXPECT_EQ(swap.Read(QStringLiteral("qw")), QStringLiteral("йц"));
    // The swap without pairs returns "qw" itself, which Readings drops, so one reading is left.
    EXPECT_EQ(KeyboardLayoutSwap::Readings(QStringLiteral("qw"), {swap, KeyboardLayoutSwap({})}),
              QStringList{QStringLiteral("йц")});
}

TEST(KeyboardLayoutSwapTest, ReadReplacesOnlyMappedCharacters)
{
    const KeyboardLayoutSwap swap = Swap(QStringLiteral("qwerty;'"), QStringLiteral("йцукенжэ"));
    struct Case {
        const char* text;
        const char* read;
    };
    const Case cases[]{
        {"qwerty", "йцукен"},     {"Qwerty", "Qцукен"}, // mapping is per character, case included
        {"tree; 42", "екууж 42"}, {"", ""},
        {"йцукен", "йцукен"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(swap.Read(QString::fromUtf8(c.text)), QString::fromUtf8(c.read));
    }
}

TEST(KeyboardLayoutSwapTest, PairsOfEqualCharactersAreSkipped)
{
    // (a, a) is skipped, so the later (a, ф) is the first real mapping of a.
    const KeyboardLayoutSwap swap({{u'a', u'a'}, {u'a', u'ф'}});
    EXPECT_EQ(swap.Read(QStringLiteral("aa")), QStringLiteral("фф"));
}

TEST(KeyboardLayoutSwapTest, ReadingsDropTheQueryItselfAndRepeats)
{
    const KeyboardLayoutSwap russian = Swap(QStringLiteral("ghbdtn"), QStringLiteral("привет"));
    const KeyboardLayoutSwap identity({});
    const KeyboardLayoutSwap upper = Swap(QStringLiteral("ghbdtn"), QStringLiteral("GHBDTN"));
    // Results keep the order of the swaps: identity gives back the query, the second russian
    // repeats "привет", and upper differs from the query by case alone, which is enough to count.
    EXPECT_EQ(KeyboardLayoutSwap::Readings(QStringLiteral("ghbdtn"), {identity, russian, upper, russian}),
              (QStringList{QStringLiteral("привет"), QStringLiteral("GHBDTN")}));
    EXPECT_EQ(KeyboardLayoutSwap::Readings(QStringLiteral("xyz"), {russian, upper}), QStringList{});
    EXPECT_EQ(KeyboardLayoutSwap::Readings(QStringLiteral("ghbdtn"), {}), QStringList{});
}

TEST(KeyboardLayoutSwapTest, AbsentTextsAreArgumentErrors)
{
    const KeyboardLayoutSwap swap({{u'q', u'й'}});
    try {
        // A default QString is null, which differs from the empty text that Read accepts above.
        swap.Read(QString());
        ADD_FAILURE() << "Read accepted an absent text";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("text"));
    }
    try {
        KeyboardLayoutSwap::Readings(QString(), {swap});
        ADD_FAILURE() << "Readings accepted an absent query";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("query"));
    }
}

} // namespace
