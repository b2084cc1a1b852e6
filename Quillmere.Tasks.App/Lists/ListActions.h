#pragma once

#include "Quillmere.Tasks.App/Lists/CompletionPauses.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
struct UndoEntry;
} // namespace Quillmere::Tasks::Sync::Client::History
namespace Quillmere::Tasks::App {
class RowCommands;
class TodoItem;
} // namespace Quillmere::Tasks::App
namespace Quillmere::Tasks::App::Controls {
class IContentDialogService;
class TodoCard;
} // namespace Quillmere::Tasks::App::Controls

namespace Quillmere::Tasks::App::Views {

class ITodoCardHost;
class ListClipboard;
class ListDrafts;
class ListHistory;
class ListKeys;
class ListWindows;
class RowMenu;
class StoredCardHost;
class TodoListView;

// The action layer of one list view: what a click on a row's check box does, and what trash, undo,
// redo, duplicate, the header command and Log completed do to the rows on screen. Every write goes
// through the list's row commands; rows whose completion waits out its pause stay in the list until
// the pause ends. The view makes one, after its rows and card session, and it owns the list's helpers:
// the row commands, the completion pauses, the pickers, the row menu, the drafts, the keys, the history,
// the clipboard and the stored card host.
//
// Handlers that start store, undo or writer work never let a failure escape: it is logged
// (UiActionFailed) and shown in the view's failure bar, and the program goes on. UI thread only.
class ListActions {
public:
    // Over the view's store, writer and time and the given undo log of that store. A missing undo log
    // fails with OpenData::NotOpen.
    ListActions(TodoListView* view, std::shared_ptr<Sync::Client::History::UndoLog> undo);
    ~ListActions();
    ListActions(const ListActions&) = delete;
    ListActions& operator=(const ListActions&) = delete;

    // ---- parts ----

    // The undo log of the view's store.
    Sync::Client::History::UndoLog& UndoHistory() const { return *m_undo; }
    RowCommands& Commands() const { return *m_commands; }
    CompletionPauses& Pauses() const { return *m_pauses; }
    ListWindows& Windows() const { return *m_windows; }
    // The row menu that every to-do row container offers.
    RowMenu* Menu() const { return m_menu.get(); }
    ListDrafts& Drafts() const { return *m_drafts; }
    ListKeys& Keys() const { return *m_keys; }
    ListHistory& History() const { return *m_history; }
    ListClipboard& Clipboard() const { return *m_clipboard; }
    // The card host of stored to-dos, or none.
    ITodoCardHost* StoredCardHost() const;

    // The shell's hooks read by the row menu: the title of a row's parent list, and showing it.
    std::function<std::optional<QString>(TodoItem*)> ParentListTitle;
    std::function<void(TodoItem*)> ShowParentList;

    // ---- check boxes ----

    // A row's check box was clicked (cancel: the cancel command). Under the "Immediately" logbook mode
    // a completed row stays for the completion pause and then leaves; a second click within the pause
    // takes the completion back. A completed row is reopened; in a list that reopens (the Logbook) the
    // row is reopened and leaves at once.
    void Toggle(TodoItem* item, bool cancel = false);
    // The complete and cancel commands on the selection; false when no to-do is selected.
    bool ToggleSelected(bool cancel);
    // Whether the to-do's completion pause runs (the row reconciliation keeps such rows).
    bool PauseRuns(const QString& todoId) const;

    // ---- rows ----

    // Trashes the to-dos (and, in a project's list, the headings) among the rows in one undo step and
    // removes them from the list; the drafts are never trashed. False when the list does not allow it or
    // nothing was trashed.
    bool Trash(const QList<QObject*>& rows);
    // Replays the last step back (selecting its rows at the next refresh); false when there is none.
    bool Undo();
    // Replays the last undone step again; its rows are selected once the replay has run.
    bool Redo();
    // Copies the selected to-dos under their originals and selects the copies; false without a
    // selected to-do or when the list does not allow creation.
    bool DuplicateSelection();

    // ---- pickers ----

