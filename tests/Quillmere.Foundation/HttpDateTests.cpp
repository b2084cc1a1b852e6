#include "Quillmere.Foundation/HttpDate.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Foundation;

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
    for (const auto& c : cases) {
        EXPECT_EQ(HttpDate::Format(c.At), QByteArray(c.Text));
        EXPECT_EQ(HttpDate::Parse(c.Text), Instant::FromTicks(c.At.Ticks() - c.At.Ticks() % Instant::TicksPerSecond));
    }
}

TEST(HttpDate, ReadsTheThreeFormsAndNothingElse)
{
    const Instant expected = Instant::FromDateAndTime(Date::FromYmd(1994, 11, 6), 8, 49, 37);
    for (const char* text :
         {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"})
        EXPECT_EQ(HttpDate::Parse(text), expected) << text;
    EXPECT_EQ(HttpDate::Parse("Monday, 06-Nov-23 08:49:37 GMT"),
              Instant::FromDateAndTime(Date::FromYmd(2023, 11, 6), 8, 49, 37));
    // A leap second is the last second of its minute.
    EXPECT_EQ(HttpDate::Parse("Sat, 31 Dec 2016 23:59:60 GMT"),
              Instant::FromDateAndTime(Date::FromYmd(2016, 12, 31), 23, 59, 59));
    for (const char* text :
         {"", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Nov 1994 08:49:37 GMT ", "sun, 06 Nov 1994 08:49:37 GMT",
          "Sun, 6 Nov 1994 08:49:37 GMT", "Sun, 06 Now 1994 08:49:37 GMT", "Sun, 31 Feb 1994 08:49:37 GMT",
          "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 06 Nov 1994 08:60:00 GMT", "Sun, 06 Nov 1994 08:49:37 UTC",
          "Sun, 06 Nov 94 08:49:37 GMT", "Sunday, 06-Nov-1994 08:49:37 GMT", "Sun Nov 6 08:49:37 1994",
          "1994-11-06T08:49:37Z", "Sun, 06 Nov 1994 08:49:3", "Sun, +6 Nov 1994 08:49:37 GMT"})
        EXPECT_FALSE(HttpDate::Parse(text).has_value()) << text;
}
