#pragma once

#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"
#include "Quillmere.Tasks.Core/HotKey.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::App {

namespace Controls {
class InfoBar;
}

class GlobalHotKey;
class IForegroundPlatform;
class IHotKeyBackend;

// Owns the Quick Entry hot key and the one Quick Entry window: started by the main window after the
// shell's first frame (with the main window), stopped at exit and before a restore, and given a new
// chord by the settings page. A press of the hot key opens the window on the pointer's display (or
// brings the open one forward). A save closes the window at once; the host keeps the draft until its
// writer job has finished, and a failed save shows a notice on the main window whose action opens
// Quick Entry again with that draft. UI thread only.
class QuickEntryHost : public QObject {
    Q_OBJECT

public:
    // What the host uses of the platform and the store; tests replace them. Each empty member keeps
    // the default: the platform's hot-key backend, the Qt foreground, the store's writer (ready once
    // the store is open) and the store's time.
    struct Seams {
        std::function<std::shared_ptr<IHotKeyBackend>()> Backend;
        std::shared_ptr<IForegroundPlatform> Foreground;
        std::function<bool()> StoreReady;
        std::function<QFuture<void>(const QuickEntryWindow::Saved& saved)> SaveJob;
        std::shared_ptr<Foundation::TimeProvider> Time;
        std::shared_ptr<Foundation::ILogger> Logger;
    };

    static QuickEntryHost& Instance();

    // Creates the hot key for the main window (disposing a running one first), registers the chord of
    // the "quick_entry_shortcut" setting ("Ctrl+Space" when it does not parse) and raises StateChanged.
    static void Start(QWidget* mainWindow);
    // Closes the window and the keyboard-help window and disposes the hot key.
    static void Stop();
    // Opens the window, or brings the open one forward; nothing before the store is open.
    static void Open();
    // Registers the chord in place of the current one. Accepted: saved as "quick_entry_shortcut",
    // true. Refused (or no hot key runs): the previous chord is registered again, the setting keeps
    // its value, the chord is remembered as refused, false. StateChanged is raised either way. A
    // null chord fails with ArgumentNullException ("hotKey"); a failing settings save propagates
    // (the chord stays registered).
    static bool SetShortcut(const std::optional<Core::HotKey>& hotKey);
    // A hot key runs and holds a chord.
    static bool IsRegistered();
    // A hot key runs on a platform that has system-wide hot keys.
    static bool CanRegister();
    // The chord of the last refused SetShortcut, until a later registration succeeds.
    static std::optional<Core::HotKey> LastRefused();
    static QuickEntryWindow* Window();
    static GlobalHotKey* HotKey();
    // Drafts whose writer job has not finished yet.
    static int PendingSaves();
    // The notice of a failed save (on the main window given to Start), or none.
    static Controls::InfoBar* FailureNotice();
    // Opens the window showing the draft of a failed save (the notice's action).
    static void Reopen(const QuickEntryWindow::Saved& saved);

    static void SetSeams(Seams seams);
    // Stops, drops the seams and the notice.
    static void ResetForTesting();

Q_SIGNALS:
    void StateChanged();
    // A save failed; its draft is kept by the notice.
    void SaveFailed(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QuickEntryHost() = default;
    QuickEntryWindow* Create();
    void SaveDraft(const QuickEntryWindow::Saved& saved);
    void OnSaveFailed(const QuickEntryWindow::Saved& saved, std::exception_ptr error);
    std::shared_ptr<Foundation::ILogger> Logger() const;

    Seams m_seams;
    GlobalHotKey* m_hotKey = nullptr;
    std::shared_ptr<IHotKeyBackend> m_backend;
    QPointer<QuickEntryWindow> m_window;
    QPointer<QWidget> m_mainWindow;
    QPointer<Controls::InfoBar> m_notice;
    std::optional<QuickEntryWindow::Saved> m_failed;
    std::optional<Core::HotKey> m_refused;
    QList<std::shared_ptr<QuickEntryWindow::Saved>> m_pending;
};

} // namespace Quillmere::Tasks::App
