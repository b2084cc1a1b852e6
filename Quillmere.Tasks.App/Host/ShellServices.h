#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Shell/ShellSeam.h"

namespace Quillmere::Tasks::App {

class AppHosts;

// What the main window asks of the program around its page: Quick Entry runs its host; the window
// shortcuts are WindowShortcuts'; the input-language notice reaches the keyboard layouts; the banner is
// a sync banner bar that follows the current sync host (without one, the hosts' banner text); the error
// dialog is the backup section's (BackupSettings::ShowErrorAsync).
class ShellServices final : public IShellServices {
public:
    explicit ShellServices(AppHosts& hosts) : m_hosts(hosts) {}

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
