#pragma once

#include "Quillmere.Tasks.Sync.Client/SyncAccount.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace Quillmere::Tasks::App {

namespace Controls {
class InfoBar;
class LinkButton;
} // namespace Controls

// The form of the sign-in and create-account dialog: the e-mail, the password (and its confirmation
// when creating), a busy indicator, the failure notice with its "sign in instead" link, and the merge
// question that replaces the inputs when the answering account is not the local data's. UI thread.
//
// The password boxes are plain password fields: their text is never shown, logged or described to
// assistive technology, and ShowFailure empties them.
class AccountForm final : public QWidget {
    Q_OBJECT

public:
    AccountForm(bool create, const std::optional<QString>& email, QWidget* parent = nullptr);

    bool IsCreate() const { return m_create; }
    // The e-mail box's text, trimmed; the password box's text as typed.
    QString Email() const;
    QString Password() const;
    // Registering: CanRegister of the e-mail, password and confirmation; signing in: CanSignIn.
    bool CanSubmit() const;

    // Focuses the password box when the e-mail box holds text, else the e-mail box.
    void FocusFirst();
    void ShowBusy(bool busy);
    // Opens the failure notice with the failure's text, shows the link only for EmailTaken, empties
    // both password boxes and focuses the password box.
    void ShowFailure(Sync::Client::SignInFailure failure);
    // Hides the inputs and the failure notice and asks whether to merge into the account of the e-mail.
    void AskToMerge(const QString& email);
    // Empties both password boxes.
    void ClearPasswords();

    Controls::InfoBar* FailureNotice() const { return m_failure; }
    QWidget* InputPanel() const { return m_inputs; }
    QLabel* MergeQuestion() const { return m_merge; }
    QProgressBar* BusyRing() const { return m_busy; }
    QLineEdit* EmailBox() const { return m_email; }
    QLineEdit* PasswordBox() const { return m_password; }
    QLineEdit* ConfirmationBox() const { return m_confirmation; }
    QLabel* CreateText() const { return m_createText; }
    Controls::LinkButton* SignInInsteadLink() const { return m_signInInstead; }

Q_SIGNALS:
    void InputChanged();
    void SignInInsteadRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_create;
    bool m_focused = false;
    Controls::InfoBar* m_failure = nullptr;
    QWidget* m_inputs = nullptr;
    QLabel* m_merge = nullptr;
    QProgressBar* m_busy = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QLabel* m_createText = nullptr;
    Controls::LinkButton* m_signInInstead = nullptr;
};

} // namespace Quillmere::Tasks::App
