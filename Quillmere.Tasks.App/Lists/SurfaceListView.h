#pragma once

#include "Quillmere.Tasks.App/Motion/ListMotion.h"
#include "Quillmere.Tasks.App/Lists/Items.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace Quillmere::Tasks::App::Views {

class RowContainer;

// The list control of a list view: a virtualising list over an Items collection. Each row has its own
// height (its row control's heightForWidth, at least the container's minimum), kept as prefix sums;
// containers exist only for the rows in the viewport plus a margin above and below, and are recycled
// per row kind as rows scroll out. An inserted, moved or removed row is followed row by row: a moved
// row keeps its container (which glides to its new place through the list's motion), its selection
// and its focus. The list keeps its own extended selection over row objects (click, Ctrl+click,
// Shift+click; Up, Down, Home, End, Page Up and Page Down with Shift for ranges) and can hold keyboard
// focus itself as an empty "surface". It remembers the element inside it that had focus when focus left
// the window and puts focus back there when focus comes back from nowhere. UI thread only.
class SurfaceListView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // How Tab treats the rows: Local walks every row, Once enters the list at one row and leaves it
    // with the next Tab.
    enum class TabNavigation { Local, Once };

    // Rows realised beyond the viewport, above and below, in pixels.
    static constexpr int RealisationMargin = 400;
    // The object name of the widget that holds the rows inside the viewport (the rows' canvas).
    static constexpr const char* CanvasName = "ListCanvas";

    // Without settings the list's motion reads the desktop's flag; given settings must outlive it.
    explicit SurfaceListView(QWidget* parent = nullptr, Motion::IMotionSettings* motionSettings = nullptr);
    ~SurfaceListView() override;

    // The rows shown (none: no rows). The collection must outlive the list or be unset first.
    Items* ItemsSource() const { return m_items; }
    void SetItems(Items* items);
    int Count() const;
    // The row's index among the rows, or -1, from an index of the rows kept until they change.
    int IndexOf(const QObject* row) const;

    // Selection. The selected item is the first row selected (in selection order); setting it selects
    // that row alone (none clears). Rows not in Items are ignored by every setter.
    QList<QObject*> SelectedRows() const; // in Items order
    int SelectedCount() const { return static_cast<int>(m_selection.size()); }
    QObject* SelectedItem() const;
    int SelectedIndex() const;
    void SetSelectedItem(QObject* row);
    void Select(QObject* row);
    void Deselect(QObject* row);
    void ClearSelection();
    bool IsSelected(const QObject* row) const;
    // Replaces the selection with the rows (in the given order) and raises one change.
    void SelectOnly(const QList<QObject*>& rows);

    // The container of a realised row, else none.
    RowContainer* ContainerFor(const QObject* row) const;
    // The row a container (or a widget inside one) of this list shows, else none.
    QObject* RowOf(const QWidget* widget) const;
    QList<RowContainer*> RealisedContainers() const;
    // The row's place in the list's content (estimated for rows never realised); empty when absent.
    QRect RowRect(const QObject* row) const;

    // Whether some of the row lies in the viewport now.
    bool IsInSight(const QObject* row) const;
    // Scrolls the least that shows the whole row (its top when taller than the viewport).
    void ScrollIntoView(const QObject* row);
    // Scrolls to the first row.
    void ScrollToTop();
    // Realises, recycles and places the containers now instead of in the next turn of the event loop.
    void LayoutNow();

    // The widget shown below the last row (scrolling with the rows), or none. The list takes it over as
    // its child; a footer replaced or unset is hidden and stays the list's child (its owner may delete it).
    QWidget* Footer() const { return m_footer; }
    void SetFooter(QWidget* footer);

    // Focuses the list itself as the empty surface (as by pointer); answers whether it took focus.
    bool FocusSurface();
    bool IsSurfaceFocused() const { return m_surfaceFocus; }
    // A tab stop can take keyboard focus itself.
    bool IsTabStop() const;
    void SetTabStop(bool value);
    TabNavigation TabNavigationMode() const { return m_tabNavigation; }
    void SetTabNavigationMode(TabNavigation mode) { m_tabNavigation = mode; }
    // The element (the list or a widget in one of its containers) that had focus when focus left the
    // window, until focus comes back or moves elsewhere.
    QWidget* RememberedFocus() const { return m_remembered; }

    // The row motion while the list is shown, else none.
    Motion::ListMotion* Motion() const { return m_motion; }

    // ---- row drag gesture ----

    // Runs a drag of the pressed row: called once the pointer, pressed with the left button on a row's
    // container (not on a control inside it that takes the press itself), has moved the system's drag
    // distance (QStyleHints::startDragDistance) away from the press. element: the widget under the
    // press. The starter usually runs QDrag::exec, which returns when the drag has ended.
    using DragStarter = std::function<void(QObject* row, QWidget* element)>;
    void SetDragStarter(DragStarter starter) { m_dragStarter = std::move(starter); }
    // Each row's rectangle in viewport coordinates, none for a row that has no container now.
    QList<std::optional<QRect>> RealisedBounds() const;

    // The pointer gestures on a row's container: a press (raised before the press changes the selection),
    // a tap (click released) and a double tap. The release that ends a double tap is no tap.
    enum class PointerGesture { Pressed, Tapped, DoubleTapped };

