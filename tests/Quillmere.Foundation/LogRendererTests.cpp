/*
 * Pins down the exact text that log rendering produces. The tests are mostly tables that pair an
 * input with its full expected string, so a changed rule shows up as a failing row. Whole
 * templates with their values go through FormatLogTemplate, doubles go straight to LogRealText,
 * and exceptions go to ErrorTypeName and LogExceptionText.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/LogRenderer.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace Quillmere::Foundation;

TEST(LogRenderer, RendersEachKindOfValue)
{
    // The last argument counts units of 100 ns within the second, so 1'234'567 comes out as the
    // seven digits .1234567.
    const Instant t = Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 10, 0, 0, 1'234'567);
    // X8 sets a minimum width, not a maximum: 255 is padded to 000000FF while a ten-digit value
    // keeps its ten digits. A negative int shows its 32-bit two's complement, so -2147024891 gives
    // 80070005. Days get their own part, so 49 hours read 2.01:00:00. CR and LF become one space
    // apiece, hence two spaces for "\r\n".
    struct Case {
        const char16_t* templ;
        QVariantList values;
        const char16_t* expected;
    } cases[] = {
        {u"{A:X8}", {-2147024891}, u"80070005"},
        {u"{A:X8}", {255}, u"000000FF"},
        {u"{A:X8}", {QVariant::fromValue<qint64>(0x1234567890LL)}, u"1234567890"},
        {u"{A:O}", {QVariant::fromValue(t)}, u"2024-05-01T10:00:00.1234567Z"},
        {u"{A}", {QVariant::fromValue(OffsetInstant{t, 0})}, u"2024-05-01T10:00:00.1234567+00:00"},
        {u"{A}", {QVariant::fromValue(LogDuration(std::chrono::milliseconds(2500)))}, u"00:00:02.5000000"},
        {u"{A}", {QVariant::fromValue(LogDuration(std::chrono::seconds(3)))}, u"00:00:03"},
        {u"{A}", {QVariant::fromValue(LogDuration(std::chrono::hours(49)))}, u"2.01:00:00"},
        {u"{A}", {QVariant::fromValue(LogDuration(-std::chrono::seconds(90)))}, u"-00:01:30"},
        {u"{A}", {QVariant()}, u"(null)"},
        {u"{A}", {QStringList{u"a"_qs, QString(), u"c"_qs}}, u"a, (null), c"},
        {u"{A}", {QVariantList{1, QVariant(), true}}, u"1, (null), True"},
        {u"{A} {B}", {true, false}, u"True False"},
        {u"{A}", {u"two\r\nlines\r"_qs}, u"two  lines "},
        {u"{A}", {QStringList{u"a\nb"_qs}}, u"a b"},
        {u"{A}", {QVariant::fromValue<qint64>(-42)}, u"-42"},
        {u"{{{A}}}", {1}, u"{1}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLogTemplate(QString::fromUtf16(c.templ), c.values), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.expected).toStdString();
}

TEST(LogRenderer, RealsTakeTheShortestInvariantForm)
{
    // The rows sit on both sides of the switch to exponent form: 1e14 is written out but 1e15 is
    // not, and 0.0001 stays plain while 0.00001 becomes 1E-05, with the exponent padded to two
    // digits.
    const std::pair<double, const char16_t*> cases[] = {
        {12.5, u"12.5"},
        {2000.0, u"2000"},
        {0.1, u"0.1"},
        {-3.25, u"-3.25"},
        {1e14, u"100000000000000"},
        {1e15, u"1E+15"},
        {1.5e20, u"1.5E+20"},
        {0.0001, u"0.0001"},
        {0.00001, u"1E-05"},
        {1.0 / 3, u"0.3333333333333333"},
        {0.0, u"0"},
        {123456.789, u"123456.789"},
        {std::numeric_limits<double>::quiet_NaN(), u"NaN"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(LogRealText(value), QString::fromUtf16(text)) << value;
}

TEST(LogRenderer, NamesErrorTypesShortOrQualified)
{
    const IOException io(u"x"_qs);
    EXPECT_EQ(ErrorTypeName(io), u"IOException"_qs);
    EXPECT_EQ(ErrorTypeName(io, true), u"Quillmere::Foundation::IOException"_qs);
    // The short form drops the namespace. An empty exception_ptr has no type to name and gives
    // empty text instead of an error.
    EXPECT_EQ(ErrorTypeName(std::make_exception_ptr(std::runtime_error("r"))), u"runtime_error"_qs);
    EXPECT_EQ(ErrorTypeName(std::make_exception_ptr(42), true), u"int"_qs);
    EXPECT_TRUE(ErrorTypeName(std::exception_ptr()).isEmpty());
    // The exception text carries the qualified type name, and a line break in the message becomes
    // a space so the entry stays on one line.
    EXPECT_EQ(LogExceptionText(std::make_exception_ptr(std::runtime_error("a\nb"))), u"std::runtime_error: a b"_qs);
}
