/*
 * Drags to-dos and headings within a list, and to-dos to the sidebar. The list's drag starter
 * calls Run, which checks the pressed element, has Starting remember the rows and pack them, and
 * then waits in QDrag::exec. Meanwhile the filter on the list's viewport passes drag events to
 * Over and Dropped, which only record a target and answer the event. The write follows in
 * Completed once exec has returned, except for a sidebar drop, which DropSidebar writes at once.
 * The members that describe the drag are shared by all these steps, and Clear empties them before
 * a new drag or binding.
 */
#include "Quillmere.Tasks.App/Lists/RowDrag.h"

#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/DragDrop/DragIds.h"
#include "Quillmere.Tasks.App/Lists/DropRules.h"
#include "Quillmere.Tasks.App/Lists/PlusButtonDrag.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommandRules.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHash>
#include <QMimeData>
#include <QSet>

#include <algorithm>

namespace Quillmere::Tasks::App::Views::DragDrop {

namespace {

Logging::Logger Log()
{
    return Logging::AppLog::For(QStringLiteral("DragDrop"));
}

// For the log only. Run offers no action but Move, so everything else is written as None.
QString ActionName(Qt::DropAction action)
{
    return action == Qt::MoveAction ? QStringLiteral("Move") : QStringLiteral("None");
}

// The drag id the package carries under the format's name, or none.
std::optional<QString> PackageId(const QMimeData* package, const QString& format)
{
    if (!package)
        return std::nullopt;
    const QVariant value = package->property(format.toUtf8().constData());
    // A package without the property yields an invalid QVariant, which fails this test and so
    // counts as having no drag id.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void Refuse(QDropEvent* event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

// Sets Move outright, because Completed writes a list drop only when exec returns Qt::MoveAction.
void Take(QDropEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

} // namespace

// The name serves twice: as the MIME format that holds the ids and as the dynamic property under
// which PackageId finds the drag id.
QString RowDrag::TodoIdsFormat()
{
    return QStringLiteral("text/quillmere-todo-ids");
}

QString RowDrag::TodoSourceFormat()
{
    return QStringLiteral("text/quillmere-todo-source");
}

QString RowDrag::HeadingIdFormat()
{
    return QStringLiteral("text/quillmere-heading-id");
}

// The view must not be null, since its list control is read here. The drag id is made once and
// stays for the object's life; every package carries it, which is how a drag is recognised as this
// list's own.
RowDrag::RowDrag(TodoListView* view, ListActions* actions)
    : m_view(view), m_list(view->ListControl()), m_actions(actions), m_dragId(DragIds::NewDragId())
{
    m_indicator = new QFrame(m_list->viewport());
    m_indicator->setObjectName(QStringLiteral("RowDropIndicator"));
    // The line lies over the rows, so mouse events have to pass through it to what is beneath.
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->setAutoFillBackground(true);
    m_indicator->setBackgroundRole(QPalette::Highlight);
    m_indicator->setFixedHeight(2);
    m_indicator->hide();

    m_viewport = m_list->viewport();
    m_viewport->installEventFilter(this);
    m_list->SetDragStarter([this](QObject* row, QWidget* element) { Run(row, element); });
    m_plus = std::make_unique<PlusButtonDrag>(view, actions, this);
    Update();
}

RowDrag::~RowDrag()
{
    // The starter holds this object as a plain pointer, so a list that outlives it must lose the
    // starter here.
    if (m_list)
        m_list->SetDragStarter({});
    if (m_viewport)
        m_viewport->removeEventFilter(this);
}

// ---- binding ----

void RowDrag::Update()
{
    // Run when the view's binding may have changed. Raising the generation voids a focus call
    // still queued by an earlier sidebar drop, and clearing the state makes a drag under way count
    // as foreign from now on.
    ++m_generation;
    Clear();
    m_gate = false;
    if (m_list)
        m_list->viewport()->setAcceptDrops(AllowDrop());
}

bool RowDrag::CanDragItems() const
{
    return m_view && m_view->Definition();
}

// Stricter than CanDragItems: rows of a list that cannot be sorted may still be dragged away, for
// instance to the sidebar. Where this is false the viewport does not accept drops, and Qt sends it
// no drag events for the filter to handle.
bool RowDrag::AllowDrop() const
{
    const ListDefinition* definition = m_view ? m_view->Definition() : nullptr;
    return definition && definition->CanReorder() &&
           Sync::Client::Commands::DropCommandRules::CanSort(DropRules::SharedView(definition->RowView()));
}

void RowDrag::Clear()
{
    m_dragged.clear();
    m_snapshot.clear();
    m_plan.reset();
    m_heading = nullptr;
    m_headingTarget.reset();
    m_sidebarDropped = false;
    m_headingValid = false;
    m_headingBefore.reset();
    m_headingAfter.reset();
    ShowIndicator(std::nullopt);
}

// ---- start ----

void RowDrag::Press(QWidget* element, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || !element) {
        m_gate = false;
        return;
    }
    const Keyboard::FocusPath path = Keyboard::FocusContext::Path(element, {});
    // Starting reads this gate. A press in a text input, inside a card or on a button within the
    // row belongs to that control and must not begin a row drag.
    m_gate = !path.HasTextInput && !path.InCard && !Keyboard::FocusContext::ButtonBeforeListItem(element);
}

// Names the list the drag comes from: a project with the id p1 gives project_p1, and a view
// without such an id gives its own name in lower case. The view must have a definition, which
// Starting has checked before it calls this.
QString RowDrag::SourceKey() const
{
    const ListDefinition* definition = m_view->Definition();
    if (definition->RowView() == RowView::Project && definition->ProjectId())
        return QStringLiteral("project_") + *definition->ProjectId();
    if (definition->RowView() == RowView::Area && definition->AreaId())
        return QStringLiteral("area_") + *definition->AreaId();
    return ToString(definition->RowView()).toLower();
}

// Returns the package for the drag, or null when these items must not be dragged. A heading is
// tried first and has to be the only item, have a rank and lie in a project list that can be
// reordered. One that fails this falls through to the to-do part, where the cast fails and refuses
// it. A mixed selection is refused there as a whole for the same reason.
std::unique_ptr<QMimeData> RowDrag::Starting(const QList<QObject*>& items)
{
    // The old state goes before the first check, so a refused start leaves nothing of an earlier
    // drag behind.
    ++m_generation;
    Clear();
    if (!CanDragItems())
        return nullptr;
    const ListDefinition* definition = m_view->Definition();
    const QList<QObject*>& rows = m_view->Items().Rows();

    if (m_gate && !m_view->HasDraft() && items.size() == 1) {
        auto* heading = qobject_cast<HeadingItem*>(items.first());
        if (heading && heading->Rank() && definition->RowView() == RowView::Project && definition->CanReorder() &&
            definition->ProjectId()) {
            m_heading = heading;
            m_snapshot = rows;
            m_view->CardSession().Close(CardCloseReason::Navigation);
            auto package = std::make_unique<QMimeData>();
            package->setData(HeadingIdFormat(), heading->Id().toUtf8());
            package->setData(TodoSourceFormat(), (QStringLiteral("project_") + *definition->ProjectId()).toUtf8());
            package->setProperty(HeadingIdFormat().toUtf8().constData(), m_dragId);
            package->setText(heading->Title());
            return package;
        }
    }

    if (!m_gate || m_view->HasDraft())
        return nullptr;
    QList<TodoItem*> todos;
    for (QObject* item : items) {
        auto* todo = qobject_cast<TodoItem*>(item);
        if (!todo || !todo->Row())
            return nullptr;
        todos.append(todo);
    }
    // Maps each row to its place, to drop items the list no longer shows and to put the others in
    // list order, whatever order they were selected in: places 5, 2 and 7 are dragged as 2, 5, 7.
    QHash<const QObject*, qsizetype> index;
    for (qsizetype i = 0; i < rows.size(); ++i)
        index.insert(rows[i], i);
    todos.removeIf([&](const TodoItem* todo) { return !index.contains(todo); });
    std::sort(todos.begin(), todos.end(),
              [&](const TodoItem* a, const TodoItem* b) { return index.value(a) < index.value(b); });
    if (todos.isEmpty())
        return nullptr;

    m_dragged = todos;
    // The order of the rows as the drag begins. PlanAt gives it to the planner together with the
    // rows of the moment, which may have changed since.
    m_snapshot = rows;
    const auto count = static_cast<std::int64_t>(todos.size());
    Logging::AppLog::RowDrag(Log(), QStringLiteral("starting"), count, true, QStringLiteral("Move"));
    m_view->CardSession().Close(CardCloseReason::Navigation);
    QStringList ids;
    for (const TodoItem* todo : todos)
        ids.append(todo->Id());
    auto package = std::make_unique<QMimeData>();
    package->setData(TodoIdsFormat(), ids.join(u';').toUtf8());
    package->setData(TodoSourceFormat(), SourceKey().toUtf8());
    package->setProperty(TodoIdsFormat().toUtf8().constData(), m_dragId);
    // Only a single to-do also travels as plain text; several carry just the two formats above.
    if (todos.size() == 1)
        package->setText(todos.first()->Title());
    Logging::AppLog::RowDrag(Log(), QStringLiteral("ready"), count, true, QStringLiteral("Move"));
    return package;
}

void RowDrag::Run(QObject* row, QWidget* element)
{
    if (!m_list || !CanDragItems())
        return;
    // Has to come before Starting, which reads the gate set here. A null element closes the gate,
    // and no drag starts.
    Press(element, Qt::LeftButton);
    // A selected row takes the whole selection along; a row outside the selection is dragged
    // alone.
    QList<QObject*> items = m_list->SelectedRows();
    if (!items.contains(row))
        items = {row};
    std::unique_ptr<QMimeData> package = Starting(items);
    if (!package)
        return;
    // exec runs an event loop of its own, in which this object may be destroyed. The guarded
    // pointer tells afterwards whether Completed can still be called.
    QPointer<RowDrag> self(this);
    auto* drag = new QDrag(m_list->viewport());
    // The drag takes over ownership of the package, hence the release.
    drag->setMimeData(package.release());
    if (RowContainer* container = m_list->ContainerFor(row)) {
        const QPixmap image = container->grab();
        if (!image.isNull()) {
            // The pointer holds the picture near its left end at mid-height: 400 by 40 gives the
            // point 50, 20.
            drag->setPixmap(image);
            drag->setHotSpot(QPoint(image.width() / 8, image.height() / 2));
        }
    }
    const Qt::DropAction result = drag->exec(Qt::MoveAction); // Qt deletes the drag
    if (self)
        Completed(result);
}

// ---- over the list ----

bool RowDrag::StillValid(const TodoItem* todo) const
{
    // The rows are searched before the to-do is read: the drag keeps plain pointers, and the
    // search only compares them, so one that has left the list is not followed.
    return todo && m_view->Items().Rows().contains(todo) && todo->Row() && !todo->Row()->Deleted;
}

// Asked on every move and again at the drop, so a to-do that is deleted or leaves the list in
// mid-drag makes the whole drag refused from then on. A package without an id never equals the
// drag id.
bool RowDrag::OwnTodoDrag(const QMimeData* package) const
{
    if (m_dragged.isEmpty() || !m_view)
        return false;
    for (const TodoItem* todo : m_dragged)
        if (!StillValid(todo))
            return false;
    return PackageId(package, TodoIdsFormat()) == m_dragId;
}

// Put together anew for each call, so a changed grouping setting or the turn of the day takes
// effect during a drag.
DropList RowDrag::BoundList() const
{
    DropList list;
    if (const ListDefinition* definition = m_view ? m_view->Definition() : nullptr) {
        list.View = definition->RowView();
        list.ProjectId = definition->ProjectId();
        list.AreaId = definition->AreaId();
    }
    list.GroupedToday = AppSettings::Current().GroupTodayByProjectOrArea;
    if (m_view)
        list.Today = DeadlineText::Today(m_view->Time());
    return list;
}

int RowDrag::GapAt(const QPoint& point) const
{
    return m_list ? DropPlanner::GapAt(m_list->RealisedBounds(), point.y()) : 0;
}

DropTarget RowDrag::Target(const QList<QObject*>& rows, int gap) const
{
    return DropPlanner::Target(BoundList(), rows, gap);
}

DropPlan RowDrag::PlanAt(int gap) const
{
    return DropPlanner::PlanAt(BoundList(), m_view->Items().Rows(), m_dragged, m_snapshot, gap);
}

// Handles a move while a heading is dragged. The verdict and the neighbouring heading ids are
// stored on each move, because Dropped and Completed rely on them and do not work them out again.
// A refused position clears all three.
bool RowDrag::HeadingOver(QDragMoveEvent* event)
{
    const ListDefinition* definition = m_view->Definition();
    const QMimeData* package = event->mimeData();
    const bool valid = definition && definition->RowView() == RowView::Project && definition->ProjectId() &&
                       m_view->Items().Rows().contains(m_heading.data()) && package &&
                       package->hasFormat(HeadingIdFormat()) && package->hasFormat(TodoSourceFormat()) &&
                       PackageId(package, HeadingIdFormat()) == m_dragId;
    if (!valid) {
        m_headingValid = false;
        m_headingBefore.reset();
        m_headingAfter.reset();
        ShowIndicator(std::nullopt);
        Refuse(event);
        return true;
    }
    const int gap = GapAt(event->position().toPoint());
    const HeadingNeighbours neighbours = DropPlanner::HeadingsAround(m_view->Items().Rows(), m_heading, gap);
    m_headingBefore = neighbours.BeforeId;
    m_headingAfter = neighbours.AfterId;
    m_headingValid = true;
    ShowIndicator(gap);
    Take(event);
    return true;
}

// Returns true when the event has been handled, which includes a refusal, and false only without a
// view. The plus button's payload is tested first, since it has its own handler and is not known
// to the checks below.
bool RowDrag::Over(QDragMoveEvent* event)
{
    if (!m_view)
        return false;
    if (PlusButtonDrag::IsPayload(event->mimeData()))
        return m_plus->Over(event);
    if (m_heading)
        return HeadingOver(event);
    if (!OwnTodoDrag(event->mimeData())) {
        m_plan.reset();
        ShowIndicator(std::nullopt);
        Refuse(event);
        return true;
    }
    const QPoint point = event->position().toPoint();
    const ListDefinition* definition = m_view->Definition();
    if (definition && definition->RowView() == RowView::Project) {
        // In a project, pointing at a heading itself means dropping onto it rather than into a
        // gap. The heading target and the plan exclude each other: setting the one clears the
        // plan, and moving on to a gap clears the target.
        if (const HeadingItem* heading =
                DropPlanner::HeadingAt(m_view->Items().Rows(), m_list->RealisedBounds(), point.y())) {
            m_headingTarget = heading->Id();
            m_plan.reset();
            ShowIndicator(std::nullopt);
            Take(event);
            return true;
        }
    }
    m_headingTarget.reset();
    const int gap = GapAt(point);
    const DropPlan plan = PlanAt(gap);
    const bool accepted = definition && DropRules::Accepts(definition->RowView(), plan.Target);
    // Moves come in quick succession, so the target is logged only when it differs from the plan
    // last accepted, or when there is no such plan.
    if (!m_plan || m_plan->Target != plan.Target)
        Logging::AppLog::RowDrag(Log(), QStringLiteral("target"), m_dragged.size(), accepted,
                                 ToString(plan.Target.View));
    if (accepted) {
        m_plan = plan;
        ShowIndicator(gap);
        Take(event);
    } else {
        ShowIndicator(std::nullopt);
        Refuse(event);
    }
    return true;
}

// Only answers the event and hides the line. Nothing is written yet: accepting makes exec return
// Move, and Completed then carries out what the last moves recorded.
bool RowDrag::Dropped(QDropEvent* event)
{
    if (!m_view)
        return false;
    if (PlusButtonDrag::IsPayload(event->mimeData()))
        return m_plus->Dropped(event);
    ShowIndicator(std::nullopt);
    const bool headingDrop = m_heading && m_headingValid && PackageId(event->mimeData(), HeadingIdFormat()) == m_dragId;
    const bool todoDrop = OwnTodoDrag(event->mimeData()) && (m_plan || m_headingTarget);
    if (headingDrop || todoDrop)
        Take(event);
    else
        Refuse(event);
    return true;
}

// Leaving hides the line but keeps what was recorded; the next move over the list works the
// position out again.
void RowDrag::Left()
{
    ShowIndicator(std::nullopt);
}

// Draws the drop line at a gap, where gap n lies before row n, or hides it when there is none.
// Rows without a container have no bounds, so the nearest row that has some decides the height.
void RowDrag::ShowIndicator(std::optional<int> gap)
{
    if (!m_indicator)
        return;
    if (!gap || !m_list) {
        m_indicator->hide();
        return;
    }
    const QList<std::optional<QRect>> bounds = m_list->RealisedBounds();
    std::optional<int> y;
    // Looks from the gap downwards first. With gap 3, rows 3 and 4 unrealised and row 5 at top
    // 200, y becomes 200.
    for (int i = std::max(0, *gap); i < bounds.size() && !y; ++i)
        if (bounds[i])
            y = bounds[i]->top();
    // Reached without a y only when no row from the gap on has bounds, as at the end of the list.
    // QRect::bottom is the last pixel inside, so a row with top 160 and height 40 gives 199 + 1 =
    // 200.
    for (int i = std::min(*gap, static_cast<int>(bounds.size())) - 1; i >= 0 && !y; --i)
        if (bounds[i])
            y = bounds[i]->bottom() + 1;
    if (!y) {
        m_indicator->hide();
        return;
    }
    // Centres the two pixels on the edge, 199 and 200 for a y of 200, and keeps the line inside
    // the viewport above the first row.
    m_indicator->setGeometry(0, std::max(0, *y - 1), m_list->viewport()->width(), 2);
    m_indicator->raise();
    m_indicator->show();
}

// ---- the end ----

void RowDrag::Refresh()
{
    if (m_view)
        m_view->Refresh();
}

// Ends the drag once exec has returned. The cases are taken in order: a sidebar drop already
// written, a heading, to-dos dropped on a heading, to-dos dropped in a gap. Whatever fits none of
// them just refreshes the list.
void RowDrag::Completed(Qt::DropAction result)
{
    if (!m_view)
        return;
    const ListDefinition* definition = m_view->Definition();
    // Judged while m_plan is still filled, and against the present definition, which may not be
    // the one the drag began with.
    const bool planAccepted = m_plan && definition && DropRules::Accepts(definition->RowView(), m_plan->Target);
    const bool accepted = m_sidebarDropped || planAccepted;
    Logging::AppLog::RowDrag(Log(), QStringLiteral("completed"), m_dragged.size(), accepted, ActionName(result));
    // The state is moved into locals before any command runs, so code called during the write
    // finds no drag in progress.
    const QList<TodoItem*> dragged = std::exchange(m_dragged, {});
    m_snapshot.clear();
    const std::optional<DropPlan> plan = std::exchange(m_plan, std::nullopt);
    ShowIndicator(std::nullopt);

    // Must come before the test for an empty drag below: DropSidebar has emptied m_dragged, and
    // the drop would otherwise be taken for a heading's.
    if (std::exchange(m_sidebarDropped, false)) {
        // The focus change waits until the current event is done. By then a new drag or a new
        // binding may have raised the generation, and the call does nothing.
        const std::uint64_t generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation && m_view && m_view->isVisible() && m_view->Definition())
                    m_view->FocusClearedSelection();
            },
            Qt::QueuedConnection);
        return;
    }

    RowCommands& commands = m_actions->Commands();
    // A write that reports false or throws is followed by a refresh, so the list shows its rows
    // again as they are; an exception is logged and goes no further.
    const auto guarded = [&](const std::function<bool()>& write) {
        try {
            if (!write())
                Refresh();
        } catch (...) {
            Logging::AppLog::UiActionFailed(Log(), QStringLiteral("RowDrag"), std::current_exception());
            Refresh();
        }
    };
    const auto allValid = [&] {
        return std::all_of(dragged.begin(), dragged.end(), [&](const TodoItem* todo) { return StillValid(todo); });
    };
    QStringList ids;
    for (const TodoItem* todo : dragged)
        ids.append(todo->Id());

    // No to-dos means a heading was dragged, or that Update cleared the drag while it ran. In the
    // second case there is no heading either, and the list is only refreshed.
    if (dragged.isEmpty()) {
        const QPointer<HeadingItem> heading = std::exchange(m_heading, nullptr);
        const bool valid = std::exchange(m_headingValid, false);
        const std::optional<QString> before = std::exchange(m_headingBefore, std::nullopt);
        const std::optional<QString> after = std::exchange(m_headingAfter, std::nullopt);
        if (heading && result == Qt::MoveAction && valid && definition && definition->ProjectId()) {
            m_view->SetPendingSelection(QStringList{heading->Id()});
            guarded([&] { return commands.DropHeading(heading, *definition->ProjectId(), before, after); });
        } else {
            Refresh();
        }
        return;
    }

    // The to-dos are checked once more here, because the rows may have changed between the last
    // move and the end of the drag.
    if (const std::optional<QString> headingId = std::exchange(m_headingTarget, std::nullopt)) {
        if (result == Qt::MoveAction && allValid() && definition && definition->ProjectId()) {
            m_view->SetPendingSelection(ids);
            guarded([&] { return commands.DropOnHeading(dragged, *definition->ProjectId(), *headingId); });
        } else {
            Refresh();
        }
        return;
    }

    if (result == Qt::MoveAction && plan && planAccepted) {
        m_view->SetPendingSelection(ids);
        guarded([&] {
            return commands.Drop(dragged, plan->Target, plan->Before, plan->After, &plan->Order,
                                 plan->UnchangedPosition);
        });
        return;
    }
    // Reached by a cancelled drag and by a drop without an accepted plan.
    Refresh();
}

