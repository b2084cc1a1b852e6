/*
 * Pins the exact text of a log line: UTC time with milliseconds, a three-letter level, the padded
 * category, the message and then any exception. Format is called directly with fixed instants, so
 * the results depend on neither the clock nor a log file.
 */
#include "Quillmere.Tasks.App/Logging/LogLine.h"

#include "Quillmere.Foundation/Errors.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Quillmere::Foundation;
using Quillmere::Tasks::App::Logging::LogLine;

namespace {

Instant At(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return Instant::FromDateAndTime(Date::FromYmd(y, mo, d), h, mi, s, std::int64_t(ms) * Instant::TicksPerMillisecond);
}

} // namespace

TEST(LogLine, FormatsTimeLevelPaddedCategoryAndMessage)
{
    const Instant time = At(2024, 5, 1, 9, 3, 7, 45);
    // The category is padded to five characters but not cut, so "Settings" keeps its eight. Level
    // numbers above 5 have no letters of their own and print as dashes.
    struct Case {
        int level;
        QString category;
        QString expected;
    } cases[] = {
        {0, u"App"_qs, u"2024-05-01T09:03:07.045Z TRC App   m"_qs},
        {1, u"App"_qs, u"2024-05-01T09:03:07.045Z DBG App   m"_qs},
        {2, u"App"_qs, u"2024-05-01T09:03:07.045Z INF App   m"_qs},
        {3, u"Card"_qs, u"2024-05-01T09:03:07.045Z WRN Card  m"_qs},
        {4, u"Store"_qs, u"2024-05-01T09:03:07.045Z ERR Store m"_qs},
        {5, u"Settings"_qs, u"2024-05-01T09:03:07.045Z CRT Settings m"_qs},
        {6, u"Day"_qs, u"2024-05-01T09:03:07.045Z --- Day   m"_qs},
        {7, u""_qs, u"2024-05-01T09:03:07.045Z ---       m"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogLine::Format(time, LogLevel(c.level), c.category, u"m"_qs), c.expected) << c.level;
    // Without a message the line still ends in two spaces, one padding "Sync" to five characters
    // and one separating the message.
    EXPECT_EQ(LogLine::Format(At(1, 1, 1, 0, 0, 0, 0), LogLevel::Information, u"Sync"_qs, QString()),
              u"0001-01-01T00:00:00.000Z INF Sync  "_qs);
    EXPECT_EQ(LogLine::TimeText(At(2024, 12, 31, 23, 59, 59, 999)), u"2024-12-31T23:59:59.999Z"_qs);
}

TEST(LogLine, AnExceptionFollowsOnItsOwnLines)
{
    std::exception_ptr error;
    try {
        try {
            throw IOException(u"disk\r\nfull"_qs);
        } catch (...) {
            // Has to run inside the handler, because it attaches the exception being handled to
            // the new one as its cause.
            std::throw_with_nested(InvalidOperationException(u"save failed"_qs));
        }
    } catch (...) {
        error = std::current_exception();
    }
    const QString line = LogLine::Format(At(2024, 5, 1, 0, 0, 0, 0), LogLevel::Error, u"Store"_qs, u"boom"_qs, error);
    const QStringList lines = line.split(u"\r\n"_qs);
    // The outer exception comes first, then its cause. The line break inside "disk\r\nfull" turns
    // into two spaces; otherwise the split would give four lines.
    ASSERT_EQ(lines.size(), 3) << line.toStdString();
    EXPECT_EQ(lines[0], u"2024-05-01T00:00:00.000Z ERR Store boom"_qs);
    EXPECT_EQ(lines[1], u"Quillmere::Foundation::InvalidOperationException: save failed"_qs);
    EXPECT_EQ(lines[2], u"Quillmere::Foundation::IOException: disk  full"_qs);
}

TEST(LogLine, AMissingCategoryIsAnArgumentError)
{
    try {
        // A null category is rejected with an exception that names the parameter.
        LogLine::Format(Instant(), LogLevel::Information, QString(), u"m"_qs);
        ADD_FAILURE() << "expected an argument error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"category"_qs);
    }
}
