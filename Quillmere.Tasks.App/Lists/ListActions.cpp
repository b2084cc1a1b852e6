/*
 * Turns the gestures and commands of one list view into store writes and row changes. Most actions
 * follow one path: a guard catches failures, the completion pauses of the affected rows are
 * settled, the row commands write, and the view then removes or reselects rows. The undo log, the
 * pauses and the view's pending selection are shared between actions, so the order of steps inside
 * each body matters. Pointer handling spans two events: the press remembers a row, and the tap
 * uses that memory up. Asynchronous work comes back through a future watcher and touches the list
 * only if the view still exists.
 */
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Lists/LogbookActions.h"
#include "Quillmere.Tasks.App/Platform/SystemClipboard.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Cards/CardLayout.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListClipboard.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/ListHistory.h"
#include "Quillmere.Tasks.App/Lists/ListKeys.h"
#include "Quillmere.Tasks.App/Lists/ListPositions.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/RowMenu.h"
#include "Quillmere.Tasks.App/Cards/StoredCardHost.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"

#include <QAbstractButton>
#include <QSet>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::History::UndoEntry;
using Sync::Client::History::UndoLog;

// Creation order follows dependency: the windows, card host, clipboard and keys take raw pointers
// to helpers made above them. The header declares the members in the same order, so destruction
// runs in reverse and a helper goes before the ones it points to. Keep both orders in step when
// adding a helper.
ListActions::ListActions(TodoListView* view, std::shared_ptr<UndoLog> undo) : m_view(view), m_undo(std::move(undo))
{
    if (!m_view)
        throw Foundation::ArgumentNullException(QStringLiteral("view"));
    if (!m_undo)
        throw OpenData::NotOpen();

    // The history records the selection of every step the undo log pushes from now on.
    m_history = std::make_unique<ListHistory>(m_view);
    m_history->Attach(*m_undo);

    // The lambda below keeps this raw pointer, so the row commands must not be used after the
    // view's rows are gone. An item with no expanded edit to observe yields an empty job.
    ListRows* rows = &m_view->Rows();
    m_commands = std::make_unique<RowCommands>(m_undo, m_view->Time(), [rows](const TodoItem& item) {
        const auto job = rows->ObserveExpandedEdit(const_cast<TodoItem*>(&item));
        return job ? RowCommands::StoreJob(*job) : RowCommands::StoreJob();
    });
    // The empty factory and missing length leave the choice of timers and duration to
    // CompletionPauses; UsePauseTimers can replace them later.
    MakePauses({}, std::nullopt);

    m_windows = std::make_unique<ListWindows>(m_view, m_undo.get(), m_commands.get());
    m_menu = std::make_unique<ListRowMenu>(m_view, this, m_undo);
    m_cardHost = std::make_unique<Views::StoredCardHost>(m_view, m_commands.get(), m_windows.get(), m_undo);
    m_drafts = std::make_unique<ListDrafts>(m_view);
    m_clipboard = std::make_unique<ListClipboard>(m_view, m_commands.get(), Platform::DefaultSystemClipboard());
    m_keys = std::make_unique<ListKeys>(m_view, m_commands.get(), m_clipboard.get(), m_menu.get());
    m_dialogs = std::make_shared<Controls::ContentDialogService>();
}

ListActions::~ListActions()
{
    // The pauses' timers end before the view's rows they point at.
    m_pauses.reset();
}

// Builds the pauses with the callback that takes a row off screen once its pause is over. The
// completion itself was already issued by Toggle, so the callback only changes what the list
// shows.
void ListActions::MakePauses(PauseTimerFactory factory, std::optional<std::chrono::milliseconds> length)
{
    const QPointer<TodoListView> view(m_view);
    ListRows* rows = &m_view->Rows();
    m_pauses = std::make_unique<CompletionPauses>(
        [view, rows](TodoItem* item) {
            // The rows belong to the view, so this one check covers both the tracked view pointer
            // and the raw rows pointer used below.
            if (!view)
                return;
            view->Remove(item);
            rows->RemoveInboxDeparture(item);
        },
        std::move(factory), length);
}

