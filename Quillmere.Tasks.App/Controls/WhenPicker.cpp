/*
 * Builds the popup's widgets in code, fills them from the stored dates and turns the user's input
 * into one answer. Bind has to run before the user can act, because the handlers read the today,
 * culture, date and reminder it stores. Buttons, calendar clicks and typed phrases become a
 * WhenValue and go to Choose, which emits Chosen together with the current reminder. Reminder
 * edits take a longer way through ChooseReminder, where DraftDates checks them and may change the
 * When as well. A choice does not refresh the marks or the calendar.
 */
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/BindingScope.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DayNumbers.h"
#include "Quillmere.Tasks.App/Controls/PickerCalendar.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Core/WhenParser.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DraftDates.h"
#include "Quillmere.Tasks.App/Controls/HintWidth.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App::Controls {

namespace {

using Tasks::Core::WhenValue;

// Text placed in the reminder box when no reminder is stored. It is only a suggestion: nothing is
// sent until Done or Enter passes it to ChooseReminder.
const QString DefaultReminder = QStringLiteral("12:00");

// Starts hidden, so no choice looks selected before Bind has run.
QLabel* MakeMark(QWidget* parent)
{
    auto* mark = new QLabel(QStringLiteral("\u2713"), parent);
    mark->setTextFormat(Qt::PlainText);
    mark->setVisible(false);
    return mark;
}

QPushButton* MakeButton(const QString& key, const QString& id, QWidget* parent)
{
    auto* button = new QPushButton(Strings::Get(key), parent);
    button->setFlat(true);
    Automation::SetId(button, id);
    return button;
}

} // namespace

// The minimum date is a filler until Bind supplies the real today. The child widgets belong to
// this widget or to the reminder row, so Qt deletes them along with their parents.
WhenPicker::WhenPicker(QWidget* parent)
    : QWidget(parent), m_culture(&CultureFormats::Current()), m_today(Foundation::Date::MinValue())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    m_text = new QLineEdit(this);
    // The hint is the box's help text (its examples); the box has a name of its own.
    m_text->setPlaceholderText(Strings::Get(QStringLiteral("WhenPicker_TypePlaceholder")));
    m_text->setAccessibleName(Strings::Get(QStringLiteral("WhenPicker_Text.Name")));
    Automation::SetId(m_text, QStringLiteral("WhenText"));
    HintWidth::Fit(m_text); // its examples show whole, in every language
    // Lets eventFilter see Enter before the box handles it.
    m_text->installEventFilter(this);
    layout->addWidget(m_text);

    // Takes the member pointers by reference and fills them in. The stretch of 1 gives the spare
    // width to the button, which keeps the mark at the row's end.
    const auto addChoice = [&](QPushButton*& button, QLabel*& mark, const QString& key, const QString& id) {
        auto* row = new QHBoxLayout;
        button = MakeButton(key, id, this);
        mark = MakeMark(this);
        row->addWidget(button, 1);
        row->addWidget(mark);
        layout->addLayout(row);
    };
    addChoice(m_todayButton, m_todayMark, QStringLiteral("WhenPicker_Today"), QStringLiteral("WhenToday"));
    addChoice(m_eveningButton, m_eveningMark, QStringLiteral("WhenPicker_Evening"), QStringLiteral("WhenEvening"));
    addChoice(m_somedayButton, m_somedayMark, QStringLiteral("WhenPicker_Someday"), QStringLiteral("WhenSomeday"));

    m_calendar = new QCalendarWidget(this);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Automation::SetId(m_calendar, QStringLiteral("WhenCalendar"));
    layout->addWidget(m_calendar);

    m_clear = MakeButton(QStringLiteral("WhenPicker_Clear"), QStringLiteral("WhenClear"), this);
    layout->addWidget(m_clear);

    m_addReminder = MakeButton(QStringLiteral("WhenPicker_AddReminder"), QStringLiteral("WhenAddReminder"), this);
    layout->addWidget(m_addReminder);

    m_reminderRow = new QWidget(this);
    auto* reminderLayout = new QHBoxLayout(m_reminderRow);
    reminderLayout->setContentsMargins(0, 0, 0, 0);
    m_reminderBox = new QLineEdit(m_reminderRow);
    Automation::SetId(m_reminderBox, QStringLiteral("WhenReminderText"));
    m_reminderBox->setAccessibleName(Strings::Get(QStringLiteral("WhenPicker_ReminderText.Name")));
    m_reminderBox->installEventFilter(this);
    m_done = new QPushButton(Strings::Get(QStringLiteral("WhenPicker_Done")), m_reminderRow);
    Automation::SetId(m_done, QStringLiteral("WhenReminderDone"));
    m_removeReminder =
        MakeButton(QStringLiteral("WhenPicker_RemoveReminder"), QStringLiteral("WhenRemoveReminder"), m_reminderRow);
    reminderLayout->addWidget(m_reminderBox, 1);
    reminderLayout->addWidget(m_done);
    reminderLayout->addWidget(m_removeReminder);
    layout->addWidget(m_reminderRow);
    // Has to follow the creation of the row, the box and both buttons, since it touches all of
    // them.
    ShowReminder(false, DefaultReminder);

    // The lambdas capture this rather than a date, so a click uses the today that Bind stored
    // later.
    connect(m_todayButton, &QPushButton::clicked, this, [this] { Choose(WhenValue::OnDate(m_today)); });
    connect(m_eveningButton, &QPushButton::clicked, this, [this] { Choose(WhenValue::EveningOf(m_today)); });
    connect(m_somedayButton, &QPushButton::clicked, this, [this] { Choose(WhenValue::SomedayValue()); });
    connect(m_clear, &QPushButton::clicked, this, [this] { Choose(std::nullopt); });
    connect(m_calendar, &QCalendarWidget::clicked, this, &WhenPicker::OnCalendarClicked);
    connect(m_addReminder, &QPushButton::clicked, this, &WhenPicker::OnAddReminder);
    connect(m_done, &QPushButton::clicked, this, [this] { ChooseReminder(m_reminderBox->text()); });
    connect(m_removeReminder, &QPushButton::clicked, this, &WhenPicker::OnRemoveReminder);
    // Focus given to the picker as a whole lands in the typed-text box.
    setFocusProxy(m_text);
}

