/*
 * Drives a RepeatEditor through its own boxes, buttons and key events, then reads back the rule it
 * builds, its labels and its preview text. Each test first makes a UiLanguage, because the text
 * table and default locale are shared by the whole process and have to be in place before the
 * editor is built. Bind then gives the editor a rule or none, an anchor date, today's date and a
 * culture, and later box changes are expected to show in Rule() at once. The tests near the end
 * put a bound editor into a content dialog and follow the keyboard focus through it.
 */
#include "tests/Quillmere.Tasks.App/Controls/PickerTestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/NumberBox.h"
#include "Quillmere.Tasks.App/Controls/RepeatEditor.h"
#include "Quillmere.Tasks.App/Controls/RepeatWords.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <memory>

using namespace Quillmere::Tasks::App;
using Controls::RepeatEditor;
using PickerTestSupport::CultureOf;
using PickerTestSupport::UiLanguage;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Core::RepeatMode;
using Quillmere::Tasks::Core::RepeatRule;
using Quillmere::Tasks::Core::RepeatUnit;
using Quillmere::Testing::WaitUntil;

namespace {

// The last day of January in a leap year, so that adding one month has to clamp: there is no 31
// February, and the end date becomes the 29th.
const Date Today = Date::FromYmd(2024, 1, 31);
// Weekday number 3, counting from Sunday as 0. As the 29th it also gives the day box index 28 and
// the fifth week of the month, so one anchor checks several defaults.
const Date Wednesday = Date::FromYmd(2024, 5, 29);

// Asks whether the widget would be on screen if its window were. Most editors here are never
// shown, so isVisible() would be false for every part of them and could not tell a hidden row from
// a visible one.
bool Shown(const QWidget* widget)
{
    return widget->isVisibleTo(widget->window());
}

// Gives the ids in button order, which follows the culture's first day of the week and not a fixed
// day numbering.
QStringList PressedDays(const RepeatEditor& editor)
{
    QStringList ids;
    for (const QToolButton* button : editor.WeekdayButtons())
        if (button->isChecked())
            ids.append(Controls::Automation::Id(button));
    return ids;
}

// Sets neither a day of the month nor a week position. The caller adds MonthDay, or WeekOfMonth
// with Weekday, or binds the rule as it stands to see what the editor fills in.
RepeatRule Monthly(Date start)
{
    RepeatRule rule;
    rule.Mode = RepeatMode::Schedule;
    rule.Unit = RepeatUnit::Month;
    rule.Start = start;
    return rule;
}

} // namespace