void ListActions::UsePauseTimers(PauseTimerFactory factory, std::optional<std::chrono::milliseconds> length)
{
    // The old pauses are cleared before their object is replaced, so the new set starts with none
    // running.
    m_pauses->Clear();
    MakePauses(std::move(factory), length);
}

void ListActions::SetDialogs(std::shared_ptr<Controls::IContentDialogService> dialogs)
{
    // Null is refused here because Dialogs() dereferences the pointer without a check.
    if (!dialogs)
        throw Foundation::ArgumentNullException(QStringLiteral("dialogs"));
    m_dialogs = std::move(dialogs);
}

ITodoCardHost* ListActions::StoredCardHost() const
{
    return m_cardHost->Host();
}

// ---- failures ----

void ListActions::Report(const QString& action, std::exception_ptr error) const
{
    UiActionFailure::Report(action, std::move(error), UiActionFailure::OnInfoBar(m_view->FailureBar()));
}

bool ListActions::Guarded(const QString& action, const std::function<void()>& body) const
{
    return UiActionFailure::Guard(action, body, UiActionFailure::OnInfoBar(m_view->FailureBar()));
}

template <typename T> void ListActions::Observe(const QString& action, QFuture<T> future, std::function<void()> then)
{
    // The handler may run long after this call, so the view is tracked rather than assumed alive.
    // The check comes before any use of this, since these actions live no longer than their view.
    // The action name and the continuation are held by value for the same reason.
    const QPointer<TodoListView> view(m_view);
    Futures::OnFinished(m_view, future, [this, view, action, then = std::move(then)](QFuture<T> done) {
        if (!view)
            return;
        try {
            done.waitForFinished(); // rethrows the work's failure
        } catch (...) {
            Report(action, std::current_exception());
            return;
        }
        // Reached only when the work succeeded. The continuation gets its own guard, so a failure
        // in it is reported under the same action name.
        if (then)
            Guarded(action, then);
    });
}

// ---- check boxes ----

void ListActions::Toggle(TodoItem* item, bool cancel)
{
    // A draft is not toggled; its row stands for a to-do still being entered.
    if (!item || item == m_drafts->Draft())
        return;
    Guarded(QStringLiteral("Toggle"), [&] {
        const CheckMode mode = m_view->Options().Check;
        if (mode == CheckMode::Disabled)
            return;
        // In a reopening list the row no longer belongs once it is open, so it goes without a
        // pause. If Reopen throws, the removal is skipped and the row stays.
        if (mode == CheckMode::Reopen) {
            m_commands->Reopen(item);
            m_view->Remove(item);
            return;
        }
        // End both stops the pause and tells whether one was running. It must come before the
        // check state is tested: a row in its pause can already show as completed, and would
        // otherwise go through Reopen instead of having its pending completion taken back.
        if (const auto [running, pending] = m_pauses->End(item->Id()); running) {
            // A second click within the pause: the row shows open and the completion is taken back.
            m_commands->TakeBack(item, pending);
            return;
        }
        if (item->Check() != TodoCheck::Open) {
            m_commands->Reopen(item);
            return;
        }
        // The completion time is the view's clock in UTC with a zero offset, so a substituted time
        // provider governs it.
        const auto instance =
            m_commands->Complete(item, cancel, Foundation::OffsetInstant{m_view->Time()->UtcNow(), 0});
        m_view->ConsumeNewMark(item);
        // The instance decides whether the row leaves. Without the flag no pause starts, and the
        // completed row stays until something else removes it.
        if (instance->LeavesAfterPause)
            m_pauses->Start(item, instance);
    });
}

