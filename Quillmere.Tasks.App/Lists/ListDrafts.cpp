/*
 * Runs the unsaved rows of a list view: one new to-do with its card, and one new heading.
 * BeginCreate picks the position, BeginDraft puts up row and card, and FinishNew works out a rank
 * and stores the to-do or removes the empty row. Confirm then checks that the to-do arrived in the
 * store, and Reopen brings the draft back if it did not. A heading draft ends in CommitHeading or
 * DiscardHeading, and a focus watch runs until then. Forget drops all of this state.
 */
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListPositions.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Cards/NewTodoCard.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QApplication>
#include <QFuture>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

namespace Commands = Sync::Client::Commands;

namespace {

// Missing, empty and malformed ranks all answer false, so callers can drop a bad neighbour without
// handling the exception from Validate.
bool IsRank(const std::optional<QString>& rank)
{
    if (!rank || rank->isEmpty())
        return false;
    try {
        Sync::Core::Rank::Validate(*rank);
        return true;
    } catch (const Foundation::Exception&) {
        return false;
    }
}

// Qt's three editing widgets share no text base class, so each is tested. A null widget answers
// false, because qobject_cast passes null through.
bool IsTextBox(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget);
}

} // namespace

ListDrafts::ListDrafts(TodoListView* view) : m_view(view)
{
    if (!m_view)
        throw Foundation::ArgumentNullException(QStringLiteral("view"));
}

ListDrafts::~ListDrafts()
{
    // The connection is bound to the view, but its lambda holds this. Left connected, a focus
    // change after this destructor would call into a destroyed object.
    WatchFocus(false);
}

// ---- state ----

bool ListDrafts::HasDraft() const
{
    return m_draft || m_heading;
}

TodoItem* ListDrafts::Draft() const
{
    return m_draft.data();
}

HeadingItem* ListDrafts::HeadingDraft() const
{
    return m_heading.data();
}

bool ListDrafts::AllowCreate() const
{
    return m_view->Options().AllowCreate;
}

bool ListDrafts::CanCreateHere() const
{
    return m_view->CanCreateHere();
}

std::optional<QString> ListDrafts::ProjectOfList() const
{
    const ListDefinition* definition = m_view->Definition();
    // No bound definition counts as no project, which also turns heading creation off.
    return definition ? definition->ProjectId() : std::nullopt;
}

// ---- new to-dos ----

namespace {

// The end of the rows a new row may join: in the Inbox the departures and their notice stay below.
int EndOfShown(const TodoListView& view)
{
    // A negative index means the notice is not among the rows. With 8 rows and the notice at 5 the
    // end is 5; without the notice it is 8.
    const int notice = view.Items().IndexOf(view.Rows().DepartureNotice());
    return notice >= 0 ? notice : view.Items().Count();
}

// The rows ranks are read from: the departures are on their way out and keep ranks of another order.
QList<QObject*> RankedRows(const TodoListView& view)
{
    QList<QObject*> rows = view.Items().Rows();
    const QList<TodoItem*>& departures = view.Rows().Departures();
    if (departures.isEmpty())
        return rows;
    // The rows are a copy, so taking the departures out here leaves the shown list as it is.
    const QSet<const QObject*> leaving(departures.cbegin(), departures.cend());
    rows.removeIf([&](const QObject* row) { return leaving.contains(row) || row == view.Rows().DepartureNotice(); });
    return rows;
}

// A rank between the neighbours that always exists: malformed neighbours are left out, and when they do
// not rise strictly (rows shown in another order, equal ranks from two devices, a list refreshed under
// the draft) the new rank goes after the lower neighbour alone.
QString RankBetween(std::optional<QString> before, std::optional<QString> after, QChar digit)
{
    if (!IsRank(before))
        before.reset();
    if (!IsRank(after))
        after.reset();
    if (before && after && before->compare(*after, Qt::CaseSensitive) >= 0)
        after.reset();
    try {
        return Sync::Core::Rank::Between(before.value_or(QString()), after.value_or(QString()), digit);
    } catch (const Foundation::Exception&) {
        // Between may still refuse a pair that passed the checks above, and then the upper
        // neighbour is given up as well. With no upper neighbour there is nothing left to relax,
        // so the failure goes on to the caller.
        if (!after)
            throw;
        return Sync::Core::Rank::Between(before.value_or(QString()), QString(), digit);
    }
}

} // namespace

