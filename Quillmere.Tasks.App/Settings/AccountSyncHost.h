#pragma once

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
#include <functional>
#include <optional>

namespace Quillmere::Tasks::App {

enum class SignInOutcome { Done = 0, Declined = 1, Failed = 2 };

// The answer of a sign-in or registration: Failure only with Failed.
struct SignInResult {
    SignInOutcome Outcome = SignInOutcome::Done;
    std::optional<Sync::Client::SignInFailure> Failure;

    bool operator==(const SignInResult&) const = default;
};

// What the account dialogs, the account section, the device list and the sidebar's sync footer use of
// synchronisation: the sync host's state and account operations, and the store's account e-mail and
// pending count. The program's one is a view of SyncHost::Current over the open store, which the sync
// host provides (SetProvider); tests put a fake in its place.
// UI thread; Changed is raised there.
class AccountSyncHost : public QObject {
    Q_OBJECT

public:
    // The confirmation asked before signing in to another account than the one the local data
    // belongs to: the e-mail in, yes or no out. Called on the UI thread.
    using ConfirmMerge = std::function<QFuture<bool>(const QString& email)>;
    // Answers the program's view of its sync host, none without a host. The sync host installs it.
    using Provider = std::function<AccountSyncHost*()>;

    using QObject::QObject;
    ~AccountSyncHost() override = default;

    // The fake installed for tests, else the provider's view of the current sync host; none without a
    // host or a provider.
    static AccountSyncHost* Current();
    static void SetProvider(Provider provider);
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
                                              ConfirmMerge confirmMerge) = 0;
    virtual QFuture<SignInResult> RegisterAsync(const QString& email, const QString& password,
                                                ConfirmMerge confirmMerge) = 0;
    virtual QFuture<void> SignOutAsync() = 0;
    virtual QFuture<std::optional<QList<Sync::Client::DeviceRow>>> DevicesAsync() = 0;
    virtual QFuture<bool> RevokeDeviceAsync(const QString& deviceId) = 0;
    // Asks the sync client in use for a synchronisation now, one that also tries at once what it
    // holds back; nothing without one.
    virtual void RequestSync() = 0;

    // The e-mail of the last signed-in account and the operations not yet acknowledged, from the store.
    virtual std::optional<QString> AccountEmail() const = 0;
    virtual std::int64_t PendingCount() const = 0;

Q_SIGNALS:
    void Changed();
};

} // namespace Quillmere::Tasks::App
