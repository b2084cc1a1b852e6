#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Quillmere::Tasks::App {

namespace Controls {
class IContentDialogService;
}

class AccountDevices;

// The account section of the settings page. Signed out: the sync server's address ("ServerBox",
// read only when the launch fixed it), the revoked or refused banner and the buttons that sign in
// ("SignInButton") or create an account ("CreateButton"), usable only for an https address or plain
// http on this machine. Signed in: the account's e-mail, the sync status line, the server address,
// the device list and the buttons that synchronise now ("SyncNowButton") and sign out
// ("SignOutButton"). Follows the sync host while shown. UI thread only.
class AccountSettings final : public QWidget {
    Q_OBJECT

public:
    explicit AccountSettings(QWidget* parent = nullptr);

    // The confirmation dialogs of the section and its device list (the real ones when none).
    void SetDialogService(Controls::IContentDialogService* dialogs);

    // Shows the state of the sync host; nothing without one. When the panel that had the keyboard of
    // the window goes (even a window not active again yet, under a dialog that is closing), the first
    // control of the panel that shows takes it.
    void Show();
    // The sign-in and create buttons are enabled exactly when the address is usable.
    void ShowButtons();
    // Stores the server box's address when it changed (not when the launch fixed it).
    void CommitServer();

    void OnSignIn();
    void OnCreate();
    void OnSyncNow();
    void OnSignOut();

    bool IsBusy() const { return m_busy; }

    QWidget* SignedOutPanel() const { return m_signedOut; }
    QWidget* SignedInPanel() const { return m_signedIn; }
    QLineEdit* ServerBox() const { return m_serverBox; }
    QLabel* BannerText() const { return m_banner; }
    QPushButton* SignInButton() const { return m_signIn; }
    QPushButton* CreateButton() const { return m_create; }
    QLabel* EmailText() const { return m_email; }
    QLabel* StatusLine() const { return m_status; }
    QLabel* ServerText() const { return m_server; }
    AccountDevices* Devices() const { return m_devices; }
    QPushButton* SyncNowButton() const { return m_syncNow; }
    QPushButton* SignOutButton() const { return m_signOut; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Attach();
    void Detach();
    void ShowDialog(bool create);
    void KeyboardToFirstControl(QWidget* panel);

    Controls::IContentDialogService* m_dialogs = nullptr;
    QMetaObject::Connection m_hostChanged;
    bool m_busy = false;
    QWidget* m_signedOut = nullptr;
    QLineEdit* m_serverBox = nullptr;
    QLabel* m_banner = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_create = nullptr;
    QWidget* m_signedIn = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_server = nullptr;
    AccountDevices* m_devices = nullptr;
    QPushButton* m_syncNow = nullptr;
    QPushButton* m_signOut = nullptr;
};

} // namespace Quillmere::Tasks::App
