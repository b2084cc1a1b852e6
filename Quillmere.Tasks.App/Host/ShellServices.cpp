#include "Quillmere.Tasks.App/Host/ShellServices.h"

#include "Quillmere.Tasks.App/Host/AppHosts.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Host/SyncBannerBar.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"
#include "Quillmere.Tasks.App/Host/SyncHost.h"
#include "Quillmere.Tasks.App/Settings/BackupSettings.h"
#include "Quillmere.Tasks.App/Host/WindowShortcuts.h"

namespace Quillmere::Tasks::App {

void ShellServices::AttachWindowShortcuts(QWidget* window)
{
    WindowShortcuts::Attach(window, window);
}

void ShellServices::StartQuickEntry(QWidget* window)
{
    QuickEntryHost::Start(window);
}

void ShellServices::StopQuickEntry()
{
    QuickEntryHost::Stop();
}

QWidget* ShellServices::CreateSyncBanner(QWidget* parent)
{
    return new Controls::SyncBannerBar(parent);
}

void ShellServices::AttachSyncBanner(QWidget* banner)
{
    auto* bar = qobject_cast<Controls::SyncBannerBar*>(banner);
    if (!bar)
        return;
    // One subscription per banner, replaced on every attach (a new host after a failed restore).
    QObject::disconnect(&m_hosts, &AppHosts::SyncBannerChanged, bar, nullptr);
    if (SyncHost* host = SyncHost::Current()) {
        // The bar follows the host's banner kind and offers its action (sign in, update, sign out).
        Controls::SyncBannerBar::Attach(bar, host);
        return;
    }
    // Without a sync host only the banner text is known: shown as a plain message without action.
    const auto follow = [bar, hosts = &m_hosts] {
        const QString text = hosts->SyncBannerText();
        Controls::InfoBar* info = bar->Bar();
        info->SetMessage(text);
        info->SetActionText(QString());
        if (text.isEmpty())
            info->Close();
        else
            info->Open();
        bar->setVisible(!text.isEmpty());
    };
    QObject::connect(&m_hosts, &AppHosts::SyncBannerChanged, bar, follow, Qt::QueuedConnection);
    follow();
}

QFuture<void> ShellServices::ShowErrorAsync(QWidget* window, const QString& text)
{
    return BackupSettings::ShowErrorAsync(window, text);
}

} // namespace Quillmere::Tasks::App
