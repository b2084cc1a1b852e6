#pragma once

#include <QPointer>
#include <QTextEdit>

namespace Quillmere::Tasks::App::Controls {

class NotesEditor;

// The rich notes box of a card (the keyboard layer classifies it as a text input by this exact type).
// It never takes rich text, and hands what the notes editor decides to it: a left press over a link
// (the press and its release and double click are then the editor's), the hand cursor over a link,
// each text-changing key in an undo step of its own, paste (the editor's plain-text pipeline; a drop
// goes through it as well), and the context menu. Without an editor it behaves as a plain QTextEdit
// that accepts no rich text.
class NotesTextBox : public QTextEdit {
    Q_OBJECT

public:
    explicit NotesTextBox(QWidget* parent = nullptr);

    void SetEditor(NotesEditor* editor);
    NotesEditor* Editor() const;
    bool IsOverLink() const { return m_overLink; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void SetOverLink(bool over);

    QPointer<NotesEditor> m_editor;
    bool m_pressHandled = false;
    bool m_lastPressHandled = false;
    bool m_overLink = false;
};

} // namespace Quillmere::Tasks::App::Controls
