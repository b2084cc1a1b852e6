#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace Quillmere::Tasks::App {

// What the main window asks of the page it hosts: the one way the window reaches the shell, its
// lists and settings. The window owns the page's widget as the content host's only child.
class IShellPage {
public:
    // What the backups settings section calls with the chosen backup after its confirmation.
    using RestoreCallback = std::function<QFuture<void>(const QString& backupPath)>;

    virtual ~IShellPage() = default;

    // The page itself.
    virtual QWidget* Widget() = 0;
    // The list key on screen (temporary keys included), stored as the selected list at exit.
    virtual QString CurrentKey() const = 0;
    // Stops the page's timers, navigation and panels before a restore or at exit.
    virtual void SuspendForRestore() = 0;
    // Enabling the page (disabled while a restore runs).
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    // The navigation pane.
    virtual bool IsPaneOpen() const = 0;
    virtual void SetPaneOpen(bool open) = 0;
    // Puts the keyboard focus into the list; the reason names the caller for the focus log.
    virtual void FocusHome(const QString& reason) = 0;
    // The backups section's restore callback and the footer's pane toggle, filled by the window.
    virtual void SetRestoreCallback(RestoreCallback callback) = 0;
    virtual void SetPaneToggle(std::function<bool()> toggle) = 0;
};

// The services beside the page that the window starts and stops: Quick Entry's global hot key, the
// window shortcuts, the input-language notice, the sync banner and the backups error dialog.
class IShellServices {
public:
    virtual ~IShellServices() = default;

    // Registers the window's shortcuts on the window (once, from its constructor).
    virtual void AttachWindowShortcuts(QWidget* window) = 0;
    // Quick Entry's global hot key: registered for the window, and released.
    virtual void StartQuickEntry(QWidget* window) = 0;
    virtual void StopQuickEntry() = 0;
    // The keyboard layout or input language changed (queued onto the UI thread by the window).
    virtual void NotifyInputLanguageChanged() = 0;
    // The window's sync banner, made once by the window's constructor...
    virtual QWidget* CreateSyncBanner(QWidget* parent) = 0;
    // ...and attached to the current sync host once it is prepared (again after a failed restore).
    virtual void AttachSyncBanner(QWidget* banner) = 0;
    // The backups section's error dialog over the window, also when no page exists (a restore took
    // it away); finishes when the user has closed it.
    virtual QFuture<void> ShowErrorAsync(QWidget* window, const QString& text) = 0;
};

// Makes a page; called after the store has opened (again after a failed restore).
using ShellPageFactory = std::function<std::unique_ptr<IShellPage>()>;

} // namespace Quillmere::Tasks::App
