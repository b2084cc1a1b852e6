/*
 * Checks the date pickers from the stored value to the answer. A test binds a picker to a fixed
 * today, a stored date and a culture, works its buttons, text box or calendar as a user would, and
 * reads what the picker emitted from a signal spy. The picker itself stores nothing for the
 * caller: it answers with a signal, and the bound value stays until the next Bind. Around this
 * stand checks of the day and weekday numbering, the number box and the culture formats the
 * pickers build on, and of what a screen reader gets from the calendar grid.
 */
#include "tests/Quillmere.Tasks.App/Controls/PickerTestSupport.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DayNumbers.h"
#include "Quillmere.Tasks.App/Controls/DeadlinePicker.h"
#include "Quillmere.Tasks.App/Controls/NumberBox.h"
#include "Quillmere.Tasks.App/Controls/PickerCalendar.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace Quillmere::Tasks::App;
using Controls::WhenChoice;
using PickerTestSupport::CultureOf;
using PickerTestSupport::UiLanguage;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Core::WhenValue;

namespace {

// A Wednesday in the middle of a month, handed to each Bind as the current day, so that "tomorrow"
// or "tonight" gives the same date whenever the tests run.
const Date Today = Date::FromYmd(2024, 5, 15);

// Expects a single emission and returns its value. With none it returns an empty choice, so the
// test fails by comparison and does not index an empty spy. The spy is left as it is; a test that
// goes on must clear it.
WhenChoice OnlyChoice(const QSignalSpy& spy)
{
    EXPECT_EQ(spy.count(), 1);
    return spy.isEmpty() ? WhenChoice{} : spy.first().first().value<WhenChoice>();
}

// Asks whether the widget would show if its window did. Most pickers here are never shown, and for
// them isVisible() would be false whatever the picker had decided.
bool Shown(const QWidget* widget)
{
    return widget->isVisibleTo(widget->window());
}

void Enter(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Return);
}

} // namespace

// Day numbers count from 0 at 1 January of year 1. Conversion from Qt is partial: an invalid QDate
// gives no date, and 31 December of year 0 is such a one, since Qt's calendar has no year 0.
TEST(DayNumbers, ConvertQtDatesAndWeekdays)
{
    using Controls::DayNumbers;
    EXPECT_EQ(DayNumbers::FromQDate(QDate(2024, 1, 1)), 738885);
    EXPECT_EQ(DayNumbers::ToQDate(738885), QDate(2024, 1, 1));
    EXPECT_EQ(DayNumbers::FromQDate(QDate(1, 1, 1)), 0);
    EXPECT_EQ(DayNumbers::ToQDate(0), QDate(1, 1, 1));
    EXPECT_EQ(DayNumbers::FromQDate(QDate(2024, 1, 1)), Date::FromYmd(2024, 1, 1).DayNumber());
    EXPECT_EQ(DayNumbers::ToDate(QDate(9999, 12, 31)), Date::MaxValue());
    EXPECT_EQ(DayNumbers::ToDate(QDate()), std::nullopt);
    EXPECT_EQ(DayNumbers::ToDate(QDate(0, 12, 31)), std::nullopt);

    // Qt counts Monday 1 to Sunday 7, the app Sunday 0 to Saturday 6. The two differ for Sunday
    // alone, so the rows take Sunday, both neighbours of it and a day in between.
    const struct {
        Qt::DayOfWeek Qt;
        int Weekday;
    } days[] = {{Qt::Sunday, 0}, {Qt::Monday, 1}, {Qt::Wednesday, 3}, {Qt::Saturday, 6}};
    for (const auto& day : days) {
        EXPECT_EQ(DayNumbers::FromQtDayOfWeek(day.Qt), day.Weekday);
        EXPECT_EQ(DayNumbers::ToQtDayOfWeek(day.Weekday), day.Qt);
    }
    // The way back also accepts 7 for Sunday, beyond the app's own range of 0 to 6.
    EXPECT_EQ(DayNumbers::ToQtDayOfWeek(7), Qt::Sunday);
    // 2024-01-01 was a Monday in both numberings.
    EXPECT_EQ(DayNumbers::FromQtDayOfWeek(static_cast<Qt::DayOfWeek>(QDate(2024, 1, 1).dayOfWeek())),
              Date::FromYmd(2024, 1, 1).DayOfWeek());
}

