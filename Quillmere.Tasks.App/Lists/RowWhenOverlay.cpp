#include "Quillmere.Tasks.App/Lists/RowWhenOverlay.h"

#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolButton>

#include <utility>

namespace Quillmere::Tasks::App::Views {

namespace {

constexpr char16_t CalendarGlyph = 0xE787;
constexpr int ButtonSize = 24;

} // namespace

RowWhenOverlay::RowWhenOverlay(TodoListView* view) : QObject(view), m_view(view)
{
    auto* button = new QToolButton(view->window());
    button->setObjectName(QStringLiteral("RowWhen"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(ButtonSize, ButtonSize);
    button->setToolTip(Strings::Get(QStringLiteral("RowMenu_When")));
    // A glyph alone says nothing to a screen reader.
    button->setAccessibleName(button->toolTip());
    const QPixmap pixmap = Controls::Glyphs::Pixmap(Controls::Glyphs::Text(CalendarGlyph), 16,
                                                    button->palette().color(QPalette::ButtonText));
    if (!pixmap.isNull())
        button->setIcon(QIcon(pixmap));
    else
        button->setText(Controls::Glyphs::Text(CalendarGlyph));
    button->setAttribute(Qt::WA_Hover);
    button->hide();
    m_button = button;

    // The view hears the pointer over all of its parts through hover events.
    view->setAttribute(Qt::WA_Hover);
    view->installEventFilter(this);
    button->installEventFilter(this);
    connect(button, &QToolButton::clicked, this, &RowWhenOverlay::OnClicked);

    SurfaceListView* list = view->ListControl();
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowWhenOverlay::ScheduleUpdate);
    connect(&view->Items(), &Items::inserted, this, &RowWhenOverlay::ScheduleUpdate);
    connect(&view->Items(), &Items::moved, this, &RowWhenOverlay::ScheduleUpdate);
    connect(&view->Items(), &Items::removed, this, &RowWhenOverlay::ScheduleUpdate);
    connect(&view->Items(), &Items::reset, this, &RowWhenOverlay::ScheduleUpdate);
    connect(view, &TodoListView::ExpandedChanged, this, &RowWhenOverlay::ScheduleUpdate);
}

RowWhenOverlay::~RowWhenOverlay()
{
    WatchApplication(false);
    // The button lives in the window, which may outlive the view.
    if (m_button)
        m_button->deleteLater();
}

TodoListView* RowWhenOverlay::View() const
{
    return qobject_cast<TodoListView*>(m_view);
}

QToolButton* RowWhenOverlay::Button() const
{
    return m_button;
}

RowContainer* RowWhenOverlay::Row() const
{
    return m_row;
}

// The application-wide filter of pointer events that the view does not hear of.
class RowWhenOverlay::ApplicationWatch final : public QObject {
public:
    explicit ApplicationWatch(RowWhenOverlay* overlay) : QObject(overlay), m_overlay(overlay)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_overlay->ElsewhereInWindow(watched, event))
            m_overlay->ScheduleUpdate();
        return false;
    }

private:
    RowWhenOverlay* m_overlay;
};

void RowWhenOverlay::WatchApplication(bool watch)
{
    if (watch && !m_applicationWatch && QCoreApplication::instance())
        m_applicationWatch = new ApplicationWatch(this);
    else if (!watch && m_applicationWatch)
        delete std::exchange(m_applicationWatch, nullptr); // a deleted filter leaves the application's list
}

bool RowWhenOverlay::ElsewhereInWindow(QObject* watched, QEvent* event) const
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::Enter && type != QEvent::Leave && type != QEvent::Hide)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const TodoListView* view = View();
    if (!widget || !view)
        return false;
    // A popup that closes gives the pointer back wherever it is now.
    if (type == QEvent::Hide)
        return widget->isWindow() && widget->windowType() == Qt::Popup;
    // The view and the button tell their own positions; a leave of the window says the pointer left it.
    if (widget == m_button || widget == view || view->isAncestorOf(widget))
        return false;
    return widget->window() == view->window() && (type != QEvent::Leave || widget->isWindow());
}

