#pragma once

#include "Quillmere.Tasks.App/Host/SyncHost.h"
#include "Quillmere.Tasks.Sync.Client/SyncAccount.h"
#include "Quillmere.Tasks.Sync.Client/SyncDevices.h"
#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"
#include "Quillmere.Tasks.Sync.Client/SyncState.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::App {

// What the account dialogs, the account section and the device list use of synchronisation: the
// sync host's state and account operations, and the store's account e-mail and pending count. The
// program's one is a view of SyncHost::Current over the open store; tests put a fake in its place.
// UI thread; Changed is raised there.
class AccountSyncHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AccountSyncHost() override = default;

    // The fake installed for tests, else the view of the current sync host; none without a host.
    static AccountSyncHost* Current();
    // Installs a host in place of the sync host's view (none removes it).
    static void SetCurrentForTesting(AccountSyncHost* host);

    virtual bool IsSignedIn() const = 0;
    virtual Sync::Client::SyncIndicatorView Indicator() const = 0;
    virtual Sync::Client::SyncStatus Status() const = 0;
    // The server address in use, the configured text and whether the launch fixed it.
    virtual std::optional<QUrl> Server() const = 0;
    virtual QString ServerText() const = 0;
    virtual bool ServerFromLaunch() const = 0;
    virtual bool SetServer(const QString& text) = 0;

    virtual QFuture<SignInResult> SignInAsync(const QString& email, const QString& password,
                                              SyncHost::ConfirmMerge confirmMerge) = 0;
    virtual QFuture<SignInResult> RegisterAsync(const QString& email, const QString& password,
                                                SyncHost::ConfirmMerge confirmMerge) = 0;
    virtual QFuture<void> SignOutAsync() = 0;
    virtual QFuture<std::optional<QList<Sync::Client::DeviceRow>>> DevicesAsync() = 0;
    virtual QFuture<bool> RevokeDeviceAsync(const QString& deviceId) = 0;
    // Asks the sync client in use for a synchronisation now; nothing without one.
    virtual void RequestSync() = 0;

    // The e-mail of the last signed-in account and the operations not yet acknowledged, from the store.
    virtual std::optional<QString> AccountEmail() const = 0;
    virtual std::int64_t PendingCount() const = 0;

Q_SIGNALS:
    void Changed();
};

} // namespace Quillmere::Tasks::App
