#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/WhenValue.h"

#include <QString>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Quillmere::Tasks::App::Controls {

// The answer of the When picker: the chosen When (none when cleared) and the reminder ("HH:mm").
struct WhenChoice {
    std::optional<Tasks::Core::WhenValue> When;
    std::optional<QString> Reminder;

    bool operator==(const WhenChoice&) const = default;
};

// The popup content that chooses a to-do's When (Today, This Evening, Someday, a calendar day, a typed
// phrase, nothing) and its reminder time. It writes nothing: the host that opened it applies the
// answer of Chosen and closes the popup; Escape raises Dismissed. Made for one popup and bound once.
class WhenPicker : public QWidget {
    Q_OBJECT

public:
    explicit WhenPicker(QWidget* parent = nullptr);

    // Binds today, the stored when text ("yyyy-MM-dd", "someday" or none), the stored evening flag, the
    // reminder ("HH:mm" or none) and the culture. A null culture fails with ArgumentNullException
    // ("culture") before anything changes.
    void Bind(Foundation::Date today, const std::optional<QString>& when, bool evening,
              const std::optional<QString>& reminder, const Foundation::Culture* culture);

    // The typed-text box; the host focuses it as the popup opens.
    QLineEdit* TextBox() const { return m_text; }

    // The elements, for the host's layout and for tests.
    QPushButton* TodayButton() const { return m_todayButton; }
    QPushButton* EveningButton() const { return m_eveningButton; }
    QPushButton* SomedayButton() const { return m_somedayButton; }
    QLabel* TodayMark() const { return m_todayMark; }
    QLabel* EveningMark() const { return m_eveningMark; }
    QLabel* SomedayMark() const { return m_somedayMark; }
    QCalendarWidget* Calendar() const { return m_calendar; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* AddReminderButton() const { return m_addReminder; }
    QWidget* ReminderRow() const { return m_reminderRow; }
    QLineEdit* ReminderBox() const { return m_reminderBox; }
    QPushButton* DoneButton() const { return m_done; }
    QPushButton* RemoveReminderButton() const { return m_removeReminder; }

    // Whether the calendar shows its selection (the picker has a date).
    bool ShowsSelection() const { return m_hasDate; }

Q_SIGNALS:
    void Chosen(const Quillmere::Tasks::App::Controls::WhenChoice& choice);
    void Dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowReminder(bool shown, const QString& text);
    void ShowCalendar();
    void ShowChecks();
    void SetMark(QPushButton* button, QLabel* mark, bool shown);
    std::optional<Tasks::Core::WhenValue> CurrentValue() const;
    void Choose(const std::optional<Tasks::Core::WhenValue>& when);
    void ChooseReminder(const std::optional<QString>& text);
    void OnCalendarClicked(const QDate& date);
    void OnTextEntered();
    void OnAddReminder();
    void OnRemoveReminder();
    void FocusReminderBox();

    const Foundation::Culture* m_culture;
    Foundation::Date m_today;
    std::optional<QString> m_reminder;
    bool m_hasDate = false;
    Foundation::Date m_date;
    bool m_evening = false;          // as stored
    bool m_effectiveEvening = false; // false for a date before today
    bool m_binding = false;

    QLineEdit* m_text;
    QPushButton* m_todayButton;
    QLabel* m_todayMark;
    QPushButton* m_eveningButton;
    QLabel* m_eveningMark;
    QPushButton* m_somedayButton;
    QLabel* m_somedayMark;
    QCalendarWidget* m_calendar;
    QPushButton* m_clear;
    QPushButton* m_addReminder;
    QWidget* m_reminderRow;
    QLineEdit* m_reminderBox;
    QPushButton* m_done;
    QPushButton* m_removeReminder;
};

} // namespace Quillmere::Tasks::App::Controls
