/*
 * Shows a list of rows of differing heights through reusable containers on one canvas that moves
 * with the scroll bar. Signals from the items edit a parallel array of row heights and queue a
 * layout, which realises the rows near the viewport, measures them, corrects the positions and
 * returns the other containers to a pool. Selection, from pointer and keys alike, is changed in
 * ChangeSelection, while an anchor and a current row steer ranges and navigation. Focus rests on a
 * row's container or on the surface itself, and is remembered when it leaves the window.
 */
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include "Quillmere.Tasks.App/Controls/FocusRing.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Motion/ListMotion.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListBlankFocus.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

namespace {

using Kind = RowContainer::Kind;

// Heights taken for rows of a kind before any row of the kind was measured.
int DefaultEstimate(Kind kind)
{
    // Only a first guess: once Layout has measured a row of the kind, the measured height in
    // m_kindEstimates takes over.
    switch (kind) {
    case Kind::Todo:
    case Kind::Project:
        return 36;
    case Kind::Heading:
        return 32;
    case Kind::GroupHeader:
        return 40;
    case Kind::InboxDepartures:
        return 44;
    case Kind::Empty:
        return 0;
    }
    return 0;
}

} // namespace

SurfaceListView::SurfaceListView(QWidget* parent, Motion::IMotionSettings* motionSettings)
    : QAbstractScrollArea(parent), m_motionSettings(motionSettings)
{
    setProperty(Keyboard::FocusContext::OwnerProperty, static_cast<int>(Keyboard::FocusOwner::ListSurface));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::TabFocus);
    // keyboard focus on the surface itself (no row to pass it to) shows as the focus ring
    setProperty("focusRing", true);
    viewport()->setFocusPolicy(Qt::NoFocus);
    // Parent of the containers and the footer. Scrolling moves this one widget, so the containers
    // keep their positions in content coordinates.
    m_canvas = new QWidget(viewport());
    m_canvas->setObjectName(QLatin1String(CanvasName));
    m_canvas->setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(24);
    connect(qApp, &QApplication::focusChanged, this, &SurfaceListView::OnFocusChanged);
}

SurfaceListView::~SurfaceListView()
{
    // children (the containers) go after this body: nothing of theirs may reach back into the list
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // the blank-area helper filters the viewport and the list, which send events while they go
    qDeleteAll(findChildren<ListBlankFocus*>(Qt::FindDirectChildrenOnly));
    // Makes Layout return at once and ScheduleLayout queue nothing, whatever events arrive during
    // the teardown.
    m_inLayout = true;
    for (const QMetaObject::Connection& connection : std::as_const(m_itemConnections))
        disconnect(connection);
    if (m_motion)
        m_motion->Dispose();
}

// ---- rows ----

void SurfaceListView::SetItems(Items* items)
{
    // Null items while connections are still recorded do not count as unchanged: that state can
    // arise when the items are being destroyed, and the rows, containers and selection still have
    // to be cleared.
    if (m_items == items && (items || m_itemConnections.isEmpty()))
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_itemConnections))
        disconnect(connection);
    m_itemConnections.clear();
    m_items = items;
    if (items) {
        m_itemConnections << connect(items, &Items::inserted, this, &SurfaceListView::OnInserted)
                          << connect(items, &Items::moved, this, &SurfaceListView::OnMoved)
                          << connect(items, &Items::removed, this, &SurfaceListView::OnRemoved)
                          << connect(items, &Items::reset, this, &SurfaceListView::OnReset)
                          << connect(items, &QObject::destroyed, this, [this] { SetItems(nullptr); });
    }
    // Treats the switch as a reset, which keeps the containers, selection, anchor and current row
    // of rows found in the new items too.
    OnReset();
}

int SurfaceListView::Count() const
{
    return m_items ? m_items->Count() : 0;
}

int SurfaceListView::IndexOf(const QObject* row) const
{
    if (!row || !m_items)
        return -1;
    // Built on the first lookup after a change, so a burst of inserts or moves costs one pass over
    // the rows, not one for each signal.
    if (m_indexDirty) {
        m_indexCache.clear();
        const QList<QObject*>& rows = m_items->Rows();
        m_indexCache.reserve(rows.size());
        for (int i = 0; i < rows.size(); ++i)
            m_indexCache.insert(rows.at(i), i);
        m_indexDirty = false;
    }
    return m_indexCache.value(row, -1);
}

void SurfaceListView::OnInserted(int index, QObject*)
{
    // Slot i of m_rows belongs to row i of the items. Every handler has to repeat the items' edit
    // here, or heights would be read for the wrong rows.
    m_rows.insert(m_rows.begin() + index, RowState{});
    m_topsDirty = m_indexDirty = true;
    ScheduleLayout();
}

void SurfaceListView::OnMoved(int from, int to, QObject*)
{
    // The row keeps its measured height on the way. The target index counts after the removal:
    // moving 0 to 2 in A, B, C gives B, C, A.
    const RowState state = m_rows[static_cast<std::size_t>(from)];
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, state);
    m_topsDirty = m_indexDirty = true;
    ScheduleLayout();
}

