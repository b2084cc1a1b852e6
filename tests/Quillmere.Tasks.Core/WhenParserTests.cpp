/*
 * Checks how typed text turns into a date, an evening or a someday value, and how the date reader
 * beneath it splits up numeric and month-word dates. Two tables hold most of the cases: a row
 * names the text, the culture and, for the parser, the day that counts as today. A row's result is
 * flattened to a short string and compared with the expected one, so a wrong flag shows up as
 * plainly as a wrong date. The reader's table has no today, because reading yields only a month, a
 * day and perhaps a year, and the parser picks the actual date. Smaller tests cover argument
 * errors, the strict weekday step, normalization and the stored form.
 */
#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/WhenCultureDate.h"
#include "Quillmere.Tasks.Core/WhenParser.h"
#include "tests/common/TestSupport.h"

#include <optional>

using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::Culture;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Core::WhenCultureDate;
using Quillmere::Tasks::Core::WhenCultureDateReading;
using Quillmere::Tasks::Core::WhenParser;
using Quillmere::Tasks::Core::WhenValue;

namespace {

// Dereferences the parse result unchecked, so it takes only valid yyyy-MM-dd literals.
Date Iso(const char* text)
{
    return *Date::ParseIso(QString::fromLatin1(text));
}

// "none", "someday", "yyyy-MM-dd" or "yyyy-MM-dd evening".
QString Show(const std::optional<WhenValue>& value)
{
    // An absent result gets a word of its own, so it cannot be confused with a present value that
    // has nothing set, which shows as empty text.
    if (!value)
        return QStringLiteral("none");
    QString text = value->Date ? value->Date->ToIso() : QString();
    // The space is added only after a date. A value with both a date and someday would read
    // "2025-05-14 someday", which no row expects, so that mix fails its row.
    if (value->Someday)
        text += text.isEmpty() ? QStringLiteral("someday") : QStringLiteral(" someday");
    // Evening without a date would leave a leading space, as in " evening", and match no row.
    if (value->Evening)
        text += QStringLiteral(" evening");
    return text;
}

constexpr const char* NoCulture = "(none)";

// One row of the parser table. Today is part of the row, so the outcome does not depend on the
// real clock.
struct ParseCase {
    // UTF-16 literals carry the Cyrillic and accented words into QString without going through a
    // narrow encoding.
    const char16_t* text; // null: an absent text
    const char* today;
    const char* culture; // a culture name, or NoCulture for an absent culture
    // Written in the format of Show, so a change there must be matched in the rows.
    const char* expected;
};

// Wednesday 2025-05-14 unless stated; 9999-12-31 is a Friday.
const ParseCase ParseCases[] = {
    // Empty input
    {nullptr, "2025-05-14", "en-US", "none"},
    {u"", "2025-05-14", "en-US", "none"},
    {u"   ", "2025-05-14", "en-US", "none"},
    {u".", "2025-05-14", "en-US", "none"},
    {u" .. ", "2025-05-14", "en-US", "none"},
    // Named days, case and trailing dots
    {u"Today.", "2025-05-14", "en-US", "2025-05-14"},
    {u"  TOMORROW ", "2025-05-14", "en-US", "2025-05-15"},
    {u"today .", "2025-05-14", "en-US", "none"},
    {u"day after tomorrow", "2025-05-14", "en-US", "2025-05-16"},
    {u"day after", "2025-05-14", "en-US", "none"},
    {u"сегодня", "2025-05-14", "en-US", "2025-05-14"},
    {u"ЗАВТРА", "2025-05-14", "de-DE", "2025-05-15"},
    {u"послезавтра", "2025-05-14", "en-US", "2025-05-16"},
    {u"сёгодня", "2025-05-14", "ru-RU", "2025-05-14"},
    // Prefixes and ambiguity
    {u"to", "2025-05-14", "en-US", "none"},
    {u"tod", "2025-05-14", "en-US", "2025-05-14"},
    {u"tom", "2025-05-14", "en-US", "2025-05-15"},
    {u"ton", "2025-05-14", "en-US", "2025-05-14 evening"},
    {u"wee", "2025-05-14", "en-US", "2025-05-17"},
    {u"we", "2025-05-14", "en-US", "2025-05-21"},
    {u"t", "2025-05-14", "en-US", "none"},
    {u"m", "2025-05-14", "en-US", "none"},
    {u"next", "2025-05-14", "en-US", "none"},
    // Evening and someday
    {u"evening", "2025-05-14", "en-US", "2025-05-14 evening"},
    {u"tonight", "2025-05-14", "en-US", "2025-05-14 evening"},
    {u"this evening", "2025-05-14", "en-US", "2025-05-14 evening"},
    {u"вечером", "2025-05-14", "en-US", "2025-05-14 evening"},
    {u"Сегодня вечером", "2025-05-14", "ru-RU", "2025-05-14 evening"},
    {u"someday", "2025-05-14", "en-US", "someday"},
    {u"когда", "2025-05-14", "ru-RU", "someday"},
    {u"Когда-Нибудь", "2025-05-14", "en-US", "someday"},
    // Weekend, next week and weekdays
    {u"weekend", "2025-05-17", "en-US", "2025-05-24"},
    {u"this weekend", "2025-05-14", "en-US", "2025-05-17"},
    {u"в выходные", "2025-05-14", "ru-RU", "2025-05-17"},
    {u"monday", "2025-05-12", "en-US", "2025-05-19"},
    {u"next week", "2025-05-12", "en-US", "2025-05-19"},
    {u"на следующей неделе", "2025-05-14", "en-US", "2025-05-19"},
    {u"mo", "2025-05-14", "en-US", "2025-05-19"},
    {u"mond", "2025-05-14", "en-US", "2025-05-19"},
    {u"Wednesday", "2025-05-14", "en-US", "2025-05-21"},
    {u"fri", "2025-05-14", "en-US", "2025-05-16"},
    {u"пн", "2025-05-14", "ru-RU", "2025-05-19"},
    {u"пн", "2025-05-14", "en-US", "none"},
    {u"воскресенье", "2025-05-14", "ru-RU", "2025-05-18"},
    {u"friday", "2025-05-14", "ru-RU", "2025-05-16"},
    {u"di", "2025-05-14", "de-DE", "2025-05-20"},
    {u"di", "2025-05-14", "fr-FR", "2025-05-18"},
    {u"Mo.", "2025-05-14", "de-DE", "2025-05-19"},
    {u"ma", "2025-05-14", "es-ES", "2025-05-20"},
    {u"miércoles", "2025-05-14", "es-ES", "2025-05-21"},
    {u"sam.", "2025-05-14", "fr-FR", "2025-05-17"},
    {u"sa", "2025-05-14", "", "2025-05-17"},
    // Day of the month
    {u"31", "2025-04-30", "en-US", "2025-05-31"},
    {u"31", "2025-01-31", "en-US", "2025-01-31"},
    {u"30", "2025-02-10", "en-US", "2025-03-30"},
    {u"29", "2023-02-10", "en-US", "2023-03-29"},
    {u"29", "2024-02-10", "en-US", "2024-02-29"},
    {u"5", "2025-05-14", "en-US", "2025-06-05"},
    {u"07", "2025-05-14", "en-US", "2025-06-07"},
    {u"14", "2025-05-14", "en-US", "2025-05-14"},
    {u"1", "2025-12-31", "en-US", "2026-01-01"},
    {u"0", "2025-05-14", "en-US", "none"},
    {u"00", "2025-05-14", "en-US", "none"},
    {u"45", "2025-05-14", "en-US", "none"},
    {u"32", "2025-05-14", "en-US", "none"},
    {u"٣", "2025-05-14", "en-US", "none"},
    {u"31", "9999-12-30", "en-US", "9999-12-31"},
    {u"30", "9999-12-31", "en-US", "none"},
    // Counts
    {u"in 2 weeks", "2025-05-14", "en-US", "2025-05-28"},
    {u"In 2 Week", "2025-05-14", "en-US", "2025-05-28"},
    {u"in 10 weeks", "2025-05-14", "en-US", "2025-07-23"},
    {u"in 1 day", "2025-05-14", "en-US", "2025-05-15"},
    {u"in 0 days", "2025-05-14", "en-US", "2025-05-14"},
    {u"через 3 дня", "2025-05-14", "en-US", "2025-05-17"},
    {u"через 2 недели", "2025-05-14", "ru-RU", "2025-05-28"},
    {u"через 1 день", "2025-05-14", "ru-RU", "2025-05-15"},
    {u"in 3 months", "2025-05-14", "en-US", "none"},
    {u"in two days", "2025-05-14", "en-US", "none"},
    {u"через месяц", "2025-05-14", "ru-RU", "none"},
    {u"in 2147483647 days", "2025-05-14", "en-US", "none"},
    {u"in 2147483648 days", "2025-05-14", "en-US", "none"},
    {u"in 99999999999999999999 weeks", "2025-05-14", "en-US", "none"},
    {u"in 306783378 weeks", "2025-05-14", "en-US", "none"},
    {u"in 1 day", "9999-12-30", "en-US", "9999-12-31"},
    {u"in 2 days", "9999-12-30", "en-US", "none"},
    // A day and a month word
    {u"5 may", "2025-05-14", "en-US", "2026-05-05"},
    {u"may 5", "2025-05-14", "en-US", "2026-05-05"},
    {u"may. 5", "2025-05-14", "en-US", "2026-05-05"},
    {u"5 May", "2025-05-05", "en-US", "2025-05-05"},
    {u"20 may", "2025-05-14", "en-US", "2025-05-20"},
    {u"20  Sept", "2025-05-14", "en-US", "2025-09-20"},
    {u"20 мая", "2025-05-14", "ru-RU", "2025-05-20"},
    {u"5 января", "2025-05-14", "ru-RU", "2026-01-05"},
    {u"5 мая", "2025-05-14", "en-US", "none"},
    {u"20 mai", "2025-05-14", "fr-FR", "2025-05-20"},
    {u"févr 3", "2025-05-14", "fr-FR", "2026-02-03"},
    {u"20 mayo", "2025-05-14", "es-ES", "2025-05-20"},
    {u"20 März", "2025-05-14", "de-DE", "2026-03-20"},
    {u"29 feb", "2025-01-10", "en-US", "2025-02-28"},
    {u"29 feb", "2025-03-01", "en-US", "2026-02-28"},
    {u"29 feb", "2027-03-01", "en-US", "2028-02-29"},
    {u"30 feb", "2025-01-10", "en-US", "none"},
    {u"0 may", "2025-01-10", "en-US", "none"},
    {u"5 ma", "2025-05-14", "en-US", "none"},
    {u"5 ма", "2025-05-14", "ru-RU", "none"},
    {u"5 m", "2025-05-14", "en-US", "none"},
    {u"31 dec", "9999-12-31", "en-US", "9999-12-31"},
    {u"30 dec", "9999-12-31", "en-US", "none"},
    // Dates in the culture's conventions
    {u"2024-02-29", "2025-05-14", "en-US", "2024-02-29"},
    {u"2023-02-29", "2025-05-14", "en-US", "none"},
    {u"12/05/99", "2025-05-14", "en-US", "none"},
    {u"5/20", "2025-05-14", "en-US", "2025-05-20"},
    {u"5/13", "2025-05-14", "en-US", "2026-05-13"},
    {u"2/29", "2025-01-10", "en-US", "2025-02-28"},
    {u"20.05", "2025-05-14", "ru-RU", "2025-05-20"},
    {u"20.05.", "2025-05-14", "de-DE", "2025-05-20"},
    {u"20.05.2030", "2025-05-14", "ru-RU", "2030-05-20"},
    {u"05/20/2030", "2025-05-14", "ru-RU", "2030-05-20"},
    {u"20/05/2030", "2025-05-14", "fr-FR", "2030-05-20"},
    {u"1.2.2026", "2025-05-14", "de-DE", "2026-02-01"},
    {u"2/1/2026", "2025-05-14", "en-US", "2026-02-01"},
    {u"1-2-2026", "2025-05-14", "es-ES", "2026-02-01"},
    {u"20.05.25", "2025-05-14", "ru-RU", "2025-05-20"},
    {u"13.05.31", "2025-05-14", "ru-RU", "2026-05-13"},
    {u" 5 May 2026 ", "2025-05-14", "en-US", "2026-05-05"},
    {u"May 5, 2026", "2025-05-14", "en-US", "2026-05-05"},
    {u"2026 May 5", "2025-05-14", "en-US", "2026-05-05"},
    {u"5 мая 2026", "2025-05-14", "ru-RU", "2026-05-05"},
    {u"5 May 2026", "2025-05-14", "ru-RU", "2026-05-05"},
    {u"1. Februar 2026", "2025-05-14", "de-DE", "2026-02-01"},
    {u"5 mayo 2026", "2025-05-14", "es-ES", "2026-05-05"},
    {u"5/20/2026 10:30", "2025-05-14", "en-US", "2026-05-20"},
    {u"5/20 10:45", "2025-05-14", "en-US", "none"},
    {u"20 05", "2025-05-14", "ru-RU", "2025-05-20"},
    {u"20 05", "2025-05-14", "en-US", "none"},
    {u"13/13", "2025-05-14", "en-US", "none"},
    {u"2025", "2025-05-14", "en-US", "none"},
    {u"20..05", "2025-05-14", "ru-RU", "none"},
    {u"5/20", "9999-12-31", "en-US", "none"},
    {u"12/31/9999", "9999-12-31", "en-US", "9999-12-31"},
    // Near the end of the calendar
    {u"today", "9999-12-31", "en-US", "9999-12-31"},
    {u"tomorrow", "9999-12-31", "en-US", "none"},
    {u"to", "9999-12-31", "en-US", "none"},
    {u"tomorrow", "9999-12-30", "en-US", "9999-12-31"},
    {u"day after tomorrow", "9999-12-30", "en-US", "none"},
    {u"day after tomorrow", "9999-12-29", "en-US", "9999-12-31"},
    {u"fri", "9999-12-24", "en-US", "9999-12-31"},
    {u"fri", "9999-12-25", "en-US", "none"},
    {u"weekend", "9999-12-25", "en-US", "none"},
    {u"evening", "9999-12-31", "en-US", "9999-12-31 evening"},
    {u"someday", "9999-12-31", "en-US", "someday"},
};

} // namespace

