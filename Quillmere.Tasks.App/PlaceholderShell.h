#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/ShellSeam.h"

#include <QWidget>

class QLabel;

namespace Quillmere::Tasks::App {

class AppHosts;

// The page the window hosts until the real shell exists: the product name and the data file. Its
// pane does nothing; FocusHome focuses the page itself.
class PlaceholderShellPage final : public QWidget, public IShellPage {
    Q_OBJECT
public:
    explicit PlaceholderShellPage(QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    // The stored selected list, else "list:inbox".
    QString CurrentKey() const override;
    void SuspendForRestore() override;
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    bool IsEnabled() const override { return isEnabled(); }
    bool IsPaneOpen() const override { return false; }
    void SetPaneOpen(bool) override {}
    void FocusHome(const QString& reason) override;
    void SetRestoreCallback(RestoreCallback callback) override { m_restore = std::move(callback); }
    void SetPaneToggle(std::function<bool()> toggle) override { m_toggle = std::move(toggle); }

    const RestoreCallback& Restore() const { return m_restore; }

private:
    RestoreCallback m_restore;
    std::function<bool()> m_toggle;
    QString m_key;
};

// Quick Entry runs its host; the window shortcuts are WindowShortcuts'; the input-language notice reaches the keyboard layouts; the banner is a sync banner bar that
// follows the current sync host (without one, the hosts' banner text); the error dialog is the backup section's (BackupSettings::ShowErrorAsync).
class PlaceholderShellServices final : public IShellServices {
public:
    explicit PlaceholderShellServices(AppHosts& hosts) : m_hosts(hosts) {}

    void AttachWindowShortcuts(QWidget* window) override;
    void StartQuickEntry(QWidget* window) override;
    void StopQuickEntry() override;
    void NotifyInputLanguageChanged() override { Keyboard::KeyboardLayouts::Instance().NotifyInputLanguageChanged(); }
    QWidget* CreateSyncBanner(QWidget* parent) override;
    void AttachSyncBanner(QWidget* banner) override;
    QFuture<void> ShowErrorAsync(QWidget* window, const QString& text) override;

private:
    AppHosts& m_hosts;
};

} // namespace Quillmere::Tasks::App