void SurfaceListView::OnRemoved(int index, QObject* row)
{
    m_rows.erase(m_rows.begin() + index);
    m_topsDirty = m_indexDirty = true;
    // Recycled at once rather than in the queued layout, so no container goes on showing a row
    // that has left the items.
    if (RowContainer* container = m_realised.value(row))
        Recycle(container);
    if (m_anchor == row)
        m_anchor = nullptr;
    if (m_current == row)
        m_current = nullptr;
    if (m_pressedAlone == row)
        m_pressedAlone = nullptr;
    // The row is already out of the items here. This works because ChangeSelection checks
    // deselected rows against the selection, not against the list.
    if (m_selected.contains(row))
        ChangeSelection({}, false, {row});
    ScheduleLayout();
}

void SurfaceListView::OnReset()
{
    const int count = Count();
    m_rows.assign(static_cast<std::size_t>(count), RowState{});
    m_topsDirty = m_indexDirty = true;
    // A copy of the keys, as Recycle takes entries out of m_realised during the loop.
    const QList<const QObject*> realised = m_realised.keys();
    for (const QObject* row : realised)
        if (IndexOf(row) < 0)
            Recycle(m_realised.value(row));
    if (IndexOf(m_anchor) < 0)
        m_anchor = nullptr;
    if (IndexOf(m_current) < 0)
        m_current = nullptr;
    m_pressedAlone = nullptr;
    // Gathered first, because ChangeSelection replaces m_selection, which this loop walks.
    QList<QObject*> gone;
    for (QObject* row : std::as_const(m_selection))
        if (IndexOf(row) < 0)
            gone << row;
    if (!gone.isEmpty())
        ChangeSelection({}, false, gone);
    ScheduleLayout();
}

// ---- layout ----

int SurfaceListView::EstimateFor(const QObject* row) const
{
    const Kind kind = RowContainer::KindOf(row);
    // The latest measured height of the kind stands in for rows not yet seen, which keeps the
    // scroll range close to the real one without creating a container for each row.
    return m_kindEstimates.value(static_cast<int>(kind), DefaultEstimate(kind));
}

int SurfaceListView::HeightAt(int index) const
{
    const int measured = m_rows[static_cast<std::size_t>(index)].Height;
    return measured >= 0 ? measured : EstimateFor(m_items->Rows().at(index));
}

void SurfaceListView::RebuildTops() const
{
    if (!m_topsDirty)
        return;
    const int count = Count();
    // One entry more than there are rows: heights 40, 36 and 36 give tops 0, 40, 76 and 112, the
    // last being the height of all rows and the place where the footer starts.
    m_tops.resize(static_cast<std::size_t>(count) + 1);
    int top = 0;
    for (int i = 0; i < count; ++i) {
        m_tops[static_cast<std::size_t>(i)] = top;
        top += HeightAt(i);
    }
    m_tops[static_cast<std::size_t>(count)] = top;
    m_topsDirty = false;
}

int SurfaceListView::IndexAtY(int y) const
{
    RebuildTops();
    const int count = Count();
    if (count == 0)
        return -1;
    // the last row whose top is at or above y
    const auto end = m_tops.begin() + count;
    // With tops 0, 40 and 76, y = 50 finds the entry 76 at index 2, and one less is row 1. The
    // clamp turns a y above the content into the first row and one below it into the last.
    const auto it = std::upper_bound(m_tops.begin(), end, y);
    return std::clamp(static_cast<int>(it - m_tops.begin()) - 1, 0, count - 1);
}

int SurfaceListView::FooterHeight(int width) const
{
    if (!m_footer || m_footer->isHidden())
        return 0;
    return m_footer->hasHeightForWidth() ? m_footer->heightForWidth(width) : m_footer->sizeHint().height();
}

int SurfaceListView::ContentHeight() const
{
    RebuildTops();
    return m_tops[static_cast<std::size_t>(Count())] + FooterHeight(viewport()->width());
}

QRect SurfaceListView::RowRect(const QObject* row) const
{
    const int index = IndexOf(row);
    if (index < 0)
        return {};
    // The rectangle is in content coordinates, so callers compare it with the scroll bar's value.
    // QRect's bottom is top + height - 1, hence the + 1 where an edge is needed.
    RebuildTops();
    return {0, m_tops[static_cast<std::size_t>(index)], viewport()->width(), HeightAt(index)};
}

void SurfaceListView::UpdateScrollRange()
{
    const int viewportHeight = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(qMax(1, viewportHeight));
    // A shrinking range can push the value down and call scrollContentsBy. During a layout that
    // only moves the canvas, so this does not start a second layout inside the first.
    bar->setRange(0, qMax(0, ContentHeight() - viewportHeight));
}

void SurfaceListView::ScheduleLayout()
{
    // A request made during a layout is noted and queued at its end, so a change that arrives
    // halfway is not lost.
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    if (m_layoutQueued)
        return;
    m_layoutQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct LayoutNow may have run since this was queued; it cleared the flag, and the
            // call then has nothing left to do.
            if (m_layoutQueued)
                LayoutNow();
        },
        Qt::QueuedConnection);
}

void SurfaceListView::LayoutNow()
{
    m_layoutQueued = false;
    Layout();
}