// Dates without a year roll forward from today: "5" on 2025-05-14 gives 2025-06-05, while "14"
// gives the same day. A month too short for the day is skipped, so "31" on 2025-04-30 gives
// 2025-05-31. With a named month, 29 February falls back to the 28th in a common year, but "30
// feb" is refused. A weekday name moves a full week when today is that weekday: "Wednesday" on
// Wednesday the 14th gives the 21st.
TEST(WhenParser, ReadsTypedTextByTodayAndCulture)
{
    // Prefix rows need a single meaning: "tom" can only be tomorrow, but "to" fits today, tomorrow
    // and tonight and gives none. That holds on 9999-12-31 too, where tomorrow has no date. The
    // culture decides between short weekday names: "di" is Tuesday the 20th in German and Sunday
    // the 18th in French.
    for (const ParseCase& c : ParseCases) {
        // A null pointer stands for absent text and becomes a default QString. It must give none,
        // just as the blank rows do.
        const QString text = c.text ? QString::fromUtf16(c.text) : QString();
        // The rows share one assertion, so the trace is what tells which row failed. The arg call
        // with several arguments fills the markers in one pass, so a percent sign in the text
        // could not be taken for a marker.
        SCOPED_TRACE(QStringLiteral("'%1' on %2 in '%3'")
                         .arg(text, QString::fromLatin1(c.today), QString::fromLatin1(c.culture))
                         .toStdString());
        const Culture* culture = Culture::Find(QString::fromLatin1(c.culture));
        // Stops the whole test at a culture name that is not found. Going on would make the parser
        // throw for a null culture and hide the real cause.
        ASSERT_NE(culture, nullptr);
        // Results past 9999-12-31 must come back as none and not as an exception. The row with
        // 306783378 weeks amounts to 2147483646 days, one below the largest 32-bit int, so it
        // tests the end of the calendar, while 2147483648 days tests a count that no longer fits
        // such an int.
        EXPECT_EQ(Show(WhenParser::Parse(text, Iso(c.today), culture)), QString::fromLatin1(c.expected));
    }
}

