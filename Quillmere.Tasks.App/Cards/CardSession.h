#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Cards/CardState.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace Quillmere::Tasks::App {
class TodoItem;
}
namespace Quillmere::Tasks::App::Controls {
class TodoCard;
}

namespace Quillmere::Tasks::App::Views {

class ITodoCardHost;
class RowContainer;
class SurfaceListView;
class TodoListView;

// The inline card of one list view: opens a to-do's card inside its row, waits until the card is laid
// out before it hides the row's selection and moves focus into the card, and on close commits the card's
// edits and, after a keyboard close only, gives focus back to the row once it has laid out closed. The
// open card's row is the view's ExpandedTodo. UI thread only.
class CardSession {
public:
    explicit CardSession(TodoListView* view, Logging::Logger logger = {});
    virtual ~CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    // Closes an open card (Navigation), selects the item alone, opens its card with the host and waits
    // for the card to show. Answers whether the item's card is open (or opening) afterwards.
    virtual bool OpenCore(TodoItem* item, ITodoCardHost* host, bool isNew, const std::function<void()>& prepare = {});
    // Closes the item's card: nothing when it is not the open one or a close is under way. Whatever a step
    // throws, the row ends collapsed, the phase leaves Closing and ExpandedChanged is raised; the first
    // error is thrown again afterwards.
    virtual void Close(TodoItem* item, CardCloseReason reason);
    void Close(CardCloseReason reason);
    // Moves keyboard focus to the row's container when no card is open and MayFocusRow holds. Answers
    // whether the row has focus afterwards.
    bool FocusRow(QObject* row);
    // Whether focus may move to a row: focus is in the list, or in no text field (none counts as none).
    bool MayFocusRow() const;
    // Drops the waits of an earlier open or close; with no open card the state becomes (Closed, Keyboard).
    void CancelLayout();
    // "card phase=… closeReason=… expanded=<id|none> isNew=… layoutPending=… rowLayoutPending=…".
    virtual QString DiagnosticState() const;

    CardState State() const { return m_state; }

protected:
    TodoListView* View() const { return m_view; }

private:
    SurfaceListView* List() const;
    Controls::TodoCard* CardOf(const TodoItem* item) const;
    bool CardReady(TodoItem* item) const;
    bool CardClosed(const TodoItem* item) const;
    void ShowLook(TodoItem* item);
    void RestoreLook();
    void OnShown(TodoItem* item);
    void OnClosedLayout();

    TodoListView* m_view = nullptr;
    Logging::Logger m_logger;
    CardState m_state;
    std::function<void()> m_cardWait;
    std::function<void()> m_rowWait;
    QPointer<RowContainer> m_hiddenLook;
};

} // namespace Quillmere::Tasks::App::Views
