/*
 * Writes dates from pattern strings using a culture's day and month names. PatternsOf supplies the
 * patterns for a culture, Format expands a pattern run by run, and Current picks the culture that
 * fits Qt's default locale. The pattern tables are built on first use and live until the program
 * ends, so references to them stay valid.
 */
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"

#include <QLocale>

namespace Quillmere::Tasks::App::Controls {

namespace {

// Rows are filled by position, so the order of the patterns in each row must follow the fields of
// CulturePatterns.
struct CultureRow {
    const char16_t* Name;
    CulturePatterns Patterns;
};

// Russian writes the month after a day number in the genitive ("5 мая") and alone in the nominative
// ("май 2026"); Format picks the form by whether the pattern has a day number.
const QList<CultureRow>& Table()
{
    // Quotes keep literal words from being read as fields: "d 'de' MMMM" needs them because the d
    // in "de" would otherwise become a day number.
    static const QList<CultureRow> table{
        {u"en-US",
         {QStringLiteral("MMMM d"), QStringLiteral("MMMM yyyy"), QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm tt"),
          0}},
        {u"ru-RU",
         {QStringLiteral("d MMMM"), QStringLiteral("MMMM yyyy"), QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm"),
          1}},
        {u"de-DE",
         {QStringLiteral("d. MMMM"), QStringLiteral("MMMM yyyy"), QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm"),
          1}},
        {u"es-ES",
         {QStringLiteral("d 'de' MMMM"), QStringLiteral("MMMM 'de' yyyy"), QStringLiteral("dd/MM/yyyy"),
          QStringLiteral("H:mm"), 1}},
        {u"fr-FR",
         {QStringLiteral("d MMMM"), QStringLiteral("MMMM yyyy"), QStringLiteral("dd/MM/yyyy"), QStringLiteral("HH:mm"),
          1}},
    };
    return table;
}

const CulturePatterns& InvariantPatterns()
{
    static const CulturePatterns patterns{QStringLiteral("MMMM dd"), QStringLiteral("yyyy MMMM"),
                                          QStringLiteral("MM/dd/yyyy"), QStringLiteral("HH:mm"), 0};
    return patterns;
}

// Gives at least 1 for a position inside the pattern, which keeps the callers' loops moving.
qsizetype RunLength(QStringView pattern, qsizetype at)
{
    qsizetype end = at;
    while (end < pattern.size() && pattern[end] == pattern[at])
        ++end;
    return end - at;
}

// Only d and dd count, since longer runs are weekday names. Quoted text is stepped through one
// character at a time so that the closing quote is noticed; thus "MMMM 'de' yyyy" has no day
// number.
bool HasDayNumber(QStringView pattern)
{
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        const qsizetype run = quoted ? 1 : RunLength(pattern, i);
        if (!quoted && c == u'd' && run <= 2)
            return true;
        i += run;
    }
    return false;
}

// Fills with zeros on the left but never cuts: 5 at width 2 gives "05".
QString Padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

const CulturePatterns& CultureFormats::PatternsOf(const Foundation::Culture& culture)
{
    // The name must match exactly; any other culture gets the invariant patterns.
    for (const CultureRow& row : Table())
        if (culture.Name() == QStringView(row.Name))
            return row.Patterns;
    return InvariantPatterns();
}

QString CultureFormats::Format(Foundation::Date date, QStringView pattern, const Foundation::Culture& culture)
{
    const bool genitive = HasDayNumber(pattern);
    // Months count from 1 but the name lists from 0.
    const int month = date.Month() - 1;
    QString text;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // Copies the text between the quotes: in "d 'de' MMMM" they stand at 2 and 5, so "de"
            // is added and reading resumes at 6. Without a closing quote the rest of the pattern
            // is literal, and i passes the end, which stops the loop.
            const qsizetype close = pattern.indexOf(u'\'', i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            text += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const qsizetype run = RunLength(pattern, i);
        if (c == u'd') {
            if (run == 1)
                text += QString::number(date.Day());
            else if (run == 2)
                text += Padded(date.Day(), 2);
            else if (run == 3)
                text += culture.AbbreviatedDayNames().value(date.DayOfWeek());
            else
                text += culture.DayNames().value(date.DayOfWeek());
        } else if (c == u'M') {
            if (run == 1)
                text += QString::number(date.Month());
            else if (run == 2)
                text += Padded(date.Month(), 2);
            else if (run == 3)
                text +=
                    (genitive ? culture.AbbreviatedMonthGenitiveNames() : culture.AbbreviatedMonthNames()).value(month);
            else
                text += (genitive ? culture.MonthGenitiveNames() : culture.MonthNames()).value(month);
        } else if (c == u'y') {
            // One or two letters give the last two digits, so 2026 becomes "26"; longer runs give
            // the whole year, padded to the run's length.
            text += run <= 2 ? Padded(date.Year() % 100, 2) : Padded(date.Year(), static_cast<int>(run));
        } else {
            // Everything else is copied unchanged, including the letters of time patterns: "HH:mm"
            // would come out as "HH:mm".
            text += pattern.mid(i, run);
        }
        i += run;
    }
    return text;
}

const Foundation::Culture& CultureFormats::Current()
{
    // A default-constructed QLocale is the application's default locale, or the system's when none
    // was set.
    const QLocale locale;
    const Foundation::Culture* culture = Foundation::Culture::Find(locale.bcp47Name());
    // A second try with the bare language code, such as "de", when the full tag finds nothing.
    if (!culture)
        culture = Foundation::Culture::Find(QLocale::languageToCode(locale.language(), QLocale::ISO639Part1));
    // The C locale gives the invariant culture even if a lookup found a match.
    return culture && locale.language() != QLocale::C ? *culture : Foundation::Culture::Invariant();
}

} // namespace Quillmere::Tasks::App::Controls
