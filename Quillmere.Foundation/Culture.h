#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Quillmere::Foundation {

// The order in which a culture writes the day, month and year of a numeric date.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

// The calendar words and date conventions of one culture: weekday names (full, abbreviated, shortest),
// month names (nominative and genitive, full and abbreviated) and the day/month/year order of its
// numeric dates. Typed-date parsing, the pickers and the lists read them.
//
// Full and abbreviated names come from Qt's locale data. Qt has no "shortest" weekday names (its
// narrow names are single letters), so the two-letter forms are kept in a table here for English,
// Russian, German, Spanish, French and the invariant culture; any other language takes the first two
// letters of its abbreviated names.
//
// Cultures are immutable values; the five UI cultures and the invariant culture are built once and may
// be read from any thread.
class Culture {
public:
    // The invariant culture: English names, month/day/year order, no name ("").
    static const Culture& Invariant();

    // A UI culture by its name ("en-US", "ru-RU", "de-DE", "es-ES", "fr-FR", also written with "_")
    // or its two-letter language ("en", "ru", "de", "es", "fr"), ignoring case; the empty name gives the
    // invariant culture. Any other name gives null.
    static const Culture* Find(QStringView name);

    // A culture for any Qt locale (QLocale::c() gives the invariant culture's data).
    static Culture FromLocale(const QLocale& locale);

    // "en-US" and the like; empty for the invariant culture.
    const QString& Name() const { return m_name; }
    bool IsInvariant() const { return m_invariant; }
    const QLocale& Locale() const { return m_locale; }

    // Seven names each, Sunday first.
    const QStringList& DayNames() const { return m_dayNames; }
    const QStringList& AbbreviatedDayNames() const { return m_abbreviatedDayNames; }
    const QStringList& ShortestDayNames() const { return m_shortestDayNames; }

    // Twelve names each, January first. Nominative names stand alone ("январь"); genitive names are the
    // form used after a day number ("5 января"). Languages without a genitive give the nominative.
    const QStringList& MonthNames() const { return m_monthNames; }
    const QStringList& AbbreviatedMonthNames() const { return m_abbreviatedMonthNames; }
    const QStringList& MonthGenitiveNames() const { return m_monthGenitiveNames; }
    const QStringList& AbbreviatedMonthGenitiveNames() const { return m_abbreviatedMonthGenitiveNames; }

    DateOrder Order() const { return m_order; }

private:
    Culture() = default;
    static Culture MakeInvariant();

    QString m_name;
    bool m_invariant = false;
    QLocale m_locale = QLocale::c();
    QStringList m_dayNames;
    QStringList m_abbreviatedDayNames;
    QStringList m_shortestDayNames;
    QStringList m_monthNames;
    QStringList m_abbreviatedMonthNames;
    QStringList m_monthGenitiveNames;
    QStringList m_abbreviatedMonthGenitiveNames;
    DateOrder m_order = DateOrder::MonthDayYear;
};

} // namespace Quillmere::Foundation
