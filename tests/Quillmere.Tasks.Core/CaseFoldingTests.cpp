/*
 * Checks that case folding ignores case in comparisons and searches without changing the length of
 * the text. Lengths are tried over the whole code point range, equality on chosen pairs, and
 * searching from several start positions.
 */
#include "Quillmere.Tasks.Core/CaseFolding.h"

#include "tests/common/TestSupport.h"

#include <vector>

using Quillmere::Tasks::Core::CaseFolding;

namespace {

// Positions found in folded text are used as positions in the original text, so folding must keep
// the UTF-16 length of every code point.
TEST(CaseFoldingTest, FoldingKeepsEveryCodePointsLength)
{
    for (char32_t c = 0; c < 0x110000; ++c) {
        // Surrogate values are not characters by themselves; unpaired ones are tried separately
        // below.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString text = QString::fromUcs4(&c, 1);
        // An assertion stops at the first bad code point instead of reporting up to a million.
        ASSERT_EQ(CaseFolding::Fold(text).size(), text.size()) << std::hex << uint(c);
    }
    // Unpaired surrogates pass through unchanged. The last two units form the pair U+10400, which
    // folds to U+10428, so only its low half changes, from DC00 to DC28.
    const QChar lone[]{QChar(0xDE00), QChar(0xD83D), QChar(u'A'), QChar(0xDE00), QChar(0xD801), QChar(0xDC00)};
    const QChar loneFolded[]{QChar(0xDE00), QChar(0xD83D), QChar(u'a'), QChar(0xDE00), QChar(0xD801), QChar(0xDC28)};
    EXPECT_EQ(CaseFolding::Fold(QString(lone, 6)), QString(loneFolded, 6));
    // Fails if a lone surrogate is turned into the replacement character before comparing.
    EXPECT_FALSE(CaseFolding::Contains(QStringLiteral("a\uFFFD"), QString(lone, 1)));
}

TEST(CaseFoldingTest, ComparesIgnoringCaseWithoutCulture)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const std::vector<Case> cases{
        {"Space", "SPACE", true},   {"привет", "ПРИВЕТ", true},
        {"Ärger", "äRGER", true},   {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true}, // DESERET CAPITAL / SMALL LONG I
        {"ß", "SS", false},                                                         // simple folding keeps lengths
        {"i", "I", true},           {"ı", "I", false},                              // no Turkish rules
        {"space", "spaces", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CaseFolding::Equals(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.equal);
    }
}

TEST(CaseFoldingTest, IndexOfFindsFromAPosition)
{
    // The matches start at 0 and 9. A negative start counts as 0, an empty needle is found at the
    // start position, and a start past the end gives -1.
    const QString text = QStringLiteral("Milk and MILK");
    EXPECT_EQ(CaseFolding::IndexOf(text, u"milk"), 0);
    EXPECT_EQ(CaseFolding::IndexOf(text, u"milk", 1), 9);
    EXPECT_EQ(CaseFolding::IndexOf(text, u"milk", -3), 0);
    EXPECT_EQ(CaseFolding::IndexOf(text, u"milk", 10), -1);
    EXPECT_EQ(CaseFolding::IndexOf(text, u"", 4), 4);
    EXPECT_EQ(CaseFolding::IndexOf(text, u"x", 99), -1);
    EXPECT_TRUE(CaseFolding::Contains(text, u"AND"));
    EXPECT_FALSE(CaseFolding::Contains(text, u"bread"));
}

} // namespace