bool ListActions::ToggleSelected(bool cancel)
{
    const QList<TodoItem*> selected = m_view->SelectedTodos();
    if (selected.isEmpty())
        return false;
    // A single row takes the same path as a click, including its pause and the take-back on a
    // second toggle. Several rows go through ToggleMany instead.
    if (selected.size() == 1) {
        Toggle(selected.first(), cancel);
        return true;
    }
    // From here the answer is true even if the list disables checking or the work fails: it says
    // that there was a selection to act on, not that something changed.
    const CheckMode mode = m_view->Options().Check;
    if (mode == CheckMode::Disabled)
        return true;
    Guarded(QStringLiteral("ToggleSelected"), [&] {
        // Taken before the write so that SetRedoSelection can tell whether ToggleMany recorded a
        // new step.
        const auto topBefore = TopEntry();
        // Rows whose pause was running leave at once, their completion kept.
        const QList<TodoItem*> leaving =
            m_commands->ToggleMany(selected, cancel, mode == CheckMode::Reopen,
                                   [this](TodoItem* item) { return m_pauses->End(item->Id()).first; });
        // Only rows that ended up completed or cancelled lose their new mark; rows that were
        // reopened keep it.
        for (TodoItem* item : selected)
            if (item->Check() != TodoCheck::Open)
                m_view->ConsumeNewMark(item);
        if (leaving.isEmpty())
            return;
        QStringList ids;
        QList<QObject*> rows;
        for (TodoItem* item : leaving) {
            ids.append(item->Id());
            rows.append(item);
        }
        SetRedoSelection(topBefore, ids);
        m_view->RemoveMany(rows);
    });
    return true;
}

bool ListActions::PauseRuns(const QString& todoId) const
{
    return m_pauses->IsRunning(todoId);
}

// ---- rows ----

bool ListActions::Trash(const QList<QObject*>& rows)
{
    if (!m_view->Options().AllowTrash || rows.isEmpty())
        return false;
    // Filled only after the batch has been committed. If a write throws, it stays empty, the rows
    // remain on screen and the method returns false.
    QList<QObject*> removed;
    Guarded(QStringLiteral("Trash"), [&] {
        const ListDefinition* definition = m_view->Definition();
        const std::optional<QString> projectId = definition ? definition->ProjectId() : std::nullopt;
        const auto topBefore = TopEntry();
        QList<QObject*> trashed;
        {
            // The batch gathers the writes of all rows into one undo step. Its scope closes before
            // SetRedoSelection runs, because that looks for the finished step on top of the undo
            // stack. An exception in the loop leaves the scope without reaching Commit.
            RowCommands::BatchGuard batch(*m_commands);
            for (QObject* row : rows) {
                if (auto* heading = qobject_cast<HeadingItem*>(row)) {
                    // A heading can be trashed only with the id of its project, so outside a
                    // project's list headings are passed over while the to-dos in the same call
                    // still go.
                    if (!projectId || heading == m_drafts->HeadingDraft())
                        continue;
                    m_commands->TrashHeading(heading, *projectId);
                    trashed.append(heading);
                } else if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo != m_drafts->Draft()) {
                    m_pauses->End(todo->Id()); // the pending completion is dropped with the row
                    m_commands->Trash(todo);
                    m_view->ConsumeNewMark(todo);
                    trashed.append(todo);
                }
            }
            batch.Commit();
        }
        removed = trashed;
        if (removed.isEmpty())
            return;
        QStringList ids;
        for (QObject* row : removed) {
            if (auto* todo = qobject_cast<TodoItem*>(row))
                ids.append(todo->Id());
            else if (auto* heading = qobject_cast<HeadingItem*>(row))
                ids.append(heading->Id());
        }
        SetRedoSelection(topBefore, ids);
        m_view->RemoveMany(removed);
    });
    return !removed.isEmpty();
}

