/*
 * Checks conversion between UTF-16 and UTF-8 in both directions, with byte sequences written out
 * by hand. Encoding replaces what it cannot represent, strict decoding returns no value for
 * malformed input, and lenient decoding puts in U+FFFD and goes on.
 */
#include "Quillmere.Foundation/Utf8.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Foundation;

TEST(Utf8, EncodesLoneSurrogatesAsReplacementCharacter)
{
    // DE00 followed by D83D is a surrogate pair in the wrong order, so neither half finds its
    // partner and two replacements result.
    struct Case {
        QString text;
        QByteArray utf8;
    } cases[] = {
        {QStringLiteral("abc"), "abc"},
        {QString::fromUtf16(u"\u00e9\u20ac"), "\xC3\xA9\xE2\x82\xAC"},
        {QString::fromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80"},
        {QString(QChar(char16_t(0xD83D))), "\xEF\xBF\xBD"},
        {QString(QChar(char16_t(0xDE00))) + u'x', "\xEF\xBF\xBDx"},
        {QString(QChar(char16_t(0xDE00))) + QChar(char16_t(0xD83D)), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {QString(QChar(char16_t(0))), QByteArray("\0", 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(c.text), c.utf8) << c.text.toStdString();
        // This works as a test for malformed text because no row contains a genuine U+FFFD.
        EXPECT_EQ(IsWellFormedUtf16(c.text), !c.utf8.contains("\xEF\xBF\xBD"));
    }
}

TEST(Utf8, DecodesStrictly)
{
    EXPECT_EQ(FromUtf8Strict("\xF0\x9F\x98\x80"), QString::fromUtf16(u"\U0001F600"));
    // In order: a stray continuation byte, two overlong forms, an encoded surrogate, a value above
    // U+10FFFF, a truncated sequence and a byte that UTF-8 does not use.
    const QByteArray invalid[] = {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\xFF"};
    for (const auto& bytes : invalid)
        EXPECT_FALSE(FromUtf8Strict(bytes).has_value()) << bytes.toHex().toStdString();
}

TEST(Utf8, DecodesLenientlyWithOneReplacementPerInvalidRun)
{
    // E2 82 is the start of a valid character, so it counts as one run. ED cannot be followed by
    // A0, so the run ends after the lead byte and the other two bytes are replaced one by one.
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"a\xC3\xA9", QString::fromUtf16(u"a\u00e9")},
        {"\x80x", QString::fromUtf16(u"\uFFFDx")},
        {"\xE2\x82", QString::fromUtf16(u"\uFFFD")},          // truncated three-byte form: one run
        {"\xED\xA0\x80", QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD")}, // encoded surrogate: lead then two strays
        {"\xF0\x9F\x98\x80", QString::fromUtf16(u"\U0001F600")},
        {"\xC0\xAF", QString::fromUtf16(u"\uFFFD\uFFFD")},     // overlong
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromUtf8Lenient(c.bytes), c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(FromUtf8Strict(c.bytes).has_value(), !c.text.contains(QChar(char16_t(0xFFFD))));
    }
}
