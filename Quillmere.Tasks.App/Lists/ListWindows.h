#pragma once

#include "Quillmere.Foundation/Date.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Quillmere::Tasks::App {
class RowCommands;
class TodoItem;
} // namespace Quillmere::Tasks::App
namespace Quillmere::Tasks::App::Controls {
class PopupHost;
}
namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App::Views {

class RowWhenOverlay;
class TodoListView;

// The pickers a list opens for its selected rows: When, deadline, tags, move and person in a popup at
// the rows (or at the given anchor), the repeat rule in a dialog. Each picker shows the first row's
// values; a choice is written to every row in one batch of the row commands (one undo step), except
// the tags, which the tag picker writes itself (not undoable from the list). A picker closed without
// a choice writes nothing. A failing write or dialog is logged and shown in the view's failure bar.
// UI thread only.
class ListWindows {
public:
    ListWindows(TodoListView* view, Sync::Client::History::UndoLog* undo, RowCommands* commands);
    virtual ~ListWindows();
    ListWindows(const ListWindows&) = delete;
    ListWindows& operator=(const ListWindows&) = delete;

    // Each opens its picker for the items (in list order) at the anchor (none: the first item's row)
    // and answers whether it opened; no items open nothing.
    virtual bool When(const QList<TodoItem*>& items, QWidget* anchor);
    virtual bool Deadline(const QList<TodoItem*>& items, QWidget* anchor);
    virtual bool Tags(const QList<TodoItem*>& items, QWidget* anchor);
    // The repeat dialog (the anchor is not used): OK writes the edited rule, the secondary button
    // (offered only when a row repeats) removes the repeat, Cancel writes nothing. A second call while
    // the dialog shows opens nothing.
    virtual bool Repeat(const QList<TodoItem*>& items, QWidget* anchor);
    virtual bool Person(const QList<TodoItem*>& items, QWidget* anchor);
    // The Move picker; the list's project (none outside a project) is left out of its choices. With an
    // explicit anchor it opens above it.
    virtual bool Move(const QList<TodoItem*>& items, QWidget* anchor, const std::optional<QString>& projectId);
    // Takes the person off the row, as its own undo step.
    void ClearPerson(TodoItem* item);

    // The popup opened last while it is open, else none (the person picker's own popup included).
    Controls::PopupHost* OpenPopup() const;
    bool RepeatDialogOpen() const { return m_repeatOpen; }
    // The hover When button beside the rows.
    RowWhenOverlay* Overlay() const;

    // "yyyy-MM-dd" exactly; none for anything else or no text.
    static std::optional<Foundation::Date> ParseIso(const std::optional<QString>& text);

protected:
    TodoListView* View() const { return m_view; }
    Sync::Client::History::UndoLog* Undo() const { return m_undo; }
    RowCommands* Commands() const { return m_commands; }

private:
    Controls::PopupHost* MakePopup(const QString& pickerType, QWidget* picker);
    void Show(Controls::PopupHost* popup, const QList<TodoItem*>& items, QWidget* anchor, bool above);
    // Writes for every still-shown item in one batch; a failure is reported under the name.
    void WriteAll(const QString& name, const QList<QPointer<TodoItem>>& items,
                  const std::function<void(TodoItem*)>& write);
    void Report(const QString& name, std::exception_ptr error) const;

    TodoListView* m_view = nullptr;
    Sync::Client::History::UndoLog* m_undo = nullptr;
    RowCommands* m_commands = nullptr;
    bool m_repeatOpen = false;
    QPointer<Controls::PopupHost> m_popup;
    QPointer<RowWhenOverlay> m_overlay;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Quillmere::Tasks::App::Views
