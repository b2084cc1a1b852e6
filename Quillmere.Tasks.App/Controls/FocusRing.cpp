/*
 * Decides from the application's input events whether keyboard focus shows, and keeps one ring
 * around the focused control. The Watcher sees events before their receivers do: keys and presses
 * set g_lastInputKeyboard, and an arriving focus is turned into the "keyboardFocus" mark on its
 * widget. UpdateFrame then reads the focused widget and its mark and moves or hides the single
 * RingFrame. A mark must therefore be written before UpdateFrame runs.
 */
#include "Quillmere.Tasks.App/Controls/FocusRing.h"

#include "Quillmere.Tasks.App/Controls/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPen>
#include <QPointer>

namespace Quillmere::Tasks::App {

namespace {

const char* const ShownProperty = "keyboardFocus";
const char* const FramedProperty = "focusRing";

// No input yet at start: the focus the window gives its first control shows once a key is pressed.
bool g_lastInputKeyboard = false;

// The ring around one control, drawn over it from its parent: a sibling that follows the control's
// geometry and never takes the pointer or the focus.
class RingFrame final : public QWidget {
public:
    RingFrame()
    {
        setObjectName(QStringLiteral("FocusRingFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Keeps the parent from getting child events for the ring, so a parent that adopts new
        // children, such as a splitter, does not take it in.
        setAttribute(Qt::WA_NoChildEventsForParent);
        setFocusPolicy(Qt::NoFocus);
    }

    ~RingFrame() override { Detach(); }

    QWidget* Target() const { return m_target; }

    void Follow(QWidget* target)
    {
        // The same target again is only placed anew; installing and connecting a second time would
        // double the handler. A null target lets go of the old one, and Place then hides the ring.
        if (target != m_target) {
            Detach();
            m_target = target;
            if (target) {
                target->installEventFilter(this);
                // The ring is a child of the target's parent, not of the target, so it can outlive
                // the target and has to be hidden.
                QObject::connect(target, &QObject::destroyed, this, [this] { hide(); });
            }
        }
        Place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target) {
            // A sibling does not move, hide or restack along with the target, so each such change
            // places the ring again. The palette counts because the ring is painted in the
            // target's colours.
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
            case QEvent::ZOrderChange:
            case QEvent::PaletteChange:
                Place();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!m_target)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        FocusRing::Paint(painter, QRectF(rect()), Controls::Theme::Number(QStringLiteral("ControlCornerRadius")),
                         m_target->palette());
    }

private:
    void Detach()
    {
        if (m_target) {
            m_target->removeEventFilter(this);
            // Without this, the later destruction of a former target would hide the ring around
            // the present one.
            QObject::disconnect(m_target, nullptr, this, nullptr);
        }
        m_target = nullptr;
    }

    void Place()
    {
        QWidget* parent = m_target ? m_target->parentWidget() : nullptr;
        // A top-level widget has no parent to draw the ring in, so it gets none.
        if (!parent || !m_target->isVisible()) {
            hide();
            return;
        }
        // The parent comes first, since the geometry below is in its coordinates; setParent also
        // hides the ring, which show makes good.
        if (parentWidget() != parent)
            setParent(parent);
        setGeometry(m_target->geometry());
        raise();
        show();
        update();
    }

    QPointer<QWidget> m_target;
};

// The frame dies with whatever parent it last had; the pointer then reads null and UpdateFrame
// makes a new one.
QPointer<RingFrame> g_frame;

void UpdateFrame()
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus && FocusRing::IsFramed(focus) && FocusRing::IsShownOn(focus) ? focus : nullptr;
    if (!target) {
        if (g_frame)
            g_frame->Follow(nullptr);
        return;
    }
    if (!g_frame)
        g_frame = new RingFrame();
    g_frame->Follow(target);
}

class Watcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        // A key that ends up as a shortcut may never arrive as a KeyPress, but its
        // ShortcutOverride comes first.
        case QEvent::ShortcutOverride:
            FocusRing::NoteKey();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            // One press can pass here several times, for the window and then from child to parent;
            // the flag lets only the first one that reaches a widget after a key do the work.
            if (watched->isWidgetType() && g_lastInputKeyboard) {
                // the pointer hides the ring of whatever has focus now
                if (QWidget* focus = QApplication::focusWidget())
                    FocusRing::NotePointer(focus);
                // Needed when nothing has focus, since NotePointer, which also clears the flag, is
                // then not called.
                g_lastInputKeyboard = false;
                UpdateFrame();
            }
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                FocusRing::NoteFocusIn(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            // The mark stays on the widget that loses focus: Shows takes it as the earlier state
            // when a popup closes or the window comes back.
            if (watched->isWidgetType())
                UpdateFrame();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void FocusRing::Install()
{
    // The application owns the watcher, so the pointer empties with it, and a later application
    // can install its own.
    static QPointer<Watcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new Watcher(qApp);
    qApp->installEventFilter(watcher);
}

bool FocusRing::Shows(Qt::FocusReason reason, bool before)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::MouseFocusReason:
        return false;
    // A button reached with Tab is marked true, so returning to its window shows the ring again;
    // one that was clicked stays without.
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        return before;
    default:
        return g_lastInputKeyboard;
    }
}

void FocusRing::NoteFocusIn(QWidget* widget, Qt::FocusReason reason)
{
    if (!widget)
        return;
    // The old mark is read before it is overwritten; a widget that never had focus has no such
    // property and reads as false.
    const bool shown = Shows(reason, widget->property(ShownProperty).toBool());
    widget->setProperty(ShownProperty, shown);
    widget->update();
    UpdateFrame();
}

void FocusRing::NotePointer(QWidget* widget)
{
    g_lastInputKeyboard = false;
    if (!widget || !widget->property(ShownProperty).toBool())
        return;
    widget->setProperty(ShownProperty, false);
    widget->update();
}

void FocusRing::NoteKey()
{
    g_lastInputKeyboard = true;
}

bool FocusRing::LastInputWasKeyboard()
{
    return g_lastInputKeyboard;
}

bool FocusRing::IsShownOn(const QWidget* widget)
{
    return widget && widget->hasFocus() && widget->property(ShownProperty).toBool();
}

bool FocusRing::IsFramed(const QWidget* widget)
{
    return widget && (qobject_cast<const QAbstractButton*>(widget) || widget->property(FramedProperty).toBool());
}

QWidget* FocusRing::FramedWidget()
{
    return g_frame && g_frame->isVisible() ? g_frame->Target() : nullptr;
}

void FocusRing::Paint(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette)
{
    // A pen is centred on its path, so the path moves in by half the width: at Width 2, a 100 by
    // 30 rectangle is stroked along one of 98 by 28, and the line's outer edge meets the border.
    const qreal half = Width / 2.0;
    painter.save();
    painter.setPen(QPen(Controls::Theme::Color(QStringLiteral("AccentFillColorDefaultBrush"), palette), Width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    painter.restore();
}

} // namespace Quillmere::Tasks::App