RowContainer* SurfaceListView::Realise(QObject* row, int top, int width)
{
    const Kind kind = RowContainer::KindOf(row);
    // Pools are kept by kind because a container is built for one kind and can take over only rows
    // of that kind.
    QList<RowContainer*>& pool = m_pool[static_cast<int>(kind)];
    RowContainer* container = pool.isEmpty() ? new RowContainer(kind, this, m_canvas) : pool.takeLast();
    // Registered before the row is set: ContainerRowChanged and RowOf recognise a container only
    // when it is the one recorded for its row.
    m_realised.insert(row, container);
    container->SetRow(row);
    container->SetSelected(m_selected.contains(row));
    // The estimate gives it a size to start with; Layout measures it right afterwards and corrects
    // both height and position.
    container->setGeometry(0, top, width, qMax(1, EstimateFor(row)));
    container->installEventFilter(this); // the drag gesture (installing again keeps one filter)
    container->show();
    Q_EMIT containerPrepared(container, row);
    if (m_motion)
        m_motion->PrepareContainer(container);
    return container;
}

void SurfaceListView::Recycle(RowContainer* container)
{
    if (!container)
        return;
    // The row may have been given another container meanwhile, and that entry must stay.
    if (m_realised.value(container->Row()) == container)
        m_realised.remove(container->Row());
    if (m_motion)
        m_motion->ClearContainer(container);
    if (container->isAncestorOf(QApplication::focusWidget()) || container->hasFocus()) {
        // the focused row leaves: the list keeps the focus until the view places it again
        m_parkingFocus = true;
        setFocus(Qt::OtherFocusReason);
        m_parkingFocus = false;
    }
    container->hide();
    container->SetRow(nullptr);
    container->SetSelected(false);
    container->SetContextMenu(nullptr);
    m_pool[static_cast<int>(container->RowKind())].append(container);
}

void SurfaceListView::Layout()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int width = qMax(0, viewport()->width());
    const bool widthChanged = width != m_measuredWidth;
    if (widthChanged) {
        // Heights depend on the width through heightForWidth, so a new width makes every
        // measurement void, also those of rows out of sight.
        for (RowState& state : m_rows)
            state.Height = -1;
        m_measuredWidth = width;
        m_topsDirty = true;
    }
    const QList<QObject*> rows = m_items ? m_items->Rows() : QList<QObject*>();
    const int count = static_cast<int>(rows.size());
    QSet<const QObject*> fresh;
    QWidget* focused = QApplication::focusWidget();
    // The row with the keyboard (a row, or a card being edited) that stands whole in sight stays whole in
    // sight as it grows: a card opening on the last row, or gaining a line, is not left below the edge.
    QObject* const keyRow = RowOf(focused);
    // Taken before the passes below change any height, as the end of the layout compares the row's
    // growth with it.
    const QRect keyRowBefore = keyRow ? RowRect(keyRow) : QRect();
    const bool keyRowWhole = !keyRowBefore.isNull() && keyRowBefore.top() >= verticalScrollBar()->value() &&
                             keyRowBefore.bottom() < verticalScrollBar()->value() + viewport()->height();

    // realise the rows in view, measure them, and again while measuring moved the range
    for (int pass = 0; pass < 4; ++pass) {
        UpdateScrollRange();
        const int scroll = verticalScrollBar()->value();
        int first = 0;
        int last = -1;
        if (count > 0) {
            first = IndexAtY(qMax(0, scroll - RealisationMargin));
            last = IndexAtY(scroll + viewport()->height() + RealisationMargin);
        }
        QSet<const QObject*> wanted;
        for (int i = first; i <= last; ++i)
            wanted.insert(rows.at(i));
        const QList<const QObject*> realised = m_realised.keys();
        for (const QObject* row : realised) {
            RowContainer* container = m_realised.value(row);
            // The container with the focus stays even far outside the range, so scrolling away
            // does not take the keyboard from a row or from a card being edited.
            const bool keep = wanted.contains(row) || (IndexOf(row) >= 0 && focused &&
                                                       (container == focused || container->isAncestorOf(focused)));
            if (!keep)
                Recycle(container);
        }
        RebuildTops();
        bool changed = false;
        for (int i = first; i <= last; ++i) {
            QObject* row = rows.at(i);
            RowContainer* container = m_realised.value(row);
            if (!container) {
                container = Realise(row, m_tops[static_cast<std::size_t>(i)], width);
                fresh.insert(row);
            }
            if (container->width() != width)
                container->resize(width, container->height());
            const int height = container->heightForWidth(width);
            RowState& state = m_rows[static_cast<std::size_t>(i)];
            if (state.Height != height) {
                // Another pass is needed only if the positions were worked out with a different
                // height. An unmeasured row estimated at 36 that measures 36 moves nothing; one
                // that measures 54 shifts all rows after it. The kind's estimate changes only
                // together with this flag, so the tops are rebuilt for that too.
                if (state.Height >= 0 || height != EstimateFor(row))
                    changed = true;
                state.Height = height;
                m_kindEstimates.insert(static_cast<int>(container->RowKind()), height);
            }
        }
        if (!changed)
            break;
        m_topsDirty = true;
    }

    // place every realised container: fresh ones and all after a width change at once, the others
    // through the motion (they glide when rows moved under them)
    RebuildTops();
    // Goes through the realised containers rather than the range, so a focused one kept outside it
    // is also moved to its row's new place.
    for (auto it = m_realised.cbegin(); it != m_realised.cend(); ++it) {
        const int index = IndexOf(it.key());
        if (index < 0)
            continue;
        RowContainer* container = it.value();
        const int height = HeightAt(index);
        const QPoint position(0, m_tops[static_cast<std::size_t>(index)]);
        if (container->size() != QSize(width, height))
            container->resize(width, height);
        if (!m_motion || widthChanged || fresh.contains(it.key())) {
            if (m_motion)
                m_motion->ApplyOffset(container, m_motion->AnimationsEnabled(), true);
            container->move(position);
        } else {
            m_motion->Move(container, position);
        }
    }
    const int rowsHeight = m_tops[static_cast<std::size_t>(count)];
    if (m_footer && !m_footer->isHidden())
        m_footer->setGeometry(0, rowsHeight, width, FooterHeight(width));
    UpdateScrollRange();
    if (keyRowWhole && IndexOf(keyRow) >= 0) {
        const QRect now = RowRect(keyRow);
        QScrollBar* bar = verticalScrollBar();
        if (now.height() > keyRowBefore.height() && now.bottom() + 1 > bar->value() + viewport()->height()) {
            // Scrolls no further than needed. In a viewport of 400 at scroll 0, a row at 360 that
            // grows to a height of 200 ends at 560, and the value becomes 160. For a row taller
            // than the viewport the minimum picks its top, so its beginning stays in sight.
            bar->setValue(qMin(now.top(), now.bottom() + 1 - viewport()->height()));
            m_layoutAgain = true; // realise the rows the scroll brought into sight
        }
    }
    const QRect canvas(0, -verticalScrollBar()->value(), width, qMax(rowsHeight + FooterHeight(width), 1));
    if (m_canvas->geometry() != canvas)
        m_canvas->setGeometry(canvas);
    // Cleared only now, after the footer, range and canvas are set, because each of those can call
    // back into scrollContentsBy or resizeEvent.
    m_inLayout = false;
    // the viewport changed size meanwhile (a scroll bar came or went): once more at the new width
    if (m_layoutAgain) {
        m_layoutAgain = false;
        ScheduleLayout();
    }
}