void WhenPicker::Bind(Foundation::Date today, const std::optional<QString>& when, bool evening,
                      const std::optional<QString>& reminder, const Foundation::Culture* culture)
{
    if (!culture)
        throw Foundation::ArgumentNullException(QStringLiteral("culture"));
    m_today = today;
    m_culture = culture;
    setLocale(culture->Locale());
    m_reminder = reminder;

    // Text that is not an ISO date, such as "someday", leaves the picker without a date; m_date
    // then holds a filler, so check m_hasDate before reading it.
    const std::optional<Foundation::Date> date = when ? Foundation::Date::ParseIso(*when) : std::nullopt;
    m_hasDate = date.has_value();
    m_date = date.value_or(Foundation::Date());
    m_evening = evening;
    // An evening stored for yesterday keeps m_evening true for the marks but makes
    // m_effectiveEvening false for values sent out. With today's date, a later one or none, both
    // flags agree.
    m_effectiveEvening = evening && !(m_hasDate && m_date < today);

    ShowReminder(reminder.has_value(), reminder.value_or(DefaultReminder));
    BindingScope binding(m_binding);
    // Reads the culture, date and today, so those members must be set first.
    ShowCalendar();
    m_clear->setVisible(when.has_value());
    ShowChecks();
    m_somedayMark->setVisible(when == QStringLiteral("someday"));
    m_text->clear();
}

// Swaps the row and the add button, so one of them is shown at a time. The box text is
// overwritten, and an unconfirmed entry is lost.
void WhenPicker::ShowReminder(bool shown, const QString& text)
{
    m_reminderRow->setVisible(shown);
    m_done->setVisible(shown);
    m_addReminder->setVisible(!shown);
    m_reminderBox->setText(text);
}

void WhenPicker::ShowCalendar()
{
    PickerCalendar::Prepare(m_calendar, *m_culture);
    PickerCalendar::Show(m_calendar, m_hasDate ? std::optional(m_date) : std::nullopt, m_today);
}

void WhenPicker::ShowChecks()
{
    // The marks follow the stored flag; a past evening shows as a plain day.
    const bool today = m_hasDate && m_date == m_today;
    const bool past = m_hasDate && m_date < m_today;
    // An evening stored for yesterday marks Today, while a plain date of yesterday marks neither
    // button. A future date or no date also leaves both unmarked, whatever the evening flag says.
    SetMark(m_todayButton, m_todayMark, (today && !m_evening) || (m_evening && past));
    SetMark(m_eveningButton, m_eveningMark, today && m_evening);
}

