#pragma once

#include "Quillmere.Tasks.App/Host/SyncHost.h"

#include <QDialog>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>

class QPushButton;
class QWidget;

namespace Quillmere::Tasks::App {

namespace Controls {
class IContentDialogService;
}

class AccountForm;
class AccountSyncHost;

// The modal dialogs of the sync account: signing in or creating an account (an AccountForm driven by
// a Session), and the confirmations to sign out this device or another one. The account work itself
// is the sync host's. UI thread only.
class AccountDialogs {
public:
    // The sign-in (or create-account) dialog over the root's window: true once an account is signed
    // in; false without a sync host (nothing shown), when cancelled or when the merge was declined.
    // "Sign in instead" after "e-mail taken" closes it and opens the sign-in dialog with the e-mail.
    static QFuture<bool> ShowAsync(QWidget* root, bool create, const std::optional<QString>& email);
    // True when the user chose to sign out; the text adds the pending operations when there are any.
    static QFuture<bool> ConfirmSignOutAsync(QWidget* root, Controls::IContentDialogService* dialogs = nullptr);
    // True when the user chose to sign the device of that name out.
    static QFuture<bool> ConfirmSignOutDeviceAsync(QWidget* root, const QString& name,
                                                   Controls::IContentDialogService* dialogs = nullptr);

    class Session;
};

// One shown sign-in dialog: its form, the busy flag, the pending merge question and the outcome.
// Owned by its dialog (which deletes itself when closed).
class AccountDialogs::Session final : public QObject {
    Q_OBJECT

public:
    Session(AccountSyncHost* host, QWidget* root, bool create, const std::optional<QString>& email);
    ~Session() override;

    QDialog* Dialog() const { return m_dialog; }
    AccountForm* Form() const { return m_form; }
    QPushButton* PrimaryButton() const { return m_primary; }
    QPushButton* CloseButton() const { return m_close; }
    bool IsBusy() const { return m_busy; }
    bool Succeeded() const { return m_succeeded; }
    const std::optional<QString>& CarriedEmail() const { return m_carriedEmail; }

    void OnPrimary();
    void SubmitAsync();
    QFuture<bool> AskToMergeAsync(const QString& email);
    // Whether the dialog may close now; answers a pending merge question no when it may.
    bool OnClosing();
    void ShowBusy(bool busy);

private:
    void AnswerMerge(bool yes);
    void OnResult(const SignInResult& result);

    AccountSyncHost* m_host;
    QDialog* m_dialog = nullptr;
    AccountForm* m_form = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_close = nullptr;
    std::shared_ptr<QPromise<bool>> m_merge;
    bool m_mergeAnswered = false;
    std::optional<QString> m_carriedEmail;
    bool m_create;
    bool m_busy = false;
    bool m_succeeded = false;
};

} // namespace Quillmere::Tasks::App