// An empty box has the value NaN, and emptying it by keyboard announces NaN through ValueChanged.
// Since NaN is unequal even to itself, the checks use isnan and not a comparison.
TEST(NumberBox, IsEmptyAsNaNAndReadsTypedNumbers)
{
    Controls::NumberBox box;
    QSignalSpy changed(&box, &Controls::NumberBox::ValueChanged);
    EXPECT_TRUE(std::isnan(box.Value()));
    auto* edit = box.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);

    QTest::keyClicks(edit, "2.7");
    EXPECT_EQ(box.Value(), 2.7);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_TRUE(std::isnan(changed.last().first().toDouble()));

    // A value set from code is not held to what is handy to type: a huge one shows in exponent
    // form, and infinity is kept as it is.
    box.SetValue(1e300);
    EXPECT_EQ(edit->text(), QStringLiteral("1e+300"));
    box.SetValue(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isinf(box.Value()));
    box.SetValue(std::nan(""));
    EXPECT_EQ(edit->text(), QString());
    // Setting NaN on an empty box is no change and must not signal. A plain "old != new" test
    // would be true for two NaNs and signal each time.
    const int before = changed.count();
    box.SetValue(std::nan(""));
    EXPECT_EQ(changed.count(), before);

    // A letter that can't be part of a number is refused as it is typed, so the box stays empty.
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(edit->text(), QString());
}

