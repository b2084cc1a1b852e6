#pragma once

#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Cards/TodoCardHost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace Quillmere::Tasks::App {
class TodoItem;
}

namespace Quillmere::Tasks::App::Controls {

// The checklist editor of one card: it owns the lines of the card's lines panel, keeps them in step with
// the host's checklist, commits edits of a line when it is left, runs the structural edits (split,
// merge, move, paste) through the card host and keeps a small undo and redo history of pastes inside a
// line. Every write goes through the host of the card's to-do; without a to-do or host nothing happens.
//
// Host failures (a planner error, a store that is not open, a stopped writer) are caught where the
// editor calls the host: they are logged on the card's logger, the busy mark is cleared and the lines
// are reloaded, so what shows stays what the host holds and no typed text leaves its box. UI thread.
class CardChecklist : public QObject {
    Q_OBJECT

public:
    using CurrentTodo = std::function<TodoItem*()>;

    // One replayable paste (or move of a draft's line) inside a line.
    struct FieldPaste {
        QPointer<ChecklistItemRow> Row;
        Views::ChecklistPasteToken Token;
        std::optional<QString> OriginalId;
        QString Id;
        QString Before;
        QString After;
        bool BeforeChecked = false;
        bool AfterChecked = false;
    };

    // linesPanel holds the lines in a vertical box layout; section and addButton are shown while there
    // are lines and while there are none.
    CardChecklist(QWidget* linesPanel, QWidget* section, QWidget* addButton, CurrentTodo currentTodo,
                  std::function<void()> focusNotes, std::function<bool()> retentionHolds, Logging::Logger logger = {});

    void Clear();
    void Reload();
    // A new draft line at the end with the text, focused at its end.
    void Start(const QString& text);
    // Commits every line whose title box has the focus.
    void CommitEditing();
    QList<ChecklistItemRow*> Rows() const;
    std::optional<CardFieldEditor> EditorFor(QWidget* element) const;
    // Lines are made after the card, so they come last in the window's focus chain: this puts them, in
    // panel order, right after the field before the panel (the notes), so that Tab walks them and then
    // goes on to what follows the panel. The card calls it when Tab is pressed inside it (moving focus
    // links costs a walk of the chain per line, too much to pay on every reload of a long list).
    void OrderTabStops();

    bool IsBusy() const { return m_busy; }
    const QList<FieldPaste>& UndoStack() const { return m_undo; }
    const QList<FieldPaste>& RedoStack() const { return m_redo; }
    ChecklistItemRow* KeptEmpty() const { return m_keptEmpty; }

    // The paste history replay of Undo (or redo) pressed in the box; answers whether it was handled.
    bool ReplayPaste(QLineEdit* box, bool redo);

    // The line handlers, public for the Quick Entry draft checklist's tests and for direct use.
    void OnKey(ChecklistItemRow* row, ChecklistKey key);
    void OnLeft(ChecklistItemRow* row, const QString& text);
    void OnToggled(ChecklistItemRow* row, bool checked);
    void OnLinesPasted(ChecklistItemRow* row, const ChecklistPaste& paste);

private:
    struct Target {
        TodoItem* Todo = nullptr;
        Views::ITodoCardHost* Host = nullptr;
    };
    std::optional<Target> Current(bool forWrite) const;
    ChecklistItemRow* NewRow();
    ChecklistItemRow* AddDraftAfter(ChecklistItemRow* after, const QString& text);
    void Remove(ChecklistItemRow* row);
    void LeaveEmpty(ChecklistItemRow* row);
    void Commit(ChecklistItemRow* row, const QString& text);
    void SplitStoredRow(ChecklistItemRow* row, ChecklistKey key);
    void ApplySplit(ChecklistItemRow* row, const Target& target,
                    const Sync::Client::Commands::ChecklistSplitResult& result);
    void MoveRow(ChecklistItemRow* row, bool down);
    void ShowPanel();
    bool Contains(const ChecklistItemRow* row) const;
    int IndexOf(const ChecklistItemRow* row) const;
    void Insert(ChecklistItemRow* row, int index);
    std::optional<QString> AfterId(const ChecklistItemRow* row) const;
    bool OnHistoryKey(ChecklistItemRow* row, QKeyEvent* event);
    void Failed(const QString& operation, std::exception_ptr error);

    QPointer<QWidget> m_panel;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_section;
    QPointer<QWidget> m_addButton;
    CurrentTodo m_currentTodo;
    std::function<void()> m_focusNotes;
    std::function<bool()> m_retentionHolds;
    Logging::Logger m_logger;
    QPointer<ChecklistItemRow> m_keptEmpty;
    QList<FieldPaste> m_undo;
    QList<FieldPaste> m_redo;
    bool m_replaying = false;
    bool m_busy = false;
};

} // namespace Quillmere::Tasks::App::Controls