bool RowWhenOverlay::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !View())
        return false;
    switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter:
        OnPointer(widget->mapTo(widget->window(), static_cast<QHoverEvent*>(event)->position().toPoint()));
        break;
    case QEvent::MouseMove:
        OnPointer(widget->mapTo(widget->window(), static_cast<QMouseEvent*>(event)->position().toPoint()));
        break;
    case QEvent::HoverLeave:
        // A leave carries no position of its own: where the pointer went is asked of the cursor.
        OnPointerExited(widget->window()->mapFromGlobal(QCursor::pos()));
        break;
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        if (watched == m_view)
            ScheduleUpdate();
        break;
    case QEvent::Hide:
        if (watched == m_view) {
            m_pointer.reset();
            Hide();
        }
        break;
    default:
        break;
    }
    return false;
}

void RowWhenOverlay::OnPointer(const QPoint& windowPosition)
{
    m_pointer = windowPosition;
    // Showing or hiding the button sends enter and leave events of its own: they only note the position.
    if (!m_updating)
        Update();
}

void RowWhenOverlay::OnPointerExited(const QPoint& windowPosition)
{
    OnPointer(windowPosition);
    if (m_button && m_button->isHidden())
        m_pointer.reset();
}

void RowWhenOverlay::ScheduleUpdate()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updateQueued = false;
            // The remembered position is where the pointer was at its last move the view heard of;
            // the rows may have moved since, or the pointer with a popup holding it.
            if (const TodoListView* view = View(); m_pointer && view)
                m_pointer = view->window()->mapFromGlobal(QCursor::pos());
            Update();
        },
        Qt::QueuedConnection);
}

void RowWhenOverlay::Hide()
{
    if (m_button)
        m_button->hide();
    m_row = nullptr;
    WatchApplication(false);
}

void RowWhenOverlay::Update()
{
    TodoListView* view = View();
    if (!m_pointer || !view || !m_button || !view->isVisible() || m_updating)
        return;
    const QScopedValueRollback<bool> updating(m_updating, true);
    QWidget* window = view->window();
    if (m_button->parentWidget() != window) {
        m_button->setParent(window);
        m_button->hide();
    }
    SurfaceListView* list = view->ListControl();
    QWidget* surface = list->viewport();
    const QPoint origin = surface->mapTo(window, QPoint(0, 0));
    const QPoint pointer = *m_pointer;
    if (pointer.y() < origin.y() || pointer.y() >= origin.y() + surface->height()) {
        Hide();
        return;
    }

    // The row at the probe point: the topmost shown container there.
    const QPoint probe(origin.x() + ProbeOffset, pointer.y());
    RowContainer* row = nullptr;
    const QList<RowContainer*> containers = list->RealisedContainers();
    for (auto it = containers.crbegin(); it != containers.crend() && !row; ++it) {
        RowContainer* container = *it;
        if (!container->isVisible())
            continue;
        const QRect rect(container->mapTo(window, QPoint(0, 0)), container->size());
        if (rect.contains(probe))
            row = container;
    }
    auto* todo = row ? qobject_cast<TodoItem*>(row->Row()) : nullptr;
    if (!todo || todo->IsExpanded() || !view->Items().Contains(todo) || view->Options().Check != CheckMode::Complete) {
        Hide();
        return;
    }

    const QRect rowRect(row->mapTo(window, QPoint(0, 0)), row->size());
    const int slotWidth = m_button->width() + Gap;
    const QRect slot(rowRect.left() - slotWidth, rowRect.top() + (rowRect.height() - m_button->height()) / 2, slotWidth,
                     m_button->height());
    // Edges included on both.
    const auto within = [&pointer](const QRect& rect) {
        return pointer.x() >= rect.left() && pointer.x() <= rect.right() + 1 && pointer.y() >= rect.top() &&
               pointer.y() <= rect.bottom() + 1;
    };
    if (!within(rowRect) && !within(slot)) {
        Hide();
        return;
    }
    m_button->move(slot.topLeft());
    m_button->setObjectName(QStringLiteral("RowWhen_") + todo->Id());
    m_row = row;
    m_button->show();
    m_button->raise();
    WatchApplication(true);
}

void RowWhenOverlay::OnClicked()
{
    RowContainer* row = m_row;
    auto* todo = row ? qobject_cast<TodoItem*>(row->Row()) : nullptr;
    if (TodoListView* view = View(); todo && view)
        view->OpenRowWhen(todo, m_button);
}

} // namespace Quillmere::Tasks::App::Views
