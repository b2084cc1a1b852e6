/*
 * Builds the widget inside the account dialog and switches it between input, busy, failure and
 * merge question by showing, hiding and enabling parts that are created once in the constructor.
 * It sends no request itself: it emits InputChanged and SignInInsteadRequested, and its owner
 * reads Email, Password and CanSubmit and calls ShowBusy, ShowFailure or AskToMerge as the request
 * proceeds. The owner must leave the busy state before ShowFailure, or the password box is still
 * disabled and cannot take the focus.
 */
#include "Quillmere.Tasks.App/Settings/AccountForm.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

using Sync::Client::SignInFailure;
using Sync::Client::SyncAccountRules;

namespace {

// Used for both the password and its confirmation, so the two get the same protection. The label
// is also set as the accessible name, since a placeholder disappears once something is typed.
QLineEdit* PasswordField(QWidget* parent, const char* name, const QString& label)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEchoMode(QLineEdit::Password);
    box->setPlaceholderText(label);
    Controls::Automation::SetName(box, label);
    // No input method may remember or predict what is typed here.
    box->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return box;
}

} // namespace

AccountForm::AccountForm(bool create, const std::optional<QString>& email, QWidget* parent)
    : QWidget(parent), m_create(create)
{
    setObjectName(QStringLiteral("AccountForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_failure = new Controls::InfoBar(this);
    m_failure->setObjectName(QStringLiteral("AccountFailure"));
    m_failure->SetSeverity(Controls::InfoBar::Severity::Error);
    layout->addWidget(m_failure);

    m_signInInstead = new Controls::LinkButton(this);
    m_signInInstead->setObjectName(QStringLiteral("AccountSignInInstead"));
    m_signInInstead->setText(Strings::Get(QStringLiteral("AccountForm_SignInInstead")));
    // Stays hidden until ShowFailure is given EmailTaken; a later failure of another kind hides it
    // again.
    m_signInInstead->setVisible(false);
    connect(m_signInInstead, &QPushButton::clicked, this, &AccountForm::SignInInsteadRequested);
    layout->addWidget(m_signInInstead);

    m_inputs = new QWidget(this);
    m_inputs->setObjectName(QStringLiteral("AccountInputs"));
    auto* inputs = new QVBoxLayout(m_inputs);
    inputs->setContentsMargins(0, 0, 0, 0);
    inputs->setSpacing(8);
    m_email = new QLineEdit(m_inputs);
    m_email->setObjectName(QStringLiteral("AccountEmail"));
    m_email->setPlaceholderText(Strings::Get(QStringLiteral("AccountForm_Email")));
    Controls::Automation::SetName(m_email, Strings::Get(QStringLiteral("AccountForm_Email")));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Set before textChanged is connected at the end, so this text raises no InputChanged; the
    // owner has to ask CanSubmit once by itself.
    m_email->setText(email.value_or(QString()));
    m_password = PasswordField(m_inputs, "AccountPassword", Strings::Get(QStringLiteral("AccountForm_Password")));
    m_confirmation =
        PasswordField(m_inputs, "AccountConfirmation", Strings::Get(QStringLiteral("AccountForm_Confirmation")));
    m_createText = new QLabel(Strings::Get(QStringLiteral("AccountForm_CreateText")), m_inputs);
    m_createText->setObjectName(QStringLiteral("AccountCreateText"));
    m_createText->setTextFormat(Qt::PlainText);
    m_createText->setWordWrap(true);
    inputs->addWidget(m_email);
    inputs->addWidget(m_password);
    inputs->addWidget(m_confirmation);
    inputs->addWidget(m_createText);
    // When signing in, these two exist but stay hidden, so ShowBusy and ClearPasswords can use the
    // confirmation box without a null check.
    m_confirmation->setVisible(create);
    m_createText->setVisible(create);
    layout->addWidget(m_inputs);

    m_merge = new QLabel(this);
    m_merge->setObjectName(QStringLiteral("AccountMergeQuestion"));
    // The e-mail inside the question comes from the user or the server: never markup.
    m_merge->setTextFormat(Qt::PlainText);
    m_merge->setWordWrap(true);
    m_merge->setVisible(false);
    layout->addWidget(m_merge);

    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("AccountBusy"));
    // An empty range makes QProgressBar show a moving indicator instead of a share of work done.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setVisible(false);
    layout->addWidget(m_busy);

    // The new text is dropped on the way: listeners learn just that something changed and ask
    // CanSubmit for the state of the whole form.
    connect(m_email, &QLineEdit::textChanged, this, &AccountForm::InputChanged);
    connect(m_password, &QLineEdit::textChanged, this, &AccountForm::InputChanged);
    connect(m_confirmation, &QLineEdit::textChanged, this, &AccountForm::InputChanged);
}

QString AccountForm::Email() const
{
    return m_email->text().trimmed();
}

QString AccountForm::Password() const
{
    return m_password->text();
}

// The e-mail is checked in the same trimmed form that is submitted, while spaces in a password
// count as typed.
bool AccountForm::CanSubmit() const
{
    return m_create ? SyncAccountRules::CanRegister(Email(), m_password->text(), m_confirmation->text())
                    : SyncAccountRules::CanSignIn(Email(), m_password->text());
}

void AccountForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Just the first show places the focus; showing the form again leaves it where the user put
    // it.
    if (!m_focused) {
        m_focused = true;
        FocusFirst();
    }
}

void AccountForm::FocusFirst()
{
    if (!m_email->text().isEmpty())
        m_password->setFocus(Qt::OtherFocusReason);
    else
        m_email->setFocus(Qt::OtherFocusReason);
}

void AccountForm::ShowBusy(bool busy)
{
    m_busy->setVisible(busy);
    // Mouse events pass through the panel and its boxes while busy; disabling the boxes below
    // stops typing as well and takes the keyboard from the one that had it.
    m_inputs->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    m_email->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_confirmation->setEnabled(!busy);
}

void AccountForm::ShowFailure(SignInFailure failure)
{
    m_failure->SetMessage(SyncTexts::Failure(failure));
    m_failure->Open();
    m_signInInstead->setVisible(failure == SignInFailure::EmailTaken);
    // Emptying a filled box emits InputChanged, so listeners run before this method returns.
    ClearPasswords();
    m_password->setFocus(Qt::OtherFocusReason);
}

// The e-mail is left in place, so after a failure the user retypes just the password and, when
// creating, its confirmation.
void AccountForm::ClearPasswords()
{
    m_password->clear();
    m_confirmation->clear();
}

void AccountForm::AskToMerge(const QString& email)
{
    m_failure->Close();
    // The boxes are hidden but not emptied; what was typed stays in them until ClearPasswords.
    m_inputs->setVisible(false);
    m_merge->setText(Strings::Format(QStringLiteral("AccountForm_MergeQuestion"), {email}));
    m_merge->setVisible(true);
}

} // namespace Quillmere::Tasks::App
