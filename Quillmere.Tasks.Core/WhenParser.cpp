/*
 * Turns typed When text into a day, an evening or someday by trying a chain of readers in order.
 * Parse normalises the text and hands it to the named-word, relative-or-day and month-word steps;
 * the first one to claim it settles the result, even when that result is none, so ambiguous input
 * is not reinterpreted later. Text that all three decline goes, as typed, to the culture date
 * reader. Readings are worked out from today, and a day past 9999-12-31 gives none.
 */
#include "Quillmere.Tasks.Core/WhenParser.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/WhenCultureDate.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Quillmere::Tasks::Core {

using Foundation::Culture;
using Foundation::Date;

namespace {

// These values follow Next's day numbering and also index the culture's day-name lists, so Sunday
// must stay 0.
constexpr int Sunday = 0;
constexpr int Monday = 1;
constexpr int Saturday = 6;

// What one step makes of the text: it declines (the next step is tried) or claims it, with a reading or
// with none; a claim ends the parse.
struct Step {
    bool claimed = false;
    std::optional<WhenValue> value;
};

Step Decline()
{
    return {};
}
Step Claim(std::optional<WhenValue> value)
{
    return {true, std::move(value)};
}

// Each thread compiles its own copy of a pattern, so no pattern object is matched from two threads.
const QRegularExpression& DayOfMonthPattern()
{
    static thread_local const QRegularExpression pattern(QStringLiteral("^\\d{1,2}$"),
                                                         QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Groups 1 and 2 hold the English number and unit, groups 3 and 4 the Russian ones;
// TryRelativeOrDay relies on this numbering. Number and unit need not agree, so "in 1 weeks"
// matches.
const QRegularExpression& CountPattern()
{
    static thread_local const QRegularExpression pattern(
        QStringLiteral("^(?:in ([0-9]+) (days?|weeks?)|через ([0-9]+) (день|дня|дней|неделю|недели|недель))$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Groups 1 and 2 are day then word, groups 3 and 4 word then day. The whole text must match, so "5
// may 2025" is declined here and reaches ParseDate.
const QRegularExpression& MonthWordPattern()
{
    static thread_local const QRegularExpression pattern(
        QStringLiteral("^(?:([0-9]{1,2})\\s+([\\p{L}]+)\\.?|([\\p{L}]+)\\.?\\s+([0-9]{1,2}))$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

enum class Named { Today, Tomorrow, DayAfterTomorrow, Someday, Evening, Weekend, NextWeek };

// Only the kind is kept with the name, because the day it stands for changes with today and is
// worked out on each call of TryNamed.
struct FixedName {
    QString name;
    Named kind;
};

// The fixed English and Russian words, normalised once.
const QList<FixedName>& FixedNames()
{
    static const QList<FixedName> names = [] {
        const std::pair<const char*, Named> words[] = {
            {"today", Named::Today},
            {"сегодня", Named::Today},
            {"tomorrow", Named::Tomorrow},
            {"завтра", Named::Tomorrow},
            {"day after tomorrow", Named::DayAfterTomorrow},
            {"послезавтра", Named::DayAfterTomorrow},
            {"someday", Named::Someday},
            {"когда-нибудь", Named::Someday},
            {"evening", Named::Evening},
            {"this evening", Named::Evening},
            {"tonight", Named::Evening},
            {"вечером", Named::Evening},
            {"сегодня вечером", Named::Evening},
            {"this weekend", Named::Weekend},
            {"weekend", Named::Weekend},
            {"выходные", Named::Weekend},
            {"в выходные", Named::Weekend},
            {"next week", Named::NextWeek},
            {"на следующей неделе", Named::NextWeek},
            {"следующая неделя", Named::NextWeek},
        };
        QList<FixedName> list;
        for (const auto& [word, kind] : words)
            list.append({WhenParser::Normalize(QString::fromUtf8(word)), kind});
        return list;
    }();
    return names;
}

// Compares by value, so several names for one day count as one reading and do not make the text
// ambiguous.
void AppendDistinct(QList<WhenValue>& values, const WhenValue& value)
{
    if (!values.contains(value))
        values.append(value);
}

// Pairs each name with the value it has today, then looks for exact matches and, only if there are
// none, for prefixes. An exact match therefore wins over longer names that begin with it. When the
// matches give more than one distinct value the text is claimed without a reading: "to" begins
// today, tomorrow and tonight.
Step TryNamed(const QString& n, Date today, const Culture& culture)
{
    // Days left before the calendar ends; names that might step past it are left out so that
    // AddDays stays in range.
    const std::int64_t daysLeft = std::int64_t{Date::MaxDayNumber} - today.DayNumber();
    QList<std::pair<QString, WhenValue>> entries;
    for (const FixedName& fixed : FixedNames()) {
        switch (fixed.kind) {
        case Named::Today:
            entries.append({fixed.name, WhenValue::OnDate(today)});
            break;
        case Named::Tomorrow:
            if (daysLeft >= 1)
                entries.append({fixed.name, WhenValue::OnDate(today.AddDays(1))});
            break;
        case Named::DayAfterTomorrow:
            if (daysLeft >= 2)
                entries.append({fixed.name, WhenValue::OnDate(today.AddDays(2))});
            break;
        case Named::Someday:
            entries.append({fixed.name, WhenValue::SomedayValue()});
            break;
        case Named::Evening:
            entries.append({fixed.name, WhenValue::EveningOf(today)});
            break;
        case Named::Weekend:
            // Next moves one to seven days ahead, so seven remaining days are enough for any
            // weekday. On a Saturday this gives the following Saturday.
            if (daysLeft >= 7)
                entries.append({fixed.name, WhenValue::OnDate(WhenParser::Next(today, Saturday))});
            break;
        case Named::NextWeek:
            if (daysLeft >= 7)
                entries.append({fixed.name, WhenValue::OnDate(WhenParser::Next(today, Monday))});
            break;
        }
    }
    if (daysLeft >= 7) {
        for (const Culture* names : {&culture, &Culture::Invariant()}) {
            for (int day = Sunday; day <= Saturday; ++day) {
                const WhenValue value = WhenValue::OnDate(WhenParser::Next(today, day));
                entries.append({WhenParser::Normalize(names->DayNames().at(day)), value});
                entries.append({WhenParser::Normalize(names->AbbreviatedDayNames().at(day)), value});
                entries.append({WhenParser::Normalize(names->ShortestDayNames().at(day)), value});
            }
        }
    }

    QList<WhenValue> values;
    for (const auto& [name, value] : std::as_const(entries)) {
        if (name == n)
            AppendDistinct(values, value);
    }
    // A single letter can match a name exactly but is not tried as a prefix. Names with a space
    // need the whole phrase.
    if (values.isEmpty() && n.size() > 1) {
        for (const auto& [name, value] : std::as_const(entries)) {
            if (!name.contains(u' ') && name.startsWith(n))
                AppendDistinct(values, value);
        }
    }
    if (values.isEmpty())
        return Decline();
    return values.size() == 1 ? Claim(values.first()) : Claim(std::nullopt);
}

// The first day d on or after today within today's month and the twelve months after it.
std::optional<Date> DayOfMonthFrom(Date today, int d)
{
    int year = today.Year();
    int month = today.Month();
    // Months too short for d are skipped, not clamped: day 30 asked on 31 January 2025 gives 30
    // March. The year bound keeps FromYmd in range, and only there can the search end empty, as
    // for day 30 on 9999-12-31.
    for (int k = 0; k < 13 && year <= 9999; ++k) {
        if (d <= Date::DaysInMonth(year, month)) {
            const Date date = Date::FromYmd(year, month, d);
            if (date >= today)
                return date;
        }
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return std::nullopt;
}

Step TryRelativeOrDay(const QString& n, Date today)
{
    if (DayOfMonthPattern().match(n).hasMatch()) {
        // Digits of other scripts match the pattern but are not read as a day.
        int d = 0;
        for (QChar c : n) {
            if (c < u'0' || c > u'9')
                return Claim(std::nullopt);
            d = d * 10 + (c.unicode() - u'0');
        }
        if (d < 1 || d > 31)
            return Claim(std::nullopt);
        const auto date = DayOfMonthFrom(today, d);
        return Claim(date ? std::optional(WhenValue::OnDate(*date)) : std::nullopt);
    }

    const QRegularExpressionMatch count = CountPattern().match(n);
    if (count.hasMatch()) {
        const bool english = count.hasCaptured(1);
        const QString countText = count.captured(english ? 1 : 3);
        const QString unit = count.captured(english ? 2 : 4);
        bool fits = false;
        const int value = countText.toInt(&fits, 10);
        if (!fits)
            return Claim(std::nullopt);
        const std::int64_t factor =
            unit.startsWith(QStringLiteral("week")) || unit.startsWith(QStringLiteral("недел")) ? 7 : 1;
        // Multiplied in 64 bits, since seven times a large int would overflow; the check below
        // then rejects the result before AddDays sees it.
        const std::int64_t days = factor * value;
        if (days > std::int64_t{Date::MaxDayNumber} - today.DayNumber())
            return Claim(std::nullopt);
        return Claim(WhenValue::OnDate(today.AddDays(days)));
    }

    // Text that starts like a count but does not fit the pattern ends here without a reading, so
    // "in may" reaches no later step.
    if (n.startsWith(QStringLiteral("in ")) || n.startsWith(QStringLiteral("через ")))
        return Claim(std::nullopt);
    return Decline();
}

// (year, month, day) with the day clamped to the month's length: 29 February of a common year is the 28th.
Date InYear(int year, int month, int day)
{
    return Date::FromYmd(year, month, std::min(day, Date::DaysInMonth(year, month)));
}

// The date in today's year, or in the next year when it is already past; none past 9999.
std::optional<Date> ThisOrNextYear(Date today, int month, int day)
{
    // Clamping is done anew for each year: 29 February asked on 2023-03-01 gives 2024-02-29, and
    // on 2024-03-01 gives 2025-02-28.
    const Date date = InYear(today.Year(), month, day);
    if (date >= today)
        return date;
    if (today.Year() == 9999)
        return std::nullopt;
    return InYear(today.Year() + 1, month, day);
}

// Takes a month word of two or more letters as a prefix, provided it points at one month. Text of
// the right shape is claimed whatever the outcome, so an unknown word beside a day does not go on
// to ParseDate.
Step TryMonthPrefix(const QString& n, Date today, const Culture& culture)
{
    const QRegularExpressionMatch match = MonthWordPattern().match(n);
    if (!match.hasMatch())
        return Decline();
    const bool dayFirst = match.hasCaptured(2);
    const QString word = match.captured(dayFirst ? 2 : 3);
    const QString dayText = match.captured(dayFirst ? 1 : 4);

    // Months whose names, in the culture or the invariant culture, begin with the word.
    unsigned candidates = 0;
    if (word.size() > 1) {
        for (const Culture* names : {&culture, &Culture::Invariant()}) {
            for (int month = 1; month <= 12; ++month) {
                for (const QStringList* list :
                     {&names->MonthNames(), &names->AbbreviatedMonthNames(), &names->MonthGenitiveNames(),
                      &names->AbbreviatedMonthGenitiveNames()}) {
                    // Each month has its own bit, 1 to 12, so several matching names of the same
                    // month are not an ambiguity.
                    if (WhenParser::Normalize(list->at(month - 1)).startsWith(word))
                        candidates |= 1u << month;
                }
            }
        }
    }
    // Clearing the lowest set bit leaves zero only when a single month matched. If "ma" matches
    // March and May, bits 3 and 5 give 40, and 40 & 39 is 32, so there is no reading.
    if (candidates == 0 || (candidates & (candidates - 1)) != 0)
        return Claim(std::nullopt);
    int month = 1;
    while ((candidates & (1u << month)) == 0)
        ++month;

    const int day = dayText.toInt();
    if (day < 1 || day > Date::DaysInMonth(2000, month)) // the month's length in a leap year
        return Claim(std::nullopt);
    const auto date = ThisOrNextYear(today, month, day);
    return Claim(date ? std::optional(WhenValue::OnDate(*date)) : std::nullopt);
}

// Digit runs decide whether a year was typed and whether the text can be a date without one.
std::optional<Date> ParseDate(const QString& typed, Date today, const Culture& culture)
{
    const QString text = typed.trimmed();
    static thread_local const QRegularExpression digitRuns(QStringLiteral("\\d+"),
                                                           QRegularExpression::UseUnicodePropertiesOption);
    bool yearPresent = false;
    bool tooLargeForDayOrMonth = false;
    for (const QRegularExpressionMatch& run : digitRuns.globalMatch(text)) {
        // Converted to code points because digits outside the basic plane take two QChars, which
        // would upset both the count and the values.
        const QList<uint> digits = run.captured().toUcs4();
        if (digits.size() == 4)
            yearPresent = true;
        if (digits.size() > 2) {
            tooLargeForDayOrMonth = true;
        } else {
            int value = 0;
            for (uint digit : digits)
                value = value * 10 + QChar::digitValue(char32_t(digit));
            if (value >= 32)
                tooLargeForDayOrMonth = true;
        }
    }
    // Without a four-digit run, a number too large for a day or month ends the parse: "5.5.99" has
    // no reading, while "5.5.25" passes and has its year ignored below.
    if (!yearPresent && tooLargeForDayOrMonth)
        return std::nullopt;

    const auto reading = WhenCultureDate::Read(text, culture);
    if (!reading)
        return std::nullopt;
    if (yearPresent && reading->FullYear)
        return Date::TryFromYmd(*reading->Year, reading->Month, reading->Day);
    // A short year is not taken: the date goes to this year, or the next when it is past.
    return ThisOrNextYear(today, reading->Month, reading->Day);
}

} // namespace

QString WhenParser::Normalize(const QString& text)
{
    // Lower-casing comes first so that a capital Ё is also folded by the replacement below.
    QString n = text.trimmed().toLower();
    n.replace(QChar(0x0451), QChar(0x0435)); // ё -> е
    // Text made of dots alone ends up empty, which Parse answers with none.
    while (n.endsWith(u'.'))
        n.chop(1);
    return n;
}

Date WhenParser::Next(Date date, int dayOfWeek)
{
    if (dayOfWeek < Sunday || dayOfWeek > Saturday)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("dayOfWeek"));
    // Adding 7 keeps the remainder from going negative: from Wednesday (3) to Monday (1) it is (1
    // - 3 + 7) % 7 = 5 days. Zero means the same weekday and becomes a full week.
    int offset = (dayOfWeek - date.DayOfWeek() + 7) % 7;
    if (offset == 0)
        offset = 7;
    return date.AddDays(offset);
}

std::optional<WhenValue> WhenParser::Parse(const QString& text, Date today, const Culture* culture)
{
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    const QString n = Normalize(text);
    if (n.isEmpty())
        return std::nullopt;
    Step step = TryNamed(n, today, *culture);
    if (!step.claimed)
        step = TryRelativeOrDay(n, today);
    if (!step.claimed)
        step = TryMonthPrefix(n, today, *culture);
    if (step.claimed)
        return step.value;
    // The typed text is passed instead of n, so the date reader sees its original dots and letter
    // case.
    const auto date = ParseDate(text, today, *culture);
    return date ? std::optional(WhenValue::OnDate(*date)) : std::nullopt;
}

} // namespace Quillmere::Tasks::Core
