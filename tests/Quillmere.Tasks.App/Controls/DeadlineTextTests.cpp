/*
 * Pins down how task deadlines turn into short texts in several languages, measured against one
 * fixed day instead of the real clock. The checks go from relative texts and month-day forms to
 * the reading of stored date strings, then to the capsule of a task row and the format patterns
 * underneath. Expected values sit on both sides of the day windows, so a window moved by one day
 * fails a case. The formatting calls get their culture as an argument, while a LanguageScope also
 * sets the current one for as long as it lives.
 */
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Lists/DeadlineSections.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QTimeZone>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;

namespace {

// The weekday names, day counts and years expected below are worked out from this date, so
// changing it means reworking the case tables.
const Date Today = Date::FromYmd(2024, 5, 1); // a Wednesday

// Rows differ between cases in their when date alone; std::nullopt gives a row without one.
TodoRow WhenRow(const std::optional<QString>& when)
{
    TodoRow row;
    row.Id = u"t"_qs;
    row.WhenDate = when;
    return row;
}

} // namespace

TEST(DeadlineTexts, RelativeWithinTheirWindowsAndDatesOutside)
{
    LanguageScope english;
    struct Case {
        int days;
        QString text;
    };
    // The relative texts run from 60 days back to 30 days ahead, both ends included. One day
    // beyond, at -61 and 31, a date takes over: 1 March and 1 June lie in the year of Today and
    // keep their day, while 10 February 2025 drops it for the year.
    const Case cases[] = {
        {-152, u"Dec 2023"_qs}, // 2023-12-01: another year shows month and year only
        {-61, u"Mar 1"_qs},       {-60, u"60 days ago"_qs}, {-1, u"1 day ago"_qs},
        {0, u"Today"_qs},         {1, u"Tomorrow"_qs},      {2, u"2 days left"_qs},
        {30, u"30 days left"_qs}, {31, u"Jun 1"_qs},        {285, u"Feb 2025"_qs}, // 2025-02-10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(DeadlineText::For(Today.AddDays(c.days), Today, english.Culture()), c.text);
    }
    // A draft counts the next day as a number where For says Tomorrow; the day itself reads Today
    // in both.
    EXPECT_EQ(DeadlineText::ForDraft(Today.AddDays(1), Today, english.Culture()), u"1 day left"_qs);
    EXPECT_EQ(DeadlineText::ForDraft(Today, Today, english.Culture()), u"Today"_qs);
    EXPECT_EQ(DeadlineText::ForDraft(Today.AddDays(3), Today, english.Culture()), u"3 days left"_qs);
    EXPECT_EQ(ArgumentErrorOf([] { DeadlineText::For(Today, Today, nullptr); }), u"culture"_qs);
    EXPECT_EQ(ArgumentErrorOf([] { DeadlineText::ForDraft(Today, Today, nullptr); }), u"culture"_qs);
}