// With no rule to show, every field takes a default from the anchor or from today, including the
// fields of rows that stay hidden. Those hidden values matter because they are what the user meets
// on switching to another kind.
TEST(RepeatEditor, BindingNoRuleEditsAWeeklyRuleOnTheAnchorsDay)
{
    UiLanguage language(QStringLiteral("en-US"));
    RepeatEditor editor;
    editor.Bind(std::nullopt, Wednesday, Today, CultureOf(u"en-US"));

    // The kind box runs 0 after completion, 1 daily, 2 weekly, 3 monthly, 4 yearly. The other
    // tests choose kinds by these indexes.
    EXPECT_EQ(editor.KindBox()->currentIndex(), 2);
    EXPECT_EQ(editor.IntervalBox()->Value(), 1.0);
    EXPECT_EQ(PressedDays(editor), QStringList{u"RepeatDay_wed"_qs});
    // The ids begin with the ten characters of "RepeatDay_", so mid(10) leaves the bare day, such
    // as "wed".
    QStringList order;
    for (const QToolButton* button : editor.WeekdayButtons())
        order.append(Controls::Automation::Id(button).mid(10));
    EXPECT_EQ(order, (QStringList{u"sun"_qs, u"mon"_qs, u"tue"_qs, u"wed"_qs, u"thu"_qs, u"fri"_qs, u"sat"_qs}));
    // DayNames() counts from Sunday. The button and the name share index 3 only because the en-US
    // week also begins on Sunday.
    EXPECT_EQ(Controls::Automation::Name(editor.WeekdayButtons().at(3)), CultureOf(u"en-US")->DayNames().at(3));
    EXPECT_GE(editor.WeekdayButtons().at(0)->minimumWidth(), 48);
    // Days 1 to 31 and then the last-day entry: day n sits at index n - 1, so the 29th is at 28
    // and the last day at 31.
    EXPECT_EQ(editor.DayBox()->count(), 32);
    EXPECT_EQ(editor.DayBox()->currentIndex(), 28);
    EXPECT_EQ(editor.DayBox()->itemText(31), Strings::Get(u"RepeatEditor_LastDay"_qs));
    // The 29th lies in the fifth week of its month.
    EXPECT_EQ(editor.PositionBox()->currentIndex(), 4);
    EXPECT_EQ(editor.WeekdayBox()->currentIndex(), 3);
    EXPECT_TRUE(editor.OnDayChoice()->isChecked());
    EXPECT_EQ(editor.EndBox()->currentIndex(), 0);
    EXPECT_EQ(editor.CountBox()->Value(), 10.0);
    // Today plus one month, the day clamped to February's length.
    EXPECT_EQ(editor.EndDatePicker()->date(), QDate(2024, 2, 29));
    EXPECT_TRUE(editor.RemindersBox()->isChecked());
    EXPECT_TRUE(editor.DeadlinesBox()->isChecked());

    // Visibility follows the kind and the end choice: weekly shows the day buttons and hides the
    // month rows, and an endless series hides both the count and the end date.
    EXPECT_TRUE(Shown(editor.WeekdayRow()));
    EXPECT_FALSE(Shown(editor.MonthRows()));
    EXPECT_TRUE(Shown(editor.ScheduleLabel()));
    EXPECT_FALSE(Shown(editor.UnitBox()));
    EXPECT_FALSE(Shown(editor.CountBox()));
    EXPECT_FALSE(Shown(editor.EndDatePicker()));
    EXPECT_EQ(editor.UnitLabel()->text(), Strings::Plural(u"RepeatEditor_CalendarWeeks"_qs, 1));
    // The hidden month, count and end-date values must not leak into the rule: it equals a plain
    // weekly rule on day 3.
    EXPECT_EQ(editor.Rule(), RepeatRule::Weekly(Wednesday, {3}));
    // The series starts after today: the preview shows its first three days.
    EXPECT_EQ(editor.PreviewText()->text(),
              Strings::Format(u"RepeatEditor_Next"_qs, {u"5/29/2024, 6/5/2024, 6/12/2024"_qs}));
}

// The same anchor under a culture whose week begins on Monday. Wednesday moves from index 3 to 2
// in the weekday box, while DayNames() and AbbreviatedDayNames() still count from Sunday, so
// Monday's name is read at index 1.
TEST(RepeatEditor, WeekOrderAndFirstDayFollowTheCulture)
{
    UiLanguage language(QStringLiteral("ru-RU"));
    RepeatEditor editor;
    editor.Bind(std::nullopt, Wednesday, Today, CultureOf(u"ru-RU"));
    EXPECT_EQ(Controls::Automation::Id(editor.WeekdayButtons().first()), u"RepeatDay_mon"_qs);
    EXPECT_EQ(Controls::Automation::Id(editor.WeekdayButtons().last()), u"RepeatDay_sun"_qs);
    EXPECT_EQ(editor.WeekdayButtons().first()->text(), CultureOf(u"ru-RU")->AbbreviatedDayNames().at(1));
    EXPECT_EQ(editor.WeekdayBox()->currentIndex(), 2);
    EXPECT_EQ(editor.WeekdayBox()->itemText(0), CultureOf(u"ru-RU")->DayNames().at(1));
    EXPECT_EQ(editor.EndDatePicker()->displayFormat(),
              Controls::CultureFormats::PatternsOf(*CultureOf(u"ru-RU")).ShortDate);
}

