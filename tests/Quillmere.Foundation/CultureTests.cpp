/*
 * Checks the culture data for dates: day and month names in several lengths, the genitive month
 * forms and the order of day, month and year. Culture::Find looks a culture up by name and answers
 * a pointer that is null when there is none, while Culture::FromLocale builds one from a QLocale.
 * The tests compare the looked-up cultures with a table of expected names, and hold the two routes
 * against each other for the invariant culture and Russian.
 */
#include "Quillmere.Foundation/Culture.h"
#include "tests/common/TestSupport.h"

using Quillmere::Foundation::Culture;
using Quillmere::Foundation::DateOrder;

namespace {

// Puts a list on one line, so that a whole set of names is compared, and shown on failure, as a
// single string.
QString Join(const QStringList& names)
{
    return names.join(u',');
}

} // namespace

// Matching ignores case (RU-ru) and takes an underscore for the hyphen (de_DE), and a bare
// language finds its culture (fr gives fr-FR). A known language with another region finds nothing:
// en-GB does not fall back to en-US.
TEST(Culture, FindsTheUiCulturesByNameOrLanguage)
{
    struct Case {
        const char16_t* name;
        const char* expected; // the culture's name, "" for invariant, "null" for none
    } cases[] = {
        {u"en-US", "en-US"}, {u"ru-RU", "ru-RU"}, {u"de-DE", "de-DE"}, {u"es-ES", "es-ES"}, {u"fr-FR", "fr-FR"},
        {u"RU-ru", "ru-RU"}, {u"de_DE", "de-DE"}, {u"fr", "fr-FR"},    {u"ES", "es-ES"},    {u"", ""},
        {u"it-IT", "null"},  {u"xx", "null"},     {u"en-GB", "null"},  {u"e", "null"},
    };
    for (const auto& c : cases) {
        const Culture* culture = Culture::Find(QStringView(c.name));
        // The text "null" keeps a failed lookup apart from the invariant culture, whose name is
        // empty.
        const QString shown = culture ? culture->Name() : QStringLiteral("null");
        EXPECT_EQ(shown, QString::fromLatin1(c.expected)) << QString::fromUtf16(c.name).toStdString();
    }
    // Pointers are compared, so both spellings must give the same object and not two equal ones.
    EXPECT_EQ(Culture::Find(u"ru-RU"), Culture::Find(u"ru"));
    EXPECT_EQ(Culture::Find(u""), &Culture::Invariant());
}

TEST(Culture, InvariantCultureIsEnglishMonthDayYear)
{
    const Culture& invariant = Culture::Invariant();
    EXPECT_TRUE(invariant.IsInvariant());
    EXPECT_EQ(invariant.Name(), QString());
    EXPECT_EQ(invariant.Order(), DateOrder::MonthDayYear);
    EXPECT_EQ(Join(invariant.DayNames()), QStringLiteral("Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday"));
    EXPECT_EQ(Join(invariant.AbbreviatedDayNames()), QStringLiteral("Sun,Mon,Tue,Wed,Thu,Fri,Sat"));
    EXPECT_EQ(Join(invariant.ShortestDayNames()), QStringLiteral("Su,Mo,Tu,We,Th,Fr,Sa"));
    EXPECT_EQ(invariant.MonthNames().size(), 12);
    EXPECT_EQ(invariant.MonthNames().first(), QStringLiteral("January"));
    EXPECT_EQ(invariant.AbbreviatedMonthNames().at(8), QStringLiteral("Sep"));
    // English has no separate genitive, yet these lists are filled with the ordinary names, so a
    // caller need not test for empty ones.
    EXPECT_EQ(invariant.MonthGenitiveNames(), invariant.MonthNames());
    EXPECT_EQ(invariant.AbbreviatedMonthGenitiveNames(), invariant.AbbreviatedMonthNames());
    EXPECT_EQ(Culture::FromLocale(QLocale::c()).DayNames(), invariant.DayNames());
    EXPECT_TRUE(Culture::FromLocale(QLocale::c()).IsInvariant());
}

