#include "Quillmere.Tasks.App/Controls/PickerCalendar.h"

#include "Quillmere.Tasks.App/Controls/CalendarAccessibility.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DayNumbers.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPalette>
#include <QTextCharFormat>

namespace Quillmere::Tasks::App::Controls {

namespace {

constexpr const char* OwnPaletteProperty = "pickerOwnPalette";
constexpr const char* NamedProperty = "pickerNamed";
constexpr const char* MarkedTodayProperty = "pickerMarkedToday";

// Text in the calendar reads at this contrast or more on the cell it stands in.
constexpr double TextContrast = 4.5;

// Today stands out from the other days: bold, in the accent colour (as far from the cell's lightness
// as reading needs), underlined.
void MarkToday(QCalendarWidget* calendar, const QDate& today)
{
    const QDate marked = calendar->property(MarkedTodayProperty).toDate();
    if (marked.isValid() && marked != today)
        calendar->setDateTextFormat(marked, QTextCharFormat());
    const QPalette& palette = calendar->palette();
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setFontUnderline(true);
    format.setForeground(Theme::ReadableOn(Theme::Color(QStringLiteral("AccentFillColorDefaultBrush"), palette),
                                           {palette.color(QPalette::Base)}, TextContrast));
    calendar->setDateTextFormat(today, format);
    calendar->setProperty(MarkedTodayProperty, today);
}

// The calendar paints the weekend's numbers and heads pure red and the days of the months around
// the shown one in the disabled text colour; both are moved just far enough from the cells' lightness
// to be read (day cells stand on the base colour, the heads on the alternate base).
void MakeTextReadable(QCalendarWidget* calendar, QPalette& palette)
{
    const QColor days = palette.color(QPalette::Base);
    const QColor heads = palette.color(QPalette::AlternateBase);
    QTextCharFormat weekend;
    weekend.setForeground(Theme::ReadableOn(QColor(Qt::red), {days, heads}, TextContrast));
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, weekend);
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     Theme::ReadableOn(palette.color(QPalette::Disabled, QPalette::Text), {days}, TextContrast));
}

// The year button reads as the bare year ("2026"): it is named as the year, with the year shown.
void NameYearButton(QCalendarWidget* calendar, int year)
{
    if (auto* button = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_yearbutton")))
        button->setAccessibleName(Strings::Format(QStringLiteral("Calendar_YearButton.Name"), {QString::number(year)}));
}

} // namespace

// The calendar and its own parts carry no names (the month arrows are bare icons, the day grid and
// the year box are nameless, the year button reads as its number): each gets one in the UI language,
// the arrows also as their tooltip.
void PickerCalendar::NameParts(QCalendarWidget* calendar)
{
    calendar->setAccessibleName(Strings::Get(QStringLiteral("Calendar.Name")));
    const auto name = [calendar](const char* objectName, const QString& key, bool tip) {
        if (auto* part = calendar->findChild<QWidget*>(QLatin1String(objectName))) {
            const QString text = Strings::Get(key);
            part->setAccessibleName(text);
            if (tip)
                part->setToolTip(ToolTipText::Plain(text));
        }
    };
    name("qt_calendar_prevmonth", QStringLiteral("Calendar_PreviousMonth"), true);
    name("qt_calendar_nextmonth", QStringLiteral("Calendar_NextMonth"), true);
    name("qt_calendar_yearedit", QStringLiteral("Calendar_Year"), false);
    name("qt_calendar_calendarview", QStringLiteral("Calendar_Days.Name"), false);
    NameYearButton(calendar, calendar->yearShown());
    if (!calendar->property(NamedProperty).toBool()) {
        calendar->setProperty(NamedProperty, true);
        QObject::connect(calendar, &QCalendarWidget::currentPageChanged, calendar,
                         [calendar](int year, int) { NameYearButton(calendar, year); });
    }
    // A reader may have read the day grid while the calendar was being built, before its heads and
    // days could be named: it reads them named from now on.
    CalendarAccessibility::Adopt(calendar);
}

void PickerCalendar::Prepare(QCalendarWidget* calendar, const Foundation::Culture& culture)
{
    if (!calendar->property(OwnPaletteProperty).isValid())
        calendar->setProperty(OwnPaletteProperty, QVariant::fromValue(calendar->palette()));
    NameParts(calendar);
    calendar->setLocale(culture.Locale());
    calendar->setFirstDayOfWeek(DayNumbers::ToQtDayOfWeek(CultureFormats::FirstDayOfWeek(culture)));
    calendar->setDateRange(Foundation::Date::MinValue().ToQDate(), Foundation::Date::MaxValue().ToQDate());
}

void PickerCalendar::Show(QCalendarWidget* calendar, std::optional<Foundation::Date> date, Foundation::Date today)
{
    QPalette palette = calendar->property(OwnPaletteProperty).value<QPalette>();
    if (!date) {
        // The hidden selection paints like any other day.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Highlight, palette.color(group, QPalette::Base));
            palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
        }
    }
    MakeTextReadable(calendar, palette);
    calendar->setPalette(palette);
    MarkToday(calendar, today.ToQDate());
    const QDate shown = (date ? *date : today).ToQDate();
    calendar->setSelectedDate(shown);
    calendar->setCurrentPage(shown.year(), shown.month());
}

bool PickerCalendar::IsEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool PickerCalendar::IsEscape(const QEvent* event)
{
    return event->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

} // namespace Quillmere::Tasks::App::Controls
