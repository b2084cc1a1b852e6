/*
 * Builds one line of text from a repeat rule: Describe picks the after-completion phrase, or the
 * schedule phrase followed by its "on" part, then appends an end by count or by date. The
 * sentences come from the text table through Strings, while weekday names, dates and the choice of
 * grammar come from the culture passed in. The table of ordinal keys serves both the card's plain
 * words and the editor's words that agree with the weekday. Nothing is kept between calls.
 */
#include "Quillmere.Tasks.App/Controls/RepeatWords.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

namespace Quillmere::Tasks::App {

namespace {

using Tasks::Core::RepeatMode;
using Tasks::Core::RepeatRule;
using Tasks::Core::RepeatUnit;

// Cuts the culture name at its first hyphen, so "en-GB" and "EN" both give "en".
QString LanguageOf(const Foundation::Culture& culture)
{
    return culture.Name().section(u'-', 0, 0).toLower();
}

// The remainder keeps the sign in C++, hence the added 7: weekday 7 reads as 0 and -1 as 6.
QString DayName(const Foundation::Culture& culture, int weekday)
{
    return culture.DayNames().value(((weekday % 7) + 7) % 7);
}

struct PositionKeys {
    const char16_t* Plain;
    const char16_t* Feminine;
    const char16_t* Neuter;
};

// The table runs from first to fifth and then last, so position 2 is entry 1 and -1 is entry 5. It
// is static, so the returned reference stays valid.
const PositionKeys& KeysOf(int position)
{
    static const PositionKeys keys[] = {
        {u"RepeatEditor_PositionFirst.Content", u"RepeatEditor_PositionFirstFemale",
         u"RepeatEditor_PositionFirstNeuter"},
        {u"RepeatEditor_PositionSecond.Content", u"RepeatEditor_PositionSecondFemale",
         u"RepeatEditor_PositionSecondNeuter"},
        {u"RepeatEditor_PositionThird.Content", u"RepeatEditor_PositionThirdFemale",
         u"RepeatEditor_PositionThirdNeuter"},
        {u"RepeatEditor_PositionFourth.Content", u"RepeatEditor_PositionFourthFemale",
         u"RepeatEditor_PositionFourthNeuter"},
        {u"RepeatEditor_PositionFifth.Content", u"RepeatEditor_PositionFifthFemale",
         u"RepeatEditor_PositionFifthNeuter"},
        {u"RepeatEditor_PositionLast.Content", u"RepeatEditor_PositionLastFemale", u"RepeatEditor_PositionLastNeuter"},
    };
    if (position == -1)
        return keys[5];
    // 1..4 by number; anything else reads as the fifth.
    return position >= 1 && position <= 4 ? keys[position - 1] : keys[4];
}

} // namespace

QString RepeatWords::Describe(const RepeatRule* rule, const Foundation::Culture* culture)
{
    if (!rule)
        throw Foundation::ArgumentNullException(QStringLiteral("rule"));
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    QString text;
    if (rule->Mode == RepeatMode::AfterCompletion) {
        // No weekday or date part follows here; On is called for schedules only.
        text = AfterCompletion(*rule);
    } else {
        text = Schedule(*rule);
        const QString on = On(*rule, *culture);
        // A daily rule has no "on" part, and without this test its text would gain a trailing
        // space.
        if (!on.isEmpty())
            text += u' ' + on;
    }
    // A count takes precedence when the rule holds both ends.
    if (rule->EndAfter)
        text += QStringLiteral(", ") + Strings::Plural(QStringLiteral("Repeat_EndTimes"), *rule->EndAfter);
    else if (rule->EndOn)
        text += QStringLiteral(", ") +
                Strings::Format(QStringLiteral("Repeat_Until"),
                                {Controls::CultureFormats::Format(*rule->EndOn, u"d MMM yyyy", *culture)});
    return text;
}

QString RepeatWords::AfterCompletion(const RepeatRule& rule)
{
    // Indexed by the unit's numeric value, so the order must match the enum's; the mask keeps the
    // index within the four entries.
    static const char16_t* keys[] = {u"Repeat_AfterDay", u"Repeat_AfterWeek", u"Repeat_AfterMonth",
                                     u"Repeat_AfterYear"};
    return Strings::Plural(QString::fromUtf16(keys[static_cast<int>(rule.Unit) & 3]), rule.Interval);
}

QString RepeatWords::Schedule(const RepeatRule& rule)
{
    static const char16_t* single[] = {u"Repeat_EveryDaySingle", u"Repeat_EveryWeekSingle", u"Repeat_EveryMonthSingle",
                                       u"Repeat_EveryYearSingle"};
    static const char16_t* counted[] = {u"Repeat_EveryDay", u"Repeat_EveryWeek", u"Repeat_EveryMonth",
                                        u"Repeat_EveryYear"};
    const int unit = static_cast<int>(rule.Unit) & 3;
    // An interval of 1 has its own text, taken without a plural suffix. An interval of 2 in
    // English reads "Repeat_EveryWeek_Other" for weeks.
    if (rule.Interval == 1)
        return Strings::Get(QString::fromUtf16(single[unit]));
    return Strings::Plural(QString::fromUtf16(counted[unit]), rule.Interval);
}

QString RepeatWords::On(const RepeatRule& rule, const Foundation::Culture& culture)
{
    switch (rule.Unit) {
    case RepeatUnit::Week: {
        QList<int> days = rule.WeekdaysInOrder();
        // A weekly rule that names no weekdays falls on the weekday of its start.
        if (days.isEmpty())
            days.append(rule.Start.DayOfWeek());
        QStringList names;
        for (int day : days)
            names.append(DayName(culture, day));
        return Strings::Format(QStringLiteral("Repeat_OnWeekdays"), {Join(names)});
    }
    case RepeatUnit::Month: {
        // Both parts are needed for "the second Tuesday" and then win over MonthDay; with only one
        // of them the rule is described by its day of the month.
        if (rule.WeekOfMonth && rule.Weekday)
            return Strings::Format(QStringLiteral("Repeat_OnPosition"),
                                   {Position(*rule.WeekOfMonth), DayName(culture, *rule.Weekday)});
        // The start's day stands in for a missing MonthDay, and -1 means the last day of the
        // month.
        const int day = rule.MonthDay.value_or(rule.Start.Day());
        if (day == -1)
            return Strings::Get(QStringLiteral("Repeat_OnLastDay"));
        return Strings::Format(QStringLiteral("Repeat_OnMonthDay"), {MonthDay(day, culture)});
    }
    case RepeatUnit::Year:
        return Strings::Format(QStringLiteral("Repeat_OnYearDate"),
                               {Controls::CultureFormats::MonthDay(rule.Start, culture)});
    case RepeatUnit::Day:
        break;
    }
    return {};
}

QString RepeatWords::Position(int weekOfMonth)
{
    return Strings::Get(QString::fromUtf16(KeysOf(weekOfMonth).Plain));
}

QString RepeatWords::MonthDay(int day, const Foundation::Culture& culture)
{
    const QString number = QString::number(day);
    if (LanguageOf(culture) != u"en")
        return number;
    // The last two digits decide first, because 11 to 13 take "th": 13 gives "13th", but 23 goes
    // on to its last digit and gives "23rd".
    const int lastTwo = ((day % 100) + 100) % 100;
    if (lastTwo >= 11 && lastTwo <= 13)
        return number + QStringLiteral("th");
    switch (lastTwo % 10) {
    case 1:
        return number + QStringLiteral("st");
    case 2:
        return number + QStringLiteral("nd");
    case 3:
        return number + QStringLiteral("rd");
    default:
        return number + QStringLiteral("th");
    }
}

QString RepeatWords::Join(const QStringList& texts)
{
    if (texts.isEmpty())
        return {};
    if (texts.size() == 1)
        return texts.first();
    // All texts but the last form one argument, so for a, b and c the resource joins "a, b" with
    // "c".
    return Strings::Format(QStringLiteral("Repeat_JoinLast"),
                           {texts.mid(0, texts.size() - 1).join(QStringLiteral(", ")), texts.last()});
}

QString RepeatPositionText::For(int position, int weekday, const Foundation::Culture& culture)
{
    // Agreement is applied for a Russian culture only; in other languages, and for the remaining
    // Russian weekdays, the plain word is used.
    const PositionKeys& keys = KeysOf(position);
    if (LanguageOf(culture) == u"ru") {
        const int day = ((weekday % 7) + 7) % 7;
        if (day == 0)
            return Strings::Get(QString::fromUtf16(keys.Neuter));
        if (day == 3 || day == 5 || day == 6)
            return Strings::Get(QString::fromUtf16(keys.Feminine));
    }
    return Strings::Get(QString::fromUtf16(keys.Plain));
}

} // namespace Quillmere::Tasks::App