TEST(RepeatEditor, IntervalAndCountBoxesClampToWholeCounts)
{
    UiLanguage language(QStringLiteral("en-US"));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // What a typed or set double becomes in the rule. The fraction is dropped (2.7 gives 2) and
    // the result is held between 1 and 2147483647, so -0.5 gives 1 and 2147483648 gives
    // 2147483647. The limits have to be applied before the conversion, since C++ leaves casting an
    // out-of-range double to an integer undefined.
    const struct {
        double Value;
        std::int32_t Interval;
        // Empty for NaN alone: a count that is not a number sets no end, whereas an interval has
        // to have a value and falls back to 1.
        std::optional<std::int32_t> Count;
    } cases[] = {
        {2.7, 2, 2},
        {0, 1, 1},
        {-3, 1, 1},
        {-0.5, 1, 1},
        {nan, 1, std::nullopt},
        {2147483647, 2147483647, 2147483647},
        {2147483648.0, 2147483647, 2147483647},
        {1e300, 2147483647, 2147483647},
        {inf, 2147483647, 2147483647},
        {-inf, 1, 1},
    };
    RepeatEditor editor;
    editor.Bind(std::nullopt, Wednesday, Today, CultureOf(u"en-US"));
    // End choice 1 is "after a count". It has to be chosen for the count box to show and for its
    // value to reach EndAfter.
    editor.EndBox()->setCurrentIndex(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        editor.IntervalBox()->SetValue(c.Value);
        editor.CountBox()->SetValue(c.Value);
        const std::optional<RepeatRule> rule = editor.Rule();
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->Interval, c.Interval);
        EXPECT_EQ(rule->EndAfter, c.Count);
        // The label takes its plural from the clamped interval and not from the raw value: for -3
        // it is the form for 1.
        EXPECT_EQ(editor.UnitLabel()->text(), Strings::Plural(u"RepeatEditor_CalendarWeeks"_qs, c.Interval));
    }
    EXPECT_TRUE(Shown(editor.CountBox()));
    EXPECT_TRUE(Shown(editor.CountLabel()));

    // Typed text reaches the rule the same way.
    auto* edit = editor.IntervalBox()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // The box still holds the last case's value, so it is emptied before the keys arrive. No Enter
    // or focus change follows, so the rule has to pick up the text as it is typed.
    edit->clear();
    QTest::keyClicks(edit, "3.9");
    EXPECT_EQ(editor.Rule()->Interval, 3);
}

// In a rule, -1 means the last day or the last week of the month. The boxes show it as their final
// entry, index 31 for the day and 5 for the position, and have to turn it back into -1.
TEST(RepeatEditor, MonthlyLastDayAndLastPosition)
{
    UiLanguage language(QStringLiteral("en-US"));
    RepeatRule last = Monthly(Date::FromYmd(2024, 1, 10));
    last.MonthDay = -1;
    RepeatEditor editor;
    editor.Bind(last, Wednesday, Today, CultureOf(u"en-US"));
    EXPECT_EQ(editor.KindBox()->currentIndex(), 3);
    EXPECT_TRUE(Shown(editor.MonthRows()));
    EXPECT_FALSE(Shown(editor.WeekdayRow()));
    EXPECT_EQ(editor.DayBox()->currentIndex(), 31);
    // Binding a rule and reading it back without a change must give an equal rule. Otherwise,
    // opening the editor and accepting it would alter the task's series.
    EXPECT_EQ(editor.Rule(), last);
    // Without a week of month the position follows the start: the 10th is in the second week.
    EXPECT_EQ(editor.PositionBox()->currentIndex(), 1);

    // Day of month and week position exclude each other. Once the position is chosen, the rule
    // carries WeekOfMonth -1 and Weekday 5 (Friday in a week that begins on Sunday), and MonthDay
    // is empty.
    editor.PositionChoice()->setChecked(true);
    editor.PositionBox()->setCurrentIndex(5);
    editor.WeekdayBox()->setCurrentIndex(5);
    std::optional<RepeatRule> rule = editor.Rule();
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->WeekOfMonth, -1);
    EXPECT_EQ(rule->Weekday, 5);
    EXPECT_EQ(rule->MonthDay, std::nullopt);

    // The other direction: a bound last-Friday rule has to select the position choice by itself,
    // and its EndOn date has to select end choice 2 and show the date picker.
    RepeatRule lastFriday = Monthly(Date::FromYmd(2024, 1, 10));
    lastFriday.WeekOfMonth = -1;
    lastFriday.Weekday = 5;
    lastFriday.EndOn = Date::FromYmd(2024, 12, 31);
    RepeatEditor bound;
    bound.Bind(lastFriday, Wednesday, Today, CultureOf(u"en-US"));
    EXPECT_TRUE(bound.PositionChoice()->isChecked());
    EXPECT_EQ(bound.PositionBox()->currentIndex(), 5);
    EXPECT_EQ(bound.PositionBox()->itemText(5), Strings::Get(u"RepeatEditor_PositionLast.Content"_qs));
    EXPECT_EQ(bound.EndBox()->currentIndex(), 2);
    EXPECT_TRUE(Shown(bound.EndDatePicker()));
    EXPECT_EQ(bound.Rule(), lastFriday);
}

