/*
 * Shows the sign-in or create-account dialog and asks the two sign-out confirmations, giving each
 * answer as a future of bool. ShowAsync builds a Session, opens its dialog without blocking and
 * completes a promise when the dialog finishes. A click on the primary button submits the form to
 * the sync host, which may call back with a merge question; the same button then answers yes, and
 * closing answers no. The host's result either ends the dialog or puts a failure into the form.
 * The confirmations change nothing themselves: they report the choice to their caller.
 */
#include "Quillmere.Tasks.App/Settings/AccountDialogs.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/KeyboardReturn.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Settings/AccountForm.h"
#include "Quillmere.Tasks.App/Settings/AccountFutures.h"
#include "Quillmere.Tasks.App/Settings/AccountSyncHost.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace Quillmere::Tasks::App {

using Controls::ContentDialogButton;
using Controls::ContentDialogRequest;
using Controls::ContentDialogResult;
using Sync::Client::SignInFailure;
namespace Async = Foundation::Async;

namespace {

// The sign-in dialog: Escape, the close button and the window's close box ask the session first;
// the session's own endings (done) are never refused.
class SessionDialog final : public QDialog {
public:
    using QDialog::QDialog;
    // Set by the Session to its OnClosing; while it is empty, reject() closes the dialog as usual.
    std::function<bool()> MayClose;

    void reject() override
    {
        // Returning early leaves the dialog visible, and QDialog ignores a close event when
        // reject() did not hide it, so this one test covers the close box too.
        if (MayClose && !MayClose())
            return;
        QDialog::reject();
    }
};

Controls::IContentDialogService& DialogsOr(Controls::IContentDialogService* dialogs)
{
    static Controls::ContentDialogService real;
    return dialogs ? *dialogs : real;
}

// Primary is a yes, every other result a no. A failed or cancelled question skips the continuation
// and reaches the caller as a failed or cancelled future.
QFuture<bool> ConfirmAsync(QWidget* root, const ContentDialogRequest& request, Controls::IContentDialogService* dialogs)
{
    return DialogsOr(dialogs).ShowAsync(root, request).then([](ContentDialogResult result) {
        return result == ContentDialogResult::Primary;
    });
}

} // namespace

QFuture<bool> AccountDialogs::ShowAsync(QWidget* root, bool create, const std::optional<QString>& email)
{
    AccountSyncHost* host = AccountSyncHost::Current();
    if (!host)
        return Async::FromResult(false);
    auto* session = new Session(host, root, create, email);
    // QPromise cannot be copied, and both the finished handler and the follow-up dialog's
    // continuation need it, hence the shared pointer. If the dialog is destroyed without
    // finishing, the last reference goes with the handler and QPromise cancels the future instead
    // of leaving it open.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future();
    promise->start();
    // The root can be destroyed while the dialog is open; the follow-up dialog then gets null and
    // falls back to ThemeService::Root().
    QPointer<QWidget> guardedRoot = root;
    // QDialog emits finished from inside done(), while deletion on close waits for the event loop,
    // so the session can still be read here.
    QObject::connect(session->Dialog(), &QDialog::finished, session, [session, promise, guardedRoot] {
        if (const std::optional<QString> carried = session->CarriedEmail()) {
            // The user asked to sign in instead: the sign-in dialog follows with the same e-mail.
            AccountDialogs::ShowAsync(guardedRoot, false, carried).then([promise](bool signedIn) {
                promise->addResult(signedIn);
                promise->finish();
            });
            // The promise stays open until the second dialog ends, so the caller gets one answer
            // for both.
            return;
        }
        promise->addResult(session->Succeeded());
        promise->finish();
    });
    // Once the dialog has gone the main window is active again and the control that opened it has the
    // keyboard (without a window manager no window would be active, and typed keys would reach controls
    // that no longer know they have the keyboard).
    Controls::KeyboardReturn::Attach(session->Dialog());
    session->Dialog()->open();
    return answer;
}

