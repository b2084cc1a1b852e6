/*
 * Hosts one row control in a widget that ties a row object to its list. The kind given at
 * construction fixes the control for good, and SetRow then passes rows of that kind through it,
 * cutting the old row's subscription before it binds and follows the next one. Row changes, height
 * changes, presses and Tab focus are reported to the list, which answers by setting the selected
 * mark that is painted beneath the control. The list may be null, in which case the reports are
 * skipped and left presses are ignored.
 */
#include "Quillmere.Tasks.App/Lists/RowContainer.h"

#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Lists/GroupHeaderRow.h"
#include "Quillmere.Tasks.App/Lists/HeadingRow.h"
#include "Quillmere.Tasks.App/Lists/ProjectRow.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace Quillmere::Tasks::App::Views {

namespace {

// The row of the departures notice: its message and an OK button that dismisses it.
class DepartureNoticeRow final : public QWidget {
public:
    explicit DepartureNoticeRow(QWidget* parent) : QWidget(parent)
    {
        m_message = new QLabel(this);
        // Plain text keeps any markup in the message from being interpreted.
        m_message->setTextFormat(Qt::PlainText);
        m_message->setWordWrap(true);
        m_ok = new QPushButton(Strings::Get(QStringLiteral("Dialog_OK")), this);
        m_ok->setObjectName(QStringLiteral("InboxDeparturesOk"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->addWidget(m_message, 1);
        layout->addWidget(m_ok, 0, Qt::AlignVCenter);
        // The button can outlast its notice, so the pointer is tested at each click.
        connect(m_ok, &QPushButton::clicked, this, [this] {
            if (m_notice)
                m_notice->RaiseDismissed();
        });
    }

    // Cuts the old connection before following the new notice, so a notice shown earlier can no
    // longer redraw this row. With no notice the text is cleared.
    void SetNotice(InboxDepartureNotice* notice)
    {
        if (m_notice == notice)
            return;
        disconnect(m_subscription);
        m_notice = notice;
        if (notice)
            m_subscription = connect(notice, &InboxDepartureNotice::propertyChanged, this, [this] { Render(); });
        Render();
    }

    QLabel* Message() const { return m_message; }

private:
    // Runs on every property change of the notice but touches the label only when the text
    // differs. The message wraps, so new text may need another height; updateGeometry passes that
    // to the parent container, whose event handler tells the list.
    void Render()
    {
        const QString text = m_notice ? m_notice->Message() : QString();
        if (m_message->text() != text) {
            m_message->setText(text);
            updateGeometry();
        }
    }

    // Becomes null by itself when the notice is destroyed, which the click handler and Render both
    // check.
    QPointer<InboxDepartureNotice> m_notice;
    QMetaObject::Connection m_subscription;
    QLabel* m_message;
    QPushButton* m_ok;
};

} // namespace

// The first matching cast decides. None and an unknown object both give Empty, so a caller that
// must tell them apart has to test for null itself, as SetRow does.
RowContainer::Kind RowContainer::KindOf(const QObject* row)
{
    if (!row)
        return Kind::Empty;
    if (qobject_cast<const InboxDepartureNotice*>(row))
        return Kind::InboxDepartures;
    if (qobject_cast<const GroupHeader*>(row))
        return Kind::GroupHeader;
    if (qobject_cast<const TodoItem*>(row))
        return Kind::Todo;
    if (qobject_cast<const HeadingItem*>(row))
        return Kind::Heading;
    if (qobject_cast<const ProjectItem*>(row))
        return Kind::Project;
    return Kind::Empty;
}

// Group headers and the departures notice are left out, so the mouse handlers ignore presses on
// them and let these travel on to the parent.
bool RowContainer::IsSelectableKind(Kind kind)
{
    return kind == Kind::Todo || kind == Kind::Heading || kind == Kind::Project;
}

RowContainer::RowContainer(Kind kind, SurfaceListView* list, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_list(list)
{
    // The keyboard layer's focus owner is carried as a dynamic property on the widget itself.
    setProperty(Keyboard::FocusContext::OwnerProperty, static_cast<int>(Keyboard::FocusOwner::ListRow));
    // Has to match the initial m_tabStop of true, because SetTabStop returns early when the flag
    // does not change and would not correct the policy.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, false);
    CreateContent();
}

RowContainer::~RowContainer() = default;

// Called once, from the constructor, after m_kind and m_list are set. Each control gets the
// container as its parent, so Qt deletes it along with the container. An Empty container leaves
// m_content null.
void RowContainer::CreateContent()
{
    switch (m_kind) {
    case Kind::Todo:
        m_content = new Controls::TodoRow(this, m_list ? m_list->m_motionSettings : nullptr);
        break;
    case Kind::Heading:
        m_content = new Controls::HeadingRow(this);
        break;
    case Kind::GroupHeader:
        m_content = new Controls::GroupHeaderRow(this);
        break;
    case Kind::Project:
        m_content = new Controls::ProjectRow(this);
        break;
    case Kind::InboxDepartures:
        m_content = new DepartureNoticeRow(this);
        break;
    case Kind::Empty:
        break;
    }
}

// The cast rests on m_kind being constant and on CreateContent having built the control for that
// kind. The three accessors below follow the same rule and give null for any other kind.
Controls::TodoRow* RowContainer::TodoRowControl() const
{
    return m_kind == Kind::Todo ? static_cast<Controls::TodoRow*>(m_content) : nullptr;
}

Controls::HeadingRow* RowContainer::HeadingRowControl() const
{
    return m_kind == Kind::Heading ? static_cast<Controls::HeadingRow*>(m_content) : nullptr;
}

Controls::GroupHeaderRow* RowContainer::GroupHeaderRowControl() const
{
    return m_kind == Kind::GroupHeader ? static_cast<Controls::GroupHeaderRow*>(m_content) : nullptr;
}

Controls::ProjectRow* RowContainer::ProjectRowControl() const
{
    return m_kind == Kind::Project ? static_cast<Controls::ProjectRow*>(m_content) : nullptr;
}

void RowContainer::SetRow(QObject* row)
{
    // Checked before any state changes, so a refused row leaves the old one bound. Null passes for
    // every kind, as that is how a container is emptied. The static casts below and in BindContent
    // depend on this check.
    if (row && KindOf(row) != m_kind)
        throw Foundation::ArgumentException(QStringLiteral("The row is of another kind than the container."),
                                            QStringLiteral("row"));
    if (m_row == row)
        return;
    // Must come before the new connection is stored, or the handle to the old row would be lost
    // and that row would go on reporting through this container.
    disconnect(m_rowChanged);
    m_rowChanged = {};
    m_row = row;
    // a recycled container shows its new row's selection
    SetSelectionVisualsHidden(false);
    // Reads m_row, so it follows the assignment. It runs for null as well, which makes the control
    // let go of its old row.
    BindContent();
    if (!row)
        return;
    // Tells the list that the row's data changed. The container is the context object of the
    // connections, so they end with it as well as with the row.
    auto changed = [this] {
        if (m_list)
            m_list->ContainerRowChanged(this);
    };
    switch (m_kind) {
    case Kind::Todo:
        m_rowChanged = connect(static_cast<TodoItem*>(row), &TodoItem::propertyChanged, this, changed);
        break;
    case Kind::Heading:
        m_rowChanged = connect(static_cast<HeadingItem*>(row), &HeadingItem::propertyChanged, this, changed);
        break;
    case Kind::GroupHeader:
        m_rowChanged = connect(static_cast<GroupHeader*>(row), &GroupHeader::propertyChanged, this, changed);
        break;
    case Kind::Project:
        m_rowChanged = connect(static_cast<ProjectItem*>(row), &ProjectItem::propertyChanged, this, changed);
        break;
    case Kind::InboxDepartures:
        // The row is read by the notice's message, which follows its count: a new count is announced.
        m_rowChanged = connect(static_cast<InboxDepartureNotice*>(row), &InboxDepartureNotice::propertyChanged, this,
                               [this, changed] {
                                   changed();
                                   Controls::Automation::NameChanged(this);
                               });
        break;
    case Kind::Empty:
        break;
    }
}

// A null row stays null through the casts, so each control is handed either a row of its own type
// or none.
void RowContainer::BindContent()
{
    QObject* row = m_row;
    switch (m_kind) {
    case Kind::Todo:
        TodoRowControl()->SetItem(static_cast<TodoItem*>(row));
        break;
    case Kind::Heading:
        HeadingRowControl()->SetItem(static_cast<HeadingItem*>(row));
        break;
    case Kind::GroupHeader:
        GroupHeaderRowControl()->SetHeader(static_cast<GroupHeader*>(row));
        break;
    case Kind::Project:
        ProjectRowControl()->SetItem(static_cast<ProjectItem*>(row));
        break;
    case Kind::InboxDepartures:
        static_cast<DepartureNoticeRow*>(m_content)->SetNotice(static_cast<InboxDepartureNotice*>(row));
        break;
    case Kind::Empty:
        break;
    }
}

bool RowContainer::IsTabStop() const
{
    return m_tabStop;
}

// Switches the focus policy with the flag: a container that is no tab stop takes focus neither by
// Tab nor by click.
void RowContainer::SetTabStop(bool value)
{
    if (m_tabStop == value)
        return;
    m_tabStop = value;
    setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
}

bool RowContainer::IsHitTestVisible() const
{
    return !testAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowContainer::SetHitTestVisible(bool value)
{
    // The attribute means the reverse of the argument, hence the negation: true clears it and
    // false sets it.
    if (IsHitTestVisible() != value)
        setAttribute(Qt::WA_TransparentForMouseEvents, !value);
}

void RowContainer::SetMinimumRowHeight(int value)
{
    // Clamped before the comparison, so passing -5 to a container whose minimum is 0 counts as no
    // change and does not trouble the list.
    value = qMax(0, value);
    if (m_minimumHeight == value)
        return;
    m_minimumHeight = value;
    if (m_list)
        m_list->ContainerGeometryChanged(this);
}

void RowContainer::SetContextMenu(QMenu* menu)
{
    // Held without ownership: the container neither reparents nor deletes the menu, and the
    // pointer clears itself if the menu is destroyed.
    m_contextMenu = menu;
}

void RowContainer::SetSelected(bool value)
{
    if (m_selected == value)
        return;
    // Only a repaint is needed, as the mark takes no room and the row's height stays the same.
    m_selected = value;
    update();
}

void RowContainer::SetSelectionVisualsHidden(bool value)
{
    if (m_visualsHidden == value)
        return;
    m_visualsHidden = value;
    update();
}

// A container without a control or a row counts as 0 high before the minimum applies. A widget
// with no height for its width answers -1, which is raised to 0. With a minimum of 40, content of
// 28 gives 40 and content of 64 gives 64.
int RowContainer::heightForWidth(int width) const
{
    const int content = m_content && m_row ? m_content->heightForWidth(width) : 0;
    return qMax(m_minimumHeight, qMax(0, content));
}

QSize RowContainer::sizeHint() const
{
    // The height is that of the current width and not of the 200 in the hint.
    return {200, heightForWidth(width())};
}

bool RowContainer::event(QEvent* event)
{
    // a row control that changes its height asks its parent to lay out again
    if (event->type() == QEvent::LayoutRequest && m_list)
        m_list->ContainerGeometryChanged(this);
    return QWidget::event(event);
}

void RowContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceContent();
}

// No layout manages the control, so it is stretched over the whole container here after each
// resize. Unchanged geometry is left alone.
void RowContainer::PlaceContent()
{
    if (m_content && m_content->geometry() != rect())
        m_content->setGeometry(rect());
}

void RowContainer::paintEvent(QPaintEvent*)
{
    if (m_visualsHidden || (!m_selected && !hasFocus()))
        return;
    QPainter painter(this);
    const QPalette& palette = this->palette();
    const qreal radius = Controls::Theme::Number(QStringLiteral("ControlCornerRadius"));
    // Moved in by half a pixel so that the 1 wide outline covers whole pixels and stays inside the
    // widget: at a width of 200 it runs from 0.5 to 199.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Controls::Theme::Color(QStringLiteral("ListViewItemBackgroundSelected"), palette));
        painter.drawRoundedRect(box, radius, radius);
    }
    // Drawn after the selection fill, so the outline stays visible on a row that is both selected
    // and focused.
    if (hasFocus()) {
        painter.setPen(QPen(Controls::Theme::Color(QStringLiteral("TextFillColorPrimaryBrush"), palette), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }
}

void RowContainer::mousePressEvent(QMouseEvent* event)
{
    // An ignored event goes on to the parent widget, so presses with other buttons, and those on
    // rows that cannot be selected, are left to it.
    if (event->button() != Qt::LeftButton || !m_list || !m_row || !IsSelectableKind(m_kind)) {
        event->ignore();
        return;
    }
    // The list first learns which child was hit, null when the point is on no child, and then
    // receives the press itself. The final false marks a press; the release handler passes true.
    m_list->ContainerPointer(this, childAt(event->position().toPoint()), event->modifiers(),
                             SurfaceListView::PointerGesture::Pressed);
    m_list->ContainerPressed(this, event->modifiers(), false);
    event->accept();
}

void RowContainer::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double click in place of the second press, so the press is replayed first. Two
    // quick clicks inside the row thus report Pressed, Tapped, Pressed, DoubleTapped, Tapped.
    mousePressEvent(event);
    // Tested again because the press handler gives no result, and the list may have acted on the
    // row meanwhile.
    if (event->button() == Qt::LeftButton && m_list && m_row && IsSelectableKind(m_kind))
        m_list->ContainerPointer(this, childAt(event->position().toPoint()), event->modifiers(),
                                 SurfaceListView::PointerGesture::DoubleTapped);
}

void RowContainer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_list || !m_row || !IsSelectableKind(m_kind)) {
        event->ignore();
        return;
    }
    // Reported wherever the pointer was let go, so the list sees the end of a press that was
    // dragged off the row. Only a release inside the row also counts as a tap.
    m_list->ContainerPressed(this, event->modifiers(), true);
    if (rect().contains(event->position().toPoint()))
        m_list->ContainerPointer(this, childAt(event->position().toPoint()), event->modifiers(),
                                 SurfaceListView::PointerGesture::Tapped);
    event->accept();
}

void RowContainer::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a menu the request is ignored and so passes to the parent.
    if (!m_contextMenu) {
        event->ignore();
        return;
    }
    Controls::MenuPlacement::Popup(m_contextMenu, this, event->globalPos());
    event->accept();
}

void RowContainer::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints for the focus outline, whatever brought the focus.
    update();
    // Only focus that arrives by Tab or Shift+Tab is reported; a click reaches the list through
    // the press handlers instead.
    if (m_list && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        m_list->ContainerFocusedByTab(this);
}

void RowContainer::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Repaints so that the outline goes away with the focus.
    update();
}

} // namespace Quillmere::Tasks::App::Views