void SurfaceListView::scrollContentsBy(int, int)
{
    // Placed from the bar's absolute value instead of the deltas, so no error can build up. The
    // layout follows at once, not queued, so rows scrolled into view are there without a blank
    // moment.
    m_canvas->move(0, -verticalScrollBar()->value());
    if (!m_inLayout)
        LayoutNow();
}

void SurfaceListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A scroll bar that comes or goes during a layout resizes the viewport. Layout would ignore a
    // nested call, so the request is recorded and runs afterwards.
    if (m_inLayout)
        ScheduleLayout();
    else
        LayoutNow();
}

void SurfaceListView::ContainerGeometryChanged(RowContainer* container)
{
    const int index = IndexOf(container->Row());
    if (index < 0 || m_realised.value(container->Row()) != container)
        return;
    // Reacts only when the row wants another height than the recorded one. Without that test,
    // resizes made by the layout itself could keep asking for new layouts.
    if (!m_inLayout && container->heightForWidth(m_measuredWidth) != m_rows[static_cast<std::size_t>(index)].Height)
        ScheduleLayout();
}

void SurfaceListView::ContainerRowChanged(RowContainer* container)
{
    QObject* row = container->Row();
    if (row && m_realised.value(row) == container)
        Q_EMIT containerPrepared(container, row);
}

RowContainer* SurfaceListView::ContainerFor(const QObject* row) const
{
    return row ? m_realised.value(row) : nullptr;
}

QObject* SurfaceListView::RowOf(const QWidget* widget) const
{
    // Climbs from the widget to the nearest container of this list. A container that is no longer
    // the one recorded for its row gives none, so a pooled one is not taken for a row.
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget())
        if (auto* container = qobject_cast<const RowContainer*>(w); container && container->List() == this)
            return m_realised.value(container->Row()) == container ? container->Row() : nullptr;
    return nullptr;
}

QList<RowContainer*> SurfaceListView::RealisedContainers() const
{
    return m_realised.values();
}

bool SurfaceListView::IsInSight(const QObject* row) const
{
    const QRect rect = RowRect(row);
    if (rect.isNull())
        return false;
    const int top = verticalScrollBar()->value();
    // A partly visible row counts: at scroll 100, a row from 70 to 105 is in sight, as its last
    // line lies below the edge.
    return rect.bottom() >= top && rect.top() < top + viewport()->height();
}

