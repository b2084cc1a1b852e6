/*
 * Pins the sentences that RepeatWords builds from a repeat rule: interval, day within the period,
 * then the end of the series. English is checked against literal sentences, while the loop over
 * five languages assembles the expected sentence from the same text keys and culture formats, so
 * it tests which pieces are used and in what order, not the translations. The culture is an
 * argument of Describe, but its words come from the current interface language, so a UiLanguage is
 * set before sentences are compared.
 */
#include "tests/Quillmere.Tasks.App/Controls/PickerTestSupport.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/RepeatWords.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

using namespace Quillmere::Tasks::App;
using PickerTestSupport::CultureOf;
using PickerTestSupport::UiLanguage;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Core::RepeatMode;
using Quillmere::Tasks::Core::RepeatRule;
using Quillmere::Tasks::Core::RepeatUnit;

namespace {

// The default start, Tuesday 5 March 2024, supplies the day in the sentences whose rule names
// none: "on Tuesday", "on the 5th", "on March 5". Fields not set here keep the defaults of
// RepeatRule.
RepeatRule Rule(RepeatUnit unit, int interval, Date start = Date::FromYmd(2024, 3, 5))
{
    RepeatRule rule;
    rule.Mode = RepeatMode::Schedule;
    rule.Unit = unit;
    rule.Interval = interval;
    rule.Start = start;
    return rule;
}

} // namespace

TEST(RepeatWords, EnglishOrdinalsAndOtherLanguagesPlainNumbers)
{
    // The last two digits decide before the last one does: 21 gives "21st", but 11 and 111 give
    // "th". 111 is no day of a month; it is here to hold that rule for larger numbers.
    const struct {
        int Day;
        const char16_t* Text;
    } days[] = {{1, u"1st"},   {2, u"2nd"},   {3, u"3rd"},   {4, u"4th"},   {10, u"10th"}, {11, u"11th"},
                {12, u"12th"}, {13, u"13th"}, {21, u"21st"}, {22, u"22nd"}, {23, u"23rd"}, {111, u"111th"}};
    for (const auto& d : days)
        EXPECT_EQ(RepeatWords::MonthDay(d.Day, *CultureOf(u"en-US")), QString::fromUtf16(d.Text)) << d.Day;
    EXPECT_EQ(RepeatWords::MonthDay(21, *CultureOf(u"ru-RU")), u"21"_qs);
    EXPECT_EQ(RepeatWords::MonthDay(1, *CultureOf(u"fr-FR")), u"1"_qs);
    // The invariant culture counts as not English, so 1 stays "1" and does not become "1st".
    EXPECT_EQ(RepeatWords::MonthDay(1, Quillmere::Foundation::Culture::Invariant()), u"1"_qs);
}

TEST(RepeatWords, DescribesRulesInEnglish)
{
    UiLanguage language(QStringLiteral("en-US"));
    const auto* en = CultureOf(u"en-US");

    RepeatRule weekly = Rule(RepeatUnit::Week, 1);
    // Weekdays count from Sunday as 0. The list is unsorted and holds Monday twice, so the
    // sentence shows that days are sorted and repeats dropped: {5, 1, 3, 1} reads Monday,
    // Wednesday, Friday.
    weekly.Weekdays = {5, 1, 3, 1};
    EXPECT_EQ(RepeatWords::Describe(&weekly, en), u"Every week on Monday, Wednesday and Friday"_qs);
    // Without weekdays the start's day (2024-03-05, a Tuesday) is meant.
    weekly.Weekdays.clear();
    weekly.Interval = 2;
    EXPECT_EQ(RepeatWords::Describe(&weekly, en), u"Every 2 weeks on Tuesday"_qs);

    RepeatRule monthly = Rule(RepeatUnit::Month, 2);
    monthly.MonthDay = 21;
    monthly.EndAfter = 3;
    monthly.EndOn = Date::FromYmd(2024, 12, 25);
    // A count and a date: only the count is told.
    EXPECT_EQ(RepeatWords::Describe(&monthly, en), u"Every 2 months on the 21st, 3 times"_qs);
    // -1 stands for the last day of the month. EndOn is still set from above, so the count must
    // win over the date here too, now in its singular form.
    monthly.MonthDay = -1;
    monthly.EndAfter = 1;
    EXPECT_EQ(RepeatWords::Describe(&monthly, en), u"Every 2 months on the last day, 1 time"_qs);
    // Clearing the day falls back to the start's 5th, and clearing the count lets the end date set
    // earlier show for the first time.
    monthly.MonthDay.reset();
    monthly.EndAfter.reset();
    EXPECT_EQ(RepeatWords::Describe(&monthly, en), u"Every 2 months on the 5th, until 25 Dec 2024"_qs);
    monthly.Interval = 1;
    monthly.WeekOfMonth = 2;
    monthly.Weekday = 2;
    monthly.EndOn.reset();
    EXPECT_EQ(RepeatWords::Describe(&monthly, en), u"Every month on the second Tuesday"_qs);
    // A week number beyond the fifth is still told as "fifth", so 7 gives a readable sentence.
    monthly.WeekOfMonth = 7;
    EXPECT_EQ(RepeatWords::Describe(&monthly, en), u"Every month on the fifth Tuesday"_qs);

    const RepeatRule yearly = Rule(RepeatUnit::Year, 1);
    EXPECT_EQ(RepeatWords::Describe(&yearly, en), u"Every year on March 5"_qs);
    const RepeatRule daily = Rule(RepeatUnit::Day, 1);
    EXPECT_EQ(RepeatWords::Describe(&daily, en), u"Every day"_qs);

    RepeatRule after = Rule(RepeatUnit::Day, 3);
    after.Mode = RepeatMode::AfterCompletion;
    EXPECT_EQ(RepeatWords::Describe(&after, en), u"3 days after completion"_qs);
    after.Unit = RepeatUnit::Week;
    after.Interval = 1;
    EXPECT_EQ(RepeatWords::Describe(&after, en), u"1 week after completion"_qs);

    // Join needs the English scope above for its "and".
    EXPECT_EQ(RepeatWords::Join({}), QString());
    EXPECT_EQ(RepeatWords::Join({u"a"_qs}), u"a"_qs);
    EXPECT_EQ(RepeatWords::Join({u"a"_qs, u"b"_qs}), u"a and b"_qs);
    EXPECT_EQ(RepeatWords::Join({u"a"_qs, u"b"_qs, u"c"_qs}), u"a, b and c"_qs);
}

