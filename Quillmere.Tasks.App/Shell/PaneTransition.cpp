/*
 * Serialises a pane's transitions and keeps the footer button matched to the pane.
 * PaneTransitionGate holds the busy flag and one pending action; PaneTransition ties it to the
 * pane's events and a watchdog timer, so that Finish, reached by completion or timeout, frees the
 * gate and posts the pending retry. ShellFooterToggle does not touch the gate: pane signals and
 * filtered events of the page, the entry and the button lead to Update, which gets a position from
 * Place and applies the differences. A click runs the toggle action it was given.
 */
#include "Quillmere.Tasks.App/Shell/PaneTransition.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Shell/PaneContainer.h"
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QIcon>
#include <QToolButton>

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
        // There is one slot: with requests B and C made while A runs, C overwrites B, which is
        // then not run.
        m_pending = std::move(action);
        return false;
    }
    Hold();
    return true;
}

void PaneTransitionGate::Hold()
{
    // An accepted TryBegin has already taken the gate when the pane's opening or closing event
    // arrives, so that event does not start the watchdog a second time: its time counts from the
    // acceptance.
    if (m_busy)
        return;
    m_busy = true;
    if (m_start)
        m_start();
}

std::function<void()> PaneTransitionGate::Release()
{
    auto pending = std::exchange(m_pending, nullptr);
    if (m_stop)
        m_stop();
    m_busy = false;
    return pending;
}

void PaneTransitionGate::Reset()
{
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
    // A timeout ends the transition the same way as a completion event, so a waiting request is
    // still re-run.
    connect(&m_timer, &QTimer::timeout, this, [this] { Finish(QStringLiteral("timeout")); });
}

bool PaneTransition::TryBegin(std::function<void()> retry)
{
    // The timer's context object and the check inside both depend on self: a transition destroyed
    // before the event loop comes round drops the retry.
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
    // The pane switches its state before it raises the event, so current and requested state are
    // the same value here, unlike in PaneToggle::SetOpen.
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

ShellFooterToggle::ShellFooterToggle(QWidget* page, PaneContainer* pane, QWidget* settingsItem,
                                     std::function<void()> toggle)
    : QObject(page), m_page(page), m_pane(pane), m_settingsItem(settingsItem), m_toggle(std::move(toggle))
{
    // A button found on the page keeps its own size, icon size and focus policy; the settings
    // below go to a new one. The page's object tree owns it in both cases.
    m_button = page->findChild<QAbstractButton*>(QLatin1String(Keyboard::FocusContext::PaneToggleName));
    if (!m_button) {
        auto* button = new QToolButton(page);
        button->setObjectName(QLatin1String(Keyboard::FocusContext::PaneToggleName));
        button->setAutoRaise(true);
        button->setFixedSize(ButtonSize, ButtonSize);
        button->setIconSize(QSize(16, 16));
        button->setFocusPolicy(Qt::StrongFocus);
        m_button = button;
    }
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_toggle)
            m_toggle();
    });
    m_button->installEventFilter(this);
    page->installEventFilter(this);
    if (settingsItem) {
        settingsItem->installEventFilter(this);
    }
    if (pane) {
        connect(pane, &PaneContainer::PaneWidthChanged, this, &ShellFooterToggle::Update);
        connect(pane, &PaneContainer::PaneOpening, this, &ShellFooterToggle::Update);
        connect(pane, &PaneContainer::PaneClosing, this, &ShellFooterToggle::Update);
    }
    m_button->show();
    Update();
}

