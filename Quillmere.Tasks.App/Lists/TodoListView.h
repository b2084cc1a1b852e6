#pragma once

#include "Quillmere.Tasks.App/Lists/TodoListOptions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class QPushButton;

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client
namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App {
class TodoItem;
}
namespace Quillmere::Tasks::App::Controls {
class InfoBar;
class LinkButton;
class TagFilterBar;
} // namespace Quillmere::Tasks::App::Controls

namespace Quillmere::Tasks::App::Views::DragDrop {
class RowDrag;
}

namespace Quillmere::Tasks::App::Views {

class CardSession;
class ITodoCardHost;
class Items;
class ListActions;
class ListDefinition;
class ListRows;
class SurfaceListView;

// The control in the middle of the main window that shows one list. The shell binds it to a list
// definition; the view turns the definition's entries into row objects, edits its rows in place on every
// refresh (a row object that stays keeps its selection, focus and card), and shows the list's notice bar,
// header command, footer link and Log completed button. It follows the store for its whole life: every
// settled batch of writes queues one refresh. UI thread only.
//
// Row objects in Items: TodoItem, HeadingItem, GroupHeader, ProjectItem and the departures notice.
// Selectable rows are TodoItem, HeadingItem and ProjectItem; group headers and the notice are never left
// selected.
class TodoListView : public QWidget {
    Q_OBJECT

public:
    // Over the open store, writer and undo log of AppData and the system clock; fails with OpenData::NotOpen
    // when the store is not open.
    explicit TodoListView(QWidget* parent = nullptr);
    // Over the given store, writer, undo log of that store and time provider (the system clock when none);
    // a missing store, writer or undo log fails with OpenData::NotOpen.
    TodoListView(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::StoreWriter> writer,
                 std::shared_ptr<Sync::Client::History::UndoLog> undo, std::shared_ptr<Foundation::TimeProvider> time,
                 QWidget* parent = nullptr);
    // The same with an undo log of the view's own over the writer (a view outside the program's history).
    TodoListView(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::StoreWriter> writer,
                 std::shared_ptr<Foundation::TimeProvider> time = {}, QWidget* parent = nullptr);
    ~TodoListView() override;

    // ---- parts ----

    Views::Items& Items() const { return *m_items; }
    SurfaceListView* ListControl() const { return m_list; }
    Controls::InfoBar* NoticeBar() const { return m_noticeBar; }
    // Where a failed row action is shown (closable; list refreshes leave it as it is).
    Controls::InfoBar* FailureBar() const { return m_failureBar; }
    QPushButton* HeaderCommandButton() const { return m_headerCommand; }
    Controls::LinkButton* FooterLinkButton() const { return m_footerLink; }
    QPushButton* LogCompletedButton() const { return m_logCompleted; }
    Controls::TagFilterBar* TagFilter() const { return m_tagFilterBar; }
    ListRows& Rows() const { return *m_rows; }
    Views::CardSession& CardSession() const { return *m_card; }
    Views::ListActions& Actions() const { return *m_actions; }
    // The mouse drag of the list's rows (and the new-to-do button's drops on them).
    DragDrop::RowDrag& Drag() const { return *m_drag; }
    const std::shared_ptr<Sync::Client::LocalStore>& Store() const { return m_store; }
    const std::shared_ptr<Sync::Client::StoreWriter>& Writer() const { return m_writer; }
    const std::shared_ptr<Foundation::TimeProvider>& Time() const { return m_time; }
    const std::shared_ptr<Sync::Client::History::UndoLog>& Undo() const { return m_undo; }

    // ---- state ----

    // The bound definition, or none. The view does not own it: the caller keeps it alive while it is
    // bound; a definition destroyed while bound counts as none.
    ListDefinition* Definition() const;
    // The row whose card is open, or none.
    TodoItem* ExpandedTodo() const;
    bool IsNewTodoOpen() const;
    // To-do or heading ids to select at the end of the next refresh that finds one of them.
    const std::optional<QStringList>& PendingSelection() const { return m_pendingSelection; }
    void SetPendingSelection(const std::optional<QStringList>& ids) { m_pendingSelection = ids; }
    // Set by a refresh that finds the open card's to-do gone from the store; cleared by Unbind.
    bool CardGone() const { return m_cardGone; }
    void SetCardGone(bool value) { m_cardGone = value; }
    // The key given to Bind (empty when none was given or nothing is bound).
    const QString& ListKey() const { return m_listKey; }
    // Bumped by every Bind and Unbind; queued work of an older binding does nothing. Readable from any
    // thread through the shared counter.
    const std::shared_ptr<std::atomic<std::uint64_t>>& Generation() const { return m_generation; }

    // ---- properties ----

    // The bound definition's options; with none bound, ListRows::DefaultOptions.
    TodoListOptions Options() const;
    // True while a new-to-do draft row or a new-heading draft row exists.
    bool HasDraft() const;
    // True when Items holds no TodoItem, ProjectItem or HeadingItem and no GroupHeader with a link.
    bool IsEmpty() const;
    // The selected TodoItem that stands first in Items, excluding the new-to-do draft row; none if none.
    TodoItem* SelectedTodo() const;
    int SelectedCount() const;
    bool CanCreateHere() const;
    bool CanMoveSelection() const;

    // ---- queries ----