TEST(RepeatWords, DescribesRulesInEveryLanguage)
{
    for (const char16_t* name : {u"en-US", u"ru-RU", u"de-DE", u"es-ES", u"fr-FR"}) {
        const QString language = QString::fromUtf16(name);
        SCOPED_TRACE(language.toStdString());
        UiLanguage scope(language);
        const auto* culture = CultureOf(name);

        RepeatRule weekly = Rule(RepeatUnit::Week, 1);
        weekly.Weekdays = {0, 1};
        weekly.EndAfter = 5;
        // Monday first, Sunday last.
        const QString days =
            Strings::Format(u"Repeat_JoinLast"_qs, {culture->DayNames().at(1), culture->DayNames().at(0)});
        EXPECT_EQ(RepeatWords::Describe(&weekly, culture), Strings::Get(u"Repeat_EveryWeekSingle"_qs) + u' ' +
                                                               Strings::Format(u"Repeat_OnWeekdays"_qs, {days}) +
                                                               u", "_qs + Strings::Plural(u"Repeat_EndTimes"_qs, 5));

        RepeatRule yearly = Rule(RepeatUnit::Year, 3);
        yearly.EndOn = Date::FromYmd(2030, 5, 1);
        const QString monthDay = Quillmere::Tasks::App::Controls::CultureFormats::MonthDay(yearly.Start, *culture);
        const QString until =
            Quillmere::Tasks::App::Controls::CultureFormats::Format(*yearly.EndOn, u"d MMM yyyy", *culture);
        EXPECT_EQ(RepeatWords::Describe(&yearly, culture), Strings::Plural(u"Repeat_EveryYear"_qs, 3) + u' ' +
                                                               Strings::Format(u"Repeat_OnYearDate"_qs, {monthDay}) +
                                                               u", "_qs + Strings::Format(u"Repeat_Until"_qs, {until}));
        // A missing key reads as "[Key]" on both sides of the comparisons above, which would then
        // still match. Looking for a bracket catches that, and a brace betrays a placeholder left
        // unfilled.
        EXPECT_FALSE(RepeatWords::Describe(&yearly, culture).contains(u'['));
        EXPECT_FALSE(RepeatWords::Describe(&yearly, culture).contains(u'{'));
    }
}

TEST(RepeatWords, NullArgumentsAreNamed)
{
    const RepeatRule rule = Rule(RepeatUnit::Day, 1);
    // The exception is caught by hand because the test reads its parameter name. In both calls
    // just one argument is null, so the name can only point at that one.
    try {
        RepeatWords::Describe(nullptr, CultureOf(u"en-US"));
        ADD_FAILURE();
    } catch (const Quillmere::Foundation::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"rule"_qs);
    }
    try {
        RepeatWords::Describe(&rule, nullptr);
        ADD_FAILURE();
    } catch (const Quillmere::Foundation::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"culture"_qs);
    }
}