bool ListActions::Undo()
{
    bool replayed = false;
    Guarded(QStringLiteral("Undo"), [&] {
        const std::shared_ptr<UndoEntry> entry = m_undo->Pop();
        if (!entry)
            return;
        // A row still in its pause shows open at once, before the store replays.
        for (const QString& id : std::as_const(entry->Select))
            if (m_pauses->End(id).first)
                if (TodoItem* item = ShownTodo(id); item && item->Check() != TodoCheck::Open)
                    item->SetCheck(TodoCheck::Open);
        // A redo selection still waiting for its replay would otherwise compete with the selection
        // this undo asks for.
        m_history->Forget();
        if (!entry->Select.isEmpty())
            m_view->SetPendingSelection(entry->Select);
        // Set before the replay starts, so the answer is true once a step was taken from the log,
        // even if applying it fails. False means there was nothing to undo, or that a failure came
        // earlier.
        replayed = true;
        m_commands->ApplyUndo(entry, ShownTodos());
    });
    return replayed;
}

bool ListActions::Redo()
{
    bool replayed = false;
    Guarded(QStringLiteral("Redo"), [&] {
        const std::shared_ptr<UndoEntry> entry = m_undo->PopRedo();
        if (!entry)
            return;
        // Pauses of the step's rows are stopped and their pending completions dropped, so no old
        // timer removes a row that the replay is about to change.
        for (const QString& id : std::as_const(entry->Select))
            m_pauses->End(id);
        replayed = true;
        const auto marker = m_undo->Replay(entry, UndoLog::Stack::Undo);
        // The selection cannot be applied yet, as the rows change only when the replay has run. It
        // is stored with the replay's marker, and the view's own pending selection is cleared so
        // that it does not take effect in between.
        if (entry->RedoSelection) {
            m_view->SetPendingSelection(std::nullopt);
            m_history->SetPending(entry->RedoSelection, marker);
        }
    });
    return replayed;
}

bool ListActions::DuplicateSelection()
{
    const QList<TodoItem*> selected = m_view->SelectedTodos();
    if (selected.isEmpty() || !m_view->Options().AllowCreate)
        return false;
    Guarded(QStringLiteral("Duplicate"), [&] {
        QSet<QString> ids;
        for (const TodoItem* item : selected)
            ids.insert(item->Id());
        // The groups come from the rows as shown, without the draft, so that the copies can be
        // placed relative to their originals.
        const auto groups = ListPositions::RankedGroups(m_view->Items().Rows(), m_drafts->Draft());
        if (const auto entry = m_commands->Duplicate(groups, ids); entry && !entry->Select.isEmpty())
            m_view->SetPendingSelection(entry->Select);
    });
    return true;
}

// ---- pickers ----

bool ListActions::OnSelection(const std::function<bool(const QList<TodoItem*>&)>& open)
{
    const QList<TodoItem*> selected = m_view->SelectedTodos();
    if (selected.isEmpty())
        return false;
    // The picker's own answer is ignored: true means that there was a selection to open it for.
    open(selected);
    return true;
}

bool ListActions::OpenWhenPickerForSelection()
{
    return OnSelection([this](const QList<TodoItem*>& items) { return m_windows->When(items, nullptr); });
}

bool ListActions::OpenDeadlinePickerForSelection()
{
    return OnSelection([this](const QList<TodoItem*>& items) { return m_windows->Deadline(items, nullptr); });
}

// Follows the expanded to-do to its container, row and card, any of which may be absent. The last
// test rejects a card that holds a different item from the expanded one.
Controls::TodoCard* ListActions::OpenCard() const
{
    TodoItem* open = m_view->ExpandedTodo();
    if (!open)
        return nullptr;
    RowContainer* container = m_view->ListControl()->ContainerFor(open);
    Controls::TodoRow* row = container ? container->TodoRowControl() : nullptr;
    Controls::TodoCard* card = row ? row->Card() : nullptr;
    return card && card->Item() == open ? card : nullptr;
}

bool ListActions::OpenTagPickerForSelection()
{
    // An open card opens its own picker, anchored in the card, instead of the one for the selection: a
    // new to-do's card is no selected to-do, and the card keeps its picker open as its tags row takes
    // the Tags button's place.
    if (Controls::TodoCard* card = OpenCard()) {
        card->OpenTagPicker();
        return true;
    }
    return OnSelection([this](const QList<TodoItem*>& items) { return m_windows->Tags(items, nullptr); });
}

