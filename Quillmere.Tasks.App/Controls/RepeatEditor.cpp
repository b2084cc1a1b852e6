/*
 * Edits a repeat rule through a column of boxes, buttons and check boxes. Bind writes a rule, or a
 * weekly default, into the controls, and Rule reads them back into a new one; the two must agree
 * on what each box index stands for. In between, a change in the boxes, day buttons, month choices
 * or end date runs Refresh, which rewrites the words, shows the rows that matter and previews the
 * next dates from Rule. The weekday controls depend on the culture, so they do not exist until the
 * first Bind.
 */
#include "Quillmere.Tasks.App/Controls/RepeatEditor.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/BindingScope.h"
#include "Quillmere.Tasks.App/Controls/ChoiceBoxAccessibility.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DayNumbers.h"
#include "Quillmere.Tasks.App/Controls/NumberBox.h"
#include "Quillmere.Tasks.App/Controls/PickerCalendar.h"
#include "Quillmere.Tasks.App/Controls/RepeatWords.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.Core/RepeatScheduler.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace Quillmere::Tasks::App::Controls {

namespace {

using Tasks::Core::RepeatMode;
using Tasks::Core::RepeatRule;
using Tasks::Core::RepeatUnit;

// Each weekday button carries its weekday number under this property, since its place in the row
// depends on the culture's first day; Bind and Rule go by the number, not the place.
constexpr const char* WeekdayProperty = "weekday";

// Indexed by weekday number with Sunday as 0, so a button keeps its automation id whichever day
// the week starts with.
const char* const DayIds[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

QString Text(const char* key)
{
    return Strings::Get(QString::fromLatin1(key));
}

// A choice box is named for what it chooses: without a name of its own it would be read by its
// current entry ("15", "Monthly"), which says nothing of what the box is for.
QComboBox* MakeBox(const QString& id, const char* nameKey, QWidget* parent, const QStringList& entries = {})
{
    auto* box = new QComboBox(parent);
    Automation::SetId(box, id);
    Automation::SetName(box, Text(nameKey));
    box->addItems(entries);
    return box;
}

QLabel* MakeLabel(QWidget* parent, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps markup characters in a translated or formatted string as they are, instead
    // of letting the label detect rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A weekday button that tells chosen from not chosen at a glance: chosen, it fills with the accent,
// moved away from the button face until the two stand 4.5:1 apart, under a text in the colour that
// reads on that fill; not chosen, it is the face with the strong outline and the primary text. The
// platform's pressed shade stood barely apart from the face in either theme.
class WeekdayButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

    static QColor ChosenFill(const QPalette& palette)
    {
        return Theme::ReadableOn(Theme::Color(QStringLiteral("AccentFillColorDefaultBrush"), palette),
                                 {palette.color(QPalette::Button), palette.color(QPalette::Window)}, 4.5);
    }

    // Room for the text inside the box and its focus ring.
    QSize sizeHint() const override
    {
        const QSize hint = QToolButton::sizeHint();
        // The 16 and 12 pixels include the 2.5 that paintEvent leaves free on each side: a text 40
        // wide asks for 56, of which the box gets 51.
        return {std::max(hint.width(), Theme::TextWidth(fontMetrics(), text()) + 16),
                std::max(hint.height(), fontMetrics().height() + 12)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const qreal radius = Theme::Number(QStringLiteral("ControlCornerRadius"));
        // Room for the focus ring around the box.
        const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        QColor ink;
        if (isChecked()) {
            const QColor fill = ChosenFill(pal);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            ink = Theme::ReadableOn(pal.color(QPalette::HighlightedText), {fill}, 4.5);
        } else {
            const QColor face = pal.color(QPalette::Button);
            painter.setPen(QPen(Theme::Color(QStringLiteral("ControlStrongStrokeColorDefaultBrush"), pal), 1));
            painter.setBrush(face);
            ink = Theme::ReadableOn(pal.color(QPalette::ButtonText), {face}, 4.5);
        }
        // Comes after both branches, so a disabled button keeps the fill or face of its state and
        // only its text colour changes.
        if (!isEnabled())
            ink = Theme::Color(QStringLiteral("TextFillColorDisabledBrush"), pal);
        painter.drawRoundedRect(box, radius, radius);
        if (hasFocus()) {
            // The ring is inset by half its pen width, so it is not cut off at the widget's edge;
            // its inner side lies at 1.5, clear of the box that starts at 2.5.
            painter.setPen(QPen(Theme::Color(QStringLiteral("FocusStrokeColorOuterBrush"), pal), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius + 1, radius + 1);
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

} // namespace

// Builds the fixed controls once. Until Bind runs, today and the start are the calendar's first
// date, the weekday and month day boxes are empty and there are no day buttons.
RepeatEditor::RepeatEditor(QWidget* parent)
    : QWidget(parent), m_culture(&CultureFormats::Current()), m_today(Foundation::Date::MinValue()),
      m_start(Foundation::Date::MinValue())
{
    ChoiceBoxAccessibility::Install(); // before the boxes are built: they are read by their names
    auto* layout = new QVBoxLayout(this);

    m_kind =
        MakeBox(QStringLiteral("RepeatKind"), "RepeatEditor_Kind.Name", this,
                {Text("RepeatEditor_KindAfterCompletion"), Text("RepeatEditor_KindDaily"),
                 Text("RepeatEditor_KindWeekly"), Text("RepeatEditor_KindMonthly"), Text("RepeatEditor_KindYearly")});
    layout->addWidget(m_kind);

    auto* intervalRow = new QHBoxLayout;
    m_scheduleLabel = MakeLabel(this); // its words agree with the unit and the count: Refresh writes them
    m_interval = new NumberBox(this);
    Automation::SetId(m_interval, QStringLiteral("RepeatInterval"));
    m_interval->setAccessibleName(Text("RepeatEditor_Interval.Name"));
    // Four empty entries, because Refresh writes their words to agree with the interval. Their
    // order is that of RepeatUnit: Bind and Rule cast between index and unit.
    m_unit = MakeBox(QStringLiteral("RepeatUnit"), "RepeatEditor_Unit.Name", this, {QString(), QString(), QString(), QString()});
    m_unitLabel = MakeLabel(this);
    intervalRow->addWidget(m_scheduleLabel);
    intervalRow->addWidget(m_interval);
    intervalRow->addWidget(m_unit);
    intervalRow->addWidget(m_unitLabel, 1);
    layout->addLayout(intervalRow);

    m_weekdayRow = new QWidget(this);
    auto* weekdayLayout = new QHBoxLayout(m_weekdayRow);
    weekdayLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_weekdayRow);

    m_monthRows = new QWidget(this);
    auto* monthLayout = new QVBoxLayout(m_monthRows);
    monthLayout->setContentsMargins(0, 0, 0, 0);
    auto* dayRow = new QHBoxLayout;
    m_onDay = new QRadioButton(Text("RepeatEditor_OnDay"), m_monthRows);
    m_day = MakeBox(QStringLiteral("RepeatMonthDay"), "RepeatEditor_MonthDay.Name", m_monthRows);
    dayRow->addWidget(m_onDay);
    dayRow->addWidget(m_day, 1);
    auto* positionRow = new QHBoxLayout;
    m_onPosition = new QRadioButton(Text("RepeatEditor_OnThe"), m_monthRows);
    // Entries 0 to 4 stand for the first to the fifth weekday of the month and entry 5 for the
    // last; Refresh fills in the words.
    m_position = MakeBox(QStringLiteral("RepeatPosition"), "RepeatEditor_Position.Name", m_monthRows,
                         {QString(), QString(), QString(), QString(), QString(), QString()});
    m_weekday = MakeBox(QStringLiteral("RepeatWeekday"), "RepeatEditor_Weekday.Name", m_monthRows);
    positionRow->addWidget(m_onPosition);
    positionRow->addWidget(m_position, 1);
    positionRow->addWidget(m_weekday, 1);
    monthLayout->addLayout(dayRow);
    monthLayout->addLayout(positionRow);
    layout->addWidget(m_monthRows);

    auto* endRow = new QHBoxLayout;
    m_end = MakeBox(QStringLiteral("RepeatEnd"), "RepeatEditor_End.Name", this,
                    {Text("RepeatEditor_EndNever"), Text("RepeatEditor_EndAfter"), Text("RepeatEditor_EndOn")});
    m_count = new NumberBox(this);
    Automation::SetId(m_count, QStringLiteral("RepeatCount"));
    Automation::SetName(m_count, Text("RepeatEditor_Count.Name"));
    m_countLabel = MakeLabel(this);
    m_endDate = new QDateEdit(this);
    m_endDate->setCalendarPopup(true);
    m_endDate->setDateRange(Foundation::Date::MinValue().ToQDate(), Foundation::Date::MaxValue().ToQDate());
    Automation::SetId(m_endDate, QStringLiteral("RepeatEndDate"));
    Automation::SetName(m_endDate, Text("RepeatEditor_EndDate.Name"));
    // the box's drop-down calendar is read like the pickers' calendars
    if (QCalendarWidget* calendar = m_endDate->calendarWidget())
        PickerCalendar::NameParts(calendar);
    endRow->addWidget(m_end);
    endRow->addWidget(m_count);
    endRow->addWidget(m_countLabel);
    endRow->addWidget(m_endDate, 1);
    layout->addLayout(endRow);

    m_reminders = new QCheckBox(Text("RepeatEditor_RepeatReminders"), this);
    m_deadlines = new QCheckBox(Text("RepeatEditor_RepeatDeadlines"), this);
    layout->addWidget(m_reminders);
    layout->addWidget(m_deadlines);

    m_preview = MakeLabel(this);
    m_preview->setWordWrap(true);
    Automation::SetId(m_preview, QStringLiteral("RepeatPreview"));
    layout->addWidget(m_preview);

    // Connected last, after the boxes have got their entries: adding the first entry to an empty
    // box changes its current index and would call Refresh while later controls are still missing.
    for (QComboBox* box : {m_kind, m_unit, m_day, m_position, m_weekday, m_end})
        connect(box, &QComboBox::currentIndexChanged, this, &RepeatEditor::Refresh);
    for (NumberBox* box : {m_interval, m_count})
        connect(box, &NumberBox::ValueChanged, this, &RepeatEditor::Refresh);
    for (QRadioButton* choice : {m_onDay, m_onPosition})
        connect(choice, &QRadioButton::toggled, this, &RepeatEditor::Refresh);
    connect(m_endDate, &QDateEdit::dateChanged, this, &RepeatEditor::Refresh);
}

// Loads a rule for editing. The rule's own start wins over the anchor, which counts only when
// there is no rule. The culture is kept by pointer, so it must outlive its use here.
void RepeatEditor::Bind(const std::optional<RepeatRule>& rule, Foundation::Date anchor, Foundation::Date today,
                        const Foundation::Culture* culture)
{
    {
        // Filling the controls raises their change signals one by one. The scope marks the editor
        // as binding, so Refresh returns at once and does not work from half-filled controls; the
        // block must end before the Refresh call below.
        BindingScope binding(m_binding);
        if (!culture)
            throw Foundation::ArgumentNullException(QStringLiteral("culture"));
        m_culture = culture;
        setLocale(culture->Locale());
        m_today = today;
        m_start = rule ? rule->Start : anchor;
        const RepeatRule edited = rule ? *rule : RepeatRule::Weekly(m_start, {m_start.DayOfWeek()});

        BuildDayControls();
        const int unit = static_cast<int>(edited.Unit);
        // Index 0 is the after-completion kind and the scheduled units follow, one higher than
        // their enum value: a weekly schedule, unit 1, selects index 2.
        m_kind->setCurrentIndex(edited.Mode == RepeatMode::AfterCompletion ? 0 : unit + 1);
        m_unit->setCurrentIndex(unit);
        m_interval->SetValue(edited.Interval);

        // A rule without weekdays, such as a monthly one, still gets the start's weekday pressed,
        // so switching the kind to weekly begins with a valid choice.
        const QList<int> pressed = edited.Weekdays.isEmpty() ? QList<int>{m_start.DayOfWeek()} : edited.Weekdays;
        for (QToolButton* button : m_dayButtons)
            button->setChecked(pressed.contains(button->property(WeekdayProperty).toInt()));

        // The two radio buttons share a parent and so exclude each other. Qt ignores unchecking
        // the checked one of such a group; it is the call with true that moves the choice, which
        // is why both are set.
        m_onPosition->setChecked(edited.WeekOfMonth.has_value());
        m_onDay->setChecked(!edited.WeekOfMonth.has_value());
        const int day = edited.MonthDay.value_or(m_start.Day());
        // Day 15 selects index 14; -1, the last day of the month, selects the extra entry at index
        // 31. Other values are held within 0 to 30.
        m_day->setCurrentIndex(day == -1 ? 31 : qBound(0, day - 1, 30));
        // A stored position 2 selects index 1, and -1 selects the last entry. Without one, the
        // start's place in its month is offered: day 17 gives (17 - 1) / 7 = 2, the third, and day
        // 31 gives 4, the fifth.
        if (edited.WeekOfMonth)
            m_position->setCurrentIndex(*edited.WeekOfMonth == -1 ? 5 : qBound(0, *edited.WeekOfMonth - 1, 4));
        else
            m_position->setCurrentIndex(qMin((m_start.Day() - 1) / 7, 4));
        m_weekday->setCurrentIndex(IndexOfWeekday(edited.Weekday.value_or(m_start.DayOfWeek())));

        // An end count takes precedence when a rule holds both a count and an end date.
        m_end->setCurrentIndex(edited.EndAfter ? 1 : edited.EndOn ? 2 : 0);
        // Without an end count the hidden box still gets 10, and the date box below a month from
        // today, so choosing either end starts from a usable value.
        m_count->SetValue(edited.EndAfter.value_or(10));
        Foundation::Date endOn = today;
        if (edited.EndOn) {
            endOn = *edited.EndOn;
        } else {
            try {
                endOn = today.AddMonths(1);
            } catch (const std::exception&) {
                // Today is in the last month of the calendar: the end waits on today.
            }
        }
        m_endDate->setLocale(culture->Locale());
        m_endDate->setDisplayFormat(CultureFormats::PatternsOf(*culture).ShortDate);
        m_endDate->setDate(endOn.ToQDate());

        m_reminders->setChecked(edited.Reminders);
        m_deadlines->setChecked(edited.Deadlines);
    }
    // One pass over the finished state replaces the ones held back while binding.
    Refresh();
}

// Makes the day buttons and the weekday and month day entries anew, since their names and order
// follow the culture. Clearing and filling the boxes raises change signals, so it has to run
// inside Bind's binding scope, and before Bind selects anything in them.
void RepeatEditor::BuildDayControls()
{
    // Deleting a button also takes it out of its layout and its connections with it; the list must
    // be emptied right after, as it would hold dangling pointers.
    qDeleteAll(m_dayButtons);
    m_dayButtons.clear();
    m_weekday->clear();
    const int first = FirstDayOfWeek();
    for (int i = 0; i < 7; ++i) {
        // With Monday (1) first, i = 0 gives 1 and i = 6 gives 7 % 7 = 0, Sunday. The buttons and
        // the weekday box are filled in this same order, which WeekdayAtIndex and IndexOfWeekday
        // rely on.
        const int weekday = (first + i) % 7;
        auto* button = new WeekdayButton(m_weekdayRow);
        button->setCheckable(true);
        button->setText(m_culture->AbbreviatedDayNames().value(weekday));
        button->setProperty(WeekdayProperty, weekday);
        button->setMinimumWidth(48);
        Automation::SetId(button, QStringLiteral("RepeatDay_") + QLatin1String(DayIds[weekday]));
        Automation::SetName(button, m_culture->DayNames().value(weekday));
        connect(button, &QToolButton::toggled, this, &RepeatEditor::Refresh);
        m_dayButtons.append(button);
        m_weekdayRow->layout()->addWidget(button);
        m_weekday->addItem(m_culture->DayNames().value(weekday));
    }
    // Buttons made now would join the end of the tab order, after the end box: Tab reaches them where
    // they stand, between the interval row and the month rows.
    QWidget* previous = m_unit;
    for (QToolButton* button : std::as_const(m_dayButtons)) {
        setTabOrder(previous, button);
        previous = button;
    }
    m_day->clear();
    for (int day = 1; day <= 31; ++day)
        m_day->addItem(QString::number(day));
    // Lands at index 31, after days 1 to 31 at 0 to 30; Bind and Rule translate that index to and
    // from -1.
    m_day->addItem(Text("RepeatEditor_LastDay"));
}

int RepeatEditor::FirstDayOfWeek() const
{
    return CultureFormats::FirstDayOfWeek(*m_culture);
}

int RepeatEditor::WeekdayAtIndex(int index) const
{
    return (FirstDayOfWeek() + index) % 7;
}

// The inverse of WeekdayAtIndex. A C++ remainder keeps the sign of the dividend, hence the added
// 7: with Monday first, Sunday gives (0 - 1) % 7 = -1, then 6.
int RepeatEditor::IndexOfWeekday(int weekday) const
{
    return ((weekday - FirstDayOfWeek()) % 7 + 7) % 7;
}

// Turns a number box's value into a count from 1 to MaxCount by dropping the fraction: 2.9 becomes
// 2, and 0.4 or -3 becomes 1. A non-number gives no count, and each caller decides what that
// means.
std::optional<std::int32_t> RepeatEditor::WholeCount(double value)
{
    if (std::isnan(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < 1)
        return 1;
    // Has to be tested before the cast, because converting a double beyond the integer's range is
    // undefined behaviour.
    if (whole >= static_cast<double>(MaxCount))
        return MaxCount;
    return static_cast<std::int32_t>(whole);
}

// Brings the words, the visible rows and the preview in line with the controls. It may itself be
// run by the controls' signals: it rewrites entry texts but never moves a selection, so it does
// not set itself off again.
void RepeatEditor::Refresh()
{
    if (m_binding)
        return;
    // The index is -1 while the weekday box is empty; it then counts as the first day of the week.
    // The position words are made for the chosen weekday, so all six are rewritten whenever it
    // changes.
    const int weekday = WeekdayAtIndex(qMax(m_weekday->currentIndex(), 0));
    for (int i = 0; i < m_position->count(); ++i)
        m_position->setItemText(i, RepeatPositionText::For(i == 5 ? -1 : i + 1, weekday, *m_culture));

    // An interval box without a number counts as 1, here and in Rule, so the words match the rule
    // that would be returned.
    const std::int32_t n = WholeCount(m_interval->Value()).value_or(1);
    m_unit->setItemText(0, Strings::Plural(QStringLiteral("RepeatEditor_CalendarDays"), n));
    m_unit->setItemText(1, Strings::Plural(QStringLiteral("RepeatEditor_UnitWeeks"), n));
    m_unit->setItemText(2, Strings::Plural(QStringLiteral("RepeatEditor_CalendarMonths"), n));
    m_unit->setItemText(3, Strings::Plural(QStringLiteral("RepeatEditor_UnitYears"), n));

    const bool afterCompletion = m_kind->currentIndex() == 0;
    // The unit comes from its own box after completion, otherwise from the kind: monthly, at index
    // 3, gives unit 2.
    const int unit = afterCompletion ? qMax(m_unit->currentIndex(), 0) : m_kind->currentIndex() - 1;
    m_scheduleLabel->setVisible(!afterCompletion);
    m_unit->setVisible(afterCompletion);
    if (afterCompletion) {
        m_unitLabel->setText(Text("RepeatEditor_AfterCompletion"));
    } else {
        // The words before the count take the unit's gender and the count's number, as the card's
        // words do ("Jeden Monat", "Alle 2 Monate").
        switch (unit) {
        case 0:
            m_scheduleLabel->setText(Strings::Plural(QStringLiteral("RepeatEditor_EveryDay"), n));
            m_unitLabel->setText(Strings::Plural(QStringLiteral("RepeatEditor_CalendarDays"), n));
            break;
        case 1:
            m_scheduleLabel->setText(Strings::Plural(QStringLiteral("RepeatEditor_EveryWeek"), n));
            m_unitLabel->setText(Strings::Plural(QStringLiteral("RepeatEditor_CalendarWeeks"), n));
            break;
        case 2:
            m_scheduleLabel->setText(Strings::Plural(QStringLiteral("RepeatEditor_EveryMonth"), n));
            m_unitLabel->setText(Strings::Plural(QStringLiteral("RepeatEditor_CalendarMonths"), n));
            break;
        default:
            m_scheduleLabel->setText(Strings::Plural(QStringLiteral("RepeatEditor_EveryYear"), n));
            // A yearly schedule has no day controls of its own; its day is that of the start, so
            // the label is given the start's month and day.
            m_unitLabel->setText(Strings::Plural(QStringLiteral("RepeatEditor_CalendarYears"), n,
                                                 {CultureFormats::MonthDay(m_start, *m_culture)}));
            break;
        }
    }
    // The weekday and month rows belong to schedules alone; a rule after completion leaves their
    // fields unset even if the unit is weeks or months.
    m_weekdayRow->setVisible(!afterCompletion && unit == 1);
    m_monthRows->setVisible(!afterCompletion && unit == 2);
    m_count->setVisible(m_end->currentIndex() == 1);
    // An empty count box reads as many times.
    m_countLabel->setText(
        Strings::Plural(QStringLiteral("RepeatEditor_Times"), WholeCount(m_count->Value()).value_or(0)));
    m_countLabel->setVisible(m_end->currentIndex() == 1);
    m_endDate->setVisible(m_end->currentIndex() == 2);

    const std::optional<RepeatRule> rule = Rule();
    // Three outcomes: a schedule shows its next dates, an after-completion rule hides the preview,
    // and no rule at all, which happens when a weekly schedule has no day pressed, asks for a day.
    if (!afterCompletion && rule) {
        QList<Foundation::Date> dates;
        try {
            // The calendar's first date has no day before it. It is also the value of today before
            // the first Bind; the list then stays empty and the text for no next date is shown.
            if (m_today > Foundation::Date::MinValue())
                dates = Tasks::Core::RepeatScheduler::Preview(*rule, m_today.AddDays(-1), 3);
        } catch (const std::exception&) {
            // A series that runs into the end of the calendar previews what it has: nothing further.
            dates.clear();
        }
        if (dates.isEmpty()) {
            m_preview->setText(Text("RepeatEditor_NoNext"));
        } else {
            QStringList texts;
            for (const Foundation::Date& date : dates)
                texts.append(CultureFormats::ShortDate(date, *m_culture));
            m_preview->setText(
                Strings::Format(QStringLiteral("RepeatEditor_Next"), {texts.join(QStringLiteral(", "))}));
        }
        m_preview->setVisible(true);
    } else if (rule) {
        m_preview->clear();
        m_preview->setVisible(false);
    } else {
        m_preview->setText(Text("RepeatEditor_ChooseDay"));
        m_preview->setVisible(true);
    }
}

// Builds a new rule from the controls and changes nothing. Fields that do not belong to the chosen
// kind stay unset, whatever their hidden controls hold, so choices made under another kind do not
// leak into the result.
std::optional<RepeatRule> RepeatEditor::Rule() const
{
    const bool afterCompletion = m_kind->currentIndex() == 0;
    // Keeps the enum cast in range: a kind box with nothing selected would give -1 - 1 = -2, which
    // becomes 0.
    const int unit = qBound(0, afterCompletion ? m_unit->currentIndex() : m_kind->currentIndex() - 1, 3);
    RepeatRule rule;
    rule.Mode = afterCompletion ? RepeatMode::AfterCompletion : RepeatMode::Schedule;
    rule.Unit = static_cast<RepeatUnit>(unit);
    rule.Interval = WholeCount(m_interval->Value()).value_or(1);
    if (!afterCompletion && rule.Unit == RepeatUnit::Week) {
        for (const QToolButton* button : m_dayButtons)
            if (button->isChecked())
                rule.Weekdays.append(button->property(WeekdayProperty).toInt());
        // A weekly schedule without a day would never fall due, so there is no rule to return;
        // callers have to handle the empty result.
        if (rule.Weekdays.isEmpty())
            return std::nullopt;
    }
    if (!afterCompletion && rule.Unit == RepeatUnit::Month) {
        // Sets either the position with its weekday or the day of the month, not both. Index 1
        // becomes position 2 and index 5 becomes -1, the last.
        if (m_onPosition->isChecked()) {
            const int position = qMax(m_position->currentIndex(), 0);
            rule.WeekOfMonth = position == 5 ? -1 : position + 1;
            rule.Weekday = WeekdayAtIndex(qMax(m_weekday->currentIndex(), 0));
        } else {
            const int day = qMax(m_day->currentIndex(), 0);
            // Index 14 becomes day 15, and index 31 becomes -1, the last day of the month.
            rule.MonthDay = day == 31 ? -1 : day + 1;
        }
    }
    // A count box without a number leaves EndAfter unset, and the rule then carries no end.
    if (m_end->currentIndex() == 1)
        rule.EndAfter = WholeCount(m_count->Value());
    else if (m_end->currentIndex() == 2)
        rule.EndOn = DayNumbers::ToDate(m_endDate->date());
    // No control edits the start; it goes back as Bind took it from the rule or the anchor.
    rule.Start = m_start;
    rule.Reminders = m_reminders->checkState() == Qt::Checked;
    rule.Deadlines = m_deadlines->checkState() == Qt::Checked;
    return rule;
}

} // namespace Quillmere::Tasks::App::Controls