// Russian ordinals agree with the gender of the day's name: Wednesday is feminine, Sunday neuter,
// Monday masculine. The position box therefore has to rename its entries each time the weekday
// changes.
TEST(RepeatEditor, RussianPositionWordsAgreeWithTheWeekday)
{
    UiLanguage language(QStringLiteral("ru-RU"));
    RepeatEditor editor;
    editor.Bind(Monthly(Date::FromYmd(2024, 1, 1)), Wednesday, Today, CultureOf(u"ru-RU"));
    // Reads the entry afresh at each call, since its text changes with every weekday chosen below.
    const auto first = [&] { return editor.PositionBox()->itemText(0); };
    // Monday first: index 2 is Wednesday, 6 Sunday, 0 Monday.
    editor.WeekdayBox()->setCurrentIndex(2);
    EXPECT_EQ(first(), Strings::Get(u"RepeatEditor_PositionFirstFemale"_qs));
    EXPECT_EQ(editor.PositionBox()->itemText(5), Strings::Get(u"RepeatEditor_PositionLastFemale"_qs));
    editor.WeekdayBox()->setCurrentIndex(6);
    EXPECT_EQ(first(), Strings::Get(u"RepeatEditor_PositionFirstNeuter"_qs));
    editor.WeekdayBox()->setCurrentIndex(0);
    EXPECT_EQ(first(), Strings::Get(u"RepeatEditor_PositionFirst.Content"_qs));
    // Guards the checks above: if both keys gave the same text, they would pass without any
    // agreement taking place.
    EXPECT_NE(Strings::Get(u"RepeatEditor_PositionFirstFemale"_qs),
              Strings::Get(u"RepeatEditor_PositionFirst.Content"_qs));

    // Replaces the Russian table for the last two checks. It is destroyed before the outer
    // UiLanguage, so the default locale goes back to ru-RU first and then to what it was before
    // the test.
    UiLanguage english(QStringLiteral("en-US"));
    EXPECT_EQ(RepeatPositionText::For(1, 3, *CultureOf(u"en-US")),
              Strings::Get(u"RepeatEditor_PositionFirst.Content"_qs));
    EXPECT_EQ(RepeatPositionText::For(-1, 0, *CultureOf(u"en-US")),
              Strings::Get(u"RepeatEditor_PositionLast.Content"_qs));
}

// A weekly rule without a day has no date to fall on, so Rule() is empty and the preview line asks
// for a day instead of listing dates.
TEST(RepeatEditor, NoWeekdayGivesNoRuleAndAsksForADay)
{
    UiLanguage language(QStringLiteral("en-US"));
    RepeatEditor editor;
    editor.Bind(std::nullopt, Wednesday, Today, CultureOf(u"en-US"));
    QTest::mouseClick(editor.WeekdayButtons().at(5), Qt::LeftButton);
    // Friday joins the anchor's Wednesday, and the list comes in weekday order.
    EXPECT_EQ(editor.Rule()->Weekdays, (QList<int>{3, 5}));
    for (QToolButton* button : editor.WeekdayButtons())
        if (button->isChecked())
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(editor.Rule(), std::nullopt);
    EXPECT_EQ(editor.PreviewText()->text(), Strings::Get(u"RepeatEditor_ChooseDay"_qs));
    EXPECT_TRUE(Shown(editor.PreviewText()));
}