// ---- the sidebar ----

bool RowDrag::AcceptsSidebar(const QMimeData* package, const SidebarDropTarget& target) const
{
    // Only to-dos can go to the sidebar: a heading's package lacks the ids format, and m_dragged
    // is empty while a heading is dragged.
    return package && package->hasFormat(TodoIdsFormat()) && package->hasFormat(TodoSourceFormat()) &&
           OwnTodoDrag(package) &&
           Sync::Client::Commands::DropCommandRules::AcceptsSidebar(DropRules::SharedTarget(target));
}

// Called while exec is still waiting. The flag tells Completed that the write has been made, and
// emptying m_dragged before the command makes a second call for the same drag fail the check
// above.
void RowDrag::DropSidebar(const QMimeData* package, const SidebarDropTarget& target)
{
    if (!AcceptsSidebar(package, target))
        return;
    m_sidebarDropped = true;
    const QList<TodoItem*> dragged = std::exchange(m_dragged, {});
    m_snapshot.clear();
    m_plan.reset();
    ShowIndicator(std::nullopt);
    try {
        if (!m_actions->Commands().DropSidebar(dragged, target))
            Refresh();
    } catch (...) {
        Logging::AppLog::UiActionFailed(Log(), QStringLiteral("RowDrag"), std::current_exception());
        Refresh();
    }
}

// ---- events of the list's viewport ----

bool RowDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_viewport || watched != m_viewport.data())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so the one cast serves both kinds of event.
        auto* move = static_cast<QDragMoveEvent*>(event);
        const bool ours = PlusButtonDrag::IsPayload(move->mimeData()) ||
                          PackageId(move->mimeData(), TodoIdsFormat()) == m_dragId ||
                          PackageId(move->mimeData(), HeadingIdFormat()) == m_dragId;
        Over(move);
        // an enter refused here would end the list's part in this drag: enter own drags anyway, so the
        // next moves still come, without a drop action where the position is refused
        if (event->type() == QEvent::DragEnter && ours && !move->isAccepted()) {
            move->setDropAction(Qt::IgnoreAction);
            move->accept();
        }
        // Returning true keeps the event from the viewport itself, whose own handling could change
        // the answer given here.
        return true;
    }
    case QEvent::DragLeave:
        Left();
        return true;
    case QEvent::Drop:
        Dropped(static_cast<QDropEvent*>(event));
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
