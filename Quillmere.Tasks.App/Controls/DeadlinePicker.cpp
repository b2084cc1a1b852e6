/*
 * Lets the user set a deadline by calendar click, typed phrase or the clear button, and reports
 * the result by signal. Bind supplies what the handlers work from: today and the culture for
 * reading typed phrases, and the stored date that calendar clicks are compared with. All three
 * inputs end in Choose, which leaves m_date as it was, so clicks are compared with the old date
 * until the next Bind.
 */
#include "Quillmere.Tasks.App/Controls/DeadlinePicker.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/BindingScope.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DayNumbers.h"
#include "Quillmere.Tasks.App/Controls/PickerCalendar.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Core/WhenParser.h"
#include "Quillmere.Tasks.App/Controls/HintWidth.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App::Controls {

DeadlinePicker::DeadlinePicker(QWidget* parent)
    : QWidget(parent), m_culture(&CultureFormats::Current()), m_today(Foundation::Date::MinValue())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_text = new QLineEdit(this);
    m_text->setPlaceholderText(Strings::Get(QStringLiteral("DeadlinePicker_TypePlaceholder")));
    m_text->setAccessibleName(Strings::Get(QStringLiteral("DeadlinePicker_Text.Name")));
    Automation::SetId(m_text, QStringLiteral("DeadlineText"));
    HintWidth::Fit(m_text); // its examples show whole, in every language
    m_text->installEventFilter(this);
    layout->addWidget(m_text);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Automation::SetId(m_calendar, QStringLiteral("DeadlineCalendar"));
    layout->addWidget(m_calendar);

    m_clear = new QPushButton(Strings::Get(QStringLiteral("DeadlinePicker_Clear")), this);
    m_clear->setFlat(true);
    Automation::SetId(m_clear, QStringLiteral("DeadlineClear"));
    layout->addWidget(m_clear);

    connect(m_calendar, &QCalendarWidget::clicked, this, &DeadlinePicker::OnCalendarClicked);
    connect(m_clear, &QPushButton::clicked, this, [this] { Choose(std::nullopt); });
    setFocusProxy(m_text);
}

void DeadlinePicker::Bind(Foundation::Date today, const std::optional<QString>& deadline,
                          const Foundation::Culture* culture)
{
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    m_today = today;
    // The pointer is kept, not a copy, so the culture must stay alive for as long as text can be
    // entered.
    m_culture = culture;
    setLocale(culture->Locale());
    // The scope takes m_binding, the flag that makes OnCalendarClicked ignore clicks, before the
    // calendar is touched.
    BindingScope binding(m_binding);
    PickerCalendar::Prepare(m_calendar, *culture);
    m_date = deadline ? Foundation::Date::ParseIso(*deadline) : std::nullopt;
    PickerCalendar::Show(m_calendar, m_date, today);
    // Visibility follows the stored text, not the parsed date: a text that ParseIso rejects leaves
    // m_date empty but can still be cleared.
    m_clear->setVisible(deadline.has_value());
    m_text->clear();
}

void DeadlinePicker::Choose(std::optional<Foundation::Date> day)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&DeadlinePicker::Chosen)))
        return;
    Q_EMIT Chosen(day);
}

void DeadlinePicker::OnCalendarClicked(const QDate& date)
{
    if (m_binding)
        return;
    const std::optional<Foundation::Date> day = DayNumbers::ToDate(date);
    // A click on the chosen day is the calendar's deselection: nothing is chosen.
    if (!day || day == m_date)
        return;
    Choose(day);
}

void DeadlinePicker::OnTextEntered()
{
    const auto value = Tasks::Core::WhenParser::Parse(m_text->text(), m_today, m_culture);
    // A phrase that does not parse, or parses without a date, chooses nothing and stays in the
    // box.
    if (value && value->Date)
        Choose(value->Date);
}

bool DeadlinePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && PickerCalendar::IsEnter(event)) {
        OnTextEntered();
        // Enter is consumed even when the text gave no date, so the line edit never handles it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DeadlinePicker::keyPressEvent(QKeyEvent* event)
{
    // Escape pressed in a child widget arrives here when that child leaves it unhandled.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT Dismissed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace Quillmere::Tasks::App::Controls