TEST(RepeatEditor, AfterCompletionAndYearlyLabels)
{
    UiLanguage language(QStringLiteral("en-US"));
    RepeatEditor editor;
    editor.Bind(std::nullopt, Wednesday, Today, CultureOf(u"en-US"));
    // Kind 0 counts from completion, so the unit comes from its own box (index 2 is months) and
    // there are no fixed dates to preview.
    editor.KindBox()->setCurrentIndex(0);
    editor.UnitBox()->setCurrentIndex(2);
    editor.IntervalBox()->SetValue(3);
    EXPECT_TRUE(Shown(editor.UnitBox()));
    EXPECT_FALSE(Shown(editor.ScheduleLabel()));
    EXPECT_FALSE(Shown(editor.WeekdayRow()));
    EXPECT_FALSE(Shown(editor.PreviewText()));
    // The entries of the unit box take the plural form for the interval, here 3, and not only the
    // entry that is selected.
    EXPECT_EQ(editor.UnitBox()->itemText(1), Strings::Plural(u"RepeatEditor_UnitWeeks"_qs, 3));
    EXPECT_EQ(editor.UnitLabel()->text(), Strings::Get(u"RepeatEditor_AfterCompletion"_qs));
    const std::optional<RepeatRule> rule = editor.Rule();
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->Mode, RepeatMode::AfterCompletion);
    EXPECT_EQ(rule->Unit, RepeatUnit::Month);
    EXPECT_EQ(rule->Interval, 3);
    // The bind pressed Wednesday's button, but a rule counted from completion must carry no day
    // from the hidden rows.
    EXPECT_TRUE(rule->Weekdays.isEmpty());
    EXPECT_EQ(rule->MonthDay, std::nullopt);

    editor.KindBox()->setCurrentIndex(4);
    // The interval is still 3, hence "years", and the day comes from the anchor, 29 May.
    EXPECT_EQ(editor.UnitLabel()->text(), u"years on May 29"_qs);
    EXPECT_EQ(editor.Rule()->Unit, RepeatUnit::Year);
    // A half-checked box has to count as off. QCheckBox::isChecked() is true in that state, so the
    // editor cannot rely on it alone here.
    editor.RemindersBox()->setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(editor.Rule()->Reminders);
}

// Before the first bind there is no anchor or culture to build a preview from, so a box change
// must leave the text empty. A bind that throws must not leave the editor deaf: the change after
// it has to produce a preview again.
TEST(RepeatEditor, InertUntilBoundAndAwakeAfterAFailedBind)
{
    UiLanguage language(QStringLiteral("en-US"));
    RepeatEditor editor;
    editor.KindBox()->setCurrentIndex(1);
    EXPECT_TRUE(editor.PreviewText()->text().isEmpty());
    EXPECT_THROW(editor.Bind(std::nullopt, Wednesday, Today, nullptr), Quillmere::Foundation::ArgumentNullException);
    editor.KindBox()->setCurrentIndex(4);
    EXPECT_FALSE(editor.PreviewText()->text().isEmpty());
}

