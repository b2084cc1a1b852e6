#pragma once

#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"

#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;

namespace Quillmere::Tasks::App::Controls {

// The find-and-replace bar of one card field (the card has one for its title and one for its notes):
// ordinal search ignoring case with wrap-around, forward and backward, replace one and replace all.
// Collapsed until opened; the owner sets the field's editor once. A bar without an editor ignores
// every operation. UI thread.
//
// While the bar is open it copies the field's focused selection colours into the field's unfocused
// ones, so the current match stays visibly selected while the query box has the focus, and puts the
// saved colours back when it closes.
class CardFieldFind : public QWidget {
    Q_OBJECT

public:
    explicit CardFieldFind(QWidget* parent = nullptr);

    const std::optional<CardFieldEditor>& Editor() const { return m_editor; }
    void SetEditor(const CardFieldEditor& editor) { m_editor = editor; }

    // The card's preview key handling offers every key here first: the find and replace chords open the
    // bar of the focused field (closing the other bar), and the bar's own keys (Esc, F3, Ctrl+G, their
    // Shift forms, Enter in the query box) drive the open bar that owns the focus. The modifiers are the
    // key state's at the moment of the key.
    static bool TryHandleKey(CardFieldFind* titleBar, CardFieldFind* notesBar, QWidget* titleBox, QWidget* notesBox,
                             QKeyEvent* event);

    // Shows the bar (raising CommitRequested first when it was collapsed) and searches from the field's
    // selection; the replace row shows exactly when replace is set; the query box takes the focus with
    // its text selected.
    void Open(bool replace);
    // Collapses the bar; with returnFocus the field takes the focus.
    void Close(bool returnFocus);
    void Find(bool backward, bool fromSelection);
    void Replace(bool all);

    // Whether the element is the bar's field or lies inside the bar.
    bool OwnsFocus(const QWidget* element) const;

    int CurrentMatch() const { return m_current; }
    QString StatusText() const;
    QLineEdit* QueryBox() const { return m_query; }
    QLineEdit* ReplacementBox() const { return m_replacement; }
    QWidget* ReplaceRow() const { return m_replaceRow; }

Q_SIGNALS:
    // The bar opened, or a replacement changed the field: the owner writes the field now.
    void CommitRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool HandleOpen(int key, bool shift, bool control, bool alt, bool windows);
    void UpdateHighlight();
    void TintClose();

    std::optional<CardFieldEditor> m_editor;
    std::optional<CardFieldEditor::Highlight> m_savedHighlight;
    QLineEdit* m_query = nullptr;
    QWidget* m_replaceRow = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_replacement = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_replace = nullptr;
    QToolButton* m_replaceAll = nullptr;
    int m_current = -1;
};

} // namespace Quillmere::Tasks::App::Controls
