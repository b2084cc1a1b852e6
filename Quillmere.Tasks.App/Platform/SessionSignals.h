#pragma once

#include <QObject>

class QSocketNotifier;

namespace Quillmere::Tasks::App::Platform {

// The desktop session's end as the process hears it: SIGTERM and SIGHUP. The signal handler only
// writes a byte into a pipe; the notifier of its reading end raises SessionEnding on the thread that
// made this object, inside the event loop. One per process.
class SessionSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers of SIGTERM and SIGHUP; a second instance while one lives is an
    // InvalidOperationException.
    explicit SessionSignals(QObject* parent = nullptr);
    // Restores the default handlers and closes the pipe.
    ~SessionSignals() override;

    // The signal number that ended the session last (0 before any).
    int LastSignal() const { return m_last; }

Q_SIGNALS:
    void SessionEnding();

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
    int m_last = 0;
};

} // namespace Quillmere::Tasks::App::Platform
