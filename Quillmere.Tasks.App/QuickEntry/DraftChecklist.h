#pragma once

#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.Core/ClipboardTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Quillmere::Tasks::App {

// The checklist of a to-do being written in the Quick Entry window, in memory until the window saves:
// checklist lines (without ids, so only a paste sets a check state) that the keyboard grows, shrinks
// and walks, into which several lines can be pasted at once, and whose pastes the undo and redo chords
// take back and repeat. A paste is remembered as the whole checklist before and after it; a replay runs
// only while the lines still look exactly like that, and otherwise leaves the chord to the text box.
// UI thread only.
class DraftChecklist : public QObject {
    Q_OBJECT

public:
    // One line as it stood: the control, its text exactly as typed and its check state.
    struct DraftRow {
        Controls::ChecklistItemRow* Row = nullptr;
        QString Text;
        bool Checked = false;
        bool operator==(const DraftRow&) const = default;
    };
    // One paste: the line pasted into and the whole checklist before and after.
    struct DraftPaste {
        Controls::ChecklistItemRow* First = nullptr;
        QList<DraftRow> Before;
        QList<DraftRow> After;
        bool operator==(const DraftPaste&) const = default;
    };

    // The rows panel gets a QVBoxLayout when it has none; the section shows while lines exist and the
    // add button while none do; the leave action moves the focus out of the checklist.
    DraftChecklist(QWidget* rowsPanel, QWidget* section, QPushButton* addButton, std::function<void()> leave,
                   QObject* parent = nullptr);

    // One item per line in order, titles trimmed; empty lines give empty titles.
    QList<Core::ClipboardChecklistItem> Items() const;
    // The add-checklist command: forgets the paste history and adds an empty line after the last, focused.
    void Start();
    // The caret at the end of the first line; with no lines, Start.
    void FocusFirst();
    // The lines in order.
    QList<Controls::ChecklistItemRow*> Rows() const;
    // Adds a line at the end with the text and check state (a draft shown again), focused.
    Controls::ChecklistItemRow* Append(const QString& text, bool checked = false);

    const QList<DraftPaste>& UndoStack() const { return m_undo; }
    const QList<DraftPaste>& RedoStack() const { return m_redo; }

Q_SIGNALS:
    // Lines were added or removed.
    void Changed();

private:
    Controls::ChecklistItemRow* AddAfter(Controls::ChecklistItemRow* anchor, const QString& text, bool checked);
    void Remove(Controls::ChecklistItemRow* row);
    void OnKey(Controls::ChecklistItemRow* row, Controls::ChecklistKey key);
    void OnLinesPasted(Controls::ChecklistItemRow* row, const Controls::ChecklistPaste& paste);
    QList<DraftRow> Capture() const;
    void WatchHistory(Controls::ChecklistItemRow* row);
    bool OnHistoryKey(Controls::ChecklistItemRow* row, QKeyEvent* event);
    bool ReplayPaste(QLineEdit* source, bool redo);

    int IndexOf(const Controls::ChecklistItemRow* row) const;
    void Insert(Controls::ChecklistItemRow* row, int index);
    void Detach(Controls::ChecklistItemRow* row);
    void ClearHistory();
    void ClearRedo();
    // Deletes lines out of the panel that no history entry can bring back.
    void Prune();
    void ShowSection();

    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_section;
    QPointer<QPushButton> m_add;
    QVBoxLayout* m_layout = nullptr;
    std::function<void()> m_leave;
    QList<DraftPaste> m_undo;
    QList<DraftPaste> m_redo;
    bool m_replaying = false;
};

} // namespace Quillmere::Tasks::App
