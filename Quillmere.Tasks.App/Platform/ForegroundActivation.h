#pragma once

#include "Quillmere.Foundation/Logging.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLineEdit;
class QTimer;
class QWidget;

namespace Quillmere::Tasks::App {

// How a window is brought forward. The "direct" layer shows, raises and activates the window and asks
// the window system for the focus (QWidget::activateWindow, QWindow::requestActivate); "attached" and
// "alt" only repeat that request (they have no meaning here: no input is attached to another program
// and no key is sent). Success is the window being the active window. Tests give their own.
class IForegroundPlatform {
public:
    virtual ~IForegroundPlatform() = default;
    virtual void Show(QWidget* window) = 0;
    virtual void Raise(QWidget* window, const QString& layer) = 0;
    virtual bool IsForeground(const QWidget* window) const = 0;
};

// Brings a window to the foreground with its title box focused: one attempt at once, then a 50 ms
// timer that tries again, at most 3 more times, while the attempts fail. Each attempt goes through the
// layers "direct", "attached", "alt" until the window is in front; one that never gets there logs
// QuickEntryDenied with its last layer, one that does focuses the title (caret at the end) and logs
// QuickEntryActivated; the end of the retries without success logs QuickEntryExhausted. Closing the
// window stops its retries. UI thread only.
class ForegroundActivation : public QObject {
    Q_OBJECT

public:
    static constexpr int RetryIntervalMs = 50;
    static constexpr int Retries = 3;

    // Starts one activation sequence; the record lives on the window until its timer stops. The
    // platform (the Qt one when none) and the logger (the "App" log when none) serve tests.
    static ForegroundActivation* Show(QWidget* window, QLineEdit* titleBox,
                                      std::shared_ptr<IForegroundPlatform> platform = nullptr,
                                      std::shared_ptr<Foundation::ILogger> logger = nullptr);

    // The Qt platform: show, raise, activateWindow and requestActivate; the active window decides.
    static std::shared_ptr<IForegroundPlatform> QtPlatform();

    bool IsRunning() const;
    int Tries() const { return m_tries; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ForegroundActivation(QWidget* window, QLineEdit* titleBox, std::shared_ptr<IForegroundPlatform> platform,
                         std::shared_ptr<Foundation::ILogger> logger);
    bool Activate();
    void OnTick();
    void Finish(bool succeeded);

    QPointer<QWidget> m_window;
    QPointer<QLineEdit> m_title;
    std::shared_ptr<IForegroundPlatform> m_platform;
    std::shared_ptr<Foundation::ILogger> m_logger;
    QTimer* m_timer = nullptr;
    bool m_first = false;
    int m_tries = 0;
};

} // namespace Quillmere::Tasks::App
