#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace Quillmere::Tasks::App {
class HeadingItem;
class TodoItem;
} // namespace Quillmere::Tasks::App

namespace Quillmere::Tasks::App::Views {

class NewTodoCard;
class TodoListView;

// The drafts of new to-dos and headings of one list view. A new to-do is first a placeholder row with an
// open card (nothing stored while it is open); when its card closes it becomes one stored to-do, ranked
// where the placeholder stood, or it disappears when nothing was entered. A new heading of a project list
// is drafted in its own row and stored when its title is committed. At most one of each exists at a time.
//
// Callers: the shell's new-to-do command and the list's Space key call BeginCreate; the plus-button drag
// calls BeginCreate with an index and the place of its drop target; the shell's new-heading commands call
// BeginCreateHeading and BeginCreateHeadingFromSelection; the card session calls FinishNew; the row
// reconciliation wires CommitHeading and DiscardHeading to every heading row. UI thread only.
class ListDrafts {
public:
    explicit ListDrafts(TodoListView* view);
    ~ListDrafts();
    ListDrafts(const ListDrafts&) = delete;
    ListDrafts& operator=(const ListDrafts&) = delete;

    // ---- state ----

    // Whether a new-to-do or new-heading draft row exists.
    bool HasDraft() const;
    // The new-to-do draft row, or none.
    TodoItem* Draft() const;
    // The card host of the new-to-do draft, or none.
    NewTodoCard* Card() const { return m_card.get(); }
    // The new-heading draft row, or none.
    HeadingItem* HeadingDraft() const;
    // Whether the bound list lets the user create to-dos (its options).
    bool AllowCreate() const;
    // Whether a new to-do may start at the selection (the view's CanCreateHere: the list's options).
    bool CanCreateHere() const;

    // ---- new to-dos ----

    // Starts a new to-do. Without an index: below the lowest selected row, else where the list puts new
    // rows (the top of Today, the end of other lists; in the Inbox before the departures). With an index
    // (below 0: the end of the rows) the draft stands there and is ranked between its neighbours; place:
    // where a drop target puts it. When a draft is open already, only selects it. Answers whether a draft
    // is open afterwards.
    bool BeginCreate(std::optional<int> index = std::nullopt,
                     std::optional<Sync::Client::Commands::NewTodoPlace> place = std::nullopt);
    // Makes the draft row and its card at the index and opens the card.
    void BeginDraft(int index, std::optional<Sync::Client::Commands::NewTodoPlace> place);
    // The card of the row closed: for the open draft row, stores the new to-do (or, when nothing was
    // entered, removes the row). A selection the close left (a click on another row) stands; when none
    // is left, the stored row, or else the anchor, is selected. Nothing for any other row. When the store
    // step fails the failure is logged and shown, and the draft opens again with what was typed.
    void FinishNew(TodoItem* row);

    // ---- headings ----

    // Starts a heading draft at the end of the lowest selected row's group; false without a project.
    bool BeginCreateHeading();
    // Starts a heading draft above the first selected stored to-do of the project, to take the selected
    // to-dos under it; without such to-dos as BeginCreateHeading.
    bool BeginCreateHeadingFromSelection();
    // A heading row's title edit was committed: stores the draft heading, or renames a stored one. The
    // draft's edit does not end when its title box lost focus to a move OnHeadingGettingFocus undoes
    // (its row raises the commit or cancel as it loses focus, before the focus change is announced).
    void CommitHeading(HeadingItem* row, const QString& title);
    // A heading row's edit was cancelled: removes the draft, or ends the edit of a stored one (the draft's
    // as for CommitHeading).
    void DiscardHeading(HeadingItem* row);
    // Keeps typing in the heading draft's title uninterrupted: while a heading draft exists, focus that a
    // text box loses to a row container without content (a row being recycled) goes back to the text box
    // in a queued call (Qt cannot cancel a focus move). Answers whether a restore was queued.
    bool OnHeadingGettingFocus(QWidget* old, QWidget* now);

    // Forgets the draft rows and their card (the view unbinds its list).
    void Forget();

private:
    // Follows the write of a stored draft; when it did not store the to-do, reports it and opens the draft
    // again with what was typed.
    void Confirm(TodoItem* row, std::shared_ptr<NewTodoCard> card, QObject* anchor, int index);
    void Reopen(TodoItem* row, const QString& id, std::shared_ptr<NewTodoCard> card, QObject* anchor, int index);
    void ForgetHeading();
    void WatchFocus(bool on);
    // Whether focus arriving at `now` goes back to the heading draft's title: while a heading draft
    // exists, to a row container of this list without a row.
    bool GivesFocusBack(const QWidget* now) const;
    std::optional<QString> ProjectOfList() const;

    TodoListView* m_view = nullptr;
    QPointer<TodoItem> m_draft;
    std::shared_ptr<NewTodoCard> m_card;
    QPointer<QObject> m_anchor;
    QPointer<TodoItem> m_rowAbove;
    bool m_explicitPosition = false;

    QPointer<HeadingItem> m_heading;
    QList<QPointer<TodoItem>> m_members;
    QMetaObject::Connection m_focusWatch;
};

} // namespace Quillmere::Tasks::App::Views
