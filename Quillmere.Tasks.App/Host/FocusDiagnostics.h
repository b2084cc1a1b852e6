#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QKeyEvent;
class QMenuBar;
class QWidget;

namespace Quillmere::Tasks::App {

namespace Controls {
class InfoBar;
}
namespace Logging {
class FocusEventJournal;
}

// The notice that reports an export (the info bar "FocusNotice" of the window), the button that copies
// the saved file's path ("CopyFocusPath") and the Help menu. A window without those widgets shows
// nothing. UI thread.
class FocusDiagnosticsView : public QObject {
    Q_OBJECT

public:
    FocusDiagnosticsView(QWidget* root, std::function<void()> save, Logging::Logger logger, QObject* parent = nullptr);

    // A menu bar ("HelpMenuBar") with the menu "HelpMenu": keyboard help ("FocusKeyboardHelp") and save
    // ("SaveFocusDiagnostics"). The caller places it.
    QMenuBar* HelpMenu(QWidget* parent = nullptr);
    void Saved(const QString& path);
    void Failed();
    void OnCopy();
    void OnSave();
    std::optional<QString> LastPath() const { return m_lastPath; }

private:
    void Show(const QString& key, int severity);

    QPointer<Controls::InfoBar> m_notice;
    QPointer<QAbstractButton> m_copy;
    std::function<void()> m_save;
    Logging::Logger m_logger;
    std::optional<QString> m_lastPath;
};

// What the focus diagnostics read and where they write.
struct FocusDiagnosticsOptions {
    // The folder the files go to; FocusHistoryFiles::DirectoryPath when empty.
    QString Folder;
    // The focus ring; the application log's when unset. Answers none when there is no ring.
    std::function<std::optional<QStringList>()> History;
    // The keyboard layout's id for the file; the active layout's when unset.
    std::function<QString()> KeyboardLayout;
    // The clock that names the files (the system clock when none); must outlive the object.
    Foundation::TimeProvider* Time = nullptr;
    // The "Focus" logger when none.
    Logging::Logger Logger;
};

// The focus recorder of the main window and the export of everything known about focus into a text
// file in the diagnostics folder. The chord Ctrl+Alt+Shift+F is watched application-wide, so it also
// works while focus is in another window of the program; an auto-repeated chord and a chord during an
// export are consumed without starting one. The lines are gathered on the UI thread; the file is
// written on a worker thread and the view updated when it is done. UI thread.
class FocusDiagnostics : public QObject {
    Q_OBJECT

public:
    using Options = FocusDiagnosticsOptions;

    // Creates the diagnostics of the window (owned by it): the journal, the view and the chord filter.
    static FocusDiagnostics* Attach(QWidget* window, QWidget* root, Options options = {});
    ~FocusDiagnostics() override;

    // Starts an export. False (and nothing started) when one is running or there is no ring to read.
    bool Save();
    // The chord: answers whether the key is consumed. A failure is logged and leaves the key unhandled.
    bool HandleKey(const QKeyEvent& event);
    // The file's lines, gathered now.
    QStringList Lines(const QStringList& history) const;
    void OnDiagnosticActivation(bool active, const QString& state);
    bool IsBusy() const { return m_busy; }
    bool IsWindowActive() const { return m_windowActive; }
    FocusDiagnosticsView* View() const { return m_view; }
    Logging::FocusEventJournal* Journal() const { return m_journal.get(); }

Q_SIGNALS:
    // An export ended: the path of the file, or none when it failed.
    void Exported(const std::optional<QString>& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusDiagnostics(QWidget* window, QWidget* root, Options options);
    void Finished(const std::optional<QString>& path);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_root;
    Options m_options;
    std::unique_ptr<Logging::FocusEventJournal> m_journal;
    FocusDiagnosticsView* m_view = nullptr;
    bool m_busy = false;
    bool m_windowActive = false;
    bool m_closed = false;
};

} // namespace Quillmere::Tasks::App