// Answers whether a draft is open afterwards. An index given by the caller wins over the
// definition's suggestion and the selection, and it skips the CanCreateHere check.
bool ListDrafts::BeginCreate(std::optional<int> index, std::optional<Commands::NewTodoPlace> place)
{
    if (!AllowCreate())
        return false;
    // An open draft is shown again rather than joined by a second one; the index and place of this
    // call are then ignored.
    if (TodoItem* draft = m_draft) {
        m_view->SelectOnly(draft);
        m_view->ListControl()->ScrollIntoView(draft);
        return true;
    }
    if (!index && !CanCreateHere())
        return false;
    // The open card is closed first, so that the selection and the rows read below are those that
    // hold after the closing.
    if (TodoItem* open = m_view->ExpandedTodo())
        m_view->CardSession().Close(open, CardCloseReason::Navigation);

    QObject* anchor = m_view->LastSelected();
    // Kept until the draft ends: FinishNew gives it to the definition as the anchor, and selects
    // it again when the draft turns out empty.
    m_anchor = anchor;
    // Makes FinishNew skip NewTodoRanks, which goes by the anchor and could place the to-do away
    // from the position asked for.
    m_explicitPosition = index.has_value();
    ListDefinition* definition = m_view->Definition();
    const QList<QObject*> items = m_view->Items().Rows();

    std::optional<TodayCreationContext> context;
    if (!index && definition)
        context = definition->NewTodoCreation(items, qobject_cast<TodoItem*>(anchor));

    // The order of precedence is the caller's index, the definition's context, the gap after the
    // selection, and the end of the rows a new row may join. A negative result also means that
    // end, and the clamp turns 12 into 9 in a list of 9 rows.
    int at = 0;
    if (index)
        at = *index;
    else if (context)
        at = context->Index;
    else
        at = anchor ? m_view->AfterSelection() : EndOfShown(*m_view);
    if (at < 0)
        at = EndOfShown(*m_view);
    at = std::clamp(at, 0, static_cast<int>(items.size()));

    // With an explicit index this is the row directly above the gap, otherwise the anchor, even if
    // the context put the draft elsewhere. It is null when that row is not a to-do.
    if (index)
        m_rowAbove = at > 0 ? qobject_cast<TodoItem*>(items[at - 1]) : nullptr;
    else
        m_rowAbove = qobject_cast<TodoItem*>(anchor);

    if (!place && context)
        place = context->Place;
    BeginDraft(at, std::move(place));
    return m_draft != nullptr;
}

void ListDrafts::BeginDraft(int index, std::optional<Commands::NewTodoPlace> place)
{
    ListRows& rows = m_view->Rows();
    // The unique pointer holds the row until the card exists, so a throw on the way deletes it.
    std::unique_ptr<TodoItem> owned = TodoItem::New(&rows);
    TodoItem* draft = owned.get();
    rows.Attach(draft);
    draft->SetFaintCheck(m_view->Options().FaintCheck);

    const ListDefinition* definition = m_view->Definition();
    const QList<QObject*> items = m_view->Items().Rows();
    // Group and heading are looked up before the draft is inserted, while the index still names
    // the gap it will fill. They matter only when no place was given; a given place is used whole.
    const GroupHeader* group = ListPositions::GroupAbove(items, index);
    const std::optional<QString> groupKey = group ? std::optional<QString>(group->Key()) : std::nullopt;
    const std::optional<QString> headingId = definition ? definition->NewTodoHeadingId(items, index) : std::nullopt;

    // The card's callbacks hold only weak references to the view and the undo log, because Confirm
    // can keep a card alive after the draft is finished.
    const QPointer<TodoListView> view(m_view);
    auto card = std::make_unique<NewTodoCard>(
        m_view->Store(), m_view->Undo()->Clock(), m_view->Time(), draft,
        place ? *place : NewTodoCard::PlaceOf(definition, groupKey, headingId),
        [view](TodoItem* item) {
            if (view)
                view->Collapse(item);
        },
        [undo = std::weak_ptr<Sync::Client::History::UndoLog>(m_view->Undo())] {
            if (const auto log = undo.lock())
                log->ForgetRedo();
        });

    owned.release(); // the row reconciliation's object owns the row from here on
    // Both fields are set before OpenCore, so the draft is already known here when the callback
    // inserts its row.
    m_draft = draft;
    m_card = std::move(card);
    m_view->CardSession().OpenCore(draft, m_card.get(), true, [this, draft, index] {
        Items& items = m_view->Items();
        // Clamped again, against the row count at the moment of insertion.
        items.Insert(std::clamp(index, 0, items.Count()), draft);
    });
}