    // The selected TodoItems except the new-to-do draft row, in Items order.
    QList<TodoItem*> SelectedTodos() const;
    // The selected TodoItems and HeadingItems except the drafts, in Items order.
    QList<QObject*> SelectedEntries() const;
    // The selected row that stands lowest in Items, or none.
    QObject* LastSelected() const;
    // One past the highest Items index of a selected row; the Items count when none is selected.
    int AfterSelection() const;
    // SelectedTodos when it holds the item, else the item alone.
    QList<TodoItem*> TargetsOf(TodoItem* item) const;
    // The row container of the first item when it is realised, else the list control.
    QWidget* AnchorOf(const QList<QObject*>& items) const;

    // ---- commands ----

    // A missing definition fails with ArgumentNullException ("definition"). Unbinds, scrolls to the top,
    // holds the definition, follows its Changed and refreshes. The list key names the list in the log.
    void Bind(ListDefinition* definition, const QString& listKey = {});
    // Closes the open card, forgets the definition, clears the actions, the departures, the pending
    // selection and the rows, and hides the header command, footer link and Log completed buttons. The
    // notice bar stays as it is.
    void Unbind();
    // Reads the bound definition and edits the rows into it, keeping selection and focus. A failure of the
    // read or of the edit is logged (ListRefreshFailed) and the current rows stay. Never throws.
    void Refresh();
    // Queues one Refresh onto the UI thread; nothing when the view is gone or the binding changed since.
    void QueueRefresh();
    bool FocusHome(const QString& caller);
    bool FocusFirstRow();
    bool FocusKeyboardEdge(bool last);
    bool TryFocusKeyboardEntry(bool up, const QString& caller);
    void FocusClearedSelection();
    void FocusRows();
    void SelectOnly(QObject* row);
    void SelectOnly(const QList<QObject*>& rows);
    bool SelectAllRows();
    bool Reveal(const QString& todoId);
    void Remove(QObject* row);
    void RemoveMany(const QList<QObject*>& rows);
    bool OpenSelectedProject();
    bool OpenFocusedProjectSection();
    bool CreateUnderSelection();
    bool CloseDraft();
    bool OpenMovePickerForSelection(QWidget* anchor);
    bool ExpandSelection();
    void Expand(TodoItem* item);
    bool StartChecklistOnSelection();
    // A missing item fails with ArgumentNullException ("item").
    void Collapse(TodoItem* item);
    void OpenRowWhen(TodoItem* item, QWidget* anchor);
    void ConsumeNewMark(TodoItem* item);
    void ClearNewMark(const QString& todoId);
    // Used by the card session only.
    void SetExpanded(TodoItem* item, ITodoCardHost* host);
    void ClearExpanded(TodoItem* item);
    void RaiseCountChanged() { Q_EMIT CountChanged(); }
    void RaiseExpandedChanged() { Q_EMIT ExpandedChanged(); }

    // Selects the first selectable row at or after index (below 0 counts as 0), else the last one before
    // it, looking first only within the group index stands in (no group header crossed), and focuses
    // it; with none, clears the selection and focuses the empty surface. The keyboard in the tag filter
    // bar stays there: only the selection moves.
    void SelectNear(int index);
    // Removes group headers and the notice from the selection, projects too when a to-do or heading is
    // selected, and every project after the first when none is.
    void DropHeadersAndProjects();

Q_SIGNALS:
    void CountChanged();
    void SelectedRowChanged();
    void ExpandedChanged();
    void ProjectInvoked(const QString& projectId);

private:
    void Construct();
    void RefreshCore();
    void ReconcileKeepingSelection(const QList<QObject*>& target);
    void KeepSelected(const QList<QObject*>& kept);
    // The index among the rows now where the row at gone among rowsBefore stood: that of the first row
    // after it that is still there, else the end.
    int PlaceAmongStaying(const QList<QObject*>& rowsBefore, int gone) const;
    // The selected row whose container has keyboard focus, else the lowest selected row; none when
    // nothing is selected.
    QObject* SightedRow() const;
    void OnSelectionChanged(const QList<QObject*>& added, const QList<QObject*>& removed);
    void ApplyChrome();
    void UpdateEmptyFocus();
    bool FocusRowContainer(QObject* row);
    // Whether the keyboard is in the tag filter bar (or its More menu), in the window even while the
    // window is not active.
    bool KeyboardInTagFilter() const;
    QList<QObject*> SelectableRows() const;
    QList<QObject*> SelectedRows() const;

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::shared_ptr<Sync::Client::History::UndoLog> m_undo;

    Views::Items* m_items = nullptr;
    SurfaceListView* m_list = nullptr;
    Controls::InfoBar* m_noticeBar = nullptr;
    Controls::InfoBar* m_failureBar = nullptr;
    QPushButton* m_headerCommand = nullptr;
    Controls::LinkButton* m_footerLink = nullptr;
    QPushButton* m_logCompleted = nullptr;
    Controls::TagFilterBar* m_tagFilterBar = nullptr;

    std::unique_ptr<ListRows> m_rows;
    std::unique_ptr<Views::CardSession> m_card;
    std::unique_ptr<Views::ListActions> m_actions;
    std::unique_ptr<DragDrop::RowDrag> m_drag;

    QPointer<ListDefinition> m_definition;
    QMetaObject::Connection m_definitionChanged;
    QPointer<TodoItem> m_expanded;
    std::optional<QStringList> m_pendingSelection;
    bool m_suppressSelection = false;
    bool m_cardGone = false;
    QString m_listKey;
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation;
};

} // namespace Quillmere::Tasks::App::Views