    bool OpenWhenPickerForSelection();
    bool OpenDeadlinePickerForSelection();
    bool OpenTagPickerForSelection();
    bool OpenPersonPickerForSelection();
    bool OpenRepeatDialogForSelection();
    // The When picker of one row from its hover button; only in a list that completes.
    void OpenRowWhen(TodoItem* item, QWidget* anchor);
    // The Move picker for the selection at the anchor; answers whether it opened.
    bool OpenMovePicker(QWidget* anchor);

    // ---- buttons ----

    // The list header's command (for example emptying the Trash), through the list's dialogs.
    void OnHeaderCommandClick();

    // Pointer gestures on the rows: a click on the row that was the only selected row when pressed (no
    // modifier held, no card open) opens its card, a double click on a to-do row opens its card, and a
    // click on the list outside an open card closes it. Clicks inside a card or on a button do nothing.
    void OnPointerPressed(QObject* row, QWidget* element, Qt::KeyboardModifiers modifiers);
    void OnTapped(QObject* row, QWidget* element);
    void OnDoubleTapped(QObject* row, QWidget* element);
    // Logs the completed to-dos now, then gives focus back to the list.
    void OnLogCompletedClick();

    // ---- history of the redo selection (the view's refresh) ----

    // A redo's selection is waiting and its replay has run.
    bool HistoryReady() const;
    // Selects the redo's rows; answers whether it did.
    bool ApplyPendingHistory();

    // Forgets the list's pauses, undo and redo history and drafts (the view unbinds its list).
    void Clear();

    // ---- seams ----

    // The dialogs the header command and the row menu ask through (the real dialogs by default).
    void SetDialogs(std::shared_ptr<Controls::IContentDialogService> dialogs);
    Controls::IContentDialogService& Dialogs() const { return *m_dialogs; }
    // Remakes the completion pauses with the timers and length given (tests step the timers).
    void UsePauseTimers(PauseTimerFactory factory, std::optional<std::chrono::milliseconds> length = std::nullopt);
    // Logs the failure of a handler and shows it in the view's failure bar.
    void Report(const QString& action, std::exception_ptr error) const;

private:
    std::shared_ptr<Sync::Client::History::UndoEntry> TopEntry() const;
    // Runs body; a failure is reported and goes no further. True when body ran through.
    bool Guarded(const QString& action, const std::function<void()>& body) const;
    // Continues on the UI thread once the future has finished, reporting its failure.
    template <typename T> void Observe(const QString& action, QFuture<T> future, std::function<void()> then = {});
    void MakePauses(PauseTimerFactory factory, std::optional<std::chrono::milliseconds> length);
    // Gives the entry the undo step just recorded a redo selection of the ids; nothing when the step
    // recorded nothing (the top entry is still the one before).
    void SetRedoSelection(const std::shared_ptr<Sync::Client::History::UndoEntry>& topBefore, const QStringList& ids);
    bool OnSelection(const std::function<bool(const QList<TodoItem*>&)>& open);
    // The card open in the list (a stored to-do's or a new to-do's), or null.
    Controls::TodoCard* OpenCard() const;
    TodoItem* ShownTodo(const QString& id) const;
    QList<TodoItem*> ShownTodos() const;

    TodoListView* m_view = nullptr;
    std::shared_ptr<Sync::Client::History::UndoLog> m_undo;
    std::unique_ptr<ListHistory> m_history;
    std::unique_ptr<RowCommands> m_commands;
    std::unique_ptr<CompletionPauses> m_pauses;
    std::unique_ptr<ListWindows> m_windows;
    std::unique_ptr<RowMenu> m_menu;
    std::unique_ptr<Views::StoredCardHost> m_cardHost;
    std::unique_ptr<ListDrafts> m_drafts;
    std::unique_ptr<ListClipboard> m_clipboard;
    std::unique_ptr<ListKeys> m_keys;
    std::shared_ptr<Controls::IContentDialogService> m_dialogs;
    QPointer<QObject> m_pressTarget;
};

} // namespace Quillmere::Tasks::App::Views
