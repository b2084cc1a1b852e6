#include "Quillmere.Tasks.App/Controls/KeyboardReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace Quillmere::Tasks::App::Controls {

namespace {

const char* const WatcherName = "KeyboardReturn";
const char* const HomeName = "KeyboardReturnHome";

// A window's home for the keyboard, a child of the window so that it goes with it.
class Home final : public QObject {
public:
    explicit Home(QWidget* window) : QObject(window) { setObjectName(QLatin1String(HomeName)); }

    static Home* Of(const QWidget* window)
    {
        return window ? window->findChild<Home*>(QLatin1String(HomeName), Qt::FindDirectChildrenOnly) : nullptr;
    }

    std::function<void()> Run;
};

const char* const PendingName = "KeyboardReturnPending";

// The home run once its window is active again: activation reaches the window a turn or more after it
// was asked for, and a control focused before then has the keyboard in an inactive window only (the
// list's row refuses it, and the list hands it to the page). Dropped when the window stays inactive,
// and given up when the user puts the keyboard on a control of the window meanwhile: a click into a
// text box (which is also what often activates the window) or a key that moves the focus. The window
// hands typed keys to that control even before it is active, so the home must not take it away.
class PendingHome final : public QObject {
public:
    PendingHome(QWidget* window, std::function<void()> run)
        : QObject(window), m_window(window), m_run(std::move(run)), m_focusAtStart(window->focusWidget())
    {
        setObjectName(QLatin1String(PendingName));
        window->installEventFilter(this);
        // Presses reach the window's controls, not the window: the application's filter sees them.
        qApp->installEventFilter(this);
        QTimer::singleShot(2000, this, &QObject::deleteLater);
    }
    ~PendingHome() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::KeyPress) &&
            watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == m_window) {
                if (type == QEvent::KeyPress)
                    m_keyed = true;
                else
                    m_pressed = widget;
            }
        } else if (watched == m_window && type == QEvent::WindowActivate && m_run) {
            const std::function<void()> run = std::exchange(m_run, {});
            deleteLater();
            if (!UserPutTheKeyboard())
                run();
        }
        return false;
    }

private:
    // Whether the keyboard of the window is on a control the user put it on since the home was pending:
    // the control pressed (or the one whose part was pressed), or where a key moved it.
    bool UserPutTheKeyboard() const
    {
        QWidget* focus = m_window ? m_window->focusWidget() : nullptr;
        if (!focus || !focus->isVisible() || !focus->isEnabled())
            return false;
        if (const QWidget* pressed = m_pressed; pressed && (pressed == focus || focus->isAncestorOf(pressed)))
            return true;
        return m_keyed && focus != m_focusAtStart;
    }

    QPointer<QWidget> m_window;
    std::function<void()> m_run;
    QPointer<QWidget> m_focusAtStart;
    QPointer<QWidget> m_pressed;
    bool m_keyed = false;
};

class Watcher final : public QObject {
public:
    explicit Watcher(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(WatcherName));
        window->installEventFilter(this);
        // Until a control is remembered, the window it belongs to (a dialog's owner).
        if (QWidget* owner = window->parentWidget())
            m_from = owner->window();
    }

    void Remember(QWidget* control)
    {
        if (!control || control == m_window || m_window->isAncestorOf(control))
            return;
        if (m_opener && m_opener != control)
            m_opener->removeEventFilter(this);
        m_opener = control;
        m_from = control->window();
        control->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window closed or hidden by the program; a spontaneous hide is the window system's own
        // (minimised), which leaves the keyboard where the system puts it.
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous()) {
            GiveBack();
        } else if (watched == m_opener && event->type() == QEvent::Hide && !event->spontaneous()) {
            // Hidden while the window is open, the control no longer stands for what it showed: a list
            // puts the row of another item in it when it shows it again.
            m_opener->removeEventFilter(this);
            m_opener = nullptr;
        }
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
        if (opener && opener->isVisible() && opener->isEnabled()) {
            opener->activateWindow();
            opener->setFocus(Qt::OtherFocusReason);
            return;
        }
        QWidget* from = m_from;
        Home* home = Home::Of(from);
        if (!home || !home->Run || !from->isVisible())
            return;
        // A copy: the home may name another one, or its window go, while it runs.
        const std::function<void()> run = home->Run;
        delete from->findChild<PendingHome*>(QLatin1String(PendingName), Qt::FindDirectChildrenOnly);
        from->activateWindow();
        if (from->isActiveWindow())
            run();
        else
            new PendingHome(from, run);
    }

    QWidget* m_window;
    QPointer<QWidget> m_opener;
    QPointer<QWidget> m_from;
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

void KeyboardReturn::SetHome(QWidget* window, std::function<void()> home)
{
    if (!window)
        return;
    Home* named = Home::Of(window);
    if (!home) {
        delete named;
        return;
    }
    if (!named)
        named = new Home(window);
    named->Run = std::move(home);
}

} // namespace Quillmere::Tasks::App::Controls
