#pragma once

#include <QTextEdit>

namespace Quillmere::Tasks::App::Controls {

// The rich notes box of a card. For now only its type: the keyboard layer classifies it as a text input.
class NotesTextBox : public QTextEdit {
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;
};

} // namespace Quillmere::Tasks::App::Controls
