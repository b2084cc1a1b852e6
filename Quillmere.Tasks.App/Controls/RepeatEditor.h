#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/RepeatRule.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QToolButton;

namespace Quillmere::Tasks::App::Controls {

class NumberBox;

// Edits one repeat rule: after completion or on a schedule, unit and interval, the weekdays of a weekly
// rule, the day or ordinal weekday of a monthly rule, the end, and whether reminders and deadlines
// repeat; it previews the next three dates. The host shows it in a dialog and reads Rule on OK.
// Inert from creation until its first Bind has finished.
class RepeatEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr std::int32_t MaxCount = 2147483647;

    explicit RepeatEditor(QWidget* parent = nullptr);

    // Binds the rule (none: a weekly rule on the anchor's weekday), the anchor day (the to-do's When
    // date, else today), today and the culture. A null culture fails with
    // ArgumentNullException("culture").
    void Bind(const std::optional<Tasks::Core::RepeatRule>& rule, Foundation::Date anchor, Foundation::Date today,
              const Foundation::Culture* culture);

    // The edited rule; none for a weekly schedule with no weekday pressed.
    std::optional<Tasks::Core::RepeatRule> Rule() const;

    // A number box's value read as a whole count: none for NaN (an empty box); otherwise truncated
    // toward zero and clamped to 1..MaxCount (so zero, negatives and -infinity give 1, 2147483648 and
    // +infinity give MaxCount).
    static std::optional<std::int32_t> WholeCount(double value);

    // The elements, for the dialog and for tests.
    QComboBox* KindBox() const { return m_kind; }
    QLabel* ScheduleLabel() const { return m_scheduleLabel; }
    NumberBox* IntervalBox() const { return m_interval; }
    QComboBox* UnitBox() const { return m_unit; }
    QLabel* UnitLabel() const { return m_unitLabel; }
    QWidget* WeekdayRow() const { return m_weekdayRow; }
    const QList<QToolButton*>& WeekdayButtons() const { return m_dayButtons; }
    QWidget* MonthRows() const { return m_monthRows; }
    QRadioButton* OnDayChoice() const { return m_onDay; }
    QComboBox* DayBox() const { return m_day; }
    QRadioButton* PositionChoice() const { return m_onPosition; }
    QComboBox* PositionBox() const { return m_position; }
    QComboBox* WeekdayBox() const { return m_weekday; }
    QComboBox* EndBox() const { return m_end; }
    NumberBox* CountBox() const { return m_count; }
    QLabel* CountLabel() const { return m_countLabel; }
    QDateEdit* EndDatePicker() const { return m_endDate; }
    QCheckBox* RemindersBox() const { return m_reminders; }
    QCheckBox* DeadlinesBox() const { return m_deadlines; }
    QLabel* PreviewText() const { return m_preview; }

private:
    void BuildDayControls();
    void Refresh();
    int FirstDayOfWeek() const;
    int WeekdayAtIndex(int index) const;
    int IndexOfWeekday(int weekday) const;

    const Foundation::Culture* m_culture;
    Foundation::Date m_today;
    Foundation::Date m_start;
    QList<QToolButton*> m_dayButtons;
    bool m_binding = true;

    QComboBox* m_kind;
    QLabel* m_scheduleLabel;
    NumberBox* m_interval;
    QComboBox* m_unit;
    QLabel* m_unitLabel;
    QWidget* m_weekdayRow;
    QWidget* m_monthRows;
    QRadioButton* m_onDay;
    QComboBox* m_day;
    QRadioButton* m_onPosition;
    QComboBox* m_position;
    QComboBox* m_weekday;
    QComboBox* m_end;
    NumberBox* m_count;
    QLabel* m_countLabel;
    QDateEdit* m_endDate;
    QCheckBox* m_reminders;
    QCheckBox* m_deadlines;
    QLabel* m_preview;
};

} // namespace Quillmere::Tasks::App::Controls