TEST(Culture, UiCulturesCarryTheirNamesAndOrder)
{
    struct Case {
        const char16_t* name;
        DateOrder order;
        const char16_t* sunday;  // full, abbreviated, shortest
        const char16_t* monday;  // full, abbreviated, shortest
        const char16_t* january; // nominative full, abbreviated, genitive full
        const char16_t* may;     // nominative full, genitive full
    } cases[] = {
        {u"en-US", DateOrder::MonthDayYear, u"Sunday,Sun,Su", u"Monday,Mon,Mo", u"January,Jan,January", u"May,May"},
        {u"ru-RU", DateOrder::DayMonthYear, u"воскресенье,вс,вс", u"понедельник,пн,пн", u"январь,янв.,января",
         u"май,мая"},
        {u"de-DE", DateOrder::DayMonthYear, u"Sonntag,So.,So", u"Montag,Mo.,Mo", u"Januar,Jan,Januar", u"Mai,Mai"},
        {u"es-ES", DateOrder::DayMonthYear, u"domingo,dom,do", u"lunes,lun,lu", u"enero,ene,enero", u"mayo,mayo"},
        {u"fr-FR", DateOrder::DayMonthYear, u"dimanche,dim.,di", u"lundi,lun.,lu", u"janvier,janv.,janvier",
         u"mai,mai"},
    };
    for (const auto& c : cases) {
        const Culture* culture = Culture::Find(QStringView(c.name));
        ASSERT_NE(culture, nullptr);
        SCOPED_TRACE(culture->Name().toStdString());
        EXPECT_FALSE(culture->IsInvariant());
        EXPECT_EQ(culture->Order(), c.order);
        // Index 0 is Sunday and index 1 Monday in each culture of the table; checking both catches
        // a list that starts on another day.
        for (int day : {0, 1}) {
            const QString shown = QStringLiteral("%1,%2,%3")
                                      .arg(culture->DayNames().at(day), culture->AbbreviatedDayNames().at(day),
                                           culture->ShortestDayNames().at(day));
            EXPECT_EQ(shown, QString::fromUtf16(day == 0 ? c.sunday : c.monday));
        }
        EXPECT_EQ(QStringLiteral("%1,%2,%3")
                      .arg(culture->MonthNames().at(0), culture->AbbreviatedMonthNames().at(0),
                           culture->MonthGenitiveNames().at(0)),
                  QString::fromUtf16(c.january));
        // May is index 4. In Russian its two forms differ (май, мая), which shows that the
        // genitive list is not a mere copy.
        EXPECT_EQ(QStringLiteral("%1,%2").arg(culture->MonthNames().at(4), culture->MonthGenitiveNames().at(4)),
                  QString::fromUtf16(c.may));
        for (const QStringList* list :
             {&culture->DayNames(), &culture->AbbreviatedDayNames(), &culture->ShortestDayNames()})
            EXPECT_EQ(list->size(), 7);
        for (const QStringList* list : {&culture->MonthNames(), &culture->AbbreviatedMonthNames(),
                                        &culture->MonthGenitiveNames(), &culture->AbbreviatedMonthGenitiveNames()})
            EXPECT_EQ(list->size(), 12);
    }
}

TEST(Culture, OtherLanguagesTakeTwoLettersAsShortestNames)
{
    const Culture italian = Culture::FromLocale(QLocale(QLocale::Italian, QLocale::Italy));
    EXPECT_EQ(italian.Name(), QStringLiteral("it-IT"));
    EXPECT_EQ(italian.Order(), DateOrder::DayMonthYear);
    ASSERT_EQ(italian.ShortestDayNames().size(), 7);
    // Each shortest name must be the first two letters of the abbreviated name for the same day.
    for (int day = 0; day < 7; ++day) {
        EXPECT_EQ(italian.ShortestDayNames().at(day).size(), 2);
        EXPECT_TRUE(italian.AbbreviatedDayNames().at(day).startsWith(italian.ShortestDayNames().at(day)));
    }
    const Culture japanese = Culture::FromLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_EQ(japanese.Order(), DateOrder::YearMonthDay);
    const Culture russian = Culture::FromLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // For a language that both routes know, the locale route must give the same shortest names as
    // the lookup.
    EXPECT_EQ(russian.ShortestDayNames(), Culture::Find(u"ru-RU")->ShortestDayNames());
}