// Absent and empty texts are included because with a culture they simply give none. The culture
// check must therefore come before the shortcut for empty text.
TEST(WhenParser, MissingCultureFailsBeforeTheTextIsRead)
{
    const Culture* missing = Culture::Find(u"xx-XX");
    ASSERT_EQ(missing, nullptr);
    for (const QString& text : {QString(), QStringLiteral(""), QStringLiteral("today"), QStringLiteral("gibberish")}) {
        try {
            WhenParser::Parse(text, Iso("2025-05-14"), missing);
            // Reached only when the call returns normally. An exception of another type passes the
            // catch below and fails the test on its own.
            ADD_FAILURE() << "no error for " << text.toStdString();
        } catch (const ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), QStringLiteral("culture"));
            // The message does not contain the parameter name, which is carried separately.
            EXPECT_EQ(e.Message(), QStringLiteral("Value cannot be null."));
        }
    }
}

// The shapes are a plain date, a date with evening, and someday without a date. Comparing whole
// values also checks the flags that should stay off.
TEST(WhenParser, ResultsHaveOnlyTheThreeShapes)
{
    const Culture* culture = Culture::Find(u"en-US");
    const Date today = Iso("2025-05-14");
    EXPECT_EQ(WhenParser::Parse(QStringLiteral("tod"), today, culture), WhenValue::OnDate(today));
    // The braces fill Date, Someday and Evening in that order. The extra parentheses are needed
    // because the macro would otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ(WhenParser::Parse(QStringLiteral("evening"), today, culture), (WhenValue{today, false, true}));
    EXPECT_EQ(WhenParser::Parse(QStringLiteral("someday"), today, culture), (WhenValue{std::nullopt, true, false}));
}