// Acts on the current draft alone; a second call after the card has moved on does nothing. A
// failure keeps the draft and reopens its card, a batch is stored and handed to Confirm, and no
// batch takes the row out of the list.
void ListDrafts::FinishNew(TodoItem* row)
{
    if (!row || row != m_draft || !m_card)
        return;
    ListDefinition* definition = m_view->Definition();
    const QChar digit = m_view->Undo()->Clock()->RankDigit();
    TodoItem* anchorTodo = qobject_cast<TodoItem*>(m_anchor.data());

    // The rank is worked out while the draft still stands among the rows; every way of getting it ends in
    // a rank, so what was typed is never lost to an unusual order of the rows around it.
    std::optional<TodayCreationRanks> today;
    std::optional<QString> rank;
    std::optional<Commands::NewTodoBatch> batch;
    try {
        // The inner try covers only the ranks the definition suggests: a Foundation exception
        // there leads to the ordinary way of ranking, while a failure later on ends the attempt.
        try {
            if (definition)
                today = definition->NewTodoCreationRanks(m_view->Items().Rows(), row, m_rowAbove.data(), digit);
        } catch (const Foundation::Exception&) {
            today.reset();
        }
        if (today && IsRank(today->Rank)) {
            rank = today->Rank;
        } else {
            // The suggested moves of other rows belong to the suggested rank, so they are dropped
            // along with an unusable one.
            today.reset();
            NewTodoRankRange range;
            if (!m_explicitPosition && definition)
                range = definition->NewTodoRanks(m_card->Place(), anchorTodo ? std::optional<QString>(anchorTodo->Id())
                                                                             : std::nullopt);
            if (!range.Found) {
                const QList<QObject*> ranked = RankedRows(*m_view);
                // The draft's index is taken in the filtered list, because each departure removed
                // above it shifts it: with one such row, a draft shown at 6 is at 5 here.
                const RankBounds bounds = ListPositions::RankNeighbours(ranked, static_cast<int>(ranked.indexOf(row)));
                range = NewTodoRankRange{true, bounds.Above, bounds.Below};
            }
            rank = RankBetween(range.Before, range.After, digit);
        }
        batch = m_card->Build(rank);
        if (batch)
            m_view->Undo()->CreateTodo(&*batch, today ? today->Moves : QList<Commands::FieldChange>{});
    } catch (...) {
        // Nothing was stored: the draft keeps its row and card and opens again with what was typed.
        m_view->Actions().Report(QStringLiteral("CreateTodo"), std::current_exception());
        const QPointer<TodoItem> draft(row);
        QMetaObject::invokeMethod(
            m_view,
            [this, draft] {
                // When this runs, the draft may be finished or replaced, its row removed or
                // another card open. Only a draft that is still waiting, with no card expanded, is
                // opened again.
                if (draft && draft == m_draft && m_card && !m_view->ExpandedTodo() &&
                    m_view->Items().Contains(draft))
                    m_view->CardSession().OpenCore(draft, m_card.get(), true);
            },
            Qt::QueuedConnection);
        return;
    }

    // What is still needed moves into locals and the fields are cleared before the selection or
    // the rows change, so anything those changes set off finds no draft here.
    QObject* anchor = m_anchor.data();
    std::shared_ptr<NewTodoCard> card = std::move(m_card);
    const int index = m_view->Items().IndexOf(row);
    m_anchor = nullptr;
    m_rowAbove = nullptr;
    m_draft = nullptr;
    row->SetIsNew(false);
    if (batch) {
        row->SetRank(rank);
        // The stored row keeps the selection it had; it takes it only when nothing is selected. A card
        // closed by a selection elsewhere (a click on another row, Ctrl+click) leaves that selection
        // as the user made it, as a stored to-do's card does.
        if (m_view->ListControl()->SelectedCount() == 0)
            m_view->SelectOnly(row);
        Confirm(row, std::move(card), anchor, index);
        return;
    }
    // An empty draft leaves no row. The row selected before it is selected again only when the draft's
    // removal leaves nothing selected (Escape, a click on the list's blank area): a card closed by a
    // selection elsewhere (a click on another row, Ctrl+click) keeps that selection, as for a typed draft.
    m_view->Items().Remove(row);
    // Deletion waits for the event loop, since callers further up still hold the row.
    row->deleteLater();
    if (anchor && m_view->Items().Contains(anchor) && m_view->ListControl()->SelectedCount() == 0)
        m_view->SelectOnly(anchor);
}

