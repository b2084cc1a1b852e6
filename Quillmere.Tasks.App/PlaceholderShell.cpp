/*
 * Provides a simple shell page with the product name and data path, and the services that connect
 * a window to shortcuts, quick entry, the sync banner and error messages. Most services pass
 * straight on to their hosts. AttachSyncBanner holds the real logic: it hands the banner to the
 * current SyncHost or, when there is none, mirrors the text from AppHosts.
 */
#include "Quillmere.Tasks.App/PlaceholderShell.h"

#include "Quillmere.Tasks.App/AppData.h"
#include "Quillmere.Tasks.App/AppHosts.h"
#include "Quillmere.Tasks.App/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/SyncBannerBar.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/KeyboardHelpWindow.h"
#include "Quillmere.Tasks.App/ProductInfo.h"
#include "Quillmere.Tasks.App/QuickEntryHost.h"
#include "Quillmere.Tasks.App/Strings.h"
#include "Quillmere.Tasks.App/SyncHost.h"
#include "Quillmere.Tasks.App/Views/Settings/BackupSettings.h"
#include "Quillmere.Tasks.App/WindowShortcuts.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace Quillmere::Tasks::App {

PlaceholderShellPage::PlaceholderShellPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShellPage"));
    // A plain QWidget accepts no focus by tab or click; this page has no other control to take it.
    setFocusPolicy(Qt::StrongFocus);
    const std::optional<QString>& stored = AppSettings::Current().SelectedList;
    // A missing and an empty stored selection both fall back to the inbox.
    m_key = stored && !stored->isEmpty() ? *stored : QStringLiteral("list:inbox");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    // With the stretch of 2 at the end, a third of the spare height lies above the text: 300 spare
    // pixels split into 100 and 200.
    layout->addStretch(1);
    auto* name = new QLabel(ProductInfo::DisplayName(), this);
    name->setObjectName(QStringLiteral("ShellPageTitle"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    QString path;
    // DataPath can throw; the page then shows the path from ResolvePath instead of failing to be
    // built.
    try {
        path = AppData::DataPath();
    } catch (const Foundation::InvalidOperationException&) {
        path = AppData::ResolvePath();
    }
    auto* data = new QLabel(path, this);
    data->setObjectName(QStringLiteral("ShellPageData"));
    data->setAlignment(Qt::AlignCenter);
    data->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(name);
    layout->addWidget(data);
    layout->addStretch(2);
}

QString PlaceholderShellPage::CurrentKey() const
{
    // The key is chosen in the constructor, and neither FocusHome nor SuspendForRestore changes
    // it.
    return m_key;
}

void PlaceholderShellPage::SuspendForRestore()
{
    // Nothing runs on its own here: no timers, no navigation.
}

void PlaceholderShellPage::FocusHome(const QString&)
{
    // The argument is ignored because the page has no list or rows; the page itself takes the
    // focus.
    setFocus(Qt::OtherFocusReason);
}

void PlaceholderShellServices::AttachWindowShortcuts(QWidget* window)
{
    WindowShortcuts::Attach(window, window);
}

void PlaceholderShellServices::StartQuickEntry(QWidget* window)
{
    QuickEntryHost::Start(window);
}

void PlaceholderShellServices::StopQuickEntry()
{
    QuickEntryHost::Stop();
}

QWidget* PlaceholderShellServices::CreateSyncBanner(QWidget* parent)
{
    return new Controls::SyncBannerBar(parent);
}

void PlaceholderShellServices::AttachSyncBanner(QWidget* banner)
{
    auto* bar = qobject_cast<Controls::SyncBannerBar*>(banner);
    // Null or a widget of another type ends here, before any subscription is touched.
    if (!bar)
        return;
    // One subscription per banner, replaced on every attach (a new host after a failed restore).
    QObject::disconnect(&m_hosts, &AppHosts::SyncBannerChanged, bar, nullptr);
    if (SyncHost* host = SyncHost::Current()) {
        // The bar follows the host's banner kind and offers its action (sign in, update, sign out).
        Controls::SyncBannerBar::Attach(bar, host);
        // Leaving here keeps the text subscription below from competing with the host for the same
        // bar.
        return;
    }
    // Without a sync host only the banner text is known: shown as a plain message without action.
    const auto follow = [bar, hosts = &m_hosts] {
        // The text is read when the call runs, not when the signal was raised, so several quick
        // changes settle on the latest text.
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
    // The bar is the connection's context object, so the connection ends with the bar and the
    // captured pointer is not used after that.
    QObject::connect(&m_hosts, &AppHosts::SyncBannerChanged, bar, follow, Qt::QueuedConnection);
    // The signal reports only later changes, so the present text is applied once here.
    follow();
}

QFuture<void> PlaceholderShellServices::ShowErrorAsync(QWidget* window, const QString& text)
{
    return BackupSettings::ShowErrorAsync(window, text);
}

} // namespace Quillmere::Tasks::App
