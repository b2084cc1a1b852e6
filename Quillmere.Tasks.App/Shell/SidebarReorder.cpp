/*
 * Turns a mouse drag on a bound sidebar row into a planned move, a live preview and, on the drop,
 * an undoable store write. The event filter sees the press and the moves on a row and calls Run,
 * which captures the row bounds and blocks in QDrag::exec; meanwhile the same filter, now also on
 * the scroll area's column, passes each drag position to Route. Route finds the row and zone, asks
 * Plan for a change, lets Feedback draw it and on a drop calls Commit. Completed then clears the
 * drag state, whatever the result. Bind and Detach bracket each fill of the sidebar, and
 * m_focusKey carries the row to focus from one fill to the next.
 */
#include "Quillmere.Tasks.App/Shell/SidebarReorder.h"

#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/DragDrop/DragIds.h"
#include "Quillmere.Tasks.App/Shell/SidebarDrop.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarOrderCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarQueries.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QBoxLayout>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>

namespace Quillmere::Tasks::App::Views::DragDrop {

namespace {

using Sync::Client::Commands::SidebarDropZone;
using Sync::Client::Commands::SidebarOrderChange;
using Sync::Client::Commands::SidebarOrderCommands;

Logging::Logger Log()
{
    return Logging::AppLog::For(QStringLiteral("DragDrop"));
}

// Gives the zone's name for the log, or an empty string for no zone, as when the last position hit
// no row.
QString ZoneName(std::optional<SidebarDropZone> zone)
{
    if (!zone)
        return QString();
    switch (*zone) {
    case SidebarDropZone::Before:
        return QStringLiteral("Before");
    case SidebarDropZone::Inside:
        return QStringLiteral("Inside");
    case SidebarDropZone::After:
        return QStringLiteral("After");
    }
    return QString();
}

// Writes the point for the log as "x,y", such as "12,340".
QString PointText(const QPoint& point)
{
    return QString::number(point.x()) + u',' + QString::number(point.y());
}

// Writes the rectangle for the log as "x,y,width,height", so a row at the left edge reads like
// "0,72,240,36".
QString RectText(const QRect& rect)
{
    return QString::number(rect.x()) + u',' + QString::number(rect.y()) + u',' + QString::number(rect.width()) +
           u',' + QString::number(rect.height());
}

} // namespace

QString SidebarReorder::Format()
{
    return QStringLiteral("text/quillmere-sidebar-entity");
}

// A prefix test on the key: "project:7" and "area:3" pass, while "list:inbox" and an empty key do
// not.
bool SidebarReorder::IsEntityKey(const QString& key)
{
    return key.startsWith(QStringLiteral("project:")) || key.startsWith(QStringLiteral("area:"));
}

// In a row 36 high, y below 6 is Before and y from 30 is After. Between them an area gives Inside,
// and a project splits at 18, so 17 is Before and 18 is After. The edges are tested first, so a
// move before or after an area stays possible.
SidebarDropZone SidebarReorder::Zone(const QString& key, double y, double height)
{
    if (y < 6)
        return SidebarDropZone::Before;
    if (y >= height - 6)
        return SidebarDropZone::After;
    if (key.startsWith(QStringLiteral("area:")))
        return SidebarDropZone::Inside;
    return y < height * 0.5 ? SidebarDropZone::Before : SidebarDropZone::After;
}

// Looks at the dynamic property, not at the data bytes, and accepts any value in it. Route
// compares the value with this object's own id before it plans anything.
bool SidebarReorder::IsDrag(const QMimeData* package)
{
    return package && package->property(Format().toUtf8().constData()).isValid();
}

SidebarReorder::SidebarReorder(Sidebar* sidebar, std::shared_ptr<Sync::Client::LocalStore> store,
                               std::shared_ptr<Sync::Client::StoreWriter> writer,
                               std::shared_ptr<Sync::Client::History::UndoLog> undo, QObject* parent)
    : QObject(parent), m_sidebar(sidebar), m_store(std::move(store)), m_writer(std::move(writer)),
      m_undo(std::move(undo)), m_dragId(DragIds::NewDragId())
{
    // The other methods use these three pointers without a null check, so construction has to fail
    // here.
    if (!m_store || !m_writer || !m_undo)
        throw OpenData::NotOpen();
}

SidebarReorder::~SidebarReorder()
{
    *m_alive = false;
    // Stop comes first so that no replay notice can set state while the rows are being released;
    // both calls do no harm when they were made before.
    Stop();
    Detach();
}

// ---- binding ----

void SidebarReorder::Bind(const QList<SidebarItem*>& items)
{
    // Subscribes once, however many fills follow. Detach leaves the subscription in place, and
    // after Stop the next Bind subscribes anew.
    if (!m_replayingSubscribed) {
        m_replayingSubscribed = true;
        const QPointer<SidebarReorder> self(this);
        m_replayingToken = m_undo->Replaying().Subscribe([self](const EntryPtr& entry) {
            // raised on the thread that replays (the UI thread)
            if (!self || !entry)
                return;
            // Commit stores the dragged key as the entry's ReplayOwner, so replaying a move asks
            // for focus on that row. An entry with another kind of owner clears a pending request,
            // so the next fill does not move focus for it.
            if (const auto* key = std::get_if<QString>(&entry->ReplayOwner))
                self->m_focusKey = *key;
            else
                self->m_focusKey.reset();
        });
    }
    for (SidebarItem* item : items) {
        if (!item || !IsEntityKey(item->Key()))
            continue;
        item->setProperty("canDrag", true);
        // The filter sees the row's mouse events before the row does. The rows are appended to
        // m_items, so Detach has to empty the list before the next fill, or rows would be listed
        // twice.
        item->installEventFilter(this);
        m_items.append(item);
    }
    if (m_focusKey) {
        // The request is taken out before it is used, so one move gives focus once and later fills
        // leave the focus alone.
        const QString key = *std::exchange(m_focusKey, std::nullopt);
        // Queued, so the focus is set once control is back in the event loop and the caller has
        // finished its own work. With this object as the context, the call is dropped if the
        // object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, key] { FocusAfterRefresh(key); }, Qt::QueuedConnection);
    }
}

// Lets go of the rows and ends what a running drag shows, including the key being dragged, so a
// later position plans no move. m_focusKey and the replay subscription are left as they are,
// because the next Bind still needs them.
void SidebarReorder::Detach()
{
    ClearIndicator();
    ClearPreview();
    if (m_line) {
        m_line->hide();
        m_line->deleteLater();
    }
    EndSurface();
    m_dragged.reset();
    for (const QPointer<SidebarItem>& item : std::as_const(m_items)) {
        // Rows destroyed since Bind read as null here and need no release.
        if (!item)
            continue;
        item->removeEventFilter(this);
        item->setProperty("canDrag", false);
    }
    m_items.clear();
    m_pressed = nullptr;
}

void SidebarReorder::Stop()
{
    if (!m_replayingSubscribed)
        return;
    m_replayingSubscribed = false;
    m_undo->Replaying().Unsubscribe(m_replayingToken);
}

// Reads the sidebar's structure afresh and lets FocusKey choose the row from the key and the
// collapsed areas, so the row that gets focus need not be the moved one. A row that is absent or
// not visible leaves the focus where it is.
void SidebarReorder::FocusAfterRefresh(const QString& key)
{
    if (!m_sidebar)
        return;
    const Sync::Client::Sidebar structure = Sync::Client::SidebarQueries::Sidebar(m_store.get());
    const QSet<QString> collapsed = CollapsedAreas();
    const QString focus = Sync::Client::SidebarQueries::FocusKey(&structure, key, &collapsed);
    if (SidebarItem* item = m_sidebar->ItemOf(focus); item && item->isVisible())
        item->setFocus(Qt::OtherFocusReason);
}

// Reads the stored setting at each call, so a plan follows the areas as they are collapsed now. A
// setting that was never stored counts as none collapsed.
QSet<QString> SidebarReorder::CollapsedAreas()
{
    const QStringList stored = AppSettings::Current().CollapsedAreas.value_or(QStringList());
    return QSet<QString>(stored.begin(), stored.end());
}

// ---- the drag ----

std::unique_ptr<QMimeData> SidebarReorder::Starting(SidebarItem* item)
{
    if (!item || !IsEntityKey(item->Key()))
        return nullptr;
    // The open card closes before BeginSurface measures the rows.
    if (m_view && m_view->ExpandedTodo())
        m_view->CardSession().Close(CardCloseReason::Navigation);
    // Order matters from here: Plan needs the key, and an old gap has to be closed before
    // BeginSurface, or the captured bounds would include the space it takes.
    m_dragged = item->Key();
    ClearIndicator();
    ClearPreview();
    BeginSurface();
    Logging::AppLog::RowDrag(Log(), QStringLiteral("sidebar-starting"), 1, true, QStringLiteral("Move"));
    auto package = std::make_unique<QMimeData>();
    package->setData(Format(), m_dragId.toUtf8());
    package->setProperty(Format().toUtf8().constData(), m_dragId);
    return package;
}

void SidebarReorder::Run(SidebarItem* item)
{
    // Nothing has been changed when this is null, so returning early needs no cleanup.
    std::unique_ptr<QMimeData> package = Starting(item);
    if (!package)
        return;
    // exec runs its own event loop, in which this object can be destroyed; the guarded pointer
    // tells afterwards whether members may still be touched.
    const QPointer<SidebarReorder> self(this);
    auto* drag = new QDrag(item);
    drag->setMimeData(package.release());
    const QPixmap image = item->grab();
    if (!image.isNull()) {
        drag->setPixmap(image);
        // The picture is held an eighth from its left and at half its height: for 240 by 36 that
        // is the point (30, 18).
        drag->setHotSpot(QPoint(image.width() / 8, image.height() / 2));
    }
    const Qt::DropAction result = drag->exec(Qt::MoveAction); // Qt deletes the drag
    if (self)
        Completed(result);
}

// The vertical scroll position in pixels, or 0 without a sidebar or scroll area, in which case
// there are no targets to correct either.
int SidebarReorder::ScrollOffset() const
{
    return m_sidebar && m_sidebar->ScrollArea() ? m_sidebar->ScrollArea()->verticalScrollBar()->value() : 0;
}

// Prepares the hit test for one drag: resets what the last one left, then stores each visible
// row's rectangle in viewport coordinates together with the scroll position it was measured at.
// Route needs both, since a rectangle means nothing without its scroll position. Without a scroll
// area no targets are stored, so nothing can be hit.
void SidebarReorder::BeginSurface()
{
    EndSurface();
    m_lastHit = -1;
    m_lastZone.reset();
    m_lastAccepted = false;
    if (!m_sidebar || !m_sidebar->ScrollArea())
        return;
    QWidget* viewport = m_sidebar->ScrollArea()->viewport();
    for (const QPointer<SidebarItem>& item : std::as_const(m_items))
        if (item && item->isVisible())
            m_targets.append(Target{item, QRect(item->mapTo(viewport, QPoint(0, 0)), item->size())});
    m_startScroll = ScrollOffset();
    if (QWidget* column = m_sidebar->ScrollArea()->widget()) {
        // The column takes drops just while a reorder runs; EndSurface takes this back.
        column->setAcceptDrops(true);
        column->installEventFilter(this);
    }
}

// Safe to call with no drag running: BeginSurface calls it first, and Detach calls it at each
// release of the rows.
void SidebarReorder::EndSurface()
{
    if (m_sidebar && m_sidebar->ScrollArea())
        if (QWidget* column = m_sidebar->ScrollArea()->widget()) {
            column->removeEventFilter(this);
            column->setAcceptDrops(false);
        }
    m_targets.clear();
}

// Plans against the store as the UI thread reads it now, for feedback and for the answer to the
// drag. It writes nothing; Commit hands the same inputs to the writer job, which plans once more.
// Without a dragged key there is no plan.
std::optional<SidebarOrderChange> SidebarReorder::Plan(const QString& targetKey, SidebarDropZone zone) const
{
    if (!m_dragged)
        return std::nullopt;
    const Sync::Client::Sidebar structure = Sync::Client::SidebarQueries::Sidebar(m_store.get());
    const QSet<QString> collapsed = CollapsedAreas();
    return SidebarOrderCommands::Move(&structure, *m_dragged, targetKey, zone, m_undo->Clock()->RankDigit(),
                                      &collapsed);
}

// Handles one position from start to end: hit test, zone, plan, feedback and, for a drop, the
// commit. The result tells the event filter whether to accept the position.
bool SidebarReorder::Route(const QPoint& point, const QMimeData* package, bool dropping)
{
    if (!IsDrag(package))
        return false;
    QPoint at = point;
    // Brings the point back to the scroll position of the captured bounds. If the drag began at
    // scroll 40 and the sidebar is now at 100, a pointer at y 50 is over the row that was captured
    // around y 110.
    at.ry() += ScrollOffset() - m_startScroll;
    int hit = -1;
    for (int i = 0; i < m_targets.size(); ++i) {
        const QRect& bounds = m_targets[i].Bounds;
        // edges included
        if (m_targets[i].Item && at.x() >= bounds.left() && at.x() <= bounds.right() + 1 &&
            at.y() >= bounds.top() && at.y() <= bounds.bottom() + 1) {
            // With the edges included, rows that touch share an edge, and the earlier row wins.
            // For a row from 0 with height 36, y 36 still hits it and gives After, not Before of
            // the next row.
            hit = i;
            break;
        }
    }
    // Off all rows, the last-target values are reset too, so the log in Completed does not name a
    // row the pointer has left.
    if (hit < 0) {
        m_lastHit = -1;
        m_lastZone.reset();
        m_lastAccepted = false;
        ClearIndicator();
        ClearPreview();
        return false;
    }
    SidebarItem* item = m_targets[hit].Item;
    const QRect bounds = m_targets[hit].Bounds;
    const SidebarDropZone zone = Zone(item->Key(), at.y() - bounds.top(), bounds.height());
    // The index is the one in m_items, which can differ from the index in m_targets because hidden
    // rows have no target.
    m_lastHit = static_cast<int>(m_items.indexOf(m_targets[hit].Item));
    m_lastPoint = at;
    m_lastBounds = bounds;
    m_lastZone = zone;

    std::optional<SidebarOrderChange> change;
    const QVariant id = package->property(Format().toUtf8().constData());
    // A package that carries another object's id still hits rows here but gets no plan, so it is
    // shown as refused. The id is compared along with m_dragged because Plan moves the key held
    // here, not one from the package.
    if (m_dragged && id.typeId() == QMetaType::QString && id.toString() == m_dragId)
        change = Plan(item->Key(), zone);
    m_lastAccepted = change.has_value();
    if (dropping)
        Logging::AppLog::RowDrag(Log(), QStringLiteral("sidebar-drop"), 1, m_lastAccepted, ZoneName(zone));
    Feedback(item, zone, change);
    if (dropping) {
        // Commit gets the target and zone, not the planned change, because the writer job plans
        // again from them.
        if (change)
            Commit(*m_dragged, item->Key(), zone, CollapsedAreas());
        ClearIndicator();
        ClearPreview();
    }
    return m_lastAccepted;
}

// Shows one planned change in one of two ways: a highlight for a move into an area, or a gap with
// a line for a move between rows. Each branch clears the other kind, so the two never show
// together.
void SidebarReorder::Feedback(SidebarItem* item, SidebarDropZone zone, const std::optional<SidebarOrderChange>& change)
{
    ClearIndicator();
    SidebarDrop::ShowTarget(item, change && change->IntoArea);
    if (!change) {
        ClearPreview();
        return;
    }
    if (change->IntoArea) {
        ClearPreview();
        m_highlighted = item;
        return;
    }
    SidebarItem* row = item;
    SidebarDropZone at = zone;
    // The plan can name another row to draw at than the hovered one. If that row is absent or not
    // visible, the hovered row and its own zone are used.
    if (!change->Insertion.Key.isEmpty() && m_sidebar) {
        if (SidebarItem* insertion = m_sidebar->ItemOf(change->Insertion.Key); insertion && insertion->isVisible()) {
            row = insertion;
            at = change->Insertion.Zone;
        }
    }
    // The gap has to be open before the line is placed, because both the row's geometry and
    // m_previewHeight are read below.
    ShowPreview(row, at);
    QWidget* column = row->parentWidget();
    if (!column)
        return;
    // The line is a child of the column so that it shares the rows' coordinates; a row with
    // another parent needs a new line.
    if (!m_line || m_line->parentWidget() != column) {
        if (m_line)
            m_line->deleteLater();
        m_line = new QFrame(column);
        m_line->setObjectName(QStringLiteral("SidebarInsertionLine"));
        m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_line->setAutoFillBackground(true);
        m_line->setBackgroundRole(QPalette::Highlight);
    }
    // the top of the gap: below the row for After, where the row stood before it moved down otherwise
    const QRect geometry = row->geometry();
    // Example for Before with a gap of 36: a row that stood at 100 now stands at 136, and 136 - 36
    // puts the line back at 100. For After the row has not moved, and the line goes just under it.
    // If no gap could be opened the height is 0 and the line sits at the row's edge.
    const int y = at == SidebarDropZone::After ? geometry.bottom() + 1 : geometry.top() - m_previewHeight;
    m_line->setGeometry(geometry.left(), std::max(0, y), geometry.width(), 2);
    m_line->raise();
    m_line->show();
}

void SidebarReorder::ShowPreview(SidebarItem* row, SidebarDropZone zone)
{
    // The same row and zone keep the open gap, so small pointer moves do not lay the column out
    // again.
    if (row && row == m_previewRow && m_previewZone == zone)
        return;
    ClearPreview();
    if (!row || !m_dragged)
        return;
    SidebarItem* dragged = nullptr;
    for (const QPointer<SidebarItem>& item : std::as_const(m_items))
        if (item && item->Key() == *m_dragged) {
            dragged = item;
            break;
        }
    // The gap is a spacer in a box layout, so a row outside one gets no gap, and m_previewHeight
    // stays 0.
    auto* layout = row->parentWidget() ? qobject_cast<QBoxLayout*>(row->parentWidget()->layout()) : nullptr;
    const int index = layout ? layout->indexOf(row) : -1;
    if (!dragged || index < 0)
        return;
    // the dragged block: the row and, for an area, the rows shown under it
    int height = dragged->height();
    // Adds the visible rows whose parent is the dragged area: an area of 36 with two visible
    // projects of 36 opens a gap of 108. A project has no such rows and keeps its own height.
    // m_dragged was checked above; an empty one would equal the empty parent key of top-level
    // rows.
    if (m_sidebar)
        for (SidebarItem* other : m_sidebar->RowItems())
            if (other->isVisible() && other->ParentKey() == m_dragged)
                height += other->height();
    const int at = zone == SidebarDropZone::Before ? index : index + 1;
    layout->insertSpacing(at, height);
    // The layout owns the spacer; m_gap is a plain pointer kept to find it again.
    m_gap = layout->itemAt(at)->spacerItem();
    m_gapLayout = layout;
    m_previewRow = row;
    m_previewZone = zone;
    m_previewHeight = height;
    // laid out now, so the line is placed against the rows where they stand
    layout->activate();
}

// Closes the gap and resets the preview state; with no gap open it just resets.
void SidebarReorder::ClearPreview()
{
    if (m_gapLayout && m_gap) {
        // The layout is guarded and the spacer is looked up before use, because the plain pointer
        // alone cannot tell whether the layout still holds it. takeAt hands the item over, so it
        // is deleted here.
        if (const int index = m_gapLayout->indexOf(m_gap); index >= 0) {
            delete m_gapLayout->takeAt(index);
            m_gapLayout->activate();
        }
    }
    m_gap = nullptr;
    m_gapLayout = nullptr;
    m_previewRow = nullptr;
    m_previewZone.reset();
    m_previewHeight = 0;
}

// Hides the line but keeps it for the next position, and takes the highlight off the area that had
// it.
void SidebarReorder::ClearIndicator()
{
    if (m_line)
        m_line->hide();
    if (m_highlighted)
        SidebarDrop::ShowTarget(m_highlighted, false);
    m_highlighted = nullptr;
}

// Takes a point in viewport coordinates. A leave event with the pointer still over the viewport
// changes nothing, which spares the line and gap a flicker.
void SidebarReorder::Leave(const QPoint& point)
{
    if (!m_sidebar || !m_sidebar->ScrollArea())
        return;
    if (!m_sidebar->ScrollArea()->viewport()->rect().contains(point)) {
        ClearIndicator();
        ClearPreview();
    }
}

void SidebarReorder::Completed(Qt::DropAction result)
{
    const QString resultName = result == Qt::MoveAction ? QStringLiteral("Move") : QStringLiteral("None");
    Logging::AppLog::RowDrag(Log(), QStringLiteral("sidebar-completed"), 1, true, resultName);
    // For a drag that moved nothing, the log gets the last row index in place of the count, with
    // the point, bounds, zone and both scroll positions, enough to retrace the hit test.
    if (result != Qt::MoveAction)
        Logging::AppLog::RowDrag(Log(), QStringLiteral("sidebar-last-target"), m_lastHit, m_lastAccepted,
                                 QStringLiteral("point=") + PointText(m_lastPoint) + QStringLiteral("; bounds=") +
                                     RectText(m_lastBounds) + QStringLiteral("; zone=") + ZoneName(m_lastZone) +
                                     QStringLiteral("; scroll=") + QString::number(ScrollOffset()) + u'/' +
                                     QString::number(m_startScroll));
    // Runs after a drop and after a cancelled drag alike; without it the column would go on taking
    // drops and DraggedKey would still name a row.
    m_dragged.reset();
    ClearIndicator();
    ClearPreview();
    EndSurface();
}

// Pushes the entry first and writes afterwards, so the entry takes its place in the undo order at
// the moment of the drop. Until the job ends, the entry has no inverse. The key is also kept in
// m_focusKey for the next Bind.
SidebarReorder::EntryPtr SidebarReorder::Commit(const QString& draggedKey, const QString& targetKey,
                                                SidebarDropZone zone, const QSet<QString>& collapsedAreas)
{
    auto entry = std::make_shared<Sync::Client::History::UndoEntry>();
    entry->IsLocalAction = true;
    entry->ReplayOwner = draggedKey;
    m_undo->Push(entry); // clears the redo stack too
    m_focusKey = draggedKey;

    auto clock = m_undo->Clock();
    // The job holds copies and shared pointers, because it can run after this method has returned
    // and the drag state is gone. It plans from the store it is given, so a sidebar that changed
    // since the drop is taken into account.
    QFuture<bool> written = m_writer->Run<bool>(
        [entry, clock, draggedKey, targetKey, zone, collapsedAreas](Sync::Client::LocalStore& store) {
            const Sync::Client::Sidebar structure = Sync::Client::SidebarQueries::Sidebar(&store);
            const std::optional<SidebarOrderChange> change = SidebarOrderCommands::Move(
                &structure, draggedKey, targetKey, zone, clock->RankDigit(), &collapsedAreas);
            if (!change || change->Changes.isEmpty())
                return false;
            QList<Sync::Client::LocalField> fields;
            // Flattens the plan into one field list, so a move that changes several rows is
            // written by one local action and undone by one entry.
            for (const Sync::Client::Commands::FieldChange& fieldChange : change->Changes)
                for (const auto& [field, value] : fieldChange.Fields)
                    fields.append(Sync::Client::LocalField{change->EntityType, fieldChange.EntityId, field, value});
            const Sync::Client::LocalActionResult result = Sync::Client::LocalActions::WriteLocalAction(
                &store, clock.get(), fields,
                Sync::Client::LocalActionTag{Sync::Client::LocalActionKind::User, std::nullopt});
            // Only now does the entry hold what an undo has to write back.
            entry->AppendInverse(result.Inverse);
            return true;
        });
    // nothing written (the sidebar changed in between, or the write failed): an entry that undoes
    // nothing must not take a Ctrl+Z, so it goes again while it is still the newest
    const std::weak_ptr<Sync::Client::History::UndoLog> undo = m_undo;
    // The log is held weakly, so this callback does not keep it alive.
    Futures::OnFinished(this, written, [entry, undo](const QFuture<bool>& future) {
        bool changed = false;
        try {
            // result() rethrows what the job threw, so a failed write is treated like one that
            // changed nothing.
            changed = future.result();
        } catch (...) {
            changed = false; // the writer's Failed has it
        }
        if (changed)
            return;
        // If a newer entry was pushed meanwhile, Pop would take that one instead, so this entry
        // then stays.
        if (const auto log = undo.lock(); log && log->PeekHistory(false) == entry)
            log->Pop();
    });
    return entry;
}

// ---- events ----

bool SidebarReorder::eventFilter(QObject* watched, QEvent* event)
{
    auto* item = qobject_cast<SidebarItem*>(watched);
    if (item && m_items.contains(item)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A press on the chevron is left to the row's own expand handling and cannot start a
            // drag. A press with another button clears an earlier one.
            m_pressed = mouse->button() == Qt::LeftButton && !item->ChevronRect().contains(mouse->position().toPoint())
                            ? item
                            : nullptr;
            m_pressPoint = mouse->position().toPoint();
            break;
        }
        case QEvent::MouseButtonRelease:
            m_pressed = nullptr;
            break;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_pressed != item || !mouse->buttons().testFlag(Qt::LeftButton))
                break;
            // The distance is the sum of both axes: with a start distance of 10, a move by 6 and 3
            // is still a click, and one by 6 and 4 starts the drag.
            if ((mouse->position().toPoint() - m_pressPoint).manhattanLength() <
                QGuiApplication::styleHints()->startDragDistance())
                break;
            // Cleared before Run, which blocks for the whole drag, so that further moves cannot
            // start a second one. The move that started the drag does not reach the row.
            m_pressed = nullptr;
            Run(item);
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
    // the column, while a reorder drag runs: the space between and around the rows
    if (m_sidebar && m_sidebar->ScrollArea() && watched == m_sidebar->ScrollArea()->widget()) {
        auto* column = static_cast<QWidget*>(watched);
        QWidget* viewport = m_sidebar->ScrollArea()->viewport();
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Other kinds of drag are not consumed, so the column handles them as usual.
            if (!IsDrag(drop->mimeData()))
                return false;
            // The event's position is in the column's coordinates, which scroll with it; Route
            // expects the viewport's.
            const QPoint point = column->mapTo(viewport, drop->position().toPoint());
            const bool accepted = Route(point, drop->mimeData(), event->type() == QEvent::Drop);
            // This action becomes the result of exec: a refused drop ends as no move, and
            // Completed then logs the last target.
            drop->setDropAction(accepted ? Qt::MoveAction : Qt::IgnoreAction);
            if (event->type() == QEvent::DragEnter)
                drop->accept(); // the next moves still come here
            else
                drop->setAccepted(accepted);
            return true;
        }
        case QEvent::DragLeave:
            // A leave event carries no position, so the cursor's current one is used.
            Leave(viewport->mapFromGlobal(QCursor::pos()));
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
