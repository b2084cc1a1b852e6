#pragma once

#include "Quillmere.Tasks.Core/ClipboardTask.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Quillmere::Tasks::App {

// The checklist of the Quick Entry window before the to-do exists, as far as the window uses it now:
// rows of item titles in a panel, started by the add button, Enter in a row adds the next row and
// Backspace in an empty row removes it (the first row's removal leaves the checklist through the
// leave action). A narrow version: the full draft checklist (checked states, moving rows, pasting
// lines) replaces this one with the same name and members. UI thread only.
class DraftChecklist : public QObject {
    Q_OBJECT

public:
    // The rows panel gets a QVBoxLayout when it has none; the section shows while rows exist and the
    // add button while none do.
    DraftChecklist(QWidget* rowsPanel, QWidget* section, QPushButton* addButton, std::function<void()> leave,
                   QObject* parent = nullptr);

    // Adds the first row when there is none and focuses it.
    void Start();
    // Focuses the first row, starting the checklist when it is empty.
    void FocusFirst();
    // Adds a row with the title at the end (a draft shown again).
    void Append(const QString& title);
    bool IsEmpty() const { return m_rows.isEmpty(); }
    int Count() const { return static_cast<int>(m_rows.size()); }
    QLineEdit* Row(int index) const;
    // The items with a title (trimmed), unchecked, in order.
    QList<Core::ClipboardChecklistItem> Items() const;

Q_SIGNALS:
    // Rows were added or removed.
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* AddRow(int index);
    void RemoveRow(int index);
    void Update();

    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_section;
    QPointer<QPushButton> m_add;
    QVBoxLayout* m_layout = nullptr;
    std::function<void()> m_leave;
    QList<QPointer<QLineEdit>> m_rows;
};

} // namespace Quillmere::Tasks::App
