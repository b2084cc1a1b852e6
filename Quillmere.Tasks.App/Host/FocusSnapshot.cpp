/*
 * Describes live widgets as text lines by walking the widget tree, and keeps nothing between
 * calls. FocusSnapshot covers the window state, focus path, list selections and popups;
 * FocusApplicationSnapshot walks the tree again for shell pages and to-do lists and passes each
 * list on to RowGeometrySnapshot. The helpers append to the caller's list, so the order of calls
 * is the order of the text.
 */
#include "Quillmere.Tasks.App/Host/FocusSnapshot.h"

#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Shell/ShellSeam.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLocale>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <set>

namespace Quillmere::Tasks::App {

namespace {

QString Bool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Keeps what follows the last "::". For "A::B::Row" that is found at index 4, and mid(6) gives
// "Row"; a name without a namespace is returned whole.
QString ShortName(const QObject* element)
{
    const QString name = QString::fromLatin1(element->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

// Climbs from the widget itself to the nearest row container, and from there to the nearest list.
// The answer is -1 when there is no container, no list above it, or no items or row to look up; a
// second container further out is not tried.
int RowIndexOf(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        const auto* container = qobject_cast<const Views::RowContainer*>(at);
        if (!container)
            continue;
        for (const QWidget* up = container->parentWidget(); up; up = up->parentWidget()) {
            if (const auto* list = qobject_cast<const Views::SurfaceListView*>(up))
                return list->ItemsSource() && container->Row() ? list->ItemsSource()->IndexOf(container->Row()) : -1;
        }
        return -1;
    }
    return -1;
}

// The selected indexes of a list, ascending; nothing for an object that is not a list.
std::optional<std::set<int>> SelectedIndexes(const QObject* element)
{
    // The set sorts the indexes and removes duplicates. Selected rows that the items do not know
    // give a negative index and are left out.
    if (const auto* list = qobject_cast<const Views::SurfaceListView*>(element)) {
        std::set<int> indexes;
        if (const Views::Items* items = list->ItemsSource()) {
            for (QObject* row : list->SelectedRows())
                if (const int index = items->IndexOf(row); index >= 0)
                    indexes.insert(index);
        }
        return indexes;
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(element)) {
        std::set<int> indexes;
        // A selection model lists cells, not rows, so a table row with three selected columns
        // arrives three times and is stored once.
        if (const QItemSelectionModel* selection = view->selectionModel()) {
            for (const QModelIndex& index : selection->selectedIndexes())
                indexes.insert(index.row());
        }
        return indexes;
    }
    return std::nullopt;
}

void AppendSelectionLine(const QObject* element, QStringList& lines)
{
    const auto indexes = SelectedIndexes(element);
    // No value means the object is not a list and gets no line at all, whereas a list with an
    // empty selection gets "none". With rows 4 and 1 selected the line ends in "selectedRows=1,4".
    if (!indexes)
        return;
    QStringList numbers;
    for (const int index : *indexes)
        numbers << QString::number(index);
    lines << FocusSnapshot::Describe(element) + QStringLiteral(" selectedRows=") +
                 (numbers.isEmpty() ? QStringLiteral("none") : numbers.join(QLatin1Char(',')));
}

// The shortest form that reads back to the same value, in the C locale.
QString Number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString FocusSnapshot::Describe(const QObject* element)
{
    if (!element)
        return QStringLiteral("none");
    const auto* widget = qobject_cast<const QWidget*>(element);
    const QString focus = widget ? (widget->hasFocus() ? QStringLiteral("Keyboard") : QStringLiteral("Unfocused"))
                                 : QStringLiteral("n/a");
    // A QWindow is not a QWidget, so it shows focus "n/a" and row -1 but still reports its class
    // name as native.
    const bool native = widget || qobject_cast<const QWindow*>(element);
    return ShortName(element) + QStringLiteral(" id=") + element->objectName() + QStringLiteral(" focus=") + focus +
           QStringLiteral(" row=") + QString::number(widget ? RowIndexOf(widget) : -1) + QStringLiteral(" native=") +
           (native ? QString::fromLatin1(element->metaObject()->className()) : QStringLiteral("none"));
}

void FocusSnapshot::CaptureSelections(const QObject* element, QStringList& lines)
{
    if (!element)
        return;
    AppendSelectionLine(element, lines);
    for (const QObject* child : element->children()) {
        // Child windows (dialogs, popups) are not part of this tree.
        if (const auto* widget = qobject_cast<const QWidget*>(child); widget && widget->isWindow())
            continue;
        // Only widgets are followed; layouts, models and other child objects are passed over. The
        // window test above applies to children alone, so a top-level widget can be passed as the
        // starting element.
        if (qobject_cast<const QWidget*>(child))
            CaptureSelections(child, lines);
    }
}

QList<QWidget*> FocusSnapshot::OpenPopups()
{
    QList<QWidget*> popups;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The type is compared as a whole because Qt's window types share bits: testing for the
        // Popup bits would also match Tool windows.
        const Qt::WindowType type = top->windowType();
        if (top->isVisible() && (type == Qt::Popup || type == Qt::ToolTip))
            popups << top;
    }
    return popups;
}

QStringList FocusSnapshot::Capture(const QWidget* root, bool windowActive)
{
    QStringList lines{QStringLiteral("Focus snapshot"), QStringLiteral("window active=") + Bool(windowActive)};
    // windowHandle is null until the native window has been created, so this covers a window not
    // yet shown as well as a null root. The early return also protects every use of root below.
    const QWindow* host = root ? root->window()->windowHandle() : nullptr;
    if (!host) {
        lines << QStringLiteral("XamlRoot=none");
        return lines;
    }
    // 96 dpi is scale 1, so a scale of 1.5 gives "scale=1.5 dpi=144".
    const double scale = root->devicePixelRatioF();
    lines << QStringLiteral("XamlRoot scale=") + Number(scale) + QStringLiteral(" dpi=") + Number(scale * 96) +
                 QStringLiteral(" hostVisible=") + Bool(host->isVisible());

    QWidget* focused = QApplication::focusWidget();
    // Focus in another window counts as no focus here, so the ancestor section below reads "none".
    if (focused && focused->window() != root->window())
        focused = nullptr;
    const Keyboard::FocusPath path = Keyboard::FocusContext::Path(focused, {});
    lines << QStringLiteral("owner=") + Keyboard::FocusOwnerName(path.Owner) + QStringLiteral(" spaceOwner=") +
                 Keyboard::SpaceOwnerName(path.SpaceOwner) + QStringLiteral(" ownsArrows=") + Bool(path.OwnsArrows) +
                 QStringLiteral(" inCard=") + Bool(path.InCard);

    lines << QStringLiteral("List selections:");
    CaptureSelections(root, lines);

    lines << QStringLiteral("Focused element and ancestors:");
    if (!focused) {
        lines << QStringLiteral("none");
    } else {
        // Root is the last line written. If the focused widget is in the same window but not under
        // root, the walk goes on until there is no parent left.
        for (const QWidget* at = focused; at; at = at->parentWidget()) {
            lines << Describe(at);
            if (at == root)
                break;
        }
    }

    lines << QStringLiteral("Open popups:");
    const QList<QWidget*> popups = OpenPopups();
    if (popups.isEmpty())
        lines << QStringLiteral("none");
    for (const QWidget* popup : popups) {
        // Takes only the first direct child widget. For a popup without one, Describe writes
        // "none" and CaptureSelections returns at once.
        const QWidget* child = popup->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        lines << Describe(popup) + QStringLiteral(" child=") + Describe(child);
        CaptureSelections(child, lines);
    }
    return lines;
}

QStringList FocusApplicationSnapshot::Capture(const QWidget* root)
{
    QStringList lines;
    Visit(root, lines);
    return lines;
}

void FocusApplicationSnapshot::Visit(const QWidget* element, QStringList& lines)
{
    if (!element)
        return;
    // dynamic_cast finds the interface without needing it to be known to Qt's meta-object system.
    // The lines of a widget are added before its children are visited, and the walk also continues
    // inside shell pages and to-do lists.
    if (const auto* shell = dynamic_cast<const IShellPage*>(element))
        lines << QStringLiteral("selectedKey=") + shell->CurrentKey();
    if (const auto* view = qobject_cast<const Views::TodoListView*>(element)) {
        lines << view->CardSession().DiagnosticState();
        lines << RowGeometrySnapshot::Capture(view->ListControl());
    }
    for (const QObject* child : element->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isWindow())
            Visit(widget, lines);
    }
}

QStringList RowGeometrySnapshot::Capture(const Views::SurfaceListView* list)
{
    QStringList lines;
    if (!list)
        return lines;
    // The default locale applies here, unlike Number, which stays in the C locale for the scale
    // and dpi values.
    const QLocale locale;
    const auto pair = [&locale](int a, int b) { return locale.toString(a) + QLatin1Char(',') + locale.toString(b); };
    const auto rect = [&](const QRect& r) {
        return pair(r.x(), r.y()) + QLatin1Char(',') + pair(r.width(), r.height());
    };
    lines << QStringLiteral("row geometry: list=") + pair(list->width(), list->height()) + QStringLiteral("; count=") +
                 locale.toString(list->Count());
    const Views::Items* items = list->ItemsSource();
    QList<std::pair<int, const Views::RowContainer*>> containers;
    for (const Views::RowContainer* container : list->RealisedContainers()) {
        // Containers whose row cannot be found in the items are dropped, so the number of lines
        // below need not match "count=".
        const int index = items && container->Row() ? items->IndexOf(container->Row()) : -1;
        if (index >= 0)
            containers.append({index, container});
    }
    // Sorting by item index makes the output independent of the order in which the list returns
    // its containers.
    std::sort(containers.begin(), containers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, container] : containers) {
        QString peerBounds;
        QString peerOffscreen;
        // The query takes a non-const object, hence the cast. It can return null; both peer fields
        // then stay empty while their labels are still written.
        if (QAccessibleInterface* peer =
                QAccessible::queryAccessibleInterface(const_cast<Views::RowContainer*>(container))) {
            peerBounds = rect(peer->rect());
            peerOffscreen = Bool(peer->state().offscreen);
        }
        // mapTo requires the list to be an ancestor of the container. The offset is relative to
        // the list, the slot to the container's direct parent, and the peer bounds to the screen.
        const QPoint offset = container->mapTo(list, QPoint(0, 0));
        // "loaded" and "visibility" can differ: isVisible is false as soon as an ancestor is
        // hidden, while isHidden looks at the container's own state. A row in a hidden list thus
        // reads "loaded=False" with "visibility=Visible".
        lines << QStringLiteral("row geometry: index=") + locale.toString(index) + QStringLiteral("; id=") +
                     container->objectName() + QStringLiteral("; loaded=") + Bool(container->isVisible()) +
                     QStringLiteral("; visibility=") +
                     (container->isHidden() ? QStringLiteral("Collapsed") : QStringLiteral("Visible")) +
                     QStringLiteral("; actual=") + pair(container->width(), container->height()) +
                     QStringLiteral("; slot=") + rect(container->geometry()) + QStringLiteral("; offset=") +
                     pair(offset.x(), offset.y()) + QStringLiteral("; size=") +
                     pair(container->width(), container->height()) + QStringLiteral("; clip=none; peer-bounds=") +
                     peerBounds + QStringLiteral("; peer-offscreen=") + peerOffscreen;
    }
    return lines;
}

} // namespace Quillmere::Tasks::App