TEST(DeadlineTexts, RussianCountsAndDatesTakeTheirGrammaticalForms)
{
    LanguageScope russian(u"ru-RU"_qs);
    const auto* culture = russian.Culture();
    // MonthDay takes the culture by reference, so the test has to stop here on null before the
    // pointer is dereferenced.
    ASSERT_NE(culture, nullptr);
    // Russian picks the noun by the final digits: 2 takes дня, 5 takes дней, and 21 takes день
    // along with the singular verb Остался. 11 also ends in 1 but takes дней, so a rule that looks
    // at the last digit alone fails here.
    EXPECT_EQ(DeadlineText::For(Today.AddDays(2), Today, culture), u"Осталось 2 дня"_qs);
    EXPECT_EQ(DeadlineText::For(Today.AddDays(5), Today, culture), u"Осталось 5 дней"_qs);
    EXPECT_EQ(DeadlineText::For(Today.AddDays(21), Today, culture), u"Остался 21 день"_qs);
    EXPECT_EQ(DeadlineText::For(Today.AddDays(-11), Today, culture), u"11 дней назад"_qs);
    EXPECT_EQ(DeadlineText::For(Today.AddDays(1), Today, culture), u"Завтра"_qs);
    // The month after a day number is genitive; alone, with the year, nominative.
    EXPECT_EQ(DeadlineText::MonthDay(Date::FromYmd(2024, 5, 5), *culture), u"5 мая"_qs);
    EXPECT_EQ(DeadlineText::MonthDay(Date::FromYmd(2024, 3, 8), *culture), u"8 мар."_qs);
    EXPECT_EQ(DeadlineText::For(Date::FromYmd(2025, 5, 9), Today, culture), u"май 2025"_qs);
    // A section title spells the month out and adds the year once it differs from that of Today.
    EXPECT_EQ(DeadlineSections::MonthTitle(Date::FromYmd(2024, 8, 1), Today, culture), u"август"_qs);
    EXPECT_EQ(DeadlineSections::MonthTitle(Date::FromYmd(2025, 8, 1), Today, culture), u"август 2025"_qs);
}

TEST(DeadlineTexts, GermanAndOtherMonthDayForms)
{
    // No LanguageScope is opened here: the cultures are handed in directly, so the month names
    // must follow the argument.
    const auto* german = Quillmere::Foundation::Culture::Find(u"de-DE"_qs);
    const auto* english = Quillmere::Foundation::Culture::Find(u"en-US"_qs);
    const auto* spanish = Quillmere::Foundation::Culture::Find(u"es-ES"_qs);
    const auto* french = Quillmere::Foundation::Culture::Find(u"fr-FR"_qs);
    ASSERT_TRUE(german && english && spanish && french);
    EXPECT_EQ(DeadlineText::MonthDay(Date::FromYmd(2024, 5, 5), *german), u"5. Mai"_qs);
    EXPECT_EQ(DeadlineText::MonthDay(Date::FromYmd(2024, 1, 12), *german), u"12. Jan."_qs);
    EXPECT_EQ(DeadlineText::MonthDay(Date::FromYmd(2024, 1, 12), *english), u"Jan 12"_qs);
    EXPECT_EQ(DeadlineText::MonthDay(Date::FromYmd(2024, 1, 12), *french), u"12 janv."_qs);
    // Matching the start alone leaves open how the abbreviation ends, with or without a full stop.
    EXPECT_TRUE(DeadlineText::MonthDay(Date::FromYmd(2024, 1, 12), *spanish).startsWith(u"12 de ene"_qs));
    EXPECT_EQ(DeadlineSections::MonthTitle(Date::FromYmd(2025, 8, 1), Today, german), u"August 2025"_qs);
    EXPECT_EQ(DeadlineSections::MonthTitle(Date::FromYmd(2024, 8, 1), Today, english), u"August"_qs);
    EXPECT_EQ(ArgumentErrorOf([] { DeadlineSections::MonthTitle(Today, Today, nullptr); }), u"culture"_qs);
    // Both runs of four M shrink to three, wherever they stand in the pattern; the day and year
    // parts stay as they are.
    EXPECT_EQ(DeadlineText::Abbreviated(u"d MMMM yyyy, MMMM"_qs), u"d MMM yyyy, MMM"_qs);
}

TEST(DeadlineTexts, TodayIsTheLocalDateOfTheTimeProvider)
{
    // 2024-05-01T12:00Z is already 2 May fourteen hours east of UTC.
    auto time = std::make_shared<FakeTimeProvider>(Instant::FromDateAndTime(Today, 12, 0, 0),
                                                   QTimeZone(QByteArrayLiteral("Pacific/Kiritimati")));
    EXPECT_EQ(DeadlineText::Today(time), Date::FromYmd(2024, 5, 2));
    // The instant stays the same and the zone alone changes: in UTC it is still noon on 1 May, so
    // the result moves back a day.
    time->SetLocalTimeZone(QTimeZone::utc());
    EXPECT_EQ(DeadlineText::Today(time.get()), Today);
    EXPECT_EQ(
        ArgumentErrorOf([] { DeadlineText::Today(static_cast<const Quillmere::Foundation::TimeProvider*>(nullptr)); }),
        u"time"_qs);
}