void SurfaceListView::ScrollToTop()
{
    // The range may still be that of rows just reset: the value goes to its start whatever it is.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void SurfaceListView::ScrollIntoView(const QObject* row)
{
    if (IndexOf(row) < 0)
        return;
    // A pending layout runs first; otherwise the target would be worked out from outdated
    // positions.
    if (m_layoutQueued || m_topsDirty)
        LayoutNow();
    // Scrolling realises rows that had only estimates, and their real heights can move the target,
    // so the aim is corrected up to four times. It ends early once the row fits or the bar cannot
    // move further.
    for (int pass = 0; pass < 4; ++pass) {
        const QRect rect = RowRect(row);
        QScrollBar* bar = verticalScrollBar();
        const int top = bar->value();
        const int viewportHeight = viewport()->height();
        int target = top;
        // A row above the view, or one taller than the viewport, is aligned by its top; one below
        // is brought up just far enough. In a viewport of 400 at scroll 0, a row from 500 with
        // height 40 gives 540 - 400 = 140.
        if (rect.top() < top || rect.height() > viewportHeight)
            target = rect.top();
        else if (rect.bottom() + 1 > top + viewportHeight)
            target = rect.bottom() + 1 - viewportHeight;
        if (target == top)
            return;
        bar->setValue(target); // lays out through scrollContentsBy, which may measure the row anew
        if (bar->value() == top)
            return;
    }
}

void SurfaceListView::SetFooter(QWidget* footer)
{
    if (m_footer == footer)
        return;
    if (m_footer) {
        m_footer->hide();
        // The old footer is not deleted: it moves, hidden, from the canvas to the list and remains
        // its child unless someone gives it another parent.
        m_footer->setParent(this);
        m_footer->hide();
    }
    m_footer = footer;
    if (footer) {
        footer->setParent(m_canvas);
        footer->show();
    }
    ScheduleLayout();
}

// ---- selection ----

QList<QObject*> SurfaceListView::SelectedRows() const
{
    QList<QObject*> rows = m_selection;
    // m_selection holds the order of selecting, which SelectedItem depends on, so a copy is
    // sorted. Selecting row 5 and then adding row 2 gives rows 2 and 5 here, while SelectedItem
    // stays row 5.
    std::sort(rows.begin(), rows.end(), [this](QObject* a, QObject* b) { return IndexOf(a) < IndexOf(b); });
    return rows;
}

QObject* SurfaceListView::SelectedItem() const
{
    return m_selection.isEmpty() ? nullptr : m_selection.first();
}

int SurfaceListView::SelectedIndex() const
{
    return IndexOf(SelectedItem());
}

bool SurfaceListView::IsSelected(const QObject* row) const
{
    return row && m_selected.contains(row);
}

void SurfaceListView::SetSelectedItem(QObject* row)
{
    if (!row) {
        ClearSelection();
        return;
    }
    if (IndexOf(row) < 0)
        return;
    ChangeSelection({row}, true);
    // Moves the anchor and the current row as well, which Select, Deselect and SelectOnly leave to
    // their callers.
    m_anchor = row;
    m_current = row;
}

void SurfaceListView::Select(QObject* row)
{
    ChangeSelection({row}, false);
}

void SurfaceListView::Deselect(QObject* row)
{
    ChangeSelection({}, false, {row});
}

void SurfaceListView::ClearSelection()
{
    ChangeSelection({}, true);
}

void SurfaceListView::SelectOnly(const QList<QObject*>& rows)
{
    ChangeSelection(rows, true);
}

void SurfaceListView::ChangeSelection(const QList<QObject*>& select, bool replace, const QList<QObject*>& deselect)
{
    // Works out the whole difference before touching any state. Replacing A, B with B, C adds C,
    // removes A and leaves B alone, in the order B, C. Null, unlisted and repeated rows to select
    // are skipped.
    QSet<const QObject*> keep;
    QList<QObject*> added;
    for (QObject* row : select) {
        if (!row || IndexOf(row) < 0 || keep.contains(row))
            continue;
        keep.insert(row);
        if (!m_selected.contains(row))
            added << row;
    }
    QList<QObject*> removed;
    QSet<const QObject*> dropping;
    for (QObject* row : deselect)
        if (row && m_selected.contains(row) && !dropping.contains(row))
            dropping.insert(row);
    if (replace)
        for (QObject* row : std::as_const(m_selection))
            if (!keep.contains(row))
                dropping.insert(row);
    // Nothing to change means no signal, so a listener that sets the same selection again does not
    // set off a loop.
    if (added.isEmpty() && dropping.isEmpty())
        return;
    QList<QObject*> next;
    next.reserve(m_selection.size() + added.size());
    for (QObject* row : std::as_const(m_selection)) {
        if (dropping.contains(row))
            removed << row;
        else
            next << row;
    }
    for (QObject* row : std::as_const(added)) {
        next << row;
        m_selected.insert(row);
    }
    for (QObject* row : std::as_const(removed))
        m_selected.remove(row);
    m_selection = next;
    // Rows without a container need nothing here, as Realise reads m_selected when it gives them
    // one.
    for (QObject* row : std::as_const(added))
        if (RowContainer* container = m_realised.value(row))
            container->SetSelected(true);
    for (QObject* row : std::as_const(removed))
        if (RowContainer* container = m_realised.value(row))
            container->SetSelected(false);
    // Sent last, when the ordered list, the lookup set and the containers agree, so a listener can
    // query or change the selection.
    Q_EMIT selectionChanged(added, removed);
}

void SurfaceListView::SelectRange(int from, int to, bool add)
{
    if (from > to)
        std::swap(from, to);
    QList<QObject*> rows;
    const QList<QObject*>& all = m_items->Rows();
    // The ends may come in either order and are cut to the list. Headers and other kinds that
    // cannot be selected are passed over, not treated as the end of the range.
    for (int i = qMax(0, from); i <= to && i < all.size(); ++i)
        if (RowContainer::IsSelectableKind(RowContainer::KindOf(all.at(i))))
            rows << all.at(i);
    ChangeSelection(rows, !add);
}

void SurfaceListView::ContainerPressed(RowContainer* container, Qt::KeyboardModifiers modifiers, bool release)
{
    QObject* row = container->Row();
    const int index = IndexOf(row);
    if (index < 0)
        return;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    if (release) {
        // a press on a row of a larger selection selects it alone on release, so a drag can take them all
        if (m_pressedAlone == row && !shift && !control)
            SetSelectedItem(row);
        m_pressedAlone = nullptr;
        return;
    }
    m_pressedAlone = nullptr;
    if (shift) {
        const int anchor = IndexOf(m_anchor);
        // The anchor stays put, so later Shift clicks pivot around it: with the anchor at 3, a
        // click on 7 selects 3 to 7 and one on 1 then selects 1 to 3. Without an anchor the
        // pressed row serves as both ends.
        SelectRange(anchor >= 0 ? anchor : index, index, control);
        if (anchor < 0)
            m_anchor = row;
    } else if (control) {
        if (IsSelected(row))
            Deselect(row);
        else
            Select(row);
        m_anchor = row;
    } else if (IsSelected(row) && SelectedCount() > 1) {
        // The selection is left as it is for now. If no drag starts, the release without Shift or
        // Control reduces it to this row.
        m_pressedAlone = row;
        m_anchor = row;
    } else {
        SetSelectedItem(row);
    }
    m_current = row;
}

void SurfaceListView::ContainerPointer(RowContainer* container, QWidget* element, Qt::KeyboardModifiers modifiers,
                                       PointerGesture gesture)
{
    QObject* row = container->Row();
    if (IndexOf(row) < 0)
        return;
    if (gesture == PointerGesture::DoubleTapped)
        m_doubleTapping = true;
    // The tap that follows a double tap belongs to the same gesture and is swallowed. The exchange
    // clears the flag in the same step, so the next separate tap is reported again.
    if (gesture == PointerGesture::Tapped && std::exchange(m_doubleTapping, false))
        return;
    Q_EMIT rowPointer(row, element ? element : container, modifiers, gesture);
}

// ---- keys ----

int SurfaceListView::NextSelectable(int from, int step) const
{
    if (!m_items)
        return -1;
    const QList<QObject*>& rows = m_items->Rows();
    // The starting index is itself a candidate, so callers pass current + 1 or current - 1 to
    // leave the row. A start outside the list gives -1, which is how Up on the first row finds no
    // target.
    for (int i = from; i >= 0 && i < rows.size(); i += step)
        if (RowContainer::IsSelectableKind(RowContainer::KindOf(rows.at(i))))
            return i;
    return -1;
}

int SurfaceListView::CurrentIndex() const
{
    // The row that holds the focus comes first, as it may differ from m_current when the focus was
    // moved without a press or an arrow key.
    if (QObject* focused = RowOf(QApplication::focusWidget()))
        return IndexOf(focused);
    if (const int current = IndexOf(m_current); current >= 0)
        return current;
    return SelectedIndex();
}

void SurfaceListView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const bool navigation = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                            event->key() == Qt::Key_Home || event->key() == Qt::Key_End ||
                            event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    // keys a control inside a row left alone (a title box, the open card) are not the list's
    QWidget* focused = QApplication::focusWidget();
    const bool fromRowOrSurface =
        focused == this || (qobject_cast<RowContainer*>(focused) && OwnsFocusElement(focused));
    if (!navigation || (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) || !m_items || !fromRowOrSurface) {
        event->ignore();
        return;
    }
    // Page steps are measured in pixels, so the row positions must be up to date before a target
    // is looked up.
    if (m_layoutQueued || m_topsDirty)
        LayoutNow();
    const int count = Count();
    const int current = CurrentIndex();
    int target = -1;
    if (current < 0) {
        // Without a current row End starts from the bottom, and any other navigation key starts at
        // the first selectable row.
        target = event->key() == Qt::Key_End ? NextSelectable(count - 1, -1) : NextSelectable(0, 1);
    } else {
        switch (event->key()) {
        case Qt::Key_Up:
            target = NextSelectable(current - 1, -1);
            break;
        case Qt::Key_Down:
            target = NextSelectable(current + 1, 1);
            break;
        case Qt::Key_Home:
            target = NextSelectable(0, 1);
            break;
        case Qt::Key_End:
            target = NextSelectable(count - 1, -1);
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const bool down = event->key() == Qt::Key_PageDown;
            const QRect rect = RowRect(m_items->Rows().at(current));
            // Looks one viewport height away from the row's top: from 100 in a viewport of 400,
            // Page Down probes 500 and Page Up -300, which is raised to 0.
            const int y = down ? rect.top() + viewport()->height() : rect.top() - viewport()->height();
            const int near = IndexAtY(qMax(0, y));
            // Searches from the probed row back towards the current one, so a header at that spot
            // does not make the step longer than a page.
            target = NextSelectable(near, down ? -1 : 1);
            // If the search found nothing or did not get past the current row, the step goes to
            // the last or first selectable row instead of standing still.
            if (target < 0 || (down ? target <= current : target >= current))
                target = down ? NextSelectable(count - 1, -1) : NextSelectable(0, 1);
            break;
        }
        default:
            break;
        }
    }
    if (target < 0) {
        // Left unaccepted, so a parent widget can still use a key that moves nothing here, such as
        // Down on the last row.
        event->ignore();
        return;
    }
    MoveCurrentTo(target, modifiers);
    event->accept();
}