// Each row binds a fresh picker to one stored value and reads off the marks, the Clear button, the
// selection and the month shown. The expected page is the month of the stored date, or today's
// month when there is no date.
TEST(WhenPicker, BindingShowsTheMarksOfTheStoredWhen)
{
    UiLanguage language(QStringLiteral("en-US"));
    // A past day stored for the evening is marked as Today: 14 May with the evening lights the
    // Today mark and not the evening one, while 14 May without it lights neither. "someday" can be
    // cleared but selects no day, as it has no date.
    const struct Case {
        const char* Name;
        std::optional<QString> When;
        bool Evening;
        bool TodayMark, EveningMark, SomedayMark, Clear, Selection;
        QDate Page;
    } cases[] = {
        {"someday", QStringLiteral("someday"), false, false, false, true, true, false, QDate(2024, 5, 1)},
        {"nothing", std::nullopt, false, false, false, false, false, false, QDate(2024, 5, 1)},
        {"today", QStringLiteral("2024-05-15"), false, true, false, false, true, true, QDate(2024, 5, 1)},
        {"this evening", QStringLiteral("2024-05-15"), true, false, true, false, true, true, QDate(2024, 5, 1)},
        {"yesterday evening", QStringLiteral("2024-05-14"), true, true, false, false, true, true, QDate(2024, 5, 1)},
        {"yesterday", QStringLiteral("2024-05-14"), false, false, false, false, true, true, QDate(2024, 5, 1)},
        {"tomorrow", QStringLiteral("2024-05-16"), false, false, false, false, true, true, QDate(2024, 5, 1)},
        {"next month", QStringLiteral("2024-06-20"), false, false, false, false, true, true, QDate(2024, 6, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Controls::WhenPicker picker;
        picker.Bind(Today, c.When, c.Evening, std::nullopt, CultureOf(u"en-US"));
        EXPECT_EQ(Shown(picker.TodayMark()), c.TodayMark);
        EXPECT_EQ(Shown(picker.EveningMark()), c.EveningMark);
        EXPECT_EQ(Shown(picker.SomedayMark()), c.SomedayMark);
        // The mark is a picture, so the button must tell the same thing in words through its item
        // status, which is empty when the mark is hidden.
        EXPECT_EQ(Controls::Automation::ItemStatus(picker.TodayButton()), c.TodayMark ? u"selected"_qs : QString());
        EXPECT_EQ(Controls::Automation::ItemStatus(picker.EveningButton()), c.EveningMark ? u"selected"_qs : QString());
        EXPECT_EQ(Shown(picker.ClearButton()), c.Clear);
        EXPECT_EQ(picker.ShowsSelection(), c.Selection);
        EXPECT_EQ(QDate(picker.Calendar()->yearShown(), picker.Calendar()->monthShown(), 1), c.Page);
        // Without a stored reminder the row is hidden and the button to add one is offered, but
        // the time box is already filled with 12:00.
        EXPECT_FALSE(Shown(picker.ReminderRow()));
        EXPECT_TRUE(Shown(picker.AddReminderButton()));
        EXPECT_EQ(picker.ReminderBox()->text(), u"12:00"_qs);
        EXPECT_EQ(picker.Calendar()->firstDayOfWeek(), Qt::Sunday);
    }
}

// The picker is bound to 20 May with a reminder at 08:00, and the reminder must come back in every
// answer, even where the date is cleared. Answering does not move the bound day: after all the
// choices, a click on 20 May is still a click on the chosen day.
TEST(WhenPicker, ButtonsTypedPhrasesAndCalendarChoose)
{
    UiLanguage language(QStringLiteral("en-US"));
    Controls::WhenPicker picker;
    picker.Bind(Today, QStringLiteral("2024-05-20"), false, QStringLiteral("08:00"), CultureOf(u"en-US"));
    QSignalSpy chosen(&picker, &Controls::WhenPicker::Chosen);

    // Takes the one answer given since the last call and clears the spy, so that a second emission
    // from the same action is caught too.
    const auto take = [&] {
        const WhenChoice choice = OnlyChoice(chosen);
        chosen.clear();
        return choice;
    };
    QTest::mouseClick(picker.TodayButton(), Qt::LeftButton);
    EXPECT_EQ(take(), (WhenChoice{WhenValue::OnDate(Today), u"08:00"_qs}));
    QTest::mouseClick(picker.EveningButton(), Qt::LeftButton);
    EXPECT_EQ(take(), (WhenChoice{WhenValue::EveningOf(Today), u"08:00"_qs}));
    QTest::mouseClick(picker.SomedayButton(), Qt::LeftButton);
    EXPECT_EQ(take(), (WhenChoice{WhenValue::SomedayValue(), u"08:00"_qs}));
    // Clear takes away the date alone; the answer has no date and still has the reminder.
    QTest::mouseClick(picker.ClearButton(), Qt::LeftButton);
    EXPECT_EQ(take(), (WhenChoice{std::nullopt, u"08:00"_qs}));

    QTest::keyClicks(picker.TextBox(), "tonight");
    Enter(picker.TextBox());
    EXPECT_EQ(take(), (WhenChoice{WhenValue::EveningOf(Today), u"08:00"_qs}));
    picker.TextBox()->clear();
    QTest::keyClicks(picker.TextBox(), "someday");
    Enter(picker.TextBox());
    EXPECT_EQ(take(), (WhenChoice{WhenValue::SomedayValue(), u"08:00"_qs}));
    picker.TextBox()->clear();
    // A phrase that can't be read gives no answer, and the text is left in the box for the user to
    // mend.
    QTest::keyClicks(picker.TextBox(), "the day after never");
    Enter(picker.TextBox());
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(picker.TextBox()->text(), u"the day after never"_qs);

    // The calendar answers the user's clicks; a click on the chosen day is a deselection.
    Q_EMIT picker.Calendar()->clicked(QDate(2024, 5, 20));
    EXPECT_EQ(chosen.count(), 0);
    // The signal is emitted by hand, which tests the picker's handling of it without having to
    // find the cell of the day on screen.
    Q_EMIT picker.Calendar()->clicked(QDate(2024, 5, 22));
    EXPECT_EQ(take(), (WhenChoice{WhenValue::OnDate(Date::FromYmd(2024, 5, 22)), u"08:00"_qs}));
}

// A reminder needs a day, so adding one to "someday" moves the mark to Today at once. That is a
// preview: no answer is sent until the time is confirmed with Enter.
TEST(WhenPicker, AddingAReminderWithoutADateAnswersToday)
{
    UiLanguage language(QStringLiteral("en-US"));
    Controls::WhenPicker picker;
    picker.Bind(Today, QStringLiteral("someday"), false, std::nullopt, CultureOf(u"en-US"));
    QSignalSpy chosen(&picker, &Controls::WhenPicker::Chosen);

    QTest::mouseClick(picker.AddReminderButton(), Qt::LeftButton);
    EXPECT_TRUE(Shown(picker.ReminderRow()));
    EXPECT_TRUE(Shown(picker.DoneButton()));
    EXPECT_FALSE(Shown(picker.AddReminderButton()));
    EXPECT_TRUE(Shown(picker.TodayMark()));
    EXPECT_EQ(Controls::Automation::ItemStatus(picker.TodayButton()), u"selected"_qs);
    EXPECT_FALSE(Shown(picker.SomedayMark()));
    // The suggested time is selected, so what the user types next replaces it and is not added to
    // it.
    EXPECT_EQ(picker.ReminderBox()->selectedText(), u"12:00"_qs);
    EXPECT_EQ(chosen.count(), 0);

    // An unreadable time stays for correction, selected.
    QTest::keyClicks(picker.ReminderBox(), "25:99");
    Enter(picker.ReminderBox());
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(picker.ReminderBox()->selectedText(), u"25:99"_qs);

    // The rejected text was left selected, so these keys replace it. The time is answered in
    // two-digit form, "9:30" as "09:30".
    QTest::keyClicks(picker.ReminderBox(), "9:30");
    Enter(picker.ReminderBox());
    EXPECT_EQ(OnlyChoice(chosen), (WhenChoice{WhenValue::OnDate(Today), u"09:30"_qs}));
}

// The stored evening belongs to 14 May, a day already past. Adding a reminder and pressing Done
// must keep that day, not move it to today, but answers it as a plain date with the suggested
// 12:00.
TEST(WhenPicker, AReminderOnAPastEveningKeepsTheDayWithoutTheEvening)
{
    UiLanguage language(QStringLiteral("en-US"));
    Controls::WhenPicker picker;
    const Date yesterday = Today.AddDays(-1);
    picker.Bind(Today, yesterday.ToIso(), true, std::nullopt, CultureOf(u"en-US"));
    QSignalSpy chosen(&picker, &Controls::WhenPicker::Chosen);
    QTest::mouseClick(picker.AddReminderButton(), Qt::LeftButton);
    QTest::mouseClick(picker.DoneButton(), Qt::LeftButton);
    EXPECT_EQ(OnlyChoice(chosen), (WhenChoice{WhenValue::OnDate(yesterday), u"12:00"_qs}));
}

TEST(WhenPicker, RemovingAReminder)
{
    UiLanguage language(QStringLiteral("en-US"));
    {
        // Nothing stored: the row only hides again.
        Controls::WhenPicker picker;
        picker.Bind(Today, std::nullopt, false, std::nullopt, CultureOf(u"en-US"));
        QSignalSpy chosen(&picker, &Controls::WhenPicker::Chosen);
        QTest::mouseClick(picker.AddReminderButton(), Qt::LeftButton);
        // A time that was typed but not confirmed is dropped with the row, and the box goes back
        // to 12:00 for the next time.
        picker.ReminderBox()->setText(u"7:00"_qs);
        QTest::mouseClick(picker.RemoveReminderButton(), Qt::LeftButton);
        EXPECT_EQ(chosen.count(), 0);
        EXPECT_FALSE(Shown(picker.ReminderRow()));
        EXPECT_EQ(picker.ReminderBox()->text(), u"12:00"_qs);
    }
    {
        Controls::WhenPicker picker;
        picker.Bind(Today, u"2024-05-20"_qs, false, u"08:00"_qs, CultureOf(u"en-US"));
        // A stored reminder opens the row by itself, with its own time in place of the suggested
        // one.
        EXPECT_TRUE(Shown(picker.ReminderRow()));
        EXPECT_EQ(picker.ReminderBox()->text(), u"08:00"_qs);
        QSignalSpy chosen(&picker, &Controls::WhenPicker::Chosen);
        // Here there is something to remove, so the answer comes at once, without Done: the same
        // date and no reminder.
        QTest::mouseClick(picker.RemoveReminderButton(), Qt::LeftButton);
        EXPECT_EQ(OnlyChoice(chosen), (WhenChoice{WhenValue::OnDate(Date::FromYmd(2024, 5, 20)), std::nullopt}));
    }
}

TEST(WhenPicker, NullCultureFailsBeforeAnythingChangesAndEscapeDismisses)
{
    UiLanguage language(QStringLiteral("en-US"));
    Controls::WhenPicker picker;
    picker.Bind(Today, u"someday"_qs, false, std::nullopt, CultureOf(u"ru-RU"));
    // Caught by hand, since the name of the argument in the exception is checked as well as its
    // type.
    try {
        picker.Bind(Today, std::nullopt, false, u"08:00"_qs, nullptr);
        ADD_FAILURE() << "Bind took a null culture";
    } catch (const Quillmere::Foundation::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"culture"_qs);
    }
    // These three come from the first Bind. Had the failed one got part of the way, the missing
    // date would have taken off the someday mark or the 08:00 would have opened the reminder row.
    // The week starts on Monday, as the bound ru-RU culture has it, although the UI language is
    // en-US.
    EXPECT_TRUE(Shown(picker.SomedayMark()));
    EXPECT_FALSE(Shown(picker.ReminderRow()));
    EXPECT_EQ(picker.Calendar()->firstDayOfWeek(), Qt::Monday);

    QSignalSpy dismissed(&picker, &Controls::WhenPicker::Dismissed);
    QTest::keyClick(picker.TextBox(), Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);
}

// A deadline is a bare date: no evening, no someday and no reminder. The answer is an optional
// date, where an empty one means the deadline was cleared.
TEST(DeadlinePicker, TypedPhrasesCalendarAndClear)
{
    UiLanguage language(QStringLiteral("en-US"));
    Controls::DeadlinePicker picker;
    picker.Bind(Today, u"2024-06-03"_qs, CultureOf(u"en-US"));
    EXPECT_TRUE(picker.ShowsSelection());
    EXPECT_EQ(picker.Calendar()->monthShown(), 6);
    EXPECT_TRUE(Shown(picker.ClearButton()));
    QSignalSpy chosen(&picker, &Controls::DeadlinePicker::Chosen);
    const auto take = [&] {
        EXPECT_EQ(chosen.count(), 1);
        // A missing signal gives the lowest date and not an empty one, which would look just like
        // a cleared deadline.
        const auto day = chosen.isEmpty() ? std::optional<Date>(Date::MinValue())
                                          : chosen.first().first().value<std::optional<Date>>();
        chosen.clear();
        return day;
    };

    // "someday" names no date, so it gives no answer. The text stays in the box and has to be
    // cleared before the next phrase is typed.
    QTest::keyClicks(picker.TextBox(), "someday");
    Enter(picker.TextBox());
    EXPECT_EQ(chosen.count(), 0);
    picker.TextBox()->clear();
    // The phrase is accepted for its day alone: the evening is dropped and the answer is today.
    QTest::keyClicks(picker.TextBox(), "this evening");
    Enter(picker.TextBox());
    EXPECT_EQ(take(), std::optional(Today));
    picker.TextBox()->clear();
    QTest::keyClicks(picker.TextBox(), "tomorrow");
    Enter(picker.TextBox());
    EXPECT_EQ(take(), std::optional(Today.AddDays(1)));

    // 3 June is the bound deadline, so a click on it answers nothing, while the day next to it
    // does.
    Q_EMIT picker.Calendar()->clicked(QDate(2024, 6, 3));
    EXPECT_EQ(chosen.count(), 0);
    Q_EMIT picker.Calendar()->clicked(QDate(2024, 6, 4));
    EXPECT_EQ(take(), std::optional(Date::FromYmd(2024, 6, 4)));
    QTest::mouseClick(picker.ClearButton(), Qt::LeftButton);
    EXPECT_EQ(take(), std::nullopt);

    // With no deadline there is nothing to clear or select, and the calendar opens on the month of
    // today, May.
    Controls::DeadlinePicker empty;
    empty.Bind(Today, std::nullopt, CultureOf(u"en-US"));
    EXPECT_FALSE(empty.ShowsSelection());
    EXPECT_FALSE(Shown(empty.ClearButton()));
    EXPECT_EQ(empty.Calendar()->monthShown(), 5);
    EXPECT_THROW(empty.Bind(Today, std::nullopt, nullptr), Quillmere::Foundation::ArgumentNullException);
}

TEST(CultureFormats, WeekStartAndShortPatternsOfTheUiCultures)
{
    using Controls::CultureFormats;
    // Day and month are both one digit and differ, so the patterns show their order and their
    // padding: 3/5/2024 in en-US, 05.03.2024 in de-DE.
    const Date date = Date::FromYmd(2024, 3, 5);
    const struct {
        const char16_t* Culture;
        int FirstDay;
        const char16_t* ShortDate;
        const char16_t* MonthDay;
    } rows[] = {
        {u"en-US", 0, u"3/5/2024", u"March 5"},
        {u"ru-RU", 1, u"05.03.2024", nullptr},
        {u"de-DE", 1, u"05.03.2024", nullptr},
        {u"es-ES", 1, u"05/03/2024", nullptr},
        {u"fr-FR", 1, u"05/03/2024", nullptr},
        {u"", 0, u"03/05/2024", u"March 05"},
    };
    for (const auto& row : rows) {
        const auto* culture = CultureOf(row.Culture);
        ASSERT_NE(culture, nullptr);
        SCOPED_TRACE(culture->Name().toStdString());
        EXPECT_EQ(CultureFormats::FirstDayOfWeek(*culture), row.FirstDay);
        EXPECT_EQ(CultureFormats::ShortDate(date, *culture), QString::fromUtf16(row.ShortDate));
        EXPECT_FALSE(CultureFormats::PatternsOf(*culture).ShortTime.isEmpty());
        // The month-day words come from the culture's own genitive month names.
        const QString monthDay = CultureFormats::MonthDay(date, *culture);
        // A row without expected text is held just to the check below, that the genitive name of
        // March, at index 2 counting from 0, is in the result.
        if (row.MonthDay) {
            EXPECT_EQ(monthDay, QString::fromUtf16(row.MonthDay));
        }
        EXPECT_TRUE(monthDay.contains(culture->MonthGenitiveNames().at(2))) << monthDay.toStdString();
    }
}

// The day grid as a screen reader reads it (in German, whose weeks start on Monday): every day cell
// is named by its full date, agreeing with the number the grid shows in it; the heads over the
// columns are the weekdays and those beside the rows the weeks; the chosen day is selected; and a day
// reports the keyboard only while the grid has it.
TEST(PickerCalendarAccessibility, TheDayGridReadsDatesWeekdaysAndWeeksAndTheKeyboardOnlyWhereItIs)
{
    UiLanguage language(QStringLiteral("de-DE"));
    Controls::DeadlinePicker picker;
    picker.Bind(Today, QStringLiteral("2024-05-15"), CultureOf(u"de-DE"));
    picker.show();
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    auto* calendar = picker.findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    auto* view = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(grid, nullptr);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(grid->text(QAccessible::Name), u"Tage"_qs);
    ASSERT_EQ(table->columnCount(), 7);
    ASSERT_EQ(table->rowCount(), 7); // the weekday names, then six weeks

    // The expected names are worked out by Qt's own German locale, so the cells are held to its
    // long date format.
    const QLocale german(u"de_DE"_qs);
    EXPECT_EQ(table->columnDescription(0), u"Montag"_qs);
    EXPECT_EQ(table->columnDescription(6), u"Sonntag"_qs);
    EXPECT_EQ(table->rowDescription(0), u"Wochentage"_qs);
    // May 2024 begins on a Wednesday: the first week shown is the 18th, from 29 April.
    EXPECT_EQ(table->rowDescription(1), u"Woche 18"_qs);
    QAbstractItemModel* model = static_cast<QAbstractItemView*>(view)->model();
    int selected = 0;
    for (int row = 1; row < 7; ++row) {
        for (int column = 0; column < 7; ++column) {
            QAccessibleInterface* cell = table->cellAt(row, column);
            ASSERT_NE(cell, nullptr);
            // Counts on from Monday 29 April, the first cell: row 3, column 2 is 16 days later, 15
            // May. Row 0 holds the weekday names, so days start in row 1.
            const QDate date = QDate(2024, 4, 29).addDays(7 * (row - 1) + column);
            EXPECT_EQ(cell->text(QAccessible::Name), german.toString(date, QLocale::LongFormat));
            EXPECT_EQ(model->index(row, column).data().toString(), QString::number(date.day()));
            // Children are numbered over a grid with an extra row and column of heads, eight to a
            // row. The first day, at row 1 and column 0, is therefore child 2 * 8 + 0 + 1 = 17.
            EXPECT_EQ(grid->indexOfChild(cell), (row + 1) * 8 + column + 1);
            ASSERT_NE(cell->tableCellInterface(), nullptr);
            EXPECT_EQ(cell->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name),
                      table->columnDescription(column));
            if (cell->state().selected) {
                ++selected;
                EXPECT_EQ(date, QDate(2024, 5, 15));
            }
            EXPECT_FALSE(cell->state().focused) << "the keyboard is in the text box";
        }
    }
    // Counted as well, because the check inside the loop would pass unseen if no cell were
    // selected.
    EXPECT_EQ(selected, 1);
    // Child 0 is the corner, 1 to 7 are the weekday heads, and 8 begins the next row with its row
    // head.
    EXPECT_EQ(grid->child(1)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(grid->child(1)->text(QAccessible::Name), u"Montag"_qs);
    EXPECT_EQ(grid->child(8)->role(), QAccessible::RowHeader);

    // With the focus moved from the text box to the grid, the same cell that was merely selected
    // must now report the keyboard.
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->hasFocus());
    QAccessibleInterface* current = grid->focusChild();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->state().focused);
    EXPECT_EQ(current->text(QAccessible::Name), german.toString(QDate(2024, 5, 15), QLocale::LongFormat));
}