QFuture<bool> AccountDialogs::ConfirmSignOutAsync(QWidget* root, Controls::IContentDialogService* dialogs)
{
    const AccountSyncHost* host = AccountSyncHost::Current();
    // A count of 0, also used when there is no host, leaves the question as it is; a count of 3
    // adds a blank line and the plural text for 3.
    const std::int64_t pending = host ? host->PendingCount() : 0;
    QString content = Strings::Get(QStringLiteral("Account_SignOutContent"));
    if (pending > 0)
        content += QStringLiteral("\r\n\r\n") + Strings::Plural(QStringLiteral("Account_SignOutPending"), pending);
    ContentDialogRequest request;
    request.Title = Strings::Get(QStringLiteral("Account_SignOutTitle"));
    request.Content = content;
    request.PrimaryButtonText = Strings::Get(QStringLiteral("Account_SignOut"));
    request.CloseButtonText = Strings::Get(QStringLiteral("Dialog_Cancel"));
    request.DefaultButton = ContentDialogButton::Close;
    return ConfirmAsync(root, request, dialogs);
}

QFuture<bool> AccountDialogs::ConfirmSignOutDeviceAsync(QWidget* root, const QString& name,
                                                        Controls::IContentDialogService* dialogs)
{
    ContentDialogRequest request;
    request.Title = Strings::Get(QStringLiteral("Account_SignOutDeviceTitle"));
    // The device name is the server's text: an argument, never the pattern.
    request.Content = Strings::Format(QStringLiteral("Account_SignOutDeviceContent"), {name});
    request.PrimaryButtonText = Strings::Get(QStringLiteral("Account_SignOut"));
    request.CloseButtonText = Strings::Get(QStringLiteral("Dialog_Cancel"));
    request.DefaultButton = ContentDialogButton::Close;
    return ConfirmAsync(root, request, dialogs);
}

