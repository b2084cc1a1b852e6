/*
 * Builds cultures: lists of day and month names, the order of day, month and year in a short date,
 * and the Qt locale behind them. The invariant culture is filled from fixed English names, the
 * others from Qt's locale data with a small table for the two-letter weekday names. Lookups by
 * name hand out cultures that are built once, on first use, and then shared, so callers get a
 * reference or pointer and own nothing.
 */
#include "Quillmere.Foundation/Culture.h"

#include <array>

namespace Quillmere::Foundation {

namespace {

// Two-letter weekday names, Sunday first. Qt's locale data has no such form.
struct ShortestNames {
    const char16_t* language;
    std::array<const char16_t*, 7> names;
};

// English must stay the first row: the invariant culture takes its two-letter names from index 0.
constexpr ShortestNames ShortestTable[] = {
    {u"en", {u"Su", u"Mo", u"Tu", u"We", u"Th", u"Fr", u"Sa"}},
    {u"ru", {u"вс", u"пн", u"вт", u"ср", u"чт", u"пт", u"сб"}},
    {u"de", {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"}},
    {u"es", {u"do", u"lu", u"ma", u"mi", u"ju", u"vi", u"sá"}},
    {u"fr", {u"di", u"lu", u"ma", u"me", u"je", u"ve", u"sa"}},
};

QStringList FromTable(const std::array<const char16_t*, 7>& names)
{
    QStringList list;
    for (const char16_t* name : names)
        list.append(QString::fromUtf16(name));
    return list;
}

// Qt numbers weekdays Monday 1 .. Sunday 7; ours run Sunday 0 .. Saturday 6.
int QtDay(int sundayFirst)
{
    return sundayFirst == 0 ? 7 : sundayFirst;
}

// Compares where each letter first stands in the pattern: "dd.MM.yyyy" gives 0, 3 and 6, so day
// first; "M/d/yy" has the month at 0 and the day at 2, so month first. The capital M matters, as a
// small m means minutes in Qt's patterns. A pattern lacking one of the three parts counts as month
// first.
DateOrder OrderOf(const QString& pattern)
{
    const qsizetype d = pattern.indexOf(u'd');
    const qsizetype m = pattern.indexOf(u'M');
    const qsizetype y = pattern.indexOf(u'y');
    if (d < 0 || m < 0 || y < 0)
        return DateOrder::MonthDayYear;
    if (y < m && y < d)
        return DateOrder::YearMonthDay;
    return d < m ? DateOrder::DayMonthYear : DateOrder::MonthDayYear;
}

// Drops trailing dots before cutting, so that a dot never takes the place of a letter: "lun."
// becomes "lu", and "k." becomes "k". A name shorter than two letters stays as it is.
QString TwoLetters(QString name)
{
    while (name.endsWith(u'.'))
        name.chop(1);
    return name.left(2);
}

} // namespace

Culture Culture::MakeInvariant()
{
    Culture culture;
    culture.m_invariant = true;
    culture.m_locale = QLocale::c();
    culture.m_dayNames = {QStringLiteral("Sunday"),    QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
                          QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                          QStringLiteral("Saturday")};
    culture.m_abbreviatedDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                                     QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                                     QStringLiteral("Sat")};
    culture.m_shortestDayNames = FromTable(ShortestTable[0].names);
    culture.m_monthNames = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                            QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                            QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                            QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    culture.m_abbreviatedMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    // English month names do not change inside a date, so both forms share one list.
    culture.m_monthGenitiveNames = culture.m_monthNames;
    culture.m_abbreviatedMonthGenitiveNames = culture.m_abbreviatedMonthNames;
    culture.m_order = DateOrder::MonthDayYear;
    return culture;
}

Culture Culture::FromLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return MakeInvariant();
    Culture culture;
    // Qt writes "de_DE"; the culture's name is "de-DE", and the part before the hyphen picks the
    // table row below.
    culture.m_name = locale.name().replace(u'_', u'-');
    culture.m_locale = locale;
    for (int day = 0; day < 7; ++day) {
        culture.m_dayNames.append(locale.dayName(QtDay(day), QLocale::LongFormat));
        culture.m_abbreviatedDayNames.append(locale.dayName(QtDay(day), QLocale::ShortFormat));
    }
    const QString language = culture.m_name.section(u'-', 0, 0);
    for (const ShortestNames& entry : ShortestTable) {
        if (language == QStringView(entry.language))
            culture.m_shortestDayNames = FromTable(entry.names);
    }
    // A language without a table row gets the first two letters of its abbreviated names. This has
    // to come after the loop that fills those.
    if (culture.m_shortestDayNames.isEmpty()) {
        for (const QString& name : culture.m_abbreviatedDayNames)
            culture.m_shortestDayNames.append(TwoLetters(name));
    }
    for (int month = 1; month <= 12; ++month) {
        // Qt's standalone form is the month on its own, its plain form the month within a date.
        // Russian tells them apart: "январь" alone, "января" after a day number.
        culture.m_monthNames.append(locale.standaloneMonthName(month, QLocale::LongFormat));
        culture.m_abbreviatedMonthNames.append(locale.standaloneMonthName(month, QLocale::ShortFormat));
        culture.m_monthGenitiveNames.append(locale.monthName(month, QLocale::LongFormat));
        culture.m_abbreviatedMonthGenitiveNames.append(locale.monthName(month, QLocale::ShortFormat));
    }
    culture.m_order = OrderOf(locale.dateFormat(QLocale::ShortFormat));
    return culture;
}

const Culture& Culture::Invariant()
{
    static const Culture invariant = MakeInvariant();
    return invariant;
}

const Culture* Culture::Find(QStringView name)
{
    struct Known {
        const char* name;
        Culture culture;
    };
    // Static, so the pointers handed out stay valid between calls and the locale data is read only
    // once.
    static const std::array<Known, 5> known = {{
        {"en-US", FromLocale(QLocale(QLocale::English, QLocale::UnitedStates))},
        {"ru-RU", FromLocale(QLocale(QLocale::Russian, QLocale::Russia))},
        {"de-DE", FromLocale(QLocale(QLocale::German, QLocale::Germany))},
        {"es-ES", FromLocale(QLocale(QLocale::Spanish, QLocale::Spain))},
        {"fr-FR", FromLocale(QLocale(QLocale::French, QLocale::France))},
    }};
    if (name.isEmpty())
        return &Invariant();
    QString wanted = name.toString();
    wanted.replace(u'_', u'-');
    for (const Known& entry : known) {
        const QLatin1String full(entry.name);
        // Matches the full name or its first two letters, ignoring case: "de", "DE_de" and "de-DE"
        // all find German. "de-AT" equals neither "de-DE" nor "de", so it ends in a null result,
        // which the caller must expect.
        if (wanted.compare(full, Qt::CaseInsensitive) == 0 || wanted.compare(full.left(2), Qt::CaseInsensitive) == 0)
            return &entry.culture;
    }
    return nullptr;
}

} // namespace Quillmere::Foundation