// The words around the interval read as a phrase of the language for every unit and count: the words
// before the count agree with the unit's gender and the count's number.
TEST(RepeatEditor, TheIntervalRowReadsAsAPhraseOfTheLanguage)
{
    // The counts are picked where languages part: 21 is plural in German ("Alle 21 Tage") but
    // takes the singular in Russian ("Каждый 21 день"), while 25 takes the Russian genitive plural
    // ("дней").
    const struct {
        const char16_t* Language;
        int Kind; // 1 daily, 2 weekly, 3 monthly
        int Count;
        const char16_t* Phrase;
    } cases[] = {
        {u"de-DE", 3, 1, u"Jeden 1 Monat"},    {u"de-DE", 3, 2, u"Alle 2 Monate"},
        {u"de-DE", 2, 1, u"Jede 1 Woche"},     {u"de-DE", 2, 3, u"Alle 3 Wochen"},
        {u"de-DE", 1, 1, u"Jeden 1 Tag"},      {u"de-DE", 1, 21, u"Alle 21 Tage"},
        {u"en-US", 3, 1, u"Every 1 month"},    {u"en-US", 2, 2, u"Every 2 weeks"},
        {u"es-ES", 2, 1, u"Cada 1 semana"},    {u"es-ES", 3, 4, u"Cada 4 meses"},
        {u"fr-FR", 2, 1, u"Chaque 1 semaine"}, {u"fr-FR", 2, 2, u"Toutes les 2 semaines"},
        {u"fr-FR", 1, 5, u"Tous les 5 jours"}, {u"ru-RU", 2, 1, u"Каждую 1 неделю"},
        {u"ru-RU", 3, 2, u"Каждые 2 месяца"},  {u"ru-RU", 1, 21, u"Каждый 21 день"},
        {u"ru-RU", 1, 25, u"Каждые 25 дней"},
    };
    for (const auto& c : cases) {
        const QString phrase = QString::fromUtf16(c.Phrase);
        SCOPED_TRACE(phrase.toStdString());
        UiLanguage language(QString::fromUtf16(c.Language));
        RepeatEditor editor;
        editor.Bind(std::nullopt, Wednesday, Today, CultureOf(c.Language));
        editor.KindBox()->setCurrentIndex(c.Kind);
        editor.IntervalBox()->SetValue(c.Count);
        // Puts the row together as it is read on screen: the word before the box, the number in
        // it, the word after it. QString::number adds no group separators, whatever the locale.
        EXPECT_EQ(editor.ScheduleLabel()->text() + u' ' + QString::number(c.Count) + u' ' + editor.UnitLabel()->text(),
                  phrase);
    }

    // Past one, the row says what the card says of the rule, in every language.
    for (const char16_t* name : {u"en-US", u"de-DE", u"es-ES", u"fr-FR", u"ru-RU"}) {
        UiLanguage language(QString::fromUtf16(name));
        RepeatEditor editor;
        editor.Bind(std::nullopt, Wednesday, Today, CultureOf(name));
        for (const RepeatUnit unit : {RepeatUnit::Day, RepeatUnit::Week, RepeatUnit::Month}) {
            // Kinds 1 to 3 are the scheduled day, week and month, one above the unit's own value
            // because index 0 is the after-completion kind. Reordering either list breaks this
            // step.
            editor.KindBox()->setCurrentIndex(static_cast<int>(unit) + 1);
            // Covers the Russian plural groups: 2, 3 and 22 take one form, 5, 11 and 25 another,
            // and 21 and 101 the singular, though 11 also ends in 1.
            for (const int n : {2, 3, 5, 11, 21, 22, 25, 101}) {
                editor.IntervalBox()->SetValue(n);
                const std::optional<RepeatRule> rule = editor.Rule();
                ASSERT_TRUE(rule);
                const QString row =
                    editor.ScheduleLabel()->text() + u' ' + QString::number(n) + u' ' + editor.UnitLabel()->text();
                EXPECT_EQ(row, RepeatWords::Schedule(*rule)) << QString::fromUtf16(name).toStdString() << " " << n;
            }
        }
    }
}