AccountDialogs::Session::Session(AccountSyncHost* host, QWidget* root, bool create, const std::optional<QString>& email)
    : m_host(host), m_create(create)
{
    m_form = new AccountForm(create, email);

    if (!root)
        root = ThemeService::Root();
    QWidget* window = root ? root->window() : nullptr;
    auto* dialog = new SessionDialog(window);
    m_dialog = dialog;
    // The dialog owns the Session from here on, so deleting the dialog also runs the destructor
    // that settles an open merge question.
    setParent(dialog);
    dialog->setObjectName(QStringLiteral("AccountDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    const QString title =
        Strings::Get(create ? QStringLiteral("Account_CreateTitle") : QStringLiteral("Account_SignInTitle"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("ContentDialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    m_form->setParent(dialog);
    m_form->setMinimumWidth(320);
    layout->addWidget(m_form);
    auto* buttons = new QDialogButtonBox(dialog);
    m_primary =
        buttons->addButton(Strings::Get(create ? QStringLiteral("Account_Create") : QStringLiteral("Account_SignIn")),
                           QDialogButtonBox::AcceptRole);
    m_primary->setObjectName(QStringLiteral("PrimaryButton"));
    // With autoDefault off on both buttons, moving the focus to Cancel does not make it the
    // default, so Enter keeps going to the primary button.
    m_primary->setAutoDefault(false);
    m_primary->setDefault(true);
    // An e-mail handed to the form was set before InputChanged is connected below, so the first
    // state has to be asked for here.
    m_primary->setEnabled(m_form->CanSubmit());
    m_close = buttons->addButton(Strings::Get(QStringLiteral("Dialog_Cancel")), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_close->setAutoDefault(false);
    layout->addWidget(buttons);

    connect(m_form, &AccountForm::InputChanged, this,
            [this] { m_primary->setEnabled(!m_busy && m_form->CanSubmit()); });
    connect(m_form, &AccountForm::SignInInsteadRequested, this, [this] {
        // Must be set before done(), which emits finished at once; the handler there looks for
        // this value. An empty box still carries an empty string and so still leads to the sign-in
        // dialog.
        m_carriedEmail = m_form->EmailBox()->text().trimmed();
        m_dialog->done(int(ContentDialogResult::None));
    });
    // The primary button never closes the dialog by itself.
    connect(m_primary, &QPushButton::clicked, this, &Session::OnPrimary);
    // The call is virtual, so Cancel runs SessionDialog::reject and asks OnClosing first.
    connect(m_close, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->MayClose = [this] { return OnClosing(); };
    ThemeService::Themed(dialog);
}

// Runs while the dialog is being destroyed, so it must leave the widgets alone; AnswerMerge
// touches just the promise and its flag.
AccountDialogs::Session::~Session()
{
    // A question still open when the dialog goes away is a no: the host must not wait for ever.
    AnswerMerge(false);
}

void AccountDialogs::Session::OnPrimary()
{
    if (m_merge) {
        if (!m_mergeAnswered) {
            // Busy comes first because finishing the promise can run the host's continuation at
            // once; set afterwards, it could cover a state that continuation has already changed.
            ShowBusy(true);
            AnswerMerge(true);
        }
        return;
    }
    if (!m_busy)
        SubmitAsync();
}

void AccountDialogs::Session::SubmitAsync()
{
    ShowBusy(true);
    const QString email = m_form->Email();
    QString password = m_form->Password();
    // The host may ask after the dialog has been destroyed with its window; the guarded pointer
    // turns that into a no.
    const auto merge = [self = QPointer<Session>(this)](const QString& account) {
        return self ? self->AskToMergeAsync(account) : Async::FromResult(false);
    };
    QFuture<SignInResult> request;
    // An exception thrown before there is a future becomes a failed future, so both kinds of
    // failure reach OnResult by the same path.
    try {
        request =
            m_create ? m_host->RegisterAsync(email, password, merge) : m_host->SignInAsync(email, password, merge);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        request = Async::FromException<SignInResult>(std::current_exception());
    }
    // The request holds what it needs; this copy of the password goes now.
    password.clear();
    SettingsFutures::OnFinished(this, request, [this](const QFuture<SignInResult>& done) {
        // A request that failed outright is shown as any other failure.
        OnResult(SettingsFutures::ResultOf(done).value_or(SignInResult{SignInOutcome::Failed, SignInFailure::Other}));
    });
}

void AccountDialogs::Session::OnResult(const SignInResult& result)
{
    // Leaving the busy state enables the inputs again, which ShowFailure relies on: Qt ignores
    // setFocus on a disabled widget.
    ShowBusy(false);
    switch (result.Outcome) {
    case SignInOutcome::Done:
        // Set before done(), because the finished handler reads Succeeded() during that call.
        m_succeeded = true;
        m_form->ClearPasswords();
        m_dialog->done(int(ContentDialogResult::Primary));
        break;
    case SignInOutcome::Declined:
        m_form->ClearPasswords();
        m_dialog->done(int(ContentDialogResult::None));
        break;
    case SignInOutcome::Failed:
        m_form->ShowFailure(result.Failure.value_or(SignInFailure::Other));
        // ShowFailure has just emptied the passwords, so the state set by ShowBusy above is out of
        // date.
        m_primary->setEnabled(m_form->CanSubmit());
        break;
    }
}

QFuture<bool> AccountDialogs::Session::AskToMergeAsync(const QString& email)
{
    m_merge = std::make_shared<QPromise<bool>>();
    m_mergeAnswered = false;
    m_merge->start();
    // Comes after the new promise and the reset flag, which ShowBusy reads to keep the button
    // enabled. It also lets OnClosing accept a Cancel while the host is still waiting for the
    // answer.
    ShowBusy(false);
    m_form->AskToMerge(email);
    m_primary->setText(Strings::Get(QStringLiteral("Account_SignInMerge")));
    m_primary->setEnabled(true);
    // The hidden inputs leave their room behind unless the dialog fits the question.
    m_dialog->adjustSize();
    return m_merge->future();
}

bool AccountDialogs::Session::OnClosing()
{
    if (m_busy)
        return false;
    AnswerMerge(false);
    return true;
}

// The first answer wins. After a click on merge has answered yes, the no from the destructor finds
// the flag set and does nothing; without that test the promise would be finished twice.
void AccountDialogs::Session::AnswerMerge(bool yes)
{
    if (!m_merge || m_mergeAnswered)
        return;
    // Set before finish(), which can run continuations that come back here.
    m_mergeAnswered = true;
    m_merge->addResult(yes);
    m_merge->finish();
}

void AccountDialogs::Session::ShowBusy(bool busy)
{
    m_busy = busy;
    m_form->ShowBusy(busy);
    // After the busy state an unanswered merge question enables the button whatever the inputs
    // hold; otherwise the form's own check decides.
    if (busy)
        m_primary->setEnabled(false);
    else
        m_primary->setEnabled(m_merge && !m_mergeAnswered ? true : m_form->CanSubmit());
}

} // namespace Quillmere::Tasks::App