void SurfaceListView::MoveCurrentTo(int index, Qt::KeyboardModifiers modifiers)
{
    QObject* row = m_items->Rows().at(index);
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        const int anchor = IndexOf(m_anchor);
        SelectRange(anchor >= 0 ? anchor : index, index, modifiers.testFlag(Qt::ControlModifier));
        if (anchor < 0)
            m_anchor = row;
    } else if (!modifiers.testFlag(Qt::ControlModifier)) {
        SetSelectedItem(row);
    }
    m_current = row;
    FocusRowContainer(row);
}

bool SurfaceListView::FocusRowContainer(QObject* row)
{
    if (IndexOf(row) < 0)
        return false;
    ScrollIntoView(row);
    // ScrollIntoView lays out only when something was pending or the view had to scroll, so this
    // makes sure the row has a container to focus.
    LayoutNow();
    RowContainer* container = ContainerFor(row);
    if (!container || !container->isEnabled() || !container->IsTabStop())
        return false;
    container->setFocus(Qt::OtherFocusReason);
    // Asks Qt for the outcome, since a focus request may be refused or passed on while it is
    // handled.
    return container->hasFocus();
}

// ---- focus ----

bool SurfaceListView::IsTabStop() const
{
    return focusPolicy() != Qt::NoFocus;
}