bool ListActions::OpenPersonPickerForSelection()
{
    // An open card opens its own picker, anchored in the card, instead of the one for the selection.
    if (Controls::TodoCard* card = OpenCard()) {
        card->OpenPersonPicker();
        return true;
    }
    return OnSelection([this](const QList<TodoItem*>& items) { return m_windows->Person(items, nullptr); });
}

bool ListActions::OpenRepeatDialogForSelection()
{
    return OnSelection([this](const QList<TodoItem*>& items) { return m_windows->Repeat(items, nullptr); });
}

void ListActions::OpenRowWhen(TodoItem* item, QWidget* anchor)
{
    if (item && m_view->Options().Check == CheckMode::Complete)
        m_windows->When({item}, anchor);
}

bool ListActions::OpenMovePicker(QWidget* anchor)
{
    // Unlike the other pickers, this passes on even an empty selection and leaves the answer to
    // the Move window. Lists without a definition or project pass no project id.
    const ListDefinition* definition = m_view->Definition();
    return m_windows->Move(m_view->SelectedTodos(), anchor, definition ? definition->ProjectId() : std::nullopt);
}

// ---- buttons ----

// ---- pointer gestures ----

namespace {

// Whether the element lies in the open card of its row, or a button stands between it and the row.
bool InCardOrButton(QObject* row, QWidget* element, SurfaceListView* list)
{
    RowContainer* container = list ? list->ContainerFor(row) : nullptr;
    Controls::TodoRow* todoRow = container ? container->TodoRowControl() : nullptr;
    if (todoRow && todoRow->ShowsCard() && CardLook::Within(element, todoRow->CardHost()))
        return true;
    // Walks from the clicked widget up to the row's container. A click on a label inside a button,
    // for example, passes the label, meets the button and answers true. Without a container the
    // walk goes on to the topmost parent.
    for (const QWidget* w = element; w && w != container; w = w->parentWidget())
        if (qobject_cast<const QAbstractButton*>(w))
            return true;
    return false;
}

} // namespace

void ListActions::OnPointerPressed(QObject* row, QWidget* element, Qt::KeyboardModifiers modifiers)
{
    // Cleared first, so a press that fails the tests below cannot leave an earlier row armed for
    // the next tap.
    m_pressTarget = nullptr;
    auto* todo = qobject_cast<TodoItem*>(row);
    // The key state answers for modifiers the press event may not carry (and tests set it).
    const bool modified =
        modifiers != Qt::NoModifier || Keyboard::Shortcuts::ModifiersNow() != Keyboard::ShortcutModifiers::None;
    // The row must already be the sole selection at this moment, so this has to be called before
    // the list applies the press to its selection. Otherwise the first click on an unselected row
    // would select it and open its card at once.
    if (!todo || modified || m_view->ExpandedTodo() || m_view->SelectedCount() != 1 || m_view->LastSelected() != row ||
        InCardOrButton(row, element, m_view->ListControl()))
        return;
    m_pressTarget = row;
}

void ListActions::OnTapped(QObject* row, QWidget* element)
{
    // Taking the target out makes it good for one tap only. It is a QPointer, so a row deleted
    // between press and tap reads as null.
    QObject* target = std::exchange(m_pressTarget, nullptr);
    RowContainer* container = m_view->ListControl()->ContainerFor(row);
    Controls::TodoRow* todoRow = container ? container->TodoRowControl() : nullptr;
    if (todoRow && todoRow->ShowsCard() && CardLook::Within(element, todoRow->CardHost()))
        return;
    // Closing comes before the target is looked at. A press made while a card is open arms no row,
    // so the click that closes one card does not open another.
    if (TodoItem* expanded = m_view->ExpandedTodo()) {
        Guarded(QStringLiteral("CloseCard"), [&] { m_view->CardSession().Close(expanded, CardCloseReason::Pointer); });
        return;
    }
    if (!target || target != row || InCardOrButton(row, element, m_view->ListControl()))
        return;
    // The selection is tested again because it may have changed between press and tap.
    if (m_view->SelectedCount() == 1 && m_view->LastSelected() == target)
        Guarded(QStringLiteral("OpenCard"), [&] { m_view->Expand(qobject_cast<TodoItem*>(target)); });
}

