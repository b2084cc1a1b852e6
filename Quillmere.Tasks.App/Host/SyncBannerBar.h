#pragma once

#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"

#include <QFuture>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace Quillmere::Tasks::App {
class SyncHost;
}

namespace Quillmere::Tasks::App::Controls {

class InfoBar;

// The sync problem that needs the user (a revoked or expired sign-in, a newer server format, an
// unknown device) as an info bar with one action: sign in, check for updates or sign out. A banner the
// user closed stays closed while the same kind keeps coming, and opens again once another kind (or
// none) came in between.
//
// The action awaits the account or update work; a failure of that work (also a store that is not
// open) is caught, logged on "Sync" or "Update" and shown in the banner's own text, which stays
// usable. UI thread only.
class SyncBannerBar : public QWidget {
    Q_OBJECT

public:
    // What the action button starts; the defaults reach the current sync and update hosts and the
    // account dialogs. Tests replace them.
    struct Actions {
        // Whether there is a sync host at all (without one the button does nothing).
        std::function<bool()> HasSyncHost;
        // DeviceMismatch: the host's sign-out.
        std::function<QFuture<void>()> SignOut;
        // SchemaTooNew: an update check with errors reported; finished at once without an update host.
        std::function<QFuture<void>()> CheckForUpdates;
        // The sign-in kinds: the sign-in dialog over the window with the stored account e-mail.
        std::function<QFuture<void>(QWidget* window)> SignIn;
    };

    explicit SyncBannerBar(QWidget* parent = nullptr);

    // Follows the host's banner from now on, showing the current one at once. A null bar does
    // nothing; a null host: ArgumentNullException ("host").
    static void Attach(SyncBannerBar* bar, SyncHost* host);

    // Shows a banner kind (None closes the bar).
    void Show(Sync::Client::SyncBanner kind);
    // Runs the action of the kind shown; the returned future ends when the work ended, failed or not.
    QFuture<void> RunAction();

    void SetActions(Actions actions);
    static Actions DefaultActions();

    Sync::Client::SyncBanner Shown() const { return m_shown; }
    Sync::Client::SyncBanner ClosedKind() const { return m_closed; }
    InfoBar* Bar() const { return m_bar; }

private:
    void OnUserClosed();
    void ShowFailure(const QString& category, std::exception_ptr error);

    InfoBar* m_bar = nullptr;
    Actions m_actions;
    Sync::Client::SyncBanner m_shown = Sync::Client::SyncBanner::None;
    Sync::Client::SyncBanner m_closed = Sync::Client::SyncBanner::None;
};

} // namespace Quillmere::Tasks::App::Controls