void SurfaceListView::SetTabStop(bool value)
{
    const Qt::FocusPolicy policy = value ? Qt::TabFocus : Qt::NoFocus;
    if (focusPolicy() != policy)
        setFocusPolicy(policy);
}

bool SurfaceListView::FocusSurface()
{
    const Qt::FocusPolicy before = focusPolicy();
    SetTabStop(true);
    // Set before setFocus, because focusInEvent runs inside that call and would otherwise send the
    // focus on to a row. If the surface does not get it, both the flag and the old focus policy
    // are put back.
    m_surfaceFocus = true;
    if (isVisible() && isEnabled()) {
        setFocus(Qt::MouseFocusReason);
        if (hasFocus()) {
            // a programmatic move: the focus ring follows the last input, not the reason above
            FocusRing::NoteFocusIn(this, Qt::OtherFocusReason);
            return true;
        }
    }
    m_surfaceFocus = false;
    setFocusPolicy(before);
    return false;
}

bool SurfaceListView::OwnsFocusElement(const QWidget* widget) const
{
    if (!widget)
        return false;
    if (widget == this)
        return true;
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget())
        if (auto* container = qobject_cast<const RowContainer*>(w))
            return container->List() == this;
    return false;
}

void SurfaceListView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // In both states the surface is meant to hold the focus: while a focused row is recycled, and
    // after FocusSurface.
    if (m_parkingFocus || m_surfaceFocus)
        return;
    // the list itself passes focus on to its current row, as a platform list does
    if (!m_items || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Tries the current row, then the first one selected, then the first selectable row from the
    // top of the view, so entering an untouched list does not scroll back to its start.
    int index = IndexOf(m_current);
    if (index < 0 || !RowContainer::IsSelectableKind(RowContainer::KindOf(m_items->Rows().at(index))))
        index = SelectedIndex();
    if (index < 0) {
        const int top = IndexAtY(verticalScrollBar()->value());
        index = top < 0 ? -1 : NextSelectable(top, 1);
    }
    if (index >= 0)
        FocusRowContainer(m_items->Rows().at(index));
}

void SurfaceListView::focusOutEvent(QFocusEvent* event)
{
    // leaving the window keeps the surface flag: focus comes back to the surface
    if (m_remembered != this && event->reason() != Qt::ActiveWindowFocusReason)
        m_surfaceFocus = false;
    QAbstractScrollArea::focusOutEvent(event);
}

void SurfaceListView::ContainerFocusedByTab(RowContainer* container)
{
    if (m_tabNavigation != TabNavigation::Once || !m_items)
        return;
    // Tab enters the list at its current row (else the selected one), whichever container the focus
    // chain offered
    int index = IndexOf(m_current);
    if (index < 0)
        index = SelectedIndex();
    // Nothing happens if Tab already reached the right row, which also keeps focusing that row
    // from starting another round.
    if (index >= 0 && m_items->Rows().at(index) != container->Row())
        FocusRowContainer(m_items->Rows().at(index));
}

