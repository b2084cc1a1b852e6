#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace Quillmere::Tasks::App {
class TodoItem;
}

namespace Quillmere::Tasks::App::Views {

class ITodoCardHost;
class TodoListView;

// Why a card closes: by a key, by a pointer, or because the list moved on.
enum class CardCloseReason { Keyboard = 0, Pointer = 1, Navigation = 2 };

// The inline card of one list view. For now a session that never opens a card: OpenCore declines, Close
// has nothing to close, and only FocusRow does real work (the list's own focus moves need it).
class CardSession {
public:
    explicit CardSession(TodoListView* view);
    virtual ~CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    // Opens the item's card with the host; answers whether a card opened (never, for now).
    virtual bool OpenCore(TodoItem* item, ITodoCardHost* host, bool isNew, const std::function<void()>& prepare = {});
    // Closes the open card of the item (or of the view's expanded row); nothing without one.
    virtual void Close(TodoItem* item, CardCloseReason reason);
    void Close(CardCloseReason reason);
    // Moves keyboard focus to the row's container, only when focus is in the list or in no text field.
    // Answers whether the row has focus afterwards.
    bool FocusRow(QObject* row);
    // The session's state for the focus diagnostics: "Closed".
    virtual QString DiagnosticState() const;

protected:
    TodoListView* View() const { return m_view; }

private:
    TodoListView* m_view = nullptr;
};

} // namespace Quillmere::Tasks::App::Views