// The word beside the count box has to be chosen again whenever the count changes. Russian needs
// more than a singular and a plural: 2 gives "раза" and 5 gives "раз".
TEST(RepeatEditor, TheCountLabelFollowsTheCount)
{
    const struct {
        const char16_t* Language;
        int Count;
        const char16_t* Label;
    } cases[] = {
        {u"en-US", 1, u"time"}, {u"en-US", 2, u"times"}, {u"es-ES", 1, u"vez"}, {u"es-ES", 3, u"veces"},
        {u"ru-RU", 2, u"раза"}, {u"ru-RU", 5, u"раз"},   {u"de-DE", 1, u"Mal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Language).toStdString() + " " + std::to_string(c.Count));
        UiLanguage language(QString::fromUtf16(c.Language));
        RepeatEditor editor;
        editor.Bind(std::nullopt, Wednesday, Today, CultureOf(c.Language));
        editor.EndBox()->setCurrentIndex(1);
        editor.CountBox()->SetValue(c.Count);
        EXPECT_EQ(editor.CountLabel()->text(), QString::fromUtf16(c.Label));
    }
}

// Tab walks the editor as it stands on the screen: row by row, and left to right within a row. The
// editor is made and bound in the list view and then borrowed by its dialog, as the lists show it.
TEST(RepeatEditor, TabFollowsThePlaceOnScreen)
{
    UiLanguage language(QStringLiteral("en-US"));
    QWidget view;
    view.resize(500, 400);
    auto* editor = new RepeatEditor(&view);
    // Hidden explicitly, so that showing the view does not show the editor in it: Qt leaves a
    // child alone once it has been hidden by a call.
    editor->hide();
    RepeatRule rule = RepeatRule::Weekly(Wednesday, {3});
    rule.EndAfter = 4; // the count box shows beside the end box
    editor->Bind(rule, Wednesday, Today, CultureOf(u"en-US"));
    Controls::ContentDialogRequest request;
    request.Title = u"Repeat"_qs;
    request.PrimaryButtonText = u"OK"_qs;
    request.CloseButtonText = u"Cancel"_qs;
    request.Body = editor;
    view.show();
    // Declared after the view, so the dialog is destroyed first, while the view it was made for
    // still exists.
    std::unique_ptr<QDialog> dialog(Controls::ContentDialogService::Create(&view, request));
    dialog->show();
    // QApplication::focusWidget() is null while no window of the application is active, so the key
    // events below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

    editor->KindBox()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> order{editor->KindBox()};
    // The limit only stops the walk if focus never comes back. It normally ends when Tab leaves
    // the editor or returns to the kind box.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (!focused || focused == editor->KindBox() || !editor->isAncestorOf(focused))
            break;
        order.append(focused);
    }
    // Every weekday button is reached, between the interval and the end box.
    const int firstDay = static_cast<int>(order.indexOf(editor->WeekdayButtons().first()));
    ASSERT_GE(firstDay, 0);
    // value() gives null past the end of the list, so a button that Tab missed fails its
    // comparison instead of stopping the run.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(order.value(firstDay + i), editor->WeekdayButtons().at(i)) << i;
    const int end = static_cast<int>(order.indexOf(editor->EndBox()));
    ASSERT_GE(end, 0);
    EXPECT_LT(firstDay, end);
    // Each step goes down a row, or right within its row.
    for (qsizetype i = 1; i < order.size(); ++i) {
        // Both places are mapped to the editor, since the widgets may sit in different inner
        // containers whose own coordinates cannot be compared.
        const QRect was(order[i - 1]->mapTo(editor, QPoint(0, 0)), order[i - 1]->size());
        const QRect is(order[i]->mapTo(editor, QPoint(0, 0)), order[i]->size());
        // Widgets share a row when their heights overlap, as boxes of different height on one line
        // do: spans 0 to 24 and 4 to 20 overlap, so the second must lie further right. A span
        // beginning at 30 is a new row and may start at any x.
        const bool sameRow = is.top() < was.bottom() && was.top() < is.bottom();
        EXPECT_TRUE(sameRow ? is.left() > was.left() : is.top() >= was.bottom())
            << Controls::Automation::Id(order[i - 1]).toStdString() << " then "
            << Controls::Automation::Id(order[i]).toStdString();
    }
}

// The repeat dialog opens with the keyboard on OK (Enter takes the rule); the first Tab goes to the
// editor's first field, the kind box, not on to Cancel, and Shift+Tab from there goes back to OK.
TEST(RepeatEditor, TheFirstTabInItsDialogReachesTheKindBox)
{
    UiLanguage language(QStringLiteral("en-US"));
    QWidget view;
    view.resize(500, 400);
    auto* editor = new RepeatEditor(&view);
    editor->hide();
    editor->Bind(RepeatRule::Weekly(Wednesday, {3}), Wednesday, Today, CultureOf(u"en-US"));
    Controls::ContentDialogRequest request;
    request.Title = u"Repeat"_qs;
    request.PrimaryButtonText = u"OK"_qs;
    request.CloseButtonText = u"Cancel"_qs;
    request.SecondaryButtonText = u"Delete"_qs;
    request.DefaultButton = Controls::ContentDialogButton::Primary;
    request.Body = editor;
    view.show();
    std::unique_ptr<QDialog> dialog(Controls::ContentDialogService::Create(&view, request));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QWidget* ok = dialog->findChild<QWidget*>(u"PrimaryButton"_qs);
    // Focus may settle only after the window becomes active, so the test waits for it. A Tab sent
    // too early would start from another widget.
    ASSERT_TRUE(WaitUntil([ok] { return QApplication::focusWidget() == ok; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor->KindBox());
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab, so the test
    // sends it in that form.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), ok);
}