bool SurfaceListView::focusNextPrevChild(bool next)
{
    QWidget* focused = QApplication::focusWidget();
    const bool onRowOrSurface =
        focused && (focused == this || (qobject_cast<RowContainer*>(focused) && OwnsFocusElement(focused)));
    if (m_tabNavigation != TabNavigation::Once || !onRowOrSurface)
        return QAbstractScrollArea::focusNextPrevChild(next);
    // Tab leaves the list: the next tab stop of the window outside it
    QWidget* w = focused;
    // The focus chain is a ring, so coming back to the start means that no widget outside the list
    // can take the focus.
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == focused)
            return false;
        const bool inside = w == this || isAncestorOf(w);
        if (!inside && w->window() == window() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
            w->isEnabled()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

// Follows the focus of the whole application to tell a lost focus from a moved one. A change to no
// widget stores the element that had it; a later change between two widgets, or its own return,
// drops that memory; a change from none to another widget sends the focus back to it.
void SurfaceListView::OnFocusChanged(QWidget* old, QWidget* now)
{
    if (!now) {
        // focus left the window's content: remember the list or the row element that had it
        if (old && OwnsFocusElement(old))
            m_remembered = old;
        return;
    }
    if (!m_remembered)
        return;
    if (now == m_remembered) {
        m_remembered = nullptr;
        return;
    }
    if (old) {
        // focus moved from one element to another
        m_remembered = nullptr;
        return;
    }
    // focus came back from no element elsewhere: send it on to the remembered element
    if (!m_remembered->isVisible() || !m_remembered->isEnabled()) {
        m_remembered = nullptr;
        return;
    }
    RestoreRememberedFocus();
}

void SurfaceListView::RestoreRememberedFocus()
{
    QPointer<QWidget> target = m_remembered;
    // Queued so that the focus change in progress finishes first. By then the element may be
    // destroyed or another one remembered, so both are checked again.
    QMetaObject::invokeMethod(
        this,
        [this, target] {
            if (!target || m_remembered != target)
                return;
            if (!target->isVisible() || !target->isEnabled()) {
                m_remembered = nullptr;
                return;
            }
            if (QApplication::focusWidget() != target)
                target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

QList<std::optional<QRect>> SurfaceListView::RealisedBounds() const
{
    QList<std::optional<QRect>> bounds;
    if (!m_items)
        return bounds;
    const QList<QObject*>& rows = m_items->Rows();
    bounds.reserve(rows.size());
    // One entry for each row, in list order, so an index here is a row index. Rows without a
    // visible container keep an empty place, and the rectangles are in viewport coordinates.
    for (QObject* row : rows) {
        const RowContainer* container = m_realised.value(row);
        if (container && container->isVisibleTo(viewport()))
            bounds.append(QRect(container->mapTo(viewport(), QPoint(0, 0)), container->size()));
        else
            bounds.append(std::nullopt);
    }
    return bounds;
}

bool SurfaceListView::FilterContainerPointer(RowContainer* container, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_dragRow = nullptr;
        if (mouse->button() != Qt::LeftButton || !m_dragStarter || IndexOf(container->Row()) < 0)
            return false;
        const QPoint local = mouse->position().toPoint();
        m_dragRow = container->Row();
        m_dragElement = container->childAt(local);
        if (!m_dragElement)
            m_dragElement = container;
        // Kept in viewport coordinates, so the distance stays comparable even if the container
        // itself moves under the pointer. The press is not consumed, and the row still handles it
        // as a click.
        m_dragPress = container->mapTo(viewport(), local);
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_dragRow = nullptr;
        return false;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_dragRow || !m_dragStarter)
            return false;
        // The button came up without a release reaching this container, so the stored press is out
        // of date and must not start a drag.
        if (!mouse->buttons().testFlag(Qt::LeftButton)) {
            m_dragRow = nullptr;
            return false;
        }
        const QPoint at = container->mapTo(viewport(), mouse->position().toPoint());
        if ((at - m_dragPress).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return false;
        QObject* row = m_dragRow;
        QWidget* element = m_dragElement;
        // Forgotten before the starter runs, so moves delivered during the drag cannot start a
        // second one.
        m_dragRow = nullptr;
        // the release that ends the drag never reaches the row, so the press keeps the selection it made
        m_pressedAlone = nullptr;
        // A copy, so the function being run stays alive even if the list is given another starter
        // meanwhile.
        const DragStarter starter = m_dragStarter;
        starter(row, element);
        return true;
    }
    default:
        return false;
    }
}

bool SurfaceListView::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* container = qobject_cast<RowContainer*>(watched); container && container->parentWidget() == m_canvas)
        return FilterContainerPointer(container, event);
    // the window came back without a focus widget of its own: the remembered element takes focus
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate && m_remembered &&
        QApplication::focusWidget() != m_remembered)
        RestoreRememberedFocus();
    return QAbstractScrollArea::eventFilter(watched, event);
}

void SurfaceListView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The list can be placed in another window between two shows, so the activation filter moves
    // along with it.
    if (QWidget* w = window(); w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        if (w != this)
            w->installEventFilter(this);
    }
    // The motion exists only while the list is shown. Containers realised before that have not
    // been through PrepareContainer and catch up here.
    if (!m_motion) {
        m_motion = new Motion::ListMotion(this, m_motionSettings);
        for (RowContainer* container : std::as_const(m_realised))
            m_motion->PrepareContainer(container);
    }
    LayoutNow();
}

void SurfaceListView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    // A spontaneous hide comes from the window system, for example when the window is minimised.
    // The list still counts as shown then, so the motion and the remembered focus are kept.
    if (event->spontaneous())
        return;
    m_remembered = nullptr;
    if (m_motion) {
        m_motion->Dispose();
        // Removed entirely, so the next showEvent builds a new one and prepares the realised
        // containers for it.
        delete m_motion.data();
    }
}

} // namespace Quillmere::Tasks::App::Views
