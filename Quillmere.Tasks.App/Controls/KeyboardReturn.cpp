#include "Quillmere.Tasks.App/Controls/KeyboardReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace Quillmere::Tasks::App::Controls {

namespace {

const char* const WatcherName = "KeyboardReturn";

class Watcher final : public QObject {
public:
    explicit Watcher(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(WatcherName));
        window->installEventFilter(this);
    }

    void Remember(QWidget* control)
    {
        if (control && control != m_window && !m_window->isAncestorOf(control))
            m_opener = control;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window closed or hidden by the program; a spontaneous hide is the window system's own
        // (minimised), which leaves the keyboard where the system puts it.
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
            GiveBack();
        return false;
    }

private:
    void GiveBack()
    {
        // Qt has just let go of the closing window as the active one: another window active means the
        // user had gone there, and the keyboard stays there.
        QWidget* active = QApplication::activeWindow();
        if (active && active != m_window)
            return;
        QWidget* opener = m_opener;
        if (!opener || !opener->isVisible() || !opener->isEnabled())
            return;
        opener->activateWindow();
        opener->setFocus(Qt::OtherFocusReason);
    }

    QWidget* m_window;
    QPointer<QWidget> m_opener;
};

} // namespace

void KeyboardReturn::Attach(QWidget* window)
{
    if (!window)
        return;
    auto* watcher =
        static_cast<Watcher*>(window->findChild<QObject*>(QLatin1String(WatcherName), Qt::FindDirectChildrenOnly));
    if (!watcher)
        watcher = new Watcher(window);
    watcher->Remember(QApplication::focusWidget());
}

} // namespace Quillmere::Tasks::App::Controls