// The step is one to seven days and not zero, which is what makes "monday" typed on a Monday mean
// next week.
TEST(WhenParser, NextIsStrictlyAfter)
{
    struct Case {
        const char* date;
        // Counts from 0 for Sunday to 6 for Saturday.
        int dayOfWeek;
        const char* expected;
    } cases[] = {
        {"2025-05-12", 1, "2025-05-19"}, // Monday to Monday: a week later
        {"2025-05-14", 6, "2025-05-17"}, // Wednesday to Saturday
        {"2025-05-17", 0, "2025-05-18"}, // Saturday to Sunday
        {"2025-05-18", 6, "2025-05-24"}, // Sunday to Saturday
        {"9999-12-24", 5, "9999-12-31"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhenParser::Next(Iso(c.date), c.dayOfWeek).ToIso(), QString::fromLatin1(c.expected)) << c.date;

    // 9999-12-31 is a Friday, so the next Monday would lie three days past the last date. Next
    // throws here, whereas Parse answers none for "fri" on 9999-12-25.
    EXPECT_THROW_MESSAGE(WhenParser::Next(Iso("9999-12-31"), 1), ArgumentOutOfRangeException,
                         QStringLiteral("The added or subtracted value results in an un-representable DateTime."));
    // The values just outside the range 0 to 6.
    for (int bad : {-1, 7}) {
        try {
            WhenParser::Next(Iso("2025-05-14"), bad);
            ADD_FAILURE() << bad;
        } catch (const ArgumentOutOfRangeException& e) {
            // Running off the calendar raises the same exception type, so the parameter name is
            // what shows that the weekday was rejected.
            EXPECT_EQ(e.ParamName(), QStringLiteral("dayOfWeek"));
        }
    }
}

// Folding the letter ё to е lets either spelling match one keyword, which the "сёгодня" row of the
// parser table relies on.
TEST(WhenParser, NormalizeFoldsCaseYoAndTrailingDots)
{
    EXPECT_EQ(WhenParser::Normalize(QString()), QString());
    EXPECT_EQ(WhenParser::Normalize(QStringLiteral("  ЁЛКА Ёж..")), QStringLiteral("елка еж"));
    // Spaces are trimmed before the dots and not again afterwards: "a . " becomes "a ." and then
    // "a ". The space left behind is why "today ." is not read as today.
    EXPECT_EQ(WhenParser::Normalize(QStringLiteral("a . ")), QStringLiteral("a "));
    // Text made of dots alone ends up empty, and the parser then treats it as no input.
    EXPECT_EQ(WhenParser::Normalize(QStringLiteral("...")), QString());
}

// The stored text holds a date or the word someday, and nothing about evening.
TEST(WhenValue, WhenDateIsTheStoredForm)
{
    EXPECT_EQ(WhenValue::SomedayValue().WhenDate(), QStringLiteral("someday"));
    EXPECT_EQ(WhenValue::OnDate(Iso("2025-01-02")).WhenDate(), QStringLiteral("2025-01-02"));
    // The year is padded to four digits, and the evening flag leaves no trace in the text.
    EXPECT_EQ(WhenValue::EveningOf(Iso("0001-01-01")).WhenDate(), QStringLiteral("0001-01-01"));
    // A value with neither a date nor someday has no stored form at all, which differs from an
    // empty string.
    EXPECT_FALSE(WhenValue{}.WhenDate().has_value());
    // Both sides store the same text, so equality has to look at the evening flag as well.
    EXPECT_NE(WhenValue::OnDate(Iso("2025-01-02")), WhenValue::EveningOf(Iso("2025-01-02")));
    EXPECT_NE(WhenValue::OnDate(Iso("2025-01-02")), WhenValue::OnDate(Iso("2025-01-03")));
}

namespace {

// One row of the reader table. Text must not be null here, as the test converts it without a
// check.
struct ReadingCase {
    const char16_t* text;
    const char* culture;
    const char* expected; // "M-D", "M-D Y" with the year as read ("*" marks a four-digit year), or "none"
};

// A reading of month 5, day 20 and year 2025 shows as "5-20 2025*" when the year was typed with
// four digits, and as "5-20 2025" when it was typed as 25.
QString ShowReading(const std::optional<WhenCultureDateReading>& r)
{
    if (!r)
        return QStringLiteral("none");
    QString text = QStringLiteral("%1-%2").arg(r->Month).arg(r->Day);
    if (r->Year)
        text += QStringLiteral(" %1%2").arg(*r->Year).arg(r->FullYear ? QStringLiteral("*") : QString());
    return text;
}

// When both orders fit, the culture's own wins: "1/2" is 2 January in en-US and 1 February in
// fr-FR. Two-digit years land in different centuries, 25 as 2025 and 75 as 1975. The day is
// checked against the year if there is one: "29.02.25" fails because 2025 is no leap year, while
// "29.02" passes and "31.04" does not. A time may follow a full date but must itself be valid, so
// 24:00 and 10:60 spoil the whole text.
const ReadingCase ReadingCases[] = {
    {u"5/20", "en-US", "5-20"},
    {u"20/5", "en-US", "none"},
    {u"20/5", "fr-FR", "5-20"},
    {u"5/20", "fr-FR", "5-20"}, // the culture's order fails; the invariant order reads it
    {u"1/2", "fr-FR", "2-1"},
    {u"1/2", "en-US", "1-2"},
    {u"2025-5-20", "ru-RU", "5-20 2025*"},
    {u"2025 / 05 / 20", "en-US", "5-20 2025*"},
    {u"20.05.25", "de-DE", "5-20 2025"},
    {u"20.05.75", "de-DE", "5-20 1975"},
    {u"29.02.25", "de-DE", "none"},
    {u"29.02.24", "de-DE", "2-29 2024"},
    {u"29.02", "de-DE", "2-29"},
    {u"31.04", "de-DE", "none"},
    {u"20, 05, 2025", "ru-RU", "5-20 2025*"},
    {u"20 мая", "ru-RU", "5-20"},
    {u"20 Май", "ru-RU", "5-20"},
    {u"20 янв. 2026", "ru-RU", "1-20 2026*"},
    {u"3 févr. 2026", "fr-FR", "2-3 2026*"},
    {u"3 Février", "fr-FR", "2-3"},
    {u"3 fevrier", "fr-FR", "none"},
    {u"3 sept", "es-ES", "9-3"},
    {u"3 Sep", "es-ES", "9-3"},
    {u"Mai 3 2026", "de-DE", "5-3 2026*"},
    {u"3 May 2026.", "en-US", "5-3 2026*"},
    {u"3 May 2026,", "en-US", "none"},
    {u"3 Mays", "en-US", "none"},
    {u"3 May June", "en-US", "none"},
    {u"3May", "en-US", "none"},
    {u"5/20/2026 9:05:30", "en-US", "5-20 2026*"},
    {u"5/20/2026 24:00", "en-US", "none"},
    {u"5/20/2026 10:60", "en-US", "none"},
    {u"5/20/2026 10:3", "en-US", "none"},
    {u"5/20/2026 10:30 5", "en-US", "none"},
    {u"10:30", "en-US", "none"},
    {u"5//20", "en-US", "none"},
    {u"5/20/2026/1", "en-US", "none"},
    {u"5/20/202", "en-US", "none"},
    {u"0/20", "en-US", "none"},
    {u"5/0", "en-US", "none"},
    {u"5/20/0000", "en-US", "none"},
    {u"5\u00A0/\u00A020", "en-US", "5-20"},
    {u"-5/20", "en-US", "none"},
    {u"５/２０", "en-US", "none"},
};

} // namespace

TEST(WhenCultureDate, ReadsTheStatedSubset)
{
    for (const ReadingCase& c : ReadingCases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(QStringLiteral("'%1' in %2").arg(text, QString::fromLatin1(c.culture)).toStdString());
        const Culture* culture = Culture::Find(QString::fromLatin1(c.culture));
        // Guards the dereference below, since Read takes the culture by reference.
        ASSERT_NE(culture, nullptr);
        EXPECT_EQ(ShowReading(WhenCultureDate::Read(text, *culture)), QString::fromLatin1(c.expected));
    }
}