void ListActions::OnDoubleTapped(QObject* row, QWidget* element)
{
    auto* todo = qobject_cast<TodoItem*>(row);
    // Needs no armed row, so it also opens a row that was not selected before. If a tap of the
    // same gesture has already opened a card, the expanded check stops here.
    if (!todo || m_view->ExpandedTodo() || InCardOrButton(row, element, m_view->ListControl()))
        return;
    Guarded(QStringLiteral("OpenCard"), [&] { m_view->Expand(todo); });
}

void ListActions::OnHeaderCommandClick()
{
    ListDefinition* definition = m_view->Definition();
    if (!definition)
        return;
    const QString action = QStringLiteral("HeaderCommand");
    // The guard catches a failure while starting the command; Observe catches one that arrives
    // through the future.
    Guarded(action, [&] { Observe(action, definition->HeaderCommandInvokedAsync(m_dialogs.get())); });
}

void ListActions::OnLogCompletedClick()
{
    const QString action = QStringLiteral("LogCompleted");
    const QPointer<TodoListView> view(m_view);
    Guarded(action, [&] {
        LogbookActions logbook(&AppSettings::Current(), m_view->Store(), m_view->Writer(), m_view->Time());
        // Focus returns to the list only after logging succeeded; a failure ends in the failure
        // bar and leaves focus where it is.
        Observe(action, logbook.LogCompletedAsync(), [view] {
            if (view)
                view->ListControl()->FocusSurface();
        });
    });
}

// ---- history ----

bool ListActions::HistoryReady() const
{
    return m_history->Ready();
}

bool ListActions::ApplyPendingHistory()
{
    return m_history->ApplyPending();
}

void ListActions::Clear()
{
    // Everything that refers to rows or steps of the old list is dropped together, so a later tap,
    // timer, undo or redo cannot act on a list that is no longer bound.
    m_pressTarget = nullptr;
    m_pauses->Clear();
    // The undo history does not outlive the list it was made in.
    m_undo->Clear();
    m_history->Forget();
    m_drafts->Forget();
}

// ---- helpers ----

std::shared_ptr<UndoEntry> ListActions::TopEntry() const
{
    const QList<std::shared_ptr<UndoEntry>>& stack = m_undo->UndoStack();
    return stack.isEmpty() ? nullptr : stack.last();
}

void ListActions::SetRedoSelection(const std::shared_ptr<UndoEntry>& topBefore, const QStringList& ids)
{
    const std::shared_ptr<UndoEntry> top = TopEntry();
    // With step A on top before, a recorded step B differs from A and gets the selection; if
    // nothing was recorded, A is still on top and is left alone. With an empty stack before,
    // topBefore is null and the first step counts as new. The caller's shared pointer keeps A
    // alive, so a new entry cannot reuse its address and be mistaken for it.
    if (!top || top == topBefore)
        return;
    top->RedoSelection = m_history->Capture(ids, true);
}

TodoItem* ListActions::ShownTodo(const QString& id) const
{
    // A linear search over the rows on screen. Headings fail the cast and are skipped, and an id
    // that is not shown gives null, which Undo checks for.
    for (QObject* row : m_view->Items().Rows())
        if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Id() == id)
            return todo;
    return nullptr;
}

QList<TodoItem*> ListActions::ShownTodos() const
{
    // Keeps the order of the list and leaves out headings. Undo hands the result to the row
    // commands, so they see only to-dos that are currently shown.
    QList<TodoItem*> todos;
    for (QObject* row : m_view->Items().Rows())
        if (auto* todo = qobject_cast<TodoItem*>(row))
            todos.append(todo);
    return todos;
}

} // namespace Quillmere::Tasks::App::Views