TEST(DeadlineTexts, TryDateTakesOnlyTheExactForm)
{
    EXPECT_EQ(DeadlineText::TryDate(u"2024-05-01"_qs), Today);
    // 2024-13-01 and 2024-02-30 have the right shape but name no real day, so matching digits and
    // hyphens is not enough. The leading space shows that the text is not trimmed first.
    for (const QString& text : {u"2024-5-1"_qs, u"2024-13-01"_qs, u"2024-02-30"_qs, u"20240501"_qs, u" 2024-05-01"_qs,
                                u"2024-05-01T00:00"_qs, u"someday"_qs, u""_qs}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DeadlineText::TryDate(text), std::nullopt);
        EXPECT_EQ(DeadlineSections::Date(text), std::nullopt);
    }
    EXPECT_EQ(DeadlineText::TryDate(std::optional<QString>()), std::nullopt);
}

TEST(DeadlineSectionsCapsule, FutureWhenDatesOnly)
{
    LanguageScope english;
    struct Case {
        std::optional<QString> when;
        std::optional<QString> capsule;
    };
    // Days 1 to 6 ahead show a weekday; day 7 is a Wednesday again, like Today, so it switches to
    // month and day. The year stays out even for January 2025, unlike in DeadlineText::For.
    const Case cases[] = {
        {std::nullopt, std::nullopt},     {u"someday"_qs, std::nullopt},
        {u"2024-04-30"_qs, std::nullopt}, {u"2024-05-01"_qs, std::nullopt}, // +0
        {u"2024-05-02"_qs, u"Thu"_qs},                                      // +1
        {u"2024-05-07"_qs, u"Tue"_qs},                                      // +6
        {u"2024-05-08"_qs, u"May 8"_qs},                                    // +7
        {u"2025-01-03"_qs, u"Jan 3"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when.value_or(u"none"_qs).toStdString());
        EXPECT_EQ(DeadlineSections::Capsule(WhenRow(c.when), Today, english.Culture()), c.capsule);
    }
    EXPECT_EQ(ArgumentErrorOf(
                  [] { DeadlineSections::Capsule(nullptr, Today, Quillmere::Foundation::Culture::Find(u"en"_qs)); }),
              u"row"_qs);
    EXPECT_EQ(ArgumentErrorOf([] { DeadlineSections::Capsule(WhenRow(u"2024-05-02"_qs), Today, nullptr); }),
              u"culture"_qs);
}

TEST(CultureFormatsLayer, PatternsAndTheCurrentCulture)
{
    {
        // The inner block bounds the scope, so Current() is read while Russian is in force.
        LanguageScope russian(u"ru-RU"_qs);
        EXPECT_EQ(Controls::CultureFormats::Current().Name(), u"ru-RU"_qs);
        EXPECT_EQ(Controls::CultureFormats::PatternsOf(Controls::CultureFormats::Current()).MonthDay, u"d MMMM"_qs);
    }
    const auto& invariant = Quillmere::Foundation::Culture::Invariant();
    // The quoted d is copied as a letter, while the unquoted dddd becomes the weekday name.
    EXPECT_EQ(Controls::CultureFormats::Format(Date::FromYmd(2024, 5, 5), u"yyyy-MM-dd 'd' dddd"_qs, invariant),
              u"2024-05-05 d Sunday"_qs);
    EXPECT_EQ(Controls::CultureFormats::Format(Date::FromYmd(2024, 5, 5),
                                               Controls::CultureFormats::PatternsOf(invariant).MonthDay, invariant),
              u"May 05"_qs);
}
