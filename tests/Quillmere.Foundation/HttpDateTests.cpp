/*
 * Checks the text of HttpDate::Format for fixed instants.
 */
#include "Quillmere.Foundation/HttpDate.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Foundation;

// The 9'999'999 ticks of the second row are cut off; rounding up would move its text on to 1
// March.
TEST(HttpDate, WritesThePreferredFormInWholeSeconds)
{
    const struct {
        Instant At;
        const char* Text;
    } cases[] = {
        {Instant::FromDateAndTime(Date::FromYmd(1994, 11, 6), 8, 49, 37), "Sun, 06 Nov 1994 08:49:37 GMT"},
        {Instant::FromDateAndTime(Date::FromYmd(2024, 2, 29), 23, 59, 59, 9'999'999), "Thu, 29 Feb 2024 23:59:59 GMT"},
        {Instant::FromUnixMilliseconds(0), "Thu, 01 Jan 1970 00:00:00 GMT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpDate::Format(c.At), QByteArray(c.Text));
}
