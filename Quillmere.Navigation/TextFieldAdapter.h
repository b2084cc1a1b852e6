#pragma once

#include <QRectF>
#include <QString>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace Quillmere::Navigation {

// One plain text box ("TextBox": a QLineEdit or a QPlainTextEdit) seen through the few members the
// navigation library reads and writes. A QTextEdit is the rich box and never one of these.
class TextFieldAdapter {
public:
    // The adapter of a line edit or plain text edit; none for any other widget (and for none).
    static std::optional<TextFieldAdapter> Of(QWidget* widget);
    static bool IsTextBox(const QWidget* widget);

    QWidget* Widget() const;
    QString Text() const;
    void SetText(const QString& text);
    int SelectionStart() const;
    int SelectionLength() const;
    // Selects length units from start (the caret at the selection's end; length 0 only moves the caret).
    void Select(int start, int length);
    bool IsReadOnly() const;
    void SetReadOnly(bool readOnly);
    // Whether the box takes line breaks (a plain text edit does, a line edit does not).
    bool AcceptsReturn() const;
    // The rectangle of the character at index, at its leading or trailing edge, in the box's own
    // coordinates; an empty rectangle (height 0) while the box is not shown and laid out.
    QRectF RectFromCharacterIndex(int index, bool trailingEdge) const;

private:
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
};

} // namespace Quillmere::Navigation
