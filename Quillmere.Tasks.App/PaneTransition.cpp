/*
 * Lets one pane transition run at a time and works out where the footer's toggle button goes.
 * PaneTransitionGate holds the busy flag and a single waiting action; PaneTransition adds a
 * watchdog timer that the gate starts and stops, and both a normal end and a timeout go through
 * Finish. The ShellFooterToggle functions are independent of that state.
 */
#include "Quillmere.Tasks.App/PaneTransition.h"

#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace Quillmere::Tasks::App {

PaneTransitionGate::PaneTransitionGate(std::function<void()> start, std::function<void()> stop)
    : m_start(std::move(start)), m_stop(std::move(stop))
{
}

bool PaneTransitionGate::TryBegin(std::function<void()> action)
{
    if (m_busy) {
        // Only the latest request is kept: if B and then C arrive during A, C replaces B.
        m_pending = std::move(action);
        return false;
    }
    Hold();
    return true;
}

void PaneTransitionGate::Hold()
{
    // A second Hold does not call m_start again, so a Begin after a successful TryBegin leaves the
    // watchdog's running time as it is.
    if (m_busy)
        return;
    m_busy = true;
    if (m_start)
        m_start();
}

std::function<void()> PaneTransitionGate::Release()
{
    // The waiting action is taken out and handed to the caller, who runs it after the gate is free
    // again.
    auto pending = std::exchange(m_pending, nullptr);
    if (m_stop)
        m_stop();
    m_busy = false;
    return pending;
}

void PaneTransitionGate::Reset()
{
    // The returned action is dropped, so a request that was waiting does not run after a reset.
    Release();
}

PaneTransition::PaneTransition(std::function<bool()> isOpen, std::function<bool()> isLoaded, QObject* parent,
                               std::chrono::milliseconds watchdog, Logging::Logger logger)
    : QObject(parent),
      m_isOpen(std::move(isOpen)),
      m_isLoaded(std::move(isLoaded)),
      m_logger(std::move(logger)),
      m_gate([this] { m_timer.start(); }, [this] { m_timer.stop(); })
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(watchdog);
    connect(&m_timer, &QTimer::timeout, this, [this] { Finish(QStringLiteral("timeout")); });
}

bool PaneTransition::TryBegin(std::function<void()> retry)
{
    // The retry is queued, and this object may be destroyed before it runs. The loaded check is
    // also made at that later moment.
    QPointer<PaneTransition> self(this);
    return m_gate.TryBegin([self, retry = std::move(retry)] {
        // Runs after the event that ended the transition has finished.
        QTimer::singleShot(0, self, [self, retry] {
            if (self && self->m_isLoaded && self->m_isLoaded() && retry)
                retry();
        });
    });
}

void PaneTransition::Reset()
{
    m_gate.Reset();
}

void PaneTransition::Begin(const QString& phase)
{
    const bool open = m_isOpen && m_isOpen();
    Logging::AppLog::PaneTransition(m_logger, phase, open, open);
    m_gate.Hold();
}

void PaneTransition::Finish(const QString& phase)
{
    const bool open = m_isOpen && m_isOpen();
    Logging::AppLog::PaneTransition(m_logger, phase, open, open);
    if (auto pending = m_gate.Release())
        pending();
}

FooterTogglePlacement ShellFooterToggle::Place(bool open, bool minimal, double pageHeight,
                                               const std::optional<QRectF>& settingsItemBounds, double buttonHeight)
{
    FooterTogglePlacement placement;
    // This is the fallback at the bottom left: a page 600 high gives (4, 556), and one lower than
    // 44 gives y 0.
    placement.Position = QPointF(4, std::max(0.0, pageHeight - 44));
    if ((open || !minimal) && settingsItemBounds) {
        placement.SettingsItemRightMargin = open ? 44.0 : 0.0;
        const QRectF& bounds = *settingsItemBounds;
        // Centres the button on the item: an item with top 550, height 48 and right edge 200 and a
        // button 40 high give half 4 and position (204, 554).
        const double half = std::max(0.0, (bounds.height() - buttonHeight) / 2);
        placement.Position = QPointF(bounds.right() + 4, bounds.top() + half);
    }
    return placement;
}

bool ShellFooterToggle::IgnoreRepeat(std::int32_t virtualKey, bool autoRepeat)
{
    if (!autoRepeat)
        return false;
    // Only the key code is compared, not modifiers; the repeat of any other key is let through.
    return virtualKey == Keyboard::Shortcuts::Get(Keyboard::ShortcutCommand::OpenSelection).KeyCode ||
           virtualKey == Keyboard::Shortcuts::Get(Keyboard::ShortcutCommand::NewTodoBelow).KeyCode;
}

} // namespace Quillmere::Tasks::App