Q_SIGNALS:
    // A pointer gesture of the primary button on a row; element is the widget under the pointer.
    void rowPointer(QObject* row, QWidget* element, Qt::KeyboardModifiers modifiers,
                    SurfaceListView::PointerGesture gesture);
    // A container was realised for a row or recycled for another one, or its row's values changed: the
    // view dresses it (RowContainers::Prepare).
    void containerPrepared(RowContainer* container, QObject* row);
    // The rows that joined and left the selection, each in the order they did.
    void selectionChanged(const QList<QObject*>& added, const QList<QObject*>& removed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class RowContainer;

    struct RowState {
        int Height = -1; // measured at the current width; -1 while not measured
    };

    // From the containers.
    void ContainerPressed(RowContainer* container, Qt::KeyboardModifiers modifiers, bool release);
    void ContainerPointer(RowContainer* container, QWidget* element, Qt::KeyboardModifiers modifiers,
                          PointerGesture gesture);
    void ContainerGeometryChanged(RowContainer* container);
    void ContainerRowChanged(RowContainer* container);
    void ContainerFocusedByTab(RowContainer* container);
    bool FilterContainerPointer(RowContainer* container, QEvent* event);

    void OnInserted(int index, QObject* row);
    void OnMoved(int from, int to, QObject* row);
    void OnRemoved(int index, QObject* row);
    void OnReset();
    void OnFocusChanged(QWidget* old, QWidget* now);
    void RestoreRememberedFocus();

    void ScheduleLayout();
    void Layout();
    int EstimateFor(const QObject* row) const;
    int HeightAt(int index) const;
    void RebuildTops() const;
    int IndexAtY(int y) const;
    int FooterHeight(int width) const;
    int ContentHeight() const;
    RowContainer* Realise(QObject* row, int top, int width);
    void Recycle(RowContainer* container);
    void UpdateScrollRange();

    void ChangeSelection(const QList<QObject*>& select, bool replace, const QList<QObject*>& deselect = {});
    void SelectRange(int from, int to, bool add);
    void MoveCurrentTo(int index, Qt::KeyboardModifiers modifiers);
    int NextSelectable(int from, int step) const;
    int CurrentIndex() const;
    bool FocusRowContainer(QObject* row);
    bool OwnsFocusElement(const QWidget* widget) const;

    QPointer<Items> m_items;
    QList<QMetaObject::Connection> m_itemConnections;
    std::vector<RowState> m_rows;
    mutable std::vector<int> m_tops{0}; // prefix sums: the top of row i, and one past the last row
    mutable bool m_topsDirty = true;
    mutable QHash<const QObject*, int> m_indexCache;
    mutable bool m_indexDirty = true;
    QHash<int, int> m_kindEstimates;
    int m_measuredWidth = -1;

    QWidget* m_canvas;
    QHash<const QObject*, RowContainer*> m_realised;
    QHash<int, QList<RowContainer*>> m_pool;
    QPointer<QWidget> m_footer;

    QList<QObject*> m_selection; // in selection order
    QSet<const QObject*> m_selected;
    QPointer<QObject> m_anchor;
    QPointer<QObject> m_current;
    QPointer<QObject> m_pressedAlone;
    bool m_doubleTapping = false;

    Motion::IMotionSettings* m_motionSettings;
    QPointer<Motion::ListMotion> m_motion;
    QPointer<QWidget> m_remembered;
    QPointer<QWidget> m_watchedWindow;
    bool m_surfaceFocus = false;
    TabNavigation m_tabNavigation = TabNavigation::Once;
    bool m_layoutQueued = false;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    bool m_parkingFocus = false;

    DragStarter m_dragStarter;
    QPointer<QObject> m_dragRow; // the row pressed for a drag, until release or the drag starts
    QPointer<QWidget> m_dragElement;
    QPoint m_dragPress; // viewport coordinates
};

} // namespace Quillmere::Tasks::App::Views
