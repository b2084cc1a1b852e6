#include "Quillmere.Tasks.App/Settings/AccountSyncHost.h"

#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"

#include <QPointer>

namespace Quillmere::Tasks::App {

namespace {

// The view of the application's sync host. One for the process, following whichever host is
// current (a failed restore makes a new one), so the sections' subscriptions stay valid.
class SyncHostView final : public AccountSyncHost {
public:
    // Follows the current host; false when there is none.
    bool Follow()
    {
        SyncHost* host = SyncHost::Current();
        if (host != m_host.data()) {
            if (m_host)
                disconnect(m_host, nullptr, this, nullptr);
            m_host = host;
            if (host)
                connect(host, &SyncHost::Changed, this, &AccountSyncHost::Changed);
        }
        return host != nullptr;
    }

    bool IsSignedIn() const override { return m_host->IsSignedIn(); }
    Sync::Client::SyncIndicatorView Indicator() const override { return m_host->Indicator(); }
    Sync::Client::SyncStatus Status() const override { return m_host->State().Status; }
    std::optional<QUrl> Server() const override { return m_host->Server(); }
    QString ServerText() const override { return SyncHost::ServerText(); }
    bool ServerFromLaunch() const override { return SyncHost::ServerFromLaunch(); }
    bool SetServer(const QString& text) override { return m_host->SetServer(text); }
    QFuture<SignInResult> SignInAsync(const QString& email, const QString& password,
                                      SyncHost::ConfirmMerge confirmMerge) override
    {
        return m_host->SignInAsync(email, password, std::move(confirmMerge));
    }
    QFuture<SignInResult> RegisterAsync(const QString& email, const QString& password,
                                        SyncHost::ConfirmMerge confirmMerge) override
    {
        return m_host->RegisterAsync(email, password, std::move(confirmMerge));
    }
    QFuture<void> SignOutAsync() override { return m_host->SignOutAsync(); }
    QFuture<std::optional<QList<Sync::Client::DeviceRow>>> DevicesAsync() override { return m_host->DevicesAsync(); }
    QFuture<bool> RevokeDeviceAsync(const QString& deviceId) override { return m_host->RevokeDeviceAsync(deviceId); }
    void RequestSync() override
    {
        if (const auto client = m_host->Client())
            client->RequestSync();
    }
    std::optional<QString> AccountEmail() const override
    {
        return AppData::IsOpen() ? AppData::Store()->AccountEmail() : std::nullopt;
    }
    std::int64_t PendingCount() const override { return AppData::IsOpen() ? AppData::Store()->PendingCount() : 0; }

private:
    QPointer<SyncHost> m_host;
};

AccountSyncHost* g_testing = nullptr;

} // namespace

AccountSyncHost* AccountSyncHost::Current()
{
    if (g_testing)
        return g_testing;
    // Made once and kept for the process: sections connect to it, and it never outlives the event loop's use.
    static SyncHostView* view = new SyncHostView;
    return view->Follow() ? view : nullptr;
}

void AccountSyncHost::SetCurrentForTesting(AccountSyncHost* host)
{
    g_testing = host;
}

} // namespace Quillmere::Tasks::App