void ListDrafts::Confirm(TodoItem* row, std::shared_ptr<NewTodoCard> card, QObject* anchor, int index)
{
    // The writer reports a failed job only to its Failed event, so the draft's card is kept until a check
    // queued behind the write has seen the to-do stored.
    const QString id = row->Id();
    // Read right after the creation, so that the failure path can tell whether this step is still
    // the newest one.
    const auto entry = m_view->Undo()->PeekHistory(false);
    QFuture<bool> stored;
    try {
        stored = m_view->Undo()->Writer().Run<bool>(
            [id](Sync::Client::LocalStore& store) { return store.TodoById(id).has_value(); });
    } catch (...) {
        // A throw from Run itself becomes a failed future, which leaves one path for all failures.
        stored = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    const std::uint64_t binding = m_view->Generation()->load();
    Futures::OnFinished(m_view, stored,
                        [this, row = QPointer<TodoItem>(row), id, card, anchor = QPointer<QObject>(anchor), index,
                         entry, binding](const QFuture<bool>& done) {
                            std::exception_ptr error;
                            try {
                                // result() rethrows what the job threw, so a failed check and a
                                // to-do that was not found end in the same handling below.
                                if (done.result())
                                    return;
                                error = std::make_exception_ptr(Foundation::InvalidOperationException(
                                    QStringLiteral("The new to-do was not stored.")));
                            } catch (...) {
                                error = std::current_exception();
                            }
                            m_view->Actions().Report(QStringLiteral("CreateTodo"), error);
                            // The step of a to-do that was not stored is taken off the history,
                            // but only while it is on top; if the user has done something since,
                            // Pop would remove that instead.
                            if (entry && m_view->Undo()->PeekHistory(false) == entry)
                                m_view->Undo()->Pop();
                            // A draft of a list that is no longer shown is not reopened in another one.
                            if (m_view->Generation()->load() == binding)
                                Reopen(row, id, card, anchor, index);
                        });
}

void ListDrafts::Reopen(TodoItem* row, const QString& id, std::shared_ptr<NewTodoCard> card, QObject* anchor,
                        int index)
{
    // Only one draft can be open; a draft begun meanwhile keeps its place and this one is given up (the
    // failure has been shown).
    if (m_draft || !card)
        return;
    Items& items = m_view->Items();
    // The finished row may have been deleted while the check ran. A new one is made under the same
    // id and the card is bound to it, so the typed text is kept.
    if (!row) {
        row = new TodoItem(id, &m_view->Rows());
        m_view->Rows().Attach(row);
        row->SetFaintCheck(m_view->Options().FaintCheck);
        card->Rebind(row);
    }
    // Turns the row back into a draft: the rank set by FinishNew was not stored, and the next
    // finish works out a new one.
    row->SetIsNew(true);
    row->SetRank(std::nullopt);
    // The limit is EndOfShown rather than the row count, so the returning row stays above the
    // departures: index 7 with the notice at 5 becomes 5.
    if (!items.Contains(row))
        items.Insert(std::clamp(index, 0, EndOfShown(*m_view)), row);
    m_draft = row;
    m_card = std::move(card);
    m_anchor = anchor;
    m_view->CardSession().OpenCore(row, m_card.get(), true);
}

// ---- headings ----

bool ListDrafts::BeginCreateHeading()
{
    if (!ProjectOfList())
        return false;
    // There is room for one heading draft, so a second request returns to the title being edited.
    if (HeadingItem* heading = m_heading) {
        m_view->SelectOnly(heading);
        heading->SetIsEditing(true);
        return true;
    }
    ListRows& rows = m_view->Rows();
    HeadingItem* draft = HeadingItem::Draft(&rows).release();
    rows.Attach(draft);
    Items& items = m_view->Items();
    items.Insert(ListPositions::GroupEnd(items.Rows(), m_view->LastSelected()), draft);
    m_heading = draft;
    // The watch starts before the row is selected and scrolled to, as either may already move the
    // focus.
    WatchFocus(true);
    m_view->SelectOnly(draft);
    m_view->ListControl()->ScrollIntoView(draft);
    return true;
}

bool ListDrafts::BeginCreateHeadingFromSelection()
{
    const std::optional<QString> project = ProjectOfList();
    if (!project)
        return false;
    QList<TodoItem*> members;
    // Only ranked to-dos with a stored row in this very project can go under the heading; other
    // selected rows stay where they are.
    for (TodoItem* todo : m_view->SelectedTodos())
        if (todo->Rank() && todo->Row() && todo->Row()->ProjectId == project)
            members.append(todo);
    // Without a usable member, or with a heading draft already open, the plain way takes over. An
    // open draft keeps the members it began with.
    if (members.isEmpty() || m_heading)
        return BeginCreateHeading();

    ListRows& rows = m_view->Rows();
    HeadingItem* draft = HeadingItem::Draft(&rows).release();
    rows.Attach(draft);
    Items& items = m_view->Items();
    // The draft stands directly above the first member; if that row is not in the list, the -1
    // becomes 0, the top.
    items.Insert(std::max(0, items.IndexOf(members.first())), draft);
    m_heading = draft;
    m_members.clear();
    // Kept as guarded pointers, because rows may be deleted while the title is typed;
    // CommitHeading skips those that are gone.
    for (TodoItem* member : std::as_const(members))
        m_members.append(member);
    WatchFocus(true);
    m_view->SelectOnly(draft);
    m_view->ListControl()->ScrollIntoView(draft);
    return true;
}

// Serves the heading draft, which is created together with its members, and a stored heading,
// which is renamed. An exception from either is reported instead of passed on.
void ListDrafts::CommitHeading(HeadingItem* row, const QString& title)
{
    if (!row)
        return;
    RowCommands& commands = m_view->Actions().Commands();
    if (row == m_heading) {
        // the title box lost focus to a row container being recycled: that move is undone, typing goes on
        if (GivesFocusBack(QApplication::focusWidget()))
            return;
        const std::optional<QString> project = ProjectOfList();
        if (!project) {
            DiscardHeading(row);
            return;
        }
        // Copied out before ForgetHeading, which clears m_members.
        QList<TodoItem*> members;
        for (const QPointer<TodoItem>& member : std::as_const(m_members))
            if (member)
                members.append(member);
        // The draft ends before the write, so focus changes from here on are no longer sent back
        // to the title box.
        ForgetHeading();
        const QList<QObject*> items = m_view->Items().Rows();
        const int index = static_cast<int>(items.indexOf(row));
        const std::optional<HeadingPosition> above = ListPositions::HeadingAbove(items, index, nullptr);
        std::optional<QString> below;
        // The search passes over to-dos and headings without a rank, and stops at the first ranked
        // heading below.
        for (int i = index + 1; i < items.size() && !below; ++i)
            if (const auto* heading = qobject_cast<const HeadingItem*>(items[i]); heading && heading->Rank())
                below = heading->Rank();
        std::optional<QString> before = above ? above->Rank : std::nullopt;
        if (!IsRank(before))
            before.reset();
        // An upper bound that is malformed or not strictly higher is dropped: "c" above and "b"
        // below leaves only "c", and the heading goes after it.
        if (!IsRank(below) || (before && below && before->compare(*below, Qt::CaseSensitive) >= 0))
            below.reset();
        try {
            commands.CreateHeading(row, *project, title, before, below, &members);
        } catch (...) {
            m_view->Actions().Report(QStringLiteral("CreateHeading"), std::current_exception());
        }
    } else {
        // Editing ends before the write, so the title box closes even when the rename fails.
        row->SetIsEditing(false);
        try {
            commands.RenameHeading(row, title);
        } catch (...) {
            m_view->Actions().Report(QStringLiteral("RenameHeading"), std::current_exception());
        }
    }
    m_view->CardSession().FocusRow(row);
}

void ListDrafts::DiscardHeading(HeadingItem* row)
{
    if (!row)
        return;
    if (row == m_heading) {
        // As in CommitHeading, focus that landed in a recycled container does not mean the user
        // left the title, so the draft stays.
        if (GivesFocusBack(QApplication::focusWidget()))
            return;
        ForgetHeading();
        m_view->Items().Remove(row);
        // The row that was being edited is gone, so the list takes the focus and keyboard input
        // stays with it.
        m_view->ListControl()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A stored heading only leaves editing; nothing is written, so it keeps its stored title.
    row->SetIsEditing(false);
    m_view->CardSession().FocusRow(row);
}

// Leaves the row in the list; DiscardHeading removes it itself, while CommitHeading still needs it
// there.
void ListDrafts::ForgetHeading()
{
    m_heading = nullptr;
    m_members.clear();
    WatchFocus(false);
}

void ListDrafts::WatchFocus(bool on)
{
    // An earlier connection is dropped first, so switching the watch on twice does not run the
    // handler twice.
    if (m_focusWatch) {
        QObject::disconnect(m_focusWatch);
        m_focusWatch = {};
    }
    if (on && qApp)
        m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, m_view,
                                        [this](QWidget* old, QWidget* now) { OnHeadingGettingFocus(old, now); });
}

// True only while a heading draft is open and the focus sits in a container of this list that
// shows no row. A container with a row, or one of another list, is a real move of the focus.
bool ListDrafts::GivesFocusBack(const QWidget* now) const
{
    const auto* container = qobject_cast<const RowContainer*>(now);
    return m_heading && container && container->List() == m_view->ListControl() && !container->Row();
}

bool ListDrafts::OnHeadingGettingFocus(QWidget* old, QWidget* now)
{
    if (!old || !IsTextBox(old) || !GivesFocusBack(now))
        return false;
    const QPointer<QWidget> box(old);
    // Setting the focus inside its own change signal would nest one change in another, so it waits
    // for the event loop.
    QMetaObject::invokeMethod(
        m_view,
        [this, box] {
            // Until then the box may be deleted or hidden, or the draft ended, and the focus is
            // left where it is.
            if (box && m_heading && box->isVisible())
                box->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    return true;
}

// Lets go of both drafts without storing them or taking their rows out of the list.
void ListDrafts::Forget()
{
    m_draft = nullptr;
    m_card.reset();
    m_anchor = nullptr;
    m_rowAbove = nullptr;
    m_explicitPosition = false;
    ForgetHeading();
}

} // namespace Quillmere::Tasks::App::Views
