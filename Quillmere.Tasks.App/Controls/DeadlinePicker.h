#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"

#include <QString>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QLineEdit;
class QPushButton;

namespace Quillmere::Tasks::App::Controls {

// The popup content that chooses a deadline: a calendar day, a typed phrase's day, or none (Clear).
// It writes nothing: Chosen carries the day (none clears the deadline); Escape raises Dismissed.
class DeadlinePicker : public QWidget {
    Q_OBJECT

public:
    explicit DeadlinePicker(QWidget* parent = nullptr);

    // Binds today, the stored deadline ("yyyy-MM-dd" or none) and the culture. A null culture fails
    // with ArgumentNullException("culture") before anything changes.
    void Bind(Foundation::Date today, const std::optional<QString>& deadline, const Foundation::Culture* culture);

    // The typed-text box; the host focuses it after showing the popup.
    QLineEdit* TextBox() const { return m_text; }
    QCalendarWidget* Calendar() const { return m_calendar; }
    QPushButton* ClearButton() const { return m_clear; }
    bool ShowsSelection() const { return m_date.has_value(); }

Q_SIGNALS:
    void Chosen(std::optional<Quillmere::Foundation::Date> deadline);
    void Dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Choose(std::optional<Foundation::Date> day);
    void OnCalendarClicked(const QDate& date);
    void OnTextEntered();

    const Foundation::Culture* m_culture;
    Foundation::Date m_today;
    std::optional<Foundation::Date> m_date;
    bool m_binding = false;

    QLineEdit* m_text;
    QCalendarWidget* m_calendar;
    QPushButton* m_clear;
};

} // namespace Quillmere::Tasks::App::Controls