void ShellFooterToggle::Update()
{
    if (!m_page || !m_pane || m_updating)
        return;
    // Resizing or aligning the entry can send events that come back through eventFilter to Update;
    // the flag cuts that recursion.
    m_updating = true;
    const bool open = m_pane->IsPaneOpen();
    const QString glyph = Controls::Glyphs::Text(open ? OpenGlyph : ClosedGlyph);
    if (glyph != m_glyph) {
        m_glyph = glyph;
        m_button->setIcon(QIcon(Controls::Glyphs::Pixmap(glyph, 16, m_button->palette().color(QPalette::ButtonText),
                                                         m_button->devicePixelRatioF())));
        const QString text = Strings::Get(open ? QStringLiteral("Sidebar_Collapse") : QStringLiteral("Sidebar_Expand"));
        Controls::Automation::SetName(m_button, text);
        m_button->setToolTip(text);
    }

    // The entry counts as laid out while it shows in the open part of the pane.
    std::optional<QRectF> bounds;
    // mapTo needs the page to be an ancestor of the entry. isVisibleTo, unlike isVisible, can also
    // hold before the page itself is shown.
    if (m_settingsItem && m_pane->PaneWidth() > 0 && m_settingsItem->isVisibleTo(m_page))
        bounds = QRectF(QPointF(m_settingsItem->mapTo(m_page, QPoint(0, 0))), QSizeF(m_settingsItem->size()));
    // The pane collapses fully when closed: it is always in minimal mode.
    const FooterTogglePlacement placement = Place(open, true, m_page->height(), bounds, m_button->height());
    // A closed pane yields no margin, so the last one is kept and reopening leaves the entry's
    // width alone. A margin exists only where the entry gave bounds, so m_settingsItem is set
    // here.
    if (placement.SettingsItemRightMargin && placement.SettingsItemRightMargin != m_rightMargin) {
        m_rightMargin = placement.SettingsItemRightMargin;
        // The room is taken from the entry's right side only: it keeps its left edge.
        const int room = int(*m_rightMargin);
        QLayout* column = m_settingsItem->parentWidget() ? m_settingsItem->parentWidget()->layout() : nullptr;
        if (room > 0) {
            // An open length of 264 less a room of 44 leaves 220. A layout would centre an
            // unaligned widget narrower than its cell.
            m_settingsItem->setFixedWidth(std::max(0, m_pane->OpenPaneLength() - room));
            if (column)
                column->setAlignment(m_settingsItem, Qt::AlignLeft);
        } else {
            m_settingsItem->setMinimumWidth(0);
            m_settingsItem->setMaximumWidth(QWIDGETSIZE_MAX);
            if (column)
                column->setAlignment(m_settingsItem, Qt::Alignment());
        }
    }
    const QPoint at = placement.Position.toPoint();
    if (m_button->pos() != at)
        m_button->move(at);
    m_button->raise();
    m_updating = false;
}

bool ShellFooterToggle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::int32_t virtualKey = Platform::VirtualKeys::FromQtKey(key->key());
        if (IgnoreRepeat(virtualKey, key->isAutoRepeat()))
            return true;
        // Enter runs the button as Space does.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_button->click();
            return true;
        }
    } else if (watched == m_button && event->type() == QEvent::KeyRelease) {
        // A held key can also send repeated releases; these stop here, so the button sees the
        // final one.
        if (static_cast<QKeyEvent*>(event)->isAutoRepeat())
            return true;
    } else if (watched == m_button && event->type() == QEvent::PaletteChange) {
        // The glyph is a picture in the text colour: drawn again in the new theme's, or a dark theme
        // would keep a black chevron on its dark pane.
        m_glyph.clear();
        Update();
    } else if (watched == m_page || watched == m_settingsItem) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            Update();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// A page 600 high without entry bounds gives (4, 556), and one 30 high gives (4, 0). An open pane
// with an entry 220 wide and 40 high at (0, 552) and a button 32 high gives half = 4 and the
// position (224, 556). For an entry lower than the button half is clamped to 0, so their tops
// align.
FooterTogglePlacement ShellFooterToggle::Place(bool open, bool minimal, double pageHeight,
                                               const std::optional<QRectF>& settingsItemBounds, double buttonHeight)
{
    FooterTogglePlacement placement;
    placement.Position = QPointF(4, std::max(0.0, pageHeight - 44));
    if ((open || !minimal) && settingsItemBounds) {
        placement.SettingsItemRightMargin = open ? 44.0 : 0.0;
        const QRectF& bounds = *settingsItemBounds;
        const double half = std::max(0.0, (bounds.height() - buttonHeight) / 2);
        placement.Position = QPointF(bounds.right() + 4, bounds.top() + half);
    }
    return placement;
}

bool ShellFooterToggle::IgnoreRepeat(std::int32_t virtualKey, bool autoRepeat)
{
    if (!autoRepeat)
        return false;
    // The keys are read from the shortcut table, so changing either shortcut's key changes which
    // repeats are swallowed.
    return virtualKey == Keyboard::Shortcuts::Get(Keyboard::ShortcutCommand::OpenSelection).KeyCode ||
           virtualKey == Keyboard::Shortcuts::Get(Keyboard::ShortcutCommand::NewTodoBelow).KeyCode;
}

} // namespace Quillmere::Tasks::App
