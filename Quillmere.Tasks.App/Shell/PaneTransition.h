#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;

namespace Quillmere::Tasks::App {

// Lets one pane transition run at a time and keeps the latest request made meanwhile.
class PaneTransitionGate {
public:
    PaneTransitionGate(std::function<void()> start, std::function<void()> stop);

    // Free: becomes busy, runs the start action and answers true (the action itself is not run).
    // Busy: the action replaces any pending one and the answer is false.
    bool TryBegin(std::function<void()> action);
    // A transition the user started with the pane's own controls: holds the gate when free.
    void Hold();
    // Stops the watchdog, frees the gate and hands back the pending action (cleared).
    std::function<void()> Release();
    // Stops the watchdog, frees the gate and drops the pending action.
    void Reset();

    bool Busy() const { return m_busy; }
    bool HasPending() const { return static_cast<bool>(m_pending); }

private:
    std::function<void()> m_start;
    std::function<void()> m_stop;
    std::function<void()> m_pending;
    bool m_busy = false;
};

// Follows one pane's transitions: its opening, opened, closing and closed events and a one-shot
// watchdog that frees the gate when a completion event is lost. A request made while a transition
// runs waits; when the transition ends it is posted to the event loop and re-run only while the
// pane is still loaded.
class PaneTransition final : public QObject {
public:
    static constexpr std::chrono::milliseconds DefaultWatchdog{1000};

    // isOpen and isLoaded read the pane's state for the log and the retry.
    PaneTransition(std::function<bool()> isOpen, std::function<bool()> isLoaded, QObject* parent = nullptr,
                   std::chrono::milliseconds watchdog = DefaultWatchdog,
                   Logging::Logger logger = Logging::AppLog::For(QStringLiteral("Focus")));

    // Asks for a transition; false (the retry kept as the pending request) while one runs.
    bool TryBegin(std::function<void()> retry);
    // Frees the gate and drops the pending request (a failed pane change).
    void Reset();

    bool Busy() const { return m_gate.Busy(); }
    std::chrono::milliseconds Watchdog() const { return std::chrono::milliseconds(m_timer.interval()); }

    // The pane's events.
    void OnOpening() { Begin(QStringLiteral("opening")); }
    void OnClosing() { Begin(QStringLiteral("closing")); }
    void OnOpened() { Finish(QStringLiteral("opened")); }
    void OnClosed() { Finish(QStringLiteral("closed")); }
    void OnUnloaded() { m_gate.Reset(); }

private:
    void Begin(const QString& phase);
    void Finish(const QString& phase);

    std::function<bool()> m_isOpen;
    std::function<bool()> m_isLoaded;
    Logging::Logger m_logger;
    QTimer m_timer;
    PaneTransitionGate m_gate;
};

// Where the footer's pane button goes.
struct FooterTogglePlacement {
    // The button's top-left corner in the page.
    QPointF Position;
    // The right margin of the settings entry (room for the button while the pane is open); none
    // when the entry is not consulted.
    std::optional<double> SettingsItemRightMargin;
};

class PaneContainer;

// Keeps the footer's pane button (named FocusContext::PaneToggleName) in step with the pane: its glyph
// (U+E76B open, U+E76C closed), its tooltip and accessible name ("Sidebar_Collapse" / "Sidebar_Expand") and its place
// beside the settings entry at the pane's foot (or at the page's bottom left while the pane is
// closed). Clicking it, Enter or Space run the toggle action; their auto-repeats are swallowed, so
// holding a key toggles once. Updates at every layout pass of the page and every step of the pane's
// width, writing only values that differ. UI thread.
class ShellFooterToggle final : public QObject {
public:
    static constexpr char16_t OpenGlyph = 0xE76B;
    static constexpr char16_t ClosedGlyph = 0xE76C;
    static constexpr int ButtonSize = 32;

    // The page's button named FocusContext::PaneToggleName, made as the page's child when it has none.
    ShellFooterToggle(QWidget* page, PaneContainer* pane, QWidget* settingsItem, std::function<void()> toggle);

    void Update();
    QAbstractButton* Button() const { return m_button; }
    // The glyph shown now.
    const QString& Glyph() const { return m_glyph; }
    // The settings entry's right margin last set (none before the entry was consulted).
    std::optional<double> SettingsItemRightMargin() const { return m_rightMargin; }

    // Beside the settings entry at the pane's foot (44 units made on its right while open), or at
    // the page's bottom left (4, height - 44, at least 0) when the pane is closed in minimal mode or
    // the entry is not laid out. settingsItemBounds: the entry's rectangle in page coordinates.
    static FooterTogglePlacement Place(bool open, bool minimal, double pageHeight,
                                       const std::optional<QRectF>& settingsItemBounds, double buttonHeight);

    // Whether a key press on the button is swallowed: an auto-repeat of Enter or Space (the keys of
    // the first open-selection and new-to-do-below shortcuts), so holding them toggles once.
    static bool IgnoreRepeat(std::int32_t virtualKey, bool autoRepeat);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_page;
    QPointer<PaneContainer> m_pane;
    QPointer<QWidget> m_settingsItem;
    QAbstractButton* m_button = nullptr;
    std::function<void()> m_toggle;
    QString m_glyph;
    std::optional<double> m_rightMargin;
    bool m_updating = false;
};

} // namespace Quillmere::Tasks::App