// The calendar's year button reads as the year it shows, not as a bare number, and follows the shown
// page. A reader that read the day grid before the calendar was prepared (as one listening while the
// calendar is built does, getting Qt's own plain table) reads it with its weekday heads afterwards.
TEST(PickerCalendarAccessibility, TheYearButtonIsNamedAsTheYearAndAGridReadEarlyIsReadNamed)
{
    UiLanguage language(QStringLiteral("de-DE"));
    QCalendarWidget calendar;
    auto* view = calendar.findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    // Stands for the interface a reader was given too early. Once registered it belongs to Qt's
    // accessibility cache, so it is not deleted here.
    auto* early = new QAccessibleWidget(view, QAccessible::Table);
    QAccessible::registerAccessibleInterface(early);
    // Makes sure the early interface really is the one Qt answers with; otherwise the rest would
    // prove nothing.
    ASSERT_EQ(QAccessible::queryAccessibleInterface(view), early);

    Controls::PickerCalendar::Prepare(&calendar, *CultureOf(u"de-DE"));
    Controls::PickerCalendar::Show(&calendar, Date::FromYmd(2024, 5, 15), Today);
    calendar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));

    // Asked for anew, as the early pointer may no longer be valid after Prepare. The plain widget
    // interface offers no table, so getting one shows that it was replaced.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->tableInterface(), nullptr);
    ASSERT_GE(grid->childCount(), 8);
    const QStringList weekdays{u"Montag"_qs,     u"Dienstag"_qs, u"Mittwoch"_qs, u"Donnerstag"_qs,
                               u"Freitag"_qs,    u"Samstag"_qs,  u"Sonntag"_qs};
    // The heads of the first row, after the corner: over the week numbers, then over the days.
    const int columns = grid->tableInterface()->columnCount();
    // A bare QCalendarWidget shows week numbers by default, which makes eight columns where the
    // picker's grid has seven.
    ASSERT_EQ(columns, 8);
    QStringList heads;
    for (int column = 1; column <= columns; ++column) {
        EXPECT_EQ(grid->child(column)->role(), QAccessible::ColumnHeader);
        heads.append(grid->child(column)->text(QAccessible::Name));
    }
    EXPECT_EQ(heads, QStringList{u"Kalenderwoche"_qs} + weekdays);

    auto* year = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    ASSERT_NE(year, nullptr);
    // Queries the interface on each call, so the name is read as it stands at that moment.
    const auto name = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    EXPECT_EQ(year->text(), u"2024"_qs);
    EXPECT_EQ(name(year), u"Jahr 2024"_qs);
    calendar.setCurrentPage(2025, 1);
    EXPECT_EQ(name(year), u"Jahr 2025"_qs);
    // Prepared again, as a picker bound anew: still the shown year.
    Controls::PickerCalendar::Prepare(&calendar, *CultureOf(u"de-DE"));
    // From January 2025 one month back crosses into December 2024, so the name has to follow the
    // year again after the second Prepare.
    calendar.showPreviousMonth();
    EXPECT_EQ(name(year), u"Jahr 2024"_qs);
}