// Changes the visible tick and the automation status together, so that assistive tools report what
// the eye sees; the empty text clears the status.
void WhenPicker::SetMark(QPushButton* button, QLabel* mark, bool shown)
{
    mark->setVisible(shown);
    Automation::SetItemStatus(button, shown ? QStringLiteral("selected") : QString());
}

// The starting point for a reminder edit. Someday counts as no date here, and a past evening goes
// out as a plain day.
std::optional<WhenValue> WhenPicker::CurrentValue() const
{
    if (!m_hasDate)
        return std::nullopt;
    return WhenValue{m_date, false, m_effectiveEvening};
}

// The common exit for choices: it attaches m_reminder, so picking another day keeps the reminder.
// No value means the When was cleared. Without a connected receiver the answer is not built.
void WhenPicker::Choose(const std::optional<WhenValue>& when)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&WhenPicker::Chosen)))
        return;
    Q_EMIT Chosen(WhenChoice{when, m_reminder});
}

// No text asks for the reminder's removal. Invalid text changes no state and emits nothing; the
// box gets the focus back for another try.
void WhenPicker::ChooseReminder(const std::optional<QString>& text)
{
    const Sync::Client::Commands::DraftDates draft{CurrentValue(), m_reminder, std::nullopt};
    const auto [result, valid] = draft.SetReminder(text, m_culture, m_today);
    if (!valid) {
        FocusReminderBox();
        return;
    }
    // Must be stored before Choose, which reads the member for its answer. The When is taken from
    // the result too, because setting a reminder can give an undated to-do a date.
    m_reminder = result.Reminder;
    Choose(result.When);
}

void WhenPicker::OnCalendarClicked(const QDate& date)
{
    // While the flag is set, a click is not taken for the user's pick.
    if (m_binding)
        return;
    const std::optional<Foundation::Date> day = DayNumbers::ToDate(date);
    if (!day)
        return;
    // A click on the chosen day is the calendar's deselection: nothing is chosen.
    if (m_hasDate && *day == m_date)
        return;
    // Today's cell does not get here when the to-do is already set for this evening, because the
    // dates are equal; the Today button does send that change.
    Choose(WhenValue::OnDate(*day));
}

// A phrase the parser does not understand emits nothing and stays in the box for correction.
void WhenPicker::OnTextEntered()
{
    const std::optional<WhenValue> value = Tasks::Core::WhenParser::Parse(m_text->text(), m_today, m_culture);
    if (value)
        Choose(value);
}

// Only a preview: the marks move to Today, but m_hasDate stays false and nothing is emitted until
// ChooseReminder accepts a time.
void WhenPicker::OnAddReminder()
{
    ShowReminder(true, DefaultReminder);
    if (!m_hasDate) {
        // A reminder moves a to-do without a date to today.
        SetMark(m_todayButton, m_todayMark, true);
        SetMark(m_eveningButton, m_eveningMark, false);
        m_somedayMark->setVisible(false);
    }
    FocusReminderBox();
}

// A stored reminder has to be removed through an answer to the host. A row that was merely opened
// has nothing stored behind it, so hiding it is enough.
void WhenPicker::OnRemoveReminder()
{
    if (m_reminder)
        ChooseReminder(std::nullopt);
    else
        ShowReminder(false, DefaultReminder);
}

// Selecting the whole text lets the next typed character replace it. The row must already be
// visible to take the focus, which is why OnAddReminder shows it first.
void WhenPicker::FocusReminderBox()
{
    m_reminderBox->setFocus(Qt::OtherFocusReason);
    m_reminderBox->selectAll();
}

bool WhenPicker::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_text || watched == m_reminderBox) && PickerCalendar::IsEnter(event)) {
        if (watched == m_text)
            OnTextEntered();
        else
            ChooseReminder(m_reminderBox->text());
        // Consumes Enter even when the text was rejected, so it goes no further than the box.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Escape pressed in a child arrives here when that child leaves it unhandled. Accepting it keeps
// it from travelling on to the parent widget.
void WhenPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT Dismissed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace Quillmere::Tasks::App::Controls
