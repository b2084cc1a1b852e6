#pragma once

#include <QBrush>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QTextDocument;
class QTextEdit;
class QWidget;

namespace Quillmere::Tasks::App::Controls {

// One view of a card text field, whichever widget holds it: a title box (QLineEdit, or the wrapping
// QPlainTextEdit), a checklist line's title, or the notes box (a QTextEdit). The find bar, focus
// retention and cursor navigation read and change a field only through it. Cheap to copy; made on
// demand; a field that has been destroyed answers empty text and ignores every change.
//
// Positions count UTF-16 units of the field's text (for the notes, the canonical text with "\n" line
// breaks, which maps one to one onto document positions).
class CardFieldEditor {
public:
    // Runs an action as one undo step of the notes (the notes editor's Edit).
    using EditWrapper = std::function<void(const std::function<void()>& action)>;

    // The selection colours of a field: the selection's background and its text.
    struct Highlight {
        QBrush Background;
        QBrush Text;

        bool operator==(const Highlight&) const = default;
    };

    explicit CardFieldEditor(QLineEdit* textBox);
    explicit CardFieldEditor(QPlainTextEdit* textBox);
    CardFieldEditor(QTextEdit* notesBox, EditWrapper edit);

    QWidget* Element() const;
    QString Text() const;
    int SelectionStart() const;
    int SelectionLength() const;
    // Selects length units from start (clamped to the text); length 0 only places the caret.
    void Select(int start, int length);
    // Replaces the selection by the text; in the notes through the edit wrapper, as one undo step.
    void ReplaceSelection(const QString& text);
    // Whether the caret stands on the field's last (true) or first visual line.
    bool OnVisualEdge(bool last) const;
    bool IsReadOnly() const;
    void SetReadOnly(bool readOnly);

    // The selection colours the field shows while focused (the active palette group) and while not
    // focused (the inactive group). The find bar copies the first into the second while it holds a
    // match, so the match stays visibly selected while the query box has the focus.
    Highlight FocusedHighlight() const;
    Highlight UnfocusedHighlight() const;
    void SetUnfocusedHighlight(const Highlight& highlight);

    // The canonical text of a rich document: paragraph and line separators become "\n"; every other
    // character (no-break spaces included) stays, so positions match the document's.
    static QString DocumentText(const QTextDocument* document);

private:
    QPointer<QWidget> m_element;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    QTextEdit* m_rich = nullptr;
    EditWrapper m_edit;
};

} // namespace Quillmere::Tasks::App::Controls
